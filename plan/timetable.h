// Reads of the weekly class timetable ("classes") that the calendar and the
// planner need. Main thread for the Store; the texts are pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Classes meeting on the day, sorted by start, then end.
std::vector<json*> timetable_classes_on_day(Store& s, int day);
// The course's name when it has one, else the class's own title.
std::string timetable_class_title(Store& s, const json& cls);
std::string timetable_kind_label(std::string_view kind);
// "08:00-09:30"; an end of 1440 is "24:00".
std::string timetable_range_text(int start, int end);
