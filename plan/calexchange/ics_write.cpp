// The iCalendar writer: one VCALENDAR with an optional VTIMEZONE and one
// VEVENT per item, CRLF line ends, long lines folded at 75 octets.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"

namespace {

constexpr int64_t kDayMs = 86400000;

// Rounds down where plain division rounds toward zero, so for a positive b the rest a - q * b
// isn't negative. floor_div(-1, 86400000) is -1, which puts an instant just before 1970 on day -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Zone ids keep letters, digits and + - / _, at most 64 of them.
std::string clean_zone_id(std::string_view tzid) {
  // Spaces, colons, semicolons and quotes fall away, since the id goes unquoted into TZID
  // parameters, where they would end or split the value. An id with nothing left comes back empty,
  // which ics_write takes as no zone.
  std::string out;
  for (char c : tzid) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '/' || c == '_';
    if (keep) out += c;
    if (out.size() == 64) break;
  }
  return out;
}

// Values written as they are must not break the line.
std::string without_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// The sign is chosen apart from the hours because -30 / 60 is 0 and would lose it: -30 gives -0030
// and 330 gives +0530.
std::string offset_text(int minutes) {
  const int a = minutes < 0 ? -minutes : minutes;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
  return buf;
}

// The local wall time of an instant at a fixed offset.
std::string local_text_at(int64_t ms, int offset_minutes) {
  const int64_t local = ms + int64_t(offset_minutes) * 60000;
  const int64_t day = floor_div(local, kDayMs);
  const int minute = int((local - day * kDayMs) / 60000);
  return ics_local_time_text(int(day), minute);
}

void fixed_offset_zone(std::string& out, int offset) {
  out += "BEGIN:STANDARD\r\n";
  out += "DTSTART:19700101T000000\r\n";
  out += "TZOFFSETFROM:" + offset_text(offset) + "\r\n";
  out += "TZOFFSETTO:" + offset_text(offset) + "\r\n";
  out += "END:STANDARD\r\n";
}

// One STANDARD or DAYLIGHT part per kind of change (same offsets, same
// local minute of onset), its first onset as DTSTART and the others as
// RDATEs, so that readers taking one minute per part read each one right.
bool zone_changes(std::string& out, const std::string& zone, int64_t from_ms, int64_t to_ms) {
  int before = 0;
  std::vector<TzChange> changes;
  // Nothing has been written to out yet, so on false the caller can still put a fixed offset part
  // into the VTIMEZONE it has opened.
  if (!tz_changes_between(zone, from_ms, to_ms, before, changes)) return false;
  struct Part {
    bool daylight;
    int from, to, minute;
    std::vector<int64_t> onsets;
  };
  std::vector<Part> parts;
  for (const TzChange& c : changes) {
    if (c.offset_from == c.offset_to) continue;
    // iCalendar states an onset in the wall time before the change, so offset_from is added. A
    // change at 01:00 UTC from offset 60 to 0 starts at local minute 120 and is written as
    // T020000.
    const int64_t local = c.at_ms + int64_t(c.offset_from) * 60000;
    const int minute = int((local - floor_div(local, kDayMs) * kDayMs) / 60000);
    auto it = std::find_if(parts.begin(), parts.end(), [&](const Part& p) {
      return std::tie(p.daylight, p.from, p.to, p.minute) ==
             std::tie(c.daylight, c.offset_from, c.offset_to, minute);
    });
    if (it == parts.end()) {
      parts.push_back({c.daylight, c.offset_from, c.offset_to, minute, {}});
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = parts.end() - 1;
    }
    it->onsets.push_back(c.at_ms);
  }
  if (parts.empty()) {
    fixed_offset_zone(out, std::clamp(before, -840, 840));
    return true;
  }
  for (const Part& p : parts) {
    const char* name = p.daylight ? "DAYLIGHT" : "STANDARD";
    out += std::string("BEGIN:") + name + "\r\n";
    out += "DTSTART:" + local_text_at(p.onsets.front(), p.from) + "\r\n";
    out += "TZOFFSETFROM:" + offset_text(p.from) + "\r\n";
    out += "TZOFFSETTO:" + offset_text(p.to) + "\r\n";
    for (size_t i = 1; i < p.onsets.size(); ++i)
      out += "RDATE:" + local_text_at(p.onsets[i], p.from) + "\r\n";
    out += std::string("END:") + name + "\r\n";
  }
  return true;
}

