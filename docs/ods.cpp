/*
 * Reads an OpenDocument spreadsheet into a document's pages, one for each sheet. The package's
 * content.xml is streamed through a sink that knows where it is by the depths of the open
 * elements; it gathers a cell's text, stores it at the cell's end, and copies the row for its
 * repeats at the row's end. A cap ends the sheet early but keeps its whole rows. Afterwards
 * ods_read closes a sheet the stream broke off in, notes what was cut or failed, and sets an error
 * only when no page came out. Cells without shown text get theirs from the typed value.
 */
#include "docs/ods.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/archive.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/package.h"
#include "docs/sheet.h"
#include "docs/xml_stream.h"

namespace {

constexpr const char* kNotZip = "This isn't an OpenDocument spreadsheet (.ods) file.";
constexpr const char* kNotSpreadsheet = "This zip isn't an OpenDocument spreadsheet.";
constexpr const char* kNoSheets = "The workbook has no sheets that could be read.";

// Spaces one <text:s> gives at most.
constexpr uint32_t kSpacesCap = 32767;

// Compares the name without its prefix and takes the first match. An absent attribute and an empty
// one look the same to the caller.
std::string_view find_attr(const XmlStreamAttr* attrs, size_t count, std::string_view local) {
  for (size_t i = 0; i < count; ++i) {
    if (attrs[i].local == local) return attrs[i].value;
  }
  return {};
}

// A count attribute (repeats, spaces): at least 1, at most `cap`.
uint32_t count_attr(const XmlStreamAttr* attrs, size_t count, std::string_view local, uint32_t cap) {
  const std::string_view s = find_attr(attrs, count, local);
  uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Empty text, zero, or a number with something behind it such as "3x" gives 1, so a malformed
  // count still stands for one cell, row or space.
  if (s.empty() || r.ec == std::errc::invalid_argument || r.ptr != s.data() + s.size() || v < 1) return 1;
  if (r.ec == std::errc::result_out_of_range) return cap;
  return static_cast<uint32_t>(std::min<uint64_t>(v, cap));
}

// Exactly `n` digits at s[at]; false when they aren't there.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  // Signs and blanks are refused too. On false `out` may hold part of the number.
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// "hh:mm" or "hh:mm:ss" for a count of seconds (hours may pass 24).
std::string clock_text(long long total) {
  char buf[48];
  const long long hours = total / 3600;
  const int minutes = static_cast<int>(total / 60 % 60);
  const int seconds = static_cast<int>(total % 60);
  // Seconds appear only when there are some: 5400 gives "01:30", 5405 gives "01:30:05" and 360000
  // gives "100:00".
  if (seconds != 0) {
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", hours, minutes, seconds);
  } else {
    std::snprintf(buf, sizeof buf, "%02lld:%02d", hours, minutes);
  }
  return buf;
}

// Seconds (with a fraction) as a whole number of seconds, rounded.
bool parse_seconds(std::string_view s, double& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be a number; from_chars also takes "inf" and "nan", which isfinite turns
  // away. The fraction stays in `out`, and callers round after adding up.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out) && out >= 0 && out < 1e9;
}

// The cell's value attributes, copied at its start because its end, where they are used, no longer
// gets them.
struct CellValue {
  std::string type, value, date, time, boolean, string;
  void clear() {
    type.clear();
    value.clear();
    date.clear();
    time.clear();
    boolean.clear();
    string.clear();
  }
};

// What a cell without shown text gives from its value.
std::string value_text(const CellValue& v) {
  // Other types give an empty text, and end_cell then stores nothing.
  if (v.type == "date") return ods_date_text(v.date);
  if (v.type == "time") return ods_time_text(v.time);
  if (v.type == "float" || v.type == "percentage" || v.type == "currency") {
    return v.value.empty() ? std::string() : sheet_number_text(v.value);
  }
  if (v.type == "boolean") return v.boolean == "true" ? "TRUE" : v.boolean == "false" ? "FALSE" : v.boolean;
  if (v.type == "string") return v.string;
  return {};
}

struct ReadSheet {
  DocPage page;
  bool cut = false;     // a cap cut it short
  bool broken = false;  // the part broke off inside it
};

// The sheets of content.xml: office:body / office:spreadsheet / table:table,
// rows in any row group or header-rows wrapper, cells as the row's children.
struct OdsSink : XmlStreamSink {
  // One budget for all sheets of the file: room() checks against it and sheet_rows gets it with
  // every finished sheet.
  SheetBudget budget;
  std::vector<ReadSheet> sheets;
  bool spreadsheet = false;
  bool sheets_cut = false;

