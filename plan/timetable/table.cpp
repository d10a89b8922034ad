/*
 * Turns a table of cell texts into classes by trying up to four readings in turn: a list under
 * headers, a grid with days across, a grid with days down, and the cells joined into lines of
 * text. The first reading that yields a class wins. Both grid readers find the weekday headings,
 * collect one time label per row or column, have timetable_label_slots turn the labels into start
 * and end times, then stamp each parsed cell with its weekday and slot.
 */
#include "plan/timetable/table.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/text.h"
#include "core/timetable_time.h"
#include "plan/timetable/cells.h"
#include "plan/timetable/rows.h"
#include "plan/timetable/text_reader.h"
#include "plan/timetable/times.h"

namespace {

using Table = std::vector<std::vector<std::string>>;
using DayMap = std::map<size_t, int>;  // column or row index to weekday

// Tested before each row and not before each class, so the row that crosses the limit is still
// read to its end.
constexpr size_t kMaxClasses = 600;

bool reads_as_time(const std::string& text) {
  int a = 0, b = 0;
  return timetable_parse_range(text, a, b) || timetable_parse_time(text, a);
}

// Days along the top: the header row is the first of rows 0..19 with two or
// more weekday headings. False when there is none.
bool read_days_across(const Table& table, TimetableReadResult& g) {
  size_t header = table.size();
  DayMap days;
  for (size_t r = 0; r < table.size() && r < 20; ++r) {
    DayMap found;
    for (size_t c = 0; c < table[r].size(); ++c) {
      const int d = timetable_parse_weekday(table[r][c]);
      if (d >= 0) found.emplace(c, d);
    }
    // Two headings are required so that a lone day name in a title or note isn't taken for the
    // header row.
    if (found.size() >= 2) {
      header = r;
      days = std::move(found);
      break;
    }
  }
  if (header == table.size()) return false;
  g.layout = "grid";

  // The map is ordered by column, so its first key is the leftmost day. Time labels are looked for
  // only to the left of it.
  const size_t first_day = days.begin()->first;
  std::vector<std::string> labels;
  for (size_t r = header + 1; r < table.size(); ++r) {
    std::string label;
    for (size_t c = 0; c < first_day && c < table[r].size(); ++c) {
      if (reads_as_time(table[r][c])) {
        label = table[r][c];
        break;
      }
    }
    // Pushed even when empty: slots are found by position, so each row below the header needs its
    // label. With the header at row 2, row 3 uses slot 0.
    labels.push_back(std::move(label));
  }
  const std::vector<std::pair<int, int>> slots = timetable_label_slots(labels);

  for (size_t r = header + 1; r < table.size(); ++r) {
    if (g.classes.size() >= kMaxClasses) break;
    const std::vector<std::string>& row = table[r];
    const bool content = std::any_of(days.begin(), days.end(), [&](const auto& day) {
      return day.first < row.size() && !timetable_is_break(row[day.first]);
    });
    if (!content) continue;
    const auto [start, end] = slots[r - header - 1];
    // No slot, or one with no length (a "24" label gives 24:00 to 24:00).
    if (start >= end) {
      g.warnings.push_back("Row " + std::to_string(r + 1) + ": no time for this row.");
      continue;
    }
    for (const auto& [column, weekday] : days) {
      // The columns come in ascending order, so once one lies past the end of a short row, the
      // rest do too.
      if (column >= row.size()) break;
      ClassEntry e;
      if (!timetable_parse_cell(row[column], e)) continue;
      e.weekday = weekday;
      e.start = start;
      e.end = end;
      g.classes.push_back(std::move(e));
    }
  }
  timetable_merge_adjacent(g.classes);
  return true;
}

// Days down the side: the day column is the first of columns 0..5 with two
// or more weekday rows; the slots come from the nearest row of times above.
void read_days_down(const Table& table, TimetableReadResult& g) {
  size_t width = 0;
  for (const auto& row : table) width = std::max(width, row.size());
  DayMap days;
  size_t day_column = width;
  for (size_t c = 0; c < width && c < 6; ++c) {
    DayMap found;
    for (size_t r = 0; r < table.size(); ++r) {
      if (c >= table[r].size()) continue;
      const int d = timetable_parse_weekday(table[r][c]);
      if (d >= 0) found.emplace(r, d);
    }
    if (found.size() >= 2) {
      day_column = c;
      days = std::move(found);
      break;
    }
  }
  if (day_column == width) return;
  g.layout = "grid (days down)";

  const size_t first = days.begin()->first;
  size_t times_row = table.size();
  // Walks upwards from the row just above the first day; when that day is in row 0 the body never
  // runs.
  for (size_t r = first; r-- > 0;) {
    const auto& row = table[r];
    if (std::count_if(row.begin(), row.end(), reads_as_time) >= 2) {
      times_row = r;
      break;
    }
  }
  if (times_row == table.size()) {
    g.message = "The days are down the side, but I couldn't find a row of times above them.";
    return;
  }
  std::vector<std::string> labels;
  // One label per column up to the widest row, with an empty one where the times row is shorter,
  // so that slot i stays tied to column day_column + 1 + i.
  for (size_t c = day_column + 1; c < width; ++c)
    labels.push_back(c < table[times_row].size() ? table[times_row][c] : std::string());
  const std::vector<std::pair<int, int>> slots = timetable_label_slots(labels);

  int weekday = days.begin()->second;
  for (size_t r = first; r < table.size(); ++r) {
    if (g.classes.size() >= kMaxClasses) break;
    // A row without a day name keeps the weekday of the nearest named row above, so a day may span
    // several rows.
    if (const auto it = days.find(r); it != days.end()) weekday = it->second;
    const auto& row = table[r];
    for (size_t i = 0; i < slots.size(); ++i) {
      const size_t c = day_column + 1 + i;
      if (c >= row.size()) break;
      if (slots[i].first >= slots[i].second) continue;
      ClassEntry e;
      if (!timetable_parse_cell(row[c], e)) continue;
      e.weekday = weekday;
      e.start = slots[i].first;
      e.end = slots[i].second;
      g.classes.push_back(std::move(e));
    }
  }
  timetable_merge_adjacent(g.classes);
}

// The table as lines: each row's non-empty cells joined by two blanks.
std::string table_as_text(const Table& table) {
  std::string text;
  for (const auto& row : table) {
    bool first = true;
    for (const std::string& cell : row) {
      const std::string_view v = text_trim_view(cell);
      if (v.empty()) continue;
      if (!first) text += "  ";
      text += v;
      first = false;
    }
    // Written for empty rows as well, so the line numbers in the text reader's warnings match the
    // table's rows as long as no cell holds a line feed.
    text += '\n';
  }
  return text;
}

}  // namespace

