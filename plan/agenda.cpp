/*
 * Gathers what falls on a range of days into one sorted list: classes, study blocks, events, open
 * tasks, unfinished projects and course exams. cal_agenda goes through these sources one after
 * another, turns their records into AgendaItems that share a colour cache, and sorts at the end.
 * The other entry points work out how many minutes are still planned for a task, or still to be
 * planned, and count blocks by one shared rule. Times are minutes of the day, and an item whose
 * start is below 0 is treated as untimed.
 */
#include "plan/agenda.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "core/records.h"
#include "core/subjects.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "plan/prefs.h"
#include "plan/rollup.h"
#include "plan/tasks.h"
#include "plan/timetable/classes.h"

namespace {

// The longest range one call serves is this many days after the first.
constexpr int kMaxAgendaSpan = 400;

// Palette index per course, asked once per call.
struct ColorCache {
  Store& store;
  std::unordered_map<std::string, int> colors;

  int get(const std::string& subject_id) {
    auto it = colors.find(subject_id);
    if (it != colors.end()) return it->second;
    const int color = subject_pick_color(store, subject_id);
    colors.emplace(subject_id, color);
    return color;
  }
};

// Lower numbers press harder: 1 and 2 give 's', 3 gives 'n', 4 and up give 'o'.
char priority_tone(int priority) { return priority < 3 ? 's' : priority > 3 ? 'o' : 'n'; }

bool in_range(int day, int first, int last) { return day >= first && day <= last; }

void add_classes(Store& s, int day, ColorCache& colors, std::vector<AgendaItem>& items) {
  for (const json* cls : timetable_classes_on_day(s, day)) {
    AgendaItem item;
    item.day = day;
    item.start = json_get_int(*cls, "start", 0);
    item.end = json_get_int(*cls, "end", 0);
    const std::string kind = json_get_string(*cls, "kind");
    // An exam in the timetable stays a "class" here and stands out by priority and tone alone.
    item.kind = kind == "busy" ? "busy" : "class";
    item.title = timetable_class_title(s, *cls);
    item.detail = plan_class_detail(*cls);
    item.subject_id = json_get_string(*cls, "subject_id");
    item.collection = "classes";
    item.id = json_get_string(*cls, "id");
    if (kind == "exam") {
      item.priority = 1;
      item.tone = 's';
    } else {
      item.tone = kind == "busy" ? 'o' : 'n';
    }
    item.color = colors.get(item.subject_id);
    items.push_back(std::move(item));
  }
}

AgendaItem block_item(Store& s, const json& block, int today, int minute, ColorCache& colors) {
  AgendaItem item;
  item.day = json_get_int(block, "day", 0);
  item.start = json_get_int(block, "start", 0);
  item.end = json_get_int(block, "end", 0);
  const std::string kind = json_get_string(block, "kind");
  // Kinds not listed become "study", so an item made from a block has one of four kinds.
  item.kind = kind == "cards" || kind == "learn" || kind == "review" ? kind : "study";
  item.title = plan_block_title(s, block);
  item.subject_id = json_get_string(block, "subject_id");
  item.detail = records_subject_name(s, item.subject_id);
  item.collection = "blocks";
  item.id = json_get_string(block, "id");
  // For a block that is over, "missed" takes the place of the stored status in the item; the
  // record is left as it is.
  item.status = plan_block_is_over(block, today, minute) ? "missed" : json_get_string(block, "status", "planned");
  // A block whose task can't be found keeps the item's default priority.
  if (const json* task = store_get(s, "tasks", json_get_string(block, "task_id"))) item.priority = task_priority(*task);
  item.color = colors.get(item.subject_id);
  // The order of the tests matters: cards with priority 2 give 's', cards with priority 3 give
  // 'o'.
  item.tone = item.priority < 3 ? 's' : item.priority > 3 || item.kind == "cards" ? 'o' : 'n';
  return item;
}

// One entry per day of each occurrence in the range; a timed occurrence's
// days carry the minutes it takes on each of them.
void add_event(Store& s, const json& record, int first, int last, const std::unordered_map<std::string, std::string>& calendars,
               ColorCache& colors, std::vector<AgendaItem>& items) {
  const CalendarEvent ev = event_from_json(record);
  AgendaItem base;
  base.kind = ev.kind;
  base.title = ev.title.empty() ? event_kind_label(ev.kind) : ev.title;
  base.detail = ev.location;
  base.subject_id = ev.subject_id;
  base.collection = "events";
  base.id = json_get_string(record, "id");
  if (auto it = calendars.find(ev.calendar_id); it != calendars.end()) base.calendar = it->second;
  // An exam counts as 1 whatever priority the event stores, and so gets tone 's' below.
  base.priority = ev.kind == "exam" ? 1 : ev.priority;
  base.color = colors.get(ev.subject_id);
  if (ev.kind == "exam" || base.priority < 3) {
    base.tone = 's';
  } else if (base.priority > 3 || (ev.kind == "event" && !ev.busy)) {
    base.tone = 'o';
  }
  for (const EventOccurrence& occ : event_occurrences(ev, first, last)) {
    // Clipped to the range: an occurrence from day 10 to 14, asked for with 12 to 20, gives items
    // for 12, 13 and 14.
    for (int day = std::max(occ.day, first); day <= std::min(occ.end_day, last); ++day) {
      AgendaItem item = base;
      item.day = day;
      // Without a start time the item keeps AgendaItem's default times.
      if (occ.start >= 0) {
        int from = 0, to = 0;
        if (!event_occurrence_minutes_on(occ, day, from, to)) continue;
        item.start = from;
        item.end = to;
      }
      items.push_back(std::move(item));
    }
  }
}

void add_tasks(Store& s, int first, int last, ColorCache& colors, std::vector<AgendaItem>& items) {
  // A task without a due day reads as -1, which is outside any range that starts at 0 or later.
  for (const json* task : store_list(s, "tasks", [first, last](const json& t) {
         return !json_get_bool(t, "done", false) && in_range(json_get_int(t, "due_day", -1), first, last);
       })) {
    AgendaItem item;
    item.day = json_get_int(*task, "due_day", -1);
    const int due_minute = json_get_int(*task, "due_minute", -1);
    // A due time is a moment, so start and end are equal. A minute outside 0 to 1439 leaves the
    // default times.
    if (due_minute >= 0 && due_minute < 1440) item.start = item.end = due_minute;
    item.kind = "deadline";
    item.title = json_get_string(*task, "title");
    item.subject_id = json_get_string(*task, "subject_id");
    item.detail = records_subject_name(s, item.subject_id);
    item.collection = "tasks";
    item.id = json_get_string(*task, "id");
    item.status = "open";
    item.priority = task_priority(*task);
    item.color = colors.get(item.subject_id);
    item.tone = priority_tone(item.priority);
    items.push_back(std::move(item));
  }
}

void add_projects(Store& s, int first, int last, ColorCache& colors, std::vector<AgendaItem>& items) {
  for (const json* project : store_list(s, "projects", [first, last](const json& p) {
         return !json_get_bool(p, "done", false) && in_range(json_get_int(p, "due_day", -1), first, last);
       })) {
    AgendaItem item;
    item.day = json_get_int(*project, "due_day", -1);
    item.kind = "milestone";
    item.title = json_get_string(*project, "title");
    item.subject_id = json_get_string(*project, "subject_id");
    item.detail = records_subject_name(s, item.subject_id);
    item.collection = "projects";
    item.id = json_get_string(*project, "id");
    // The same for all projects, which puts them behind exams, at 1, when neither has a time.
    item.priority = 2;
    item.tone = 's';
    item.color = colors.get(item.subject_id);
    items.push_back(std::move(item));
  }
}

void add_exams(Store& s, int first, int last, ColorCache& colors, std::vector<AgendaItem>& items) {
  for (const json* course : store_list(s, "subjects", [first, last](const json& c) {
         return in_range(json_get_int(c, "exam_day", -1), first, last);
       })) {
    AgendaItem item;
    item.day = json_get_int(*course, "exam_day", -1);
    const int minute = json_get_int(*course, "exam_minute", -1);
    if (minute >= 0 && minute < 1440) {
      item.start = minute;
      // At least 30 minutes long and never past midnight: an exam at 23:00 (1380) with the default
      // 120 would reach 1500, so it ends at 1440.
      item.end = std::min(minute + std::max(json_get_int(*course, "exam_minutes", 120), 30), 1440);
    }
    item.kind = "exam";
    item.title = json_get_string(*course, "name") + " exam";
    // The course is both the item's record and its subject.
    item.subject_id = item.id = json_get_string(*course, "id");
    item.collection = "subjects";
    item.priority = 1;
    item.tone = 's';
    item.color = colors.get(item.subject_id);
    items.push_back(std::move(item));
  }
}

// The minutes a block still holds for its task as of (day, minute): its whole
// length while "planned" and not yet ended, else 0. Past blocks, most of a
// long record, are left after reading one key.
int block_minutes_ahead(const json& b, int day, int minute) {
  const int block_day = json_get_int(b, "day", 0);
  if (block_day < day) return 0;
  const int end = json_get_int(b, "end", 0);
  // A running block counts in full: 600 to 660 seen at minute 630 still holds 60, and at 660 it
  // holds 0.
  if (block_day == day && end <= minute) return 0;
  const json* status = json_find_member(b, "status");
  // A missing status counts as planned. The reference saves copying a string for each block.
  if (status && status->is_string() && status->get_ref<const std::string&>() != "planned") return 0;
  return std::max(end - json_get_int(b, "start", 0), 0);
}

}  // namespace

