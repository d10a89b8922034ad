// The row reader of timetables laid out as a list (a header row naming Day,
// Time, Course... and one class per row below it), and the reading of a date
// cell that the free-text reader shares. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plan/timetable/classes.h"

// The classes of a table whose header row (among the first fifteen) names a
// course column, a day or date column and a start or time column; one
// warning per row that names a course but can't be placed. Layout "list".
// A table without such a header gives neither classes nor warnings.
TimetableReadResult timetable_read_rows(const std::vector<std::vector<std::string>>& table);

// The day number of "2025-09-14", "2025-09-14T08:00", "14/09/2025" or
// "1.9.2025" (day first); -1 when the text is no date.
int timetable_parse_date_cell(std::string_view text);
