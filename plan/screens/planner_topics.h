// The Planner's revision topics: the syllabus popup's candidate lines, kept
// for the whole run, and the texts of a rating. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// One line of the course's syllabus offered as a topic, ticked or not.
struct PlannerSyllabusLine {
  std::string text;
  bool checked = true;
};
// What the syllabus popup lists; rebuilt each time it opens.
std::vector<PlannerSyllabusLine>& planner_syllabus_lines();

// The topic lines of the course's syllabus (a readable file or a live note),
// each ticked unless the course has a topic of that title in any ASCII case.
// None when the course, its syllabus or its text is missing.
std::vector<PlannerSyllabusLine> planner_syllabus_candidates(Store& s, std::string_view course_id);

// "<title>: next review in 1 day" (or "<n> days").
std::string planner_topic_rated_text(std::string_view title, int interval_days);
