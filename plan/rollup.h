// Counts over sets of tasks, and the focus minutes logged against a task.
// Main thread for the Store; the logged-minutes cache is per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct TaskRollup {
  int32_t task_count = 0;
  int32_t done_count = 0;
  // Estimates of the counted tasks without a subtask in the set.
  int32_t estimate_minutes = 0;
  int32_t open_minutes = 0;
  int32_t logged_minutes = 0;
  int32_t earliest_due_day = -1;  // among open tasks; -1 for none
  int32_t overdue = 0;            // open tasks due before the day
};

// Minutes of focus sessions recorded against the task; one hash lookup while
// the Store is unchanged.
int task_minutes_logged(const Store& s, std::string_view task_id);
// The task and all its descendants.
TaskRollup task_rollup(Store& s, std::string_view task_id, int day);
// Every live task of the project, at every level.
TaskRollup task_rollup_project(Store& s, std::string_view project_id, int day);
// Every live task of the course, at every level and in any project.
TaskRollup task_rollup_course(Store& s, std::string_view subject_id, int day);
// Adds the listed tasks to `r`; `day` judges what is overdue.
void task_rollup_ids(Store& s, TaskRollup& r, const std::vector<std::string>& ids, int day);
