// A CalDAV calendar of 500 events against Radicale: the first sync (500 PUTs)
// within 1.5x of python3-caldav putting the same 500 objects, and an
// unchanged sync under 1 s. Prints the figures of each of a few rounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/calsync.h"
#include "plan/calexchange/ics.h"
#include "support/radicale.h"
#include "support/test_support.h"

namespace {

// Each round starts its own server and Store, fills the Store with generated events, and times two
// syncs of that Store in a row. It then writes the same events as .ics files and hands the folder
// to an outside script, whose own printed time becomes the yardstick. The figures are only
// printed: a slow round doesn't change the exit code, while a server or calendar that can't be set
// up ends the program with 1.
constexpr int kEvents = 500;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Everything follows from the index, so each round gets the same events. Event 305 becomes
// "e1305", five days after today, from 780 to 840 (13:00 to 14:00).
void add_events(Store& s, int today) {
  for (int i = 0; i < kEvents; ++i) {
    json rec = {{"id", "e" + std::to_string(1000 + i)},
                {"calendar_id", "dav"},
                {"title", "Event " + std::to_string(i)},
                {"day", today + i % 300},
                {"start", 480 + (i % 10) * 60},
                {"end", 540 + (i % 10) * 60},
                {"location", "Room " + std::to_string(i % 40)}};
    store_put(s, "events", rec);
  }
}

// The same objects the sync sends, one file each, for the other program.
void write_objects(Store& s, const std::string& folder, int today) {
  // The window has to cover the days add_events uses, today to today + 299.
  const IcsExportOptions o = calsync_export_options(today - 60, today + 400);
  for (json* rec : store_list(s, "events")) {
    // The uid is set on a copy, so the Store's own record stays as the sync left it.
    json copy = *rec;
    copy["uid"] = "peer-" + json_get_string(*rec, "id");
    write_file_raw(folder + "/" + json_get_string(*rec, "id") + ".ics", ics_write({calsync_event_to_ics(copy)}, o));
  }
}

}  // namespace

int main() {
  setenv("TZ", "Europe/Berlin", 1);
  const int today = day_from_civil(2026, 12, 21);
  for (int round = 0; round < 3; ++round) {
    Radicale server;
    if (!server.ok()) {
      std::fprintf(stderr, "%s\n", server.error().c_str());
      return 1;
    }
    const std::string ours = server.home_path() + "ours/", peer = server.home_path() + "peer/";
    if (!server.make_calendar(ours) || !server.make_calendar(peer)) return 1;

    Store s;
    json cal = {{"id", "dav"}, {"kind", "caldav"}, {"url", server.url(ours)}, {"user", server.user()}};
    store_put(s, "calendars", cal);
    add_events(s, today);

    auto t = std::chrono::steady_clock::now();
    const CalSyncResult first = calsync_calendar(s, "dav", server.password(), today);
    const double first_s = seconds_since(t);
    t = std::chrono::steady_clock::now();
    // Must come second and on the same Store, since the first call is what makes this one an
    // unchanged sync.
    const CalSyncResult again = calsync_calendar(s, "dav", server.password(), today);
    const double again_s = seconds_since(t);

    TempDir dir;
    write_objects(s, dir.path(), today);
    const std::string cmd = "/usr/bin/python3 " VD_CALSYNC_PEER " '" + server.url(peer) + "' " + server.user() +
                            " " + server.password() + " " + dir.path();
    std::string peer_s;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[64] = {};
      if (std::fgets(buf, sizeof buf, p)) peer_s = buf;
      pclose(p);
    }
    while (!peer_s.empty() && (peer_s.back() == '\n' || peer_s.back() == '\r')) peer_s.pop_back();
    // With no output the ratio prints as 0.00 and the time as "?"; 3 s against a printed 2 gives
    // 1.50.
    const double peer_v = peer_s.empty() ? 0 : std::atof(peer_s.c_str());
    std::printf("round %d: first sync %.3f s (%s, %zu warnings); python3-caldav %s s (ratio %.2f); "
                "unchanged sync %.3f s (%s)\n",
                round + 1, first_s, calsync_summary(first).c_str(), first.warnings.size(),
                peer_s.empty() ? "?" : peer_s.c_str(), peer_v > 0 ? first_s / peer_v : 0.0, again_s,
                calsync_summary(again).c_str());
  }
  return 0;
}
