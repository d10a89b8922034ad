/*
 * Keeps the tree of tasks, and the projects that group them, as records in the Store. A task
 * stores just its parent's id, so children, depth and subtrees are worked out from those ids at
 * each call. Stored ids may loop or point to a record that is gone, so the walks along them carry
 * a set of seen ids or a limit. Changes that reach below a task take the list from
 * task_subtree_ids first and then write record by record. Project and course are stored in each
 * task too, and creating or moving a task copies them from its new place.
 */
#include "plan/tasks.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "core/json_util.h"
#include "core/records.h"
#include "core/text.h"

namespace {

constexpr int kParentWalkLimit = 64;
// Bounds the recursion of subtree_height, which keeps no set of seen ids.
constexpr int kHeightNestingLimit = 50;
constexpr int kBreadcrumbPieces = 10;

bool is_live_task(Store& s, std::string_view id) { return !id.empty() && store_get(s, "tasks", id) != nullptr; }

// Oldest first; equal times by id. Stable.
void sort_created_order(std::vector<json*>& tasks) {
  // A record without created_at counts as 0 and comes before the dated ones.
  std::stable_sort(tasks.begin(), tasks.end(), [](const json* a, const json* b) {
    const int64_t ta = json_get_int64(*a, "created_at", 0);
    const int64_t tb = json_get_int64(*b, "created_at", 0);
    if (ta != tb) return ta < tb;
    return json_get_string(*a, "id") < json_get_string(*b, "id");
  });
}


// A task without subtasks has height 1, one with a child and a grandchild has 3. Each level lists
// the subtasks anew, so the cost grows with the size of the subtree.
int subtree_height(Store& s, std::string_view task_id, int nesting) {
  if (nesting > kHeightNestingLimit) return 0;
  int deepest = 0;
  for (const json* child : task_subtasks(s, task_id))
    deepest = std::max(deepest, subtree_height(s, json_get_string(*child, "id"), nesting + 1));
  return 1 + deepest;
}

}  // namespace

// A live project decides the subject, then a live parent, then the draft. With a live parent the
// draft's own project is ignored as well, so a subtask starts out in its parent's project. The
// reference returned is to the stored record.
json& task_create(Store& s, const TaskDraft& draft) {
  std::string subject = draft.subject_id;
  std::string project = draft.project_id;
  if (const json* parent = draft.parent_id.empty() ? nullptr : store_get(s, "tasks", draft.parent_id)) {
    subject = json_get_string(*parent, "subject_id");
    project = json_get_string(*parent, "project_id");
  }
  if (const json* p = project.empty() ? nullptr : store_get(s, "projects", project))
    subject = json_get_string(*p, "subject_id");
  // Out-of-range values are pulled in: minutes of -5 become 0, a priority of 9 becomes 4.
  json task = {{"title", draft.title},
               {"subject_id", subject},
               {"project_id", project},
               {"parent_id", draft.parent_id},
               {"due_day", draft.due_day},
               {"done", false},
               {"minutes", std::max(draft.minutes, 0)},
               {"priority", std::clamp(draft.priority, 1, 4)}};
  // Minute 0 is a real time, so only a negative value means none. These three fields are left out
  // of the record when unset.
  if (draft.due_minute >= 0) task["due_minute"] = draft.due_minute;
  if (!draft.tags.empty()) task["tags"] = draft.tags;
  if (!draft.notes.empty()) task["notes"] = draft.notes;
  return store_put(s, "tasks", task);
}

json& task_create_project(Store& s, const std::string& title, const std::string& subject_id, int due_day) {
  json project = {{"title", title}, {"subject_id", subject_id}, {"due_day", due_day}, {"done", false}};
  return store_put(s, "projects", project);
}

void task_project_set_done(Store& s, std::string_view project_id, bool done, int day) {
  records_set_done(s, "projects", project_id, done, day);
}

// Open projects come before done ones, dated before undated, then the earlier date, then the title
// without regard to case.
bool task_project_before(const json* a, const json* b) {
  const bool da = json_get_bool(*a, "done", false);
  const bool db = json_get_bool(*b, "done", false);
  if (da != db) return !da;
  const int64_t ua = json_get_int64(*a, "due_day", -1);
  const int64_t ub = json_get_int64(*b, "due_day", -1);
  // Past this test both have a date or neither has, so the next line needs to look at one of them
  // only.
  if ((ua >= 0) != (ub >= 0)) return ua >= 0;
  if (ua >= 0 && ua != ub) return ua < ub;
  return text_lower(json_get_string(*a, "title")) < text_lower(json_get_string(*b, "title"));
}

std::vector<json*> task_projects(Store& s, std::string_view subject_id) {
  std::vector<json*> projects =
      store_list(s, "projects", [&](const json& p) { return json_get_string(p, "subject_id") == subject_id; });
  std::sort(projects.begin(), projects.end(), task_project_before);
  return projects;
}

