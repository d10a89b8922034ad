// The quick-add line.
//
// [SECTION] Patterns: ECMAScript patterns run on RE2
// [SECTION] Take operations and the work text
// [SECTION] Estimate, due day and clock time
// [SECTION] Courses and projects
// [SECTION] Parse and apply
#include "plan/quick_add.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "core/json_util.h"
#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"
#include "core/timetable_time.h"
#include "plan/day_text.h"

// ---------------------------------------------------------------------------
// [SECTION] Patterns: ECMAScript patterns run on RE2
//
// The patterns are written as ECMAScript and rewritten for RE2, which runs in
// linear time on any input. RE2 picks the same match and groups as a
// backtracking engine (leftmost, alternatives and repeats tried in order), so
// three differences are all that need care:
// - A pattern may end in a lookahead such as (?=\s|$|[,.;]), which RE2 lacks.
//   It becomes a capturing group at the very end: because nothing follows it,
//   the match it allows is exactly the lookahead's, and the match proper ends
//   where that group begins. Only that part is cut, and the next search of an
//   iteration starts there, so the byte it looked at stays in the text.
// - \s and \S mean ASCII white space (blank, \t, \n, \v, \f, \r), as over
//   bytes; RE2's own \s lacks \v, so both are spelt out.
// - Everything runs in Latin-1 mode, one byte per character: Arabic words
//   match as byte sequences and ASCII case folding can't reach any other byte
//   (in UTF-8 mode a folded "s" or "k" would also match U+017F or U+212A).
//   The English patterns fold case, the Arabic ones don't.

struct QuickAddPattern {
  QuickAddPattern(std::string_view ecmascript, bool fold);
  // Must stay declared before re: members are initialised in declaration order, and the text given
  // to re is built from this position.
  size_t lookahead_at;  // npos: none
  RE2 re;
};

