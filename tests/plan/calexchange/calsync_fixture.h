// For the sync's tests: a CalDAV calendar "dav" on the fake server, and
// calendar objects edited as another program would.
#pragma once

#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/calsync.h"
#include "support/scoped_tz.h"
#include "tests/net/http_fixture.h"
#include "tests/plan/calexchange/fake_caldav.h"

inline const int kSyncToday = day_from_civil(2026, 12, 21);

struct FakeSync {
  ScopedEnv env;
  ScopedTz tz{"UTC"};
  FakeCalDav dav;
  Store s;

  explicit FakeSync(bool push) {
    json cal = {{"id", "dav"}, {"kind", "caldav"}, {"url", dav.calendar()}, {"user", "me"}, {"push", push}};
    store_put(s, "calendars", cal);
  }
  CalSyncResult run() { return calsync_calendar(s, "dav", "pw", kSyncToday); }
  // A run, and the requests it made.
  std::vector<std::string> run_seen(CalSyncResult* out = nullptr) {
    dav.clear_requests();
    CalSyncResult r = run();
    if (out) *out = r;
    return dav.requests();
  }
};

// The event's line beginning with `name` (up to ":" or ";") replaced whole,
// or added to the event; a VTIMEZONE before it is left alone.
inline std::string set_line(std::string data, const std::string& name, const std::string& line) {
  size_t at = data.find("\r\n" + name, data.find("BEGIN:VEVENT"));
  while (at != std::string::npos && data[at + 2 + name.size()] != ':' && data[at + 2 + name.size()] != ';')
    at = data.find("\r\n" + name, at + 2);
  if (at == std::string::npos) {
    const size_t end = data.find("END:VEVENT");
    return data.substr(0, end) + line + "\r\n" + data.substr(end);
  }
  const size_t end = data.find("\r\n", at + 2);
  return data.substr(0, at + 2) + line + data.substr(end);
}
inline std::string drop_line(std::string data, const std::string& name) {
  const size_t at = data.find("\r\n" + name);
  if (at == std::string::npos) return data;
  return data.substr(0, at) + data.substr(data.find("\r\n", at + 2));
}