// Without delete_tasks the members stay and lose just their project; their subject is kept. An
// unknown project changes nothing.
void task_project_delete(Store& s, std::string_view project_id, bool delete_tasks) {
  if (!store_get(s, "projects", project_id)) return;
  // The members are copied out first, because the loop below changes the collection that is being
  // walked here.
  std::vector<std::pair<std::string, std::string>> members;  // id, stored parent
  store_for_each_live(s, "tasks", [&](const json& t) {
    if (json_get_string(t, "project_id") == project_id)
      members.emplace_back(json_get_string(t, "id"), json_get_string(t, "parent_id"));
  });
  for (const auto& [id, parent] : members) {
    if (delete_tasks) {
      // Deletion starts at members with no stored parent, and task_delete_subtree takes the tasks
      // below them.
      if (parent.empty()) task_delete_subtree(s, id);
    } else if (json* t = store_get(s, "tasks", id)) {
      (*t)["project_id"] = "";
      store_touch(s, "tasks", id);
    }
  }
  store_remove(s, "projects", project_id);
}

std::vector<json*> task_subtasks(Store& s, std::string_view task_id) {
  if (task_id.empty()) return {};
  std::vector<json*> tasks = store_list(s, "tasks", [&](const json& t) {
    // The plain comparison comes first, so the walk up the parents is made for likely children
    // alone. The second test drops children whose chain loops.
    return json_get_string(t, "parent_id") == task_id && task_parent_id(s, t) == task_id;
  });
  sort_created_order(tasks);
  return tasks;
}

// Tests the parent that task_parent_id accepts, not the stored one, so a task whose parent is gone
// shows at the top level instead of vanishing.
std::vector<json*> task_project_tasks(Store& s, std::string_view project_id) {
  std::vector<json*> tasks = store_list(s, "tasks", [&](const json& t) {
    return json_get_string(t, "project_id") == project_id && task_parent_id(s, t).empty();
  });
  sort_created_order(tasks);
  return tasks;
}

std::vector<json*> task_course_tasks(Store& s, std::string_view subject_id) {
  std::vector<json*> tasks = store_list(s, "tasks", [&](const json& t) {
    if (json_get_string(t, "subject_id") != subject_id || !task_parent_id(s, t).empty()) return false;
    const std::string project = json_get_string(t, "project_id");
    // A project id that no longer leads to a live project counts as none, which keeps such a task
    // visible under its course.
    return project.empty() || !store_get(s, "projects", project);
  });
  sort_created_order(tasks);
  return tasks;
}

bool task_has_subtasks(Store& s, std::string_view task_id) {
  if (task_id.empty()) return false;
  // Compares the stored parent_id alone, without the walk up the parents that task_subtasks makes.
  return store_count(s, "tasks", [&](const json& t) { return json_get_string(t, "parent_id") == task_id; }) > 0;
}

// Gives the stored parent if it is live and the chain above it does not loop, else an empty
// string. The task's own id is in `seen` from the start: with A under B and B under A, the walk
// from A goes to B, comes back to A and gives none.
std::string task_parent_id(Store& s, const json& task) {
  const std::string p = json_get_string(task, "parent_id");
  if (!is_live_task(s, p)) return {};
  std::unordered_set<std::string> seen = {json_get_string(task, "id")};
  std::string current = p;
  for (int examined = 0;;) {
    if (!seen.insert(current).second) return {};  // the chain loops
    const json* t = store_get(s, "tasks", current);
    if (!t) break;
    ++examined;
    std::string next = json_get_string(*t, "parent_id");
    // The end of the chain or 64 parents without a repeat is enough to accept the parent.
    if (!is_live_task(s, next) || examined >= kParentWalkLimit) break;
    current = std::move(next);
  }
  return p;
}

// A top-level task has depth 1, its subtask 2, an unknown id 0. The count ends at the first
// missing or repeated task, so a loop cannot hold it.
int task_depth(Store& s, std::string_view task_id) {
  std::unordered_set<std::string> seen;
  std::string current(task_id);
  int depth = 0;
  while (!current.empty() && seen.insert(current).second) {
    const json* t = store_get(s, "tasks", current);
    if (!t) break;
    ++depth;
    current = json_get_string(*t, "parent_id");
  }
  return depth;
}

// The task itself comes first, then each child followed by its own subtree. One pass over the
// tasks builds the child lists, which saves a scan of the Store for each task in the tree.
std::vector<std::string> task_subtree_ids(Store& s, std::string_view task_id) {
  if (!is_live_task(s, task_id)) return {};
  std::map<std::string, std::vector<std::string>, std::less<>> children;
  store_for_each_live(s, "tasks", [&](const json& t) {
    std::string parent = json_get_string(t, "parent_id");
    if (!parent.empty()) children[std::move(parent)].push_back(json_get_string(t, "id"));
  });
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> stack = {std::string(task_id)};
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    // The lookup has to come before the id is moved into `out`.
    auto it = children.find(id);
    out.push_back(std::move(id));
    // Children are pushed in reverse so that the first is popped first. With B and C under A, and
    // D under B, the result is A, B, D, C.
    if (it != children.end()) stack.insert(stack.end(), it->second.rbegin(), it->second.rend());
  }
  return out;
}