int last_day_of(const IcsEvent& e) {
  return e.end_day == kNoDay ? e.day : std::max(e.day, e.end_day);
}

// The days the zone has to describe: the options' range and every item's
// days, so that both the written times and a series' occurrences in the
// range read back with the offset in force then.
void zone_range(const std::vector<IcsEvent>& events, const IcsExportOptions& options, int64_t& from_ms,
                int64_t& to_ms) {
  int64_t lo = std::min(options.from_day, options.to_day);
  int64_t hi = std::max(options.from_day, options.to_day);
  for (const IcsEvent& e : events) {
    lo = std::min<int64_t>(lo, e.day);
    hi = std::max<int64_t>(hi, last_day_of(e));
    for (int32_t d : e.exdates) {
      lo = std::min<int64_t>(lo, d);
      hi = std::max<int64_t>(hi, d);
    }
  }
  // A day on either side covers every offset a local day can have.
  from_ms = (lo - 1) * kDayMs;
  // hi + 1 is the midnight that closes the last day, so hi + 2 leaves one day more. For lo = hi =
  // 100 the range runs from the start of day 99 to the start of day 102.
  to_ms = (hi + 2) * kDayMs;
}

// The zone has to be the cleaned id that ics_write put into the VTIMEZONE, or the TZID parameters
// here would point at nothing. A negative e.start marks an all-day event.
void write_event(std::string& out, const IcsEvent& e, const std::string& zone, const std::string& stamp) {
  out += "BEGIN:VEVENT\r\n";
  out += ics_fold_line("UID:" + without_line_breaks(e.uid));
  out += "DTSTAMP:" + stamp + "\r\n";
  if (e.last_modified > 0) out += "LAST-MODIFIED:" + ics_utc_stamp(e.last_modified) + "\r\n";
  const int last = last_day_of(e);
  if (e.start < 0) {
    out += ics_time_property("DTSTART", e.day, -1, zone);
    // DTEND is exclusive for dates: an event on day 100 alone ends on day 101.
    out += ics_time_property("DTEND", last + 1, -1, zone);
  } else {
    out += ics_time_property("DTSTART", e.day, e.start, zone);
    out += ics_time_property("DTEND", last, e.end, zone);
  }
  // A rule is structured text, so escaping its semicolons and commas would break it; line breaks
  // alone are removed.
  const std::string rrule = without_line_breaks(e.rrule);
  if (!rrule.empty()) out += ics_fold_line("RRULE:" + rrule);
  if (!e.exdates.empty()) {
    // An excluded date has to match the form of DTSTART to cancel an occurrence: a bare date for
    // an all-day event, else the start minute on that day in the same zone.
    std::string line = "EXDATE";
    if (e.start < 0)
      line += ";VALUE=DATE:";
    else if (!zone.empty())
      line += ";TZID=" + zone + ":";
    else
      line += ":";
    for (size_t i = 0; i < e.exdates.size(); ++i) {
      if (i) line += ',';
      line += e.start < 0 ? ics_date_text(e.exdates[i]) : ics_local_time_text(e.exdates[i], e.start);
    }
    out += ics_fold_line(line);
  }
  out += ics_fold_line("SUMMARY:" + ics_escape_text(e.summary));
  if (!e.location.empty()) out += ics_fold_line("LOCATION:" + ics_escape_text(e.location));
  if (!e.description.empty()) out += ics_fold_line("DESCRIPTION:" + ics_escape_text(e.description));
  out += e.busy ? "TRANSP:OPAQUE\r\n" : "TRANSP:TRANSPARENT\r\n";
  const std::string kind = without_line_breaks(e.kind);
  if (!kind.empty()) out += ics_fold_line("X-VIZIVUDADER-KIND:" + kind);
  const std::string hash = without_line_breaks(e.hash);
  if (!hash.empty()) out += ics_fold_line("X-VIZIVUDADER-HASH:" + hash);
  out += "END:VEVENT\r\n";
}

}  // namespace

