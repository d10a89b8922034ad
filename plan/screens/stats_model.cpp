/*
 * Works out the numbers behind the statistics cards and the geometry of the weekly bar chart,
 * without drawing anything. studystats_refresh compares three keys with the cache and, when one
 * differs, recomputes the streaks, week minutes and rows at once and starts the retention work.
 * Later calls carry that work on in slices until its result is stored and the work object dropped.
 * The chart and text helpers depend on their arguments alone, so they may be called in any order.
 */
#include "plan/screens/stats_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "cards/sched/records.h"
#include "core/json_util.h"
#include "core/records.h"
#include "core/timeid.h"

namespace {

constexpr int kStreakWalkDays = 1461;
constexpr int kRetentionDays = 30;

// The scheduler's clock on the screen's day: now when that is today, else
// noon of the day.
SchedClock clock_on(int today) {
  SchedClock clock = sched_clock_now();
  if (clock.today == today) return clock;
  clock.today = today;
  clock.today_start_ms = sched_local_midnight_ms(today);
  clock.now_ms = clock.today_start_ms + 12 * 3600 * 1000LL;
  return clock;
}

}  // namespace

int studystats_goal(int daily_goal) { return std::max(daily_goal, 1); }

int studystats_week_start(int setting) { return std::clamp(setting, 0, 6); }

int studystats_best_streak(const Store& store, int today) {
  int best = 0;
  int run = 0;
  for (int day = today - (kStreakWalkDays - 1); day <= today; ++day) {
    // A day without study sets the run back to 0: yes, yes, no, yes gives runs of 1, 2, 0, 1 and a
    // best of 2.
    run = records_studied_on_day(store, day) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

std::vector<StudyStatsRow> studystats_week_rows(const Store& store, int first) {
  std::unordered_map<std::string, int64_t> totals;
  store_for_each_live(store, "sessions", [&](const json& r) {
    const int day = json_get_int(r, "day", -1);
    if (day < first || day > first + 6) return;
    // Summed in 64 bits and clamped to 32 below, so a huge total saturates instead of wrapping.
    totals[json_get_string(r, "subject_id")] += json_get_int(r, "minutes", 0);
  });
  std::vector<StudyStatsRow> rows;
  rows.reserve(totals.size());
  for (const auto& [id, minutes] : totals)
    rows.push_back({id, static_cast<int32_t>(std::clamp<int64_t>(minutes, INT32_MIN, INT32_MAX))});
  // Equal minutes: by subject id, so that the order holds from frame to frame.
  std::sort(rows.begin(), rows.end(), [](const StudyStatsRow& a, const StudyStatsRow& b) {
    return a.minutes != b.minutes ? a.minutes > b.minutes : a.subject_id < b.subject_id;
  });
  return rows;
}

double studystats_retention_pct(const DeckStats& stats) {
  const PassCount& r = stats.review_retention;
  // The 100.0 makes this a floating-point division: 7 passed of 8 gives 87.5. The count check
  // keeps out a division by zero.
  return r.count > 0 ? r.passed * 100.0 / r.count : -1.0;
}

bool studystats_refresh(StudyStatsCache& c, Store& store, int today, int week_start, int64_t budget_ms) {
  week_start = studystats_week_start(week_start);
  if (c.cache_generation != store.generation || c.cache_day != today || c.cache_week_start != week_start) {
    c.cache_generation = store.generation;
    c.cache_day = today;
    c.cache_week_start = week_start;
    c.best_streak = studystats_best_streak(store, today);
    c.streak = records_streak_days(store, today);
    // Steps back to the latest first weekday, at most six days. On a Wednesday (2) with weeks from
    // Sunday (6), (2 - 6 + 7) % 7 = 3 days back.
    c.week_first = today - (day_weekday(today) - week_start + 7) % 7;
    for (int i = 0; i < 7; ++i) {
      const int day = c.week_first + i;
      c.minutes[i] = day > today ? 0 : static_cast<int32_t>(records_minutes_on_day(store, day));
    }
    c.rows = studystats_week_rows(store, c.week_first);
    // Only the day and the Store change the retention.
    StatsQuery query;
    query.days = kRetentionDays;
    // Replaces work still running for the old keys, so its partial result never reaches
    // retention_pct.
    c.retention_work = sched_statistics_start(store, query, clock_on(today));
  }
  // Null means the figure for these keys is already stored, so most calls end here.
  if (!c.retention_work) return false;
  if (!sched_statistics_step(*c.retention_work, store, budget_ms)) return true;
  c.retention_pct = studystats_retention_pct(sched_statistics_take(*c.retention_work));
  c.retention_work.reset();
  return false;
}

std::string studystats_minutes_text(int64_t minutes) {
  char buf[64];
  if (minutes < 60) {
    std::snprintf(buf, sizeof buf, "%lld min", static_cast<long long>(minutes));
  } else {
    std::snprintf(buf, sizeof buf, "%lld h %lld min", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
  }
  return buf;
}

std::string studystats_percent_text(double pct) {
  return std::to_string(std::lround(pct)) + "%";
}

int studystats_days_meeting_goal(const std::array<int32_t, 7>& minutes, int goal) {
  return static_cast<int>(std::count_if(minutes.begin(), minutes.end(), [&](int32_t m) { return m >= goal; }));
}

int studystats_scale_top(int goal, const std::array<int32_t, 7>& minutes) {
  // Leaves room above the goal line: a goal of 30 gives a top of 40, with the line at three
  // quarters of the height.
  int top = 4 * goal / 3;
  for (int32_t m : minutes) top = std::max(top, static_cast<int>(m));
  return std::max(top, 1);
}

StudyStatsChart studystats_chart(const std::array<int32_t, 7>& minutes, int goal, float x, float y, float w, float h,
                                 float bar_max) {
  StudyStatsChart chart;
  const int top = studystats_scale_top(goal, minutes);
  const float column = w / 7;
  const float bar = std::min(bar_max, w / 14);
  chart.baseline = y + h;
  chart.goal_y = chart.baseline - static_cast<float>(goal) * h / static_cast<float>(top);
  for (int i = 0; i < 7; ++i) {
    const int m = minutes[i];
    chart.centre[i] = x + column * (static_cast<float>(i) + 0.5f);
    chart.left[i] = chart.centre[i] - bar / 2;
    chart.right[i] = chart.centre[i] + bar / 2;
    // Three pixels at least, so a day without minutes still shows a stub. With h 120 and top 40,
    // 20 minutes make a bar of 60 pixels.
    chart.top[i] = chart.baseline - std::max(static_cast<float>(m) * h / static_cast<float>(top), 3.0f);
    chart.tone[i] = m >= goal ? kStudyStatsGoalMet : m > 0 ? kStudyStatsSome : kStudyStatsNone;
  }
  return chart;
}
