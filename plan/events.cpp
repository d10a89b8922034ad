// Event records: reading, writing, kinds, occurrences and the busy rule.
#include "plan/events.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/store.h"

namespace {

bool is_kind(std::string_view kind) {
  const std::vector<std::string>& kinds = event_kinds();
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Sums of a day and a span are made in 64 bits and brought back here, so a day near the int limits
// sticks at the limit instead of overflowing.
int clamp_day(int64_t day) { return static_cast<int>(std::clamp<int64_t>(day, INT_MIN, INT_MAX)); }

}  // namespace

CalendarEvent event_from_json(const json& record) {
  CalendarEvent ev;
  ev.id = json_get_string(record, "id");
  ev.title = json_get_string(record, "title");
  ev.kind = json_get_string(record, "kind", "event");
  // An unknown kind falls back to "event", so a parsed event always has one of event_kinds().
  if (!is_kind(ev.kind)) ev.kind = "event";
  ev.subject_id = json_get_string(record, "subject_id");
  ev.location = json_get_string(record, "location");
  ev.notes = json_get_string(record, "notes");
  ev.rrule = json_get_string(record, "rrule");
  ev.calendar_id = json_get_string(record, "calendar_id");
  ev.uid = json_get_string(record, "uid");
  ev.day = json_get_int(record, "day", 0);
  // A number after the day is the end day; null, -1 (older files) or any
  // other value is none.
  const json* end_day = json_find_member(record, "end_day");
  if (end_day && end_day->is_number()) {
    const int value = json_value_int(end_day, 0);
    // An end day equal to or before the start is dropped: day 100 with end_day 100 stays a one-day
    // event with kNoDay.
    if (value > ev.day) ev.end_day = value;
  }
  ev.start = json_get_int(record, "start", -1);
  ev.end = json_get_int(record, "end", -1);
  // An event that runs into a later day may end earlier in the day than it
  // began (22:00 to 02:00); on one day the end must come after the start.
  const bool timed = ev.start >= 0 && ev.start <= 1439 && ev.end >= 0 && ev.end <= 1440 &&
                     (ev.end_day > ev.day || ev.start < ev.end);
  // Both times are reset together, so a start of 0 or more is enough for the code below to know
  // that the event is timed and its end is usable.
  if (!timed) ev.start = ev.end = -1;
  ev.priority = std::clamp(json_get_int(record, "priority", 3), 1, 4);
  // The default follows the checked times: a record without "busy" whose times were rejected is
  // read as an all-day event that isn't busy.
  ev.busy = json_get_bool(record, "busy", timed);
  ev.exdates = json_get_int_list(record, "exdates");
  return ev;
}

json event_to_json(const CalendarEvent& ev) {
  const bool timed = ev.start >= 0;
  json j = json::object();
  j["title"] = ev.title;
  j["kind"] = ev.kind;
  j["day"] = ev.day;
  j["start"] = timed ? ev.start : -1;
  j["end"] = timed ? ev.end : -1;
  j["end_day"] = ev.end_day > ev.day ? json(ev.end_day) : json(nullptr);  // kNoDay is never later
  j["rrule"] = ev.rrule;
  j["exdates"] = ev.exdates;
  j["subject_id"] = ev.subject_id;
  j["priority"] = ev.priority;
  j["busy"] = ev.busy;
  j["location"] = ev.location;
  j["notes"] = ev.notes;
  j["calendar_id"] = ev.calendar_id;
  j["uid"] = ev.uid;
  return j;
}

json& event_save(Store& store, const CalendarEvent& ev) {
  json j = event_to_json(ev);
  // event_to_json leaves the id out, so a stored event gets it back here; a new one goes to
  // store_put without an id.
  if (!ev.id.empty()) j["id"] = ev.id;
  return store_put(store, "events", j);
}

const std::vector<std::string>& event_kinds() {
  static const std::vector<std::string> kinds = {"event", "deadline", "milestone", "exam"};
  return kinds;
}

std::string event_kind_label(std::string_view kind) {
  if (kind == "deadline") return "Deadline";
  if (kind == "milestone") return "Milestone";
  if (kind == "exam") return "Exam";
  return "Event";
}

std::string cal_item_kind_label(std::string_view kind) {
  static constexpr std::string_view kLabels[][2] = {
      {"class", "Class"},   {"busy", "Busy"},   {"study", "Dedur"},       {"review", "Revision"},
      {"cards", "Reviews"}, {"learn", "Learn"}, {"event", "Event"},       {"deadline", "Due"},
      {"milestone", "Milestone"}, {"exam", "Exam"},
  };
  for (const auto& row : kLabels)
    if (row[0] == kind) return std::string(row[1]);
  return std::string(kind);
}

std::vector<EventOccurrence> event_occurrences(const CalendarEvent& ev, int first, int last) {
  std::vector<EventOccurrence> out;
  if (last < first) return out;
  // Days after the first one, the same for each occurrence; 0 when end_day is kNoDay. The
  // subtraction is in 64 bits because two int days can lie further apart than an int holds.
  const int64_t span = ev.end_day > ev.day ? int64_t{ev.end_day} - ev.day : 0;
  std::vector<int> starts;
  if (!ev.rrule.empty()) {
    // From `span` days early, so that an occurrence running into the range counts.
    starts = event_expand_days(ev.rrule, ev.day, clamp_day(first - span), last, ev.exdates);
  } else if (ev.day <= last && ev.day + span >= first) {
    starts.push_back(ev.day);
  }
  out.reserve(starts.size());
  // With day 10, end_day 12 and a range of 12..12, the span is 2, so the start at 10 is still
  // found and gives the occurrence 10..12. The range selects occurrences but doesn't cut them.
  for (int s : starts) out.push_back({s, clamp_day(s + span), ev.start, ev.end});
  return out;
}

// An occurrence from 22:00 to 02:00 gives 1320..1440 on its first day and 0..120 on its last; a
// day between gives 0..1440.
bool event_occurrence_minutes_on(const EventOccurrence& occ, int day, int& from, int& to) {
  if (occ.start < 0 || day < occ.day || day > occ.end_day) return false;
  from = day == occ.day ? occ.start : 0;
  to = day == occ.end_day ? occ.end : 1440;
  // False for an end at midnight on the last day: 0..0 takes no minutes there. from and to are
  // written even then, so use them only after true.
  return from < to;
}

std::vector<EventBusyTime> event_busy_times_on(Store& store, int day) {
  std::vector<EventBusyTime> out;
  for (const json* record : store_list(store, "events")) {
    if (!event_blocks_time(store, *record)) continue;
    // Asking for the single day also finds occurrences that began earlier and still run.
    // Overlapping occurrences of one event each add their own piece, so pieces may overlap.
    for (const EventOccurrence& occ : event_occurrences(event_from_json(*record), day, day)) {
      int from = 0, to = 0;
      if (event_occurrence_minutes_on(occ, day, from, to)) out.push_back({record, from, to});
    }
  }
  return out;
}

std::vector<int> event_days_in_range(const json& record, int first, int last) {
  std::vector<int> out;
  // The first day not yet listed. Occurrences 10..12 and 11..13 overlap: after the first, next is
  // 13, so the second adds only 13. This relies on ascending starts.
  int64_t next = first;  // occurrences come by start day, all of one span
  for (const EventOccurrence& occ : event_occurrences(event_from_json(record), first, last)) {
    const int64_t to = std::min(occ.end_day, last);
    // The counter is 64-bit so that the loop can step past a last day of INT_MAX and end.
    for (int64_t d = std::max<int64_t>(occ.day, next); d <= to; ++d) out.push_back(static_cast<int>(d));
    next = std::max<int64_t>(next, to + 1);
  }
  return out;
}

// An all-day event never blocks time, even when marked busy. A timed busy event blocks unless its
// calendar is live and has "busy" set to false; a calendar that is gone or lacks the field leaves
// it blocking.
bool event_blocks_time(Store& store, const json& record) {
  const CalendarEvent ev = event_from_json(record);
  if (ev.start < 0 || !ev.busy) return false;
  if (ev.calendar_id.empty()) return true;
  const json* calendar = store_get(store, "calendars", ev.calendar_id);
  return !calendar || json_get_bool(*calendar, "busy", true);
}
