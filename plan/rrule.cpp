// Repeat rules: parsing RRULE text, expanding it into days, describing it.
// Rule text comes from calendar files and servers: every step is bounded.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/timeid.h"
#include "plan/events.h"

namespace {

// Roughly 1,095 years of days. The walk goes day by day, so this bounds a rule that rarely or
// never matches.
constexpr int64_t kMaxDaysExamined = 400000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// True when the whole text is a base-10 integer (leading blanks and a sign
// allowed); the value saturates at the limits of int.
bool whole_int(std::string_view s, int& out) {
  // Leaves out untouched on failure. "-1" gives -1, while "", "+" and "3x" fail.
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // The cap at 2^40 keeps the next multiplication by ten inside 64 bits however many digits
    // follow, and is still far beyond int, so the final clamp saturates correctly.
    v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t{1} << 40);
  }
  v = neg ? -v : v;
  out = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
  return true;
}

// Empty pieces are passed on too: "a;;b" gives three, and an empty text gives one empty piece. The
// pieces are views into the text, not copies.
template <class Fn>
void for_each_piece(std::string_view text, char sep, Fn fn) {
  size_t from = 0;
  for (;;) {
    size_t at = text.find(sep, from);
    if (at == std::string_view::npos) {
      fn(text.substr(from));
      return;
    }
    fn(text.substr(from, at - from));
    from = at + 1;
  }
}

