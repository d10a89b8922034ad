/*
 * Turns the Store's task, project and course records into plain lines and flat rows that the
 * drawing code can read without further lookups. One pass builds an index of tasks and courses.
 * The list builders then walk that index and emit rows, which refer to tasks by their position in
 * it. Rows therefore mean something only together with the index they were built from. A small
 * cache ties the two together: each index rebuild raises a stamp, and a row list is rebuilt when
 * its stamp, fold set or course no longer matches.
 */
#include "plan/screens/planner_task_rows.h"

#include <algorithm>
#include <array>
#include <climits>

#include "core/json_util.h"
#include "core/records.h"
#include "core/subjects.h"
#include "core/text.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/day_text.h"
#include "plan/tasks.h"

namespace {

// Rows exist for depths 0 to 5. The cut also bounds the recursion in planner_tree_rows.
constexpr int kTreeDepthCut = 6;
constexpr int64_t kNoOrder = 1048576;  // a subtask without "order" goes last

// What every line reads from the record itself.
PlannerTaskLine line_basics(const json& t) {
  // Fills in what needs no other record. The caller still has to set has_subtasks, top_level,
  // due_day and color before it calls finish_line.
  PlannerTaskLine line;
  line.id = json_get_string(t, "id");
  line.title = json_get_string(t, "title");
  line.subject_id = json_get_string(t, "subject_id");
  line.project_id = json_get_string(t, "project_id");
  line.created_at = json_get_int64(t, "created_at", 0);
  line.priority = task_priority(t);
  line.done = json_get_bool(t, "done", false);
  // True even when the parent is no longer live, which is how an orphan is told from a task that
  // never had a parent.
  line.stored_parent = !json_get_string(t, "parent_id").empty();
  return line;
}

// The meta text, its colour and the priority tag, once the rest is known.
void finish_line(PlannerTaskLine& line, const json& t, const TaskRollup& r, int today) {
  // Reads has_subtasks, done, priority and due_day from the line, so those must be final. With 2
  // of 5 tasks done, 90 open minutes and its own due day today, the text is "2/5 - 1h 30m left
  // due today". A task without subtasks shows its own estimate instead, and `r` is ignored.
  std::string m;
  if (line.has_subtasks) {
    m = std::to_string(r.done_count) + "/" + std::to_string(r.task_count);
    if (r.open_minutes > 0) m += " - " + plan_format_minutes(r.open_minutes) + " left";
  } else if (const int minutes = json_get_int(t, "minutes", 0); minutes > 0) {
    m = plan_format_minutes(minutes);
  }
  if (!line.done) {
    // The text names the task's own due day, while the danger colour below goes by line.due_day,
    // which may come from an ancestor or the project.
    const std::string due = planner_due_label(json_get_int(t, "due_day", -1), today);
    if (!due.empty()) m += (m.empty() ? "" : "  ") + due;
  }
  line.meta = std::move(m);
  line.meta_danger = !line.done && line.due_day >= 0 && line.due_day < today;
  line.tag = !line.done && line.priority <= 2 ? static_cast<int8_t>(line.priority) : int8_t{0};
}

// Oldest first, equal times by id: the order of task_subtasks and the lists.
void sort_created(const PlannerTaskIndex& index, std::vector<uint32_t>& ids) {
  // The id settles equal times, so the order is the same on every rebuild.
  std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
    const PlannerTaskLine& x = index.tasks[a];
    const PlannerTaskLine& y = index.tasks[b];
    if (x.created_at != y.created_at) return x.created_at < y.created_at;
    return x.id < y.id;
  });
}


// The rows of each task in `roots`, in that order.
std::vector<PlannerRow> tree_rows_of(const PlannerTaskIndex& index, const std::vector<uint32_t>& roots,
                                     const PlannerFoldSet& folded) {
  std::vector<PlannerRow> rows;
  for (uint32_t i : roots) planner_tree_rows(index, i, 0, folded, rows);
  return rows;
}

}  // namespace

// The tests run from the narrowest case outwards, so their order matters: on a Sunday the next day
// is "Tomorrow", not "Later". If today is day 100 and a Wednesday (weekday 2), the limit is 100 -
// 2 + 7 = 105, so day 104 is "This week" and day 105 is "Later". The results are string literals,
// so rows may keep the pointer.
const char* planner_due_bucket(int due_day, int today) {
  if (due_day < 0) return "Anytime";
  if (due_day < today) return "Overdue";
  if (due_day == today) return "Today";
  if (due_day == today + 1) return "Tomorrow";
  if (due_day < today - day_weekday(today) + 7) return "This week";
  return "Later";
}

