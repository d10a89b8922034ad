// The export set: classes, study blocks, deadlines, milestones, exams and
// the student's own events of a day range as iCalendar items. Reads only.
#include <algorithm>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/calexchange/ics.h"
#include "plan/events.h"
#include "plan/timetable/classes.h"
#include "plan/timetable/words.h"

namespace {

// The uid is the prefix, the record's id and a fixed suffix, so records of different lists can't
// clash. ics_import_events skips uids that start with "vd-" and hold this suffix, counting them as
// own; a change to either part would let exported items come back as imported events.
IcsEvent item_of(const json& record, const char* prefix) {
  IcsEvent e;
  e.uid = std::string(prefix) + json_get_string(record, "id") + "@vizivudader";
  e.last_modified = json_get_int64(record, "updated_at", 0);
  return e;
}

// Day keys of the plan's own records use -1 for none.
bool in_range(int day, const IcsExportOptions& o) { return day != -1 && day >= o.from_day && day <= o.to_day; }

// A class becomes at most one item, placed on its first matching day in the range and repeated by
// a weekly rule, not one item per week.
void add_classes(Store& s, const IcsExportOptions& o, std::vector<IcsEvent>& out) {
  for (json* c : store_list(s, "classes")) {
    const int weekday = json_get_int(*c, "weekday", -1);
    if (weekday < 0 || weekday > 6) continue;
    const int from = json_get_int(*c, "from_day", -1);
    const int to = json_get_int(*c, "to_day", -1);
    // A negative from_day or to_day leaves that side open and the range's own bound stands in;
    // otherwise the narrower of the two applies.
    const int first = from >= 0 ? std::max(from, o.from_day) : o.from_day;
    const int last = to >= 0 ? std::min(to, o.to_day) : o.to_day;
    // Steps forward from first to the class's weekday. Adding 7 keeps the remainder from going
    // negative: weekday 1 with a first day of weekday 4 gives -3, then 4, so the item starts four
    // days after first. A result past last means no lesson falls in the range.
    const int day = first + ((weekday - day_weekday(first)) % 7 + 7) % 7;
    if (day > last) continue;
    const int start = json_get_int(*c, "start", 0);
    const int end = json_get_int(*c, "end", 0);
    if (start >= end) continue;
    IcsEvent e = item_of(*c, "vd-class-");
    const std::string kind = json_get_string(*c, "kind");
    e.summary = timetable_class_title(s, *c);
    if (!kind.empty() && kind != "busy") e.summary += " (" + timetable_kind_label(kind) + ")";
    e.location = json_get_string(*c, "location");
    const std::string teacher = json_get_string(*c, "teacher");
    if (!teacher.empty()) e.description = "Teacher: " + teacher;
    e.day = day;
    e.start = start;
    e.end = end;
    // A class dated to a single day needs no rule. Others repeat until the clipped last day, which
    // keeps the series from running past the range.
    if (!(from >= 0 && from == to)) e.rrule = "FREQ=WEEKLY;UNTIL=" + ics_date_text(last);
    e.kind = kind == "busy" ? "busy" : "class";
    out.push_back(std::move(e));
  }
}

void add_blocks(Store& s, const IcsExportOptions& o, std::vector<IcsEvent>& out) {
  for (json* b : store_list(s, "blocks")) {
    const int day = json_get_int(*b, "day", 0);
    if (day < o.from_day || day > o.to_day) continue;
    // A block without a status counts as planned and is exported; only skipped ones are dropped.
    const std::string status = json_get_string(*b, "status", "planned");
    if (status == "skipped") continue;
    const int start = json_get_int(*b, "start", 0);
    const int end = json_get_int(*b, "end", 0);
    if (start >= end) continue;
    IcsEvent e = item_of(*b, "vd-block-");
    e.summary = plan_block_title(s, *b);
    const std::string course = records_subject_name(s, json_get_string(*b, "subject_id"));
    e.description = course.empty() ? std::string() : course + " - ";
    e.description += status == "done" ? "done" : "planned in Vardel Dedur";
    e.day = day;
    e.start = start;
    e.end = end;
    e.kind = json_get_string(*b, "kind", "study");
    out.push_back(std::move(e));
  }
}

// An open task or project due in the range, all day and transparent.
bool due_item(Store& s, const json& record, const IcsExportOptions& o, const char* prefix, const char* label,
              const char* kind, IcsEvent& e) {
  if (json_get_bool(record, "done", false)) return false;
  const int day = json_get_int(record, "due_day", -1);
  if (!in_range(day, o)) return false;
  // Replaces the whole event, since the caller reuses one object: a start and end left by the
  // previous timed task would otherwise stick to an all-day one.
  e = item_of(record, prefix);
  e.summary = label + json_get_string(record, "title");
  e.description = records_subject_name(s, json_get_string(record, "subject_id"));
  e.day = day;
  e.busy = false;
  e.kind = kind;
  return true;
}

void add_deadlines(Store& s, const IcsExportOptions& o, std::vector<IcsEvent>& out) {
  IcsEvent e;
  for (json* t : store_list(s, "tasks")) {
    if (!due_item(s, *t, o, "vd-task-", "Due: ", "deadline", e)) continue;
    const int m = json_get_int(*t, "due_minute", -1);
    if (m >= 0 && m <= 1439) {
      // A timed deadline shows as the half hour before it: minute 600 gives 570 to 600. Near
      // midnight the start stops at 0 and the end at 1, so minute 0 gives 0 to 1 and the end stays
      // in its 1..1440 range.
      e.start = std::max(m - 30, 0);
      e.end = std::max(m, 1);
    }
    out.push_back(std::move(e));
  }
  for (json* p : store_list(s, "projects"))
    if (due_item(s, *p, o, "vd-project-", "Milestone: ", "milestone", e)) out.push_back(std::move(e));
}

void add_exams(Store& s, const IcsExportOptions& o, std::vector<IcsEvent>& out) {
  for (json* c : store_list(s, "subjects")) {
    const int day = json_get_int(*c, "exam_day", -1);
    if (!in_range(day, o)) continue;
    IcsEvent e = item_of(*c, "vd-exam-");
    e.summary = json_get_string(*c, "name") + " exam";
    e.day = day;
    const int minute = json_get_int(*c, "exam_minute", -1);
    if (minute >= 0 && minute <= 1439) {
      // The length is 120 minutes unless given, and at least 30. The end is cut at midnight: a
      // start at 1380 with 120 minutes ends at 1440, not 1500. Without a usable minute the exam
      // stays all day and free.
      const int length = std::max(json_get_int(*c, "exam_minutes", 120), 30);
      e.start = minute;
      e.end = std::min(minute + length, 1440);
    } else {
      e.busy = false;
    }
    e.kind = "exam";
    out.push_back(std::move(e));
  }
}

void add_events(Store& s, const IcsExportOptions& o, std::vector<IcsEvent>& out) {
  for (json* r : store_list(s, "events")) {
    // A calendar_id marks an event that ics_import_events took from a calendar; exporting it would
    // send it out a second time.
    if (!json_get_string(*r, "calendar_id").empty()) continue;
    const CalendarEvent ev = event_from_json(*r);
    // The record's end day is its "none" form unless it follows the day.
    int end_day = ev.end_day != kNoDay && ev.end_day > ev.day ? ev.end_day : kNoDay;
    int end = ev.end;
    // Midnight ends the day before, as a reader gives it back.
    if (ev.start >= 0 && end_day != kNoDay && end == 0) {
      // An event from day 10 to day 12 at minute 0 becomes one ending at 1440 on day 11. From day
      // 10 to day 11 at 0 it touches day 10 alone, so the end day goes back to none.
      end = 1440;
      end_day = end_day - 1 > ev.day ? end_day - 1 : kNoDay;
    }
    const int last = end_day == kNoDay ? ev.day : end_day;
    // A repeating event that began before the range may still occur in it, so it is kept without
    // expanding the rule. A single one is judged by its last day, so one that runs into the range
    // stays.
    if (ev.rrule.empty() && last < o.from_day) continue;
    if (ev.day > o.to_day) continue;
    IcsEvent e = item_of(*r, "vd-event-");
    // A uid the record already holds wins over the built one, so the event keeps its identity.
    if (!ev.uid.empty()) e.uid = ev.uid;
    e.summary = ev.title;
    e.location = ev.location;
    e.description = ev.notes;
    e.rrule = ev.rrule;
    e.exdates.assign(ev.exdates.begin(), ev.exdates.end());
    e.day = ev.day;
    e.start = ev.start;
    e.end = end;
    e.end_day = end_day;
    e.busy = ev.busy;
    e.kind = ev.kind;
    out.push_back(std::move(e));
  }
}

}  // namespace

std::vector<IcsEvent> ics_export_set(Store& store, const IcsExportOptions& options) {
  std::vector<IcsEvent> out;
  if (options.include_classes) add_classes(store, options, out);
  if (options.include_blocks) add_blocks(store, options, out);
  if (options.include_deadlines) add_deadlines(store, options, out);
  if (options.include_exams) add_exams(store, options, out);
  if (options.include_events) add_events(store, options, out);
  // Hashing comes last because it needs the final summary, times, rule and location.
  for (IcsEvent& e : out) e.hash = ics_event_hash(e);
  return out;
}
