/*
 * Pins the numbers that planning rests on: how a task scores, how many study minutes a day can
 * hold, how free time divides around the best hours, and which old blocks are cleared before a new
 * plan. The tests run tables of named rows; the score and budget tables build a new Store per row,
 * so rows can't affect each other. Expected values are written out as plain numbers, so a changed
 * weight or default preference shows up here.
 */
#include "plan/urgency.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

const int kDay = day_from_civil(2026, 1, 5);  // a Monday

// The day is left out and a space follows each slot, so expected strings end in a space and no
// slots give an empty string.
std::string text(const std::vector<FreeSlot>& slots) {
  std::string out;
  for (const FreeSlot& f : slots) out += std::to_string(f.start) + "-" + std::to_string(f.end) + " ";
  return out;
}

}  // namespace

TEST(PlanTaskScore, PriorityDeadlineAndExam) {
  struct Case {
    const char* what;
    json task;
    int exam;  // of course "c"; -1: no exam
    double score;
  };
  // The score is a sum of priority, deadline and exam parts. A deadline today adds 40 and an exam
  // today adds 15, both fading with distance. The worked value is 25 for priority 2, plus 40 *
  // e^(-2/3) = 20.5367 for two days to go, plus 15 * e^(-1) = 5.5182 for the exam in seven days. A
  // passed exam adds nothing.
  const Case cases[] = {
      {"low, nothing else", {{"priority", 4}}, -1, 4.0},
      {"no priority reads as normal", json::object(), -1, 12.0},
      {"due today", {{"priority", 3}, {"due_day", kDay}}, -1, 52.0},
      {"overdue urgent", {{"priority", 1}, {"due_day", kDay - 1}}, -1, 100.0},
      {"worked value", {{"priority", 2}, {"due_day", kDay + 2}, {"subject_id", "c"}}, kDay + 7, 51.0549},
      {"exam today", {{"priority", 4}, {"subject_id", "c"}}, kDay, 19.0},
      {"exam passed", {{"priority", 4}, {"subject_id", "c"}}, kDay - 1, 4.0},
      {"deadline from the parent", {{"priority", 4}, {"parent_id", "p"}}, -1, 44.0},
  };
  for (const Case& c : cases) {
    Store s;
    if (c.exam >= 0) put(s, "subjects", "c", {{"name", "Bio"}, {"exam_day", c.exam}});
    put(s, "tasks", "p", {{"title", "Parent"}, {"due_day", kDay}});
    put(s, "tasks", "t", c.task);
    EXPECT_NEAR(plan_task_score(s, *store_get(s, "tasks", "t"), kDay, kDay), c.score, 1e-3) << c.what;
  }
  // Overdue counts from the day planning started, not the day looked at.
  Store s;
  put(s, "tasks", "t", {{"priority", 3}, {"due_day", kDay + 1}});
  EXPECT_NEAR(plan_task_score(s, *store_get(s, "tasks", "t"), kDay + 2, kDay), 12 + 40 * std::exp(1.0 / 3), 1e-9);
}

TEST(PlanDayBudget, RampBeforeExamsAndClasses) {
  struct Case {
    const char* what;
    int exam;  // day of course "c"'s exam, -1 none
    bool open_task;
    bool topic;
    int ramp_days;
    int class_minutes;  // one lecture from 540
    bool busy_entry;    // a 600-minute commitment that isn't a class
    int budget;
  };
  // Without an exam the budget is 240. The ramp adds up to half of that: 360 on the day before the
  // exam, and 240 * (1 + 0.5 / 14) = 248.6, rounded to 249, at 14 days. The course needs an open
  // task or a topic for the ramp to apply. Classes then cap the result: 300 minutes of them leave
  // 180, and 500 leave 0 rather than a negative budget.
  const Case cases[] = {
      {"no exam", -1, true, false, 14, 0, false, 240},
      {"exam tomorrow", kDay + 1, true, false, 14, 0, false, 360},
      {"exam in 14 days", kDay + 14, true, false, 14, 0, false, 249},
      {"exam in 15 days", kDay + 15, true, false, 14, 0, false, 240},
      {"exam today", kDay, true, false, 14, 0, false, 240},
      {"course with no work left", kDay + 1, false, false, 14, 0, false, 240},
      {"course with a topic only", kDay + 1, false, true, 14, 0, false, 360},
      {"no ramp days", kDay + 1, true, false, 0, 0, false, 240},
      {"classes under the load", kDay + 1, true, false, 14, 300, false, 180},
      {"busy entries aren't classes", -1, true, false, 14, 0, true, 240},
      {"more classes than load_max", -1, true, false, 14, 500, false, 0},
  };
  for (const Case& c : cases) {
    Store s;
    PlanPrefs prefs;
    prefs.ramp_days = c.ramp_days;
    put(s, "subjects", "c", {{"name", "Bio"}, {"exam_day", c.exam}});
    put(s, "tasks", "t", {{"title", "Read"}, {"subject_id", "c"}, {"done", !c.open_task}});
    if (c.topic) put(s, "topics", "tp", {{"subject_id", "c"}, {"title", "Cells"}});
    if (c.class_minutes > 0) {
      put(s, "classes", "l", {{"weekday", day_weekday(kDay)}, {"start", 540}, {"end", 540 + c.class_minutes}});
    }
    if (c.busy_entry) put(s, "classes", "b", {{"weekday", day_weekday(kDay)}, {"start", 0}, {"end", 600}, {"kind", "busy"}});
    EXPECT_EQ(plan_day_budget(s, prefs, kDay), c.budget) << c.what;
  }
  Store s;
  PlanPrefs prefs;
  prefs.ramp_pct = 0;
  put(s, "subjects", "c", {{"exam_day", kDay + 1}});
  put(s, "tasks", "t", {{"subject_id", "c"}});
  EXPECT_EQ(plan_day_budget(s, prefs, kDay), 240);
}

