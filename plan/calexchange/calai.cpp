/*
 * Reads dates from a calendar file or from an AI's JSON answer and saves them as events.
 * calai_read_file chooses by extension: JSON goes straight to calai_check_reply, while other files
 * give text or just the send_to_ai mark, a message, or both. calai_user_prompt can carry such text
 * and sets out the JSON shape that calai_check_reply accepts. calai_save_events takes the checked
 * dates, and it alone writes to the Store.
 */
#include "plan/calexchange/calai.h"

#include <algorithm>
#include <set>

#include "core/files.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/extract.h"
#include "docs/xlsx.h"
#include "exchange/csv.h"
#include "plan/events.h"
#include "plan/timetable/reply.h"

namespace {

constexpr size_t kMaxDates = 1000;
// Counted per call of calai_rows_text, so per sheet of a workbook, and before blank rows are
// dropped.
constexpr size_t kMaxRows = 2000;

bool is_one_of(std::string_view ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

bool is_blank(std::string_view text) { return text_trim_view(text).empty(); }

}  // namespace

CalendarReadResult calai_read_file(std::string_view bytes, std::string_view name) {
  CalendarReadResult r;
  const std::string ext = file_extension_lower(name);
  // Calling substr(1) on an empty string would throw, hence the check for a name without
  // extension.
  const std::string bare = ext.empty() ? ext : ext.substr(1);
  // Tested before the extension, so an empty picture isn't marked for the AI.
  if (bytes.empty()) {
    r.message = "The file is empty.";
  } else if (is_one_of(ext, {".jpeg", ".webp", ".png", ".jpg", ".gif", ".jfif", ".heic", ".bmp", ".tif", ".tiff"})) {
    r.send_to_ai = true;
    if (is_one_of(ext, {".heic", ".bmp", ".tif", ".tiff"}))
      r.message = "Save the picture as JPG or PNG first - the AI can't read " + bare + " files.";
  } else if (is_one_of(ext, {".xls", ".ods", ".numbers"})) {
    r.message = "Save the spreadsheet as .xlsx or CSV first (" + bare + " files can't be read).";
  } else if (ext == ".json") {
    // A byte order mark is removed before parsing; this branch replaces the whole result, dates
    // included.
    r = calai_check_reply(text_skip_bom(bytes));
  } else if (is_one_of(ext, {".xlsx", ".xlsm"})) {
    const XlsxWorkbook book = xlsx_read(bytes);
    if (!book.error.empty()) {
      r.message = book.error;
      return r;
    }
    std::string t;
    for (const XlsxSheet& sheet : book.sheets) {
      if (book.sheets.size() > 1) t += "Sheet: " + sheet.name + "\n";
      t += calai_rows_text(sheet.rows);
    }
    if (is_blank(t)) {
      r.message = "That spreadsheet looks empty.";
    } else {
      r.send_to_ai = true;
      r.text = std::move(t);
    }
  } else if (ext == ".csv" || ext == ".tsv") {
    std::string t = calai_rows_text(csv_split_rows(text_skip_bom(bytes), 0));
    if (is_blank(t)) {
      r.message = "That file looks empty.";
    } else {
      r.send_to_ai = true;
      r.text = std::move(t);
    }
  } else if (is_one_of(ext, {".pdf", ".docx", ".odt"})) {
    ExtractedText doc = doc_read_text(bytes, name, true);
    if (!is_blank(doc.text)) {
      r.send_to_ai = true;
      r.text = std::move(doc.text);
    } else if (ext == ".pdf") {
      // Message and mark are both set while the text stays empty, so the file itself has to be
      // what the AI reads.
      r.message = "This PDF has no text (it's a scan) - the AI can read it.";
      r.send_to_ai = true;
    } else {
      r.message = doc.error;
    }
  } else {
    // Unlisted extensions, and names without one, are taken as plain text.
    r.send_to_ai = true;
    r.text = std::string(text_skip_bom(bytes));
  }
  return r;
}

CalendarReadResult calai_check_reply(std::string_view text) {
  CalendarReadResult r;
  const json reply = reply_parse(text);
  const json* entries = reply_open(reply, "events", "calendar", r.message, r.warnings);
  if (!entries) return r;

  size_t n = 0;
  for (const json& entry : *entries) {
    // Counts rejected entries too, so the number in a warning is the entry's place in the list.
    ++n;
    // Limits accepted dates, not entries read; exactly 1000 good entries end the loop without the
    // warning.
    if (r.dates.size() >= kMaxDates) {
      r.warnings.push_back("Only the first " + std::to_string(kMaxDates) + " dates were read.");
      break;
    }
    const std::string at = "Entry " + std::to_string(n) + ": ";
    if (!entry.is_object()) {
      r.warnings.push_back(at + "not an object.");
      continue;
    }
    std::string title, date, end_date, kind;
    // Evaluation stops at the first field that fails, and the entry is then left out as a whole.
    if (!reply_take_text(entry, "title", true, n, r.warnings, title) ||
        !reply_take_text(entry, "date", true, n, r.warnings, date) ||
        !reply_take_text(entry, "end_date", false, n, r.warnings, end_date) ||
        !reply_take_text(entry, "kind", false, n, r.warnings, kind))
      continue;
    FoundDate d;
    int day = 0;
    if (!day_parse(date, day)) {
      r.warnings.push_back(at + "the date \"" + date + "\" isn't YYYY-MM-DD.");
      continue;
    }
    d.day = day;
    if (!end_date.empty()) {
      int end = 0;
      if (!day_parse(end_date, end)) {
        r.warnings.push_back(at + "the end date \"" + end_date + "\" isn't YYYY-MM-DD.");
        continue;
      }
      // An end on or before the first day is ignored without a warning, and the entry stays a
      // single day.
      if (end > day) d.end_day = end;
    }
    if (!kind.empty()) {
      d.kind = text_lower(kind);
      const std::vector<std::string>& kinds = event_kinds();
      // An unknown kind costs a warning, not the entry; lower case first lets "Exam" match "exam".
      if (std::find(kinds.begin(), kinds.end(), d.kind) == kinds.end()) {
        r.warnings.push_back(at + "unknown kind \"" + kind + "\" - saved as \"event\".");
        d.kind = "event";
      }
    }
    d.title = std::move(title);
    r.dates.push_back(std::move(d));
  }
  if (r.dates.empty())
    r.message = entries->empty() ? "The calendar JSON has no dates." : "No entry passed the checks.";
  return r;
}

const std::string& calai_system_prompt() {
  static const std::string text =
      "You read a year's worth of calendar dates (photos, scans, PDFs, spreadsheets, text) and copy them out "
      "exactly as structured data. You never invent dates or events that aren't shown. You answer with JSON only.";
  return text;
}

std::string calai_user_prompt(std::string_view text) {
  // The key names here are the ones calai_check_reply reads, and the allowed kinds are typed out
  // by hand, so a change in event_kinds or in the checker needs one here too.
  std::string prompt =
      "Read this academic-year calendar and return every one-off date on it (semester start/end, holidays, "
      "breaks, orientation day, exam periods, registration deadlines and the like) as JSON in exactly this "
      "shape:\n"
      "{\"events\": [{\"title\": \"<what it is>\", \"date\": \"YYYY-MM-DD\", \"end_date\": \"YYYY-MM-DD\", "
      "\"kind\": \"event\"}, ...one per date],\n"
      " \"warnings\": [\"anything you couldn't read clearly, e.g. a year that's cut off\"]}\n"
      "\n"
      "Rules:\n"
      "- \"date\" is the first (or only) day, always YYYY-MM-DD. If you can't tell the year, use your best guess "
      "and say so in \"warnings\" rather than skipping the date.\n"
      "- \"end_date\" is only for something spanning more than one day (a break, an exam period) - omit it or "
      "leave it \"\" for a single day.\n"
      "- \"kind\" is one of: event, deadline, milestone, exam (a due date or registration deadline is "
      "\"deadline\"; a written/final exam period is \"exam\"; a holiday, break or orientation day is \"event\").\n"
      "- Don't invent dates, and don't include weekly class times - that's a separate timetable, not this "
      "calendar.\n"
      "- If nothing on it is a specific date you can read, return an empty \"events\" list and say why in "
      "\"warnings\".";
  if (!text.empty()) {
    prompt += "\n\nHere is the calendar's text:\n";
    prompt += text;
  }
  return prompt;
}

std::string calai_rows_text(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  const size_t count = std::min(rows.size(), kMaxRows);
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    line.clear();
    bool any = false;
    for (const std::string& cell : rows[i]) {
      // A separator needs something before it, so leading empty cells vanish: "", "3 Sep", "Start"
      // give "3 Sep | Start".
      if (!line.empty()) line += " | ";
      line += cell;
      if (!is_blank(cell)) any = true;
    }
    if (!any) continue;
    out += line;
    out += '\n';
  }
  return out;
}