std::string planner_due_label(int due_day, int today) {
  if (due_day < 0) return {};
  return (due_day < today ? "overdue " : "due ") + plan_day_label(due_day, today);
}

// An exam day before today, including -1 for none, adds nothing and gives no warning. An exam 5
// days off with 3 of 4 tasks done gives "3/4 done, exam in 5d" and a warning, as 5 <= 7. `warning`
// may be null.
std::string planner_course_detail(const TaskRollup& r, int exam_day, int today, bool* warning) {
  std::string out = r.task_count == 0
                        ? std::string("no tasks")
                        : std::to_string(r.done_count) + "/" + std::to_string(r.task_count) + " done";
  const bool exam = exam_day >= today;
  if (exam) out += exam_day == today ? ", exam today" : ", exam in " + std::to_string(exam_day - today) + "d";
  if (warning) *warning = exam && exam_day - today <= 7;
  return out;
}

// Asks the Store's task functions for each value, where planner_task_index computes the same
// values for all tasks at once. The two must agree, or a task would look different depending on
// which path drew it.
PlannerTaskLine planner_task_line(Store& s, const json& task, int today) {
  PlannerTaskLine line = line_basics(task);
  line.has_subtasks = task_has_subtasks(s, line.id);
  line.top_level = task_parent_id(s, task).empty();
  line.due_day = task_due_day(s, task);
  line.color = subject_pick_color(s, line.subject_id);
  finish_line(line, task, line.has_subtasks ? task_rollup(s, line.id, today) : TaskRollup{}, today);
  return line;
}

