// Reading a typed time of day and a weekday word, and the separator trimming
// they share with the timetable readers. Pure; any thread (the word tables
// are built once and only read).
#pragma once

#include <string>
#include <string_view>

// What may stand around a word in a timetable cell: blank, tab, CR, LF,
// hyphen, en dash, em dash, colon, bar, comma, semicolon, slash, full stop,
// bullet and asterisk.
inline constexpr std::string_view kTimetableSeparators = " \t\r\n-\xE2\x80\x93\xE2\x80\x94:|,;/.\xE2\x80\xA2*";

// The text without the ASCII bytes of `marks` at either end; an en dash, em
// dash or bullet at an end always goes as a whole. Other non-ASCII bytes stay.
std::string timetable_trim_marks(std::string_view text, std::string_view marks);

// Reads a typed time of day ("8", "8:30", "2 pm", "noon", Arabic day-part
// words) into minutes after midnight (0..1440). On failure gives false and
// leaves `minutes` untouched. `had_marker`, when given, tells whether an
// am/pm mark was used.
bool timetable_parse_time(std::string_view text, int& minutes, bool* had_marker = nullptr);

// A weekday word ("mo", "Tue", "Thursday:", Arabic names, with or without
// the Arabic word for "day" and a blank in front) to Monday 0 .. Sunday 6;
// -1 when it names no weekday. Separators around the word are ignored.
int timetable_parse_weekday(std::string_view word);
// The weekday of an exact name ("monday", "thu", "الخميس"; any ASCII case,
// no trimming); -1 when it is none.
int timetable_weekday_from_name(std::string_view name);
