// The quick-add line: one typed line, English or Arabic, read into a task
// draft with its course, project, due day and time, estimate, priority, tags
// and subtasks, then stored on confirmation. Main thread (reads the Store);
// the compiled patterns are process-wide and safe to share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "plan/tasks.h"

struct QuickAddResult {
  TaskDraft draft;
  std::string new_project_title;  // a +project that matched no open project
  std::string unmatched_course;   // an @course that matched no course
  std::vector<std::string> subtasks;
  std::vector<std::string> parts;  // English confirmation pieces
  std::string error;               // not empty: nothing may be stored
};

// Reads the line; changes nothing in the Store.
QuickAddResult quickadd_parse(Store& s, std::string_view line, int today);
// Stores the task, a new project when one was named, and the subtasks; gives
// the new task's id, or "" when the result holds an error.
std::string quickadd_apply(Store& s, const QuickAddResult& result);

// The text of an @ or + marker: outer quotes dropped, underscores as blanks.
std::string quickadd_token_text(std::string_view text);
// By exact name, code or name without blanks, else the one course whose name
// begins with the text; nullptr when none or several.
json* quickadd_find_course(Store& s, std::string_view text);
// The same over open projects, of this course only when it isn't empty.
json* quickadd_find_project(Store& s, std::string_view text, std::string_view subject_id);

// The rule sets below read and cut the work text: the trimmed line with ASCII
// digits and one blank at each end.
std::string quickadd_work_text(std::string_view line);
// One of the compiled patterns (private to quick_add.cpp).
struct QuickAddPattern;
// Cuts the last match (replaced by one blank) and gives its groups, group 0
// the whole match, "" for a group that took no part.
bool quickadd_take_pattern(std::string& work, const QuickAddPattern& pattern, std::vector<std::string>* groups);
// Cuts the first hit of the exact word standing at the start or after a
// blank, and at the end or before a blank, comma or full stop.
bool quickadd_take_word(std::string& work, std::string_view word);
// Minutes 0..1440; 0 when none.
int quickadd_read_estimate(std::string& work);
// A day number, or -1.
int quickadd_read_due_day(std::string& work, int today);
// Sets the draft's due_minute, and its due_day to today when it has none.
void quickadd_read_due_time(std::string& work, std::string_view line, int today, TaskDraft& draft);
// The date, or -1 when it doesn't exist; without a year the next such date
// from today on.
int quickadd_day_from_dmy(int day, int month, int year, int today);
// "jan" .. "dec" by the first three letters: 1..12, else 0.
int quickadd_month_number(std::string_view word);
// This week's weekday w (today included) when not yet past, else the next.
int quickadd_this_weekday(int today, int weekday);
