// The Stats screen's figures: streaks, the week and its first day, the rows
// per course, the retention and when the cache is refreshed, the texts and
// the chart's heights.
#include "plan/screens/stats_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "core/records.h"
#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

const int kWednesday = day_from_civil(2026, 3, 4);

void session(Store& s, const std::string& id, int day, int minutes, const std::string& subject = "") {
  put(s, "sessions", id, {{"day", day}, {"minutes", minutes}, {"subject_id", subject}});
}

StudyStatsCache refreshed(Store& s, int today, int week_start = 0) {
  StudyStatsCache c;
  while (studystats_refresh(c, s, today, week_start, 1000)) {
  }
  return c;
}

TEST(StudyStatsModel, NewDataFolder) {
  Store s;
  const StudyStatsCache c = refreshed(s, kWednesday);
  EXPECT_EQ(c.streak, 0);
  EXPECT_EQ(c.best_streak, 0);
  EXPECT_EQ(c.rows.size(), 0u);
  EXPECT_EQ(c.retention_pct, -1.0);
  EXPECT_EQ(c.minutes, (std::array<int32_t, 7>{}));
}

TEST(StudyStatsModel, BestStreakWalk) {
  // Study days as offsets from today; the best run and the current streak.
  struct Case {
    const char* name;
    std::vector<int> days;
    int best, streak;
  };
  for (const Case& c : std::vector<Case>{
           {"one day long ago", {-100}, 1, 0},
           {"three, a gap, two to today", {-6, -5, -4, -1, 0}, 3, 2},
           {"yesterday keeps the streak", {-2, -1}, 2, 2},
           {"the walk's first day counts", {-1460, -1459}, 2, 0},
           {"before the walk does not", {-1462, -1461, -1460}, 1, 0},
       }) {
    Store s;
    for (int d : c.days) session(s, "s" + std::to_string(d), kWednesday + d, 30);
    const StudyStatsCache r = refreshed(s, kWednesday);
    EXPECT_EQ(r.best_streak, c.best) << c.name;
    EXPECT_EQ(r.streak, c.streak) << c.name;
  }
  // Reviews alone make a study day.
  Store s;
  put(s, "daystats", "d", {{"day", kWednesday}, {"reviews", 12}});
  EXPECT_EQ(studystats_best_streak(s, kWednesday), 1);
}

TEST(StudyStatsModel, WeekFirstDay) {
  // kWednesday: Monday = 0 .. Sunday = 6; settings outside clamp.
  struct Case {
    int week_start, first;
  };
  for (const Case& c : std::vector<Case>{{0, kWednesday - 2},
                                         {2, kWednesday},
                                         {5, kWednesday - 4},
                                         {6, kWednesday - 3},
                                         {-1, kWednesday - 2},
                                         {9, kWednesday - 3}}) {
    Store s;
    const StudyStatsCache r = refreshed(s, kWednesday, c.week_start);
    EXPECT_EQ(r.week_first, c.first) << c.week_start;
    EXPECT_EQ(day_weekday(r.week_first), std::clamp(c.week_start, 0, 6)) << c.week_start;
  }
  EXPECT_EQ(studystats_goal(0), 1);
  EXPECT_EQ(studystats_goal(-5), 1);
  EXPECT_EQ(studystats_goal(60), 60);
}

TEST(StudyStatsModel, DayMinutesStopAtToday) {
  Store s;
  session(s, "a", kWednesday - 2, 20);  // Monday
  session(s, "b", kWednesday, 45);
  session(s, "c", kWednesday + 1, 50);  // tomorrow: counted nowhere yet
  const StudyStatsCache r = refreshed(s, kWednesday, 0);
  EXPECT_EQ(r.minutes, (std::array<int32_t, 7>{20, 0, 45, 0, 0, 0, 0}));
}

TEST(StudyStatsModel, RowsPerSubjectId) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  put(s, "subjects", "gone", {{"name", "Gone"}});
  store_remove(s, "subjects", "gone");
  session(s, "1", kWednesday, 30, "bio");
  session(s, "2", kWednesday - 1, 15, "bio");
  session(s, "3", kWednesday, 20);           // no course
  session(s, "4", kWednesday - 2, 25, "gone");  // its course deleted: a row of its own
  session(s, "5", kWednesday, 0, "zero");    // only 0 minutes: still a row
  session(s, "6", kWednesday - 3, 90, "bio");  // last week
  put(s, "sessions", "7", {{"minutes", 90}, {"subject_id", "bio"}});  // no day
  const std::vector<StudyStatsRow> rows = studystats_week_rows(s, kWednesday - 2);
  std::vector<std::pair<std::string, int>> got;
  for (const StudyStatsRow& r : rows) got.emplace_back(r.subject_id, r.minutes);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"bio", 45}, {"gone", 25}, {"", 20}, {"zero", 0}}));
}

TEST(StudyStatsModel, RetentionOfReviewAnswers) {
  Store s;
  const SchedClock now = sched_clock_now();
  for (int i = 0; i < 8; ++i) {
    ReviewLogEntry e;
    e.card = "c" + std::to_string(i);
    e.at = now.now_ms - 3600 * 1000;
    e.day = now.today;
    e.grade = i < 7 ? 3 : 1;
    e.kind = kRevlogReview;
    e.state = i < 6 ? kCardReview : kCardLearning;  // answers of learning cards don't count
    put(s, "revlog", "r" + std::to_string(i), sched_revlog_entry_to_json(e));
  }
  EXPECT_DOUBLE_EQ(refreshed(s, now.today).retention_pct, 100.0);
  ReviewLogEntry fail;
  fail.card = "c9";
  fail.at = now.now_ms - 3600 * 1000;
  fail.day = now.today;
  fail.grade = 1;
  fail.kind = kRevlogReview;
  fail.state = kCardReview;
  put(s, "revlog", "r9", sched_revlog_entry_to_json(fail));
  EXPECT_NEAR(refreshed(s, now.today).retention_pct, 600.0 / 7, 1e-9);
}

