// Reading a timetable written as lines of text: one class a line with a
// weekday and a time range in it ("Monday 08:00-10:00 Anatomy, Hall 2"), or
// day headings over lines with times; English and Arabic. Pure; any thread
// (the patterns are compiled once and only read).
#pragma once

#include <string_view>

#include "plan/timetable/classes.h"

// Layout "text"; a warning for each line that has a time range but no day,
// and a message when no class was read.
TimetableReadResult timetable_read_text(std::string_view text);
