/*
 * Checks how work is placed on a day: which tasks still need time (the tray), what a time range
 * collides with, adding and moving a block, and finding the first free start. Most tests run a
 * table of named cases, building a new Store per case so that no case sees another's records. Both
 * adding and moving check in a fixed order, whether the record exists, whether the block fits in
 * the day, then whether the time is free, and a refusal must leave the store as it was. Ranges
 * include their start and exclude their end, so blocks may touch.
 */
#include "plan/cal_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/timeid.h"
#include "plan/prefs.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

const int kMonday = day_from_civil(2026, 3, 2);

// `extra` is taken by value, so a literal with further fields can be passed in and completed here.
// Day, start and end replace any fields of those names in it.
json span(int day, int start, int end, json extra = json::object()) {
  extra["day"] = day;
  extra["start"] = start;
  extra["end"] = end;
  return extra;
}

// Monday: the class "Chemistry" 600-690 and the task "Essay" of course "chem".
void put_monday(Store& s) {
  put(s, "classes", "c1", {{"title", "Chemistry"}, {"weekday", 0}, {"start", 600}, {"end", 690}});
  put(s, "tasks", "t1", {{"title", "Essay"}, {"subject_id", "chem"}});
}

// Reduces the tray to title and minutes left, in tray order, so a case can be compared in one go.
std::vector<std::pair<std::string, int>> tray_rows(Store& s, int day, int minute, const PlanPrefs& prefs) {
  std::vector<std::pair<std::string, int>> rows;
  for (const TrayItem& item : cal_tray_items(s, day, minute, prefs)) rows.push_back({item.title, item.minutes_left});
  return rows;
}

}  // namespace

// What is left is the estimate less logged minutes and planned blocks that haven't ended. A task
// with fewer than five minutes left has no row.
TEST(CalTray, WhatIsLeftToPlan) {
  using Setup = std::function<void(Store&)>;
  struct Case {
    const char* name;
    Setup setup;
    std::vector<std::pair<std::string, int>> rows;
  };
  // "minutes" 0 (so the default 60), `logged` minutes logged and a planned
  // block of 30 minutes later in the day.
  const auto logged_and_planned = [](int logged) -> Setup {
    // `logged` is captured by value because the returned function runs later, after this outer
    // call has ended.
    return [logged](Store& s) {
      put(s, "tasks", "t", {{"title", "Essay"}, {"minutes", 0}});
      put(s, "sessions", "s1", {{"task_id", "t"}, {"minutes", logged}});
      // The block starts at 900, after the current minute 720, so its 30 minutes count as planned:
      // 60 - 20 - 30 leaves 10, and 60 - 36 - 30 is below five, so the row is gone.
      put(s, "blocks", "b1", span(kMonday, 900, 930, {{"task_id", "t"}}));
    };
  };
  // Day kMonday at minute 720; the default estimate is 60.
  const Case cases[] = {
      {"a done task is not in the tray",
       [](Store& s) { put(s, "tasks", "t", {{"title", "Essay"}, {"done", true}}); }, {}},
      {"a task whose only subtask is done",
       [](Store& s) {
         // The done subtask doesn't stand in for its parent, so the parent stays with its own 90
         // minutes.
         put(s, "tasks", "p", {{"title", "Essay"}, {"minutes", 90}});
         put(s, "tasks", "c", {{"title", "Outline"}, {"parent_id", "p"}, {"done", true}});
       },
       {{"Essay", 90}}},
      {"an open subtask takes its parent's place, under its title",
       [](Store& s) {
         put(s, "tasks", "p", {{"title", "Essay"}, {"minutes", 90}});
         // With an open subtask the parent's own 90 minutes are not offered, so the same work
         // isn't listed twice.
         put(s, "tasks", "c", {{"title", "Introduction"}, {"parent_id", "p"}, {"minutes", 30}});
       },
       {{"Essay: Introduction", 30}}},
      {"estimate less logged and planned minutes", logged_and_planned(20), {{"Essay", 10}}},
      {"fewer than five minutes left", logged_and_planned(36), {}},
      {"blocks that ended, or are done or skipped, give their minutes back",
       [](Store& s) {
         // None of the four blocks takes anything off the default 60: b1 ended at 630, b2 was
         // yesterday, b3 is done and b4 is skipped.
         put(s, "tasks", "t", {{"title", "Essay"}});
         put(s, "blocks", "b1", span(kMonday, 600, 630, {{"task_id", "t"}}));
         put(s, "blocks", "b2", span(kMonday - 1, 900, 930, {{"task_id", "t"}}));
         put(s, "blocks", "b3", span(kMonday + 1, 900, 930, {{"task_id", "t"}, {"status", "done"}}));
         put(s, "blocks", "b4", span(kMonday + 1, 900, 930, {{"task_id", "t"}, {"status", "skipped"}}));
       },
       {{"Essay", 60}}},
      {"a block under way counts whole",
       [](Store& s) {
         put(s, "tasks", "t", {{"title", "Essay"}});
         // At minute 720 this block is half over, yet all 40 of its minutes are taken off: 60 - 40
         // = 20.
         put(s, "blocks", "b1", span(kMonday, 700, 740, {{"task_id", "t"}}));
       },
       {{"Essay", 20}}},
  };
  for (const Case& c : cases) {
    Store s;
    c.setup(s);
    EXPECT_EQ(tray_rows(s, kMonday, 720, PlanPrefs{}), c.rows) << c.name;
  }
}