std::vector<AgendaItem> cal_agenda(Store& s, int first_day, int last_day, int today, int minute) {
  std::vector<AgendaItem> items;
  // Both ends count, so up to 401 days are served. A longer or reversed range gives an empty list,
  // not a shortened one.
  if (last_day < first_day || last_day - first_day > kMaxAgendaSpan) return items;

  std::unordered_map<std::string, std::string> calendars;
  for (const json* cal : store_list(s, "calendars")) {
    calendars[json_get_string(*cal, "id")] = json_get_string(*cal, "name");
  }
  ColorCache colors{s, {}};

  const std::vector<json*> blocks = plan_blocks_in_range(s, first_day, last_day);
  auto next_block = blocks.begin();
  for (int day = first_day; day <= last_day; ++day) {
    add_classes(s, day, colors, items);
    // One iterator serves the whole walk, so the blocks must come sorted by day: one out of order
    // would stop it and leave out every block behind.
    for (; next_block != blocks.end() && json_get_int(**next_block, "day", -1) == day; ++next_block) {
      items.push_back(block_item(s, **next_block, today, minute, colors));
    }
  }
  for (const json* ev : store_list(s, "events")) add_event(s, *ev, first_day, last_day, calendars, colors, items);
  add_tasks(s, first_day, last_day, colors, items);
  add_projects(s, first_day, last_day, colors, items);
  add_exams(s, first_day, last_day, colors, items);

  // Within a day untimed items lead, then earlier starts, then lower priority numbers. The sort is
  // stable, so full ties keep the order of adding: classes, blocks, events, tasks, projects,
  // exams.
  std::stable_sort(items.begin(), items.end(), [](const AgendaItem& a, const AgendaItem& b) {
    if (a.day != b.day) return a.day < b.day;
    const bool a_timed = a.start >= 0, b_timed = b.start >= 0;
    if (a_timed != b_timed) return !a_timed;
    if (a.start != b.start) return a.start < b.start;
    return a.priority < b.priority;
  });
  return items;
}