std::string calai_event_key(std::string_view title, int day, int end_day, std::string_view kind) {
  // For example, "Exam week", 100, 104, "exam" gives "exam week|100|104|exam"; case is ignored in
  // the title but not in the kind.
  return text_lower(title) + "|" + std::to_string(day) + "|" + std::to_string(end_day) + "|" + std::string(kind);
}

CalendarSaveResult calai_save_events(Store& s, const std::vector<FoundDate>& dates, std::string_view source) {
  CalendarSaveResult result;
  if (!source.empty()) {
    // Ids are copied first, because removing records while walking pointers to them could leave
    // those pointers dangling. The removal comes before the keys are collected, so a repeated
    // import isn't taken for duplicates of itself.
    std::vector<std::string> ids;
    for (const json* e : store_list(s, "events", [&](const json& r) { return json_get_string(r, "source") == source; }))
      ids.push_back(json_get_string(*e, "id"));
    for (const std::string& id : ids) store_remove(s, "events", id);
    result.removed = static_cast<int32_t>(ids.size());
  }
  std::set<std::string> keys;
  for (const json* e : store_list(s, "events")) {
    const CalendarEvent ev = event_from_json(*e);
    keys.insert(calai_event_key(ev.title, ev.day, ev.end_day == kNoDay ? -1 : ev.end_day, ev.kind));
  }
  for (const FoundDate& d : dates) {
    // Such entries count neither as added nor as duplicates.
    if (d.day < 0 || is_blank(d.title)) continue;
    // The insert both tests and records the key, so repeats within dates are caught as well as
    // events already stored.
    if (!keys.insert(calai_event_key(d.title, d.day, d.end_day, d.kind)).second) {
      ++result.duplicates;
      continue;
    }
    CalendarEvent ev;
    ev.title = d.title;
    ev.kind = d.kind;
    ev.day = d.day;
    if (d.end_day > d.day) ev.end_day = d.end_day;
    json& stored = event_save(s, ev);
    if (!source.empty()) {
      // Marks the event for the removal step of the next import with the same source.
      stored["source"] = std::string(source);
      store_touch(s, "events", json_get_string(stored, "id"));
    }
    ++result.added;
  }
  return result;
}
