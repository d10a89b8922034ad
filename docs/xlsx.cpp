#include "docs/xlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <system_error>

#include "core/text.h"
#include "core/timeid.h"
#include "docs/package.h"

namespace {

constexpr const char* kNotZip =
    "This isn't an Excel (.xlsx) file - it may be an old .xls; save it as .xlsx or CSV first.";
constexpr const char* kNotWorkbook = "This zip isn't an Excel workbook.";
constexpr const char* kNoSheets = "The workbook has no sheets that could be read.";

constexpr uint32_t kMaxColumns = 16384;
constexpr uint32_t kMaxRows = 1048576;

// What a number format shows of a date serial.
enum : uint8_t { kShowsDate = 1, kShowsTime = 2, kShowsHours = 4 };  // hours: elapsed, as [h]

uint8_t builtin_format(int id) {
  if (id >= 14 && id <= 17) return kShowsDate;
  if ((id >= 18 && id <= 21) || id == 45 || id == 47) return kShowsTime;
  if (id == 22) return kShowsDate | kShowsTime;
  if (id == 46) return kShowsTime | kShowsHours;
  return 0;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool starts_nocase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(s[at + i]) != word[i]) return false;
  }
  return true;
}

// The date and time letters of a custom format's first section: quoted text,
// escaped characters, fill and padding characters and [Red]-style brackets
// are skipped; [h], [mm], [ss] are elapsed time. An "m" is minutes right
// after an hour or right before a second, else the month.
uint8_t custom_format(std::string_view code) {
  std::string letters;  // one per run: y m d h s, or H for a bracketed time
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = ascii_lower(code[i]);
    if (c == ';') break;
    if (c == '"') {
      const size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      const std::string_view inner = code.substr(i + 1, end - i - 1);
      if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) letters += 'H';
      i = end;
    } else if (starts_nocase(code, i, "am/pm")) {
      i += 4;
    } else if (starts_nocase(code, i, "a/p")) {
      i += 2;
    } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
      if (letters.empty() || letters.back() != c) letters += c;
    }
  }
  uint8_t shows = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    switch (letters[i]) {
      case 'y':
      case 'd': shows |= kShowsDate; break;
      case 'h':
      case 's': shows |= kShowsTime; break;
      case 'H': shows |= kShowsTime | kShowsHours; break;
      case 'm': {
        const bool minutes = (i > 0 && (letters[i - 1] == 'h' || letters[i - 1] == 'H')) ||
                             (i + 1 < letters.size() && letters[i + 1] == 's');
        shows |= minutes ? kShowsTime : kShowsDate;
        break;
      }
      default: break;
    }
  }
  return shows;
}

int attr_int(const pugi::xml_node& node, std::string_view name, int def) {
  const std::string_view s = doc_xml_attr(node, name);
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : def;
}

// What each cell style (cellXfs index) shows of a date serial.
std::vector<uint8_t> read_styles(DocPackage& pkg, const std::string& part) {
  std::vector<uint8_t> xfs;
  std::string bytes;
  pugi::xml_document xml;
  if (part.empty() || !doc_package_read(pkg, part, bytes) || !doc_xml_load(xml, bytes)) return xfs;
  const pugi::xml_node sheet = xml.document_element();
  std::map<int, uint8_t> custom;
  for (const pugi::xml_node& f : doc_xml_child(sheet, "numFmts").children()) {
    if (doc_xml_local(f) == "numFmt") custom[attr_int(f, "numFmtId", -1)] = custom_format(doc_xml_attr(f, "formatCode"));
  }
  for (const pugi::xml_node& xf : doc_xml_child(sheet, "cellXfs").children()) {
    if (doc_xml_local(xf) != "xf") continue;
    const int id = attr_int(xf, "numFmtId", 0);
    const auto it = custom.find(id);
    xfs.push_back(it != custom.end() ? it->second : builtin_format(id));
  }
  return xfs;
}

