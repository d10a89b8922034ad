// The quick-add box at the top of the Tasks tab: one typed line, how it is
// understood while typing, and storing it as a task with Enter or "Add".
#include <imgui.h>

#include <string>

#include "core/text.h"
#include "plan/quick_add.h"
#include "plan/screens/planner_screen.h"
#include "plan/timetable/classes.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Files the line's task (making its missing course first when asked) and
// shows it in the Tasks tab's editor.
void confirm(PlannerScreenState& st, App& app, QuickAddResult q) {
  if (!q.unmatched_course.empty() && st.make_course) {
    q.draft.subject_id = timetable_subject_for_class(app.store, q.unmatched_course, "");
  }
  const std::string id = quickadd_apply(app.store, q);
  if (id.empty()) return;
  app_show_toast(app.toasts, "Added: " + q.draft.title, false, app.app_time);
  st.quick_add_text.clear();
  st.selected_task = id;
  st.requested_tab = kPlannerTasks;
  st.switch_pending = true;
}

}  // namespace

void planner_quick_add(PlannerScreenState& st, App& app) {
  const std::string hint = ui_is_narrow()
                               ? icon_label(Icon::add, "Add a task: Lab report fri 5pm 2h")
                               : icon_label(Icon::add, "Quick add: Lab report @Anatomy +Practicals fri 5pm 2h !high #writing");
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ui_em(6));
  bool go = ui_input_string("##quick", hint.c_str(), st.quick_add_text, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  go = ui_primary_button("Add", ImVec2(ui_em(5.4f), 0)) || go;

  if (text_trim(st.quick_add_text).empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_faint);
    ui_textf_wrapped("%s",
                     "Dates (tomorrow, fri, 12/11, in 3 days), times (5pm), estimates (2h), @course, +project, "
                     "!priority, #tag, \"title: step; step\"");
    ImGui::PopStyleColor();
    return;
  }
  QuickAddResult q = quickadd_parse(app.store, st.quick_add_text, app.today);
  if (!q.error.empty()) {
    ui_text_wrapped_colored(ui_warning_color(), q.error.c_str());
    return;
  }
  // The title is the student's own words: drawn as typed.
  tr_limit_to_labels(nullptr, nullptr);
  ui_color_tag(q.draft.title.c_str(), ui_accent_color(), true);
  tr_unlimit();
  // The parser tells a missing course as left without one; with "Make a
  // course" ticked it is made, and the tag says so.
  const std::string made_course = "Course: " + q.unmatched_course + " (new)";
  for (const std::string& part : q.parts) {
    ImGui::SameLine();
    const bool missing = !q.unmatched_course.empty() && part.starts_with("Course: no course called");
    ui_color_tag(missing && st.make_course ? made_course.c_str() : part.c_str(), ui_muted_color(), false);
  }
  if (!q.unmatched_course.empty()) {
    ImGui::SameLine();
    const std::string label = "Make a course \"" + q.unmatched_course + "\"";
    ui_checkbox(label.c_str(), &st.make_course);
  }
  if (go) confirm(st, app, std::move(q));
}
