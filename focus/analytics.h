// Focus figures of a range of whole days ending on a given day, from the
// "sessions", "blocks", "tasks" and "subjects" records. Reads the Store and
// changes nothing in it; main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"

// Minutes of one course; an empty id gathers records with no course or with
// one that no longer exists.
struct FocusCourseRow {
  std::string subject_id;
  int32_t planned_minutes = 0;
  int32_t studied_minutes = 0;
};

// Minutes of one tag or one timer mode, named exactly as stored.
struct FocusMinutesRow {
  std::string name;
  int32_t minutes = 0;
};

struct FocusAnalytics {
  int32_t first_day = 0;
  int32_t last_day = 0;
  int32_t days = 0;                     // 1..3650
  std::vector<FocusCourseRow> courses;  // most studied first, then most planned
  int32_t planned_minutes = 0;
  int32_t studied_minutes = 0;
  int32_t task_estimate_minutes = 0;  // finished tasks without subtasks
  int32_t task_logged_minutes = 0;
  double task_time_ratio = 0;  // logged / estimate
  int32_t blocks = 0;          // counted blocks, skipped ones included
  int32_t blocks_done = 0;
  int32_t blocks_missed = 0;  // skipped, and planned ones that are over
  double blocks_kept_ratio = 0;
  std::vector<int32_t> day_minutes;  // one entry per day from first_day
  int32_t active_days = 0;
  int32_t goal_days = 0;
  int32_t streak_days = 0;  // over the whole history, ending on last_day
  int32_t longest_run = 0;  // inside the range
  double active_ratio = 0;
  int32_t average_day_minutes = 0;           // of an active day
  std::array<int32_t, 7> weekday_minutes{};  // mean per day, Monday first
  std::array<int32_t, 24> hour_minutes{};
  int32_t busiest_hour = -1;
  int32_t outcome_sessions = 0;  // with a "completed" key, not "manual"
  int32_t completed_sessions = 0;
  int32_t stopped_sessions = 0;
  double completed_ratio = 0;
  int32_t rated_sessions = 0;
  double average_score = 0;
  int32_t guard_closed = 0;
  int32_t guard_permits = 0;
  std::vector<FocusMinutesRow> tag_minutes;   // largest first, then by name
  std::vector<FocusMinutesRow> mode_minutes;  // the same order
  int32_t best_hour = -1;                     // best mean score of two ratings or more, else busiest_hour
};

// The figures of the `days` days (clamped to 1..3650) ending on last_day,
// with the daily goal in minutes and the local minute of the day now
// (0..1439). Records that are missing fields or malformed drop out.
FocusAnalytics focus_analytics_compute(Store& store, int last_day, int days, int goal_minutes, int now_minute);
