// Timetable words: class kinds and their labels, blank tidying, the words of
// a text and weekday names. Pure; any thread (the kind list is built once and
// only read). Separator trimming and weekday reading live in
// core/timetable_time.h, which the time picker shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/timetable_time.h"

// The class kinds in the kind picker's order: "lecture", "lab", "tutorial",
// "seminar", "clinical", "exam", "other", "busy" (blocked time, not a class).
const std::vector<std::string>& timetable_kinds();
// "Lecture" for an empty kind, "Busy (not a class)", "Lab / practical",
// else the kind with its first letter upper-cased. An English source text.
std::string timetable_kind_label(std::string_view kind);

// Blanks, tabs and CRs dropped, a run of them between two other bytes
// written as one blank; none at the ends or next to a line feed.
std::string timetable_collapse_blanks(std::string_view text);

// A run of ASCII letters and digits and bytes of 0x80 and above.
struct TimetableWord {
  size_t offset = 0;  // in bytes
  size_t length = 0;
  std::string text;
};
std::vector<TimetableWord> timetable_words(std::string_view text);

// "Monday" .. "Sunday" for 0..6; empty for any other number.
std::string timetable_weekday_name(int weekday);
