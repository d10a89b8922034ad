// The automatic planner: fills the free time of the coming days with study,
// learn, review and flashcard blocks. Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/store.h"
#include "plan/prefs.h"

struct PlanResult {
  int blocks_placed = 0;
  int minutes_placed = 0;
  int reviews_placed = 0;             // "cards" and "review" blocks among them
  std::vector<std::string> unplaced;  // work left over before its due day
  std::vector<std::string> notes;
};

// One piece of work waiting for time during a run.
struct PlanItem {
  std::string id;  // task id, or "topic:" + topic id
  std::string subject_id;
  std::string title;
  std::string kind;  // "study" or "learn"
  std::vector<std::string> topic_ids;
  int remaining = 0;
  int due_day = -1;
  const json* task = nullptr;
  int after = -1;     // work-list index that must be placed first
  int last_end = -1;  // day * 1440 + minute of its latest block
};

// Replaces the automatic blocks not yet begun with a new plan from (day,
// minute) over prefs.horizon days.
PlanResult plan_run(Store& s, int day, int minute, const PlanPrefs& prefs);
