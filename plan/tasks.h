// The task tree: tasks with subtasks up to five levels, their courses and
// projects. Free functions over the Store, read afresh on every call; main
// thread only. Record pointers stay valid until the collection next changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Deepest level a subtask may sit at; a top-level task is level 1.
constexpr int kTaskMaxLevels = 5;

// What task_create needs to add a task.
struct TaskDraft {
  std::string title;
  std::string subject_id;
  std::string project_id;
  std::string parent_id;
  int32_t due_day = -1;
  int32_t due_minute = -1;  // -1: no time
  int32_t minutes = 0;
  int32_t priority = 3;
  std::vector<std::string> tags;
  std::string notes;
};

// Adds a task; a subtask takes its parent's course and project, and a live
// project's course wins over both.
json& task_create(Store& s, const TaskDraft& draft);
json& task_create_project(Store& s, const std::string& title, const std::string& subject_id, int due_day);
void task_project_set_done(Store& s, std::string_view project_id, bool done, int day);
// The order of task_projects: open first, dated before undated, earlier due
// day, then title ignoring ASCII case.
bool task_project_before(const json* a, const json* b);
// Projects of exactly this course (empty: those without one), open first,
// then by due day, then by title.
std::vector<json*> task_projects(Store& s, std::string_view subject_id);
// Deletes the project; its tasks go with it or are detached from it.
void task_project_delete(Store& s, std::string_view project_id, bool delete_tasks);

// Lists by valid parent, in creation order.
std::vector<json*> task_subtasks(Store& s, std::string_view task_id);
std::vector<json*> task_project_tasks(Store& s, std::string_view project_id);
// Top-level tasks of a course that sit in no live project.
std::vector<json*> task_course_tasks(Store& s, std::string_view subject_id);
// Any live task storing this id as its parent, valid or not.
bool task_has_subtasks(Store& s, std::string_view task_id);

// The stored parent when it is live and its chain doesn't loop; else empty.
std::string task_parent_id(Store& s, const json& task);
// 1 for top-level, 0 when the task is not live.
int task_depth(Store& s, std::string_view task_id);
// The task and all its descendants by stored parent, task first.
std::vector<std::string> task_subtree_ids(Store& s, std::string_view task_id);
// Levels from the task down to its deepest descendant (1 for a leaf).
int task_subtree_height(Store& s, std::string_view task_id);

// Re-parents and re-files a task with its subtree. An empty parent_id makes it
// top-level in project_id. On refusal gives false, changes nothing, and writes
// a sentence into `error` (when given) for the refusals a student can cause.
bool task_move(Store& s, std::string_view task_id, std::string_view project_id, std::string_view parent_id,
               std::string* error = nullptr);
// Deletes the task, its descendants and their still planned study blocks.
void task_delete_subtree(Store& s, std::string_view task_id);
void task_set_done_tree(Store& s, std::string_view task_id, bool done, int day);

// "Course › Project › Top › ... › Task"; empty when the task is not live.
std::string task_breadcrumb(Store& s, std::string_view task_id);
// 1 urgent .. 4 low.
int task_priority(const json& task);
const char* task_priority_label(int priority);
