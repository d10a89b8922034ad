/*
 * Reads an Excel workbook from memory into rows of display texts, and turns those rows into
 * document pages. Shared strings and cell styles are read first, because worksheet cells hold only
 * indexes into them. Worksheets then run through SheetSink as a stream of XML events, which
 * gathers their non-empty cells, and sheet_rows makes rows of these. WorkbookRead carries the
 * result together with flags for what was cut or failed; xlsx_read drops those flags, while
 * xlsx_read_document turns them into notes on the Document.
 */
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
#include "docs/sheet.h"
#include "docs/xml_stream.h"

namespace {

constexpr const char* kNotZip =
    "This isn't an Excel (.xlsx) file - it may be an old .xls; save it as .xlsx or CSV first.";
constexpr const char* kNotWorkbook = "This zip isn't an Excel workbook.";
constexpr const char* kNoSheets = "The workbook has no sheets that could be read.";

constexpr uint32_t kMaxColumns = kSheetMaxColumns;
constexpr uint32_t kMaxRows = kSheetMaxRows;

// What a number format shows of a date serial.
enum : uint8_t { kShowsDate = 1, kShowsTime = 2, kShowsHours = 4 };  // hours: elapsed, as [h]

// Ids the file format defines itself, so a workbook can use them without a numFmt element.
// read_styles asks here only when the workbook declares no format of its own under the id.
uint8_t builtin_format(int id) {
  if (id >= 14 && id <= 17) return kShowsDate;
  if ((id >= 18 && id <= 21) || id == 45 || id == 47) return kShowsTime;
  if (id == 22) return kShowsDate | kShowsTime;
  if (id == 46) return kShowsTime | kShowsHours;
  return 0;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The word must be given in lower case, since only s is folded. The position must not lie past the
// end of s, or the unsigned subtraction wraps.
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
  // Runs are collapsed so that a letter's neighbours can be compared directly: "d/m/yy h:mm"
  // becomes "dmyhm", where the first m stands between d and y and is the month, and the second
  // follows h and is minutes.
  std::string letters;  // one per run: y m d h s, or H for a bracketed time
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = ascii_lower(code[i]);
    // A semicolon starts the next section, for example the one for negative numbers, which must
    // not add letters of its own.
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
      // With the loop's own step this passes all five characters; otherwise the m of "AM/PM" would
      // count as a month or as minutes.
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

// The whole attribute has to be a number: "12x", " 12", an empty or a missing attribute and an
// overflowing value all give def.
int attr_int(const pugi::xml_node& node, std::string_view name, int def) {
  const std::string_view s = doc_xml_attr(node, name);
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : def;
}

// What each cell style (cellXfs index) shows of a date serial.
std::vector<uint8_t> read_styles(DocPackage& pkg, const std::string& part) {
  // Stays empty when the part can't be read; cell_text checks the index against its size, so date
  // cells then come out as plain numbers.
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
    // One entry per xf, in order, even for formats that show no date: a cell's style number is a
    // position in this vector, so a skipped xf would shift all later styles. A format the workbook
    // declares wins over the built-in meaning of its id.
    const int id = attr_int(xf, "numFmtId", 0);
    const auto it = custom.find(id);
    xfs.push_back(it != custom.end() ? it->second : builtin_format(id));
  }
  return xfs;
}


std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool parse_number(std::string_view s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// A date serial as "2025-03-14", "09:30", "09:30:15" or "2025-03-14 09:30";
// empty when it is out of the calendar's range.
std::string serial_text(double serial, uint8_t shows, bool date1904) {
  // Written as a negation so that NaN is refused too. The upper bound is the day after 9999-12-31
  // in the 1900 system.
  if (!(serial >= 0) || serial >= 2958466) return {};
  // Rounded to whole seconds before it is split, so that a fraction just short of a time doesn't
  // lose a second: 45730.39583333 gives day 45730 and 34200 seconds, shown as "2025-03-14 09:30"
  // rather than ending in 09:29:59.
  const long long total = std::llround(serial * 86400.0);
  const int days = static_cast<int>(total / 86400);
  const int secs = static_cast<int>(total % 86400);
  char buf[64];
  std::string out;
  if (shows & kShowsDate) {
    // The 1900 system counts a 29 February 1900 that the real calendar lacks, so the base day
    // shifts by one around it: serial 59 is 1900-02-28 counted from 1899-12-31, and 61 is
    // 1900-03-01 counted from 1899-12-30. Serial 60 matches neither branch and keeps these preset
    // values.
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
    // Elapsed hours run on past 24 when no date is shown: serial 1.5 is 129600 seconds, so
    // "[h]:mm" gives "36:00" where "h:mm" gives "12:00".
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
    // Base 26 with A as 1: "AB7" gives 1 * 26 + 2 = 28. The clamp keeps a long run of letters from
    // overflowing, and still leaves a value that add_cell rejects as too far right.
    c = std::min<uint32_t>(c * 26 + static_cast<uint32_t>(ch - 'a' + 1), kMaxColumns + 1);
  }
  // Letters alone or digits alone are no reference. The row digits are checked but not used, since
  // the row comes from the row element; col is written only on success.
  if (i == 0 || i == ref.size()) return false;
  for (size_t d = i; d < ref.size(); ++d) {
    if (ref[d] < '0' || ref[d] > '9') return false;
  }
  col = c;
  return true;
}

// An absent attribute and an empty one look the same here, and the number and reference parsers
// treat both as not given. The view is good only during the start call that supplied the
// attributes.
std::string_view find_attr(const XmlStreamAttr* attrs, size_t count, std::string_view local) {
  for (size_t i = 0; i < count; ++i) {
    if (attrs[i].local == local) return attrs[i].value;
  }
  return {};
}

int int_of(std::string_view s, int def) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : def;
}

// The shared strings: each <si>'s text, or its rich-text runs joined;
// phonetic runs (rPh) are left out.
struct StringsSink : XmlStreamSink {
  // Belongs to the caller and is filled while the stream runs.
  SheetStrings& out;
  std::string current;
  bool in_si = false;
  bool in_run = false;
  int collect = 0;  // depth of the <t> whose text is taken

