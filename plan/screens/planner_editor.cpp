// The task editor of the Planner's Tasks tab: every field of the selected
// task, written to its record at once, its links, subtasks and steps.
#include "plan/screens/planner_editor.h"

#include <imgui.h>

#include <memory>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "plan/agenda.h"
#include "plan/day_text.h"
#include "plan/links.h"
#include "plan/prefs.h"
#include "plan/rollup.h"
#include "plan/steps.h"
#include "plan/tasks.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_screen.h"
#include "ui/cards.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// The open task's focus minutes, for the Store generation and minute they were
// worked out at.
struct PlannerEditorCache {
  // Starts at values that can't match: the current minute is not -1, so the first use works the
  // figures out. A new task id, a changed Store or the next minute does the same later.
  int64_t generation = -1;
  std::string task_id;
  int64_t minute = -1;
  int logged = 0;
  int left = 0;
};

namespace {

// The position in this list is the form's attach_kind, 0 to 4. The order is relied on by
// kAttachCollections, by the test for typed kinds and by planner_attach_link, so the entries can't
// be reordered here alone.
constexpr const char* kAttachKinds[] = {"A note", "A deck", "A quiz", "A file", "A web page"};
// Runs parallel to the first three kinds, the ones picked from the Store. Kinds 3 and 4 are typed
// and must not index it.
constexpr const char* kAttachCollections[] = {"notes", "decks", "banks"};
// The request and the popup find each other by this id.
constexpr const char* kDeleteTask = "deltask";

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// A focus session of `minutes` on the task, on the Focus screen.
void start_focus(App& app, const std::string& course_id, const std::string& task_id, int minutes) {
  // With no handler connected nothing happens at all, and the screen doesn't change either.
  if (!app.handoffs.focus_start_for_block) return;
  app.handoffs.focus_start_for_block(app, course_id, task_id, "", minutes);
  app_open_screen(app, "focus");
}

// The record again after a change that may have replaced it.
json* live_task(App& app, const std::string& id) { return store_get(app.store, "tasks", id); }

// Takes the id rather than a record, so it can be called when an earlier widget in the same frame
// may have replaced the task. If the task is gone the value is dropped; otherwise it is written
// and the Store is told.
void set_field(App& app, const std::string& id, const char* key, json value) {
  json* t = live_task(app, id);
  if (!t) return;
  (*t)[key] = std::move(value);
  store_touch(app.store, "tasks", id);
}

void move_to_project(App& app, const std::string& id, const std::string& project_id) {
  std::string message;
  // A refused move leaves a toast when there is a reason to show.
  if (!task_move(app.store, id, project_id, "", &message) && !message.empty()) toast(app, message, true);
}

// Course and project: only a top-level task has its own.
void course_and_project(App& app, const std::string& id, const json& t) {
  const std::string course = json_get_string(t, "subject_id");
  const std::string project = json_get_string(t, "project_id");
  std::string picked = course;
  // Stops here for this frame, since the course and project read above are no longer the task's
  // after the change.
  if (ui_subject_picker(app.store, "Course", &picked, ui_em(12)) && picked != course) {
    planner_task_set_course(app.store, id, picked);
    return;
  }
  // Lists the projects of the task's present course. If the task's project isn't among them, the
  // preview stays at "(none)".
  const std::vector<json*> projects = task_projects(app.store, course);
  std::string preview = "(none)";
  for (const json* p : projects)
    if (json_get_string(*p, "id") == project) preview = json_get_string(*p, "title");
  if (!ui_begin_combo(ui_field_label("Project", 12), preview.c_str())) return;
  std::string chosen;
  // An empty id is a real choice, "(none)", so a separate flag is needed to tell it from no choice
  // at all.
  bool choose = false;
  if (ImGui::Selectable("(none)", project.empty())) choose = true;
  for (const json* p : projects) {
    const std::string pid = json_get_string(*p, "id");
    // Keeps projects with the same title apart.
    ImGui::PushID(pid.c_str());
    if (ImGui::Selectable(json_get_string(*p, "title").c_str(), pid == project)) {
      chosen = pid;
      choose = true;
    }
    ImGui::PopID();
  }
  ImGui::EndCombo();
  // The move waits until the list is closed, because the loop still holds pointers to project
  // records that a change in the Store could make stale.
  if (choose) move_to_project(app, id, chosen);
}

void due_and_estimate(App& app, const std::string& id, const json& t) {
  ui_textf_disabled("Due");
  ImGui::SameLine();
  int day = json_get_int(t, "due_day", -1);
  if (ui_due_date_picker("due", &day, app.today, ui_em(10), true)) set_field(app, id, "due_day", day);
  // A due time needs a due day. The local day is tested, so picking or clearing it shows or hides
  // the time at once.
  if (day >= 0) {
    ImGui::SameLine();
    int minute = json_get_int(t, "due_minute", -1);
    if (ui_time_picker("##duetime", &minute, ui_em(5))) set_field(app, id, "due_minute", minute);
  }
  int minutes = json_get_int(t, "minutes", 0);
  // The buttons step by 15 minutes, or by 60 with Ctrl held. The result is brought into range
  // before it is stored.
  if (ImGui::InputInt(ui_field_label("Estimate (min)", 8), &minutes, 15, 60))
    set_field(app, id, "minutes", planner_estimate_minutes(minutes));
  const int priority = task_priority(t);
  if (ui_begin_combo(ui_field_label("Priority", 8), task_priority_label(priority))) {
    for (int p = 1; p <= 4; ++p)
      if (ImGui::Selectable(task_priority_label(p), p == priority)) set_field(app, id, "priority", p);
    ImGui::EndCombo();
  }
  std::string notes = json_get_string(t, "notes");
  if (ui_input_string_multiline("##notes", notes, ImVec2(-FLT_MIN, ui_em(3.5f)))) set_field(app, id, "notes", notes);
}

void progress_and_focus(PlannerScreenState& st, App& app, const std::string& id, const json& t,
                        const PlanPrefs& prefs) {
  // Both walk every session and block: worked out again only when the
  // store, the task or the minute changes.
  if (!st.editor_cache) st.editor_cache = std::make_shared<PlannerEditorCache>();
  PlannerEditorCache& c = *st.editor_cache;
  const int64_t now = time_now_ms();
  // Whole minutes, so the figures are kept for up to a minute: 120000 to 179999 ms all give 2.
  const int64_t minute = now / 60000;
  if (c.generation != app.store.generation || c.task_id != id || c.minute != minute) {
    c.generation = app.store.generation;
    c.task_id = id;
    c.minute = minute;
    c.logged = task_minutes_logged(app.store, id);
    c.left = cal_task_minutes_left(app.store, t, prefs);
  }
  const int logged = c.logged;
  const int left = c.left;
  const std::string logged_text = logged == 0 ? "0m" : plan_format_minutes(logged);
  const std::string left_text = left == 0 ? "nothing" : plan_format_minutes(left);
  ui_textf_disabled("%s of focus logged - %s still to plan", logged_text.c_str(), left_text.c_str());
  // The length comes from the minutes still to plan and the longest block in the preferences; see
  // planner_focus_minutes.
  if (ui_primary_button("Start focusing"))
    start_focus(app, json_get_string(t, "subject_id"), id, planner_focus_minutes(left, prefs.max_block));
  ImGui::SameLine();
  if (ui_button("On the calendar")) app_open_screen(app, "calendar");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Drag it from the Calendar's tray onto a time");
}

void links_list(App& app, const std::string& id, const json& t) {
  // The list is a local value, so opening or removing a link doesn't change it under the loop.
  const std::vector<Link> links = task_links_read(t);
  for (size_t i = 0; i < links.size(); ++i) {
    const Link& link = links[i];
    ImGui::PushID(static_cast<int>(i));
    std::string label = task_link_label(app.store, link);
    if (task_link_target_missing(app.store, link)) label += "  (missing)";
    label += "##l";
    // Leaves room for the remove button on the same line. The floor of 1 matters in a narrow
    // window, because a Selectable of width 0 takes the whole rest of the row.
    const float width = std::max(ImGui::GetContentRegionAvail().x - ui_em(4), 1.0f);
    // Opened as the Calendar opens an item's links.
    if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowOverlap, ImVec2(width, 0)))
      cal_open_related(app, RelatedItem{link.kind, link.ref, link.label, "task"});
    ImGui::SameLine();
    // The click is remembered so that PopID runs before the early return; otherwise ImGui's id
    // stack would be left unbalanced.
    const bool removed = ui_small_button("remove");
    ImGui::PopID();
    if (removed) {
      // Links are removed by position, and later ones move up: without link 1, the old link 2
      // becomes 1. The positions drawn so far no longer fit, so the rest waits for the next frame.
      task_link_remove(app.store, "tasks", id, i);
      return;
    }
  }
}

