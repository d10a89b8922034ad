// Replanning after missed, shortened or overrun blocks: finds them, settles
// them and runs the planner again. Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/store.h"
#include "plan/planner.h"
#include "plan/prefs.h"

struct MissReport {
  int missed = 0;
  int shortened = 0;
  int overrun = 0;
  std::vector<std::string> block_ids;  // in the order found
};

struct ReplanResult {
  bool ran = false;
  int missed = 0;
  int shortened = 0;
  int overrun = 0;
  std::vector<std::string> block_ids;
  PlanResult plan;
};

// Unsettled blocks that were missed, or done well short of or over their length.
MissReport plan_collect_misses(Store& s, int day, int minute);
// Settles what plan_collect_misses finds and replans from (day, minute) when
// prefs.auto_reschedule is on.
ReplanResult plan_replan_after_misses(Store& s, int day, int minute, const PlanPrefs& prefs);
// One sentence for the student; empty when the replan didn't run.
std::string plan_replan_summary(const ReplanResult& result);
