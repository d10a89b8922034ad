// The two import sections at the foot of the Planner's Timetable tab: a
// weekly timetable read into classes and a year calendar read into all-day
// events. The file is read, and its readers run, on a worker; when the AI
// must read it, the request runs on a detached worker whose reply the
// section takes when it is there. Found rows are listed with ticks, the
// ticked ones saved. Main thread.
#pragma once

#include <string>

#include "plan/calexchange/calai.h"
#include "plan/screens/planner_screen.h"
#include "plan/timetable/classes.h"

// Drawn every frame of the Timetable tab, the timetable's first.
void timetable_import_draw(PlannerScreenState& st, App& app);
void calai_import_draw(PlannerScreenState& st, App& app);

// A file read or an AI read of either section is under way.
bool planner_import_busy(const PlannerScreenState& st);
// A file dropped on the window while the sections show: the year calendar's
// path when `pointer` is over its section, else the timetable's.
bool planner_import_take_drop(PlannerScreenState& st, const std::string& path, float pointer_x, float pointer_y);

// The notices after a save: "Saved 2 classes, replacing 3 from the last
// import of this file." and the like (translated).
std::string timetable_import_notice(const TimetableSaveResult& r);
std::string calai_import_notice(const CalendarSaveResult& r);