int cal_task_block_minutes(Store& s, std::string_view task_id, int day, int minute) {
  int64_t total = 0;
  store_for_each_live(s, "blocks", [&](const json& b) {
    if (json_get_string(b, "task_id") == task_id) total += block_minutes_ahead(b, day, minute);
  });
  // Summed in 64 bits and capped, so a huge total can't wrap to a negative number.
  return static_cast<int>(std::min<int64_t>(total, INT_MAX));
}

// One pass over the blocks serves all tasks, where cal_task_block_minutes needs one for each; both
// count by block_minutes_ahead, so they agree. A task with nothing ahead has no key, so read a
// missing one as 0.
std::unordered_map<std::string, int64_t> cal_block_minutes_by_task(Store& s, int day, int minute) {
  std::unordered_map<std::string, int64_t> totals;
  store_for_each_live(s, "blocks", [&](const json& b) {
    const int minutes = block_minutes_ahead(b, day, minute);
    if (minutes > 0) totals[json_get_string(b, "task_id")] += minutes;
  });
  return totals;
}

// The estimate less what is logged and what is already planned: 120 minutes with 30 logged and a
// 60-minute block ahead leave 30. More work than estimated gives 0, and a task without an estimate
// uses the default from prefs.
int cal_task_minutes_left(Store& s, const json& task, const PlanPrefs& prefs) {
  int estimate = json_get_int(task, "minutes", 0);
  if (estimate <= 0) estimate = prefs.default_estimate;
  const std::string id = json_get_string(task, "id");
  // Read once, so that day and minute belong to the same moment even around midnight.
  const int64_t now = time_now_ms();
  const int64_t left = int64_t{estimate} - task_minutes_logged(s, id) -
                       cal_task_block_minutes(s, id, day_from_ms(now), time_minute_of_day(now));
  return left > 0 ? static_cast<int>(left) : 0;
}