int weekday_of_code(std::string_view code) {
  static constexpr std::string_view kCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int i = 0; i < 7; ++i)
    if (code == kCodes[i]) return i;
  return -1;
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// C++ remainders take the sign of the dividend; this one stays in 0..b-1, so days before 1970 get
// a proper weekday: day -4 gives floor_mod(-1, 7) = 6, a Sunday.
int64_t floor_mod(int64_t a, int64_t b) {
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

int weekday_of(int64_t day) { return static_cast<int>(floor_mod(day + 3, 7)); }  // 1970-01-01 was a Thursday

enum class Freq { daily, weekly, monthly, yearly };

// The rule as bit masks, so that each examined day costs the same however
// long the rule's lists are.
struct Matcher {
  Freq freq = Freq::daily;
  int64_t interval = 1;
  int64_t start = 0;
  int64_t start_year = 0;
  int start_month = 1, start_mday = 1, start_weekday = 0;
  bool has_bymonth = false, has_byday = false, has_bymonthday = false;
  uint32_t months = 0;  // bit m for month m
  uint32_t weekdays = 0;  // bit w for any BYDAY entry on weekday w
  uint32_t every_weekday = 0;  // bit w for BYDAY entries without ordinal
  uint32_t nth[7] = {};  // bit k: the k-th weekday w of the month
  uint32_t nth_last[7] = {};  // bit k: the k-th last weekday w of the month
  uint64_t mdays = 0;  // bit t: BYMONTHDAY t
  uint64_t mdays_last = 0;  // bit k: BYMONTHDAY -k
};

// Anything unknown becomes daily, so callers check the rule's valid flag first.
Freq freq_of(const std::string& f) {
  if (f == "WEEKLY") return Freq::weekly;
  if (f == "MONTHLY") return Freq::monthly;
  if (f == "YEARLY") return Freq::yearly;
  return Freq::daily;
}

Matcher matcher_make(const RepeatRule& r, int start) {
  Matcher m;
  m.freq = freq_of(r.freq);
  m.interval = r.interval;
  m.start = start;
  int y = 0;
  day_to_civil(start, y, m.start_month, m.start_mday);
  m.start_year = y;
  m.start_weekday = weekday_of(start);
  m.has_bymonth = !r.bymonth.empty();
  m.has_byday = !r.byday.empty();
  m.has_bymonthday = !r.bymonthday.empty();
  // The shifts rely on the ranges the parser enforces: months 1..12, weekdays 0..6, month days
  // 1..31 from either end.
  for (int month : r.bymonth) m.months |= 1u << month;
  for (const RepeatRuleDay& d : r.byday) {
    m.weekdays |= 1u << d.weekday;
    if (d.ordinal == 0) m.every_weekday |= 1u << d.weekday;
    if (d.ordinal >= 1 && d.ordinal <= 5) m.nth[d.weekday] |= 1u << d.ordinal;
    if (d.ordinal <= -1 && d.ordinal >= -5) m.nth_last[d.weekday] |= 1u << -d.ordinal;
  }
  for (int v : r.bymonthday) {
    if (v > 0) m.mdays |= uint64_t{1} << v;
    else m.mdays_last |= uint64_t{1} << -v;
  }
  return m;
}

// A day as the walk sees it.
struct WalkDay {
  int64_t day;
  int64_t year;
  int month, mday, weekday, month_len;
};

bool month_day_test(const Matcher& m, const WalkDay& d) {
  // Each day has a number from the front and one from the end. The 28th of a 30-day month is 30 +
  // 1 - 28 = 3 from the end, so BYMONTHDAY -3 hits it.
  if (m.has_bymonthday)
    return ((m.mdays >> d.mday) & 1) || ((m.mdays_last >> (d.month_len + 1 - d.mday)) & 1);
  // The 15th is the third of its weekday, 14 / 7 + 1. In a 31-day month the 25th is the last of
  // its weekday, 6 / 7 + 1 = 1, and the 24th the second last.
  if (m.has_byday) {
    return ((m.every_weekday >> d.weekday) & 1) || ((m.nth[d.weekday] >> ((d.mday - 1) / 7 + 1)) & 1) ||
           ((m.nth_last[d.weekday] >> ((d.month_len - d.mday) / 7 + 1)) & 1);
  }
  // With neither list the start's day of the month repeats. A start on the 31st therefore skips
  // shorter months, and one on 29 February matches only in leap years under a yearly rule.
  return d.mday == m.start_mday;
}

// Whether a day after the start day matches the rule.
bool matches(const Matcher& m, const WalkDay& d) {
  // For a yearly rule BYMONTH takes the place of the start's month, so that case tests it itself.
  if (m.has_bymonth && m.freq != Freq::yearly && !((m.months >> d.month) & 1)) return false;
  switch (m.freq) {
    case Freq::daily:
      if ((d.day - m.start) % m.interval != 0) return false;
      if (m.has_byday && !((m.weekdays >> d.weekday) & 1)) return false;
      return !m.has_bymonthday || month_day_test(m, d);
    case Freq::weekly: {
      // Counts from Monday to Monday, so the interval applies to calendar weeks and not to
      // seven-day spans from the start. With interval 2 and a Wednesday start, the Monday five
      // days later is in week 1 and is skipped; the one twelve days later is in week 2.
      int64_t weeks = ((d.day - d.weekday) - (m.start - m.start_weekday)) / 7;
      if (weeks % m.interval != 0) return false;
      return m.has_byday ? ((m.weekdays >> d.weekday) & 1) != 0 : d.weekday == m.start_weekday;
    }
    case Freq::monthly:
      // Months are counted across years: from November to the next February is 12 + 2 - 11 = 3,
      // which fits an interval of 3.
      if (((d.year - m.start_year) * 12 + d.month - m.start_month) % m.interval != 0) return false;
      return month_day_test(m, d);
    case Freq::yearly:
      if ((d.year - m.start_year) % m.interval != 0) return false;
      if (m.has_bymonth ? !((m.months >> d.month) & 1) : d.month != m.start_month) return false;
      return month_day_test(m, d);
  }
  return false;
}

// The first day worth examining for a rule without COUNT whose start lies
// before the range: at least one whole period before `first`.
int64_t skip_ahead(const RepeatRule& r, int64_t start, int64_t first) {
  const int64_t gap = first - start;
  switch (freq_of(r.freq)) {
    case Freq::daily:
      // The landing day must stay in step with the start: start 100, first 110 and interval 3 give
      // 109.
      return start + gap - gap % r.interval;
    case Freq::weekly: {
      int64_t q = gap / (7 * int64_t{r.interval});
      // Goes back one period from the last in-step day. A gap of 30 days with interval 1 gives q =
      // 4 and lands 21 days after the start.
      return q >= 2 ? start + (q - 1) * 7 * r.interval : start;
    }
    case Freq::monthly:
    case Freq::yearly: {
      const int64_t period = freq_of(r.freq) == Freq::monthly ? r.interval : 12 * int64_t{r.interval};
      int ys = 0, ms = 0, ds = 0, yf = 0, mf = 0, df = 0;
      day_to_civil(static_cast<int>(start), ys, ms, ds);
      day_to_civil(static_cast<int>(first), yf, mf, df);
      const int64_t months = (int64_t{yf} - ys) * 12 + mf - ms;
      // Whole periods only, less one, and never before the start's month. With 25 months between
      // and an interval of 2 this is 25 - 1 - 2 = 22.
      const int64_t k = std::max<int64_t>(months - months % period - period, 0);
      // A zero-based month index, so that division gives the years to add: November plus 22 months
      // is 10 + 22 = 32, two years on in September.
      const int64_t index = ms - 1 + k;
      const int64_t month_start = day_from_civil(static_cast<int>(ys + index / 12), static_cast<int>(index % 12 + 1), 1);
      // The first of the month can lie before the start when k is 0, and the walk must not begin
      // there.
      return std::max(start, month_start);
    }
  }
  return start;
}

}  // namespace