// Works in passes, because each needs the one before it complete: ids, stored parents, valid
// parents with due days, then sorted children with meta text, and the courses last. Position i
// means the same task in index.tasks, records, parent, own_due, minutes and stored_children, so
// none of them may be reordered or filtered alone.
PlannerTaskIndex planner_task_index(Store& s, int today) {
  PlannerTaskIndex index;
  index.today = today;
  index.due_count = records_count_due_tasks(s, today);
  const std::vector<json*> records = store_list(s, "tasks");
  const size_t n = records.size();
  index.tasks.reserve(n);
  for (const json* t : records) {
    // The position is taken before the push, so it is that of the line added next. If an id
    // occurred twice, emplace would keep the first.
    index.by_id.emplace(json_get_string(*t, "id"), static_cast<uint32_t>(index.tasks.size()));
    index.tasks.push_back(line_basics(*t));
  }
  const std::map<std::string, int, std::less<>> colors = subject_pick_colors(s);
  auto color_of = [&](std::string_view subject) {
    const auto it = colors.find(subject);
    return it == colors.end() ? -1 : it->second;
  };
  std::map<std::string, int, std::less<>> project_due;
  for (const json* p : store_list(s, "projects")) project_due.emplace(json_get_string(*p, "id"), json_get_int(*p, "due_day", -1));

  // The stored parent of each task when it is live, and the children by
  // stored parent: what task_has_subtasks and task_rollup see.
  std::vector<int32_t> parent(n, -1);
  // Holds children by stored parent, loops included. PlannerTaskLine::children holds the ones with
  // a valid parent, and the two can differ.
  std::vector<std::vector<uint32_t>> stored_children(n);
  std::vector<int32_t> own_due(n), minutes(n);
  for (size_t i = 0; i < n; ++i) {
    const json& t = *records[i];
    own_due[i] = json_get_int(t, "due_day", -1);
    // A negative estimate counts as 0, so it can't reduce the time left.
    minutes[i] = std::max(json_get_int(t, "minutes", 0), 0);
    // Needs by_id complete, since a parent may come later in the list than its child. A parent id
    // with no live task leaves parent[i] at -1.
    if (const auto it = index.by_id.find(json_get_string(t, "parent_id")); it != index.by_id.end()) {
      parent[i] = static_cast<int32_t>(it->second);
      index.tasks[it->second].has_subtasks = true;
      stored_children[it->second].push_back(static_cast<uint32_t>(i));
    }
  }

  // task_parent_id: the stored parent, unless its chain comes back round
  // within kParentWalk steps.
  constexpr int kParentWalk = 64;
  // If A is stored under B and B under A, the walk from A sees A, B, then A again and returns -1,
  // so both become top-level. A task C under B gets -1 as well, because its chain runs into the
  // same loop. A chain with no repeat in 64 steps keeps its parent.
  auto valid_parent = [&](uint32_t i) -> int32_t {
    if (parent[i] < 0) return -1;
    std::array<int32_t, kParentWalk + 2> seen{};
    size_t seen_count = 0;
    seen[seen_count++] = static_cast<int32_t>(i);
    int32_t current = parent[i];
    for (int examined = 0;;) {
      if (std::find(seen.begin(), seen.begin() + seen_count, current) != seen.begin() + seen_count) return -1;
      seen[seen_count++] = current;
      ++examined;
      const int32_t next = parent[current];
      if (next < 0 || examined >= kParentWalk) break;
      current = next;
    }
    return parent[i];
  };
  // task_due_day: its own, else the nearest of 11 ancestors', else its project's.
  constexpr int kDueClimb = 11;
  // Climbs the stored parents and stops at a repeat, so a loop can't hold it. If a task and its
  // parent have no due day and the grandparent has 120, the result is 120. The fallback is the
  // project of the task itself, not that of an ancestor.
  auto due_of = [&](uint32_t i) {
    if (own_due[i] >= 0) return own_due[i];
    std::array<int32_t, kDueClimb + 1> visited{};
    size_t visited_count = 0;
    visited[visited_count++] = static_cast<int32_t>(i);
    int32_t current = static_cast<int32_t>(i);
    for (int k = 0; k < kDueClimb; ++k) {
      const int32_t up = parent[current];
      if (up < 0 || std::find(visited.begin(), visited.begin() + visited_count, up) != visited.begin() + visited_count)
        break;
      visited[visited_count++] = up;
      current = up;
      if (own_due[up] >= 0) return own_due[up];
    }
    const auto it = project_due.find(index.tasks[i].project_id);
    return it == project_due.end() ? -1 : it->second;
  };

  for (uint32_t i = 0; i < n; ++i) {
    PlannerTaskLine& line = index.tasks[i];
    const int32_t valid = valid_parent(i);
    line.top_level = valid < 0;
    // Appends in id order; the next loop puts the children into display order.
    if (valid >= 0) index.tasks[static_cast<size_t>(valid)].children.push_back(i);
    line.due_day = due_of(i);
    line.color = color_of(line.subject_id);
    // Tasks without a project gather under the key "".
    index.project_members[line.project_id].push_back(line.id);
  }

  // Subtasks in display order, and the meta text from the subtree's counts
  // (task_rollup: the task and every task below it by stored parent, the
  // estimates of those without subtasks).
  std::vector<uint32_t> mark(n, 0);
  std::vector<uint32_t> stack;
  // mark[j] == round means that j was already counted for the current task. Raising the round
  // replaces clearing `mark` for each task, and raising it before first use keeps the initial
  // zeros from looking visited.
  uint32_t round = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const json& t = *records[i];
    PlannerTaskLine& line = index.tasks[i];
    // The sort by creation comes first and the sort by "order" is stable, so subtasks with equal
    // or missing "order" stay oldest first.
    sort_created(index, line.children);
    if (json_get_bool(t, "in_order", false)) {
      std::stable_sort(line.children.begin(), line.children.end(), [&](uint32_t a, uint32_t b) {
        return json_get_int64(*records[a], "order", kNoOrder) < json_get_int64(*records[b], "order", kNoOrder);
      });
    }
    TaskRollup r;
    if (line.has_subtasks) {
      ++round;
      int64_t open = 0;
      stack.assign(1, i);
      while (!stack.empty()) {
        const uint32_t j = stack.back();
        stack.pop_back();
        // Stored parents may form a loop; without this test the walk would not end.
        if (mark[j] == round) continue;
        mark[j] = round;
        const PlannerTaskLine& member = index.tasks[j];
        ++r.task_count;
        if (member.done) ++r.done_count;
        // A parent's own estimate is left out, because the estimates of its subtasks stand for it.
        if (!member.has_subtasks && !member.done) open += minutes[j];
        stack.insert(stack.end(), stored_children[j].rbegin(), stored_children[j].rend());
      }
      // Summed in 64 bits and capped, so that very large estimates can't overflow the 32-bit
      // field.
      r.open_minutes = static_cast<int32_t>(std::min<int64_t>(open, INT32_MAX));
    }
    // Uses due_day, which the previous loop has set for every task.
    finish_line(line, t, r, today);
  }

  std::map<std::string, std::vector<std::string>, std::less<>> course_members;
  for (const PlannerTaskLine& line : index.tasks) course_members[line.subject_id].push_back(line.id);
  for (const json* course : store_list(s, "subjects")) {
    PlannerCourseLine c;
    c.id = json_get_string(*course, "id");
    c.name = json_get_string(*course, "name");
    c.color = color_of(c.id);
    // A course without tasks keeps the empty rollup, which reads "no tasks" and a fraction of 0.
    if (auto it = course_members.find(c.id); it != course_members.end()) task_rollup_ids(s, c.rollup, it->second, today);
    c.detail = planner_course_detail(c.rollup, json_get_int(*course, "exam_day", -1), today, &c.detail_warning);
    c.done_fraction = c.rollup.task_count > 0 ? static_cast<float>(c.rollup.done_count) / c.rollup.task_count : 0.0f;
    index.courses.push_back(std::move(c));
  }
  // Sorts positions instead of the lines, so each name is lower-cased once and `lower` keeps
  // matching index.courses by position. The lines are moved out only after the sort, as the
  // comparison still reads their ids.
  std::vector<std::string> lower;
  std::vector<size_t> order(index.courses.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    lower.push_back(text_lower(index.courses[i].name));
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (lower[a] != lower[b]) return lower[a] < lower[b];
    return index.courses[a].id < index.courses[b].id;
  });
  std::vector<PlannerCourseLine> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(std::move(index.courses[i]));
  index.courses = std::move(sorted);
  // Built last, because the positions are final only after the sort.
  for (size_t i = 0; i < index.courses.size(); ++i)
    index.course_by_id.emplace(index.courses[i].id, static_cast<uint32_t>(i));
  return index;
}

