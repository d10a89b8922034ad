// Study blocks placed by hand on the calendar: the tray of tasks still to
// plan, what occupies a time, placing and moving a block, and the first free
// start of a day. Main thread; each call reads the Store afresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct PlanPrefs;

// One task with work still to plan.
struct TrayItem {
  std::string task_id;
  std::string title;  // "Parent: Task" for a subtask
  std::string subject_id;
  int32_t minutes_left = 0;  // at least 5
  int32_t due_day = -1;      // effective due day; -1 none
  int32_t priority = 3;      // 1 urgent .. 4 low
};

// Open tasks without an open subtask that have at least 5 minutes left to
// plan as of (day, minute), by due day (undated last), priority, then title.
std::vector<TrayItem> cal_tray_items(Store& s, int day, int minute, const PlanPrefs& prefs);
// "Title 10:00-11:30" of every class, block (not skipped, not `leave_out`)
// and busy event overlapping start..end of the day: classes, blocks, events.
std::vector<std::string> cal_time_conflicts(Store& s, int day, int start, int end, std::string_view leave_out);
// Places a hand-made "study" block of the task. On refusal gives false,
// changes nothing and writes the sentence into `error` (when given).
bool cal_add_block(Store& s, std::string_view task_id, int day, int start, int minutes,
                   std::string* error = nullptr, std::string* block_id = nullptr);
// Moves the block, keeping its length, and hands it to the student ("auto"
// false). On refusal gives false, changes nothing and writes `error`.
bool cal_move_block(Store& s, std::string_view block_id, int day, int start, std::string* error = nullptr);
// Start of the day's first free slot from not_before (plan_free_slots) that
// holds `minutes`; -1 when none does.
int cal_first_free_start(Store& s, const PlanPrefs& prefs, int day, int minutes, int not_before);
