/*
 * Checks the figures the planner gives for a day: how full it is against a limit, what is coming
 * up, and how long the due reviews will take. Each test that needs records fills an empty Store
 * through put, calls the cal_ functions and compares numbers and texts. Today and the current
 * minute are passed in, so results don't depend on when the tests run. Records that must not count
 * sit beside those that must, so a filter that lets one through changes the result.
 */
#include "plan/day_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/subjects.h"
#include "core/timeid.h"
#include "plan/prefs.h"
#include "support/scoped_tz.h"
#include "support/store_fixture.h"

namespace {

// Weekday 0 in the class records, so a class with that weekday falls on this day and on the same
// day of other weeks.
const int kMonday = day_from_civil(2026, 3, 2);

// "id +day minute until" with the day counted from today.
std::vector<std::string> lines(const std::vector<CountdownItem>& items, int today) {
  // Distances from today keep the expected lines free of absolute day numbers; an entry without a
  // time of day shows its minute as -1.
  std::vector<std::string> out;
  for (const CountdownItem& i : items) {
    out.push_back(i.id + " +" + std::to_string(i.day - today) + " " + std::to_string(i.minute) + " " +
                  std::to_string(i.minutes_until));
  }
  return out;
}

}  // namespace

// The level follows class plus study minutes as a share of the limit, here 480. 239 minutes give
// level 1 and 240, exactly half, give 2; 408 is 85 percent and still 2, while 409 gives 3. The
// full 480 stays at 3, and 481 is the first minute over, level 4.
TEST(CalDayLoad, LevelsAndTextsWithTheDefaultLimit) {
  struct Case {
    int class_minutes, study_minutes, level;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, "nothing planned (limit 8h)"},
      {200, 39, 1, "3h 59m of 8h"},
      {0, 240, 2, "4h of 8h"},
      {408, 0, 2, "6h 48m of 8h"},
      {400, 9, 3, "6h 49m of 8h"},
      {180, 300, 3, "8h of 8h"},
      {1, 480, 4, "8h 1m - over 8h by 1m"},
  };
  for (const Case& c : cases) {
    const DayLoad load{c.class_minutes, c.study_minutes, 480};
    EXPECT_EQ(cal_load_level(load), c.level) << c.text;
    EXPECT_EQ(cal_load_text(load), c.text);
  }
}

TEST(CalDayLoad, ClassesAndBlocksOfADay) {
  Store s;
  PlanPrefs prefs;
  // Busy classes and skipped blocks add nothing, so these 300 and 100 minutes must leave the load
  // at zero.
  put(s, "classes", "busy", {{"weekday", 0}, {"start", 600}, {"end", 900}, {"kind", "busy"}});
  put(s, "blocks", "skipped", {{"day", kMonday}, {"start", 1000}, {"end", 1100}, {"status", "skipped"}});
  DayLoad load = cal_day_load(s, kMonday, prefs);
  EXPECT_EQ(load.class_minutes + load.study_minutes, 0);
  EXPECT_EQ(cal_load_level(load), 0);
  EXPECT_EQ(cal_load_text(load), "nothing planned (limit 8h)");

  put(s, "classes", "lecture", {{"weekday", 0}, {"start", 480}, {"end", 570}});
  // A done block counts the larger of its planned length and minutes_done: 50 beats the planned 30
  // here, while the next block keeps its 30 although 10 were done.
  put(s, "blocks", "done-long", {{"day", kMonday}, {"start", 600}, {"end", 630}, {"status", "done"}, {"minutes_done", 50}});
  put(s, "blocks", "done-short", {{"day", kMonday}, {"start", 700}, {"end", 730}, {"status", "done"}, {"minutes_done", 10}});
  put(s, "blocks", "planned", {{"day", kMonday}, {"start", 800}, {"end", 845}});
  // 90 class and 125 study minutes make 215, over this lowered limit but well under the default of
  // 480.
  prefs.load_max = 200;
  load = cal_day_load(s, kMonday, prefs);
  EXPECT_EQ(load.class_minutes, 90);
  EXPECT_EQ(load.study_minutes, 50 + 30 + 45);
  EXPECT_EQ(load.limit, 200);

  put(s, "blocks", "tuesday", {{"day", kMonday + 1}, {"start", 600}, {"end", 700}});
  // One minute over the limit, while Tuesday's 100 stay under it. The Mondays a week before and
  // after hold the lecture's 90 minutes; with the busy class counted they would reach 390 and be
  // listed too.
  put(s, "blocks", "sunday", {{"day", kMonday + 6}, {"start", 0}, {"end", 201}});
  EXPECT_EQ(cal_overloaded_days(s, kMonday - 7, kMonday + 7, prefs), (std::vector<int>{kMonday, kMonday + 6}));
  // A range that ends before it starts gives an empty list.
  EXPECT_TRUE(cal_overloaded_days(s, kMonday, kMonday - 1, prefs).empty());
}