void attach_popup(App& app, const std::string& id) {
  if (ui_small_button("+ Attach")) ImGui::OpenPopup("attach");
  if (!ImGui::BeginPopup("attach")) return;
  PlannerEditorForm& form = planner_editor_form();
  // Keeps the index inside both tables of kinds.
  form.attach_kind = std::clamp(form.attach_kind, 0, 4);
  ImGui::SetNextItemWidth(ui_em(10));
  if (ui_begin_combo("##k", kAttachKinds[form.attach_kind])) {
    for (int i = 0; i < 5; ++i)
      if (ImGui::Selectable(kAttachKinds[i], i == form.attach_kind)) form.attach_kind = i;
    ImGui::EndCombo();
  }
  // Files and web pages are typed; notes, decks and quizzes are picked from their collection.
  if (form.attach_kind >= 3) {
    ImGui::SetNextItemWidth(ui_em(16));
    ui_input_string("##ref", form.attach_kind == 4 ? "https://..." : "/path/to/file", form.attach_ref);
  } else {
    ui_record_picker(app.store, "##r", kAttachCollections[form.attach_kind], &form.attach_record, "Pick one",
                     ui_em(14));
  }
  ImGui::SetNextItemWidth(ui_em(16));
  ui_input_string("##label", "A name (optional)", form.attach_label);
  if (ui_primary_button("Attach")) {
    const Link link = planner_attach_link(form);
    // With nothing picked or typed, or when the link isn't added, the popup stays open and keeps
    // the entries. After success the text and the name are cleared, while the kind and the picked
    // record remain for next time.
    if (!link.ref.empty() && task_link_add(app.store, "tasks", id, link)) {
      form.attach_ref.clear();
      form.attach_label.clear();
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

void add_subtask(App& app, const std::string& id, const json& t) {
  PlannerEditorForm& form = planner_editor_form();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (!ui_input_string("##sub", "+ Subtask", form.subtask, ImGuiInputTextFlags_EnterReturnsTrue)) return;
  const std::string title = text_trim(form.subtask);
  // A task already at the deepest allowed level gets no subtask, and the typed title stays in the
  // field.
  if (title.empty() || task_depth(app.store, id) >= kTaskMaxLevels) return;
  TaskDraft draft;
  draft.title = title;
  // The subtask takes its course and project from its parent, which keeps the tree in one place;
  // planner_task_set_course later changes them together.
  draft.subject_id = json_get_string(t, "subject_id");
  draft.project_id = json_get_string(t, "project_id");
  draft.parent_id = id;
  task_create(app.store, draft);
  form.subtask.clear();
}

void steps_tool(PlannerScreenState& st, App& app, const std::string& id) {
  if (!ImGui::CollapsingHeader("Break it into steps")) return;
  ui_textf_disabled("e.g. Literature review 3h -> Draft 5h -> Peer review 1h");
  ui_input_string_multiline("##steps", st.steps_text, ImVec2(-FLT_MIN, ui_em(3)));
  // Parsed again each frame, so the preview follows the typing, and the button adds exactly the
  // steps that are listed.
  const std::vector<PlanStep> steps = cal_parse_steps(st.steps_text);
  for (const PlanStep& step : steps) {
    // The student's title as typed; only the length is the program's text.
    std::string line = step.title;
    if (step.minutes > 0) line += "  (" + tr_string(plan_format_minutes(step.minutes)) + ")";
    ui_text(line.c_str());
  }
  ui_checkbox("One after another (each is planned once the one before is)", &st.steps_in_order);
  char label[48];
  std::snprintf(label, sizeof label, steps.size() == 1 ? "Add %d step" : "Add %d steps", static_cast<int>(steps.size()));
  // Without a parsed step the button is shown but can't be pressed, so an empty list is never
  // added.
  ImGui::BeginDisabled(steps.empty());
  const bool add = ui_primary_button(label);
  ImGui::EndDisabled();
  if (!add) return;
  cal_add_project_steps(app.store, id, steps, st.steps_in_order);
  st.steps_text.clear();
  toast(app, "Added. Plan my study time puts them on the calendar in order.", false);
}

void subtasks_and_delete(PlannerScreenState& st, App& app, const std::string& id) {
  const json* t = live_task(app, id);
  if (!t) return;
  ui_textf_disabled("%s", json_get_bool(*t, "in_order", false) ? "Subtasks (done one after another)" : "Subtasks");
  // A row may change the Store; the rest of the list waits for the next frame.
  const int64_t generation = app.store.generation;
  // These are pointers into the Store. Once a row has raised the generation the remaining ones may
  // be stale, so the loop stops before it touches another.
  for (json* sub : task_subtasks(app.store, id)) {
    planner_task_row(st, app, *sub, 0);
    if (app.store.generation != generation) break;
  }
  // A row may also have changed the open task, so the pointer from before the loop is not reused.
  t = live_task(app, id);
  if (!t) return;
  add_subtask(app, id, *t);
  steps_tool(st, app, id);
  ImGui::Separator();
  if (ui_danger_button("Delete the task")) ui_confirm_request(kDeleteTask);
  if (ui_confirm_popup(kDeleteTask, "Delete this task and its subtasks?", "Delete")) {
    task_delete_subtree(app.store, id);
    // The id is the editor's own copy, so clearing the selection doesn't empty it. Nothing may
    // read the task after this point.
    st.selected_task.clear();
  }
}

}  // namespace

PlannerEditorForm& planner_editor_form() {
  // Widget state of the editor, like the kit's per-widget state.
  static PlannerEditorForm form;
  return form;
}

Link planner_attach_link(const PlannerEditorForm& form) {
  CalLinksForm calendar;
  calendar.kind = std::clamp(form.attach_kind, 0, 4);
  // The form remembers one picked record for all three collections, so it goes into each id field
  // and the kind tells which one counts.
  calendar.note_id = calendar.deck_id = calendar.bank_id = form.attach_record;
  calendar.typed = form.attach_ref;
  calendar.label = form.attach_label;
  return cal_links_form_link(calendar);
}

// Keeps a stored estimate within 0 to 6000 minutes: -15 becomes 0, 90 stays 90, and 7000 becomes
// 6000.
int planner_estimate_minutes(int typed) { return typed < 1 ? 0 : std::min(typed, 6000); }

// With nothing left to plan it starts from 25, then caps at max_block, and the result is at least
// 10. With a max_block of 50, 90 left gives 50, 5 left gives 10 and 0 left gives 25. The lower
// limit wins even over a max_block below 10.
int planner_focus_minutes(int minutes_left, int max_block) {
  const int minutes = minutes_left > 0 ? minutes_left : 25;
  if (minutes < 10) return 10;
  return std::max(std::min(minutes, max_block), 10);
}

void planner_task_set_course(Store& s, std::string_view task_id, std::string_view course_id) {
  const json* task = store_get(s, "tasks", task_id);
  if (!task) return;
  // A task in a project is taken out of it first, because the editor offers just the projects of
  // the task's own course. The task pointer isn't used after the move; the loop looks each record
  // up again.
  if (!json_get_string(*task, "project_id").empty()) task_move(s, task_id, "", "");
  for (const std::string& id : task_subtree_ids(s, task_id)) {
    json* t = store_get(s, "tasks", id);
    // Tasks that already have the course are skipped, so the Store isn't told of changes that
    // didn't happen.
    if (!t || json_get_string(*t, "subject_id") == course_id) continue;
    (*t)["subject_id"] = std::string(course_id);
    store_touch(s, "tasks", id);
  }
}

void planner_task_editor(PlannerScreenState& st, App& app) {
  // Copied, since Close and the deletion clear st.selected_task while the id is still in use.
  const std::string id = st.selected_task;
  const json* t = live_task(app, id);
  if (!t) return;
  if (ui_small_button("Close")) {
    st.selected_task.clear();
    return;
  }
  ImGui::SameLine();
  ui_textf_disabled("%s", task_breadcrumb(app.store, id).c_str());

  std::string title = json_get_string(*t, "title");
  ImGui::SetNextItemWidth(-FLT_MIN);
  // The title is written on Enter, and a blank one leaves the old title in place.
  if (ui_input_string("##title", nullptr, title, ImGuiInputTextFlags_EnterReturnsTrue)) {
    const std::string trimmed = text_trim(title);
    if (!trimmed.empty()) set_field(app, id, "title", trimmed);
  }
  // Each part of the editor may change or remove the task, so the record is fetched anew before
  // the next part reads it, and drawing ends if it has gone. A new part added here needs the same
  // step.
  if (!(t = live_task(app, id))) return;
  bool done = json_get_bool(*t, "done", false);
  if (ui_checkbox("Done", &done)) task_set_done_tree(app.store, id, done, app.today);
  if (!(t = live_task(app, id))) return;
  if (json_get_string(*t, "parent_id").empty()) course_and_project(app, id, *t);

  if (!(t = live_task(app, id))) return;
  due_and_estimate(app, id, *t);
  if (!(t = live_task(app, id))) return;
  progress_and_focus(st, app, id, *t, plan_prefs_load(app.store));

  ImGui::Separator();
  ui_textf_disabled("Files & links");
  if (!(t = live_task(app, id))) return;
  links_list(app, id, *t);
  attach_popup(app, id);
  ImGui::Separator();
  subtasks_and_delete(st, app, id);
}