TEST(StudyStatsModel, CacheKeysAndSteppedRetention) {
  Store s;
  StudyStatsCache c;
  studystats_refresh(c, s, kWednesday, 0, 1000);
  const auto first_work = c.retention_work;
  EXPECT_EQ(first_work, nullptr);
  // Nothing changed: no new work, nothing recomputed.
  c.best_streak = 99;
  EXPECT_FALSE(studystats_refresh(c, s, kWednesday, 0, 1000));
  EXPECT_EQ(c.best_streak, 99);
  // A new day, a new first weekday and a Store change each refresh.
  EXPECT_FALSE(studystats_refresh(c, s, kWednesday + 1, 0, 1000));
  EXPECT_EQ(c.best_streak, 0);
  c.best_streak = 99;
  studystats_refresh(c, s, kWednesday + 1, 3, 1000);
  EXPECT_EQ(c.best_streak, 0);
  EXPECT_EQ(c.week_first, kWednesday + 1);
  session(s, "a", kWednesday + 1, 10);
  studystats_refresh(c, s, kWednesday + 1, 3, 1000);
  EXPECT_EQ(c.best_streak, 1);
  // With no time at all (the slice ends after 256 records) the retention
  // stays pending and keeps the old value; a change meanwhile starts it afresh.
  for (int i = 0; i < 600; ++i) put(s, "cards", "c" + std::to_string(i), {{"deck_id", "d"}});
  c.retention_pct = 42;
  session(s, "b", kWednesday + 1, 10);
  EXPECT_TRUE(studystats_refresh(c, s, kWednesday + 1, 3, 0));
  ASSERT_NE(c.retention_work, nullptr);
  const auto running = c.retention_work;
  EXPECT_EQ(c.retention_pct, 42);
  session(s, "c", kWednesday + 1, 10);
  studystats_refresh(c, s, kWednesday + 1, 3, 0);
  EXPECT_NE(c.retention_work, running);
  while (studystats_refresh(c, s, kWednesday + 1, 3, 1000)) {
  }
  EXPECT_EQ(c.retention_pct, -1.0);
  EXPECT_EQ(c.retention_work, nullptr);
}

TEST(StudyStatsModel, Texts) {
  struct Case {
    int64_t minutes;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0, "0 min"}, {45, "45 min"}, {59, "59 min"}, {60, "1 h 0 min"},
                                         {200, "3 h 20 min"}})
    EXPECT_EQ(studystats_minutes_text(c.minutes), c.text);
  EXPECT_EQ(studystats_percent_text(86.5), "87%");
  EXPECT_EQ(studystats_percent_text(86.4), "86%");
  EXPECT_EQ(studystats_percent_text(100), "100%");
  EXPECT_EQ(studystats_days_meeting_goal({60, 59, 61, 0, 0, 0, 0}, 60), 2);
}

TEST(StudyStatsModel, Chart) {
  // A chart 700 by 112 at (10, 20); bars 28 wide at most.
  const std::array<int32_t, 7> none{};
  StudyStatsChart c = studystats_chart(none, 60, 10, 20, 700, 112, 28);
  EXPECT_FLOAT_EQ(c.baseline, 132);
  EXPECT_FLOAT_EQ(c.baseline - c.goal_y, 84);  // scale top 80: three quarters up
  for (int i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(c.baseline - c.top[i], 3) << i;
    EXPECT_EQ(c.tone[i], kStudyStatsNone) << i;
    EXPECT_FLOAT_EQ(c.centre[i], 10 + 50 + 100 * i) << i;
    EXPECT_FLOAT_EQ(c.right[i] - c.left[i], 28) << i;
  }
  // A 120-minute day raises the top to 120: the goal line halfway up.
  c = studystats_chart({0, 120, 30, 60, 59, 1, 0}, 60, 10, 20, 700, 112, 28);
  EXPECT_FLOAT_EQ(c.baseline - c.goal_y, 56);
  EXPECT_FLOAT_EQ(c.baseline - c.top[1], 112);
  EXPECT_FLOAT_EQ(c.baseline - c.top[2], 28);
  EXPECT_FLOAT_EQ(c.baseline - c.top[5], 3);
  EXPECT_EQ(c.tone, (std::array<int32_t, 7>{kStudyStatsNone, kStudyStatsGoalMet, kStudyStatsSome, kStudyStatsGoalMet,
                                              kStudyStatsSome, kStudyStatsSome, kStudyStatsNone}));
  // Narrow: bars half a column.
  c = studystats_chart(none, 60, 0, 0, 140, 112, 28);
  EXPECT_FLOAT_EQ(c.right[0] - c.left[0], 10);
  // A goal of 1 (0 and below act as 1): any minute meets it.
  c = studystats_chart({1, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 700, 112, 28);
  EXPECT_EQ(c.tone[0], kStudyStatsGoalMet);
  EXPECT_FLOAT_EQ(c.baseline - c.top[0], 112);
}

}  // namespace
