// One timetable cell or line: its title, course code, kind, room and teacher,
// or that it is a break; and the joining of back-to-back slots of one class.
// Pure; any thread (the word lists and patterns are built once, then read).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plan/timetable/classes.h"

// Fills the entry's title (never empty), code, kind (never empty), location
// and teacher from a cell and gives true; false, writing nothing, for a break
// or a cell without a title.
bool timetable_parse_cell(std::string_view text, ClassEntry& entry);

// Empty, or a word that says there is no class ("Lunch break", "x", "n/a").
bool timetable_is_break(std::string_view text);
// Begins with a room word ("Room 5", "Hall", "lab 3") or is a short room
// number ("B12", "a-101").
bool timetable_is_room(std::string_view text);
// Begins with a teacher's title ("Dr. X", "Prof Y", "د. س").
bool timetable_is_teacher(std::string_view text);

// The kind that a marker ("(lec)", "[p]") or a kind word ("Tutorial") in the
// text names, or empty. The marker is erased from the text; the word only
// when it ends the text or is followed by ':', '-', '–', ')' or ','.
std::string timetable_take_kind_word(std::string& text);

// Sorts by weekday and start and joins an entry into the one before it when
// they are the same class (weekday, title, kind, location, from_day) and it
// starts at that one's end or up to 15 minutes later.
void timetable_merge_adjacent(std::vector<ClassEntry>& classes);
