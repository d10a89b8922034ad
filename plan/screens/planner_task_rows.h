// What the Planner's task lists show, derived from the Store without drawing:
// one line per live task (title, meta text, priority tag, its subtasks in
// display order), the course list's lines, and the flat rows of "Due soon"
// and of a course page with folded subtasks left out. Built once per Store
// generation and day (the rows also per fold set and course) and then only
// read, so a frame never scans the whole "tasks" collection. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "plan/rollup.h"

using PlannerFoldSet = std::set<std::string, std::less<>>;

// One task as its row shows it.
struct PlannerTaskLine {
  std::string id;
  std::string title;
  std::string subject_id;
  std::string project_id;
  std::string meta;  // "2/5 - 1h 30m left  due today", "45m", ""
  int64_t created_at = 0;
  int32_t due_day = -1;  // task_due_day: its own, an ancestor's or its project's
  int32_t priority = 3;
  int32_t color = -1;  // palette index of its course; -1 none
  bool done = false;
  bool has_subtasks = false;  // some live task stores it as its parent
  bool stored_parent = false; // its own "parent_id" is set
  bool top_level = true;      // task_parent_id is empty
  bool meta_danger = false;   // open and due before today
  int8_t tag = 0;             // 1 "Urgent", 2 "High" (open tasks only), else 0
  std::vector<uint32_t> children;  // its subtasks in display order (indexes into the tasks)
};

// One line of the course list.
struct PlannerCourseLine {
  std::string id;
  std::string name;
  int32_t color = -1;
  TaskRollup rollup;
  std::string detail;  // "3/4 done, exam in 5d"
  bool detail_warning = false;
  float done_fraction = 0;
};

enum class PlannerRowKind : uint8_t { task, heading };

// One line of a task list: a task at a depth, or a bucket's heading.
struct PlannerRow {
  PlannerRowKind kind = PlannerRowKind::task;
  uint8_t depth = 0;
  bool course_bar = false;  // "Due soon": the course's colour bar before a listed task
  bool danger = false;      // a heading in the danger colour
  uint32_t task = 0;        // index into PlannerTaskIndex::tasks
  const char* heading = "";
};

struct PlannerTaskIndex {
  int32_t today = 0;
  int32_t due_count = 0;  // records_count_due_tasks for today
  std::vector<PlannerTaskLine> tasks;  // live tasks in id order
  std::map<std::string, uint32_t, std::less<>> by_id;
  std::vector<PlannerCourseLine> courses;  // live courses by lower-case name
  std::map<std::string, uint32_t, std::less<>> course_by_id;
  // Every live task by its stored "project_id", at every level.
  std::map<std::string, std::vector<std::string>, std::less<>> project_members;
};

struct PlannerProjectSection {
  std::string id;
  std::string title;
  int32_t due_day = -1;
  bool done = false;
  TaskRollup rollup;
  std::vector<PlannerRow> rows;
};

// A course page's projects and its tasks in no live project.
struct PlannerCourseRows {
  std::vector<PlannerProjectSection> projects;
  std::vector<PlannerRow> tasks;
};

PlannerTaskIndex planner_task_index(Store& s, int today);
// One task's line straight from the task functions (its children left empty).
PlannerTaskLine planner_task_line(Store& s, const json& task, int today);
// "Due soon": open tasks without a parent by due day and priority, under the
// bucket headings, each followed by its visible subtasks.
std::vector<PlannerRow> planner_due_soon_rows(const PlannerTaskIndex& index, const PlannerFoldSet& folded);
// The task at `depth` and its subtasks unless folded; nothing from depth 6 on.
void planner_tree_rows(const PlannerTaskIndex& index, uint32_t task, int depth, const PlannerFoldSet& folded,
                       std::vector<PlannerRow>& out);
// A course's page; for "" the projects and tasks without a live course (none
// set, or one that was deleted).
PlannerCourseRows planner_course_rows(Store& s, const PlannerTaskIndex& index, std::string_view course,
                                      const PlannerFoldSet& folded);

// The bucket of a due day: "Anytime", "Overdue", "Today", "Tomorrow", "This
// week" (before next Monday) or "Later".
const char* planner_due_bucket(int due_day, int today);
// "" without a due day, else "due " or "overdue " and the day's label.
std::string planner_due_label(int due_day, int today);
// A course line's second line; `warning` is set when the exam is 0 to 7 days away.
std::string planner_course_detail(const TaskRollup& r, int exam_day, int today, bool* warning);

// Dropping a task on a course: a subtask or a project's task first becomes a
// top-level task without a project; then the task and its whole subtree take
// the course.
void planner_move_task_to_course(Store& s, std::string_view task_id, std::string_view course_id);

// What the Planner keeps of the above between frames (its `task_cache`).
struct PlannerTaskCache {
  const Store* store = nullptr;
  int64_t generation = -1;
  int32_t today = -1;
  uint64_t stamp = 0;  // counts index rebuilds
  PlannerTaskIndex index;

  uint64_t due_stamp = 0;
  PlannerFoldSet due_folded;
  std::vector<PlannerRow> due_rows;

  uint64_t page_stamp = 0;
  std::string page_course;
  PlannerFoldSet page_folded;
  PlannerCourseRows page;
};

// The index of the Store's generation and the day, rebuilt when either changed.
const PlannerTaskIndex& planner_cached_index(PlannerTaskCache& c, Store& s, int today);
const std::vector<PlannerRow>& planner_cached_due_soon(PlannerTaskCache& c, Store& s, int today,
                                                       const PlannerFoldSet& folded);
const PlannerCourseRows& planner_cached_course(PlannerTaskCache& c, Store& s, int today, std::string_view course,
                                               const PlannerFoldSet& folded);

// Drawing the rows (planner_tasks.cpp): the Planner's cache, and rows drawn
// through the list clipper.
struct PlannerScreenState;
struct App;
PlannerTaskCache& planner_task_cache(PlannerScreenState& st);
void planner_draw_task_rows(PlannerScreenState& st, App& app, const PlannerTaskIndex& index,
                            const std::vector<PlannerRow>& rows);
