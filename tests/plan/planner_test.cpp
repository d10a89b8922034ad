/*
 * Runs the whole planner on small hand-built Stores and compares the exact blocks it leaves
 * behind. Most tests follow one path: put records, call plan_run for a Monday with most kinds of
 * block switched off, then read the automatic blocks back as short strings. The counts, unplaced
 * lines and notes in PlanResult are checked beside the stored blocks. Start times rest on default
 * preferences that the tests don't set, such as a day starting at 480 and a gap of 10 minutes, so
 * a changed default shifts many expectations at once.
 */
#include "plan/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "support/store_fixture.h"

namespace {

const int kDay = day_from_civil(2026, 1, 5);  // a Monday

// Only study blocks, one day, a wide-open day.
PlanPrefs quiet_prefs() {
  // Flashcards, reviews and topics to learn are off, so a test turns on just the kind it is about.
  // The high load_max keeps classes from cutting the budget, which leaves daily_max as the limit
  // on a day.
  PlanPrefs p;
  p.card_reviews = false;
  p.reviews = false;
  p.learn_topics = false;
  p.horizon = 1;
  p.daily_max = 600;
  p.load_max = 1440;
  return p;
}

// The automatic blocks as "+day start-end kind what", by day and start.
std::vector<std::string> auto_blocks(Store& s) {
  // The pointers lead into the Store, so the strings have to be built before anything changes it.
  // Sorting by day and start makes the result independent of the order in which records are
  // stored.
  std::vector<const json*> blocks;
  store_for_each_live(s, "blocks", [&](const json& b) {
    if (json_get_bool(b, "auto", false)) blocks.push_back(&b);
  });
  std::sort(blocks.begin(), blocks.end(), [](const json* a, const json* b) {
    return std::make_pair(json_get_int(*a, "day", 0), json_get_int(*a, "start", 0)) <
           std::make_pair(json_get_int(*b, "day", 0), json_get_int(*b, "start", 0));
  });
  std::vector<std::string> out;
  for (const json* b : blocks) {
    // Task id and topic ids share the last field, with a comma between topics. A flashcard block
    // has neither, so its string ends in a space, and a block from yesterday begins with "+-1".
    std::string what = json_get_string(*b, "task_id");
    for (const std::string& t : json_get_string_list(*b, "topic_ids")) what += (what.empty() ? "" : ",") + t;
    out.push_back("+" + std::to_string(json_get_int(*b, "day", 0) - kDay) + " " +
                  std::to_string(json_get_int(*b, "start", 0)) + "-" + std::to_string(json_get_int(*b, "end", 0)) +
                  " " + json_get_string(*b, "kind") + " " + what);
  }
  return out;
}

using Blocks = std::vector<std::string>;

}  // namespace

TEST(PlanRun, SplitsWorkIntoNearEqualBlocksAndCounts) {
  Store s;
  put(s, "tasks", "t", {{"title", "Essay"}, {"minutes", 200}, {"subject_id", "c"}});
  const PlanResult r = plan_run(s, kDay, 0, quiet_prefs());
  // 200 minutes become 70 + 65 + 65: lengths stay multiples of 5 and the odd 5 goes to the first
  // block. Each start is the previous end plus the gap of 10, as in 550 to 560.
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 480-550 study t", "+0 560-625 study t", "+0 635-700 study t"}));
  EXPECT_EQ(r.blocks_placed, 3);
  EXPECT_EQ(r.minutes_placed, 200);
  EXPECT_EQ(r.reviews_placed, 0);
  EXPECT_TRUE(r.unplaced.empty());
  EXPECT_TRUE(r.notes.empty());
  const json* b = store_get(s, "blocks", json_get_string(*plan_blocks_on_day(s, kDay)[0], "id"));
  EXPECT_EQ(json_get_string(*b, "subject_id"), "c");
  EXPECT_EQ(json_get_string(*b, "status"), "planned");
}