  // Each holds the depth of the open element of its kind, 0 when none is open; depths start at 1,
  // so 0 matches no element. `skip` is the depth of an element ignored with all it holds, until
  // its end.
  int body = 0, book = 0, table = 0, row_depth = 0, cell = 0, paragraph = 0, skip = 0;
  // The open sheet.
  std::string name;
  SheetCells cells;
  bool cut = false;
  uint32_t rows_done = 0;  // rows before the open one
  uint32_t rows_whole = 0;  // rows whose every cell was stored
  // The open row: its cells with text, to be repeated with it.
  struct Placed {
    // `at` and `size` come from sheet_add_text and tell sheet_add_same which stored text a
    // repeated cell shows.
    uint32_t col, repeat, at, size;
  };
  std::vector<Placed> placed;
  uint32_t row_repeat = 1;
  uint32_t col = 0;  // columns before the open cell
  // The open cell.
  bool covered = false;
  uint32_t col_repeat = 1;
  uint32_t paragraphs = 0;
  std::string shown;
  CellValue value;

  // The innermost open element decides what a new one can be, so the tests run from the cell
  // outwards.
  void start(std::string_view local, const XmlStreamAttr* attrs, size_t count, int depth) override {
    if (skip != 0) return;
    if (cell != 0) {
      cell_start(local, attrs, count, depth);
    } else if (row_depth != 0) {
      // Only direct children of the row are cells; the rest is skipped so that its contents can't
      // pass for cells.
      if (depth == row_depth + 1 && (local == "table-cell" || local == "covered-table-cell")) {
        cell = depth;
        covered = local == "covered-table-cell";
        col_repeat = count_attr(attrs, count, "number-columns-repeated", kSheetMaxColumns);
        paragraphs = 0;
        shown.clear();
        value.clear();
        // A covered cell lies under a merged one: it takes up its columns but gives no text.
        if (!covered) {
          value.type.assign(find_attr(attrs, count, "value-type"));
          value.value.assign(find_attr(attrs, count, "value"));
          value.date.assign(find_attr(attrs, count, "date-value"));
          value.time.assign(find_attr(attrs, count, "time-value"));
          value.boolean.assign(find_attr(attrs, count, "boolean-value"));
          value.string.assign(find_attr(attrs, count, "string-value"));
        }
      } else {
        skip = depth;
      }
    } else if (table != 0) {
      // Accepted at any depth below the table. Row groups and header wrappers are neither skipped
      // nor recorded, so their rows come through here.
      if (local == "table-row") {
        row_depth = depth;
        row_repeat = count_attr(attrs, count, "number-rows-repeated", kSheetMaxRows);
        placed.clear();
        col = 0;
      } else if (local == "table" || local == "shapes") {
        // Tables inside the table or its shapes would otherwise add their rows to this sheet.
        skip = depth;
      }
    } else if (book != 0) {
      if (depth == book + 1 && local == "table") {
        if (sheets.size() >= kDocPageCap) {
          // `table` stays 0 for a sheet beyond the cap, so its end makes no page.
          sheets_cut = true;
          skip = depth;
          return;
        }
        table = depth;
        name.assign(find_attr(attrs, count, "name"));
        cells = SheetCells();
        cut = false;
        rows_done = rows_whole = 0;
      }
    } else if (body != 0) {
      if (depth == body + 1 && local == "spreadsheet") {
        book = depth;
        // Stays set after the element closes, so ods_read can tell a spreadsheet without sheets
        // from another kind of document.
        spreadsheet = true;
      }
    } else if (depth == 2 && local == "body") {
      body = depth;
    }
  }

