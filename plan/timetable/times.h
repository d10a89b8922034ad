// Time ranges of timetables: reading a range ("9-11am", "8:30 to 10"),
// writing one back, and the slots of a grid's column of time labels. Pure;
// any thread. Single times are read by timetable_parse_time
// (core/timetable_time.h), which the time picker shares.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/timetable_time.h"

// A start and end in minutes after midnight, start < end, at most 16 hours
// apart; a half of the day stated on one side is applied to the other. On
// failure gives false and writes neither.
bool timetable_parse_range(std::string_view text, int& start, int& end);
// "08:00-09:30"; an end of 1440 is "24:00".
std::string timetable_range_text(int start, int end);
// One (start, end) per label of a grid's time column or row, (-1, -1) for a
// label without a time; a single time ends at the next label's time, or after
// the column's typical step.
std::vector<std::pair<int, int>> timetable_label_slots(const std::vector<std::string>& labels);