TEST(PlanRun, SecondRunReplacesTheFirstWithTheSameBlocks) {
  Store s;
  PlanPrefs p;
  p.peak = {{600, 720}};
  put(s, "subjects", "c", {{"name", "Bio"}, {"exam_day", kDay + 4}});
  put(s, "classes", "l", {{"weekday", day_weekday(kDay + 1)}, {"start", 540}, {"end", 660}, {"subject_id", "c"}});
  put(s, "tasks", "a", {{"title", "A"}, {"minutes", 300}, {"due_day", kDay + 3}, {"priority", 2}});
  put(s, "tasks", "b", {{"title", "B"}, {"minutes", 120}, {"subject_id", "c"}});
  put(s, "topics", "x", {{"subject_id", "c"}, {"title", "Cells"}});
  put(s, "topics", "y", {{"subject_id", "c"}, {"title", "Tissues"}, {"due", kDay + 1}, {"last_review", kDay - 3}});
  const PlanResult first = plan_run(s, kDay, 700, p);
  const Blocks blocks = auto_blocks(s);
  // The same minute is passed again, so the first plan's blocks haven't begun and can be cleared.
  // No block here was made by hand, which is why the stored total must equal the first run's
  // count; blocks left over would raise it.
  const PlanResult second = plan_run(s, kDay, 700, p);
  EXPECT_EQ(auto_blocks(s), blocks);
  EXPECT_GT(first.blocks_placed, 4);
  EXPECT_EQ(second.blocks_placed, first.blocks_placed);
  EXPECT_EQ(second.minutes_placed, first.minutes_placed);
  EXPECT_EQ(store_count(s, "blocks"), first.blocks_placed);
}

TEST(PlanRun, PlansOnlyTheLeavesOfATaskTree) {
  Store s;
  put(s, "tasks", "p", {{"title", "Report"}, {"minutes", 60}});
  put(s, "tasks", "p1", {{"title", "Draft"}, {"minutes", 30}, {"parent_id", "p"}});
  put(s, "tasks", "p2", {{"title", "Sources"}, {"minutes", 30}, {"parent_id", "p"}, {"done", true}});
  put(s, "tasks", "q", {{"title", "Lab"}, {"minutes", 40}});
  put(s, "tasks", "q1", {{"title", "Setup"}, {"minutes", 30}, {"parent_id", "q"}, {"done", true}});
  plan_run(s, kDay, 0, quiet_prefs());
  // p has an open subtask, so p1 is planned and the 60 minutes on p are not. The only subtask of q
  // is done, so q counts as a leaf again and its own 40 minutes are planned.
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 480-510 study p1", "+0 520-560 study q"}));
}

TEST(PlanRun, PriorityFilter) {
  for (int min_priority : {3, 4}) {
    Store s;
    put(s, "tasks", "t", {{"title", "Tidy notes"}, {"minutes", 30}, {"priority", 4}});
    PlanPrefs p = quiet_prefs();
    // A larger number is less pressing, so min_priority is the highest number still let in: 3
    // keeps a task of priority 4 out and 4 lets it in.
    p.min_priority = min_priority;
    EXPECT_EQ(plan_run(s, kDay, 0, p).blocks_placed, min_priority == 4 ? 1 : 0);
  }
}

TEST(PlanRun, LoggedAndHandPlannedTimeAndTheNote) {
  // Time left is the estimate less logged and hand-planned minutes. A has 60 - 40 - 30, nothing
  // left, and its block counts although it lies beyond the one-day horizon. B is over its estimate
  // and yields a note instead of a block. C has 60 - 20 = 40 left, which gives 480-520.
  Store s;
  put(s, "tasks", "a", {{"title", "Covered"}, {"minutes", 60}});
  records_log_minutes(s, "", 40, kDay - 1, "a", "");
  put(s, "blocks", "h", {{"day", kDay + 2}, {"start", 600}, {"end", 630}, {"task_id", "a"}, {"auto", false}});
  put(s, "tasks", "b", {{"title", "Overrun"}, {"minutes", 60}});
  records_log_minutes(s, "", 75, kDay - 1, "b", "");
  put(s, "tasks", "c", {{"title", "Half"}, {"minutes", 60}});
  records_log_minutes(s, "", 20, kDay - 1, "c", "");
  const PlanResult r = plan_run(s, kDay, 0, quiet_prefs());
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 480-520 study c"}));
  EXPECT_EQ(r.notes, (std::vector<std::string>{"Overrun: already 1h 15m against an estimate of 1h - give it a new "
                                               "estimate to plan more."}));
}

