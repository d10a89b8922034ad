// The Planner's Timetable tab: the week grid of classes and busy times, and
// the class editor that adds, changes and deletes them. Main thread.
#pragma once

#include "plan/screens/planner_screen.h"
#include "plan/timetable/classes.h"

// The tab body; draws the class editor too.
void planner_timetable_tab(PlannerScreenState& st, App& app);
// The modal "Class"; drawn every frame, shown only while open.
void planner_class_editor(PlannerScreenState& st, App& app);

// A new class (08:00 to 10:00) or busy time (17:00 to 20:00) on Monday.
ClassEntry planner_new_class(bool busy);
// The grid's first and last hour line, in minutes, over every class.
struct PlannerGridHours {
  int top = 0;
  int bottom = 0;
};
PlannerGridHours planner_grid_hours(Store& s);
// Whether the editor's entry may be saved: a name, a day, start before end.
bool planner_class_can_save(const PlannerScreenState& st);
// Stores the editor's entry: an edited class into its record (when it still
// exists), a new one through the timetable save.
void planner_class_save(PlannerScreenState& st, App& app);
