// Typed task steps ("Read 2h -> Draft 5h") and the links related to a
// calendar item. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "plan/agenda.h"

// One typed step: its title and the total of its durations (0..1440).
struct PlanStep {
  std::string title;
  int minutes = 0;
};

// A link that belongs to a calendar item or to a record around it. source:
// "this session", "this event", "task", "task above", "project" or "course".
struct RelatedItem {
  std::string kind;
  std::string ref;
  std::string label;
  std::string source;
};

// The steps of a typed line, in order; a line without titles gives none.
std::vector<PlanStep> cal_parse_steps(std::string_view text);
// Adds the steps as subtasks of a live task, after its current ones, and
// marks whether they are done one after another. Gives the number added.
int cal_add_project_steps(Store& s, std::string_view task_id, const std::vector<PlanStep>& steps, bool in_order);
// The links of the item's record, its task, the task above, its project and
// its course, each kind and ref once.
std::vector<RelatedItem> cal_related_items(Store& s, const AgendaItem& item);
