/*
 * Adds up counts, estimates, logged minutes and due days over a list of task ids. The entry points
 * differ only in how they gather the ids, by subtree, project or course; task_rollup_ids does the
 * adding for all of them. Logged minutes come from a per-thread table that is rebuilt when the
 * Store or its generation changes.
 */
#include "plan/rollup.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "core/json_util.h"
#include "plan/tasks.h"

namespace {

// Minutes logged per task id, for one Store at one generation.
struct TaskMinutesCache {
  const Store* store = nullptr;
  int64_t generation = -1;
  std::unordered_map<std::string, int32_t> minutes;
};

constexpr int kMaxSessionMinutes = 1440;

// Sums stay in range however large the stored estimates are.
void add_capped(int32_t& sum, int64_t value) {
  // The addition is done in 64 bits and clamped before narrowing, so the int32 sum stops at its
  // limit instead of wrapping.
  sum = static_cast<int32_t>(std::clamp<int64_t>(sum + value, INT32_MIN, INT32_MAX));
}

TaskRollup rollup_of(Store& s, const std::vector<std::string>& ids, int day) {
  TaskRollup r;
  task_rollup_ids(s, r, ids, day);
  return r;
}

std::vector<std::string> task_ids_where(Store& s, std::string_view key, std::string_view value) {
  std::vector<std::string> ids;
  store_for_each_live(s, "tasks", [&](const json& t) {
    if (json_get_string(t, key) == value) ids.push_back(json_get_string(t, "id"));
  });
  return ids;
}

}  // namespace

int task_minutes_logged(const Store& s, std::string_view task_id) {
  thread_local TaskMinutesCache cache;
  // One pass over all sessions fills the table for every task, so a rollup of many tasks doesn't
  // walk the sessions once per task. A session change shows up here only once the generation has
  // moved.
  if (cache.store != &s || cache.generation != s.generation) {
    cache.store = &s;
    cache.generation = s.generation;
    cache.minutes.clear();
    store_for_each_live(s, "sessions", [&](const json& session) {
      std::string task = json_get_string(session, "task_id");
      const int minutes = json_get_int(session, "minutes", 0);
      // Sessions outside 1..1440 minutes are left out, not clamped.
      if (!task.empty() && minutes >= 1 && minutes <= kMaxSessionMinutes) add_capped(cache.minutes[std::move(task)], minutes);
    });
  }
  auto it = cache.minutes.find(std::string(task_id));
  return it == cache.minutes.end() ? 0 : it->second;
}

void task_rollup_ids(Store& s, TaskRollup& r, const std::vector<std::string>& ids, int day) {
  // Only a parent that is itself listed gives up its estimate; a task whose subtasks are outside
  // the list keeps its own.
  const std::set<std::string, std::less<>> listed(ids.begin(), ids.end());
  std::set<std::string, std::less<>> parents;
  for (const std::string& id : ids) {
    const json* t = store_get(s, "tasks", id);
    if (!t) continue;
    std::string parent = json_get_string(*t, "parent_id");
    if (!parent.empty() && listed.contains(parent)) parents.insert(std::move(parent));
  }
  for (const std::string& id : ids) {
    const json* t = store_get(s, "tasks", id);
    if (!t) continue;
    ++r.task_count;
    const bool done = json_get_bool(*t, "done", false);
    if (done) ++r.done_count;
    add_capped(r.logged_minutes, task_minutes_logged(s, id));
    const int due = json_get_int(*t, "due_day", -1);
    if (!done && due >= 0) {
      // A negative value means no due day yet, so a rollup that already holds tasks can take more.
      if (r.earliest_due_day < 0 || r.earliest_due_day > due) r.earliest_due_day = due;
      if (due < day) ++r.overdue;
    }
    // A listed parent of 120 minutes with subtasks of 30 and 45 adds 75 in all. Its count, logged
    // minutes and due day were added above.
    if (parents.contains(id)) continue;  // its subtasks carry the estimate
    const int estimate = std::max(json_get_int(*t, "minutes", 0), 0);
    add_capped(r.estimate_minutes, estimate);
    if (!done) add_capped(r.open_minutes, estimate);
  }
}

TaskRollup task_rollup(Store& s, std::string_view task_id, int day) {
  return rollup_of(s, task_subtree_ids(s, task_id), day);
}

TaskRollup task_rollup_project(Store& s, std::string_view project_id, int day) {
  return rollup_of(s, task_ids_where(s, "project_id", project_id), day);
}

TaskRollup task_rollup_course(Store& s, std::string_view subject_id, int day) {
  return rollup_of(s, task_ids_where(s, "subject_id", subject_id), day);
}
