// The Planner's frame: page header, the five tabs and their switching.
#include "plan/screens/planner_screen.h"

#include <imgui.h>

#include <cstdio>

#include "cards/sched/topics.h"
#include "core/records.h"
#include "plan/screens/planner_timetable.h"
#include "plan/screens/timetable_import.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The tab bar cuts a label that doesn't fit, and a cut label can't be looked
// up any more: the words go in translated, their identity after "###".
std::string translated_tab_label(std::string_view label) {
  // "Plan & analytics###plan" is split into the words "Plan & analytics" and the identity
  // "###plan". Without a marker, substr takes the whole label as words.
  const size_t id = label.find("###");
  const std::string_view words = label.substr(0, id);
  std::string out = tr_string(words);
  // The untranslated words become the identity, so "Tasks" remains the same tab for ImGui in
  // whatever language it is shown.
  if (id == std::string_view::npos) return out.append("###").append(words);
  return out.append(label.substr(id));
}

// Draws tab T's item; the body runs while it is the visible tab.
template <class Body>
void tab_item(PlannerScreenState& st, int32_t tab, std::string_view label, Body body) {
  const bool forced = st.switch_pending && st.requested_tab == tab;
  if (!ImGui::BeginTabItem(translated_tab_label(label).c_str(), nullptr, forced ? ImGuiTabItemFlags_SetSelected : 0))
    return;
  // While a switch is pending, another tab can still be the visible one for a frame. Its body is
  // drawn, but current_tab is not set to it, and the request stays until the requested tab itself
  // is visible.
  if (!st.switch_pending) {
    st.current_tab = tab;
  } else if (st.requested_tab == tab) {
    st.current_tab = tab;
    // Cleared before the body runs, so a switch asked for inside the body, as the quick-add box
    // does after storing a task, is not lost.
    st.switch_pending = false;
  }
  body();
  ImGui::EndTabItem();
}

}  // namespace

void PlannerScreen::draw(App& app) { planner_draw(state, app); }

int PlannerScreen::badge(App& app) { return records_count_due_tasks(app.store, app.today); }

bool PlannerScreen::busy(App&) { return planner_import_busy(state); }

std::string planner_topics_tab_label(int due_topics, bool narrow) {
  // The words are translated before the count is added, since "Revision topics (3)" would be a
  // different text for each number. The fixed "###topics" keeps the tab's identity while count,
  // width or language change.
  std::string label = tr_string(narrow ? "Topics" : "Revision topics");
  if (due_topics > 0) label += " (" + std::to_string(due_topics) + ")";
  return label + "###topics";
}

const char* planner_plan_tab_label(bool narrow) { return narrow ? "Plan###plan" : "Plan & analytics###plan"; }

void planner_draw(PlannerScreenState& st, App& app) {
  ui_page_header(icon(Icon::planner), "Planner", "Your week, courses, tasks, timetable and revision topics");
  // ImGui wants EndTabBar only after a BeginTabBar that returned true, hence the early return.
  if (!ImGui::BeginTabBar("tabs")) return;
  const bool narrow = ui_is_narrow();
  tab_item(st, kPlannerWeek, "Week", [&] { planner_week_tab(st, app); });
  tab_item(st, kPlannerTasks, "Tasks", [&] {
    planner_quick_add(st, app);
    ImGui::Spacing();
    planner_task_panes(st, app);
  });
  tab_item(st, kPlannerTimetable, "Timetable", [&] { planner_timetable_tab(st, app); });
  // Counted on each draw even when another tab is visible, because the label shows the number.
  const int due_topics = static_cast<int>(topic_count_due(app.store, app.today));
  tab_item(st, kPlannerTopics, planner_topics_tab_label(due_topics, narrow), [&] { planner_topics_tab(st, app); });
  tab_item(st, kPlannerPlan, planner_plan_tab_label(narrow), [&] { planner_plan_tab(st, app); });
  ImGui::EndTabBar();
}

// Only records the request; the switch happens when planner_draw next runs. Clearing the course
// leaves the task as the selection, and planner_open_course does the reverse.
void planner_open_task(PlannerScreenState& st, std::string_view task_id) {
  st.requested_tab = kPlannerTasks;
  st.switch_pending = true;
  st.selected_task = task_id;
  st.selected_course.clear();
}

void planner_open_project(PlannerScreenState& st, std::string_view project_id) {
  st.requested_tab = kPlannerTasks;
  st.switch_pending = true;
  st.open_project = project_id;
  st.selected_task.clear();
}

void planner_open_course(PlannerScreenState& st, std::string_view course_id) {
  st.requested_tab = kPlannerTasks;
  st.switch_pending = true;
  st.selected_course = course_id;
  st.selected_task.clear();
}

// Null when the app has no PlannerScreen. The pointer leads into the screen object, so it must not
// outlive it.
PlannerScreenState* planner_state_of(App& app) {
  PlannerScreen* screen = app_screen_of<PlannerScreen>(app);
  return screen ? &screen->state : nullptr;
}

void planner_show(App& app, PlannerTarget target, std::string_view id) {
  if (PlannerScreenState* st = planner_state_of(app)) {
    switch (target) {
      case PlannerTarget::task: planner_open_task(*st, id); break;
      case PlannerTarget::project: planner_open_project(*st, id); break;
      case PlannerTarget::course: planner_open_course(*st, id); break;
      // Here the id is ignored and the selection on the Tasks tab stays as it was.
      case PlannerTarget::timetable:
        st->requested_tab = kPlannerTimetable;
        st->switch_pending = true;
        break;
    }
  }
  app_open_screen(app, "planner");
}
