/*
 * Checks how the planner's settings are read from and written to their single record in the store.
 * The loading tests put raw JSON there, so that missing, mistyped and out-of-range values reach
 * plan_prefs_load without passing through plan_prefs_save. The saving test keeps one store through
 * two saves, to see what a second save changes and what it leaves alone.
 */
#include "plan/prefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"

namespace {

using Days = std::array<bool, 7>;
using Peak = std::vector<std::pair<int32_t, int32_t>>;

// Uses the same fixed id that plan_prefs_save writes to, and overwrites any id in the fields.
void put_prefs(Store& s, json fields) {
  fields["id"] = "planner";
  store_put(s, "planprefs", fields);
}

// Each call has its own store, so no setting carries over from one case to the next.
PlanPrefs load(json fields) {
  Store s;
  put_prefs(s, std::move(fields));
  return plan_prefs_load(s);
}

TEST(PlanPrefs, DefaultsWithoutARecord) {
  Store s;
  // The removed record held a start of 600, so finding 480 below shows that it is no longer read.
  put_prefs(s, {{"day_start", 600}});
  store_remove(s, "planprefs", "planner");
  // A removed record and one without any settings must both give the full defaults.
  for (const PlanPrefs& p : {plan_prefs_load(s), load(json::object())}) {
    EXPECT_EQ(p.day_start, 480);
    EXPECT_EQ(p.day_end, 1320);
    EXPECT_EQ(p.study_days, (Days{true, true, true, true, true, true, true}));
    EXPECT_EQ(p.min_block, 25);
    EXPECT_EQ(p.max_block, 90);
    EXPECT_EQ(p.gap, 10);
    EXPECT_EQ(p.buffer, 15);
    EXPECT_EQ(p.daily_max, 240);
    EXPECT_EQ(p.horizon, 7);
    EXPECT_EQ(p.default_estimate, 60);
    EXPECT_EQ(p.review_minutes, 10);
    EXPECT_EQ(p.min_priority, 4);
    EXPECT_TRUE(p.reviews);
    EXPECT_TRUE(p.peak.empty());
    EXPECT_EQ(p.load_max, 480);
    EXPECT_EQ(p.ramp_days, 14);
    EXPECT_EQ(p.ramp_pct, 50);
    EXPECT_TRUE(p.card_reviews);
    EXPECT_TRUE(p.learn_topics);
    EXPECT_EQ(p.learn_minutes, 45);
    EXPECT_TRUE(p.auto_reschedule);
  }
}

TEST(PlanPrefs, ClampsWhatItReads) {
  // The member pointer picks the one setting a row looks at, so a stored record appears twice when
  // two settings matter.
  struct Case {
    json stored;
    int32_t PlanPrefs::*field;
    int32_t want;
  };
  // An end not after the start becomes start + 60, cut at 1440: 1400 gives 1460 and so 1440, while
  // 600 gives 660. A max_block below min_block is raised to it. The text "20" is not converted;
  // gap falls back to its default of 10.
  const Case cases[] = {
      {{{"day_start", 1400}, {"day_end", 900}}, &PlanPrefs::day_end, 1440},
      {{{"day_start", 1400}, {"day_end", 900}}, &PlanPrefs::day_start, 1400},
      {{{"day_start", 600}, {"day_end", 600}}, &PlanPrefs::day_end, 660},
      {{{"day_start", 2000}}, &PlanPrefs::day_start, 1430},
      {{{"day_end", -5}}, &PlanPrefs::day_end, 540},  // 10, before the start: start + 60
      {{{"min_block", 120}, {"max_block", 60}}, &PlanPrefs::max_block, 120},
      {{{"min_block", 5}, {"max_block", 5}}, &PlanPrefs::min_block, 10},
      {{{"min_block", 5}, {"max_block", 5}}, &PlanPrefs::max_block, 10},
      {{{"horizon", 0}}, &PlanPrefs::horizon, 1},
      {{{"min_priority", 9}}, &PlanPrefs::min_priority, 4},
      {{{"load_max", 30}}, &PlanPrefs::load_max, 60},
      {{{"ramp_pct", 500}}, &PlanPrefs::ramp_pct, 200},
      {{{"gap", "20"}}, &PlanPrefs::gap, 10},
      {{{"review_minutes", 1}}, &PlanPrefs::review_minutes, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.stored).*c.field, c.want) << c.stored.dump();
}

TEST(PlanPrefs, StudyDaysAndPeakWindows) {
  const Days all = {true, true, true, true, true, true, true};
  // A list that does not have seven entries, or is no list, is ignored as a whole and leaves every
  // day a study day.
  EXPECT_EQ(load({{"study_days", {true, false, true}}}).study_days, all);
  EXPECT_EQ(load({{"study_days", "weekdays"}}).study_days, all);
  // The number 1 counts as true here.
  EXPECT_EQ(load({{"study_days", {false, 1, false, false, false, false, false}}}).study_days,
            (Days{false, true, false, false, false, false, false}));

  // Windows are clipped to the day, so -30 to 60 becomes 0 to 60, and then sorted by start. Empty
  // ones, fractions, text and lists of three are dropped without losing the others.
  json peak = json::array({json::array({600, 720}), json::array({-30, 60}), json::array({900, 900}),
                           json::array({1380, 2000}), json::array({540, 600.5}), "9-11",
                           json::array({1, 2, 3})});
  EXPECT_EQ(load({{"peak", peak}}).peak, (Peak{{0, 60}, {600, 720}, {1380, 1440}}));
  EXPECT_TRUE(load({{"peak", {{"a", 1}}}}).peak.empty());
}

TEST(PlanPrefs, SaveWritesEveryFieldAndKeepsUnknownKeys) {
  Store s;
  PlanPrefs p;
  p.day_start = 540;
  p.study_days[6] = false;
  p.peak = {{480, 600}, {840, 900}};
  p.reviews = false;
  p.ramp_pct = 120;
  plan_prefs_save(s, p);
  const json* stored = store_get(s, "planprefs", "planner");
  ASSERT_NE(stored, nullptr);
  // The keys are listed by hand, so a new setting is checked only once its key is added here.
  for (const char* key : {"day_start", "day_end", "study_days", "min_block", "max_block", "gap", "buffer",
                          "daily_max", "horizon", "default_estimate", "review_minutes", "min_priority", "reviews",
                          "peak", "load_max", "ramp_days", "ramp_pct", "card_reviews", "learn_topics",
                          "learn_minutes", "auto_reschedule"}) {
    EXPECT_TRUE(stored->contains(key)) << key;
  }
  EXPECT_EQ((*stored)["peak"], json::parse("[[480,600],[840,900]]"));

  (*store_get(s, "planprefs", "planner"))["theme"] = "night";
  store_touch(s, "planprefs", "planner");
  // Read after the touch, so the rise checked below can come only from the second save. That check
  // is strict: an equal time stamp fails.
  const int64_t before = json_get_int64(*stored, "updated_at", 0);
  p.gap = 30;
  plan_prefs_save(s, p);
  // Looked up again, so the checks do not depend on the save having left the record in the same
  // place.
  stored = store_get(s, "planprefs", "planner");
  EXPECT_EQ(json_get_string(*stored, "theme"), "night");
  EXPECT_GT(json_get_int64(*stored, "updated_at", 0), before);

  const PlanPrefs back = plan_prefs_load(s);
  EXPECT_EQ(back.day_start, 540);
  EXPECT_EQ(back.gap, 30);
  EXPECT_FALSE(back.study_days[6]);
  EXPECT_TRUE(back.study_days[5]);
  EXPECT_EQ(back.peak, p.peak);
  EXPECT_FALSE(back.reviews);
  EXPECT_EQ(back.ramp_pct, 120);
}

}  // namespace
