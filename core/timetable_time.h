// Reading a typed time of day and a weekday word. Pure; any thread.
#pragma once

#include <string_view>

// Reads a typed time of day ("8", "8:30", "2 pm", "noon", Arabic day-part
// words) into minutes after midnight (0..1440). On failure gives false and
// leaves `minutes` untouched. `had_marker`, when given, tells whether an
// am/pm mark was used.
bool timetable_parse_time(std::string_view text, int& minutes, bool* had_marker = nullptr);

// A weekday word ("mo", "Tue", "thurs", "Friday", Arabic names, with or
// without the Arabic word for "day" in front) to Monday 0 .. Sunday 6; -1 when
// it names no weekday. Separators and bullets around the word are ignored.
int timetable_parse_weekday(std::string_view word);