  void cell_start(std::string_view local, const XmlStreamAttr* attrs, size_t count, int depth) {
    // Tested first, as a comment can stand in the cell or inside a paragraph and its own
    // paragraphs would read as cell text.
    if (local == "annotation") {
      skip = depth;
    } else if (paragraph != 0) {
      // Other elements in a paragraph, such as spans, aren't skipped, so their text still counts.
      if (local == "s") {
        add_shown(std::string(count_attr(attrs, count, "c", kSpacesCap), ' '));
      } else if (local == "tab") {
        add_shown("\t");
      } else if (local == "line-break") {
        add_shown("\n");
      }
    } else if (depth == cell + 1 && (local == "p" || local == "h")) {
      paragraph = depth;
      // A line feed goes between paragraphs, not before the first: "a" and "b" give "a\nb".
      if (paragraphs++ > 0) add_shown("\n");
    } else {
      skip = depth;  // shapes, nested tables and the like show no cell text
    }
  }

  void add_shown(std::string_view t) {
    if (covered) return;
    // Stored and pending text share the cap. The min keeps the unsigned subtraction from wrapping
    // once they reach it.
    if (t.size() > kSheetTextCap - std::min(kSheetTextCap, cells.text.size() + shown.size())) {
      over();
      return;
    }
    shown.append(t);
  }

  // Ends the sheet at a cap. `table` stays set, so that the table's end tag still makes the page;
  // the row and cell state is cleared and the unfinished row dropped. Callers must return at once,
  // since their row is gone.
  void over() {
    cut = true;
    skip = table;  // the rest of the sheet is left out
    row_depth = cell = paragraph = 0;
    drop_open_rows();
  }

  // A row cut short by a cap is left out whole.
  void drop_open_rows() { sheet_drop_rows_from(cells, rows_whole + 1); }

  void text(std::string_view t, int depth) override {
    // Text between cells or paragraphs is only layout of the XML and is passed over; deeper text,
    // as in a span, belongs to the paragraph.
    if (skip == 0 && paragraph != 0 && depth >= paragraph) add_shown(t);
  }

  void end(std::string_view, int depth) override {
    if (skip != 0) {
      if (depth == skip) {
        skip = 0;
        // After over() the skipped element is the table itself, so its end has to finish the sheet
        // here.
        if (depth == table) end_sheet(false);
      }
      return;
    }
    if (depth == paragraph) {
      paragraph = 0;
    } else if (depth == cell) {
      end_cell();
      cell = 0;
    } else if (depth == row_depth) {
      end_row();
      row_depth = 0;
    } else if (depth == table) {
      end_sheet(false);
    } else if (depth == book) {
      book = 0;
    } else if (depth == body) {
      body = 0;
    }
  }

  bool room() {
    if (cells.cells.size() < budget.cells) return true;
    over();
    return false;
  }

  // Row `row` (1-based) gets the open row's cells.
  void end_cell() {
    const uint32_t first = col + 1;
    // Moves on for covered and empty cells too, or later cells would land too far left. With `col`
    // 2 and a repeat of 3 the cell fills columns 3 to 5. The clamp at one past the last column
    // marks the row as full.
    col = std::min(col + col_repeat, kSheetMaxColumns + 1);
    if (covered || first > kSheetMaxColumns) return;
    // The text as the file shows it wins over the typed value.
    std::string text = shown.empty() ? value_text(value) : std::move(shown);
    shown.clear();
    if (text.empty()) return;
    const uint32_t row = rows_done + 1;
    if (row > kSheetMaxRows || !room()) return;
    // The repeat is clipped to end at the last column.
    Placed p{first, std::min(col_repeat, kSheetMaxColumns + 1 - first), 0, 0};
    if (!sheet_add_text(cells, row, first, text, &p.at, &p.size)) {
      over();
      return;
    }
    // The first column is stored already; the others only refer to its text.
    for (uint32_t c = first + 1; c < first + p.repeat; ++c) {
      if (!room()) return;
      sheet_add_same(cells, row, c, p.at, p.size);
    }
    // Recorded last, so end_row repeats only cells stored in full.
    placed.push_back(p);
  }

