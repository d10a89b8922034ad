// The sample plan of fixtures/export/ exported in four zones: the text is the
// one export_peer.py had python3-icalendar read (DTSTAMP aside), and reading
// it back gives the occurrences python-dateutil expands from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export_sample.h"
#include "peer_occurrences.h"
#include "plan/events.h"
#include "support/zone_env.h"

namespace {

const char* const kZoneDir = VD_TEST_DIR "/zones";

std::string without_stamps(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(pos, 8, "DTSTAMP:") != 0) out.append(text, pos, end - pos);
    pos = end;
  }
  return out;
}

using peer_occurrences::Occurrence;

// Each item read back as an event record, expanded as the Calendar does.
std::vector<Occurrence> ours(const std::string& text, std::vector<std::string>& warnings) {
  const IcsCalendar cal = ics_read(text);
  warnings = cal.warnings;
  std::vector<Occurrence> out;
  for (const IcsEvent& e : cal.events) {
    CalendarEvent ev;
    ev.title = e.summary;
    ev.day = e.day;
    ev.start = e.start;
    ev.end = e.end;
    ev.end_day = e.end_day;
    ev.rrule = e.rrule;
    ev.exdates.assign(e.exdates.begin(), e.exdates.end());
    ev.busy = e.busy;
    const CalendarEvent read = event_from_json(event_to_json(ev));
    for (const EventOccurrence& o : event_occurrences(read, export_sample::kFirst, export_sample::kLast))
      out.push_back({read.title, o.day, o.start, o.end, o.end_day});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Where our reading of our own export differs from python-dateutil's. Each
// row must still differ, so that a change shows here.
struct Known {
  const char* written;  // the zone the export was written in; "*": any
  const char* read;     // the machine's zone when it is read; "*": any
  std::vector<std::string> summaries;
};
// Series over a change of offset in Berlin (29 March, 25 October) and in
// St. John's (8 March, 1 November); "Revision week" crosses only Berlin's.
const std::vector<std::string> kAcross = {"Anatomy (Lab / practical)", "Choir", "Job", "Revision week"};
const std::vector<std::string> kAcrossStJohns = {"Anatomy (Lab / practical)", "Choir", "Job"};
const Known kKnown[] = {
    // A timed weekly class ends with UNTIL as a date (as the export set
    // writes it); dateutil takes it as midnight starting that day and drops
    // the class on the last day, Monday 30 November, which the reader keeps.
    {"*", "*", {"Physics (Lecture)"}},
    // Read in another zone, a series keeps the local time of its first
    // occurrence, so across a change of offset in one of the two zones its
    // later occurrences are an hour off.
    {"Europe/Berlin", "Asia/Kolkata", kAcross},
    {"Europe/Berlin", "America/St_Johns", kAcross},
    {"Europe/Berlin", "UTC", kAcross},
    {"Asia/Kolkata", "Europe/Berlin", kAcross},
    {"Asia/Kolkata", "America/St_Johns", kAcrossStJohns},
    {"America/St_Johns", "Europe/Berlin", kAcross},
    {"America/St_Johns", "Asia/Kolkata", kAcrossStJohns},
    {"America/St_Johns", "UTC", kAcrossStJohns},
    // A wall time in the hour repeated in autumn is read as its second
    // occurrence (02:30 to 03:30 in Berlin, 01:30 to 02:30 in St. John's
    // lasts an hour); RFC 5545 takes the first. Read in the same zone both
    // give the same wall times.
    {"Europe/Berlin", "Asia/Kolkata", {"Late party"}},
    {"Europe/Berlin", "America/St_Johns", {"Late party"}},
    {"Europe/Berlin", "UTC", {"Late party"}},
    {"America/St_Johns", "Europe/Berlin", {"Early call"}},
    {"America/St_Johns", "Asia/Kolkata", {"Early call"}},
    {"America/St_Johns", "UTC", {"Early call"}},
};

bool known(const char* written, const char* read, const std::string& summary) {
  const auto is = [](const char* pattern, const char* zone) {
    return std::string(pattern) == "*" || std::string(pattern) == zone;
  };
  for (const Known& k : kKnown)
    if (is(k.written, written) && is(k.read, read) &&
        std::find(k.summaries.begin(), k.summaries.end(), summary) != k.summaries.end())
      return true;
  return false;
}

class IcsExportPeer : public ::testing::TestWithParam<const char*> {};

TEST_P(IcsExportPeer, WritesTheTextThePeerRead) {
  const char* zone = GetParam();
  Store store;
  ASSERT_TRUE(export_sample::load(store));
  ZoneEnv env(kZoneDir, zone);
  const std::string committed = read_file_raw(export_sample::export_path(zone));
  ASSERT_FALSE(committed.empty());
  const std::string text = export_sample::write(store);
  EXPECT_EQ(without_stamps(text), without_stamps(committed))
      << "the export changed: run export_peer.py again and check what python-dateutil makes of it";
}

// The export written in one zone, read with the machine in each test zone.
TEST_P(IcsExportPeer, ReadBackOccurrencesMatchPythonDateutil) {
  const char* written = GetParam();
  const json expected = json_parse_safe(read_file_raw(export_sample::dir() + "expected.json"));
  ASSERT_TRUE(expected.is_object());
  ASSERT_EQ(expected["first"].get<int>(), export_sample::kFirst);
  ASSERT_EQ(expected["last"].get<int>(), export_sample::kLast);
  const std::string text = read_file_raw(export_sample::export_path(written));
  for (const char* read : export_sample::kZones) {
    SCOPED_TRACE(std::string("read in ") + read);
    ZoneEnv env(kZoneDir, read);
    std::vector<std::string> warnings;
    const std::vector<Occurrence> got = ours(text, warnings);
    const std::vector<Occurrence> want =
        peer_occurrences::from_fixture(expected, std::string(written) + " in " + read);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_FALSE(want.empty());
    peer_occurrences::expect_same(got, want, [&](const std::string& summary) { return known(written, read, summary); });
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, IcsExportPeer, ::testing::ValuesIn(export_sample::kZones),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
                         });

}  // namespace
