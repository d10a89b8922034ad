// iCalendar dates, date-times, UTC offsets and durations, and their move into
// local time through the text's own VTIMEZONEs or the zone database.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"
#include "plan/events.h"

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kMinuteMs = 60000;

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

IcsLocalTime local_of_instant(int64_t ms) {
  IcsLocalTime out;
  out.valid = true;
  out.day = day_from_ms(ms);
  out.minute = time_minute_of_day(ms);
  return out;
}

const std::string* parameter(const IcsProperty& property, const char* name) {
  const auto it = property.parameters.find(name);
  return it == property.parameters.end() ? nullptr : &it->second;
}

}  // namespace

IcsTime ics_parse_datetime(std::string_view value) {
  IcsTime out;
  const std::string text = text_trim(value);
  if (text.size() < 8) return out;
  const std::string date = text.substr(0, 8);
  int year = 0, month = 0, mday = 0;
  if (std::sscanf(date.c_str(), "%4d%2d%2d", &year, &month, &mday) != 3) return out;
  if (month < 1 || month > 12 || mday < 1 || mday > 31) return out;
  out.day = day_from_civil(year, month, mday);
  if (text.size() == 8) {
    out.valid = true;
    out.date_only = true;
    return out;
  }
  if (text[8] != 'T') return out;
  int hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str() + 9, "%2d%2d%2d", &hour, &minute, &second) < 2) return out;
  // 24:00 is the end of the day; any later time, or a signed one, is not a time.
  if (hour < 0 || minute < 0 || minute >= 60 || hour > 24 || (hour == 24 && minute > 0)) return out;
  out.minute = hour * 60 + minute;
  out.utc = text.back() == 'Z' || text.back() == 'z';
  out.valid = true;
  return out;
}