// Text and CDATA children, as written.
void append_text(std::string& out, const pugi::xml_node& node) {
  for (const pugi::xml_node& c : node.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
}

// A shared or inline string: its text, or its rich-text runs joined;
// phonetic runs (rPh) are left out.
std::string rich_text(const pugi::xml_node& node) {
  std::string out;
  for (const pugi::xml_node& c : node.children()) {
    const std::string_view name = doc_xml_local(c);
    if (name == "t") {
      append_text(out, c);
    } else if (name == "r") {
      for (const pugi::xml_node& t : c.children()) {
        if (doc_xml_local(t) == "t") append_text(out, t);
      }
    }
  }
  return out;
}

std::vector<std::string> read_shared_strings(DocPackage& pkg, const std::string& part) {
  std::vector<std::string> strings;
  std::string bytes;
  pugi::xml_document xml;
  if (part.empty() || !doc_package_read(pkg, part, bytes) || !doc_xml_load(xml, bytes)) return strings;
  for (const pugi::xml_node& si : xml.document_element().children()) {
    if (doc_xml_local(si) == "si") strings.push_back(rich_text(si));
  }
  return strings;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

bool parse_number(std::string_view s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// The number as written, without float noise: the shortest form that gives
// the same value at 15 significant digits.
std::string number_text(std::string_view written) {
  const std::string s = trimmed(written);
  double v = 0;
  if (!parse_number(s, v)) return std::string(written);
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : s;
}

// A date serial as "2025-03-14", "09:30", "09:30:15" or "2025-03-14 09:30";
// empty when it is out of the calendar's range.
std::string serial_text(double serial, uint8_t shows, bool date1904) {
  if (!(serial >= 0) || serial >= 2958466) return {};
  const long long total = std::llround(serial * 86400.0);
  const int days = static_cast<int>(total / 86400);
  const int secs = static_cast<int>(total % 86400);
  char buf[64];
  std::string out;
  if (shows & kShowsDate) {
    int y = 1900, m = 2, d = 29;  // serial 60 of the 1900 system: a day that never was
    if (date1904) {
      day_to_civil(day_from_civil(1904, 1, 1) + days, y, m, d);
    } else if (days < 60) {
      day_to_civil(day_from_civil(1899, 12, 31) + days, y, m, d);
    } else if (days > 60) {
      day_to_civil(day_from_civil(1899, 12, 30) + days, y, m, d);
    }
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    out = buf;
  }
  if (shows & kShowsTime) {
    const long long hours = (shows & kShowsHours) && !(shows & kShowsDate) ? total / 3600 : secs / 3600;
    const int minutes = secs / 60 % 60;
    const int seconds = secs % 60;
    if (seconds != 0) {
      std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", hours, minutes, seconds);
    } else {
      std::snprintf(buf, sizeof buf, "%02lld:%02d", hours, minutes);
    }
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// The 1-based column of a reference such as "C5"; past kMaxColumns when the
// column is. False when it is no reference.
bool parse_ref(std::string_view ref, uint32_t& col) {
  size_t i = 0;
  uint32_t c = 0;
  for (; i < ref.size(); ++i) {
    const char ch = ascii_lower(ref[i]);
    if (ch < 'a' || ch > 'z') break;
    c = std::min<uint32_t>(c * 26 + static_cast<uint32_t>(ch - 'a' + 1), kMaxColumns + 1);
  }
  if (i == 0 || i == ref.size()) return false;
  for (size_t d = i; d < ref.size(); ++d) {
    if (ref[d] < '0' || ref[d] > '9') return false;
  }
  col = c;
  return true;
}

struct CellAt {
  uint32_t row = 0;  // 1-based
  uint32_t col = 0;
  std::string text;
};

struct SheetContext {
  const std::vector<std::string>* strings = nullptr;
  const std::vector<uint8_t>* styles = nullptr;
  bool date1904 = false;
};

std::string cell_text(const pugi::xml_node& c, const SheetContext& ctx) {
  const std::string_view type = doc_xml_attr(c, "t");
  if (type == "inlineStr") return rich_text(doc_xml_child(c, "is"));
  std::string v;
  append_text(v, doc_xml_child(c, "v"));
  if (type == "s") {
    unsigned long index = 0;
    const std::string s = trimmed(v);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), index);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || index >= ctx.strings->size()) return {};
    return (*ctx.strings)[index];
  }
  if (type == "b") {
    const std::string s = trimmed(v);
    return s == "1" ? "TRUE" : s == "0" ? "FALSE" : v;
  }
  if (type == "str" || type == "e" || type == "d") return v;
  if (v.empty()) return v;
  const int style = attr_int(c, "s", 0);
  if (style >= 0 && static_cast<size_t>(style) < ctx.styles->size() && (*ctx.styles)[static_cast<size_t>(style)]) {
    double serial = 0;
    if (parse_number(trimmed(v), serial)) {
      std::string date = serial_text(serial, (*ctx.styles)[static_cast<size_t>(style)], ctx.date1904);
      if (!date.empty()) return date;
    }
  }
  return number_text(v);
}

// The sheet's non-empty cells, at most `budget` of them; `cut` when more were there.
std::vector<CellAt> read_cells(const pugi::xml_node& worksheet, const SheetContext& ctx, size_t budget, bool& cut) {
  std::vector<CellAt> cells;
  uint32_t row = 0;
  for (const pugi::xml_node& r : doc_xml_child(worksheet, "sheetData").children()) {
    if (doc_xml_local(r) != "row") continue;
    const int declared = attr_int(r, "r", 0);
    row = declared > 0 ? static_cast<uint32_t>(declared) : row + 1;
    if (row > kMaxRows) continue;
    uint32_t col = 0;
    for (const pugi::xml_node& c : r.children()) {
      if (doc_xml_local(c) != "c") continue;
      uint32_t ref_col = 0;
      col = parse_ref(doc_xml_attr(c, "r"), ref_col) ? ref_col : col + 1;
      if (col > kMaxColumns) continue;
      std::string text = cell_text(c, ctx);
      if (text.empty()) continue;
      if (cells.size() >= budget) {
        cut = true;
        return cells;
      }
      if (!utf8_is_valid(text)) text = utf8_sanitize(text);
      cells.push_back({row, col, std::move(text)});
    }
  }
  return cells;
}

// The cells as rows, gaps filled with "", each row as long as its last cell.
// A row costs at least one of `budget`, so a far-off cell can't make the
// grid big; `cut` when the budget ran out.
std::vector<std::vector<std::string>> cells_to_rows(std::vector<CellAt>& cells, size_t& budget, bool& cut) {
  const auto before = [](const CellAt& a, const CellAt& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < cells.size(); ++i) {
    // A cell written twice: the last one counts.
    if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].col == cells[i].col) continue;
    CellAt& cell = cells[i];
    const size_t new_rows = cell.row > rows.size() ? cell.row - rows.size() : 0;
    const size_t have = new_rows > 0 ? 0 : rows[cell.row - 1].size();
    const size_t cost = new_rows + (cell.col > 1 ? cell.col - std::max<size_t>(have, 1) : 0);
    if (cost > budget) {
      cut = true;
      break;
    }
    budget -= cost;
    rows.resize(rows.size() + new_rows);
    std::vector<std::string>& row = rows[cell.row - 1];
    row.resize(cell.col);
    row[cell.col - 1] = std::move(cell.text);
  }
  return rows;
}

