/*
 * Turns columns of printed text back into table cells by comparing character positions. Each line
 * is cut into chunks that remember their start column, and the columns of a weekday line become
 * the anchors that the chunks below it are assigned to. The rebuilt tables go through
 * timetable_read_table and the fullest reading is kept. Columns are counted in characters, not
 * bytes, because multi-byte letters would otherwise push later chunks to the right.
 */
#include "plan/timetable/pdf_grid.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "core/timetable_time.h"
#include "plan/timetable/table.h"
#include "plan/timetable/times.h"

namespace {

// A byte that can't lead a longer sequence counts as one, so the scan moves on even through broken
// UTF-8.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

bool is_heading(const std::vector<TimetableChunk>& chunks) {
  int days = 0;
  for (const TimetableChunk& c : chunks)
    if (timetable_parse_weekday(c.text) >= 0 && ++days >= 2) return true;
  return false;
}

bool reads_as_time(const std::string& cell) {
  int start = 0, end = 0, minutes = 0;
  return timetable_parse_range(cell, start, end) || timetable_parse_time(cell, minutes);
}

// The anchor nearest to the column; the leftmost one on a tie.
size_t nearest_anchor(const std::vector<size_t>& anchors, size_t column) {
  size_t best = 0, best_distance = 0;
  for (size_t i = 0; i < anchors.size(); ++i) {
    const size_t d = anchors[i] > column ? anchors[i] - column : column - anchors[i];
    if (i == 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// The table under the heading line `h`, up to the next heading line.
TimetableTable grid_below(const std::vector<std::vector<TimetableChunk>>& lines, const std::vector<bool>& heading,
                 size_t h) {
  std::vector<size_t> anchors;
  std::vector<std::string> top;
  // The times at the left of the rows need a column when the days start it.
  if (timetable_parse_weekday(lines[h].front().text) >= 0) {
    // With Sun at 12 and Mon at 30 the anchors become 0, 12 and 30, so a time at column 2 lands in
    // cell 0 and not under Sun.
    anchors.push_back(0);
    top.emplace_back();
  }
  for (const TimetableChunk& c : lines[h]) {
    anchors.push_back(c.column);
    top.push_back(c.text);
  }
  TimetableTable table{top};
  for (size_t i = h + 1; i < lines.size() && !heading[i]; ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> cells(anchors.size());
    for (const TimetableChunk& c : lines[i]) {
      // With anchors 0, 12 and 30, a chunk at column 20 goes to 12, being 8 away against 10.
      std::string& cell = cells[nearest_anchor(anchors, c.column)];
      if (!cell.empty()) cell += ' ';
      cell += c.text;
    }
    // The first line under the heading becomes a row even without a time, since it would otherwise
    // be merged into the heading row.
    if (reads_as_time(cells[0]) || table.size() < 2) {
      table.push_back(std::move(cells));
      continue;
    }
    // A course name printed on two lines, or a room under the course.
    std::vector<std::string>& last = table.back();
    // Cell 0 is left out, so text in the first column of a continuation line is not kept.
    for (size_t k = 1; k < cells.size(); ++k)
      if (!cells[k].empty()) last[k] += "\n" + cells[k];
  }
  return table;
}

}  // namespace

std::vector<TimetableChunk> timetable_layout_chunks(std::string_view line) {
  std::vector<TimetableChunk> chunks;
  size_t column = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      column += line[i] == ' ' ? 1 : 8;
      ++i;
      continue;
    }
    const size_t from = i;
    const size_t at = column;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '\t') break;
      // A single blank stays inside the chunk, so "Room 12" is one piece.
      if (c == ' ' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) break;
      // The step is capped at the bytes left, so a character cut off at the end can't carry i past
      // the line.
      i += std::min(utf8_length(static_cast<unsigned char>(c)), line.size() - i);
      ++column;
    }
    chunks.push_back({at, text_trim(line.substr(from, i - from))});
  }
  return chunks;
}

std::vector<TimetableTable> timetable_layout_tables(std::string_view layout_text) {
  const std::string text = text_ascii_digits(layout_text);
  std::vector<std::vector<TimetableChunk>> lines;
  std::vector<bool> heading;
  for (size_t from = 0; from <= text.size();) {
    size_t stop = text.find_first_of("\n\f", from);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(timetable_layout_chunks(std::string_view(text).substr(from, stop - from)));
    heading.push_back(is_heading(lines.back()));
    from = stop + 1;
  }
  std::vector<TimetableTable> tables;
  for (size_t h = 0; h < lines.size(); ++h)
    if (heading[h]) tables.push_back(grid_below(lines, heading, h));
  return tables;
}

TimetableReadResult timetable_read_pdf_grid(std::string_view layout_text) {
  TimetableReadResult best;
  for (const TimetableTable& table : timetable_layout_tables(layout_text)) {
    TimetableReadResult read = timetable_read_table(table);
    // A table without classes never replaces the empty start value, so its warnings are dropped
    // and the general message below is used.
    if (read.classes.size() > best.classes.size()) best = std::move(read);
  }
  if (best.classes.empty() && best.message.empty())
    best.message = "No table with the days of the week as column headings.";
  return best;
}
