// Rebuilding a timetable grid from a PDF's layout text (one text line per
// printed line, blanks keeping the columns apart): lines with two or more
// weekday headings start a table, the following lines are cut into pieces
// put under the nearest heading, and the tables go to the table reader.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plan/timetable/classes.h"

// One piece of a layout line, between runs of two or more blanks or tabs.
struct TimetableChunk {
  size_t column = 0;  // characters before it; a tab counts 8
  std::string text;   // trimmed
};
std::vector<TimetableChunk> timetable_layout_chunks(std::string_view line);

// The tables rebuilt from the text, one per heading line (a line with two
// or more weekday pieces), in order: the heading pieces are the first row
// (with an empty first cell when a weekday begins the line), and each line
// below it up to the next heading line has its pieces put under the nearest
// heading; a line whose first cell holds no time continues the row above.
using TimetableTable = std::vector<std::vector<std::string>>;
std::vector<TimetableTable> timetable_layout_tables(std::string_view layout_text);

// Every table rebuilt from the text, read by the table reader: the one with
// the most classes (the earlier on a tie), whole with its warnings; without
// any class, a message.
TimetableReadResult timetable_read_pdf_grid(std::string_view layout_text);
