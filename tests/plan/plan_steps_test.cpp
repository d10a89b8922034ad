/*
 * Checks how a typed plan is cut into titled steps with minutes, how those steps are stored as
 * subtasks of a task, and how the links around an item are gathered. The parsing tests need no
 * store and compare results as one line of text. The storing tests pass parsed steps on with a
 * task id and then read the subtasks back. The link tests build one chain of course, project,
 * tasks and block and check which link is listed under which source.
 */
#include "plan/steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"
#include "plan/events.h"
#include "plan/links.h"
#include "plan/tasks.h"

namespace {

// Writes the steps as "title minutes" joined by "; ", so a case can state its whole result in one
// string and a failure shows it at once.
std::string steps_text(const std::vector<PlanStep>& steps) {
  std::string out;
  for (const PlanStep& s : steps) out += (out.empty() ? "" : "; ") + s.title + " " + std::to_string(s.minutes);
  return out;
}

TEST(PlanSteps, TypedLines) {
  // Arrows, semicolons, commas and line breaks separate steps, and a time at the end of a piece
  // becomes its minutes: 1:30 gives 60 + 30 = 90. Text that isn't a valid time, such as 1:75 or
  // -10m, stays in the title with 0 minutes. A piece with a time but no title is dropped, so "3h,
  // -> 2h" gives nothing. Long times stop at 1440, even for a number too large for a double, and
  // one too small counts as 0.
  const std::pair<const char*, const char*> cases[] = {
      {"Literature review 3h -> Draft 5h -> Peer review 1h", "Literature review 180; Draft 300; Peer review 60"},
      {"Read ch 1 2h 30m", "Read ch 1 150"},
      {"Essay: 45 min", "Essay 45"},
      {"Essay 1:30", "Essay 90"},
      {"Essay 1:30h", "Essay 1:30h 0"},
      {"Essay 1:75", "Essay 1:75 0"},
      {"Notes 30 mins.", "Notes 30 mins. 0"},
      {"Watch 2 lectures", "Watch 2 lectures 0"},
      {"Lab 2H", "Lab 120"},
      {"2h; ;Intro -", "Intro 0"},
      {"Revise 30h", "Revise 1440"},
      {"Plan 1.5h", "Plan 90"},
      {"Plan 1h30 => Write 1h30m \u2192 Send 2hrs.", "Plan 90; Write 90; Send 120"},
      {"Draft ( 2h", "Draft 120"},
      {"Back -10m", "Back -10m 0"},
      {"Huge 1e400h\nTiny 5e-400m", "Huge 1440; Tiny 0"},
      {"a,,b", "a 0; b 0"},
      {"", ""},
      {"3h, -> 2h", ""},
  };
  for (const auto& [typed, want] : cases) EXPECT_EQ(steps_text(cal_parse_steps(typed)), want) << typed;
}

TEST(PlanSteps, LongLineStaysQuick) {
  std::string line;
  // Each piece gives 60 + 5 = 65 minutes. The line ends with an arrow, and the blank after it must
  // not become step 2001.
  for (int i = 0; i < 2000; ++i) line += "Step " + std::to_string(i) + " 1h 5m -> ";
  const std::vector<PlanStep> steps = cal_parse_steps(line);
  ASSERT_EQ(steps.size(), 2000u);
  EXPECT_EQ(steps.back().minutes, 65);
}

TEST(CalSplitText, KeepsEmptyPieces) {
  // The splitter keeps blanks, even giving one empty piece for empty text, whereas the step parser
  // drops them.
  EXPECT_EQ(cal_split_text("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(cal_split_text("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(cal_split_text("a,", ','), (std::vector<std::string>{"a", ""}));
}

class StepsStore : public ::testing::Test {
 protected:
  Store s_;
  void put(const std::string& coll, const std::string& id, json fields = json::object()) {
    fields["id"] = id;
    store_put(s_, coll, fields);
  }
  // Follows the pointer without a check, so the record must exist. The reference gives the stored
  // record itself, not a copy.
  json& rec(const std::string& coll, const std::string& id) { return *store_get(s_, coll, id); }
};

TEST_F(StepsStore, AddedStepsFollowTheTaskAndItsSubtasks) {
  put("subjects", "c");
  put("projects", "p", {{"subject_id", "c"}});
  put("tasks", "t", {{"subject_id", "c"}, {"project_id", "p"}, {"priority", 2}});
  put("tasks", "s0", {{"parent_id", "t"}});
  put("tasks", "s1", {{"parent_id", "t"}});
  // The task already has two subtasks, so the three new ones get the orders 2, 3 and 4. Course,
  // project and priority come from the task, but no due day is set.
  EXPECT_EQ(cal_add_project_steps(s_, "t", cal_parse_steps("A 1h -> B 2h -> C"), true), 3);
  std::vector<int> orders;
  for (const json* sub : task_subtasks(s_, "t")) {
    // The two subtasks put in by hand have none of the fields checked below, so they are passed
    // over.
    if (json_get_string(*sub, "id") == "s0" || json_get_string(*sub, "id") == "s1") continue;
    orders.push_back(json_get_int(*sub, "order", -1));
    EXPECT_EQ(json_get_string(*sub, "subject_id"), "c");
    EXPECT_EQ(json_get_string(*sub, "project_id"), "p");
    EXPECT_EQ(json_get_int(*sub, "priority", 0), 2);
    EXPECT_EQ(json_get_int(*sub, "due_day", 0), -1);
  }
  // Sorting keeps the check about which numbers were given, not about the order in which the
  // subtasks are listed.
  std::sort(orders.begin(), orders.end());
  EXPECT_EQ(orders, (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(json_get_bool(rec("tasks", "t"), "in_order", false));

  EXPECT_EQ(cal_add_project_steps(s_, "gone", cal_parse_steps("A"), true), 0);
  // With no steps to add, the false must not reach the task, or the flag set above would be lost.
  EXPECT_EQ(cal_add_project_steps(s_, "t", {}, false), 0);
  EXPECT_TRUE(json_get_bool(rec("tasks", "t"), "in_order", false));  // unchanged
}

// Steps are subtasks, so a task at the deepest level gets none.
TEST_F(StepsStore, NoStepsBelowTheDeepestLevel) {
  std::string parent;
  // Builds a chain in which each task is the child of the one before, and leaves parent holding
  // the id of the deepest.
  for (int i = 1; i <= kTaskMaxLevels; ++i) {
    const std::string id = "l" + std::to_string(i);
    put("tasks", id, parent.empty() ? json::object() : json{{"parent_id", parent}});
    parent = id;
  }
  EXPECT_EQ(cal_add_project_steps(s_, parent, cal_parse_steps("A"), false), 0);
  // The l4 task must lie above the deepest level for this to give 1, so a lower kTaskMaxLevels
  // would call for another id here.
  EXPECT_EQ(cal_add_project_steps(s_, "l4", cal_parse_steps("A"), false), 1);
}

TEST_F(StepsStore, RelatedLinksInOrderEachOnce) {
  // The label is the same as the ref, so the expected text shows directly which link was listed.
  auto links = [](std::initializer_list<std::pair<const char*, const char*>> l) {
    json a = json::array();
    for (const auto& [kind, ref] : l) a.push_back({{"kind", kind}, {"ref", ref}, {"label", ref}});
    return a;
  };
  put("subjects", "c",
      {{"links", links({{"url", "https://course"}})},
       {"syllabus", {{"kind", "url"}, {"ref", "https://syl"}, {"label", "Outline"}}}});
  // The same file is also linked from task t. Starting from the block or the task, it must appear
  // once, under the task, which is reached before the project.
  put("projects", "p", {{"links", links({{"file", "/shared.pdf"}, {"url", "https://proj"}})}});
  put("tasks", "top", {{"links", links({{"url", "https://above"}})}});
  put("tasks", "t", {{"parent_id", "top"}, {"project_id", "p"}, {"links", links({{"file", "/shared.pdf"}})}});
  put("blocks", "b", {{"task_id", "t"}, {"links", links({{"url", "https://block"}})}});
  put("events", "e", {{"links", links({{"url", "https://event"}})}});

  // The subject is passed in the item because block b has no course in its record; with an empty
  // subject no course links are listed.
  auto listed = [&](const char* coll, const char* id, const char* subject) {
    AgendaItem item;
    item.collection = coll;
    item.id = id;
    item.subject_id = subject;
    std::string out;
    for (const RelatedItem& r : cal_related_items(s_, item)) out += r.source + "=" + r.label + "|";
    return out;
  };
  // Sources run from the nearest outwards: the session, its task, the task above, the project and
  // last the course, whose syllabus comes before its other links.
  EXPECT_EQ(listed("blocks", "b", "c"),
            "this session=Web: https://block|task=File: /shared.pdf|task above=Web: https://above|"
            "project=Web: https://proj|course=Web: Outline (syllabus)|course=Web: https://course|");
  EXPECT_EQ(listed("tasks", "t", ""), "task=File: /shared.pdf|task above=Web: https://above|project=Web: https://proj|");
  EXPECT_EQ(listed("events", "e", ""), "this event=Web: https://event|");
  // Seen from the project itself, no task comes first, so the shared file is listed here as the
  // project's own.
  EXPECT_EQ(listed("projects", "p", ""), "project=File: /shared.pdf|project=Web: https://proj|");
  EXPECT_EQ(listed("classes", "x", ""), "");
  // An item whose record isn't in the store gives an empty list.
  EXPECT_EQ(listed("blocks", "gone", ""), "");
}

}  // namespace
