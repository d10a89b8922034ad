/*
 * Lists the tasks that still need time and places or moves study blocks for them. Adding and
 * moving follow the same path: look up the record, check that the time fits between 0 and 1440,
 * ask cal_time_conflicts, and write once nothing stands in the way, so a refusal leaves the Store
 * as it was. The first-free search uses plan_free_slots and its study window, which placing by
 * hand does not consult.
 */
#include "plan/cal_blocks.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "plan/agenda.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "plan/prefs.h"
#include "plan/rollup.h"
#include "plan/tasks.h"
#include "plan/timetable/classes.h"
#include "plan/timetable/times.h"

namespace {

// Less work left than this is not worth a block.
constexpr int kMinBlockMinutes = 5;

const char* const kNoRoom = "The block has to fit in the day.";

std::string conflict_text(const std::string& title, int start, int end) {
  return title + " " + timetable_range_text(start, end);
}

// "That time is taken: <first>", with " (and N more)" when `with_count`.
std::string taken_message(const std::vector<std::string>& conflicts, bool with_count) {
  // Needs at least one conflict, which both callers have checked; three of them give the first
  // plus " (and 2 more)".
  std::string message = "That time is taken: " + conflicts.front();
  if (with_count && conflicts.size() >= 2) message += " (and " + std::to_string(conflicts.size() - 1) + " more)";
  return message;
}

bool refuse(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

std::vector<TrayItem> cal_tray_items(Store& s, int day, int minute, const PlanPrefs& prefs) {
  const std::vector<json*> open = store_list(s, "tasks", [](const json& t) { return !json_get_bool(t, "done", false); });
  std::vector<std::string> parents;
  parents.reserve(open.size());
  std::unordered_set<std::string> has_open_subtask;
  for (const json* task : open) {
    // The two lists stay in step, so parents[i] belongs to open[i].
    parents.push_back(task_parent_id(s, *task));
    // Marks the parent for the skip below, so its estimate isn't listed beside those of its open
    // subtasks.
    if (!parents.back().empty()) has_open_subtask.insert(parents.back());
  }
  const auto planned = cal_block_minutes_by_task(s, day, minute);

  std::vector<TrayItem> items;
  for (size_t i = 0; i < open.size(); ++i) {
    const json& task = *open[i];
    std::string id = json_get_string(task, "id");
    if (has_open_subtask.count(id)) continue;
    int estimate = json_get_int(task, "minutes", 0);
    if (estimate <= 0) estimate = prefs.default_estimate;
    // With an estimate of 90, 30 minutes logged and 40 still planned, 20 are left. 64 bits hold
    // the sum of many blocks without overflow.
    int64_t left = int64_t{estimate} - task_minutes_logged(s, id);
    if (auto it = planned.find(id); it != planned.end()) left -= it->second;
    // Also drops negative results, which keeps the cast below in range.
    if (left < kMinBlockMinutes) continue;

    TrayItem item;
    item.task_id = std::move(id);
    item.title = json_get_string(task, "title");
    if (!parents[i].empty()) {
      if (const json* parent = store_get(s, "tasks", parents[i])) {
        item.title = json_get_string(*parent, "title") + ": " + item.title;
      }
    }
    item.subject_id = json_get_string(task, "subject_id");
    item.minutes_left = static_cast<int32_t>(left);  // never above the estimate
    item.due_day = task_due_day(s, task);
    item.priority = task_priority(task);
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(), [](const TrayItem& a, const TrayItem& b) {
    // No due day is -1, which would sort first; INT_MAX moves it behind the dated tasks.
    const int due_a = a.due_day < 0 ? INT_MAX : a.due_day;
    const int due_b = b.due_day < 0 ? INT_MAX : b.due_day;
    if (due_a != due_b) return due_a < due_b;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.title < b.title;
  });
  return items;
}

std::vector<std::string> cal_time_conflicts(Store& s, int day, int start, int end, std::string_view leave_out) {
  std::vector<std::string> out;
  // Touching ends don't clash: 600-660 and 660-720 both fit. Classes count without the buffer
  // plan_free_slots adds.
  const auto overlaps = [start, end](int from, int to) { return from < end && to > start; };
  for (const json* cls : timetable_classes_on_day(s, day)) {
    const int from = json_get_int(*cls, "start", 0), to = json_get_int(*cls, "end", 0);
    if (overlaps(from, to)) out.push_back(conflict_text(timetable_class_title(s, *cls), from, to));
  }
  for (const json* block : plan_blocks_on_day(s, day)) {
    // The empty check keeps a block without an id from matching an empty leave_out.
    if (!leave_out.empty() && json_get_string(*block, "id") == leave_out) continue;
    if (json_get_string(*block, "status", "planned") == "skipped") continue;
    const int from = json_get_int(*block, "start", 0), to = json_get_int(*block, "end", 0);
    if (overlaps(from, to)) out.push_back(conflict_text(plan_block_title(s, *block), from, to));
  }
  for (const EventBusyTime& ev : event_busy_times_on(s, day)) {
    if (overlaps(ev.start, ev.end)) out.push_back(conflict_text(json_get_string(*ev.record, "title"), ev.start, ev.end));
  }
  return out;
}

bool cal_add_block(Store& s, std::string_view task_id, int day, int start, int minutes, std::string* error,
                   std::string* block_id) {
  const json* task = store_get(s, "tasks", task_id);
  if (!task) return refuse(error, "That task isn't there any more.");
  // Adding in 64 bits keeps a huge length from wrapping round to a small end; ending exactly at
  // 1440 is allowed.
  if (minutes < kMinBlockMinutes || start < 0 || int64_t{start} + minutes > 1440) return refuse(error, kNoRoom);
  const int end = start + minutes;
  const std::vector<std::string> conflicts = cal_time_conflicts(s, day, start, end, {});
  if (!conflicts.empty()) return refuse(error, taken_message(conflicts, true));
  const json& made = plan_block_create(s, day, start, end, std::string(task_id), json_get_string(*task, "subject_id"),
                                       false, "study", {});
  if (block_id) *block_id = json_get_string(made, "id");
  return true;
}

bool cal_move_block(Store& s, std::string_view block_id, int day, int start, std::string* error) {
  json* block = store_get(s, "blocks", block_id);
  if (!block) return refuse(error, "That block isn't there any more.");
  // Keeps the length: a block of 600-690 moved to 840 ends at 690 + 840 - 600 = 930.
  const int64_t end = int64_t{json_get_int(*block, "end", 0)} + start - json_get_int(*block, "start", 0);
  if (start < 0 || end > 1440) return refuse(error, kNoRoom);
  // The block is left out of its own check, or a shift of 15 minutes would clash with its old
  // place.
  const std::vector<std::string> conflicts = cal_time_conflicts(s, day, start, static_cast<int>(end), block_id);
  if (!conflicts.empty()) return refuse(error, taken_message(conflicts, false));
  (*block)["day"] = day;
  (*block)["start"] = start;
  (*block)["end"] = end;
  (*block)["auto"] = false;
  store_touch(s, "blocks", block_id);
  return true;
}

int cal_first_free_start(Store& s, const PlanPrefs& prefs, int day, int minutes, int not_before) {
  for (const FreeSlot& slot : plan_free_slots(s, prefs, day, not_before)) {
    // Slots come in ascending order, so the first that is long enough is also the earliest.
    if (slot.end - slot.start >= minutes) return slot.start;
  }
  return -1;
}