std::vector<std::string> cal_split_text(std::string_view text, char sep) {
  std::vector<std::string> out;
  for_each_piece(text, sep, [&](std::string_view piece) { out.emplace_back(piece); });
  return out;
}

// Unreadable parts are dropped or fall back to a default, and unknown keys are ignored; only FREQ
// decides whether the rule is valid. A repeated list key adds to its list, while a repeated FREQ
// replaces the earlier one.
RepeatRule event_parse_rrule(std::string_view text) {
  RepeatRule r;
  text = trim_view(text);
  if (text.substr(0, 6) == "RRULE:") text.remove_prefix(6);
  for_each_piece(text, ';', [&](std::string_view piece) {
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return;
    const std::string key = upper(piece.substr(0, eq));
    const std::string_view value = piece.substr(eq + 1);
    int n = 0;
    if (key == "FREQ") {
      r.freq = upper(value);
    } else if (key == "INTERVAL") {
      // At least 1, because the matcher and skip_ahead divide by it.
      r.interval = whole_int(value, n) && n >= 1 ? std::min(n, 1000) : 1;
    } else if (key == "COUNT") {
      // Zero stands for no limit, which is also the fallback for unreadable text.
      r.count = whole_int(value, n) && n >= 0 ? n : 0;
    } else if (key == "UNTIL") {
      int y = 0, m = 0, d = 0;
      // Reads only the leading year, month and day digits; a time after them, as in
      // 20250630T120000Z, is ignored.
      if (value.size() >= 8 && whole_int(value.substr(0, 4), y) && whole_int(value.substr(4, 2), m) &&
          whole_int(value.substr(6, 2), d))
        r.until = day_from_civil(y, m, d);
    } else if (key == "BYDAY") {
      for_each_piece(value, ',', [&](std::string_view raw) {
        const std::string item = upper(trim_view(raw));
        if (item.size() < 2) return;
        // The weekday is the last two letters and whatever stands before it is the ordinal: "-1FR"
        // gives -1 and 4, while "MO" keeps ordinal 0, meaning every Monday.
        const int weekday = weekday_of_code(std::string_view(item).substr(item.size() - 2));
        if (weekday < 0) return;
        int ordinal = 0;
        if (item.size() > 2 && !whole_int(std::string_view(item).substr(0, item.size() - 2), ordinal)) return;
        r.byday.push_back({ordinal, weekday});
      });
    } else if (key == "BYMONTHDAY") {
      for_each_piece(value, ',', [&](std::string_view raw) {
        int v = 0;
        if (whole_int(trim_view(raw), v) && v >= -31 && v <= 31 && v != 0) r.bymonthday.push_back(v);
      });
    } else if (key == "BYMONTH") {
      for_each_piece(value, ',', [&](std::string_view raw) {
        int v = 0;
        if (whole_int(trim_view(raw), v) && v >= 1 && v <= 12) r.bymonth.push_back(v);
      });
    }
  });
  r.valid = r.freq == "DAILY" || r.freq == "WEEKLY" || r.freq == "MONTHLY" || r.freq == "YEARLY";
  return r;
}

