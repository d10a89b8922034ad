// The Planner's plan tab: the last plan report, the rules of its preference
// controls, and the focus analytics it shows, kept between frames. Main
// thread.
#pragma once

#include <string>
#include <vector>

#include "focus/analytics.h"
#include "plan/planner.h"
#include "plan/prefs.h"
#include "plan/screens/planner_screen.h"

// What "Plan the next days" placed, for the whole process until "Clear the
// planned blocks".
struct PlannerPlanReport {
  bool shown = false;
  PlanResult result;
  // The lines that did not fit as drawn in `language`: the titles kept as
  // typed, the rest translated.
  std::string language;
  std::vector<std::string> unplaced_shown;
};
PlannerPlanReport& planner_plan_report();

// "+10% longer", "-20% quicker" or "about right" for logged / estimated
// minutes; within 5% either way is about right.
std::string planner_estimate_verdict(double ratio);
// The end of the study day to save: one hour after the start (24:00 at most)
// when it is not after the start, else as given.
int planner_day_end_rule(int day_start, int day_end);
// The lower end of the "longest block" slider: the shortest block, 15 at least.
int planner_longest_block_floor(int min_block);
// Saves the edited preferences when the tab's controls changed any of them,
// the end of the study day put right first; true when it saved.
bool planner_plan_prefs_store(Store& store, const PlanPrefs& loaded, PlanPrefs edited);

// The tab's figures of the last analytics_days days, recomputed when the
// Store, the day, the minute, the period or the daily goal changes.
const FocusAnalytics& planner_plan_analytics(PlannerScreenState& st, App& app, int now_minute);
