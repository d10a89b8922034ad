// The heavy student's plan exported over the export page's range, and the
// sample plan of fixtures/export/, read back give every item as it was
// exported, in five zones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/heavy/heavy_plan.h"
#include "export_sample.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"
#include "support/zone_env.h"

namespace {

// Tuesday 1 September 2026: the range runs from summer into winter.
const int kToday = day_from_civil(2026, 9, 1);

Store& heavy_store() {
  static Store* store = [] {
    auto* s = new Store;
    heavy_plan_build(*s, HeavyPlan{}, kToday);
    return s;
  }();
  return *store;
}

std::string text_of(const IcsEvent& e) {
  std::string out = e.uid + " \"" + e.summary + "\" day " + std::to_string(e.day) + " " + std::to_string(e.start) +
                    ".." + std::to_string(e.end) + " end_day " + std::to_string(e.end_day) + " rrule " + e.rrule +
                    " exdates";
  for (int d : e.exdates) out += " " + std::to_string(d);
  return out + (e.busy ? " busy " : " free ") + e.kind + " " + e.hash;
}

// Exported in the machine's zone over the range and read back: the same
// items, in order. Returns how many are timed and how many repeat.
void expect_round_trip(Store& store, int from_day, int to_day, int& timed, int& repeating) {
  IcsExportOptions o;
  o.from_day = from_day;
  o.to_day = to_day;
  o.calendar_name = "Vardel Dedur";
  o.tzid = tz_local_zone_name();
  o.utc_offset = tz_local_offset_now();
  const std::vector<IcsEvent> sent = ics_export_set(store, o);
  const IcsCalendar back = ics_read(ics_write(sent, o));
  EXPECT_TRUE(back.warnings.empty()) << back.warnings.front();
  ASSERT_EQ(back.events.size(), sent.size());
  int differ = 0;
  timed = repeating = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    const IcsEvent& a = sent[i];
    const IcsEvent& b = back.events[i];
    const bool same = a.uid == b.uid && a.summary == b.summary && a.location == b.location &&
                      a.description == b.description && a.day == b.day && a.start == b.start && a.end == b.end &&
                      a.end_day == b.end_day && a.rrule == b.rrule && a.exdates == b.exdates && a.busy == b.busy &&
                      a.kind == b.kind && a.hash == b.hash && ics_event_hash(b) == a.hash;
    EXPECT_TRUE(same) << "sent " << text_of(a) << "\nread " << text_of(b) << "\nhash of read " << ics_event_hash(b);
    if (!same && ++differ > 10) FAIL() << "more than ten items differ";
    timed += a.start >= 0;
    repeating += !a.rrule.empty();
  }
}

class IcsRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(IcsRoundTrip, HeavyPlanReadsBackAsExported) {
  ZoneEnv env(VD_TEST_DIR "/zones", *GetParam() ? GetParam() : nullptr);
  int timed = 0, repeating = 0;
  // The export page's range.
  expect_round_trip(heavy_store(), kToday - 30, kToday + 180, timed, repeating);
  EXPECT_GT(timed, 1000);
  EXPECT_GT(repeating, 10);
}

// The sample plan adds what the heavy one lacks: all-day and multi-day
// items, excluded days, an exam ending at midnight, a task due at 00:10.
TEST_P(IcsRoundTrip, SamplePlanReadsBackAsExported) {
  Store store;
  ASSERT_TRUE(export_sample::load(store));
  ZoneEnv env(VD_TEST_DIR "/zones", *GetParam() ? GetParam() : nullptr);
  int timed = 0, repeating = 0;
  expect_round_trip(store, export_sample::kFirst, export_sample::kLast, timed, repeating);
  EXPECT_GT(timed, 10);
  EXPECT_GT(repeating, 3);
}

INSTANTIATE_TEST_SUITE_P(Zones, IcsRoundTrip,
                         ::testing::Values("Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = *info.param ? info.param : "TZ_unset";
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

}  // namespace