  explicit StringsSink(SheetStrings& strings) : out(strings) {}

  void start(std::string_view local, const XmlStreamAttr*, size_t, int depth) override {
    if (depth == 2 && local == "si") {
      in_si = true;
      current.clear();
    } else if (in_si && depth == 3 && local == "t") {
      collect = 3;
    } else if (in_si && depth == 3 && local == "r") {
      // The t of a run and that of a phonetic rPh both sit at depth 4; only r sets in_run, which
      // is how the phonetic text stays out.
      in_run = true;
    } else if (in_run && depth == 4 && local == "t") {
      collect = 4;
    }
  }
  void end(std::string_view, int depth) override {
    if (depth == collect) collect = 0;
    if (depth == 3) in_run = false;
    if (depth == 2 && in_si) {
      // Added even when empty: cells name a shared string by its position, so leaving one out
      // would give every later cell the wrong text.
      sheet_strings_add(out, current);
      in_si = false;
    }
  }
  void text(std::string_view t, int depth) override {
    if (collect != 0 && depth == collect) current.append(t);
  }
};

// Borrowed pointers, shared by the sinks of all sheets. Both must be set before a sheet is
// streamed, because add_cell and cell_text use them without a null check.
struct SheetContext {
  const SheetStrings* strings = nullptr;
  const std::vector<uint8_t>* styles = nullptr;
  bool date1904 = false;
};

// The non-empty cells of a worksheet's first <sheetData>, at most `budget`
// of them; `cut` when more were there or the sheet's text passed its cap.
struct SheetSink : XmlStreamSink {
  // The context and the cell store are the caller's and must outlive the stream.
  const SheetContext& ctx;
  SheetCells& cells;
  size_t budget;
  bool cut = false;

  // Where the stream stands: each flag is set by the start of an element and guards the elements
  // one level deeper, so a "v" or "t" elsewhere in the sheet is not taken for cell content.
  bool data_seen = false, in_data = false, in_row = false, in_cell = false;
  bool seen_v = false, seen_is = false, in_is = false, in_run = false;
  uint32_t row = 0, col = 0;
  std::string type;
  int style = 0;
  std::string value, rich;
  // The buffer that text pieces go to, value or rich, and null outside an element whose text is
  // wanted.
  std::string* target = nullptr;
  int collect = 0;

  SheetSink(const SheetContext& c, SheetCells& out, size_t cells_left) : ctx(c), cells(out), budget(cells_left) {}