TEST(PlanSplitPeak, InsideAndOutsideTheBestHours) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> peak;
    const char* inside;
    const char* outside;
  };
  // Pieces of 5 minutes, such as 540-545 and 715-720, are dropped from both sides, while 10-minute
  // ones are kept, so the two halves needn't add up to the input. Where windows overlap, the later
  // one gets only what the earlier left, so no minute is offered twice.
  const Case cases[] = {
      {"one window", {{600, 660}}, "600-660 ", "540-600 660-720 1000-1100 "},
      {"no windows", {}, "", "540-720 1000-1100 "},
      {"five minutes left out of both", {{545, 715}}, "545-715 ", "1000-1100 "},
      {"two windows", {{550, 600}, {610, 700}}, "550-600 610-700 ", "540-550 600-610 700-720 1000-1100 "},
      {"overlapping windows share nothing", {{600, 700}, {650, 750}}, "600-700 700-720 ", "540-600 1000-1100 "},
      {"window over both slots", {{0, 1440}}, "540-720 1000-1100 ", ""},
  };
  const std::vector<FreeSlot> slots = {{kDay, 540, 720}, {kDay, 1000, 1100}};
  for (const Case& c : cases) {
    PlanPrefs prefs;
    prefs.peak = c.peak;
    EXPECT_EQ(text(plan_split_peak(slots, prefs, true)), c.inside) << c.what;
    EXPECT_EQ(text(plan_split_peak(slots, prefs, false)), c.outside) << c.what;
  }
}

TEST(PlanRemoveAutoBlocks, OnlyAutomaticPlannedBlocksNotBegun) {
  Store s;
  const int day = 100;
  struct Row {
    const char* id;
    json block;
    bool removed;
  };
  // The limit is inclusive: a block starting exactly at 600 goes, one begun at 590 stays. A
  // missing status reads as planned.
  const Row rows[] = {
      {"starts now", {{"day", day}, {"start", 600}, {"end", 660}, {"auto", true}, {"status", "planned"}}, true},
      {"began", {{"day", day}, {"start", 590}, {"end", 660}, {"auto", true}, {"status", "planned"}}, false},
      {"tomorrow, done", {{"day", day + 1}, {"start", 60}, {"end", 120}, {"auto", true}, {"status", "done"}}, false},
      {"tomorrow, no status", {{"day", day + 1}, {"start", 60}, {"end", 120}, {"auto", true}}, true},
      {"tomorrow, by hand", {{"day", day + 1}, {"start", 60}, {"end", 120}, {"auto", false}}, false},
      {"yesterday", {{"day", day - 1}, {"start", 900}, {"end", 960}, {"auto", true}}, false},
  };
  for (const Row& r : rows) put(s, "blocks", r.id, r.block);
  EXPECT_EQ(plan_remove_auto_blocks(s, day, 600), 2);
  for (const Row& r : rows) {
    EXPECT_EQ(store_get(s, "blocks", r.id) == nullptr, r.removed) << r.id;
    EXPECT_EQ(store_was_deleted(s, "blocks", r.id), r.removed) << r.id;
  }
  EXPECT_EQ(plan_remove_auto_blocks(s, day, 600), 0);
}
