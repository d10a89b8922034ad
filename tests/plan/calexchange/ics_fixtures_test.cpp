// The files of fixtures/ics/ (written by ics_peer.py with python3-icalendar)
// read, imported and expanded as the Calendar shows them, in four zones,
// against the occurrences python-dateutil expands from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "plan/calexchange/ics.h"
#include "plan/events.h"
#include "peer_occurrences.h"
#include "support/test_support.h"
#include "support/zone_env.h"

namespace {

const char* const kZones = VD_TEST_DIR "/zones";
const char* const kZoneNames[] = {"Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC"};

using peer_occurrences::Occurrence;

// Read and imported as a file import does, each record expanded as the
// Calendar expands it.
std::vector<Occurrence> ours(const std::string& text, int first, int last, std::vector<std::string>& warnings) {
  const IcsCalendar cal = ics_read(text);
  warnings = cal.warnings;
  Store store;
  ics_import_events(store, "cal-peer", cal.events, false);
  std::vector<Occurrence> out;
  for (const json* record : store_list(store, "events")) {
    const CalendarEvent ev = event_from_json(*record);
    for (const EventOccurrence& o : event_occurrences(ev, first, last)) {
      out.push_back({ev.title, o.day, o.start, o.end, o.end_day});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Where our reading differs from RFC 5545 as python-dateutil expands it.
// Each row must still differ, so that a fix shows here.
struct Known {
  const char* fixture;
  const char* zone;
  const char* summary;
};
const Known kKnown[] = {
    // A series keeps the local time of its first occurrence, so when the
    // machine's zone and the event's change their offsets on different days,
    // the later occurrences are an hour off.
    {"dst", "Europe/Berlin", "Across the change in UTC"},
    {"dst", "Europe/Berlin", "St. John's before Berlin"},
    {"dst", "Asia/Kolkata", "Across the change in Berlin"},
    {"dst", "America/St_Johns", "Across the change in Berlin"},
    {"dst", "UTC", "Across the change in Berlin"},
    // A wall time in the hour repeated in autumn is read as its second
    // occurrence; RFC 5545 takes the first.
    {"dst", "Asia/Kolkata", "In the repeated hour"},
    {"dst", "America/St_Johns", "In the repeated hour"},
    {"dst", "UTC", "In the repeated hour"},
    // BYDAY names days of the event's zone but is expanded over local days:
    // Monday 23:30 in Berlin is Tuesday in Kolkata, and the later occurrences
    // fall on the local Mondays, a day early.
    {"dst", "Asia/Kolkata", "Late Monday in Berlin"},
};

bool known(const std::string& fixture, const char* zone, const std::string& summary) {
  for (const Known& k : kKnown) {
    if (fixture == k.fixture && std::string(zone) == k.zone && summary == k.summary) {
      return true;
    }
  }
  return false;
}

class IcsFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(IcsFixtures, OccurrencesMatchTheExpansionOfPythonDateutil) {
  const std::string name = GetParam();
  const std::string dir = VD_TEST_DIR "/fixtures/ics/";
  const std::string text = read_file_raw(dir + name + ".ics");
  const json fixture = json_parse_safe(read_file_raw(dir + name + ".json"));
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(fixture.is_object()) << name << ".json";
  const int first = fixture["first"].get<int>(), last = fixture["last"].get<int>();
  for (const char* zone : kZoneNames) {
    SCOPED_TRACE(std::string("TZ=") + zone);
    ZoneEnv env(kZones, zone);
    std::vector<std::string> warnings;
    const std::vector<Occurrence> got = ours(text, first, last, warnings);
    const std::vector<Occurrence> want = peer_occurrences::from_fixture(fixture, zone);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_FALSE(want.empty());
    peer_occurrences::expect_same(got, want, [&](const std::string& summary) { return known(name, zone, summary); });
  }
}

INSTANTIATE_TEST_SUITE_P(Files, IcsFixtures,
                         ::testing::Values("all_day", "utc", "tzid", "floating", "duration", "exdate", "overrides",
                                           "cancelled", "arabic", "bom", "dst", "large"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
