// Focus analytics: the range, which sessions count and where their minutes
// go, outcomes and scores, blocks by status and time, finished tasks, course
// rows, tags and modes, and the figures per day and weekday.
#include "focus/analytics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "support/scoped_tz.h"
#include "support/store_fixture.h"

namespace {

// Day numbers are consecutive integers, so adding 6 gives the Sunday of the same week. The weekday
// tests depend on this date really being a Monday.
const int kMonday = day_from_civil(2026, 3, 16);
// With the default seven days the range runs from the Thursday before to this Wednesday, both
// included.
const int kToday = kMonday + 2;  // a Wednesday

// Each test fills its own store and computes the figures from it. Today and the current minute are
// passed in as arguments, so no result depends on the clock.
class FocusAnalyticsTest : public ::testing::Test {
 protected:
  // at() builds times without any zone offset. Under another local zone a save at minute 600 would
  // land in a different hour or day, and the hour figures would shift.
  ScopedTz tz_{"UTC"};
  Store s_;
  // Gives each session its own id, so that two sessions in one test don't share a record. It keeps
  // counting when a test replaces the store, which does no harm since ids need only differ.
  int next_ = 0;

  // Widened before the multiplication, because milliseconds for present-day dates don't fit in 32
  // bits.
  static int64_t at(int day, int minute) { return (static_cast<int64_t>(day) * 1440 + minute) * 60000; }
  // A session of `minutes` on `day`, saved at that day's `end` minute.
  void session(int day, int minutes, int end, json fields = json::object()) {
    // These three are set last and so win over the same keys in the caller's fields. The object
    // was taken by value, which lets a test reuse one constant set of fields for many sessions.
    fields["day"] = day;
    fields["minutes"] = minutes;
    fields["at"] = at(day, end);
    put(s_, "sessions", "s" + std::to_string(next_++), fields);
  }
  // Start and end are minutes of the day. Without a course the block belongs to the row with the
  // empty id.
  void block(const std::string& id, int day, int start, int end, const char* status, const char* course = "") {
    put(s_, "blocks", id, {{"day", day}, {"start", start}, {"end", end}, {"status", status}, {"subject_id", course}});
  }
  // Defaults are a week ending today, seen at noon, with a goal of 60 minutes a day.
  FocusAnalytics run(int days = 7, int now_minute = 720, int goal = 60, int last_day = kToday) {
    return focus_analytics_compute(s_, last_day, days, goal, now_minute);
  }
};

// Hours use -1 for "none", since 0 is a real hour. Ratios with nothing to divide by must come out
// as 0 rather than NaN.
TEST_F(FocusAnalyticsTest, EmptyStoreGivesTheEmptyFigures) {
  const FocusAnalytics a = run();
  EXPECT_EQ(a.studied_minutes, 0);
  EXPECT_TRUE(a.courses.empty());
  EXPECT_TRUE(a.tag_minutes.empty());
  EXPECT_EQ(a.busiest_hour, -1);
  EXPECT_EQ(a.best_hour, -1);
  EXPECT_EQ(a.task_time_ratio, 0);
  EXPECT_EQ(a.blocks_kept_ratio, 0);
  EXPECT_EQ(a.active_ratio, 0);
}

// Requested lengths are held to 1 through 3650 days, so 0 and -5 both become a single day and 5000
// becomes 3650.
TEST_F(FocusAnalyticsTest, RangeIsClamped) {
  struct Case {
    int requested, days;
  };
  for (const Case c : {Case{0, 1}, {-5, 1}, {1, 1}, {90, 90}, {3650, 3650}, {5000, 3650}}) {
    const FocusAnalytics a = run(c.requested);
    EXPECT_EQ(a.days, c.days) << c.requested;
    EXPECT_EQ(a.last_day, kToday) << c.requested;
    // Both ends are included, hence the + 1: one day makes the first and last day equal.
    EXPECT_EQ(a.first_day, kToday - c.days + 1) << c.requested;
    EXPECT_EQ(a.day_minutes.size(), static_cast<size_t>(c.days)) << c.requested;
  }
  // A one-day range holds only today.
  session(kToday - 1, 30, 600);
  session(kToday, 20, 600);
  EXPECT_EQ(run(0).studied_minutes, 20);
  // Two days take in yesterday's 30 minutes as well as today's 20.
  EXPECT_EQ(run(2).studied_minutes, 50);
}

// A session counts only with 1 to 1440 minutes, the length of a day. One outside those limits is
// dropped whole, including its tags, outcome, score and guard counts.
TEST_F(FocusAnalyticsTest, SessionsOfNoneOrTooManyMinutesCountNowhere) {
  // Fills the fields behind the various tallies, so a rejected session that leaked into one of
  // them would show up.
  const json everything = {{"mode", "pomodoro"}, {"tags", {"exam"}}, {"blocked", 3},    {"permits", 1},
                           {"completed", true},  {"score", 4},       {"subject_id", ""}};
  session(kToday, 0, 600, everything);
  session(kToday, 1441, 600, everything);
  session(kToday, -30, 600, everything);
  session(kToday + 1, 30, 600, everything);  // after the range
  FocusAnalytics a = run();
  EXPECT_EQ(a.studied_minutes, 0);
  EXPECT_TRUE(a.courses.empty());
  EXPECT_TRUE(a.tag_minutes.empty());
  EXPECT_TRUE(a.mode_minutes.empty());
  EXPECT_EQ(a.guard_closed + a.guard_permits + a.outcome_sessions + a.rated_sessions, 0);
  EXPECT_EQ(a.busiest_hour, -1);

  // 1 and 1440 minutes count.
  session(kToday, 1, 600, everything);
  session(kToday - 1, 1440, 1439, everything);
  a = run();
  // 1 + 1440 minutes; the guard count below is 3 from each of the two sessions.
  EXPECT_EQ(a.studied_minutes, 1441);
  EXPECT_EQ(a.outcome_sessions, 2);
  EXPECT_EQ(a.guard_closed, 6);
  ASSERT_EQ(a.tag_minutes.size(), 1u);
  EXPECT_EQ(a.tag_minutes[0].minutes, 1441);
}

// The save time is taken as the session's end and its minutes are laid backwards from there.
// Ninety minutes saved at 10:15 began at 8:45, giving 15 minutes to hour 8, 60 to hour 9 and 15 to
// hour 10. Saved at 00:30, the 60 minutes before midnight go to no hour.
TEST_F(FocusAnalyticsTest, MinutesSpreadOverTheHoursBeforeTheSave) {
  struct Case {
    const char* name;
    int saved_day;  // relative to the session's day
    int end;
    std::vector<std::pair<int, int>> hours;  // hour, minutes
  };
  const Case cases[] = {
      {"saved at 10:15", 0, 10 * 60 + 15, {{8, 15}, {9, 60}, {10, 15}}},
      {"saved at 00:30: only after midnight", 0, 30, {{0, 30}}},
      {"saved at 00:00: nothing", 0, 0, {}},
      {"saved at 23:59", 0, 1439, {{22, 31}, {23, 59}}},
      {"saved on another day: no hours", 1, 10 * 60 + 15, {}},
  };
  for (const Case& c : cases) {
    // The session id is the same in each case, so the store starts afresh and holds just that one
    // session.
    s_ = Store();
    // Written directly because session() ties the save time to the session's own day, and one case
    // needs them apart.
    put(s_, "sessions", "s", {{"day", kToday - 1}, {"minutes", 90}, {"at", at(kToday - 1 + c.saved_day, c.end)}});
    const FocusAnalytics a = run();
    // Hours not listed in a case stay at zero, so the comparison also catches minutes put in a
    // wrong hour.
    std::array<int32_t, 24> want{};
    for (const auto& [h, m] : c.hours) want[static_cast<size_t>(h)] = m;
    EXPECT_EQ(a.hour_minutes, want) << c.name;
    EXPECT_EQ(a.studied_minutes, 90) << c.name;  // counted everywhere else
    // Index 0 is the oldest day of the range and 6 is today, so yesterday is 5.
    EXPECT_EQ(a.day_minutes[5], 90) << c.name;
  }
  // Without a save time: no hours either.
  s_ = Store();
  put(s_, "sessions", "s", {{"day", kToday}, {"minutes", 90}});
  EXPECT_EQ(run().busiest_hour, -1);
  EXPECT_EQ(run().studied_minutes, 90);
}

// Only sessions with a "completed" field and a mode other than exactly "manual" have an outcome.
// Of the six here four remain: one true, one numeric 1, one false, and "Manual" with a capital,
// which is a different mode.
TEST_F(FocusAnalyticsTest, OutcomesLeaveManualTimeOut) {
  session(kToday, 10, 600, {{"mode", "manual"}, {"completed", true}});
  session(kToday, 10, 600, {{"mode", "pomodoro"}, {"completed", true}});
  session(kToday, 10, 600, {{"mode", "pomodoro"}, {"completed", 1}});  // not a boolean: stopped
  session(kToday, 10, 600, {{"mode", "pomodoro"}, {"completed", false}});
  session(kToday, 10, 600, {{"mode", "planned"}});  // no outcome
  session(kToday, 10, 600, {{"mode", "Manual"}, {"completed", true}});
  const FocusAnalytics a = run();
  EXPECT_EQ(a.studied_minutes, 60);
  EXPECT_EQ(a.outcome_sessions, 4);
  EXPECT_EQ(a.completed_sessions, 2);
  EXPECT_EQ(a.stopped_sessions, 2);
  EXPECT_DOUBLE_EQ(a.completed_ratio, 0.5);
  // Largest first, ties in byte order: the capital M sorts before the small m.
  const std::vector<std::pair<std::string, int>> modes = {
      {"pomodoro", 30}, {"Manual", 10}, {"manual", 10}, {"planned", 10}};
  ASSERT_EQ(a.mode_minutes.size(), modes.size());
  for (size_t i = 0; i < modes.size(); ++i) {
    EXPECT_EQ(a.mode_minutes[i].name, modes[i].first);
    EXPECT_EQ(a.mode_minutes[i].minutes, modes[i].second);
  }
}

// Ratings outside 1 to 5 are ignored, and a rating belongs to the hour of the save. The best hour
// is the one with the highest mean among hours with at least two ratings.
TEST_F(FocusAnalyticsTest, ScoresAndTheBestHour) {
  session(kToday, 30, 14 * 60 + 20, {{"score", 4}});
  session(kToday, 30, 14 * 60 + 50, {{"score", 5}});
  session(kToday - 1, 120, 9 * 60 + 30, {{"score", 5}});  // a single rating in hour 9
  session(kToday, 30, 16 * 60, {{"score", 0}});
  session(kToday, 30, 16 * 60, {{"score", 6}});
  FocusAnalytics a = run();
  EXPECT_EQ(a.rated_sessions, 3);
  // 4 + 5 + 5 over three ratings; the scores 0 and 6 enter neither the sum nor the count.
  EXPECT_DOUBLE_EQ(a.average_score, 14.0 / 3);
  // Hour 14 has a mean of 4.5 from two ratings. Hour 9 has a 5, but a single rating is not enough
  // to win.
  EXPECT_EQ(a.best_hour, 14);
  // Hour 15 also gets 30 + 30 minutes from the two sessions saved at 16:00, so this value relies
  // on the earlier hour winning a tie.
  EXPECT_EQ(a.busiest_hour, 8);  // 60 minutes of hour 8 from the 120-minute session

  // Without two ratings in one hour the busiest hour stands in.
  s_ = Store();
  session(kToday, 30, 14 * 60 + 20, {{"score", 4}});
  session(kToday, 90, 11 * 60, {{"score", 5}});
  a = run();
  // Ninety minutes ending at 11:00 put 30 in hour 9 and 60 in hour 10. The busiest hour therefore
  // differs from both hours that hold a rating.
  EXPECT_EQ(a.busiest_hour, 10);
  EXPECT_EQ(a.best_hour, 10);

  // Equal means: the earlier hour wins.
  for (int end : {7 * 60 + 10, 7 * 60 + 20, 20 * 60 + 10, 20 * 60 + 20}) session(kToday, 5, end, {{"score", 5}});
  EXPECT_EQ(run().best_hour, 7);
}

// A planned block falls due once its end is reached, so 900 at minute 899 is still open and at 900
// is missed. Done and skipped blocks count at once, even ahead of time. Skipped ones add no
// planned minutes, and an unknown status counts as a block that is neither done nor missed.
TEST_F(FocusAnalyticsTest, BlocksByStatusDayAndTime) {
  struct Case {
    const char* name;
    const char* status;
    int day;
    int start, end;
    int now;
    int blocks, done, missed, planned;
  };
  const int d = kToday;
  const Case cases[] = {
      {"planned today before its end: not due", "planned", d, 840, 900, 899, 0, 0, 0, 0},
      {"planned today at its end: missed", "planned", d, 840, 900, 900, 1, 0, 1, 60},
      {"planned on an earlier day: missed", "planned", d - 3, 840, 900, 0, 1, 0, 1, 60},
      {"done later today", "done", d, 840, 900, 600, 1, 1, 0, 60},
      {"skipped later today: no minutes", "skipped", d, 840, 900, 600, 1, 0, 1, 0},
      {"skipped yesterday: no minutes", "skipped", d - 1, 840, 900, 600, 1, 0, 1, 0},
      {"another status, over", "moved", d - 1, 840, 900, 600, 1, 0, 0, 60},
      {"end not after start", "done", d - 1, 900, 900, 600, 0, 0, 0, 0},
      {"negative start", "done", d - 1, -10, 900, 600, 0, 0, 0, 0},
      {"before the range", "done", d - 7, 840, 900, 600, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    s_ = Store();
    block("b", c.day, c.start, c.end, c.status);
    const FocusAnalytics a = run(7, c.now);
    EXPECT_EQ(a.blocks, c.blocks) << c.name;
    EXPECT_EQ(a.blocks_done, c.done) << c.name;
    EXPECT_EQ(a.blocks_missed, c.missed) << c.name;
    EXPECT_EQ(a.planned_minutes, c.planned) << c.name;
    // A block that counts opens its course's row, even a skipped one with no minutes; one that
    // doesn't count must leave no row behind.
    EXPECT_EQ(a.courses.size(), static_cast<size_t>(c.blocks)) << c.name;
  }
  s_ = Store();
  block("a", d - 1, 600, 660, "done");
  block("b", d - 1, 700, 730, "done");
  block("c", d - 2, 600, 660, "planned");
  block("e", d - 2, 700, 760, "skipped");
  const FocusAnalytics a = run();
  EXPECT_EQ(a.blocks, 4);
  EXPECT_DOUBLE_EQ(a.blocks_kept_ratio, 0.5);
  // 60 + 30 + 60; the skipped hour is left out here, though it still counts among the four blocks
  // of the ratio above.
  EXPECT_EQ(a.planned_minutes, 150);
}

// Logged time is set against the estimates of finished tasks. A task with subtasks is left out so
// that its work isn't counted both in itself and in its steps, and a task without an estimate has
// nothing to compare.
TEST_F(FocusAnalyticsTest, FinishedTasksWithoutSubtasksGiveTheEstimateRatio) {
  put(s_, "subjects", "bio", {{"name", "Biology"}});
  put(s_, "subjects", "chem", {{"name", "Chemistry"}});
  put(s_, "subjects", "law", {{"name", "Law"}});
  put(s_, "tasks", "parent", {{"subject_id", "bio"}, {"done", true}, {"done_day", kToday}, {"minutes", 100}});
  put(s_, "tasks", "step",
      {{"subject_id", "bio"}, {"parent_id", "parent"}, {"done", true}, {"done_day", kToday - 1}, {"minutes", 40}});
  put(s_, "tasks", "none", {{"subject_id", "chem"}, {"done", true}, {"done_day", kToday}, {"minutes", 0}});
  put(s_, "tasks", "open", {{"subject_id", "law"}, {"done", false}, {"done_day", kToday}, {"minutes", 30}});
  // Finished seven days ago, which is one day before the range begins.
  put(s_, "tasks", "old", {{"subject_id", "law"}, {"done", true}, {"done_day", kToday - 7}, {"minutes", 30}});
  // Logged time counts for the task whatever its day.
  put(s_, "sessions", "x", {{"day", kToday - 30}, {"minutes", 50}, {"task_id", "step"}});
  put(s_, "sessions", "y", {{"day", kToday}, {"minutes", 20}, {"task_id", "parent"}});
  const FocusAnalytics a = run();
  EXPECT_EQ(a.task_estimate_minutes, 40);
  // Only the step's session counts; the 20 minutes logged on the parent stay out along with its
  // estimate. 50 over 40 gives 1.25.
  EXPECT_EQ(a.task_logged_minutes, 50);
  EXPECT_DOUBLE_EQ(a.task_time_ratio, 1.25);
  // Rows for both finished tasks' courses (and the session's "" row), none
  // for the open or the old one; the tasks' own rows hold no minutes.
  std::vector<std::string> ids;
  for (const FocusCourseRow& r : a.courses) {
    ids.push_back(r.subject_id);
    // The empty row is exempt because it holds the 20 minutes of the session without a course.
    if (!r.subject_id.empty()) {
      EXPECT_EQ(r.planned_minutes + r.studied_minutes, 0) << r.subject_id;
    }
  }
  // Sorted since this test is about which rows exist, not about their order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"", "bio", "chem"}));
}

// Time for a course that was removed or was not stored joins the time without a course: 30 + 15 +
// 25 = 70. Rows sort by studied minutes, then by planned ones, so chem with 100 planned comes
// before bio with 20 when both have 40 studied.
TEST_F(FocusAnalyticsTest, CourseRowsByStudiedThenPlannedAndDeletedCoursesInTheEmptyRow) {
  for (const char* id : {"bio", "chem", "law", "gone"}) put(s_, "subjects", id, {{"name", id}});
  store_remove(s_, "subjects", "gone");
  session(kToday, 30, 600, {{"subject_id", "gone"}});
  session(kToday, 15, 600, {{"subject_id", ""}});
  session(kToday, 25, 600, {{"subject_id", "never"}});
  session(kToday, 40, 600, {{"subject_id", "bio"}});
  session(kToday, 40, 600, {{"subject_id", "chem"}});
  block("b1", kToday - 1, 600, 700, "done", "chem");
  block("b2", kToday - 1, 600, 620, "done", "bio");
  block("b3", kToday - 1, 600, 690, "done", "law");
  const FocusAnalytics a = run();
  struct Row {
    const char* id;
    int planned, studied;
  };
  const std::vector<Row> want = {{"", 0, 70}, {"chem", 100, 40}, {"bio", 20, 40}, {"law", 90, 0}};
  ASSERT_EQ(a.courses.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(a.courses[i].subject_id, want[i].id) << i;
    EXPECT_EQ(a.courses[i].planned_minutes, want[i].planned) << i;
    EXPECT_EQ(a.courses[i].studied_minutes, want[i].studied) << i;
  }
}

// Each tag gets the session's full minutes, so the tag totals can exceed the studied time. Tags
// keep their case, and entries that aren't strings are passed over.
TEST_F(FocusAnalyticsTest, TagsAsStoredLargestFirstThenByBytes) {
  session(kToday, 20, 600, {{"tags", {"Exam", "exam", "lab", 7, nullptr}}});
  session(kToday, 10, 600, {{"tags", {"lab", "lab"}}});  // named twice: twice the minutes
  session(kToday, 20, 600, {{"tags", {"ex", "b"}}});
  session(kToday, 50, 600, {{"tags", "exam"}});  // not an array
  const FocusAnalytics a = run();
  // lab has 20 from the first session and 10 twice from the second. The rest tie at 20 and follow
  // byte order, capitals first.
  const std::vector<std::pair<std::string, int>> want = {
      {"lab", 40}, {"Exam", 20}, {"b", 20}, {"ex", 20}, {"exam", 20}};
  ASSERT_EQ(a.tag_minutes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(a.tag_minutes[i].name, want[i].first) << i;
    EXPECT_EQ(a.tag_minutes[i].minutes, want[i].second) << i;
  }
}

TEST_F(FocusAnalyticsTest, GuardCountsIgnoreValuesBelowOne) {
  session(kToday, 10, 600, {{"blocked", 4}, {"permits", -2}});
  session(kToday, 10, 600, {{"blocked", -9}, {"permits", 3}});
  // Three times a thousand million plus the earlier 4 would overflow a 32-bit count, so the sum
  // has to stop at the limit instead of wrapping to a negative number.
  for (int i = 0; i < 3; ++i) session(kToday, 10, 600, {{"blocked", 1000000000}, {"permits", 1000000000}});
  const FocusAnalytics a = run();
  EXPECT_EQ(a.guard_closed, 2147483647);  // held at the 32-bit limit
  // Starts over so that the small values can be checked without the capped sum hiding them.
  s_ = Store();
  session(kToday, 10, 600, {{"blocked", 4}, {"permits", -2}});
  session(kToday, 10, 600, {{"blocked", -9}, {"permits", 3}});
  EXPECT_EQ(run().guard_closed, 4);
  EXPECT_EQ(run().guard_permits, 3);
}

// Index 0 is Monday. The divisor is how often that weekday occurs in the range, studied or not: 14
// days hold two Mondays, so 70 minutes become 35.
TEST_F(FocusAnalyticsTest, WeekdayMeansOverEveryDayOfTheRange) {
  const int sunday = kMonday + 6;
  session(kMonday, 70, 600);
  FocusAnalytics a = run(7, 720, 60, sunday);
  EXPECT_EQ(a.weekday_minutes[0], 70);
  EXPECT_EQ(a.weekday_minutes[1], 0);
  a = run(14, 720, 60, sunday);
  EXPECT_EQ(a.weekday_minutes[0], 35);
  // A range shorter than a week leaves the weekdays it lacks at 0.
  a = run(3, 720, 60, kMonday + 1);
  // Sunday to Tuesday holds one Monday, so the mean is the full 70; Saturday, index 5, doesn't
  // occur and must not cause a division by zero.
  EXPECT_EQ(a.weekday_minutes[0], 70);
  EXPECT_EQ(a.weekday_minutes[5], 0);
}

// Zero days break a run, and the average is taken over active days only.
TEST_F(FocusAnalyticsTest, ActiveDaysRunsGoalAndStreak) {
  // Minutes on days -9, -8 (outside a 7-day range), -5, -4, -3, -1, 0.
  const std::vector<std::pair<int, int>> days = {{-9, 30}, {-8, 30}, {-5, 60}, {-4, 25}, {-3, 90}, {-1, 61}, {0, 10}};
  for (const auto& [d, m] : days) session(kToday + d, m, 600);
  const FocusAnalytics a = run(7, 720, 60);
  EXPECT_EQ(a.day_minutes, (std::vector<int32_t>{0, 60, 25, 90, 0, 61, 10}));
  EXPECT_EQ(a.active_days, 5);
  EXPECT_EQ(a.longest_run, 3);
  // 60, 90 and 61 reach the goal, so a day that exactly meets it counts.
  EXPECT_EQ(a.goal_days, 3);
  EXPECT_DOUBLE_EQ(a.active_ratio, 5.0 / 7);
  EXPECT_EQ(a.average_day_minutes, 49);  // 246 / 5 = 49.2
  // Today and yesterday; day -2 has no minutes and ends the streak.
  EXPECT_EQ(a.streak_days, 2);
  // A goal of 0 means no goal. Otherwise each day would meet it, even the empty ones.
  EXPECT_EQ(run(7, 720, 0).goal_days, 0);
  // Halves round away from zero: (25 + 60) / 2 = 42.5.
  EXPECT_EQ(run(2, 720, 0, kToday - 4).average_day_minutes, 43);
}

}  // namespace
