/*
 * Adds subjects and tasks, marks records done and finds the tasks due by a given day, all on JSON
 * records kept in the store. New records go in through store_put, while records_set_done edits a
 * stored record in place and then calls store_touch. Counting and listing due tasks share the test
 * is_due_by, so both agree on what is due. Days are plain integers, and -1 stands for no day.
 */
#include <algorithm>

#include "core/files.h"
#include "core/records.h"
#include "core/timeid.h"

namespace {

// Open, with a due day, and due on or before the day.
bool is_due_by(const json& task, int day) {
  if (json_get_bool(task, "done", false)) return false;
  // A missing due_day reads as -1. Without this test, tasks with no due day would pass the
  // comparison below on any ordinary day.
  if (json_get_int64(task, "due_day", -1) < 0) return false;
  return json_get_int64(task, "due_day", 0) <= day;
}

}  // namespace

std::string records_subject_name(Store& s, std::string_view subject_id) {
  if (subject_id.empty()) return {};
  const json* subject = store_get(s, "subjects", subject_id);
  return subject ? json_get_string(*subject, "name") : std::string();
}

// The returned reference is to the stored slot, since store_put moves the local record into the
// store.
json& records_add_subject(Store& s, const std::string& name, int exam_day) {
  json subject = {{"name", name}, {"exam_day", exam_day}};
  return store_put(s, "subjects", subject);
}

bool records_has_exam_estimate(const json& subject) {
  if (!subject.is_object()) return false;
  auto it = subject.find("exam_estimate");
  return it != subject.end() && it->is_object() && json_get_int(*it, "year", 0) > 0;
}

// Turns a rough estimate into one day, or -1 without an estimate. Out-of-range values are clamped:
// month 14 with part 1 gives 15 December, and a year alone gives 5 January.
int records_exam_estimate_day(const json& subject) {
  if (!records_has_exam_estimate(subject)) return -1;
  // On a const json, operator[] needs a key that exists; the check above has made sure of it.
  const json& estimate = subject["exam_estimate"];
  static constexpr int kDayOfPart[] = {5, 15, 25};
  const int year = json_get_int(estimate, "year", 0);
  const int month = std::clamp(json_get_int(estimate, "month", 1), 1, 12);
  const int part = std::clamp(json_get_int(estimate, "part", 0), 0, 2);
  return day_from_civil(year, month, kDayOfPart[part]);
}

json& records_add_task(Store& s, const std::string& title, const std::string& subject_id, int due_day,
                       int minutes) {
  json task = {{"title", title}, {"subject_id", subject_id}, {"due_day", due_day}, {"done", false},
               {"minutes", minutes}};
  return store_put(s, "tasks", task);
}

void records_set_done(Store& s, std::string_view collection, std::string_view id, bool done, int day) {
  json* record = store_get(s, collection, id);
  if (!record) return;
  (*record)["done"] = done;
  (*record)["done_day"] = done ? day : -1;
  // The edit above bypasses store_put, so this call stamps it, remembers its text for saving and
  // queues it for sending.
  store_touch(s, collection, id);
}

void records_set_task_done(Store& s, std::string_view task_id, bool done, int day) {
  records_set_done(s, "tasks", task_id, done, day);
}

// Each key is computed once, before sorting, rather than at each comparison. Records with equal
// keys keep their incoming order.
std::vector<json*> records_sort_by_path(std::vector<json*> records, std::string (*path)(const json&)) {
  std::vector<std::pair<std::string, json*>> keyed;
  keyed.reserve(records.size());
  for (json* r : records) keyed.emplace_back(text_path_sort_key(path(*r)), r);
  // std::string compares bytes as unsigned values, a proper prefix first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) records[i] = keyed[i].second;
  return records;
}

int records_count_due_tasks(Store& s, int day) {
  return static_cast<int>(store_count(s, "tasks", [day](const json& t) { return is_due_by(t, day); }));
}

std::vector<json*> records_due_tasks(Store& s, int day) {
  std::vector<json*> tasks = store_list(s, "tasks", [day](const json& t) { return is_due_by(t, day); });
  // Tasks with the same due day end up in no fixed order, as std::sort isn't stable.
  std::sort(tasks.begin(), tasks.end(), [](const json* a, const json* b) {
    return json_get_int64(*a, "due_day", 0) < json_get_int64(*b, "due_day", 0);
  });
  return tasks;
}