// Replanning in the middle of an automatic block: the minutes it holds are
// not planned a second time.
TEST(PlanRun, RunningAutomaticBlockCountsAgainstItsTask) {
  Store s;
  put(s, "tasks", "t", {{"title", "Essay"}, {"minutes", 120}});
  put(s, "blocks", "run", {{"day", kDay}, {"start", 600}, {"end", 660}, {"task_id", "t"}, {"auto", true},
                           {"kind", "study"}, {"status", "planned"}});
  const PlanResult r = plan_run(s, kDay, 630, quiet_prefs());
  EXPECT_NE(store_get(s, "blocks", "run"), nullptr);
  // The running block counts with its full hour, leaving 120 - 60 = 60 minutes to place. The new
  // block starts right at 660, since the gap goes between blocks placed in the same run and not
  // after one that was already there. minutes_placed covers only the new block.
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 600-660 study t", "+0 660-720 study t"}));
  EXPECT_EQ(r.minutes_placed, 60);
}

TEST(PlanRun, RunningAutomaticReviewKeepsItsTopics) {
  Store s;
  put(s, "topics", "due", {{"subject_id", "bio"}, {"title", "Cells"}, {"due", kDay}});
  put(s, "topics", "missed", {{"subject_id", "chem"}, {"title", "Acids"}, {"due", kDay - 1}});
  put(s, "blocks", "run", {{"day", kDay}, {"start", 600}, {"end", 630}, {"auto", true}, {"kind", "review"},
                           {"status", "planned"}, {"subject_id", "bio"}, {"topic_ids", {"due"}}});
  // An automatic review block that was missed yesterday doesn't hold its topic.
  put(s, "blocks", "old", {{"day", kDay - 1}, {"start", 600}, {"end", 630}, {"auto", true}, {"kind", "review"},
                           {"status", "planned"}, {"subject_id", "chem"}, {"topic_ids", {"missed"}}});
  PlanPrefs p = quiet_prefs();
  p.reviews = true;
  plan_run(s, kDay, 615, p);
  // The running block holds its topic, so due isn't reviewed twice. Yesterday's block stays in the
  // Store, but its topic gets a new review as soon as the running one ends at 630.
  EXPECT_EQ(auto_blocks(s), (Blocks{"+-1 600-630 review missed", "+0 600-630 review due", "+0 630-640 review missed"}));
}

TEST(PlanRun, StepsInOrderWaitForTheOneBefore) {
  Store s;
  put(s, "tasks", "p", {{"title", "Thesis"}, {"in_order", true}});
  // Created a, b, c, d; ordered b (1), a (2), then c and d without an order.
  put(s, "tasks", "a", {{"title", "Write"}, {"minutes", 60}, {"parent_id", "p"}, {"order", 2}});
  put(s, "tasks", "b", {{"title", "Read"}, {"minutes", 90}, {"parent_id", "p"}, {"order", 1}});
  put(s, "tasks", "c", {{"title", "Nothing left"}, {"minutes", 30}, {"parent_id", "p"}});
  put(s, "tasks", "d", {{"title", "Polish"}, {"minutes", 30}, {"parent_id", "p"}});
  records_log_minutes(s, "", 30, kDay - 1, "c", "");
  // Half of "Read" is already in a block the student placed at 15:00.
  put(s, "blocks", "h", {{"day", kDay}, {"start", 900}, {"end", 945}, {"task_id", "b"}, {"auto", false},
                         {"kind", "study"}});
  plan_run(s, kDay, 0, quiet_prefs());
  // Read needs 90 - 45 = 45 more minutes, placed at 480. Write may start only after the last block
  // of Read, which is the hand-made one ending at 945, although the morning is free. The step c
  // has no time left and so doesn't hold up d, which follows after the gap at 1015.
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 480-525 study b", "+0 945-1005 study a", "+0 1015-1045 study d"}));
}

TEST(PlanRun, DailyCapForWorkNotDueSoon) {
  // A task due in five days gets at most 180 minutes on the first day, even with nothing else to
  // do. Due tomorrow, it may fill the whole daily_max of 600.
  for (int due_in : {5, 1}) {
    Store s;
    put(s, "tasks", "t", {{"title", "Revise"}, {"minutes", 900}, {"due_day", kDay + due_in}});
    PlanPrefs p = quiet_prefs();
    p.horizon = 2;
    plan_run(s, kDay, 0, p);
    int first_day = 0;
    for (const json* b : plan_blocks_on_day(s, kDay)) first_day += json_get_int(*b, "end", 0) - json_get_int(*b, "start", 0);
    EXPECT_EQ(first_day, due_in == 5 ? 180 : 600) << due_in;
  }
}

