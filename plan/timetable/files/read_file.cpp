/*
 * Picks one reader from the lower-cased extension and returns what it read as classes, warnings
 * and a message. Where a format can be read in more than one way, one reading is chosen by the
 * classes it found and returned whole, so warnings from different readings are not mixed. The
 * chosen helper's result is handed on unchanged, and needs_ai can be set with or without a
 * message.
 */
#include "plan/timetable/files/read_file.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/files.h"
#include "core/text.h"
#include "docs/extract.h"
#include "docs/pdftext.h"
#include "docs/xlsx.h"
#include "exchange/csv.h"
#include "plan/timetable/pdf_grid.h"
#include "plan/timetable/reply.h"
#include "plan/timetable/table.h"
#include "plan/timetable/text_reader.h"

namespace {

bool is_one_of(std::string_view ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

TimetableReadResult read_workbook(std::string_view bytes) {
  XlsxWorkbook book = xlsx_read(bytes);
  TimetableReadResult best;
  if (!book.error.empty()) {
    best.message = std::move(book.error);
    return best;
  }
  bool first = true;
  for (const XlsxSheet& sheet : book.sheets) {
    TimetableReadResult r = timetable_read_table(sheet.rows);
    r.sheet = sheet.name;
    // The first sheet is taken even without classes, so its message and warnings survive when no
    // sheet has any. Only a higher count replaces it: sheets with 4, 7 and 7 classes give the
    // second one.
    if (first || r.classes.size() > best.classes.size()) best = std::move(r);
    first = false;
  }
  return best;
}

TimetableReadResult read_document(std::string_view bytes, std::string_view name, std::string_view ext) {
  ExtractedText doc = doc_read_text(bytes, name, true);
  TimetableReadResult r;
  if (text_trim_view(doc.text).empty()) {
    if (ext == ".pdf") {
      r.message = "This PDF has no text (it's a scan) - the AI can read it.";
      r.needs_ai = true;
    } else {
      r.message = std::move(doc.error);
    }
    return r;
  }
  r = timetable_read_text(doc.text);
  if (ext != ".pdf") return r;
  std::string layout;
  if (pdftext_read_with_tool(bytes, layout)) {
    TimetableReadResult grid = timetable_read_pdf_grid(layout);
    // On a tie the text reading stays.
    if (grid.classes.size() > r.classes.size()) r = std::move(grid);
  }
  // A PDF that gave one class or none is still marked for the AI, and what was read stays in the
  // result.
  if (r.classes.size() <= 1) r.needs_ai = true;
  return r;
}

// Text with commas, tabs or semicolons is tried as a table first.
TimetableReadResult read_plain(std::string_view text) {
  if (text.find_first_of(",\t;") == std::string_view::npos) return timetable_read_text(text);
  // Prose may hold commas too, so a table without classes is dropped with its warnings and the
  // text reader starts over from the whole text.
  TimetableReadResult table = timetable_read_table(csv_split_rows(text, 0));
  if (!table.classes.empty()) return table;
  return timetable_read_text(text);
}

}  // namespace

TimetableReadResult timetable_read_file(std::string_view bytes, std::string_view name) {
  const std::string ext = file_extension_lower(name);
  // The messages name the extension without its dot; the empty case is kept apart because
  // substr(1) throws on an empty string.
  const std::string bare = ext.empty() ? ext : ext.substr(1);
  TimetableReadResult r;
  if (bytes.empty()) {
    r.message = "The file is empty.";
  } else if (is_one_of(ext, {".jpeg", ".webp", ".png", ".jpg", ".gif", ".jfif", ".heic", ".bmp", ".tif", ".tiff"})) {
    r.needs_ai = true;
    if (is_one_of(ext, {".heic", ".bmp", ".tif", ".tiff"}))
      r.message = "Save the picture as JPG or PNG first - the AI can't read " + bare + " files.";
  } else if (ext == ".xlsx" || ext == ".xlsm") {
    r = read_workbook(bytes);
  } else if (is_one_of(ext, {".xls", ".ods", ".numbers"})) {
    r.message = "Save the spreadsheet as .xlsx or CSV first (" + bare + " files can't be read).";
  } else if (ext == ".json") {
    r = timetable_parse_reply(text_skip_bom(bytes));
  } else if (ext == ".csv" || ext == ".tsv") {
    r = timetable_read_table(csv_split_rows(text_skip_bom(bytes), 0));
  } else if (is_one_of(ext, {".pdf", ".docx", ".odt"})) {
    r = read_document(bytes, name, ext);
  } else {
    r = read_plain(text_skip_bom(bytes));
  }
  return r;
}