  void start(std::string_view local, const XmlStreamAttr* attrs, size_t count, int depth) override {
    if (depth == 2 && local == "sheetData" && !data_seen) {
      data_seen = in_data = true;
    } else if (in_data && depth == 3 && local == "row") {
      const int declared = int_of(find_attr(attrs, count, "r"), 0);
      // A row without a usable number follows the one before it, and the first such row is 1. A
      // row past kMaxRows leaves in_row false, so its cells are ignored.
      row = declared > 0 ? static_cast<uint32_t>(declared) : row + 1;
      col = 0;
      in_row = row <= kMaxRows;
    } else if (in_row && depth == 4 && local == "c") {
      uint32_t ref_col = 0;
      // A cell without a usable reference takes the column after the previous cell, so after C5 it
      // lands in column 4.
      col = parse_ref(find_attr(attrs, count, "r"), ref_col) ? ref_col : col + 1;
      in_cell = true;
      // Copied, because the attribute views don't outlive this call and the type is needed only
      // when the cell ends.
      type.assign(find_attr(attrs, count, "t"));
      style = int_of(find_attr(attrs, count, "s"), 0);
      value.clear();
      rich.clear();
      seen_v = seen_is = false;
    } else if (in_cell && depth == 5 && local == "v" && !seen_v) {
      seen_v = true;
      target = &value;
      collect = 5;
    } else if (in_cell && depth == 5 && local == "is" && !seen_is) {
      seen_is = in_is = true;
    } else if (in_is && depth == 6 && local == "t") {
      target = &rich;
      collect = 6;
    } else if (in_is && depth == 6 && local == "r") {
      in_run = true;
    } else if (in_run && depth == 7 && local == "t") {
      target = &rich;
      collect = 7;
    }
  }

  void end(std::string_view, int depth) override {
    if (depth == collect) {
      collect = 0;
      target = nullptr;
    }
    // Depth alone is enough here, since each flag belongs to a single level and elements of one
    // level can't overlap.
    switch (depth) {
      case 2: in_data = false; break;
      case 3: in_row = false; break;
      case 4:
        // The cell is stored only now, when its type, style and complete text are all known.
        if (in_cell) add_cell();
        in_cell = false;
        break;
      case 5: in_is = false; break;
      case 6: in_run = false; break;
      default: break;
    }
  }

  void text(std::string_view t, int depth) override {
    if (target && depth == collect) target->append(t);
  }

  void add_cell() {
    if (col > kMaxColumns) return;
    if (type == "s") {
      unsigned long index = 0;
      const std::string_view s = trimmed(value);
      const auto r = std::from_chars(s.data(), s.data() + s.size(), index);
      // An index that isn't a plain number or lies past the table drops the cell. This also covers
      // a workbook whose strings could not be read.
      if (r.ec != std::errc() || r.ptr != s.data() + s.size() || index >= ctx.strings->ends.size()) return;
      // Emptiness is tested before room, so that blank cells neither use up the budget nor mark
      // the sheet as cut.
      if (sheet_string(*ctx.strings, index).empty() || !room()) return;
      // Keeps the index instead of a copy of the text; sheet_rows is given the string table to
      // look it up.
      sheet_add_same(cells, row, col, static_cast<uint32_t>(index), kSheetShared);
      return;
    }
    const std::string text = cell_text();
    if (text.empty() || !room()) return;
    if (!sheet_add_text(cells, row, col, text)) over();
  }

  bool room() {
    // Reached only with a non-empty cell in hand, so a sheet with exactly as many cells as the
    // budget allows is not marked as cut.
    if (cells.cells.size() < budget) return true;
    over();
    return false;
  }

  void over() {
    cut = true;
    // Ends the stream, after which no more events arrive; in_row and row therefore still describe
    // the row that was open, as drop_open_row needs.
    stop = true;
  }

  // A row cut short by a cap is left out whole.
  void drop_open_row() {
    if (!in_row) return;
    cells.cells.erase(std::remove_if(cells.cells.begin(), cells.cells.end(), [this](const SheetCell& c) { return c.row == row; }),
                      cells.cells.end());
  }