std::string ics_date_text(int32_t day) {
  int y = 0, m = 0, d = 0;
  day_to_civil(day, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

// The minute isn't reduced here: 1440 would come out as T240000, which is why ics_time_property
// carries it into the day first.
std::string ics_local_time_text(int32_t day, int32_t minute) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%sT%02d%02d00", ics_date_text(day).c_str(), minute / 60, minute % 60);
  return buf;
}

std::string ics_utc_stamp(int64_t ms) {
  const int64_t day = floor_div(ms, kDayMs);
  const int64_t rest = (ms - day * kDayMs) / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%sT%02d%02d%02dZ", ics_date_text(int32_t(day)).c_str(), int(rest / 3600),
                int(rest / 60 % 60), int(rest % 60));
  return buf;
}

std::string ics_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A line break becomes a backslash and the letter n. As CR is dropped below, a CRLF gives one
    // such pair, not two.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      continue;
    } else {
      if (c == ',' || c == ';' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

// Folds by octets, CRLF not counted. A continuation line begins with a space that takes one of its
// 75, so later pieces hold 74: 200 ASCII octets become lines of 75, 75 and 52.
std::string ics_fold_line(std::string_view line) {
  if (line.size() <= 75) return std::string(line) + "\r\n";
  std::string out;
  out.reserve(line.size() + line.size() / 70 * 3 + 2);
  size_t pos = 0;
  size_t limit = 75;
  while (line.size() - pos >= 75) {
    // line[pos + cut] would be the first byte after the fold; stepping back over UTF-8
    // continuation bytes keeps a character whole. The loop condition keeps this index inside the
    // line.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[pos + cut]) & 0xC0) == 0x80) --cut;
    // A run of nothing but continuation bytes isn't UTF-8; cutting at the limit makes pos move on,
    // so the loop ends.
    if (cut == 0) cut = limit;
    if (pos > 0) out += "\r\n ";
    out.append(line.substr(pos, cut));
    pos += cut;
    limit = 74;
  }
  if (pos > 0) out += "\r\n ";
  out.append(line.substr(pos));
  out += "\r\n";
  return out;
}

std::string ics_time_property(std::string_view name, int32_t day, int32_t minute, std::string_view zone_id) {
  std::string line(name);
  if (minute < 0) {
    line += ";VALUE=DATE:" + ics_date_text(day);
    return ics_fold_line(line);
  }
  if (minute >= 1440) {
    // Minute 1440 on day 100 becomes minute 0 of day 101, since iCalendar hours end at 23.
    day += minute / 1440;
    minute %= 1440;
  }
  if (!zone_id.empty()) {
    line += ";TZID=";
    line += zone_id;
  }
  line += ":" + ics_local_time_text(day, minute);
  return ics_fold_line(line);
}

std::string ics_write(const std::vector<IcsEvent>& events, const IcsExportOptions& options) {
  const std::string stamp = ics_utc_stamp(time_now_ms());
  const std::string zone = clean_zone_id(options.tzid);
  std::string out;
  out.reserve(256 + events.size() * 400);
  out += "BEGIN:VCALENDAR\r\n";
  out += "VERSION:2.0\r\n";
  out += "PRODID:-//Vardel Dedur//Vardel Dedur Calendar//EN\r\n";
  out += "CALSCALE:GREGORIAN\r\n";
  out += ics_fold_line("X-WR-CALNAME:" + ics_escape_text(options.calendar_name));
  // Without a zone there is no VTIMEZONE and timed values are floating: a reader takes them in its
  // own local time.
  if (!zone.empty()) {
    out += ics_fold_line("X-WR-TIMEZONE:" + zone);
    out += "BEGIN:VTIMEZONE\r\n";
    out += ics_fold_line("TZID:" + zone);
    int64_t from_ms = 0, to_ms = 0;
    zone_range(events, options, from_ms, to_ms);
    // When the zone can't be found, the caller's offset describes the whole range. The clamp to 14
    // hours either way keeps the hours at two digits.
    if (!zone_changes(out, zone, from_ms, to_ms)) fixed_offset_zone(out, std::clamp(options.utc_offset, -840, 840));
    out += "END:VTIMEZONE\r\n";
  }
  for (const IcsEvent& e : events) write_event(out, e, zone, stamp);
  out += "END:VCALENDAR\r\n";
  return out;
}