// Without a time of day (minute -1) the distance is rounded up to whole days: 1440 is still
// tomorrow, 1441 is two days, and zero or less is today. With a time, minutes are shown below a
// day and dropped from a day on: 2879 is 1 day, 23 hours and 59 minutes and reads "in 1 day 23h".
TEST(CalCountdowns, Texts) {
  struct Case {
    int minute;
    int64_t until;
    const char* text;
  };
  const Case cases[] = {
      {-1, 0, "today"},        {-1, -30, "today"},       {-1, 840, "tomorrow"},  {-1, 1440, "tomorrow"},
      {-1, 1441, "in 2 days"}, {-1, 2280, "in 2 days"},  {840, 20, "in 20m"},    {0, 30, "in 30m"},
      {0, 59, "in 59m"},       {0, 60, "in 1h"},         {0, 200, "in 3h 20m"},  {0, 1439, "in 23h 59m"},
      {0, 1450, "in 1 day"},   {0, 1500, "in 1 day 1h"}, {0, 2879, "in 1 day 23h"}, {0, 3000, "in 2 days 2h"},
      {0, 0, "now"},
  };
  for (const Case& c : cases) {
    CountdownItem item;
    item.minute = c.minute;
    item.minutes_until = c.until;
    EXPECT_EQ(cal_countdown_text(item), c.text) << c.minute << " " << c.until;
  }
}

