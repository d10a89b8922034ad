/*
 * Splits separated text into rows in one pass over the bytes and writes rows back as
 * comma-separated lines. While splitting, one flag tells whether the walk is inside quotes and
 * another whether the current cell has begun; ending a row first ends its last cell. Joined rows
 * split again with a comma give the same cells, except that all-blank rows are dropped.
 */
#include "exchange/csv.h"

#include <algorithm>

namespace {

bool csv_is_blank(std::string_view cell) { return cell.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

// Counts separators outside quotes (every quote flips the flag) up to the
// first line feed after any was seen.
char csv_detect_separator(std::string_view text) {
  size_t tabs = 0, commas = 0, semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '\t') {
      ++tabs;
    } else if (c == ',') {
      ++commas;
    } else if (c == ';') {
      ++semicolons;
    } else if (c == '\n' && tabs + commas + semicolons > 0) {
      break;
    }
  }
  // The tab wins ties, while the semicolon needs strictly more than the commas; with none seen,
  // the comma is used.
  if (tabs > 0 && tabs >= commas && tabs >= semicolons) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

}  // namespace

std::vector<CsvRow> csv_split_rows(std::string_view text, char separator) {
  if (separator == 0) separator = csv_detect_separator(text);
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string cell;
  bool quoted = false;
  bool started = false;

  const auto end_cell = [&] {
    row.push_back(std::move(cell));
    // A moved-from string has an unspecified value, so it is cleared before the next cell.
    cell.clear();
    started = false;
  };
  const auto end_row = [&] {
    end_cell();
    if (!std::all_of(row.begin(), row.end(), [](const std::string& c) { return csv_is_blank(c); })) {
      rows.push_back(std::move(row));
    }
    row.clear();
  };

  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && !started) {
      // started stays true after the closing quote, so a later quote in the same cell is plain
      // text: "a"b"c gives ab"c.
      quoted = true;
      started = true;
    } else if (c == separator) {
      end_cell();
    } else if (c == '\r') {
      continue;
    } else if (c == '\n') {
      end_row();
    } else {
      cell += c;
      started = true;
    }
  }
  // Takes in a last line without a line feed. The row test matters for text ending in a separator:
  // "a," still gets its empty second cell.
  if (!cell.empty() || !row.empty()) end_row();
  return rows;
}

std::string csv_join_rows(const std::vector<CsvRow>& rows) {
  std::string out;
  for (const CsvRow& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      const std::string& c = row[i];
      if (c.find_first_of(",\"\r\n") == std::string::npos) {
        out += c;
        continue;
      }
      out += '"';
      for (const char ch : c) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}