  void end_row() {
    const uint32_t first = rows_done + 1;
    // With 4 rows done and a repeat of 3, the open row is 5, which end_cell has filled; the loop
    // copies it to rows 6 and 7.
    rows_done = std::min(rows_done + row_repeat, kSheetMaxRows);
    // Set before copying, so that a cap met in row 7 drops row 7 alone and keeps 5 and 6.
    rows_whole = std::min(first, kSheetMaxRows);
    // A row without text skips the loop, so a long run of blank rows costs nothing.
    for (uint32_t row = first + 1; row <= rows_done && !placed.empty(); ++row) {
      for (const Placed& p : placed) {
        for (uint32_t c = p.col; c < p.col + p.repeat; ++c) {
          if (!room()) return;
          sheet_add_same(cells, row, c, p.at, p.size);
        }
      }
      rows_whole = row;
    }
    rows_whole = rows_done;
  }

  // The open sheet becomes a page; `broken` when the part ended inside it.
  void end_sheet(bool broken) {
    // Also tells ods_read that no sheet is open any more.
    table = row_depth = cell = paragraph = 0;
    ReadSheet s;
    s.cut = cut;
    s.broken = broken;
    s.page.rows = sheet_rows(cells, nullptr, true, budget, s.cut);
    s.page.label = utf8_is_valid(name) ? name : utf8_sanitize(name);
    // The number is the sheet's place: a third sheet without a name is "Sheet 3".
    if (s.page.label.empty()) s.page.label = "Sheet " + std::to_string(sheets.size() + 1);
    sheets.push_back(std::move(s));
  }
};

}  // namespace

// A plain date stays as it is, and "2024-03-01T09:30:00" gives "2024-03-01 09:30". Text that
// doesn't fit the pattern comes back unchanged, so the cell still shows something.
std::string ods_date_text(std::string_view v) {
  int y = 0, m = 0, d = 0;
  if (v.size() < 10 || !digits(v, 0, 4, y) || v[4] != '-' || !digits(v, 5, 2, m) || v[7] != '-' ||
      !digits(v, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31) {
    return std::string(v);
  }
  if (v.size() == 10) return std::string(v);
  int hh = 0, mm = 0;
  if (v.size() < 19 || v[10] != 'T' || !digits(v, 11, 2, hh) || v[13] != ':' || !digits(v, 14, 2, mm) || v[16] != ':') {
    return std::string(v);
  }
  // Seconds with their fraction, up to a zone.
  const size_t zone = v.find_first_of("Z+-", 17);
  // The zone is left off, not applied: "10:00:00+02:00" shows as 10:00.
  double seconds = 0;
  if (!parse_seconds(v.substr(17, zone == std::string_view::npos ? std::string_view::npos : zone - 17), seconds) ||
      hh > 23 || mm > 59 || seconds >= 61) {
    return std::string(v);
  }
  long long total = hh * 3600LL + mm * 60LL + std::llround(seconds);
  int day = day_from_civil(y, m, d);
  // Rounding can reach midnight: "2024-12-31T23:59:59.7" gives 86400 seconds and becomes
  // "2025-01-01 00:00". One step is enough, as seconds stay below 61.
  if (total >= 86400) {
    total -= 86400;
    ++day;
  }
  day_to_civil(day, y, m, d);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", y, m, d);
  return buf + clock_text(total);
}

// Adds up a duration in seconds and shows it as a clock: "PT1H30M" gives "01:30", "P1DT2H" gives
// "26:00" and "-PT90S" gives "-00:01:30". Anything it can't read comes back unchanged.
std::string ods_time_text(std::string_view v) {
  std::string_view s = v;
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.front() != 'P') return std::string(v);
  s.remove_prefix(1);
  double total = 0;
  bool in_time = false, any = false;
  while (!s.empty()) {
    if (s.front() == 'T' && !in_time) {
      in_time = true;
      s.remove_prefix(1);
      continue;
    }
    const size_t unit = s.find_first_of("DHMS");
    double n = 0;
    if (unit == std::string_view::npos || !parse_seconds(s.substr(0, unit), n)) return std::string(v);
    const char u = s[unit];
    // Days belong before the "T", the other units after it. An "M" before it would mean months,
    // which have no fixed length, so the text is returned as it came.
    if ((u == 'D') == in_time) return std::string(v);
    total += n * (u == 'D' ? 86400 : u == 'H' ? 3600 : u == 'M' ? 60 : 1);
    any = true;
    s.remove_prefix(unit + 1);
  }
  // "P" and "PT" hold no amount. The upper bound keeps the rounded sum well within clock_text's
  // integer range.
  if (!any || total >= 1e12) return std::string(v);
  return (negative ? "-" : "") + clock_text(std::llround(total));
}