int32_t ics_parse_utc_offset(std::string_view value) {
  const std::string text = text_trim(value);
  if (text.size() < 5) return 0;
  for (size_t i = 1; i < 5; ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  const int total = hours * 60 + minutes;
  return text[0] == '-' ? -total : total;
}

namespace {

// The onset days of an observance's rule over a window. Every time of a text
// in the same zone asks for the same few windows, so the last expansions are
// kept per thread, keyed by what they were made from.
const std::vector<int>& rule_days(const IcsObservance& o, int first, int last) {
  struct Entry {
    std::string rule;
    int start = 0, first = 0, last = 0;
    std::vector<int> days;
  };
  constexpr size_t kKept = 16;
  thread_local std::vector<Entry> kept;
  thread_local size_t next = 0;
  kept.reserve(kKept);
  for (const Entry& e : kept)
    if (e.start == o.day && e.first == first && e.last == last && e.rule == o.rrule) return e.days;
  Entry e{o.rrule, o.day, first, last, event_expand_days(o.rrule, o.day, first, last, {})};
  if (kept.size() < kKept) {
    kept.push_back(std::move(e));
    return kept.back().days;
  }
  Entry& slot = kept[next];
  next = (next + 1) % kKept;
  slot = std::move(e);
  return slot.days;
}

// The offset of a zone's wall time `wall` (as if it were UTC): the offset at
// the wall time, then at the instant that offset gives. A wall time that a
// change a day either side skips or repeats takes the smaller offset of the
// two, so a repeated hour reads as its second occurrence and a skipped one
// with the offset before it, east and west of UTC alike.
template <class At>
bool wall_offset(int64_t wall, const At& at, int& offset) {
  int guess = 0;
  if (!at(wall, guess) || !at(wall - int64_t{guess} * kMinuteMs, offset)) return false;
  int before = 0, after = 0;
  if (!at(wall - kDayMs, before) || !at(wall + kDayMs, after) || before == after) return true;
  const int lo = std::min(before, after), hi = std::max(before, after);
  int got_lo = 0, got_hi = 0;
  if (!at(wall - int64_t{lo} * kMinuteMs, got_lo) || !at(wall - int64_t{hi} * kMinuteMs, got_hi)) return true;
  if ((got_lo == lo) == (got_hi == hi)) offset = lo;
  return true;
}

}  // namespace

int32_t ics_zone_offset_at(const std::vector<IcsObservance>& observances, int64_t ms) {
  if (observances.empty()) return 0;
  int year = 1970, month = 1, mday = 1;
  day_to_civil(static_cast<int>(floor_div(ms, kDayMs)), year, month, mday);
  const int first = day_from_civil(year - 1, 1, 1);
  const int last = day_from_civil(year + 1, 12, 31);
  const int64_t at = floor_div(ms, kMinuteMs);

  bool found = false;
  int64_t latest = std::numeric_limits<int64_t>::min();
  int32_t latest_offset = 0;
  int64_t earliest = std::numeric_limits<int64_t>::max();
  for (const IcsObservance& o : observances) {
    auto take = [&](int d) {
      const int64_t onset = int64_t{d} * 1440 + o.minute - o.offset_from;
      earliest = std::min(earliest, onset);
      if (onset <= at && (!found || onset > latest)) {
        found = true;
        latest = onset;
        latest_offset = o.offset_to;
      }
    };
    if (o.rrule.empty()) {
      take(o.day);
    } else {
      for (const int d : rule_days(o, first, last)) take(d);
    }
    for (const int d : o.rdates) take(d);
  }
  if (found) return latest_offset;
  // No onset in the window at all (a time long before the rules start): the
  // observances' own starts stand in, so the one that starts first answers.
  const bool none = earliest == std::numeric_limits<int64_t>::max();
  for (const IcsObservance& o : observances) {
    const int64_t onset = int64_t{o.day} * 1440 + o.minute - o.offset_from;
    if (none && onset <= at && (!found || onset > latest)) {
      found = true;
      latest = onset;
      latest_offset = o.offset_to;
    }
    if (none) earliest = std::min(earliest, onset);
  }
  if (found) return latest_offset;
  for (const IcsObservance& o : observances)
    if (int64_t{o.day} * 1440 + o.minute - o.offset_from == earliest) return o.offset_from;
  return observances.front().offset_from;
}

IcsLocalTime ics_to_local(const IcsProperty& property, const IcsZones& zones) {
  IcsLocalTime out;
  const IcsTime t = ics_parse_datetime(property.value);
  if (!t.valid) return out;
  const std::string* value_type = parameter(property, "VALUE");
  if (t.date_only || (value_type != nullptr && text_lower(*value_type) == "date")) {
    out.valid = true;
    out.all_day = true;
    out.day = t.day;
    return out;
  }
  const int64_t wall = int64_t{t.day} * kDayMs + int64_t{t.minute} * kMinuteMs;
  if (t.utc) return local_of_instant(wall);
  if (const std::string* tzid = parameter(property, "TZID")) {
    const auto zone = zones.find(*tzid);
    if (zone != zones.end() && !zone->second.empty()) {
      const auto at = [&](int64_t ms, int& offset) {
        offset = ics_zone_offset_at(zone->second, ms);
        return true;
      };
      int offset = 0;
      if (wall_offset(wall, at, offset)) return local_of_instant(wall - int64_t{offset} * kMinuteMs);
    }
    const auto at = [&](int64_t ms, int& offset) { return tz_offset_at(*tzid, ms, offset); };
    int offset = 0;
    if (wall_offset(wall, at, offset)) return local_of_instant(wall - int64_t{offset} * kMinuteMs);
  }
  out.valid = true;
  out.day = t.day;
  out.minute = t.minute;
  return out;
}

int32_t ics_duration_minutes(std::string_view value) {
  const std::string text = text_trim(value);
  size_t i = 0;
  int sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    sign = text[i] == '-' ? -1 : 1;
    ++i;
  }
  if (i >= text.size() || text[i] != 'P') return 0;
  // Capped so that no text of digits overflows; a year of weeks is far below.
  constexpr int64_t kCap = 1000000000;
  int64_t total = 0, number = 0;
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number = std::min(number * 10 + (c - '0'), kCap);
      continue;
    }
    const int64_t weight = c == 'W' ? 10080 : c == 'D' ? 1440 : c == 'H' ? 60 : c == 'M' ? 1 : 0;
    total = std::min(total + number * weight, kCap);
    number = 0;
  }
  return static_cast<int32_t>(sign * total);
}
