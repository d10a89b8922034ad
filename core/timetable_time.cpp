/*
 * Reads typed times and weekday words from timetable cells. The time parser peels the text from
 * its end: an Arabic day-part word, then an English am/pm mark if there was none, then an hours
 * suffix; what is left must be digits with at most one separator. The weekday parser trims
 * separators and a leading Arabic "day", then tries two-letter codes and a table of exact names.
 * No state is kept between calls apart from the constant tables.
 */
#include "core/timetable_time.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a short text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum Half { kNoHalf, kAm, kPm };

}  // namespace

bool timetable_parse_time(std::string_view text, int& minutes, bool* had_marker) {
  // Cleared before any return and set only after the hour passes its checks, so true also means
  // the parse succeeded. "noon" and "midnight" leave it false.
  if (had_marker) *had_marker = false;
  std::string t = text_lower(text_ascii_digits(text_trim(text)));
  if (t.empty()) return false;

  // Arabic day-part words, longest spellings first.
  static const std::pair<const char*, Half> kArabic[] = {
      {"صباحاً", kAm}, {"صباحا", kAm}, {"صباح", kAm}, {"ص", kAm},    {"مساءً", kPm},
      {"مساءا", kPm},  {"مساء", kPm},  {"ظهراً", kPm}, {"ظهرا", kPm}, {"م", kPm},
  };
  Half half = kNoHalf;
  for (const auto& [suffix, h] : kArabic) {
    if (!ends_with(t, suffix)) continue;
    // Cutting by the suffix's byte length keeps whole UTF-8 characters. If the word stood alone,
    // nothing is left and the digit test below refuses it.
    t = text_trim(std::string_view(t).substr(0, t.size() - std::string_view(suffix).size()));
    half = h;
    break;
  }

  // Blanks inside are dropped as well, so "8 : 30 p m" becomes "8:30pm" and ends as 20 * 60 + 30 =
  // 1230.
  std::string u;
  for (char c : t)
    if (c != ' ' && c != '\t') u += c;

  if (u == "midnight") {
    minutes = 0;
    return true;
  }
  if (u == "noon" || u == "midday" || u == "12noon") {
    minutes = 720;
    return true;
  }

  if (half == kNoHalf) {
    static const std::pair<const char*, Half> kEnglish[] = {
        {"a.m.", kAm}, {"a.m", kAm}, {"am", kAm}, {"a", kAm},
        {"p.m.", kPm}, {"p.m", kPm}, {"pm", kPm}, {"p", kPm},
    };
    for (const auto& [suffix, h] : kEnglish) {
      std::string_view sv(suffix);
      // Longer spellings come first so that "8pm" loses "pm" whole. A mark with nothing before it
      // is not cut.
      if (ends_with(u, sv) && sv.size() < u.size()) {
        u.resize(u.size() - sv.size());
        half = h;
        break;
      }
    }
  }

  if (ends_with(u, "hrs") && u.size() > 2) {
    u.resize(u.size() - 3);
  } else if (ends_with(u, "h") &&
             std::all_of(u.begin(), u.end() - 1, [](char c) { return is_digit(c); })) {
    // "18h" becomes "18". With anything but digits in front the "h" stays, so "8:30h" fails the
    // length test below.
    u.pop_back();
  }

  if (u.empty() || !is_digit(u[0])) return false;
  size_t n = 0;
  while (n < u.size() && is_digit(u[n])) ++n;
  int hour = 0;
  int minute = 0;
  if (n == u.size()) {
    if (n <= 2) {
      hour = text_to_int(u, 0);
    } else if (n <= 4) {
      // The last two of three or four digits are the minutes: "830" is 8 and 30, giving 510.
      hour = text_to_int(std::string_view(u).substr(0, n - 2), 0);
      minute = text_to_int(std::string_view(u).substr(n - 2), 0);
    } else {
      return false;
    }
  } else {
    if (n > 2) return false;
    char sep = u[n];
    if (sep != ':' && sep != '.' && sep != 'h') return false;
    // Minutes need exactly two digits, so "8:3" is refused. The length is tested before the two
    // bytes are read.
    if (u.size() != n + 3 || !is_digit(u[n + 1]) || !is_digit(u[n + 2])) return false;
    hour = text_to_int(std::string_view(u).substr(0, n), 0);
    minute = text_to_int(std::string_view(u).substr(n + 1), 0);
  }

  if (hour < 0 || minute >= 60) return false;
  if (half != kNoHalf) {
    if (hour < 1 || hour > 12) return false;
    // On the 12-hour clock 12 stands for 0: 12 am gives 0 and 12 pm gives 720.
    if (hour == 12) hour = 0;
    if (half == kPm) hour += 12;
    if (had_marker) *had_marker = true;
  } else if (hour > 24 || (hour == 24 && minute != 0)) {
    return false;
  }
  minutes = hour * 60 + minute;
  return true;
}