// Appends to `out` without clearing it, the parent before its subtasks. A folded task still gets
// its own row. `depth` must not be negative, as it is stored in 8 unsigned bits. For a valid task
// at depth 0 at least one row is added, which planner_due_soon_rows relies on.
void planner_tree_rows(const PlannerTaskIndex& index, uint32_t task, int depth, const PlannerFoldSet& folded,
                       std::vector<PlannerRow>& out) {
  if (depth >= kTreeDepthCut || task >= index.tasks.size()) return;
  PlannerRow row;
  row.depth = static_cast<uint8_t>(depth);
  row.task = task;
  out.push_back(row);
  const PlannerTaskLine& line = index.tasks[task];
  if (folded.contains(line.id)) return;
  for (uint32_t child : line.children) planner_tree_rows(index, child, depth + 1, folded, out);
}

std::vector<PlannerRow> planner_due_soon_rows(const PlannerTaskIndex& index, const PlannerFoldSet& folded) {
  std::vector<uint32_t> open;
  for (uint32_t i = 0; i < index.tasks.size(); ++i) {
    const PlannerTaskLine& t = index.tasks[i];
    // A done task is left out with its subtasks, while a done subtask of an open task still gets a
    // row from planner_tree_rows.
    if (t.done) continue;
    // Subtasks show under their parent; an orphan shows unless it has its own.
    if ((t.has_subtasks && t.stored_parent) || !t.top_level) continue;
    open.push_back(i);
  }
  // The first test puts tasks without a due day last; by number alone their -1 would come first.
  // Positions follow id order, so the last test settles ties by id.
  std::sort(open.begin(), open.end(), [&](uint32_t a, uint32_t b) {
    const PlannerTaskLine& x = index.tasks[a];
    const PlannerTaskLine& y = index.tasks[b];
    if ((x.due_day >= 0) != (y.due_day >= 0)) return x.due_day >= 0;
    if (x.due_day != y.due_day) return x.due_day < y.due_day;
    if (x.priority != y.priority) return x.priority < y.priority;
    return a < b;
  });
  std::vector<PlannerRow> rows;
  const char* bucket = nullptr;
  for (uint32_t i : open) {
    const char* b = planner_due_bucket(index.tasks[i].due_day, index.today);
    // Compares the text, as equal literals need not share an address. One heading per bucket is
    // enough because the sort by due day keeps each bucket's tasks together.
    if (!bucket || std::string_view(b) != bucket) {
      PlannerRow heading;
      heading.kind = PlannerRowKind::heading;
      heading.heading = b;
      heading.danger = std::string_view(b) == "Overdue";
      rows.push_back(heading);
      bucket = b;
    }
    // A position, not a reference, since adding rows may move the vector's storage. It points at
    // the task's own row, so the subtasks after it get no bar.
    const size_t at = rows.size();
    planner_tree_rows(index, i, 0, folded, rows);
    rows[at].course_bar = true;
  }
  return rows;
}