TimetableReadResult timetable_read_table(const std::vector<std::vector<std::string>>& table) {
  TimetableReadResult list = timetable_read_rows(table);
  if (!list.classes.empty()) return list;

  TimetableReadResult grid;
  const bool has_cells =
      std::any_of(table.begin(), table.end(), [](const std::vector<std::string>& row) { return !row.empty(); });
  // A header with days across settles the layout even if no class comes of it; days down are tried
  // only when there is no such header.
  if (!read_days_across(table, grid) && has_cells) read_days_down(table, grid);
  if (!grid.classes.empty()) return grid;
  // Only read_days_down sets a message, when it finds days but no times. That ends the search
  // before the free-text reading.
  if (!grid.message.empty()) {
    if (!list.warnings.empty()) grid.warnings = list.warnings;
    return grid;
  }

  TimetableReadResult text = timetable_read_text(table_as_text(table));
  if (!text.classes.empty()) return text;

  // The list reader's warnings take precedence over the grid's. The text reader's result is
  // dropped here, warnings included.
  TimetableReadResult none = list.warnings.empty() ? std::move(grid) : std::move(list);
  none.classes.clear();
  none.message = none.warnings.empty()
                     ? "I couldn't find a timetable here: no column headers like Day / Time / Course, and no grid "
                       "with the days of the week along the top or down the side."
                     : "None of the rows could be read as classes.";
  return none;
}
