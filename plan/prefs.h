// The student's planning preferences: one "planner" record of "planprefs",
// loaded with defaults and clamps. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/store.h"

struct PlanPrefs {
  int32_t day_start = 480;   // minute of day, 0..1430
  int32_t day_end = 1320;    // 10..1440, after day_start
  std::array<bool, 7> study_days = {true, true, true, true, true, true, true};  // Monday first
  int32_t min_block = 25;    // 10..240
  int32_t max_block = 90;    // 10..300, >= min_block
  int32_t gap = 10;          // 0..120
  int32_t buffer = 15;       // 0..120, around each class
  int32_t daily_max = 240;   // 0..1440
  int32_t horizon = 7;       // days, 1..28
  int32_t default_estimate = 60;  // 10..600
  int32_t review_minutes = 10;    // 5..60
  int32_t min_priority = 4;       // 1..4
  bool reviews = true;
  std::vector<std::pair<int32_t, int32_t>> peak;  // best hours, sorted
  int32_t load_max = 480;    // 60..1440
  int32_t ramp_days = 14;    // 0..60
  int32_t ramp_pct = 50;     // 0..200
  bool card_reviews = true;
  bool learn_topics = true;
  int32_t learn_minutes = 45;  // 10..300
  bool auto_reschedule = true;
};

PlanPrefs plan_prefs_load(Store& s);
// Writes every field as given; keys it doesn't know stay in the record.
void plan_prefs_save(Store& s, const PlanPrefs& prefs);
