// Reading iCalendar text: lines, content lines, the component tree, the zone
// definitions and the events in local time; the record-id and content hashes.
#include <cinttypes>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "core/text.h"
#include "plan/calexchange/ics.h"

namespace {

// Components nested deeper than this are counted but not kept: nothing below
// the third level is ever read, and a tree of unbounded depth would be torn
// down recursively.
constexpr size_t kMaxDepth = 32;

// Changes a to z only and leaves other bytes alone, so UTF-8 text passes through and the locale
// plays no part.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Days and minutes before 1970 are negative: divide towards minus infinity.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// For a positive b the result lies in 0..b-1: minute -1 of a 1440-minute day gives 1439, where
// plain % would give -1.
int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// Works in two passes: the first colon outside quotes ends the head, then the head is split at
// semicolons outside quotes. So X;TZID="A:B":123 has the parameter A:B and the value 123. A line
// without such a colon is all head, with an empty value.
IcsProperty parse_content_line(std::string_view line) {
  IcsProperty p;
  bool quoted = false;
  size_t colon = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  const std::string_view head = line.substr(0, colon);
  if (colon < line.size()) p.value = std::string(line.substr(colon + 1));

  quoted = false;
  size_t piece_start = 0;
  bool first = true;
  // Runs one step past the end of the head, so the last piece is handled without a closing
  // semicolon.
  for (size_t i = 0; i <= head.size(); ++i) {
    if (i < head.size()) {
      if (head[i] == '"') quoted = !quoted;
      if (head[i] != ';' || quoted) continue;
    }
    const std::string_view piece = head.substr(piece_start, i - piece_start);
    piece_start = i + 1;
    if (first) {
      p.name = upper_ascii(piece);
      first = false;
      continue;
    }
    const size_t eq = piece.find('=');
    // A parameter without "=" is dropped. Of two with the same name, the later one wins.
    if (eq == std::string_view::npos) continue;
    std::string_view value = piece.substr(eq + 1);
    if (value.size() > 1 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    p.parameters[upper_ascii(piece.substr(0, eq))] = std::string(value);
  }
  return p;
}

// The tree of BEGIN/END blocks, built one content line at a time.
struct TreeBuilder {
  std::vector<IcsComponent> top;
  // A stack: the last entry is the innermost open component, and new properties go to it.
  std::vector<IcsComponent> open;
  size_t hidden = 0;  // open components past kMaxDepth

  // Hidden components lie inside the deepest kept one, so they must close first. When none is
  // hidden, open must not be empty; both callers check this.
  void close_one() {
    if (hidden > 0) {
      --hidden;
      return;
    }
    IcsComponent done = std::move(open.back());
    open.pop_back();
    (open.empty() ? top : open.back().children).push_back(std::move(done));
  }

  void add(std::string_view line) {
    IcsProperty p = parse_content_line(line);
    if (p.name == "BEGIN") {
      // Once one component is hidden, those begun inside it are counted too, so that each END is
      // matched with the right level.
      if (hidden > 0 || open.size() >= kMaxDepth) {
        ++hidden;
        return;
      }
      open.emplace_back();
      open.back().name = upper_ascii(text_trim_view(p.value));
    } else if (p.name == "END") {
      // END closes the innermost component whatever name it carries, and one with nothing open is
      // ignored. Testing open alone is enough, as hidden rises only while open is full.
      if (!open.empty()) close_one();
    } else if (hidden == 0 && !open.empty()) {
      // Properties inside a hidden component are dropped; kept, they would land on its nearest
      // kept ancestor.
      open.back().properties.push_back(std::move(p));
    }
  }

  // Closes whatever is still open, so a text cut off before its END lines still yields its
  // components. The builder is spent afterwards.
  std::vector<IcsComponent> finish() {
    while (hidden > 0 || !open.empty()) close_one();
    return std::move(top);
  }
};

// Joins folded lines before parsing: a physical line that starts with a space or tab continues the
// one before, less that character, so "SUMMARY:Lin" and " ear" give "SUMMARY:Linear". A logical
// line is complete only when the next one starts, hence the flush there and once more after the
// loop.
std::vector<IcsComponent> parse_tree(std::string_view text) {
  TreeBuilder tree;
  std::string logical;
  bool have_line = false;
  auto flush = [&] {
    if (have_line && !text_trim_view(logical).empty()) tree.add(logical);
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view physical = text.substr(pos, lf - pos);
    pos = lf + 1;
    if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
      // A continuation with no line before it is dropped.
      if (have_line) logical.append(physical.substr(1));
      continue;
    }
    flush();
    logical.assign(physical);
    have_line = true;
  }
  flush();
  return tree.finish();
}

// Names were upper-cased on parsing, so the name asked for must be upper case. The pointer aims
// into the component and lasts only while its properties stay unchanged.
const IcsProperty* first_named(const IcsComponent& c, std::string_view name) {
  for (const IcsProperty& p : c.properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::string trimmed_value(const IcsComponent& c, std::string_view name) {
  const IcsProperty* p = first_named(c, name);
  return p ? text_trim(p->value) : std::string();
}

// A part without a readable DTSTART is skipped, as its onsets couldn't be placed. A missing offset
// stays 0.
std::vector<IcsObservance> read_observances(const IcsComponent& zone) {
  std::vector<IcsObservance> out;
  for (const IcsComponent& part : zone.children) {
    if (part.name != "STANDARD" && part.name != "DAYLIGHT") continue;
    const IcsProperty* start = first_named(part, "DTSTART");
    if (!start) continue;
    const IcsTime t = ics_parse_datetime(start->value);
    if (!t.valid) continue;
    IcsObservance o;
    o.day = t.day;
    o.minute = t.minute;
    if (const IcsProperty* p = first_named(part, "TZOFFSETFROM")) o.offset_from = ics_parse_utc_offset(p->value);
    if (const IcsProperty* p = first_named(part, "TZOFFSETTO")) o.offset_to = ics_parse_utc_offset(p->value);
    o.rrule = trimmed_value(part, "RRULE");
    // RDATE may occur several times and hold a comma list. Only the days are kept;
    // ics_zone_offset_at gives them the minute of DTSTART.
    for (const IcsProperty* rdate : ics_props_named(part, "RDATE")) {
      for (const std::string& piece : cal_split_text(rdate->value, ',')) {
        const IcsTime d = ics_parse_datetime(piece);
        if (d.valid) o.rdates.push_back(d.day);
      }
    }
    out.push_back(std::move(o));
  }
  return out;
}

// One VEVENT; false (with a warning) when it is left out.
bool read_event(const IcsComponent& c, const IcsZones& zones, IcsEvent& e, std::vector<std::string>& warnings) {
  // Read before the start is checked, so that the warnings below can name the event.
  if (const IcsProperty* p = first_named(c, "SUMMARY")) e.summary = ics_unescape_text(p->value);
  const IcsProperty* dtstart = first_named(c, "DTSTART");
  if (!dtstart) {
    std::string w = "An event without a start";
    if (!e.summary.empty()) w += " (\"" + e.summary + "\")";
    warnings.push_back(w + " was left out.");
    return false;
  }
  const IcsLocalTime begin = ics_to_local(*dtstart, zones);
  if (!begin.valid) {
    warnings.push_back("\"" + e.summary + "\" has a start that couldn't be read: " + dtstart->value);
    return false;
  }

  e.uid = trimmed_value(c, "UID");
  if (const IcsProperty* p = first_named(c, "LOCATION")) e.location = ics_unescape_text(p->value);
  if (const IcsProperty* p = first_named(c, "DESCRIPTION")) e.description = ics_unescape_text(p->value);
  e.rrule = trimmed_value(c, "RRULE");
  e.kind = text_lower(trimmed_value(c, "X-VIZIVUDADER-KIND"));
  // Taken as the file states it, not computed from the fields just read.
  e.hash = trimmed_value(c, "X-VIZIVUDADER-HASH");
  const IcsProperty* transp = first_named(c, "TRANSP");
  e.busy = !(transp && text_lower(text_trim_view(transp->value)) == "transparent");
  e.cancelled = text_lower(trimmed_value(c, "STATUS")) == "cancelled";
  if (const IcsProperty* p = first_named(c, "LAST-MODIFIED")) {
    const IcsTime t = ics_parse_datetime(p->value);
    // The time is taken as UTC whatever its form, in milliseconds since 1970, with seconds
    // dropped.
    if (t.valid) e.last_modified = (int64_t{t.day} * 1440 + t.minute) * 60000;
  }

  e.day = begin.day;
  // Start and end are compared as local minutes counted from day 0, which makes ends on later days
  // plain arithmetic.
  const int64_t s = int64_t{begin.day} * 1440 + (begin.all_day ? 0 : begin.minute);
  bool has_end = false;
  int64_t end_abs = 0;
  if (const IcsProperty* dtend = first_named(c, "DTEND")) {
    const IcsLocalTime t = ics_to_local(*dtend, zones);
    // DURATION is looked at only when there is no DTEND at all, so an unreadable DTEND leaves the
    // event without an end.
    if (t.valid) {
      has_end = true;
      end_abs = int64_t{t.day} * 1440 + (t.all_day ? 0 : t.minute);
    }
  } else if (const IcsProperty* duration = first_named(c, "DURATION")) {
    has_end = true;
    end_abs = s + ics_duration_minutes(duration->value);
  }
  // An end at or before the start counts as no end.
  const bool usable_end = has_end && end_abs > s;
  if (begin.all_day) {
    if (usable_end) {
      // The end is exclusive, so the last day is that of the minute before it: start day 10 with
      // DTEND day 12 gives end_day 11, and DTEND day 11 leaves end_day at none.
      const int64_t last = floor_div(end_abs - 1, 1440);
      if (last > e.day) e.end_day = static_cast<int32_t>(last);
    }
    // Without TRANSP an all-day event counts as free, while a timed one stays busy.
    if (!transp) e.busy = false;
  } else {
    e.start = begin.minute;
    // A timed event without a usable end lasts 15 minutes.
    const int64_t f = usable_end ? end_abs : s + 15;
    const int64_t last = floor_div(f - 1, 1440);
    if (last != e.day) e.end_day = static_cast<int32_t>(last);
    // Going back one minute and adding it again maps the end to 1..1440 on the last day touched:
    // midnight after day 10 becomes 1440 on day 10, and 01:30 on day 11 becomes 90 with end_day
    // 11.
    e.end = static_cast<int32_t>(floor_mod(f - 1, 1440) + 1);
  }

  for (const IcsProperty* ex : ics_props_named(c, "EXDATE")) {
    IcsProperty piece;
    // The parameters go with each value of the list, as TZID and VALUE decide how ics_to_local
    // reads it and so which local day is excluded.
    piece.parameters = ex->parameters;
    for (std::string& value : cal_split_text(ex->value, ',')) {
      piece.value = std::move(value);
      const IcsLocalTime t = ics_to_local(piece, zones);
      if (t.valid) e.exdates.push_back(t.day);
    }
  }
  if (const IcsProperty* p = first_named(c, "RECURRENCE-ID")) {
    const IcsLocalTime t = ics_to_local(*p, zones);
    if (t.valid) e.recurrence_day = t.day;
  }
  // Built from the event's own fields, so reading the same event again gives the same record id in
  // ics_event_id. A new day, start or summary gives another one.
  if (e.uid.empty()) e.uid = "nouid-" + std::to_string(e.day) + "-" + std::to_string(e.start) + "-" + e.summary;
  return true;
}

}  // namespace

// One pass from left to right, so an escaped backslash followed by n stays a backslash and an n
// instead of becoming a line break. Other escaped characters stand for themselves, and a lone
// backslash at the end is kept.
std::string ics_unescape_text(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out += next == 'n' || next == 'N' ? '\n' : next;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The pointers follow the order of the text and aim into the component, which must outlive them
// unchanged.
std::vector<const IcsProperty*> ics_props_named(const IcsComponent& component, std::string_view name) {
  std::vector<const IcsProperty*> out;
  for (const IcsProperty& p : component.properties) {
    if (p.name == name) out.push_back(&p);
  }
  return out;
}

IcsCalendar ics_read(std::string_view text) {
  IcsCalendar cal;
  text = text_skip_bom(text);
  if (!text_contains_nocase(text, "begin:vcalendar")) {
    cal.warnings.push_back("This isn't a calendar file (no BEGIN:VCALENDAR).");
    return cal;
  }
  const std::vector<IcsComponent> tree = parse_tree(text);

  IcsZones zones;
  // Events are only collected in this pass and read after it, so a VTIMEZONE that follows them in
  // the text still applies. The pointers aim into tree, which isn't changed.
  std::vector<const IcsComponent*> vevents;
  for (const IcsComponent& top : tree) {
    if (top.name != "VCALENDAR") continue;
    if (const IcsProperty* p = first_named(top, "X-WR-CALNAME")) cal.name = ics_unescape_text(p->value);
    for (const IcsComponent& child : top.children) {
      if (child.name == "VEVENT") {
        vevents.push_back(&child);
      } else if (child.name == "VTIMEZONE") {
        if (const IcsProperty* tzid = first_named(child, "TZID")) zones[tzid->value] = read_observances(child);
      }
    }
  }

  for (const IcsComponent* c : vevents) {
    IcsEvent e;
    if (read_event(*c, zones, e, cal.warnings)) cal.events.push_back(std::move(e));
  }

  // An instance that overrides one occurrence takes that day out of its
  // series (the last series of that uid).
  std::unordered_map<std::string_view, size_t> series;
  // The map's keys view the uids inside cal.events, so nothing may be added to or erased from that
  // vector while the map is in use. Appending to exdates is fine, as it moves no uid.
  for (size_t i = 0; i < cal.events.size(); ++i) {
    if (cal.events[i].recurrence_day == kNoDay) series[cal.events[i].uid] = i;
  }
  for (const IcsEvent& e : cal.events) {
    if (e.recurrence_day == kNoDay) continue;
    auto it = series.find(e.uid);
    if (it != series.end()) cal.events[it->second].exdates.push_back(e.recurrence_day);
  }
  // Must follow the loop above: a cancelled instance of day 100 first takes day 100 out of its
  // series and only then disappears.
  std::erase_if(cal.events, [](const IcsEvent& e) { return e.cancelled; });
  return cal;
}

// Mixes in one byte at a time and wraps at 64 bits. Record ids are built from the result, so a
// change to the constants or the order of steps would make imported events look new. The buffer
// holds 16 digits and the closing zero.
std::string ics_hash_hex(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
  return buf;
}

// Covers the summary, times, rule and location; a change to the description, exdates or busy flag
// alone gives the same hash. Field order and separators are part of the value, so altering them
// breaks the match with hashes already written.
std::string ics_event_hash(const IcsEvent& e) {
  // No end day is written -1, as the hashes have always been.
  const int32_t end_day = e.end_day == kNoDay ? -1 : e.end_day;
  return ics_hash_hex(e.summary + "\n" + std::to_string(e.day) + "\n" + std::to_string(e.start) + "\n" +
                      std::to_string(e.end) + "\n" + std::to_string(end_day) + "\n" + e.rrule + "\n" + e.location);
}