PlannerCourseRows planner_course_rows(Store& s, const PlannerTaskIndex& index, std::string_view course,
                                      const PlannerFoldSet& folded) {
  // For "" a course that no longer exists counts as none.
  std::map<std::string, bool, std::less<>> live;
  // Remembers the answer per course id, so the Store is asked once per course rather than once per
  // task.
  auto has_no_course = [&](const std::string& subject) {
    if (subject.empty()) return true;
    auto [it, fresh] = live.try_emplace(subject, false);
    if (fresh) it->second = store_get(s, "subjects", subject) != nullptr;
    return !it->second;
  };
  auto belongs = [&](const std::string& subject) { return course.empty() ? has_no_course(subject) : subject == course; };

  std::vector<json*> projects;
  if (!course.empty()) {
    projects = task_projects(s, course);
  } else {
    projects = store_list(s, "projects", [&](const json& p) { return has_no_course(json_get_string(p, "subject_id")); });
    std::sort(projects.begin(), projects.end(), task_project_before);
  }

  std::map<std::string, std::vector<uint32_t>, std::less<>> top_by_project;
  std::vector<uint32_t> loose;
  for (uint32_t i = 0; i < index.tasks.size(); ++i) {
    const PlannerTaskLine& t = index.tasks[i];
    if (!t.top_level) continue;
    // Collected whatever the task's own course is: a project's section shows its top-level tasks
    // even when their course differs from the project's.
    if (!t.project_id.empty()) top_by_project[t.project_id].push_back(i);
    // A task whose project was deleted counts as loose. One in a live project is left to that
    // project's section, even if the project is on another course's page.
    if (belongs(t.subject_id) && (t.project_id.empty() || !store_get(s, "projects", t.project_id)))
      loose.push_back(i);
  }

  PlannerCourseRows page;
  for (const json* p : projects) {
    PlannerProjectSection section;
    section.id = json_get_string(*p, "id");
    section.title = json_get_string(*p, "title");
    section.due_day = json_get_int(*p, "due_day", -1);
    section.done = json_get_bool(*p, "done", false);
    // The counts cover the project's tasks at every level, while the rows below start from the
    // top-level ones.
    if (auto it = index.project_members.find(section.id); it != index.project_members.end())
      task_rollup_ids(s, section.rollup, it->second, index.today);
    if (auto it = top_by_project.find(section.id); it != top_by_project.end()) {
      sort_created(index, it->second);
      section.rows = tree_rows_of(index, it->second, folded);
    }
    page.projects.push_back(std::move(section));
  }
  sort_created(index, loose);
  page.tasks = tree_rows_of(index, loose, folded);
  return page;
}

// An unknown task id changes nothing. After the move each record is looked up again by id, so no
// pointer from before it is used.
void planner_move_task_to_course(Store& s, std::string_view task_id, std::string_view course_id) {
  const json* task = store_get(s, "tasks", task_id);
  if (!task) return;
  if (!json_get_string(*task, "parent_id").empty() || !json_get_string(*task, "project_id").empty())
    task_move(s, task_id, "", "");
  // The whole subtree, so that a parent and its subtasks share one course.
  for (const std::string& id : task_subtree_ids(s, task_id)) {
    json* t = store_get(s, "tasks", id);
    if (!t) continue;
    (*t)["subject_id"] = std::string(course_id);
    store_touch(s, "tasks", id);
  }
}

// The result refers to c.index, which a later call may overwrite in place, so don't hold lines of
// it across a call that could rebuild. The first build raises stamp from 0 to 1, which makes both
// row lists out of date.
const PlannerTaskIndex& planner_cached_index(PlannerTaskCache& c, Store& s, int today) {
  if (c.store != &s || c.generation != s.generation || c.today != today) {
    c.index = planner_task_index(s, today);
    c.store = &s;
    c.generation = s.generation;
    c.today = today;
    ++c.stamp;
  }
  return c.index;
}

const std::vector<PlannerRow>& planner_cached_due_soon(PlannerTaskCache& c, Store& s, int today,
                                                       const PlannerFoldSet& folded) {
  // Has to come first: it may raise c.stamp, which the test below compares.
  const PlannerTaskIndex& index = planner_cached_index(c, s, today);
  if (c.due_stamp != c.stamp || c.due_folded != folded) {
    c.due_rows = planner_due_soon_rows(index, folded);
    c.due_stamp = c.stamp;
    c.due_folded = folded;
  }
  return c.due_rows;
}

// Keeps one page, so a call for another course overwrites the rows an earlier call returned.
const PlannerCourseRows& planner_cached_course(PlannerTaskCache& c, Store& s, int today, std::string_view course,
                                               const PlannerFoldSet& folded) {
  const PlannerTaskIndex& index = planner_cached_index(c, s, today);
  if (c.page_stamp != c.stamp || c.page_course != course || c.page_folded != folded) {
    c.page = planner_course_rows(s, index, course, folded);
    c.page_stamp = c.stamp;
    c.page_course = course;
    c.page_folded = folded;
  }
  return c.page;
}
