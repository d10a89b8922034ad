#include "plan/timetable/text_reader.h"

#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "core/timetable_time.h"
#include "plan/timetable/cells.h"
#include "plan/timetable/rows.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"

namespace {

constexpr size_t kMaxClasses = 600;

// The patterns run on RE2 in Latin-1 mode, one byte a character, so the
// Arabic letters and dashes match as byte sequences and only the English
// words fold case. \s is spelt out as ASCII white space, \v included. RE2
// has no lookahead: the blank (or end) after an Arabic mark is a group that
// the replacement puts back.
#define VD_SP "[\\t\\n\\x0b\\f\\r ]"
#define VD_TIME "\\d{1,2}(?:[:.]\\d{2})?" VD_SP "*(?i:am|pm|a\\.m\\.|p\\.m\\.)?"

struct TextPatterns {
  TextPatterns()
      : range("(" VD_TIME ")" VD_SP "*(?:-|\xE2\x80\x93|\xE2\x80\x94|(?i:to|till|until)|~)" VD_SP "*(" VD_TIME ")",
              options()),
        morning("(\\d)" VD_SP "*\xD8\xB5(" VD_SP "|$)", options()),
        evening("(\\d)" VD_SP "*\xD9\x85(" VD_SP "|$)", options()),
        iso_date("\\b(\\d{4}-\\d{1,2}-\\d{1,2})\\b", options()),
        slash_date("\\b(\\d{1,2}/\\d{1,2}/\\d{4})\\b", options()) {}

  static RE2::Options options() {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return o;
  }

  RE2 range;
  RE2 morning;  // "8 ص" -> "8am"
  RE2 evening;  // "8 م" -> "8pm"
  RE2 iso_date;
  RE2 slash_date;
};

#undef VD_TIME
#undef VD_SP

const TextPatterns& patterns() {
  static const TextPatterns p;
  return p;
}

// The whole match of `re` that starts at or after `from`.
bool find_from(const RE2& re, std::string_view text, size_t from, std::string_view& match) {
  re2::StringPiece m;
  if (from > text.size() ||
      !re.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED, &m, 1))
    return false;
  match = std::string_view(m.data(), m.size());
  return true;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The first range in the text whose match shows it is a time (a ':', '.' or
// the m of am/pm: a bare "8-10" is no time) and that reads as one.
bool find_range(std::string_view c, std::string_view& matched, int& start, int& end) {
  std::string_view m;
  for (size_t from = 0; find_from(patterns().range, c, from, m);
       from = static_cast<size_t>(m.data() - c.data()) + m.size()) {
    const bool timelike = m.find_first_of(":.mM") != std::string_view::npos;
    if (timelike && timetable_parse_range(m, start, end)) {
      matched = m;
      return true;
    }
  }
  return false;
}

// The day of a date in the text (ISO first, else day/month/year), which is
// cut out of it; -1 and the text unchanged when there is none.
int take_date(std::string& r) {
  std::string_view m;
  if (!find_from(patterns().iso_date, r, 0, m) && !find_from(patterns().slash_date, r, 0, m)) return -1;
  const int day = timetable_parse_date_cell(m);
  if (day < 0) return -1;
  const size_t at = static_cast<size_t>(m.data() - r.data());
  r = text_trim(r.substr(0, at) + r.substr(at + m.size()));
  return day;
}

}  // namespace

TimetableReadResult timetable_read_text(std::string_view text) {
  TimetableReadResult result;
  result.layout = "text";
  const std::string all = text_ascii_digits(text);
  const std::string_view view(all);
  int current_day = -1;
  int number = 0;
  for (size_t from = 0; from <= view.size();) {
    size_t stop = view.find('\n', from);
    if (stop == std::string_view::npos) stop = view.size();
    const std::string_view line = view.substr(from, stop - from);
    from = stop + 1;
    ++number;
    if (result.classes.size() >= kMaxClasses) break;

    std::string l = text_trim(timetable_collapse_blanks(line));
    if (l.empty()) continue;
    RE2::GlobalReplace(&l, patterns().morning, "\\1am\\2");
    RE2::GlobalReplace(&l, patterns().evening, "\\1pm\\2");
    for (std::string_view word : {" \xD8\xA5\xD9\x84\xD9\x89 ", " \xD8\xA7\xD9\x84\xD9\x89 ", " \xD8\xAD\xD8\xAA\xD9\x89 "})
      replace_all(l, word, " to ");

    // Weekday names of 3 bytes or more ("Mo" and "TH" are no days here) are
    // the line's days and are cut out of it.
    std::vector<int> days;
    std::string c;
    size_t kept = 0;
    for (const TimetableWord& w : timetable_words(l)) {
      if (w.length < 3) continue;
      const int day = timetable_weekday_from_name(w.text);
      if (day < 0) continue;
      if (std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
      c.append(l, kept, w.offset - kept);
      kept = w.offset + w.length;
    }
    c.append(l, kept);

    std::string_view matched;
    int start = -1, end = -1;
    if (!find_range(c, matched, start, end)) {
      // A day heading ("Monday:", "– الأحد –", "Tuesday (week A)").
      if (!days.empty() && timetable_trim_marks(c, kTimetableSeparators).empty())
        current_day = days.front();
      else if (days.size() == 1 && timetable_words(c).size() <= 2)
        current_day = days.front();
      continue;
    }

    std::string r = c;
    r.replace(r.find(matched), matched.size(), " ");
    r = text_trim(r);
    const int dated = take_date(r);
    if (dated < 0 && days.size() == 1) current_day = days.front();
    if (dated >= 0 && days.empty()) days.push_back(day_weekday(dated));
    if (days.empty() && current_day >= 0) days.push_back(current_day);
    if (days.empty()) {
      result.warnings.push_back("Line " + std::to_string(number) + ": no day for \"" + text_one_line(l, 60) + "\".");
      continue;
    }

    ClassEntry e;
    if (!timetable_parse_cell(r, e)) continue;
    e.start = start;
    e.end = end;
    for (int day : days) {
      ClassEntry& added = result.classes.emplace_back(e);
      added.weekday = day;
      if (dated >= 0) added.from_day = added.to_day = dated;
    }
  }
  if (result.classes.empty())
    result.message = "No lines with a day and a time (like \"Monday 08:00-10:00 Anatomy\") were found.";
  return result;
}