void ods_read(Document& doc, std::string_view bytes) {
  DocPackage pkg;
  if (!doc_package_open(pkg, bytes)) {
    doc.error = kNotZip;
    return;
  }
  if (!doc_package_has(pkg, "content.xml")) {
    doc.error = kNotSpreadsheet;
    return;
  }
  OdsSink sink;
  const XmlStreamEnd end = doc_xml_stream(pkg, "content.xml", sink);
  // Read before end_sheet, which sets `table` to 0.
  const bool inside = sink.table != 0;
  if (inside) {
    // The row being read when the stream stopped is incomplete, so it goes before the sheet
    // becomes a page.
    sink.drop_open_rows();
    sink.end_sheet(true);
  }
  std::string mimetype;
  // Used only to choose the error text at the end; a wrong or absent mimetype doesn't stop the
  // reading. The prefix test also lets longer types through, such as the template's.
  const bool says_spreadsheet = zip_read_entry(bytes, "mimetype", mimetype, 256) &&
                                text_trim(mimetype).rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0;
  // Damage always counts as a failed part. A cut inside a sheet is left to the loop, which reports
  // it with that sheet.
  bool part_failed = end == XmlStreamEnd::damaged || (end == XmlStreamEnd::cut && !inside);
  bool cells_cut = false;
  if (sink.sheets_cut) doc_note_pages_cut(doc);
  for (ReadSheet& s : sink.sheets) {
    const bool broken_off = s.broken && (end == XmlStreamEnd::cut || end == XmlStreamEnd::damaged);
    // A sheet that broke off before its first row is left out.
    if (broken_off && s.page.rows.empty()) {
      part_failed = true;
      continue;
    }
    const bool too_big = s.cut || (broken_off && end == XmlStreamEnd::cut);
    if (too_big && !s.page.rows.empty()) {
      // The note names the sheet and how many rows were kept, so it must come before the page is
      // moved away.
      sheet_note_cut(doc, s.page.label, s.page.rows.size());
    } else if (too_big) {
      // No row was kept to report, so one general note after the loop covers all such sheets.
      cells_cut = true;
    }
    doc.pages.push_back(std::move(s.page));
  }
  if (cells_cut) doc_note_cells_cut(doc);
  if (part_failed) doc_note_part_failed(doc);
  if (doc.pages.empty()) {
    doc.error = sink.spreadsheet || says_spreadsheet ? kNoSheets : kNotSpreadsheet;
    // The error stands alone; notes about cut or failed parts would describe pages that don't
    // exist.
    doc.notes.clear();
  }
}
