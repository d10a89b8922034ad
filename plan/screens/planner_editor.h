// The Planner's task editor: the form texts it keeps for the whole run and
// the plain rules behind its fields. Main thread, like all Store access.
#pragma once

#include <string>
#include <string_view>

#include "core/store.h"
#include "plan/links.h"

// The editor's fields that outlive a frame: the "+ Subtask" text and the
// attach popup's kind (0 a note, 1 a deck, 2 a quiz, 3 a file, 4 a web page),
// picked record, typed reference and label.
struct PlannerEditorForm {
  std::string subtask;
  int attach_kind = 0;
  std::string attach_record;
  std::string attach_ref;
  std::string attach_label;
};
PlannerEditorForm& planner_editor_form();

// The link the attach popup describes; its ref is empty while nothing is
// picked or typed. A web address without "://" gets "https://" in front.
Link planner_attach_link(const PlannerEditorForm& form);

// A typed estimate as stored: below 1 is 0, above 6000 is 6000.
int planner_estimate_minutes(int typed);

// Minutes of "Start focusing": what is left (25 when nothing is), at most the
// longest block, never under 10.
int planner_focus_minutes(int minutes_left, int max_block);

// Puts a top-level task and its whole subtree into the course; a task in a
// project leaves the project first (a project belongs to one course).
void planner_task_set_course(Store& s, std::string_view task_id, std::string_view course_id);
