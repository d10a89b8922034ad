/*
 * Puts hand-made blocks into a Store, then checks how they are counted as missed, shortened or
 * overrun, how a replan acts on them and how the result is worded. Day and minute are passed in as
 * numbers, so no test depends on the real clock. The counting step reports block ids, the replan
 * marks what it has handled as settled, and the summary is built from the ReplanResult alone. That
 * settled mark is what keeps a second replan from counting the same blocks again.
 */
#include "plan/replan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

const int kDay = day_from_civil(2026, 1, 5);

json block(int day, int start, int end, const char* status, const char* kind = "study") {
  return {{"day", day}, {"start", start}, {"end", end}, {"status", status}, {"kind", kind}, {"auto", false}};
}

// The block is 60 minutes long (540 to 600). A negative minutes_done leaves the key out, which
// stands for a session finished without a recorded time.
json done_block(int minutes_done, const char* kind = "study") {
  json b = block(kDay, 540, 600, "done", kind);
  if (minutes_done >= 0) b["minutes_done"] = minutes_done;
  return b;
}

}  // namespace

TEST(PlanCollectMisses, WhatCountsAndWhatDoesNot) {
  struct Case {
    const char* what;
    json block;
    const char* counted;  // "missed", "shortened", "overrun" or ""
  };
  // The time is minute 600 of kDay, so a block ending at 600 is over and one ending at 601 still
  // runs. For a done block of 60 minutes, 5 short and 10 over are tolerated, while 6 short (54)
  // and 11 over (71) count.
  const Case cases[] = {
      {"ended at the current minute", block(kDay, 540, 600, "planned"), "missed"},
      {"earlier day", block(kDay - 1, 1000, 1060, "planned"), "missed"},
      {"still running", block(kDay, 540, 601, "planned"), ""},
      {"missing status reads planned", json{{"day", kDay - 1}, {"start", 0}, {"end", 30}}, "missed"},
      {"skipped", block(kDay - 1, 540, 600, "skipped"), ""},
      {"missed cards block", block(kDay - 1, 540, 600, "planned", "cards"), ""},
      {"settled", [] { json b = block(kDay - 1, 540, 600, "planned"); b["settled"] = true; return b; }(), ""},
      {"done 54 of 60", done_block(54), "shortened"},
      {"done 55 of 60", done_block(55), ""},
      {"done 70 of 60", done_block(70), ""},
      {"done 71 of 60", done_block(71), "overrun"},
      {"done, no minutes", done_block(-1), ""},
      {"done cards block, short", done_block(10, "cards"), "shortened"},
  };
  for (const Case& c : cases) {
    Store s;
    put(s, "blocks", "b", c.block);
    const MissReport r = plan_collect_misses(s, kDay, 600);
    // Picks the first counter that isn't zero; the sum checked below catches a block counted under
    // two headings.
    const std::string counted = r.missed ? "missed" : r.shortened ? "shortened" : r.overrun ? "overrun" : "";
    EXPECT_EQ(counted, c.counted) << c.what;
    EXPECT_EQ(r.missed + r.shortened + r.overrun, *c.counted ? 1 : 0) << c.what;
    EXPECT_EQ(r.block_ids, *c.counted ? std::vector<std::string>{"b"} : std::vector<std::string>{}) << c.what;
  }
}

TEST(PlanReplan, SettlesOnceAndPlansTheRest) {
  Store s;
  put(s, "tasks", "t", {{"title", "Essay"}, {"minutes", 90}});
  // Ends at 570, half an hour before the replan at 600, and is as long as the task, so all 90
  // minutes are due again.
  put(s, "blocks", "m", [] { json b = block(kDay, 480, 570, "planned"); b["task_id"] = "t"; b["auto"] = true; return b; }());
  // 90 minutes done against 60 planned is 30 over, past the tolerated 10.
  put(s, "blocks", "o", done_block(90));
  PlanPrefs prefs;
  prefs.card_reviews = false;
  const ReplanResult r = plan_replan_after_misses(s, kDay, 600, prefs);
  EXPECT_TRUE(r.ran);
  EXPECT_EQ(r.missed, 1);
  EXPECT_EQ(r.overrun, 1);
  EXPECT_EQ(r.block_ids, (std::vector<std::string>{"m", "o"}));
  // The missed block keeps its planned status; the settled flag alone records that it was dealt
  // with.
  const json& missed = *store_get(s, "blocks", "m");
  EXPECT_EQ(json_get_string(missed, "status"), "planned");
  EXPECT_TRUE(json_get_bool(missed, "settled", false));
  // The missed block's 90 minutes are planned again from now.
  EXPECT_EQ(r.plan.blocks_placed, 1);
  EXPECT_EQ(r.plan.minutes_placed, 90);
  EXPECT_EQ(plan_replan_summary(r), "After 1 missed block and 1 session that ran over, planned the rest again: 1 block (1h 30m).");

  // A minute later both old blocks are settled and the new one isn't over yet, so there is nothing
  // to replan and the summary is empty.
  const ReplanResult again = plan_replan_after_misses(s, kDay, 601, prefs);
  EXPECT_FALSE(again.ran);
  EXPECT_TRUE(again.block_ids.empty());
  EXPECT_EQ(plan_replan_summary(again), "");
}

TEST(PlanReplan, OffCountsButChangesNothing) {
  Store s;
  put(s, "blocks", "m", block(kDay - 1, 480, 570, "planned"));
  PlanPrefs prefs;
  prefs.auto_reschedule = false;
  // The generation is compared afterwards to show that counting with rescheduling off writes
  // nothing to the Store.
  const int64_t generation = s.generation;
  const ReplanResult r = plan_replan_after_misses(s, kDay, 600, prefs);
  EXPECT_FALSE(r.ran);
  EXPECT_EQ(r.missed, 1);
  EXPECT_EQ(s.generation, generation);
  EXPECT_FALSE(json_get_bool(*store_get(s, "blocks", "m"), "settled", false));
  EXPECT_EQ(plan_replan_summary(r), "");
}

TEST(PlanReplanSummary, Sentences) {
  struct Case {
    int missed, shortened, overrun, blocks, minutes, unplaced;
    const char* text;
  };
  // Covers singular and plural of each part, the joining with commas and "and", and the time
  // format: 185 minutes read 3h 5m, and zero minutes read as a dash.
  const Case cases[] = {
      {1, 0, 0, 3, 150, 0, "After 1 missed block, planned the rest again: 3 blocks (2h 30m)."},
      {2, 1, 1, 4, 185, 1,
       "After 2 missed blocks, 1 shortened session and 1 session that ran over, planned the rest again: 4 blocks "
       "(3h 5m); 1 won't fit before their deadline."},
      {0, 2, 3, 1, 45, 2,
       "After 2 shortened sessions and 3 sessions that ran over, planned the rest again: 1 block (45m); 2 won't fit "
       "before their deadline."},
      {0, 0, 1, 0, 0, 0, "After 1 session that ran over, planned the rest again: 0 blocks (-)."},
  };
  for (const Case& c : cases) {
    ReplanResult r;
    r.ran = true;
    r.missed = c.missed;
    r.shortened = c.shortened;
    r.overrun = c.overrun;
    r.plan.blocks_placed = c.blocks;
    r.plan.minutes_placed = c.minutes;
    // The summary needs just the number of unplaced entries, so their text doesn't matter.
    r.plan.unplaced.assign(c.unplaced, "x");
    EXPECT_EQ(plan_replan_summary(r), c.text);
  }
}
