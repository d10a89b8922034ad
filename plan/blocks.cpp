/*
 * Works out when a day is free and what its study blocks are called. The free-slot search gathers
 * classes, blocks and busy events as intervals, sorts them and sweeps over the study window; the
 * timeline lists classes and blocks without the gaps. Both get their blocks through
 * plan_blocks_in_range, which drops malformed records, so the code after it uses start and end
 * unchecked. Lasting state lives in the Store, and record pointers are used at once rather than
 * kept.
 */
#include "plan/blocks.h"

#include <algorithm>
#include <unordered_set>

#include "core/records.h"
#include "core/timeid.h"
#include "plan/events.h"
#include "plan/prefs.h"
#include "plan/timetable/classes.h"
#include "plan/timetable/words.h"

namespace {

// Minutes of the day, end not included. A class widened by the buffer can start below 0 or end
// past 1440; the sweep in plan_free_slots copes with both.
struct BusyInterval {
  int start;
  int end;
};

// Free slots shorter than this are not worth planning.
constexpr int kMinFreeSlot = 10;

std::string block_status(const json& block) { return json_get_string(block, "status", "planned"); }

// "N word" or "N words".
std::string count_text(int n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

std::string cards_block_title(const json& block) {
  std::string title = "Reviews due";
  const int cards = json_get_int(block, "cards", 0);
  const int questions = json_get_int(block, "questions", 0);
  if (cards == 0 && questions == 0) return title;
  title += ": ";
  if (cards != 0) title += count_text(cards, " flashcard", " flashcards");
  if (cards != 0 && questions != 0) title += ", ";
  if (questions != 0) title += count_text(questions, " question", " questions");
  return title;
}

std::string learn_block_title(Store& s, const json& block, const std::string& course) {
  // On a json value that is no object, find gives end(). The order of the tests below keeps
  // front() from being called on an empty list.
  auto ids = block.find("topic_ids");
  if (block.is_object() && ids != block.end() && ids->is_array() && !ids->empty() && ids->front().is_string()) {
    // Names the block after its first topic; a deleted or untitled topic falls back to the course,
    // then to "a topic".
    if (const json* topic = store_get(s, "topics", ids->front().get_ref<const std::string&>())) {
      std::string title = json_get_string(*topic, "title");
      if (!title.empty()) return "Learn: " + title;
    }
  }
  return "Learn: " + (course.empty() ? std::string("a topic") : course);
}

std::string review_block_title(const json& block, const std::string& course) {
  std::string title = "Revise " + (course.empty() ? std::string("topics") : course);
  auto ids = block.find("topic_ids");
  if (block.is_object() && ids != block.end() && ids->is_array() && !ids->empty()) {
    title += " (" + count_text(static_cast<int>(ids->size()), " topic)", " topics)");
  }
  return title;
}

}  // namespace

std::vector<FreeSlot> plan_free_slots(Store& s, const PlanPrefs& prefs, int day, int not_before) {
  std::vector<FreeSlot> slots;
  if (!prefs.study_days[static_cast<size_t>(day_weekday(day))]) return slots;
  if (not_before >= prefs.day_end) return slots;
  int earliest = prefs.day_start;
  // Rounds up to the next multiple of 5: 601 gives 605 / 5 * 5 = 605, while 600 gives 604 / 5 * 5
  // = 600 and stays.
  if (not_before >= 0) earliest = std::max(earliest, (not_before + 4) / 5 * 5);
  // Rounding may reach the end of the window although the check above passed: 1318 becomes 1320
  // when day_end is 1320.
  if (earliest >= prefs.day_end) return slots;

  std::vector<BusyInterval> busy;
  for (const json* cls : timetable_classes_on_day(s, day)) {
    // The buffer widens classes alone; blocks and events count with their bare times.
    busy.push_back({json_get_int(*cls, "start", 0) - prefs.buffer, json_get_int(*cls, "end", 0) + prefs.buffer});
  }
  for (const json* block : plan_blocks_on_day(s, day)) {
    // A skipped block gives its time back, while a done one still holds it.
    if (block_status(*block) == "skipped") continue;
    busy.push_back({json_get_int(*block, "start", 0), json_get_int(*block, "end", 0)});
  }
  for (const EventBusyTime& ev : event_busy_times_on(s, day)) busy.push_back({ev.start, ev.end});
  // Three sources were appended one after another, and the sweep depends on ascending starts.
  std::sort(busy.begin(), busy.end(), [](const BusyInterval& a, const BusyInterval& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });

  // The cursor is the first minute not known to be taken. From 540, busy times 530-600, 570-590
  // and 660-720 in a window to 1200 move it to 600, leave it there, then give the slot 600-660 and
  // move it to 720, so the tail 720-1200 follows.
  int cursor = earliest;
  for (const BusyInterval& iv : busy) {
    // An interval nested in an earlier, longer one must not pull the cursor back.
    if (iv.end <= cursor) continue;
    // Later intervals start no earlier, so none of them can matter; the tail slot below is still
    // added.
    if (iv.start >= prefs.day_end) break;
    if (iv.start > cursor) slots.push_back({day, cursor, iv.start});
    cursor = iv.end;
    if (cursor >= prefs.day_end) break;
  }
  if (cursor < prefs.day_end) slots.push_back({day, cursor, prefs.day_end});
  std::erase_if(slots, [](const FreeSlot& f) { return f.end - f.start < kMinFreeSlot; });
  return slots;
}

json& plan_block_create(Store& s, int day, int start, int end, const std::string& task_id,
                        const std::string& subject_id, bool auto_placed, const std::string& kind,
                        const std::vector<std::string>& topic_ids) {
  json block = {{"day", day},           {"start", start},     {"end", end},   {"task_id", task_id},
                {"subject_id", subject_id}, {"auto", auto_placed}, {"kind", kind}, {"status", "planned"},
                {"minutes_done", 0}};
  // Left out when empty; the title helpers read a missing key like an empty list.
  if (!topic_ids.empty()) block["topic_ids"] = topic_ids;
  return store_put(s, "blocks", block);
}

std::vector<json*> plan_blocks_on_day(Store& s, int day) { return plan_blocks_in_range(s, day, day); }

std::vector<json*> plan_blocks_in_range(Store& s, int first_day, int last_day) {
  std::vector<json*> blocks = store_list(s, "blocks", [first_day, last_day](const json& b) {
    const int day = json_get_int(b, "day", -1);
    if (day < first_day || day > last_day) return false;
    const int start = json_get_int(b, "start", -1);
    const int end = json_get_int(b, "end", -1);
    // A missing start or end reads as -1 and fails here, as do empty blocks and ones running past
    // midnight.
    return start >= 0 && start < end && end <= 1440;
  });
  std::stable_sort(blocks.begin(), blocks.end(), [](const json* a, const json* b) {
    const int day_a = json_get_int(*a, "day", -1), day_b = json_get_int(*b, "day", -1);
    if (day_a != day_b) return day_a < day_b;
    return json_get_int(*a, "start", -1) < json_get_int(*b, "start", -1);
  });
  return blocks;
}

void plan_block_set_status(Store& s, std::string_view block_id, const std::string& status, int minutes) {
  json* block = store_get(s, "blocks", block_id);
  if (!block) return;
  (*block)["status"] = status;
  if (minutes >= 0) (*block)["minutes_done"] = minutes;
  store_touch(s, "blocks", block_id);
}

std::string plan_block_title(Store& s, const json& block) {
  const std::string kind = json_get_string(block, "kind");
  if (kind == "cards") return cards_block_title(block);
  const std::string course = records_subject_name(s, json_get_string(block, "subject_id"));
  if (kind == "learn") return learn_block_title(s, block, course);
  if (kind == "review") return review_block_title(block, course);
  // When the task can't be found, the block's own title and then the course take over.
  if (const json* task = store_get(s, "tasks", json_get_string(block, "task_id"))) {
    const std::string title = json_get_string(*task, "title");
    if (const json* parent = store_get(s, "tasks", json_get_string(*task, "parent_id"))) {
      return json_get_string(*parent, "title") + ": " + title;
    }
    return title;
  }
  std::string own = json_get_string(block, "title");
  if (!own.empty()) return own;
  return course.empty() ? std::string("Dedur") : "Dedur " + course;
}

bool plan_block_is_over(const json& block, int day, int minute) {
  if (block_status(block) != "planned") return false;
  const int block_day = json_get_int(block, "day", 0);
  return block_day < day || (block_day == day && json_get_int(block, "end", 0) <= minute);
}

int task_due_day(Store& s, const json& task) {
  const int own = json_get_int(task, "due_day", -1);
  if (own >= 0) return own;
  // Climb at most this many parents; an id met again ends the climb.
  constexpr int kMaxParents = 11;
  // Starting with the task's own id stops a parent chain that leads back to it.
  std::unordered_set<std::string> visited = {json_get_string(task, "id")};
  const json* current = &task;
  for (int i = 0; i < kMaxParents; ++i) {
    std::string parent_id = json_get_string(*current, "parent_id");
    if (parent_id.empty() || visited.count(parent_id)) break;
    const json* parent = store_get(s, "tasks", parent_id);
    if (!parent) break;
    visited.insert(std::move(parent_id));
    current = parent;
    const int due = json_get_int(*current, "due_day", -1);
    if (due >= 0) return due;
  }
  // The project comes from the task itself, not from the ancestor where the climb stopped.
  const json* project = store_get(s, "projects", json_get_string(task, "project_id"));
  return project ? json_get_int(*project, "due_day", -1) : -1;
}

std::string plan_class_detail(const json& cls) {
  const std::string kind = json_get_string(cls, "kind");
  std::string detail = kind == "busy" ? std::string() : timetable_kind_label(kind);
  const std::string location = json_get_string(cls, "location");
  if (!location.empty()) detail += (detail.empty() ? "" : ", ") + location;
  return detail;
}

std::vector<DayTimelineItem> plan_day_timeline(Store& s, int day) {
  std::vector<DayTimelineItem> items;
  for (const json* cls : timetable_classes_on_day(s, day)) {
    DayTimelineItem item;
    item.start = json_get_int(*cls, "start", 0);
    item.end = json_get_int(*cls, "end", 0);
    item.kind = json_get_string(*cls, "kind") == "busy" ? "busy" : "class";
    item.title = timetable_class_title(s, *cls);
    item.detail = plan_class_detail(*cls);
    item.id = json_get_string(*cls, "id");
    item.subject_id = json_get_string(*cls, "subject_id");
    items.push_back(std::move(item));
  }
  for (const json* block : plan_blocks_on_day(s, day)) {
    DayTimelineItem item;
    item.start = json_get_int(*block, "start", 0);
    item.end = json_get_int(*block, "end", 0);
    // Learn and cards blocks are shown as "study" too; their titles still tell them apart.
    item.kind = json_get_string(*block, "kind") == "review" ? "review" : "study";
    item.title = plan_block_title(s, *block);
    item.subject_id = json_get_string(*block, "subject_id");
    if (item.kind == "study") item.detail = records_subject_name(s, item.subject_id);
    item.id = json_get_string(*block, "id");
    item.status = block_status(*block);
    items.push_back(std::move(item));
  }
  // Classes were added first, so stability puts a class before a block with the same start.
  std::stable_sort(items.begin(), items.end(),
                   [](const DayTimelineItem& a, const DayTimelineItem& b) { return a.start < b.start; });
  return items;
}