std::string timetable_trim_marks(std::string_view text, std::string_view marks) {
  static constexpr std::string_view kWhole[] = {"\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\xA2"};  // – — •
  auto in_marks = [&](char c) {
    // Marks may contain multi-byte characters, and their single bytes also occur in letters: the
    // bullet ends in A2, as does the Arabic letter U+0622 (D8 A2). Matching ASCII bytes only keeps
    // such letters intact.
    return static_cast<unsigned char>(c) < 0x80 && marks.find(c) != std::string_view::npos;
  };
  std::string_view s = text;
  for (bool front : {true, false}) {
    while (!s.empty()) {
      bool cut = false;
      for (std::string_view m : kWhole) {
        if (front ? s.substr(0, m.size()) == m : ends_with(s, m)) {
          front ? s.remove_prefix(m.size()) : s.remove_suffix(m.size());
          cut = true;
          break;
        }
      }
      // Starts over with the whole marks, since dashes and ASCII marks may alternate at an end.
      if (cut) continue;
      if (!in_marks(front ? s.front() : s.back())) break;
      front ? s.remove_prefix(1) : s.remove_suffix(1);
    }
  }
  return std::string(s);
}

int timetable_weekday_from_name(std::string_view name) {
  static const std::pair<std::string_view, int> kNames[] = {
      {"monday", 0},   {"mon", 0},      {"الاثنين", 0},   {"الإثنين", 0},  {"الأثنين", 0},  {"اثنين", 0},
      {"الاتنين", 0},  {"tuesday", 1},  {"tues", 1},      {"tue", 1},      {"الثلاثاء", 1}, {"الثلاثا", 1},
      {"ثلاثاء", 1},   {"التلات", 1},   {"wednesday", 2}, {"weds", 2},     {"wed", 2},      {"الأربعاء", 2},
      {"الاربعاء", 2}, {"أربعاء", 2},   {"اربعاء", 2},    {"الاربعا", 2},  {"thursday", 3}, {"thurs", 3},
      {"thur", 3},     {"thu", 3},      {"الخميس", 3},    {"خميس", 3},     {"friday", 4},   {"fri", 4},
      {"الجمعة", 4},   {"الجمعه", 4},   {"جمعة", 4},      {"saturday", 5}, {"sat", 5},      {"السبت", 5},
      {"سبت", 5},      {"sunday", 6},   {"sun", 6},       {"الأحد", 6},    {"الاحد", 6},    {"أحد", 6},
      {"احد", 6},
  };
  // Folding case serves the English names; Arabic ones must match byte for byte, which is why
  // spelling variants have their own entries.
  const std::string k = text_lower(text_ascii_digits(name));
  for (const auto& [n, day] : kNames)
    if (k == n) return day;
  return -1;
}

int timetable_parse_weekday(std::string_view word) {
  std::string t = timetable_trim_marks(word, kTimetableSeparators);
  // The blank belongs to the prefix, so a longer word that merely begins with these letters isn't
  // cut.
  static constexpr std::string_view kDay = "\xD9\x8A\xD9\x88\xD9\x85 ";  // "يوم "
  if (t.size() >= kDay.size() && std::string_view(t).substr(0, kDay.size()) == kDay)
    t = timetable_trim_marks(std::string_view(t).substr(kDay.size()), kTimetableSeparators);
  const std::string k = text_lower(text_ascii_digits(t));
  // The size counts bytes, so one Arabic letter gets here too, matches no code and goes on to the
  // name table.
  if (k.size() == 2) {
    static constexpr std::string_view kCodes[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
    for (int d = 0; d < 7; ++d)
      if (k == kCodes[d]) return d;
  }
  return timetable_weekday_from_name(t);
}
