/*
 * Gathers the cells of a spreadsheet while a reader parses it, then turns them into a grid of
 * strings. A cell holds only its place and a span of the sheet's text buffer, or the index of a
 * shared string. sheet_rows sorts the cells, charges them to the budget, copies their texts out
 * and empties the SheetCells. Rows and columns must start at 1, since the grid is indexed by row -
 * 1 and col - 1.
 */
#include "docs/sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/text.h"

namespace {

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string_view trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The view points into the sheet's buffer or the shared strings, so it holds only until that text
// grows or is released.
std::string_view cell_text(const SheetCells& s, const SheetStrings* shared, const SheetCell& c) {
  if (c.size == kSheetShared) return shared ? sheet_string(*shared, c.at) : std::string_view();
  return std::string_view(s.text).substr(c.at, c.size);
}

}  // namespace

void sheet_strings_add(SheetStrings& s, std::string_view text) {
  // Past 4 GiB the string is left empty; the caps keep the parts far smaller.
  if (s.text.size() + text.size() <= 0xFFFFFFF0u) {
    if (utf8_is_valid(text)) {
      s.text.append(text);
    } else {
      s.text += utf8_sanitize(text);
    }
  }
  // An end is pushed even when the text was left out, so later strings keep their index.
  s.ends.push_back(static_cast<uint32_t>(std::min<size_t>(s.text.size(), 0xFFFFFFF0u)));
}

// After "ab" and "cde" ends is {2, 5}, so string 1 starts at 2 and is 3 bytes long. An index past
// the end gives an empty view.
std::string_view sheet_string(const SheetStrings& s, size_t i) {
  if (i >= s.ends.size()) return {};
  const size_t start = i == 0 ? 0 : s.ends[i - 1];
  return std::string_view(s.text).substr(start, s.ends[i] - start);
}

bool sheet_add_text(SheetCells& s, uint32_t row, uint32_t col, std::string_view text, uint32_t* at, uint32_t* size) {
  const size_t start = s.text.size();
  if (utf8_is_valid(text)) {
    if (text.size() > kSheetTextCap - start) return false;
    s.text.append(text);
  } else {
    const std::string clean = utf8_sanitize(text);
    if (clean.size() > kSheetTextCap - start) return false;
    s.text += clean;
  }
  const SheetCell c{row, col, static_cast<uint32_t>(start), static_cast<uint32_t>(s.text.size() - start)};
  s.cells.push_back(c);
  if (at) *at = c.at;
  if (size) *size = c.size;
  return true;
}

void sheet_add_same(SheetCells& s, uint32_t row, uint32_t col, uint32_t at, uint32_t size) {
  s.cells.push_back({row, col, at, size});
}

void sheet_drop_rows_from(SheetCells& s, uint32_t first) {
  // The text of dropped cells stays in the buffer and still counts towards kSheetTextCap.
  s.cells.erase(std::remove_if(s.cells.begin(), s.cells.end(), [first](const SheetCell& c) { return c.row >= first; }),
                s.cells.end());
}

std::vector<std::vector<std::string>> sheet_rows(SheetCells& s, const SheetStrings* shared, bool trim,
                                                 SheetBudget& budget, bool& cut) {
  std::vector<SheetCell>& cells = s.cells;
  const auto before = [](const SheetCell& a, const SheetCell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  // The stable sort keeps cells of one place in the order they were added, so the loop below can
  // take the last.
  if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);
  // The cells kept, in place: the last of each place, up to the budget.
  size_t kept = 0;
  size_t rows_so_far = 0;
  size_t row_length = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].col == cells[i].col) continue;
    const SheetCell c = cells[i];
    const size_t new_rows = c.row > rows_so_far ? c.row - rows_so_far : 0;
    const size_t have = new_rows > 0 ? 0 : row_length;
    // Every new row, skipped ones included, pays for its first column; further columns pay for the
    // gap they open. Cells (1,1), (1,3) and (4,2) cost 1, 2 and 3 + 1, which is 7 in all.
    const size_t cost = new_rows + (c.col > 1 ? c.col - std::max<size_t>(have, 1) : 0);
    const size_t text = cell_text(s, shared, c).size();
    if (cost > budget.cells || text > budget.text) {
      // Only whole rows are kept.
      while (kept > 0 && cells[kept - 1].row == c.row) --kept;
      cut = true;
      break;
    }
    budget.cells -= cost;
    budget.text -= text;
    rows_so_far += new_rows;
    row_length = c.col;
    cells[kept++] = c;
  }
  cells.resize(kept);

  // Each row's length, and the rows' count, before anything is allocated.
  size_t row_count = 0;
  std::vector<std::vector<std::string>> rows;
  for (const SheetCell& c : cells) {
    // The cells are sorted, so the last assignment is the highest row that counts.
    if (!trim || !is_blank(cell_text(s, shared, c))) row_count = c.row;
  }
  rows.resize(row_count);
  for (size_t i = 0; i < cells.size();) {
    size_t end = i;
    size_t length = 0;
    for (; end < cells.size() && cells[end].row == cells[i].row; ++end) {
      if (!trim || !is_blank(cell_text(s, shared, cells[end]))) length = cells[end].col;
    }
    if (cells[i].row <= row_count && length > 0) {
      std::vector<std::string>& row = rows[cells[i].row - 1];
      row.resize(length);
      for (size_t k = i; k < end && cells[k].col <= length; ++k) row[cells[k].col - 1] = cell_text(s, shared, cells[k]);
    }
    i = end;
  }
  s.cells = std::vector<SheetCell>();
  s.text = std::string();
  return rows;
}

std::string sheet_number_text(std::string_view written) {
  const std::string_view s = trimmed(written);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // "inf" parses as a number, hence the finite check. Text parsed only in part, such as "12 kg",
  // comes back as written.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::string(written);
  char buf[40];
  // For example, 0.30000000000000004 becomes 0.3.
  const auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return w.ec == std::errc() ? std::string(buf, w.ptr) : std::string(s);
}

void sheet_note_cut(Document& doc, std::string_view sheet, size_t rows) {
  std::string note = "The sheet \"" + std::string(sheet) + "\" is too big: only its first ";
  note += rows == 1 ? std::string("row was read.") : std::to_string(rows) + " rows were read.";
  doc.notes.push_back(std::move(note));
}