// Entries without a time count to the start of their day, but not below zero: tomorrow is 1440 -
// 820 = 620 minutes away, today is 0. Timed entries count to their minute, so chem is 840 - 820 =
// 20. Left out are entries already past, done, or beyond the 120 days asked for, tasks below
// priority 1 and plain events.
TEST(CalCountdowns, ComingItemsSoonestFirst) {
  Store s;
  const int today = kMonday;
  const int now = 820;  // 13:40
  put(s, "subjects", "bio", {{"name", "Biology"}, {"exam_day", today}});
  put(s, "subjects", "chem", {{"name", "Chemistry"}, {"exam_day", today}, {"exam_minute", 840}});
  // One minute before now, so this exam is over although its day is today.
  put(s, "subjects", "phys", {{"name", "Physics"}, {"exam_day", today}, {"exam_minute", 819}});
  put(s, "subjects", "late", {{"name", "Late"}, {"exam_day", today + 121}});
  put(s, "subjects", "past", {{"name", "Past"}, {"exam_day", today - 1}});
  put(s, "projects", "p-tomorrow", {{"title", "Poster"}, {"due_day", today + 1}, {"subject_id", "bio"}});
  put(s, "projects", "p-today", {{"title", "Slides"}, {"due_day", today}});
  put(s, "projects", "p-done", {{"title", "Old"}, {"due_day", today + 2}, {"done", true}});
  put(s, "tasks", "t-p1", {{"title", "Urgent"}, {"priority", 1}, {"due_day", today + 1}});
  put(s, "tasks", "t-p2", {{"title", "High"}, {"priority", 2}, {"due_day", today + 1}});
  put(s, "tasks", "t-p1-today", {{"title", "Now"}, {"priority", 1}, {"due_day", today}});
  put(s, "tasks", "t-p1-gone", {{"title", "Missed"}, {"priority", 1}, {"due_day", today}, {"due_minute", 600}});
  put(s, "tasks", "t-p1-done", {{"title", "Done"}, {"priority", 1}, {"due_day", today}, {"done", true}});
  // Weekly Monday deadline at 09:00: today's has passed, next Monday's counts.
  put(s, "events", "e-weekly", {{"kind", "deadline"}, {"day", today - 14}, {"start", 540}, {"end", 600}, {"rrule", "FREQ=WEEKLY"}});
  put(s, "events", "e-plain", {{"kind", "event"}, {"day", today + 1}});
  put(s, "events", "e-milestone", {{"kind", "milestone"}, {"title", ""}, {"day", today}});
  // A weekly Sunday-to-Tuesday exam week is counted from its next start.
  put(s, "events", "e-span", {{"kind", "exam"}, {"title", "Exam week"}, {"day", today - 1}, {"end_day", today + 1},
                              {"rrule", "FREQ=WEEKLY"}});

  // The weekly deadline is 7 * 1440 + 540 - 820 = 9800 minutes away. The exam week that began
  // yesterday is not listed as running; its next start in six days gives 6 * 1440 - 820 = 7820.
  const std::vector<CountdownItem> items = cal_countdowns(s, today, now, 120);
  std::vector<std::string> got = lines(items, today);
  // Entries with equal minutes_until may come in any order.
  std::sort(got.begin(), got.begin() + 4);
  // Index 4 is chem, alone with its 20 minutes; the two entries at 620 follow it.
  std::sort(got.begin() + 5, got.begin() + 7);
  const std::vector<std::string> want = {
      "bio +0 -1 0",
      "e-milestone +0 -1 0",
      "p-today +0 -1 0",
      "t-p1-today +0 -1 0",
      "chem +0 840 20",
      "p-tomorrow +1 -1 620",
      "t-p1 +1 -1 620",
      "e-span +6 -1 7820",
      "e-weekly +7 540 9800",
  };
  EXPECT_EQ(got, want);
  for (const CountdownItem& i : items) {
    if (i.id == "p-tomorrow") {
      EXPECT_EQ(i.collection, "projects");
      EXPECT_EQ(i.kind, "milestone");
      // A project takes the colour of its subject; the task further down has no subject and gets
      // -1.
      EXPECT_EQ(i.color, subject_pick_color(s, "bio"));
    }
    if (i.id == "e-milestone") {
      // The stored title is empty, so the name of the kind stands in for it.
      EXPECT_EQ(i.title, "Milestone");
    } else if (i.id == "chem") {
      EXPECT_EQ(i.title, "Chemistry exam");
    } else if (i.id == "t-p1") {
      EXPECT_EQ(i.color, -1);
    }
  }
}

// Below 20 timed reviews the estimate is a fixed 10 seconds; from 20 on it is their mean, held
// between 3 and 60 and cut to whole seconds.
TEST(CalReviewsDue, SecondsPerReview) {
  struct Case {
    const char* name;
    int timed;
    int64_t dur_ms;
    int seconds;
  };
  const Case cases[] = {
      {"too few timed reviews", 19, 5000, 10},
      {"two seconds each is held to three", 20, 2000, 3},
      {"ninety seconds each counts sixty", 25, 90000, 60},
      {"seven and a half seconds truncate", 30, 7500, 7},
  };
  for (const Case& c : cases) {
    Store s;
    for (int i = 0; i < c.timed; ++i) put(s, "revlog", "r" + std::to_string(i), {{"dur", c.dur_ms}, {"at", 1000 + i}});
    // Reviews without a duration are newer than the timed ones, yet must neither lift 19 to the
    // needed 20 nor pull the mean down.
    for (int i = 0; i < 30; ++i) put(s, "revlog", "untimed" + std::to_string(i), {{"at", 5000 + i}});
    EXPECT_EQ(cal_seconds_per_review(s), c.seconds) << c.name;
  }
  // Only the 300 newest timed reviews count.
  Store s;
  // With these older reviews included the mean would be 15.5 seconds instead of 4.
  for (int i = 0; i < 100; ++i) put(s, "revlog", "old" + std::to_string(i), {{"dur", 50000}, {"at", i}});
  for (int i = 0; i < 300; ++i) put(s, "revlog", "new" + std::to_string(i), {{"dur", 4000}, {"at", 1000 + i}});
  EXPECT_EQ(cal_seconds_per_review(s), 4);

  // The answer is kept until the log changes, and follows it when it does.
  for (int i = 0; i < 300; ++i) put(s, "revlog", "newer" + std::to_string(i), {{"dur", 9000}, {"at", 5000 + i}});
  EXPECT_EQ(cal_seconds_per_review(s), 9);
  // Removing one lets the newest 4-second review back among the 300: (299 * 9000 + 4000) / 300 is
  // 8983 ms, cut to 8.
  store_remove(s, "revlog", "newer0");
  EXPECT_EQ(cal_seconds_per_review(s), 8);  // 299 of 9 s and one of 4 s
}