TEST(PlanRun, DueDaysAndTheUnplacedLines) {
  struct Case {
    json task;
    int last_day;  // of its blocks
    const char* line;
  };
  // The due day itself can still hold blocks, so Soon gets two days of 200 and lacks 500 - 400 =
  // 100 minutes, or 1h 40m. Wed lacks 900 - 540 = 360: its three days hold less than 3 * 200, so
  // daily_max is a ceiling that needn't be reached. Overdue work is planned to the end of the
  // horizon. A task due after the last planned day, or without a due day, gets no line even when
  // time is left over.
  const Case cases[] = {
      {{{"title", "Soon"}, {"minutes", 500}, {"due_day", kDay + 1}}, 1, "Soon: 1h 40m still to fit in before tomorrow"},
      {{{"title", "Late"}, {"minutes", 700}, {"due_day", kDay - 2}}, 2, "Late: 2h 20m still to fit in before - it's overdue"},
      {{{"title", "Wed"}, {"minutes", 900}, {"due_day", kDay + 2}}, 2, "Wed: 6h still to fit in before Wed 7 Jan"},
      {{{"title", "Far"}, {"minutes", 900}, {"due_day", kDay + 3}}, 2, nullptr},
      {{{"title", "Open"}, {"minutes", 900}}, 2, nullptr},
  };
  for (const Case& c : cases) {
    Store s;
    put(s, "tasks", "t", c.task);
    PlanPrefs p = quiet_prefs();
    p.horizon = 3;
    p.daily_max = 200;
    const PlanResult r = plan_run(s, kDay, 0, p);
    int last = -1;
    for (const json* b : store_list(s, "blocks")) last = std::max(last, json_get_int(*b, "day", 0) - kDay);
    EXPECT_EQ(last, c.last_day) << c.task;
    EXPECT_EQ(r.unplaced, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.task;
    EXPECT_EQ(auto_blocks(s).front().substr(0, 7), "+0 480-") << c.task;
  }
}

TEST(PlanRun, WorkUnderTenMinutesIsListedNotPlaced) {
  Store s;
  put(s, "tasks", "t", {{"title", "Sign form"}, {"minutes", 5}, {"due_day", kDay + 1}});
  PlanPrefs p = quiet_prefs();
  // The due day lies inside this horizon, so the leftover 5 minutes are reported instead of
  // vanishing without a block.
  p.horizon = 2;
  const PlanResult r = plan_run(s, kDay, 0, p);
  EXPECT_EQ(r.blocks_placed, 0);
  EXPECT_EQ(r.unplaced, (std::vector<std::string>{"Sign form: 5m still to fit in before tomorrow"}));
}

TEST(PlanRun, StudyTakesTheBestHoursFirst) {
  Store s;
  put(s, "tasks", "t", {{"title", "Proofs"}, {"minutes", 60}});
  PlanPrefs p = quiet_prefs();
  p.peak = {{900, 1020}};
  plan_run(s, kDay, 0, p);
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 900-960 study t"}));
}

TEST(PlanRun, FlashcardBlock) {
  struct Case {
    const char* what;
    int cards_due;       // at 10 s each (no timed reviews)
    const char* existing;  // status of a hand-made cards block today, "" none
    const char* block;
  };
  // The time is cards * 10 s, rounded up to a multiple of 5 minutes: 36 cards are 6 minutes and
  // take 10, 138 are 23 and take 25. 24 cards make 4 minutes and get no block. Starts are at 600
  // because the window set below covers everything before it.
  const Case cases[] = {
      {"6 due minutes", 36, "", "+0 600-610 cards "},
      {"under 5 minutes", 24, "", ""},
      {"23 minutes", 138, "", "+0 600-625 cards "},
      {"a skipped cards block is still one", 36, "skipped", ""},
  };
  for (const Case& c : cases) {
    Store s;
    for (int i = 0; i < c.cards_due; ++i) put(s, "cards", "k" + std::to_string(i), {{"state", 2}, {"due", kDay}});
    if (*c.existing) {
      put(s, "blocks", "own", {{"day", kDay}, {"start", 1200}, {"end", 1210}, {"kind", "cards"}, {"status", c.existing}});
    }
    PlanPrefs p = quiet_prefs();
    p.card_reviews = true;
    p.peak = {{0, 600}};  // cards go outside the best hours first
    const PlanResult r = plan_run(s, kDay, 0, p);
    const Blocks blocks = auto_blocks(s);
    EXPECT_EQ(blocks.empty() ? "" : blocks[0], c.block) << c.what;
    EXPECT_EQ(r.reviews_placed, *c.block ? 1 : 0) << c.what;
    if (*c.block) {
      const json* b = plan_blocks_on_day(s, kDay)[0];
      EXPECT_EQ(json_get_int(*b, "cards", -1), c.cards_due) << c.what;
      EXPECT_EQ(json_get_int(*b, "questions", -1), 0) << c.what;
    }
  }
}

TEST(PlanRun, ReviewBlocksPerCourseAndDay) {
  Store s;
  for (const char* id : {"t1", "t2", "t3"}) put(s, "topics", id, {{"subject_id", "bio"}, {"title", id}, {"due", kDay + 1}});
  put(s, "topics", "old", {{"subject_id", "chem"}, {"title", "Acids"}, {"due", kDay - 4}});
  put(s, "topics", "mine", {{"subject_id", "chem"}, {"title", "Bases"}, {"due", kDay}});
  put(s, "topics", "later", {{"subject_id", "chem"}, {"title", "Salts"}, {"due", kDay + 2}});
  // The student's own block names "mine" (some other day): no automatic review of it.
  put(s, "blocks", "own", {{"day", kDay + 5}, {"start", 600}, {"end", 630}, {"kind", "review"}, {"auto", false},
                           {"topic_ids", {"mine"}}});
  // Tomorrow is already full: 540 minutes planned by hand.
  put(s, "blocks", "full", {{"day", kDay + 1}, {"start", 780}, {"end", 1320}, {"kind", "study"}, {"auto", false}});
  PlanPrefs p = quiet_prefs();
  p.reviews = true;
  p.horizon = 2;
  p.daily_max = 240;
  const PlanResult r = plan_run(s, kDay, 0, p);
  // A review takes 10 minutes per topic, and topics of one course due on the same day share a
  // block. The overdue topic goes to today. Tomorrow's review is placed although 540 minutes by
  // hand already exceed daily_max, so a full budget doesn't push reviews out. later is due past
  // the two planned days.
  EXPECT_EQ(auto_blocks(s), (Blocks{"+0 480-490 review old", "+1 480-510 review t1,t2,t3"}));
  EXPECT_EQ(r.reviews_placed, 2);
}

TEST(PlanRun, TopicsToLearnBeforeTheExam) {
  struct Case {
    int exam_in;
    int last_day;  // latest day with a learn block
  };
  // Learning normally ends the day before the exam, so an exam in three days gives day 2 as the
  // last. With the exam today there is no day before, and today is still used.
  for (const Case& c : {Case{0, 0}, Case{3, 2}}) {
    Store s;
    put(s, "subjects", "c", {{"name", "Bio"}, {"exam_day", kDay + c.exam_in}});
    put(s, "topics", "x", {{"subject_id", "c"}, {"title", "Cells"}});
    // Of the three topics only x is new work: seen has been reviewed before, and task is tied to a
    // task through its task_id.
    put(s, "topics", "seen", {{"subject_id", "c"}, {"title", "Old"}, {"last_review", kDay - 9}});
    put(s, "topics", "task", {{"subject_id", "c"}, {"title", "Part of a task"}, {"task_id", "t"}});
    PlanPrefs p = quiet_prefs();
    p.learn_topics = true;
    // 300 minutes are more than the days up to the exam can hold, so a remainder is left in both
    // cases and the unplaced line can be checked.
    p.learn_minutes = 300;
    p.max_block = 30;
    p.min_block = 30;
    p.horizon = 5;
    p.daily_max = 60;
    const PlanResult r = plan_run(s, kDay, 0, p);
    int last = -1;
    for (const json* b : store_list(s, "blocks")) {
      EXPECT_EQ(json_get_string(*b, "kind"), "learn");
      EXPECT_EQ(json_get_string_list(*b, "topic_ids"), (std::vector<std::string>{"x"}));
      last = std::max(last, json_get_int(*b, "day", 0) - kDay);
    }
    EXPECT_EQ(last, c.last_day) << c.exam_in;
    ASSERT_EQ(r.unplaced.size(), 1u) << c.exam_in;
    EXPECT_EQ(r.unplaced[0].rfind("Learn: Cells: ", 0), 0u) << r.unplaced[0];
  }
}

TEST(PlanRun, NothingToDo) {
  Store s;
  put(s, "tasks", "done", {{"title", "Old"}, {"done", true}});
  // Default preferences leave the other kinds of block as they are, so the note appears only when
  // neither tasks nor topics give the planner work.
  PlanPrefs p;
  const PlanResult r = plan_run(s, kDay, 0, p);
  EXPECT_EQ(r.blocks_placed, 0);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"No open tasks with time left to plan, and no topics due."}));
}