// Rows are ordered by due day with undated tasks last, then by priority, then by title. So
// priority 4 due on day 100 comes before priority 1 due on day 101, and the undated priority 1
// task comes after all dated ones.
TEST(CalTray, ItemFieldsAndOrder) {
  Store s;
  put(s, "projects", "pr", {{"title", "Thesis"}, {"due_day", 102}});
  put(s, "tasks", "a", {{"title", "Low but sooner"}, {"due_day", 100}, {"priority", 4}});
  put(s, "tasks", "b", {{"title", "Urgent but later"}, {"due_day", 101}, {"priority", 1}});
  put(s, "tasks", "c", {{"title", "Essay 2"}});
  put(s, "tasks", "d", {{"title", "Essay"}});
  put(s, "tasks", "e", {{"title", "alpha"}});
  put(s, "tasks", "e2", {{"title", "Zeta"}});  // byte by byte: capitals first
  put(s, "tasks", "f", {{"title", "Urgent undated"}, {"priority", 1}});
  put(s, "tasks", "g", {{"title", "In the project"}, {"project_id", "pr"}, {"subject_id", "bio"}, {"minutes", 45}});
  // Has an open subtask and so gives no row itself: ten tasks make nine titles. The subtask, due
  // on 101 through this parent, sorts after "Urgent but later" because 2 comes after 1.
  put(s, "tasks", "h", {{"title", "Parent"}, {"due_day", 101}, {"priority", 2}});
  put(s, "tasks", "i", {{"title", "Step"}, {"parent_id", "h"}, {"priority", 2}});

  const std::vector<TrayItem> items = cal_tray_items(s, 50, 0, PlanPrefs{});
  Strings titles;
  for (const TrayItem& item : items) titles.push_back(item.title);
  EXPECT_EQ(titles, (Strings{"Low but sooner", "Urgent but later", "Parent: Step", "In the project", "Urgent undated",
                             "Essay", "Essay 2", "Zeta", "alpha"}));
  const TrayItem& g = items[3];
  EXPECT_EQ(g.task_id, "g");
  EXPECT_EQ(g.subject_id, "bio");
  EXPECT_EQ(g.minutes_left, 45);
  EXPECT_EQ(g.due_day, 102);  // from its project
  // No priority is stored for this task, so it reads as 3.
  EXPECT_EQ(g.priority, 3);
  EXPECT_EQ(items[2].due_day, 101);  // from its parent
  EXPECT_EQ(items.back().due_day, -1);
}