namespace {

// Where a lookahead that closes the whole pattern begins, or npos.
size_t trailing_lookahead(std::string_view p) {
  // The last "(?=" is the only candidate. Counting parentheses from there finds its closing one,
  // and only when that is the final byte of the pattern does it count: in a(?=\s) it begins at 1
  // and closes at 6, the end.
  const size_t at = p.rfind("(?=");
  if (at == std::string_view::npos) return at;
  int depth = 0;
  for (size_t i = at; i < p.size(); ++i) {
    if (p[i] == '\\') {
      // Skips the escaped byte, so an escaped parenthesis doesn't change the depth.
      ++i;
    } else if (p[i] == '(') {
      ++depth;
    } else if (p[i] == ')' && --depth == 0) {
      return i + 1 == p.size() ? at : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// Copies the pattern while turning the closing lookahead into a plain group and spelling out \s
// and \S. A lookahead_at of npos equals no index, so such a pattern keeps its groups as they are.
std::string re2_text(std::string_view p, size_t lookahead_at) {
  static constexpr std::string_view kSpace = "\\t\\n\\x0b\\f\\r ";
  std::string out;
  bool in_class = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i == lookahead_at) {
      out += '(';
      // Together with the loop's own step this passes the three bytes of "(?=".
      i += 2;
      continue;
    }
    const char c = p[i];
    // An escape is handled as a pair, so an escaped bracket can't open or close a class.
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[++i];
      if (e == 's') {
        // Inside a class the bytes stand bare, outside they need their own brackets: [^\s\d] keeps
        // its one pair, while a lone \s gets a new one.
        out += in_class ? std::string(kSpace) : "[" + std::string(kSpace) + "]";
      } else if (e == 'S' && !in_class) {
        out += "[^" + std::string(kSpace) + "]";
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    if (c == '[') in_class = true;
    if (c == ']') in_class = false;
    out += c;
  }
  return out;
}

RE2::Options pattern_options(bool fold) {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_case_sensitive(!fold);
  return o;
}

}  // namespace

QuickAddPattern::QuickAddPattern(std::string_view ecmascript, bool fold)
    : lookahead_at(trailing_lookahead(ecmascript)),
      re(re2_text(ecmascript, lookahead_at), pattern_options(fold)) {}

namespace {

// The values index both kPatterns and the compiled array, so a new id needs its pattern at the
// same position. kPatternCount has to stay last, as it gives the size.
enum PatternId {
  kPriority1,
  kPriority1Word,
  kPriority2,
  kPriority4,
  kPriority3,
  kCourseMarker,
  kTagMarker,
  kProjectMarker,
  kEstimateHours,
  kEstimateMinutes,
  kEstimateHalfHour,
  kEstimateHour,
  kEstimateArabicHours,
  kEstimateArabicMinutes,
  kDueIso,
  kDueSlashes,
  kDueDayMonth,
  kDueMonthDay,
  kDueAfterTomorrow,
  kDueToday,
  kDueTomorrow,
  kDueIn,
  kDueNextWeek,
  kDueEndOfMonth,
  kDueEndOfWeek,
  kDueWeekday,
  kDueArabicAfterDays,
  kTimeAmPm,
  kTime24,
  kTimeAt,
  kPatternCount,
};

struct PatternText {
  const char* text;
  bool fold;
};

// In PatternId order.
constexpr PatternText kPatterns[kPatternCount] = {
    {R"re((?:^|\s)(?:!!!|!1|!urgent|p1)(?=\s|$))re", true},
    {R"re((?:^|\s)(?:urgent|asap)(?=\s|$))re", true},
    {R"re((?:^|\s)(?:!!|!2|!high|!important|p2|!)(?=\s|$))re", true},
    {R"re((?:^|\s)(?:!4|!low|p4)(?=\s|$))re", true},
    {R"re((?:^|\s)(?:!3|!normal|!medium|p3)(?=\s|$))re", true},
    {R"re((?:^|\s)@("[^"]+"|\S+))re", true},
    {R"re((?:^|\s)#(\S+))re", true},
    {R"re((?:^|\s)\+("[^"]+"|[^\s\d]\S*))re", true},
    {R"re((?:^|\s)(?:for\s+|takes\s+|about\s+|~)?(\d+(?:[.,]\d+)?)\s*(?:h|hr|hrs|hour|hours)(?:\s*(\d{1,2})\s*(?:m|min|mins|minutes?)?)?(?=\s|$|[,.;]))re",
     true},
    {R"re((?:^|\s)(?:for\s+|takes\s+|about\s+|~)?(\d{1,3})\s*(?:m|min|mins|minutes?)(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:for\s+)?half\s+an?\s+hour(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:for\s+)?(?:an|one)\s+hour(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(\d+(?:[.,]\d+)?)\s*(?:ساعات|ساعة)(?=\s|$))re", false},
    {R"re((?:^|\s)(\d{1,3})\s*(?:دقيقة|دقائق|دقيقه)(?=\s|$))re", false},
    {R"re((?:^|\s)(?:(?:by|on|due|before|until|till)\s+)?(\d{4})-(\d{1,2})-(\d{1,2})(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|on|due|before|until|till)\s+)?(\d{1,2})/(\d{1,2})(?:/(\d{2,4}))?(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|on|due|before|until|till)\s+)?(\d{1,2})(?:st|nd|rd|th)?\s+(jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\.?(?:,?\s+(\d{4}))?(?=\s|$|[,.;]))re",
     true},
    {R"re((?:^|\s)(?:(?:by|on|due|before|until|till)\s+)?(jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\.?\s+(\d{1,2})(?:st|nd|rd|th)?(?:,?\s+(\d{4}))?(?=\s|$|[,.;]))re",
     true},
    {R"re((?:^|\s)(?:(?:by|on|due|before|until|till)\s+)?(?:the\s+)?day\s+after\s+tomorrow(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|due|before|until|till)\s+)?(today|tonight|tdy)(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|due|before|until|till)\s+)?(tomorrow|tmrw|tmr|tmw)(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:due|by)\s+)?in\s+(\d{1,3}|a|one|two|three)\s+(day|days|week|weeks)(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|due|before|until|till)\s+)?next\s+week(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|due|before|until|till)\s+)?(?:the\s+)?end\s+of\s+(?:the\s+)?month(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|due|before|until|till)\s+)?(?:the\s+)?end\s+of\s+(?:the\s+)?week(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:(?:by|on|due|before|until|till)\s+)?(next\s+|this\s+)?(monday|mon|tuesday|tues|tue|wednesday|weds|wed|thursday|thurs|thur|thu|friday|fri|saturday|sat|sunday|sun)\.?(?=\s|$|[,.;]))re",
     true},
    {R"re((?:^|\s)بعد\s+(\d{1,3})\s+(?:أيام|ايام|يوم|يوماً|يوما)(?=\s|$))re", false},
    {R"re((?:^|\s)(?:at\s+|@\s*)?(\d{1,2})(?::(\d{2}))?\s*(am|pm|a\.m\.|p\.m\.)(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)(?:at\s+)?([01]?\d|2[0-3]):([0-5]\d)(?=\s|$|[,.;]))re", true},
    {R"re((?:^|\s)at\s+(\d{1,2})(?=\s|$|[,.;]))re", true},
};

// All patterns, compiled together on first use (thread-safe static).
const QuickAddPattern& pattern(PatternId id) {
  static const auto compiled = [] {
    std::array<std::unique_ptr<QuickAddPattern>, kPatternCount> all;
    // Held by pointer because an RE2 object can't be copied or moved.
    for (int i = 0; i < kPatternCount; ++i) all[i] = std::make_unique<QuickAddPattern>(kPatterns[i].text, kPatterns[i].fold);
    return all;
  }();
  return *compiled[id];
}

// ---------------------------------------------------------------------------
// [SECTION] Take operations and the work text

struct Found {
  size_t start = 0;
  size_t end = 0;  // where the match proper ends (a lookahead's byte excluded)
  // Views into the searched text, valid only until that text changes. Entry 0 is the whole match,
  // and the pattern's own groups follow from 1.
  std::vector<re2::StringPiece> groups;
};

// The leftmost match at or after `from`; ^ holds only at the text's start.
bool find_from(std::string_view text, const QuickAddPattern& p, size_t from, Found& f) {
  const int n = 1 + p.re.NumberOfCapturingGroups();
  f.groups.assign(static_cast<size_t>(n), re2::StringPiece());
  // The start may lie one past the end, since for_each_match steps over an empty match at the end
  // of the text.
  if (from > text.size() ||
      !p.re.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED, f.groups.data(), n))
    return false;
  f.start = static_cast<size_t>(f.groups[0].data() - text.data());
  f.end = f.start + f.groups[0].size();
  if (p.lookahead_at != std::string_view::npos) {
    // Empty only when it took $, at the end of the match (RE2 then gives no
    // pointer); else the match proper ends where it begins.
    const re2::StringPiece& ahead = f.groups.back();
    if (!ahead.empty()) f.end = static_cast<size_t>(ahead.data() - text.data());
    // The added group is removed and entry 0 shortened, so callers see the groups just as the
    // ECMAScript pattern numbers them.
    f.groups.pop_back();
    f.groups[0] = re2::StringPiece(text.data() + f.start, f.end - f.start);
  }
  return true;
}

// Every match, each search going on where the previous match ended.
template <typename Visit>
void for_each_match(std::string_view text, const QuickAddPattern& p, Visit visit) {
  Found f;
  size_t pos = 0;
  while (find_from(text, p, pos, f)) {
    visit(f);
    // An empty match moves on by one byte, otherwise the same place would be found forever.
    pos = f.end > f.start ? f.end : f.end + 1;
  }
}

std::vector<std::string> group_texts(const Found& f) {
  std::vector<std::string> out;
  out.reserve(f.groups.size());
  // A group that took no part in the match has no data pointer and becomes an empty string, so
  // callers can test optional parts with empty().
  for (const re2::StringPiece& g : f.groups) out.emplace_back(g.data() ? std::string(g.data(), g.size()) : std::string());
  return out;
}

// When nothing matches, both the text and groups are left as they were.
bool take(std::string& work, PatternId id, std::vector<std::string>* groups = nullptr) {
  return quickadd_take_pattern(work, pattern(id), groups);
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed, the
// same set the patterns use for \s.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The blanks at both ends give the first and last word a separator like all others. Digits are
// converted because \d in the patterns matches ASCII digits only.
std::string quickadd_work_text(std::string_view line) { return " " + text_ascii_digits(text_trim(line)) + " "; }

// Cuts the last match, not the first: in "read 20 min call 30 min" the 30 minutes are taken and
// "20 min" stays in the title.
bool quickadd_take_pattern(std::string& work, const QuickAddPattern& pattern, std::vector<std::string>* groups) {
  Found last;
  bool found = false;
  for_each_match(work, pattern, [&](const Found& f) {
    last.start = f.start;
    last.end = f.end;
    last.groups = f.groups;
    found = true;
  });
  if (!found) return false;
  // Has to happen before the replace below, because the groups still point into work.
  if (groups) *groups = group_texts(last);
  // The match includes the blank before it, so one blank goes back in to keep the neighbouring
  // words apart.
  work.replace(last.start, last.end - last.start, " ");
  return true;
}

// Cuts the first occurrence that stands as a whole word, comparing bytes exactly. This serves the
// Arabic words, where a hit inside a longer word must not count.
bool quickadd_take_word(std::string& work, std::string_view word) {
  // An empty word would be found at the same place again and again without moving on.
  if (word.empty()) return false;
  for (size_t at = work.find(word); at != std::string::npos; at = work.find(word, at + word.size())) {
    const size_t end = at + word.size();
    const bool starts = at == 0 || work[at - 1] == ' ';
    // A comma or full stop may follow the word and stays in the text; before it only a blank or
    // the start will do.
    const bool ends = end == work.size() || work[end] == ' ' || work[end] == ',' || work[end] == '.';
    if (starts && ends) {
      work.replace(at, word.size(), " ");
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// [SECTION] Estimate, due day and clock time

namespace {

// "1,5" or "2" hours (at most 1000) in whole minutes, halves away from zero.
int hours_to_minutes(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  // The cap is applied before rounding, so a very long number still fits an int. "1,5" gives 90.
  return static_cast<int>(std::lround(std::min(text_to_double(text, 0), 1000.0) * 60.0));
}

}  // namespace

// Tries the forms in turn and cuts only the first kind that matches. Returns 0 when there is no
// estimate.
int quickadd_read_estimate(std::string& work) {
  std::vector<std::string> g;
  int minutes = 0;
  if (take(work, kEstimateHours, &g)) {
    // Hours are tried before minutes because this pattern takes "1h 30m" whole, as 90. The minutes
    // pattern alone would cut "30m" and leave "1h" behind.
    minutes = hours_to_minutes(g[1]) + (g[2].empty() ? 0 : text_to_int(g[2], 0));
  } else if (take(work, kEstimateMinutes, &g)) {
    minutes = text_to_int(g[1], 0);
  } else if (take(work, kEstimateHalfHour)) {
    minutes = 30;
  } else if (take(work, kEstimateHour)) {
    minutes = 60;
  } else if (take(work, kEstimateArabicHours, &g)) {
    minutes = hours_to_minutes(g[1]);
  } else if (take(work, kEstimateArabicMinutes, &g)) {
    minutes = text_to_int(g[1], 0);
  } else if (quickadd_take_word(work, "نص ساعة") || quickadd_take_word(work, "نصف ساعة")) {
    // The half-hour phrases contain the word for an hour, so they are tried before that word;
    // otherwise the half would be left in the title.
    minutes = 30;
  } else if (quickadd_take_word(work, "ساعتين")) {
    minutes = 120;
  } else if (quickadd_take_word(work, "ساعة")) {
    minutes = 60;
  }
  // At most one day: "30 hours" becomes 1440.
  return std::clamp(minutes, 0, 1440);
}

// Only the first three letters count, so "Sept" and "September" both give 9. An unknown word gives
// 0, which quickadd_day_from_dmy refuses.
int quickadd_month_number(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string head = text_lower(word.substr(0, 3));
  for (int i = 0; i < 12; ++i)
    if (head == kMonths[i]) return i + 1;
  return 0;
}

// A year of 0 means none was typed. Returns -1 for a date that doesn't exist.
int quickadd_day_from_dmy(int day, int month, int year, int today) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return -1;
  int today_year = 0, today_month = 0, today_day = 0;
  day_to_civil(today, today_year, today_month, today_day);
  // The date in that year, or -1 when it doesn't exist (31 April, or 29
  // February of a year that isn't a leap year).
  const auto exact = [&](int y) {
    // Converting to a day number and back shows whether the date is real: if another day or month
    // comes back, it wasn't.
    const int x = day_from_civil(y, month, day);
    int yy = 0, mm = 0, dd = 0;
    day_to_civil(x, yy, mm, dd);
    return mm == month && dd == day ? x : -1;
  };
  // Years of one or two digits belong to this century: 27 is read as 2027.
  const int x = exact(year >= 100 ? year : year >= 1 ? 2000 + year : today_year);
  // A typed year is respected even when the date has passed. Without one, a past date moves to
  // next year: on 10 March, 5 March means the one a year on.
  if (x < 0 || year > 0 || x >= today) return x;
  return exact(today_year + 1);
}

// The next day with this weekday, today included. If today is weekday 3, asking for 5 gives two
// days on, 1 gives five days on and 3 gives today.
int quickadd_this_weekday(int today, int weekday) {
  const int d = day_weekday(today);
  return weekday >= d ? today - d + weekday : today + (weekday - d + 7);
}

namespace {

// The first weekday w after today; a week on when today is w.
int next_weekday_after(int today, int w) {
  // Adding 7 before the remainder keeps it from going negative: from weekday 3 to 1 it is (1 - 3 +
  // 7) % 7 = 5.
  const int r = (w - day_weekday(today) + 7) % 7;
  return today + (r == 0 ? 7 : r);
}

// Returns at the first form found, so one date is cut and further ones stay in the title. A date
// that matches a form but doesn't exist is cut too and gives -1, as when nothing matched.
int english_due_day(std::string& work, int today) {
  std::vector<std::string> g;
  if (take(work, kDueIso, &g)) {
    int day = -1;
    return day_parse(g[1] + "-" + g[2] + "-" + g[3], day) ? day : -1;
  }
  // Slashes are read with the day first: 5/3 is 5 March.
  if (take(work, kDueSlashes, &g))
    return quickadd_day_from_dmy(text_to_int(g[1], 0), text_to_int(g[2], 0), text_to_int(g[3], 0), today);
  if (take(work, kDueDayMonth, &g))
    return quickadd_day_from_dmy(text_to_int(g[1], 0), quickadd_month_number(g[2]), text_to_int(g[3], 0), today);
  if (take(work, kDueMonthDay, &g))
    return quickadd_day_from_dmy(text_to_int(g[2], 0), quickadd_month_number(g[1]), text_to_int(g[3], 0), today);
  // Tried before "tomorrow", which would otherwise match the end of this phrase and leave "day
  // after" in the text.
  if (take(work, kDueAfterTomorrow)) return today + 2;
  if (take(work, kDueToday)) return today;
  if (take(work, kDueTomorrow)) return today + 1;
  if (take(work, kDueIn, &g)) {
    const std::string n_text = text_lower(g[1]);
    const int n = n_text == "a" || n_text == "one" ? 1
                  : n_text == "two"                ? 2
                  : n_text == "three"              ? 3
                                                   : text_to_int(n_text, 0);
    // The prefix test covers "week" and "weeks": "in two weeks" gives 14 days on.
    return today + (text_lower(g[2]).rfind("week", 0) == 0 ? 7 * n : n);
  }
  if (take(work, kDueNextWeek)) return today + 7;
  if (take(work, kDueEndOfMonth)) {
    int y = 0, m = 0, d = 0;
    day_to_civil(today, y, m, d);
    // The last day of a month is the day before the first of the next, which spares a table of
    // month lengths. December goes on to January of the next year.
    return (m == 12 ? day_from_civil(y + 1, 1, 1) : day_from_civil(y, m + 1, 1)) - 1;
  }
  // Weekday 6 of the current week, which is today when the week is on its last day.
  if (take(work, kDueEndOfWeek)) return today - day_weekday(today) + 6;
  if (take(work, kDueWeekday, &g)) {
    const int w = timetable_parse_weekday(g[2]);
    const std::string q = text_lower(text_trim(g[1]));
    // "next" means the week after this one, not the nearest such day. From weekday 3, "next" with
    // weekday 4 is eight days on, while the bare name is one day on.
    if (q == "next") return today - day_weekday(today) + w + 7;
    if (q == "this") return quickadd_this_weekday(today, w);
    return next_weekday_after(today, w);
  }
  return -1;
}

// Takes at most one word, the first in the list that is found, so the order of the list matters.
bool take_any_word(std::string& work, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (quickadd_take_word(work, w)) return true;
  return false;
}

// The Arabic counterpart of english_due_day, with the same results for the same meanings. The
// phrases for two days ahead come first because some of them contain a word for tomorrow.
int arabic_due_day(std::string& work, int today) {
  std::vector<std::string> g;
  if (take_any_word(work, {"بعد بكرة", "بعد بكره", "بعد غد", "بعد غدا"})) return today + 2;
  if (take(work, kDueArabicAfterDays, &g)) return today + text_to_int(g[1], 0);
  if (take_any_word(work, {"اليوم", "الليلة"})) return today;
  if (take_any_word(work, {"بكرة", "بكره", "غداً", "غدا", "باكر"})) return today + 1;
  if (take_any_word(work, {"الأسبوع الجاي", "الاسبوع الجاي", "الأسبوع القادم", "الاسبوع القادم"})) return today + 7;
  static constexpr std::string_view kWeekdays[] = {"الاثنين", "الإثنين", "الثلاثاء", "الأربعاء", "الاربعاء",
                                                   "الخميس",  "الجمعة",  "السبت",    "الأحد",    "الاحد"};
  for (std::string_view name : kWeekdays) {
    const int w = timetable_parse_weekday(name);
    int day = -1;
    // The name with a word for "next" is tried before the bare name, which would match inside the
    // phrase and leave that word in the title.
    if (take_any_word(work, {std::string(name) + " الجاي", std::string(name) + " القادم"})) {
      day = today + 7 - day_weekday(today) + w;
    } else if (quickadd_take_word(work, name)) {
      day = next_weekday_after(today, w);
    }
    if (day < 0) continue;
    // Once a weekday is found, the word for "day" that often goes with it is cut as well, so it
    // doesn't stay in the title.
    quickadd_take_word(work, "يوم");
    return day;
  }
  return -1;
}

}  // namespace

// The Arabic forms are tried only when the English ones gave no day.
int quickadd_read_due_day(std::string& work, int today) {
  const int day = english_due_day(work, today);
  return day >= 0 ? day : arabic_due_day(work, today);
}

// Sets the due minute in the draft, and the day too if none was read, so it has to run after
// quickadd_read_due_day. With no valid time the draft is left alone.
void quickadd_read_due_time(std::string& work, std::string_view line, int today, TaskDraft& draft) {
  std::vector<std::string> g;
  int minute = -1;
  // Tried first because the other two forms would take the "5:30" of "5:30 pm" or the "at 5" of
  // "at 5 pm", losing the half of the day.
  if (take(work, kTimeAmPm, &g)) {
    const int h = text_to_int(g[1], 0);
    const int m = text_to_int(g[2], 0);
    const bool pm = g[3][0] == 'p' || g[3][0] == 'P';
    // 12 counts as 0 before the half day is added: 12 am is 0, 12 pm is 720 and 1:30 pm is 810. An
    // hour such as 13 pm is cut from the text but sets no time.
    if (h >= 1 && h <= 12 && m < 60) minute = ((h < 12 ? h : 0) + (pm ? 12 : 0)) * 60 + m;
  } else if (take(work, kTime24, &g)) {
    minute = text_to_int(g[1], 0) * 60 + text_to_int(g[2], 0);
  } else if (take(work, kTimeAt, &g)) {
    const int h = text_to_int(g[1], 0);
    // A bare hour from 1 to 6 is taken as afternoon: "at 5" is 17:00, while "at 7" stays 07:00.
    if (h <= 23) minute = (h >= 1 && h <= 6 ? h + 12 : h) * 60;
  }
  if (minute < 0) return;
  draft.due_minute = minute;
  // A time without a day means today.
  if (draft.due_day < 0) draft.due_day = today;
  // Looks at the original line, since "tonight" has been cut from work as a due day by now.
  // "tonight at 9" moves from 540 to 1260, which is 21:00.
  if (minute < 720 && text_lower(line).find("tonight") != std::string::npos) draft.due_minute = minute + 720;
}

// ---------------------------------------------------------------------------
// [SECTION] Courses and projects

namespace {

// Lets a name typed without its blanks match, which helps because an unquoted marker ends at the
// first blank.
std::string without_blanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

bool begins_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether n stands in h as a whole word: the bytes around it are neither
// ASCII letters or digits nor part of a non-ASCII character.
bool has_word(std::string_view h, std::string_view n) {
  const auto boundary = [](unsigned char c) {
    return c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  };
  // Moves on by one byte after a failed hit, so for "art" in "smart art" the second place is
  // found. n must not be empty.
  for (size_t at = h.find(n); at != std::string_view::npos; at = h.find(n, at + 1)) {
    const size_t end = at + n.size();
    if ((at == 0 || boundary(static_cast<unsigned char>(h[at - 1]))) &&
        (end == h.size() || boundary(static_cast<unsigned char>(h[end]))))
      return true;
  }
  return false;
}

}  // namespace

// Makes "Linear Algebra" in quotes and Linear_Algebra the same text, the two ways to write a name
// with blanks after a marker.
std::string quickadd_token_text(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', ' ');
  return text_trim(out);
}

// An exact name, code or name without blanks wins at once, even after earlier partial hits.
// Otherwise the text must begin the name of exactly one course: "math" finds neither of "Math 1"
// and "Math 2". Returns nullptr when there is no clear answer.
json* quickadd_find_course(Store& s, std::string_view text) {
  const std::string k = text_lower(text_trim(text));
  if (k.empty()) return nullptr;
  json* candidate = nullptr;
  int candidates = 0;
  for (json* course : store_list(s, "subjects")) {
    const std::string name = text_lower(json_get_string(*course, "name"));
    const std::string squeezed = without_blanks(name);
    if (name == k || text_lower(json_get_string(*course, "code")) == k || squeezed == k) return course;
    if (begins_with(name, k) || begins_with(squeezed, k)) {
      candidate = course;
      ++candidates;
    }
  }
  return candidates == 1 ? candidate : nullptr;
}

// Matches like quickadd_find_course, but among unfinished projects, and only those of the given
// course unless subject_id is empty. The text must not be blank, as every title begins with an
// empty one; quickadd_parse checks that first.
json* quickadd_find_project(Store& s, std::string_view text, std::string_view subject_id) {
  const std::string k = text_lower(text_trim(text));
  json* candidate = nullptr;
  int candidates = 0;
  for (json* project : store_list(s, "projects")) {
    if (json_get_bool(*project, "done", false)) continue;
    if (!subject_id.empty() && json_get_string(*project, "subject_id") != subject_id) continue;
    const std::string title = text_lower(json_get_string(*project, "title"));
    const std::string squeezed = without_blanks(title);
    if (title == k || squeezed == k) return project;
    if (begins_with(title, k) || begins_with(squeezed, k)) {
      candidate = project;
      ++candidates;
    }
  }
  return candidates == 1 ? candidate : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Parse and apply

namespace {

constexpr size_t kMaxSubtasks = 50;
constexpr size_t kMaxTitleBytes = 300;

// Small words cut from the ends of the title, in this order.
const std::vector<std::string_view>& quickadd_filler_words() {
  static const std::vector<std::string_view> words = {
      "by",  "on",  "due", "at", "for", "before", "until", "till",  "in",
      "from", "قبل", "يوم", "في", "لحد", "الساعة", "خلال",  "بتاريخ",
  };
  return words;
}

// "Essay: intro; body" -> subtasks intro, body; the work text keeps what
// stands before the first colon and blank, when a semicolon follows it.
void take_subtasks(std::string& work, std::vector<std::string>& subtasks) {
  // The blank after the colon is required, so a time such as 10:30 doesn't split the line.
  const size_t colon = work.find(": ");
  if (colon == std::string::npos || work.find(';', colon + 1) == std::string::npos) return;
  std::string_view rest = std::string_view(work).substr(colon + 1);
  while (true) {
    const size_t semi = rest.find(';');
    // Copied out of work, because rest is only a view of it and the resize below cuts that part
    // away. Without a further semicolon the piece runs to the end.
    const std::string piece = text_trim(rest.substr(0, semi));
    // Empty pieces, as from ";;", and those beyond the limit are dropped.
    if (!piece.empty() && subtasks.size() < kMaxSubtasks) subtasks.push_back(piece);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  work.resize(colon);
  work += ' ';
}

// Stricter than quickadd_find_course, which also accepts the beginning of a name: the tag must be
// the whole code or name. With a course "Math 101", #math finds it there but stays a tag unless it
// is also the code. course is written only on success.
bool is_tag_course(Store& s, std::string_view tag, json*& course) {
  json* k = quickadd_find_course(s, quickadd_token_text(tag));
  if (!k) return false;
  const std::string lower_tag = text_lower(tag);
  if (text_lower(json_get_string(*k, "code")) != lower_tag &&
      text_lower(json_get_string(*k, "name")) != text_lower(quickadd_token_text(tag)))
    return false;
  course = k;
  return true;
}

// Tags are taken one by one from the end of the text. Cutting the last match
// leaves every match before it as it was, so one pass over the matches, last
// first, takes them as repeated takes would.
void take_tags(Store& s, std::string& work, json*& course, std::vector<std::string>& tags) {
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<std::string> found;
  for_each_match(work, pattern(kTagMarker), [&](const Found& f) {
    spans.emplace_back(f.start, f.end);
    // Copied at once, since the views would be lost with the first change to work.
    found.emplace_back(f.groups[1].data(), f.groups[1].size());
  });
  std::unordered_set<std::string> held;
  for (size_t i = spans.size(); i-- > 0;) {
    work.replace(spans[i].first, spans[i].second - spans[i].first, " ");
    // Only while no course is known: the last tag naming one sets it and isn't kept as a tag.
    // Further tags, even course names, stay tags.
    if (!course && is_tag_course(s, found[i], course)) continue;
    // Duplicates are dropped, and the result runs from the end of the line to its start: "#a #b
    // #a" gives a, b.
    if (held.insert(found[i]).second) tags.push_back(found[i]);
  }
}

// Finds a course mentioned in plain words; the longest name or code wins, so "Physics Lab" beats
// "Physics". The text isn't changed, so the name stays in the title.
json* course_by_words(Store& s, std::string_view work) {
  const std::string h = " " + text_lower(work) + " ";
  json* best = nullptr;
  size_t best_size = 0;
  for (json* course : store_list(s, "subjects")) {
    for (const char* key : {"name", "code"}) {
      const std::string n = text_lower(text_trim(json_get_string(*course, key)));
      // Names under three bytes are passed over, as they would too easily match ordinary words. At
      // equal length the first one found stays.
      if (n.size() < 3 || n.size() <= best_size || !has_word(h, n)) continue;
      best = course;
      best_size = n.size();
    }
  }
  return best;
}

bool ends_with_nocase(std::string_view s, std::string_view w) {
  return s.size() >= w.size() && text_equal_nocase(s.substr(s.size() - w.size()), w);
}

// Strips separators and filler words from the ends until nothing changes,
// then squeezes runs of blanks.
std::string clean_title(std::string_view t) {
  static constexpr std::string_view kTrailing = ",-.:;";
  // Lacks the full stop of the trailing set, so a title that begins with one, such as ".5 credit
  // form", keeps it.
  static constexpr std::string_view kLeading = ",-:;";
  // Cutting one word can expose another: "Essay due by" loses "by" in the first round and "due" in
  // the second.
  for (bool changed = true; changed;) {
    changed = false;
    t = trim_view(t);
    while (!t.empty() && kTrailing.find(t.back()) != std::string_view::npos) {
      t.remove_suffix(1);
      changed = true;
    }
    while (!t.empty() && kLeading.find(t.front()) != std::string_view::npos) {
      t.remove_prefix(1);
      changed = true;
    }
    t = trim_view(t);
    for (std::string_view w : quickadd_filler_words()) {
      const std::string_view l = t;  // both checks look at the title as it was before this word
      // The word must be shorter than the title. This leaves a title that is only "by" alone and
      // keeps both index checks below in range.
      if (w.size() >= l.size()) continue;
      if (ends_with_nocase(l, w) && l[l.size() - w.size() - 1] == ' ') {
        t.remove_suffix(w.size());
        changed = true;
      }
      // "in" is cut only from the end; at the start it may belong to the title.
      if (w != "in" && text_equal_nocase(l.substr(0, w.size()), w) && l[w.size()] == ' ') {
        t.remove_prefix(w.size());
        changed = true;
      }
    }
  }
  std::string out;
  out.reserve(t.size());
  for (char c : t)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Lists what was understood from the line, in words to show the student. Priority 3, the normal
// one, isn't mentioned.
void fill_parts(Store& s, QuickAddResult& r, int today) {
  const TaskDraft& d = r.draft;
  if (!d.subject_id.empty()) {
    r.parts.push_back("Course: " + records_subject_name(s, d.subject_id));
  } else if (!r.unmatched_course.empty()) {
    r.parts.push_back("Course: no course called \"" + r.unmatched_course + "\" - left without one");
  }
  if (const json* p = d.project_id.empty() ? nullptr : store_get(s, "projects", d.project_id))
    r.parts.push_back("Project: " + json_get_string(*p, "title"));
  if (!r.new_project_title.empty()) r.parts.push_back("Project: " + r.new_project_title + " (new)");
  if (d.due_day >= 0) {
    std::string due = "Due: " + plan_day_label(d.due_day, today);
    if (d.due_minute >= 0) due += " at " + time_hhmm_from_minutes(d.due_minute);
    r.parts.push_back(due);
  }
  if (d.minutes > 0) r.parts.push_back("Estimate: " + plan_format_minutes(d.minutes));
  if (d.priority != 3) r.parts.push_back(std::string("Priority: ") + task_priority_label(d.priority));
  if (!d.tags.empty()) {
    std::string tags = "Tags: ";
    for (size_t i = 0; i < d.tags.size(); ++i) tags += (i ? ", #" : "#") + d.tags[i];
    r.parts.push_back(tags);
  }
  if (!r.subtasks.empty()) r.parts.push_back("Subtasks: " + std::to_string(r.subtasks.size()));
}

}  // namespace

// Reads a line into a draft without changing the store. Each step cuts what it recognises from the
// work text, and what is left becomes the title, so the order of the steps decides who gets a
// word.
QuickAddResult quickadd_parse(Store& s, std::string_view line, int today) {
  QuickAddResult r;
  TaskDraft& d = r.draft;
  std::string work = quickadd_work_text(line);
  // Runs first so that the list after the colon is out of the way: dates and markers in it stay in
  // the subtasks and aren't read as the task's own.
  take_subtasks(work, r.subtasks);

  static constexpr std::pair<PatternId, int> kPriorities[] = {
      {kPriority1, 1}, {kPriority1Word, 1}, {kPriority2, 2}, {kPriority4, 4}, {kPriority3, 3}};
  // The order decides when a line has several: with "p4 p1" priority 1 wins, and "p4" stays in the
  // title.
  for (const auto& [id, priority] : kPriorities) {
    if (!take(work, id)) continue;
    d.priority = priority;
    break;
  }
  // There is no break here, so each of these words is cut, and one of them overrides a marker
  // found above.
  for (std::string_view urgent : {"عاجل", "مستعجل", "ضروري"})
    if (quickadd_take_word(work, urgent)) d.priority = 1;

  std::vector<std::string> g;
  json* course = nullptr;
  if (take(work, kCourseMarker, &g)) {
    const std::string c = quickadd_token_text(g[1]);
    course = quickadd_find_course(s, c);
    if (!course) r.unmatched_course = c;
  }
  // After the course marker, so a tag can supply the course only when the marker found none.
  take_tags(s, work, course, d.tags);
  std::string project_text;
  if (take(work, kProjectMarker, &g)) project_text = quickadd_token_text(g[1]);

  d.minutes = quickadd_read_estimate(work);
  d.due_day = quickadd_read_due_day(work, today);
  quickadd_read_due_time(work, line, today, d);

  // Last resort, once dates and times are cut, so their words can't be taken for a course name.
  if (!course) course = course_by_words(s, work);
  if (course) d.subject_id = json_get_string(*course, "id");

  if (!project_text.empty()) {
    json* p = quickadd_find_project(s, project_text, d.subject_id);
    // A project of the task's own course is preferred, but one elsewhere is accepted before a new
    // one is proposed. The task then keeps its own course.
    if (!p && !d.subject_id.empty()) p = quickadd_find_project(s, project_text, "");
    if (p) {
      d.project_id = json_get_string(*p, "id");
      if (d.subject_id.empty()) d.subject_id = json_get_string(*p, "subject_id");
    } else {
      // Only the title is noted here; quickadd_apply creates the project.
      r.new_project_title = project_text;
    }
  }

  std::string title = clean_title(work);
  // A line such as ": intro; body" has no title of its own, so "intro" becomes the title and
  // "body" the only subtask.
  if (title.empty() && !r.subtasks.empty()) {
    title = r.subtasks.front();
    r.subtasks.erase(r.subtasks.begin());
  }
  if (title.size() > kMaxTitleBytes) title = text_one_line(title, kMaxTitleBytes);
  if (title.empty()) {
    r.error = "What's the task? Type a few words about it (dates and times on their own aren't a task).";
    return r;
  }
  d.title = title;
  fill_parts(s, r, today);
  return r;
}

// Stores a parsed line and returns the new task's id, or an empty string when the parse had
// failed.
std::string quickadd_apply(Store& s, const QuickAddResult& result) {
  if (!result.error.empty()) return "";
  TaskDraft d = result.draft;
  // The project has to exist before the task, which stores its id.
  if (!result.new_project_title.empty() && d.project_id.empty())
    d.project_id = json_get_string(task_create_project(s, result.new_project_title, d.subject_id, -1), "id");
  const std::string id = json_get_string(task_create(s, d), "id");
  for (const std::string& title : result.subtasks) {
    // Subtasks take over only the due day and priority; the estimate, tags and clock time stay
    // with the parent.
    TaskDraft sub;
    sub.title = title;
    sub.parent_id = id;
    sub.due_day = d.due_day;
    sub.priority = d.priority;
    task_create(s, sub);
  }
  return id;
}