int task_subtree_height(Store& s, std::string_view task_id) { return subtree_height(s, task_id, 0); }

// All checks come before the first write, so a refused move changes nothing. A missing task,
// project or parent gives false without a message. With a parent given, project_id is ignored and
// the parent's project is used; with both empty the task leaves its project and keeps its subject.
bool task_move(Store& s, std::string_view task_id, std::string_view project_id, std::string_view parent_id,
               std::string* error) {
  const json* task = store_get(s, "tasks", task_id);
  if (!task) return false;
  auto refuse = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  std::string subject = json_get_string(*task, "subject_id");
  std::string project(project_id);
  const std::vector<std::string> subtree = task_subtree_ids(s, task_id);
  if (parent_id.empty()) {
    if (!project.empty()) {
      const json* p = store_get(s, "projects", project);
      if (!p) return false;
      subject = json_get_string(*p, "subject_id");
    }
  } else {
    // The subtree contains the task itself, so this test must come first to give its own message.
    if (parent_id == task_id) return refuse("A task can't be its own subtask.");
    if (std::find(subtree.begin(), subtree.end(), parent_id) != subtree.end())
      return refuse("That task is one of this task's own subtasks.");
    const json* parent = store_get(s, "tasks", parent_id);
    if (!parent) return false;
    // Depth counts the parent's level from the top, height the moved task and what is below it. A
    // parent at depth 2 and a task with one level of subtasks make 2 + 2 = 4 levels.
    if (task_depth(s, parent_id) + task_subtree_height(s, task_id) > kTaskMaxLevels)
      return refuse("That would nest subtasks more than " + std::to_string(kTaskMaxLevels) + " levels deep.");
    subject = json_get_string(*parent, "subject_id");
    project = json_get_string(*parent, "project_id");
  }
  for (const std::string& id : subtree) {
    json* t = store_get(s, "tasks", id);
    if (!t) continue;
    // Just the moved task gets a new parent; those below it keep theirs and take over the project
    // and subject.
    if (id == task_id) (*t)["parent_id"] = std::string(parent_id);
    (*t)["project_id"] = project;
    (*t)["subject_id"] = subject;
    store_touch(s, "tasks", id);
  }
  return true;
}

// Removes the planned blocks of each deleted task as well. A block without a status counts as
// planned; one with another status stays.
void task_delete_subtree(Store& s, std::string_view task_id) {
  for (const std::string& id : task_subtree_ids(s, task_id)) {
    store_remove(s, "tasks", id);
    // Collected first, so that no block is removed while the blocks are being walked.
    std::vector<std::string> planned;
    store_for_each_live(s, "blocks", [&](const json& b) {
      if (json_get_string(b, "task_id") == id && json_get_string(b, "status", "planned") == "planned")
        planned.push_back(json_get_string(b, "id"));
    });
    for (const std::string& block : planned) store_remove(s, "blocks", block);
  }
}

void task_set_done_tree(Store& s, std::string_view task_id, bool done, int day) {
  for (const std::string& id : task_subtree_ids(s, task_id)) {
    const json* t = store_get(s, "tasks", id);
    // Tasks already in the wanted state are skipped, so one finished earlier is not set done again
    // with this day.
    if (t && json_get_bool(*t, "done", false) != done) records_set_task_done(s, id, done, day);
  }
}

// Climbs from the task to the top and then joins the titles in reverse: course, project, the tasks
// above, the task. An unknown id gives an empty text.
std::string task_breadcrumb(Store& s, std::string_view task_id) {
  std::vector<std::string> pieces;
  std::unordered_set<std::string> seen;
  std::string project, subject;
  std::string current(task_id);
  while (!current.empty()) {
    // The limit counts task titles; project and course may still be added after it.
    if (!seen.insert(current).second || pieces.size() >= kBreadcrumbPieces) break;
    const json* t = store_get(s, "tasks", current);
    if (!t) break;
    pieces.push_back(json_get_string(*t, "title"));
    // Overwritten at each level, so the project and course shown are those of the highest task
    // reached.
    project = json_get_string(*t, "project_id");
    subject = json_get_string(*t, "subject_id");
    current = json_get_string(*t, "parent_id");
  }
  if (pieces.empty()) return {};
  if (const json* p = project.empty() ? nullptr : store_get(s, "projects", project))
    pieces.push_back(json_get_string(*p, "title"));
  if (std::string course = records_subject_name(s, subject); !course.empty()) pieces.push_back(std::move(course));
  std::string out;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!out.empty()) out += " \u203A ";
    out += *it;
  }
  return out;
}

// A task without a priority counts as 3, and stored values outside 1 to 4 are pulled to the
// nearest end.
int task_priority(const json& task) { return std::clamp(json_get_int(task, "priority", 3), 1, 4); }

const char* task_priority_label(int priority) {
  if (priority <= 1) return "Urgent";
  if (priority == 2) return "High";
  if (priority == 3) return "Normal";
  return "Low";
}
