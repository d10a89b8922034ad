// What the automatic planner is built from: how urgent a task is on a day, how
// much study a day may take, which free time lies in the best hours, and the
// clearing of automatic blocks not yet begun. Main thread (they read the Store).
#pragma once

#include <vector>

#include "core/store.h"
#include "plan/blocks.h"
#include "plan/prefs.h"

// Higher is more urgent: priority weight, the deadline's pull and the
// course exam's pull, as seen on `day` when planning started on `today`.
double plan_task_score(Store& s, const json& task, int day, int today);
// Minutes of study the planner may fill on the day, raised before exams and
// held under the sustainable day less its classes; never below 0.
int plan_day_budget(Store& s, const PlanPrefs& prefs, int day);
// The parts of the slots inside (or outside) the best-hours windows, in
// order, without parts under 10 minutes.
std::vector<FreeSlot> plan_split_peak(const std::vector<FreeSlot>& slots, const PlanPrefs& prefs, bool inside);
// Removes the automatic "planned" blocks that haven't begun at (day,
// minute); gives how many.
int plan_remove_auto_blocks(Store& s, int day, int minute);
