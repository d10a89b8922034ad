// The Stats screen's figures: streaks, the week's minutes against the daily
// goal, the week's focus minutes per course and the true retention of the
// last 30 days, kept in one cache refreshed on a new Store generation, day or
// first weekday. Reads the Store only; main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/sched/statistics.h"
#include "core/store.h"

// This week's focus minutes of one subject id (empty: no course).
struct StudyStatsRow {
  std::string subject_id;
  int32_t minutes = 0;
};

struct StudyStatsCache {
  int64_t cache_generation = -1;
  int32_t cache_day = -1;
  int32_t cache_week_start = -1;
  int32_t best_streak = 0;     // longest run of study days within the last 1461 days
  double retention_pct = -1.0;  // -1: no reviews in the last 30 days (or not known yet)
  std::vector<StudyStatsRow> rows;  // largest first
  // Taken with the same keys.
  int32_t streak = 0;
  int32_t week_first = 0;
  std::array<int32_t, 7> minutes{};  // the week's days; 0 after today
  // The retention taken in slices; null when none runs.
  std::shared_ptr<StatsWork> retention_work;
};

// The daily goal used: "daily_goal", or 1 below that.
int studystats_goal(int daily_goal);
// "week_start" clamped to 0 Monday .. 6 Sunday.
int studystats_week_start(int setting);

// Refreshes the cache when the Store's generation, the day or the first
// weekday changed, then works on the retention for up to `budget_ms`
// (a change while it runs starts it afresh). True while the retention is
// still being worked out; the previous value stays until it is ready.
bool studystats_refresh(StudyStatsCache& c, Store& store, int today, int week_start, int64_t budget_ms);

// The longest run of days with study minutes or reviews, today - 1460 to today.
int studystats_best_streak(const Store& store, int today);
// Focus minutes of "sessions" per subject id over the seven days from `first`.
std::vector<StudyStatsRow> studystats_week_rows(const Store& store, int first);
// Passed answers in the review state per hundred; -1 without any.
double studystats_retention_pct(const DeckStats& stats);

// "45 min"; "1 h 0 min" from 60 minutes on.
std::string studystats_minutes_text(int64_t minutes);
// The percentage rounded to a whole number: "87%".
std::string studystats_percent_text(double pct);
// Days of the week at or over the goal.
int studystats_days_meeting_goal(const std::array<int32_t, 7>& minutes, int goal);

// The bar chart's scale: max(4 goal / 3, each day).
int studystats_scale_top(int goal, const std::array<int32_t, 7>& minutes);

enum StudyStatsTone : int32_t { kStudyStatsNone = 0, kStudyStatsSome = 1, kStudyStatsGoalMet = 2 };

// The week's chart in a box at (x, y) of w by h: a bar per day in its
// column, in plain order (a right-to-left layout mirrors the whole window),
// bottom on the baseline y + h, at least 3 pixels high, and the goal line.
struct StudyStatsChart {
  std::array<float, 7> left{}, right{}, top{};
  std::array<float, 7> centre{};
  std::array<int32_t, 7> tone{};
  float baseline = 0;
  float goal_y = 0;
};
StudyStatsChart studystats_chart(const std::array<int32_t, 7>& minutes, int goal, float x, float y, float w, float h,
                                 float bar_max);