  std::string cell_text() const {
    if (type == "inlineStr") return rich;
    if (type == "b") {
      const std::string_view s = trimmed(value);
      return s == "1" ? "TRUE" : s == "0" ? "FALSE" : value;
    }
    // Formula strings, error codes and ISO dates are already text and must not pass through the
    // number formatting below.
    if (type == "str" || type == "e" || type == "d" || value.empty()) return value;
    // The same value reads differently by style: "45730" is "2025-03-14" under a date style and a
    // plain number otherwise. A serial out of range falls through to the number text.
    if (style >= 0 && static_cast<size_t>(style) < ctx.styles->size() && (*ctx.styles)[static_cast<size_t>(style)]) {
      double serial = 0;
      if (parse_number(trimmed(value), serial)) {
        std::string date = serial_text(serial, (*ctx.styles)[static_cast<size_t>(style)], ctx.date1904);
        if (!date.empty()) return date;
      }
    }
    return sheet_number_text(value);
  }
};

struct WorkbookRead {
  XlsxWorkbook book;
  std::vector<size_t> too_big;  // sheets cut short that kept rows
  bool cells_cut = false;       // a sheet the cells cap left without rows
  bool sheets_cut = false;
  bool part_failed = false;
};

// `trim`: blank trailing cells and rows dropped, as a Document shows them.
WorkbookRead read_workbook(std::string_view bytes, bool trim) {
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
  // Other Office files are zips with a main part too, so the root element has to confirm that this
  // one is a workbook.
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
  // Without a relationship the usual file names beside the workbook part are tried.
  if (strings_part.empty()) strings_part = doc_package_resolve(part, "sharedStrings.xml");
  if (styles_part.empty()) styles_part = doc_package_resolve(part, "styles.xml");
  SheetStrings strings;
  if (!strings_part.empty()) {
    StringsSink sink(strings);
    const XmlStreamEnd end = doc_xml_stream(pkg, strings_part, sink);
    // A missing part is not counted as a failure, since a workbook without shared text may have
    // none.
    if (end == XmlStreamEnd::damaged || end == XmlStreamEnd::cut) out.part_failed = true;
    // The table is complete and stays in memory while all sheets are read, so its spare capacity
    // is given back.
    strings.text.shrink_to_fit();
    strings.ends.shrink_to_fit();
  }
  const std::vector<uint8_t> styles = read_styles(pkg, styles_part);
  SheetContext ctx;
  ctx.strings = &strings;
  ctx.styles = &styles;
  const std::string_view date1904 = doc_xml_attr(doc_xml_child(workbook, "workbookPr"), "date1904");
  ctx.date1904 = date1904 == "1" || date1904 == "true";

  // The keys view the ids inside rels, which must therefore stay unchanged while the map is used.
  // For a repeated id the first relationship wins.
  std::map<std::string_view, const DocRel*> by_id;
  for (const DocRel& r : rels) by_id.emplace(r.id, &r);
  // Declared outside the loop because the sheets share it: each sink may take what budget.cells
  // holds when its turn comes.
  SheetBudget budget;
  for (const pugi::xml_node& s : doc_xml_child(workbook, "sheets").children()) {
    if (doc_xml_local(s) != "sheet") continue;
    if (book.sheets.size() >= kDocPageCap) {
      out.sheets_cut = true;
      break;
    }
    const auto rel = by_id.find(doc_xml_rel_id(s));
    // Chart and dialog sheets hold no cells.
    if (rel != by_id.end() && rel->second->kind != "worksheet") continue;
    if (rel == by_id.end()) {
      out.part_failed = true;
      continue;
    }
    SheetCells cells;
    SheetSink sink(ctx, cells, budget.cells);
    const XmlStreamEnd end = doc_xml_stream(pkg, rel->second->target, sink);
    const bool broken = end == XmlStreamEnd::missing || end == XmlStreamEnd::damaged;
    bool cut = sink.cut || end == XmlStreamEnd::cut;
    if (cut) sink.drop_open_row();
    XlsxSheet sheet;
    sheet.rows = sheet_rows(cells, &strings, trim, budget, cut);
    // A sheet that broke off before its first row is left out.
    if (sheet.rows.empty() && (broken || end == XmlStreamEnd::cut)) {
      out.part_failed = true;
      continue;
    }
    // A damaged sheet that still gave rows is kept, and the failure is noted as well.
    if (broken) out.part_failed = true;
    sheet.name = doc_xml_attr(s, "name");
    if (!utf8_is_valid(sheet.name)) sheet.name = utf8_sanitize(sheet.name);
    // Numbered by the sheets kept so far, so skipped chart sheets don't count: after two kept
    // sheets this is "Sheet 3".
    if (sheet.name.empty()) sheet.name = "Sheet " + std::to_string(book.sheets.size() + 1);
    if (cut && !sheet.rows.empty()) {
      // The index this sheet is about to get, so it must be taken before the push_back below.
      out.too_big.push_back(book.sheets.size());
    } else if (cut) {
      out.cells_cut = true;
    }
    book.sheets.push_back(std::move(sheet));
  }
  if (book.sheets.empty()) book.error = kNoSheets;
  return out;
}

}  // namespace

XlsxWorkbook xlsx_read(std::string_view bytes) { return read_workbook(bytes, false).book; }

void xlsx_read_document(Document& doc, std::string_view bytes) {
  WorkbookRead read = read_workbook(bytes, true);
  if (!read.book.error.empty()) {
    doc.error = read.book.error;
    return;
  }
  if (read.sheets_cut) doc_note_pages_cut(doc);
  // The notes need the names and row counts, so they are written before the loop below moves these
  // out of the sheets.
  for (const size_t i : read.too_big) sheet_note_cut(doc, read.book.sheets[i].name, read.book.sheets[i].rows.size());
  if (read.cells_cut) doc_note_cells_cut(doc);
  if (read.part_failed) doc_note_part_failed(doc);
  doc.pages.reserve(doc.pages.size() + read.book.sheets.size());
  for (XlsxSheet& sheet : read.book.sheets) {
    DocPage page;
    page.label = std::move(sheet.name);
    page.rows = std::move(sheet.rows);
    doc.pages.push_back(std::move(page));
  }
}