bool event_rrule_valid(std::string_view text) { return event_parse_rrule(text).valid; }

// Gives the days in ascending order, with first and last both included.
std::vector<int> event_expand_days(std::string_view rule, int start, int first, int last,
                                   const std::vector<int>& exdates) {
  std::vector<int> out;
  if (last < first) return out;
  const RepeatRule r = event_parse_rrule(rule);
  std::vector<int> excluded(exdates);
  std::sort(excluded.begin(), excluded.end());
  auto is_excluded = [&](int64_t d) { return std::binary_search(excluded.begin(), excluded.end(), d); };

  if (!r.valid) {
    // An event with an unreadable rule still takes place once, on its start day.
    if (first <= start && start <= last && !is_excluded(start)) out.push_back(start);
    return out;
  }
  // The UNTIL day itself still counts. An UNTIL before the walk's first day ends the work below
  // with an empty result.
  const int64_t end = r.until != kNoDay && r.until < last ? r.until : last;
  int64_t day = start;
  // A rule with COUNT has to be walked from its start, since the occurrences before the range use
  // up part of the count.
  if (r.count == 0 && start < first) day = skip_ahead(r, start, first);
  if (day > end) return out;

  const Matcher m = matcher_make(r, start);
  int y = 0;
  // The calendar fields are worked out once here and then stepped along with the day, which spares
  // a conversion for each examined day.
  WalkDay d{day, 0, 0, 0, weekday_of(day), 0};
  day_to_civil(static_cast<int>(day), y, d.month, d.mday);
  d.year = y;
  d.month_len = days_in_month(d.year, d.month);

  const int64_t stop = std::min(end, day + kMaxDaysExamined - 1);
  int64_t seen = 0;
  for (;;) {
    // The start day is an occurrence even when the rule's own lists don't match it.
    if (d.day == start || (d.day > start && matches(m, d))) {
      // Days before the range and excluded days are counted too: COUNT=3 with the second day
      // excluded gives two days, not a replacement third.
      if (r.count > 0 && seen >= r.count) break;
      ++seen;
      if (d.day >= first && !is_excluded(d.day)) out.push_back(static_cast<int>(d.day));
    }
    if (d.day >= stop) break;
    ++d.day;
    d.weekday = d.weekday == 6 ? 0 : d.weekday + 1;
    if (++d.mday > d.month_len) {
      d.mday = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
      }
      d.month_len = days_in_month(d.year, d.month);
    }
  }
  return out;
}

// FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR;COUNT=5 reads "every 2 months on last Fri, 5 times". An
// invalid rule gives an empty text.
std::string event_repeat_text(std::string_view rule) {
  const RepeatRule r = event_parse_rrule(rule);
  if (!r.valid) return {};
  static constexpr const char* kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const char* unit = r.freq == "DAILY" ? "day" : r.freq == "WEEKLY" ? "week" : r.freq == "MONTHLY" ? "month" : "year";
  std::string out = "every ";
  if (r.interval != 1) out += std::to_string(r.interval) + " ";
  out += unit;
  if (r.interval != 1) out += "s";
  if (!r.byday.empty()) {
    out += " on ";
    for (size_t i = 0; i < r.byday.size(); ++i) {
      if (i > 0) out += ", ";
      const int k = r.byday[i].ordinal;
      if (k == -1) out += "last ";
      else if (k == 1) out += "1st ";
      else if (k == 2) out += "2nd ";
      else if (k == 3) out += "3rd ";
      else if (k >= 4) out += std::to_string(k) + "th ";
      out += kNames[r.byday[i].weekday];
    }
  } else if (!r.bymonthday.empty()) {
    out += " on ";
    for (size_t i = 0; i < r.bymonthday.size(); ++i) {
      if (i > 0) out += ", ";
      out += r.bymonthday[i] == -1 ? std::string("the last day") : "day " + std::to_string(r.bymonthday[i]);
    }
  }
  if (r.count > 0) out += ", " + std::to_string(r.count) + " times";
  if (r.until != kNoDay) out += ", until " + day_to_text(r.until);
  return out;
}