// Conflicts are listed as a title with clock times, so 650-700 becomes "10:50-11:40" and minute
// 1440 becomes "24:00". A block without a title is named after its task.
TEST(CalConflicts, ClassesBlocksThenEvents) {
  Store s;
  put_monday(s);
  put(s, "blocks", "b-planned", span(kMonday, 650, 700, {{"task_id", "t1"}}));
  put(s, "blocks", "b-skipped", span(kMonday, 800, 860, {{"task_id", "t1"}, {"status", "skipped"}}));
  put(s, "blocks", "b-done", span(kMonday, 900, 960, {{"title", "Reading"}, {"status", "done"}}));
  put(s, "events", "e1", span(kMonday, 1380, 1440, {{"title", "Night shift"}}));
  // An all-day event takes no minutes, so it is missing from the results even though it is marked
  // busy.
  put(s, "events", "e2", span(kMonday, -1, -1, {{"title", "All day"}, {"busy", true}}));
  struct Case {
    const char* name;
    int start, end;
    const char* leave_out;
    Strings conflicts;
  };
  // The range 699-720 shares just minute 699 with the block 650-700 and still conflicts. The range
  // 700-900 touches one block's end and another's start and doesn't. The id left out matters when
  // a block is moved, which must not collide with itself.
  const Case cases[] = {
      {"class first, then the block", 620, 680, "", {"Chemistry 10:00-11:30", "Essay 10:50-11:40"}},
      {"the block left out", 620, 680, "b-planned", {"Chemistry 10:00-11:30"}},
      {"one minute of overlap", 699, 720, "", {"Essay 10:50-11:40"}},
      {"touching ranges, a skipped block", 700, 900, "", {}},
      {"a done block counts", 930, 990, "", {"Reading 15:00-16:00"}},
      {"a busy event up to midnight", 1400, 1440, "", {"Night shift 23:00-24:00"}},
      {"everything at once", 0, 1440, "", {"Chemistry 10:00-11:30", "Essay 10:50-11:40", "Reading 15:00-16:00",
                                           "Night shift 23:00-24:00"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cal_time_conflicts(s, kMonday, c.start, c.end, c.leave_out), c.conflicts) << c.name;
  // The class is weekly on Mondays, so Tuesday is free all day.
  EXPECT_EQ(cal_time_conflicts(s, kMonday + 1, 0, 1440, ""), Strings{});
}

// The label shows just the part that falls on the day asked about: from 20:00 on Friday, the whole
// of Saturday, and until 10:00 on Sunday.
TEST(CalConflicts, RepeatingMultiDayEventKeepsItsSpanInEveryOccurrence) {
  Store s;
  const int friday = kMonday + 4;
  // The end of 600 is earlier in the day than the start of 1200, which is valid here because
  // end_day lies after day.
  put(s, "events", "e1", span(friday, 1200, 600, {{"title", "Trip"}, {"end_day", friday + 2}, {"rrule", "FREQ=WEEKLY"}}));
  struct Case {
    const char* name;
    int day, start;
    Strings conflicts;
  };
  // Half-hour ranges around the occurrence two weeks on: Friday 20:00 to Sunday 10:00.
  const int later = friday + 14;
  const Case cases[] = {
      {"Friday 19:00", later, 1140, {}},
      {"Friday 20:00", later, 1200, {"Trip 20:00-24:00"}},
      {"Saturday 12:00", later + 1, 720, {"Trip 00:00-24:00"}},
      {"Sunday 09:00", later + 2, 540, {"Trip 00:00-10:00"}},
      {"Sunday 11:00", later + 2, 660, {}},
      {"Monday after", later + 3, 540, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cal_time_conflicts(s, c.day, c.start, c.start + 30, ""), c.conflicts) << c.name;
}

// Two cases break more than one rule to pin down the order of the checks: a missing task with 4
// minutes reports the task, and 2 minutes on top of the class reports the length.
TEST(CalAddBlock, ChecksInOrderAndChangesNothingOnRefusal) {
  using Setup = std::function<void(Store&)>;
  struct Case {
    const char* name;
    Setup setup;
    const char* task;
    int start, minutes;
    const char* error;  // empty when placed
  };
  const char* gone = "That task isn't there any more.";
  const char* no_room = "The block has to fit in the day.";
  // A block needs at least five minutes and may end at 1440 but not later: 1435 + 5 fits, 1400 +
  // 60 = 1460 doesn't. The conflict message names the first conflict and counts the others, so
  // 620-710 over the class, a block and a call gives "(and 2 more)".
  const Case cases[] = {
      {"no such task, before a bad length", {}, "nope", 600, 4, gone},
      {"a deleted task", [](Store& s) { store_remove(s, "tasks", "t1"); }, "t1", 900, 60, gone},
      {"four minutes", {}, "t1", 900, 4, no_room},
      {"five minutes at 1435", {}, "t1", 1435, 5, ""},
      {"60 minutes at 1400", {}, "t1", 1400, 60, no_room},
      {"a negative start", {}, "t1", -5, 60, no_room},
      {"a bad length before a conflict", {}, "t1", 600, 2, no_room},
      {"over a class and a block",
       [](Store& s) { put(s, "blocks", "b1", span(kMonday, 650, 700, {{"task_id", "t1"}})); }, "t1", 620, 60,
       "That time is taken: Chemistry 10:00-11:30 (and 1 more)"},
      {"over three things",
       [](Store& s) {
         put(s, "blocks", "b1", span(kMonday, 650, 700, {{"task_id", "t1"}}));
         put(s, "events", "e1", span(kMonday, 690, 720, {{"title", "Call"}}));
       },
       "t1", 620, 90, "That time is taken: Chemistry 10:00-11:30 (and 2 more)"},
      {"over one thing alone", [](Store&) {}, "t1", 680, 60, "That time is taken: Chemistry 10:00-11:30"},
      {"starting at a class's end", {}, "t1", 690, 60, ""},
      {"over a skipped block",
       [](Store& s) { put(s, "blocks", "b1", span(kMonday, 900, 960, {{"status", "skipped"}})); }, "t1", 900, 60, ""},
      {"over a done block",
       [](Store& s) { put(s, "blocks", "b1", span(kMonday, 900, 960, {{"task_id", "t1"}, {"status", "done"}})); },
       "t1", 930, 60, "That time is taken: Essay 15:00-16:00"},
  };
  for (const Case& c : cases) {
    Store s;
    put_monday(s);
    // Cases written with {} hold an empty std::function, and calling that would throw.
    if (c.setup) c.setup(s);
    const size_t blocks_before = store_list(s, "blocks").size();
    // Read after the setup, whose writes come before the call under test. An equal generation
    // afterwards shows that a refusal wrote nothing.
    const int64_t generation = s.generation;
    std::string error = "untouched", id;
    const bool placed = cal_add_block(s, c.task, kMonday, c.start, c.minutes, &error, &id);
    if (*c.error) {
      EXPECT_FALSE(placed) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_EQ(s.generation, generation) << c.name;
      EXPECT_TRUE(id.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(placed) << c.name << ": " << error;
    // On success the error text is left alone, and on refusal the id stays empty, so the caller
    // must go by the return value.
    EXPECT_EQ(error, "untouched") << c.name;
    EXPECT_EQ(store_list(s, "blocks").size(), blocks_before + 1) << c.name;
    const json* block = store_get(s, "blocks", id);
    ASSERT_NE(block, nullptr) << c.name;
    // The fallback values differ from the expected ones here and below, so a missing field fails
    // the check instead of passing by its default.
    EXPECT_EQ(json_get_int(*block, "day", -1), kMonday);
    EXPECT_EQ(json_get_int(*block, "start", -1), c.start);
    EXPECT_EQ(json_get_int(*block, "end", -1), c.start + c.minutes);
    EXPECT_EQ(json_get_string(*block, "task_id"), "t1");
    // The course is copied from the task, which the caller doesn't have to name.
    EXPECT_EQ(json_get_string(*block, "subject_id"), "chem");
    EXPECT_FALSE(json_get_bool(*block, "auto", true));
    EXPECT_EQ(json_get_string(*block, "kind"), "study");
    EXPECT_EQ(json_get_string(*block, "status"), "planned");
    EXPECT_EQ(json_get_int(*block, "minutes_done", -1), 0);
    EXPECT_FALSE(block->contains("topic_ids"));
  }
  Store s;
  put_monday(s);
  EXPECT_TRUE(cal_add_block(s, "t1", kMonday, 900, 30));  // the outs are optional
  // The same call now fails, because the block just added holds 900-930.
  EXPECT_FALSE(cal_add_block(s, "t1", kMonday, 900, 30));
}

// A move keeps the 90 minutes and the other fields and clears "auto". Moving a block onto its own
// time counts as a move too: it succeeds and changes the generation.
TEST(CalMoveBlock, ChecksInOrderKeepsLengthAndHandsItOver) {
  struct Case {
    const char* name;
    const char* block;
    int day, start;
    const char* error;  // empty when moved
  };
  // The end follows from the length: 1350 + 90 = 1440 still fits, 1380 + 90 = 1470 doesn't.
  // Starting at 930 overlaps the old 900-990 of the same block, which is ignored, and ends at
  // 1020, just where b-late begins.
  const Case cases[] = {
      {"no such block, before a bad start", "nope", kMonday, -10, "That block isn't there any more."},
      {"onto its own time", "b-auto", kMonday, 900, ""},
      {"a little later, over its own old time", "b-auto", kMonday, 930, ""},
      {"to another day", "b-auto", kMonday + 1, 600, ""},
      {"90 minutes from 1380", "b-auto", kMonday, 1380, "The block has to fit in the day."},
      {"up to midnight", "b-auto", kMonday, 1350, ""},
      {"a negative start", "b-auto", kMonday, -1, "The block has to fit in the day."},
      // Over the class and the other block: the first conflict only.
      {"onto a class and a block", "b-auto", kMonday, 620, "That time is taken: Chemistry 10:00-11:30"},
      {"touching the other block", "b-auto", kMonday, 1080, ""},
  };
  for (const Case& c : cases) {
    Store s;
    put_monday(s);
    put(s, "blocks", "b-auto",
        span(kMonday, 900, 990, {{"task_id", "t1"}, {"auto", true}, {"kind", "study"}, {"status", "planned"},
                                  {"minutes_done", 15}, {"subject_id", "chem"}}));
    put(s, "blocks", "b-other", span(kMonday, 660, 720, {{"title", "Reading"}}));
    put(s, "blocks", "b-late", span(kMonday, 1020, 1080, {{"title", "Reading"}}));
    // A copy, not a pointer, because the move changes the stored record and the old values are
    // needed for comparison.
    const json before = *store_get(s, "blocks", "b-auto");
    const int64_t generation = s.generation;
    std::string error = "untouched";
    const bool moved = cal_move_block(s, c.block, c.day, c.start, &error);
    const json* after = store_get(s, "blocks", "b-auto");
    if (*c.error) {
      EXPECT_FALSE(moved) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_EQ(s.generation, generation) << c.name;
      EXPECT_EQ(*after, before) << c.name;
      continue;
    }
    ASSERT_TRUE(moved) << c.name << ": " << error;
    EXPECT_EQ(error, "untouched") << c.name;
    EXPECT_NE(s.generation, generation) << c.name;
    EXPECT_EQ(json_get_int(*after, "day", -1), c.day) << c.name;
    EXPECT_EQ(json_get_int(*after, "start", -1), c.start) << c.name;
    EXPECT_EQ(json_get_int(*after, "end", -1), c.start + 90) << c.name;
    EXPECT_FALSE(json_get_bool(*after, "auto", true)) << c.name;
    // These fields must survive the move; the 15 minutes already done show that progress isn't
    // reset.
    for (const char* key : {"task_id", "kind", "status", "minutes_done", "subject_id"}) {
      EXPECT_EQ(after->at(key), before.at(key)) << c.name << " " << key;
    }
  }
}

// A not_before of -1 sets no lower limit, and a result of -1 means that no slot fits.
TEST(CalFirstFreeStart, FirstSlotLongEnough) {
  using Setup = std::function<void(Store&, PlanPrefs&)>;
  struct Case {
    const char* name;
    Setup setup;
    int minutes, not_before, start;
  };
  // The class 600-690 keeps 585-705 busy with the 15-minute buffer.
  const Case cases[] = {
      {"the window's start", {}, 60, -1, 480},
      {"the morning is too short", {}, 120, -1, 705},
      {"exactly the morning", {}, 105, -1, 480},
      {"not before 487", {}, 60, 487, 490},
      {"not before, inside the class", {}, 30, 600, 705},
      {"longer than any slot", {}, 700, -1, -1},
      {"after the window", {}, 10, 1320, -1},
      {"not a study day", [](Store&, PlanPrefs& p) { p.study_days[0] = false; }, 30, -1, -1},
      {"around a planned block and a busy event",
       [](Store& s, PlanPrefs&) {
         put(s, "blocks", "b1", span(kMonday, 705, 800));
         // The gap 800-820 is too short for 60 minutes. The answer is 900 itself, so the 15-minute
         // buffer around a class isn't added after an event.
         put(s, "events", "e1", span(kMonday, 820, 900, {{"title", "Call"}}));
       },
       60, 700, 900},
      {"never inside a piece shorter than ten minutes",
       [](Store& s, PlanPrefs&) { put(s, "blocks", "b1", span(kMonday, 489, 585)); }, 5, -1, 705},
  };
  for (const Case& c : cases) {
    Store s;
    // New preferences for every case, since a setup may change them.
    PlanPrefs prefs;
    put_monday(s);
    if (c.setup) c.setup(s, prefs);
    EXPECT_EQ(cal_first_free_start(s, prefs, kMonday, c.minutes, c.not_before), c.start) << c.name;
  }
}

// The tray is drawn every frame: one pass over the blocks, not one per task.
TEST(CalTray, HeavyStudentStaysWithinAFrame) {
  constexpr int kTasks = 2000, kBlocks = 10000;
  Store s;
  for (int t = 0; t < kTasks; ++t) {
    json task = {{"title", "Task " + std::to_string(t)}, {"minutes", 600}, {"priority", 1 + t % 4}};
    if (t % 10 == 0) task["due_day"] = kMonday + t % 30;
    // Tasks 1, 6, 11 and so on become subtasks of the task just before them, which makes 400
    // parents with an open subtask.
    if (t % 5 == 1) task["parent_id"] = "t" + std::to_string(t - 1);
    put(s, "tasks", "t" + std::to_string(t), task);
    if (t % 3 == 0) put(s, "sessions", "s" + std::to_string(t), {{"task_id", "t" + std::to_string(t)}, {"minutes", 25}});
  }
  for (int b = 0; b < kBlocks; ++b) {
    // Every task gets five blocks of 30 minutes. At most 150 planned and 25 logged come off the
    // 600, so no task falls below five minutes and out of the tray.
    put(s, "blocks", "b" + std::to_string(b),
        span(kMonday + b % 14, 480 + b % 20 * 30, 510 + b % 20 * 30, {{"task_id", "t" + std::to_string(b % kTasks)}}));
  }
  // About 7 ms on a quiet machine (printed below). The bound leaves room for
  // a machine busy with other tests and still catches a scan of the blocks
  // per task, which takes seconds; the best of a few calls is kept.
  std::vector<TrayItem> items;
  // Starts far above any real time, so the first measurement replaces it.
  double ms = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    items = cal_tray_items(s, kMonday, 720, PlanPrefs{});
    ms = std::min(ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  EXPECT_EQ(items.size(), size_t{kTasks - kTasks / 5});  // parents of an open subtask are left out
  EXPECT_LT(ms, 100.0 * kTimeScale);
  std::printf("cal_tray_items, %d tasks x %d blocks: %.2f ms\n", kTasks, kBlocks, ms);
}
