// Reading a table of cell texts as a timetable, whatever its layout: a list
// under column headers, a grid with the days along the top or down the side,
// or else its cells as lines of free text. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "plan/timetable/classes.h"

// Never fails as a whole: without a class, `message` says why.
TimetableReadResult timetable_read_table(const std::vector<std::vector<std::string>>& table);