TEST(CalReviewsDue, CardsAndQuestionsOfADay) {
  // The day of a due_at timestamp depends on the time zone; UTC makes it a plain division by
  // 86400000.
  ScopedTz tz("UTC");
  Store s;
  const int today = 20000;
  EXPECT_EQ(cal_reviews_due_on_day(s, today, today).minutes, 0);

  for (int i = 0; i < 30; ++i) put(s, "cards", "due" + std::to_string(i), {{"state", 2}, {"due", today}});
  put(s, "questions", "q1");
  put(s, "questions", "q2");
  put(s, "qstate", "q1", {{"due", today}});
  put(s, "qstate", "q2", {{"due", today - 3}});
  // State left behind by a question that no longer exists, so it must not count.
  put(s, "qstate", "q-gone", {{"due", today}});
  ReviewsDue due = cal_reviews_due_on_day(s, today, today);
  EXPECT_EQ(due.cards, 30);
  EXPECT_EQ(due.questions, 2);
  // The log is empty, so a card takes the fixed 10 seconds and a question 60. The sum of 420
  // seconds is exactly 7 minutes, and adding 59 before the division doesn't push it to 8.
  EXPECT_EQ(due.minutes, 7);  // (30 * 10 + 2 * 60 + 59) / 60

  // Overdue cards gather on today, making 31 there, but this one also counts on its own day when
  // that day is asked for.
  put(s, "cards", "yesterday", {{"state", 2}, {"due", today - 1}});
  put(s, "cards", "tomorrow", {{"state", 2}, {"due", today + 1}});
  put(s, "cards", "new", {{"state", 0}, {"due", today}});
  put(s, "cards", "suspended", {{"state", 2}, {"due", today}, {"suspended", true}});
  // Learning cards go by the day of "due_at".
  put(s, "cards", "learning", {{"state", 1}, {"due", today - 5}, {"due_at", int64_t{today + 1} * 86400000 + 3600000}});
  // With a due_at of 0 the card falls back to its due day.
  put(s, "cards", "relearning-no-time", {{"state", 3}, {"due", today + 2}, {"due_at", 0}});
  struct Case {
    int day;
    int cards;
    int questions;
  };
  const Case cases[] = {{today, 31, 2}, {today + 1, 2, 0}, {today + 2, 1, 0}, {today - 1, 1, 0}};
  for (const Case& c : cases) {
    due = cal_reviews_due_on_day(s, c.day, today);
    EXPECT_EQ(due.cards, c.cards) << c.day - today;
    EXPECT_EQ(due.questions, c.questions) << c.day - today;
  }
  // A range in one pass gives what each day gives alone.
  const std::vector<ReviewsDue> range = cal_reviews_due_in_range(s, today - 2, today + 3, today);
  ASSERT_EQ(range.size(), 6u);
  for (int d = today - 2; d <= today + 3; ++d) {
    const ReviewsDue one = cal_reviews_due_on_day(s, d, today);
    const ReviewsDue& in_range = range[static_cast<size_t>(d - (today - 2))];
    EXPECT_EQ(in_range.cards, one.cards) << d - today;
    EXPECT_EQ(in_range.questions, one.questions) << d - today;
    EXPECT_EQ(in_range.minutes, one.minutes) << d - today;
  }
}