struct WorkbookRead {
  XlsxWorkbook book;
  bool cells_cut = false;
  bool sheets_cut = false;
  bool part_failed = false;
};

WorkbookRead read_workbook(std::string_view bytes) {
  WorkbookRead out;
  XlsxWorkbook& book = out.book;
  DocPackage pkg;
  if (!doc_package_open(pkg, bytes)) {
    book.error = kNotZip;
    return out;
  }
  const std::string part = doc_package_main_part(pkg, "xl/workbook.xml");
  if (part.empty()) {
    book.error = kNotWorkbook;
    return out;
  }
  std::string xml_bytes;
  pugi::xml_document xml;
  if (!doc_package_read(pkg, part, xml_bytes) || !doc_xml_load(xml, xml_bytes)) {
    book.error = kNoSheets;
    return out;
  }
  const pugi::xml_node workbook = xml.document_element();
  if (doc_xml_local(workbook) != "workbook") {
    book.error = kNotWorkbook;
    return out;
  }
  const std::vector<DocRel> rels = doc_package_rels(pkg, part);
  std::string strings_part, styles_part;
  for (const DocRel& r : rels) {
    if (r.kind == "sharedStrings" && strings_part.empty()) strings_part = r.target;
    if (r.kind == "styles" && styles_part.empty()) styles_part = r.target;
  }
  if (strings_part.empty()) strings_part = doc_package_resolve(part, "sharedStrings.xml");
  if (styles_part.empty()) styles_part = doc_package_resolve(part, "styles.xml");
  const std::vector<std::string> strings = read_shared_strings(pkg, strings_part);
  const std::vector<uint8_t> styles = read_styles(pkg, styles_part);
  SheetContext ctx;
  ctx.strings = &strings;
  ctx.styles = &styles;
  const std::string_view date1904 = doc_xml_attr(doc_xml_child(workbook, "workbookPr"), "date1904");
  ctx.date1904 = date1904 == "1" || date1904 == "true";

  std::map<std::string_view, const DocRel*> by_id;
  for (const DocRel& r : rels) by_id.emplace(r.id, &r);
  size_t budget = kDocCellCap;
  for (const pugi::xml_node& s : doc_xml_child(workbook, "sheets").children()) {
    if (doc_xml_local(s) != "sheet") continue;
    if (book.sheets.size() >= kDocPageCap) {
      out.sheets_cut = true;
      break;
    }
    const auto rel = by_id.find(doc_xml_rel_id(s));
    // Chart and dialog sheets hold no cells.
    if (rel != by_id.end() && rel->second->kind != "worksheet") continue;
    std::string sheet_bytes;
    pugi::xml_document sheet_xml;
    if (rel == by_id.end() || !doc_package_read(pkg, rel->second->target, sheet_bytes) ||
        !doc_xml_load(sheet_xml, sheet_bytes)) {
      out.part_failed = true;
      continue;
    }
    sheet_bytes = std::string();
    XlsxSheet sheet;
    sheet.name = doc_xml_attr(s, "name");
    if (!utf8_is_valid(sheet.name)) sheet.name = utf8_sanitize(sheet.name);
    if (sheet.name.empty()) sheet.name = "Sheet " + std::to_string(book.sheets.size() + 1);
    std::vector<CellAt> cells = read_cells(sheet_xml.document_element(), ctx, budget, out.cells_cut);
    sheet.rows = cells_to_rows(cells, budget, out.cells_cut);
    book.sheets.push_back(std::move(sheet));
  }
  if (book.sheets.empty()) book.error = kNoSheets;
  return out;
}

bool is_blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

XlsxWorkbook xlsx_read(std::string_view bytes) { return read_workbook(bytes).book; }

void xlsx_read_document(Document& doc, std::string_view bytes) {
  WorkbookRead read = read_workbook(bytes);
  if (!read.book.error.empty()) {
    doc.error = read.book.error;
    return;
  }
  for (XlsxSheet& sheet : read.book.sheets) {
    for (auto& row : sheet.rows) {
      while (!row.empty() && is_blank(row.back())) row.pop_back();
    }
    while (!sheet.rows.empty() && sheet.rows.back().empty()) sheet.rows.pop_back();
    DocPage page;
    page.label = std::move(sheet.name);
    page.rows = std::move(sheet.rows);
    doc.pages.push_back(std::move(page));
  }
  if (read.sheets_cut) doc_note_pages_cut(doc);
  if (read.cells_cut) doc_note_cells_cut(doc);
  if (read.part_failed) doc_note_part_failed(doc);
}
