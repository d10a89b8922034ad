// The Planner's course page: the course's exam, progress, syllabus and
// attachments, its projects as folding sections with a menu each, its tasks
// in no project, and fields to add both. The page "-" shows what has no
// course. Task rows come from the task cache (planner_task_rows.h).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/records.h"
#include "core/text.h"
#include "plan/day_text.h"
#include "plan/links.h"
#include "plan/quick_add.h"
#include "plan/screens/planner_screen.h"
#include "plan/screens/planner_task_rows.h"
#include "plan/tasks.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws one course page per frame in immediate mode, so a click is acted on while its widget is
// being drawn. The entry point resolves the course id, takes the index and the row lists from the
// task cache kept with the screen state, then draws header, project sections, loose tasks and the
// two add fields in that order. Each edit goes into the Store's json record and is followed by
// store_touch, or goes through a task function. A change can remove the record in hand, so code
// after a deletion returns at once or looks the record up again.
constexpr const char* kCantOpen = "That link can't be opened.";

// The page's typed texts, kept between frames and openings like the kit's
// per-widget state.
struct CoursePageTexts {
  std::string new_task;
  std::string syllabus_note;
  std::string syllabus_path;
  std::string project_name;
};

// One set of texts for the whole program, built on first use. It is not keyed by course or
// project, so whoever needs a fresh value must fill it in, as the project menu does when it
// appears.
CoursePageTexts& texts() {
  static CoursePageTexts t;
  return t;
}

void toast(App& app, const char* text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// A note opens in the Notes screen; a deleted note opens nothing.
void open_note(App& app, const std::string& note_id) {
  if (store_get(app.store, "notes", note_id) && app.handoffs.open_note) app.handoffs.open_note(app, note_id);
}

// Only what the Calendar's rule allows reaches the system's handler.
void open_outside(App& app, const Link& link) {
  if (task_link_can_open(link))
    app_open_external(app, link.ref);
  else
    toast(app, kCantOpen, true);
}

// The course's palette colour as the task cache has it (muted for none).
ImVec4 course_colour(const PlannerTaskIndex& index, const std::string& id) {
  // The map gives a position in index.courses, not the course itself, so a lookup must be checked
  // before it is used. An id that isn't in the index, such as the empty one, gets palette colour
  // -1.
  const auto it = index.course_by_id.find(id);
  return ui_palette_color(it == index.course_by_id.end() ? -1 : index.courses[it->second].color);
}

// Zero and negative minutes both read "0m", so the progress line has a figure in each of its
// places; from 1 up the shared formatter decides.
std::string minutes_or_zero(int minutes) { return minutes < 1 ? std::string("0m") : plan_format_minutes(minutes); }

// The course's heading, exam, progress, syllabus, attachments and deletion;
// false once the course was deleted.
bool course_header(PlannerScreenState& st, App& app, json& course, const std::string& id,
                   const PlannerTaskIndex& index) {
  const ThemeColors& theme = ui_theme();
  const ImVec4 colour = course_colour(index, id);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ui_heading(json_get_string(course, "name").c_str());
  ImGui::PopStyleColor();

  ImGui::AlignTextToFramePadding();
  ui_textf_disabled("%s", "Exam");
  ImGui::SameLine();
  // -1 stands for no exam day. The picker edits this local copy, and the record is written and
  // touched just on a change.
  int exam = json_get_int(course, "exam_day", -1);
  if (ui_due_date_picker("exam", &exam, app.today, ui_em(11), true)) {
    course["exam_day"] = exam;
    store_touch(app.store, "subjects", id);
  }
  // The time of day is offered once there is a day. It tests the local value, so a day picked
  // above brings the time field up in the same frame.
  if (exam >= 0) {
    ImGui::SameLine();
    int minute = json_get_int(course, "exam_minute", -1);
    if (ui_time_picker("##examtime", &minute, ui_em(5))) {
      course["exam_minute"] = minute;
      store_touch(app.store, "subjects", id);
    }
    // A past exam keeps its date and time but loses the countdown. With today at 100, an exam on
    // day 107 gives 7 and the warning tone, day 108 gives 8 and the muted tone, and day 100 reads
    // "today".
    if (exam >= app.today) {
      ImGui::SameLine();
      const int days = exam - app.today;
      const ImVec4 tone = days > 7 ? theme.text_muted : theme.warning;
      if (days == 0)
        ui_textf_colored(tone, "%s", "today");
      else
        ui_textf_colored(tone, "in %d days", days);
    }
  }

  // A course the index doesn't hold keeps this default rollup.
  TaskRollup r;
  if (auto it = index.course_by_id.find(id); it != index.course_by_id.end()) r = index.courses[it->second].rollup;
  ui_textf_disabled_wrapped("%d of %d tasks done - %s left of %s - %s of focus so far", r.done_count,
                            r.task_count, minutes_or_zero(r.open_minutes).c_str(),
                            minutes_or_zero(r.estimate_minutes).c_str(), minutes_or_zero(r.logged_minutes).c_str());
  // Guards the division for a course with no tasks, which shows an empty bar; 3 done of 4 gives
  // 0.75.
  planner_progress_bar(r.task_count > 0 ? static_cast<float>(r.done_count) / r.task_count : 0.0f,
                       ImGui::GetContentRegionAvail().x, ui_color_u32(colour));

  const Link syllabus = task_syllabus_read(course);
  if (!syllabus.kind.empty()) {
    ui_textf_disabled("%s", "Syllabus:");
    ImGui::SameLine();
    if (ui_small_button(task_link_label(app.store, syllabus).c_str())) {
      if (syllabus.kind == "material")
        open_note(app, syllabus.ref);
      else
        open_outside(app, syllabus);
    }
  }
  const std::vector<Link> links = task_links_read(course);
  for (size_t i = 0; i < links.size(); ++i) {
    // The position is the ImGui id, so two attachments with the same label stay separate buttons.
    ImGui::PushID(static_cast<int>(i));
    ImGui::SameLine();
    if (ui_small_button(task_link_label(app.store, links[i]).c_str())) {
      // Web addresses and files both go through the check in open_outside. A link of some other
      // kind shows its label, but a click on it does nothing.
      if (links[i].kind == "material")
        open_note(app, links[i].ref);
      else if (links[i].kind == "url" || links[i].kind == "file")
        open_outside(app, links[i]);
    }
    ImGui::PopID();
  }

  CoursePageTexts& t = texts();
  if (ui_small_button(syllabus.kind.empty() ? "Set the syllabus" : "Change the syllabus")) ImGui::OpenPopup("syl");
  if (ImGui::BeginPopup("syl")) {
    ui_record_picker(app.store, "A note", "notes", &t.syllabus_note, "(none)", ui_em(14));
    ui_input_string(ui_field_label("or a file", 14), "/path/to/syllabus.pdf", t.syllabus_path);
    if (ui_primary_button("Set it")) {
      // A picked note wins over a typed path. With neither, the syllabus stays as it was and the
      // popup still closes.
      const std::string path = text_trim(t.syllabus_path);
      if (!t.syllabus_note.empty())
        task_syllabus_set(app.store, id, Link{"material", t.syllabus_note, ""});
      else if (!path.empty())
        task_syllabus_set(app.store, id, Link{"file", path, ""});
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (ui_small_button("Delete the course")) ui_confirm_request("delcourse");
  if (ui_confirm_popup("delcourse", "Delete this course? Its tasks and projects stay, without a course.", "Delete")) {
    // After this the caller's json reference to the course must not be used, which is why false
    // goes back and the page stops. The id survives the clearing of the selection because the page
    // passes its own copy.
    store_remove(app.store, "subjects", id);
    st.selected_course.clear();
    return false;
  }
  return true;
}

// A project's folding section with its menu, progress, tasks and field.
void project_section(PlannerScreenState& st, App& app, const PlannerTaskIndex& index,
                     const PlannerProjectSection& p, const std::string& course) {
  // The project id scopes the popups and fields below, whose names are the same in each section.
  ImGui::PushID(p.id.data(), p.id.data() + p.id.size());
  std::string label = p.title + "   " + std::to_string(p.rollup.done_count) + "/" + std::to_string(p.rollup.task_count);
  if (p.due_day >= 0) label += "   " + tr_string(planner_due_text(p.due_day, app.today));
  if (p.done) label += "   " + tr_string("done");
  // ImGui takes the id from "###" onward, so the section stays folded or open while the title, the
  // counts and the due text before it change.
  label += "###proj";

  // A request to unfold one project, used up once: if it stayed set, the section would spring open
  // again each time the user folded it.
  if (st.open_project == p.id) {
    ImGui::SetNextItemOpen(true);
    st.open_project.clear();
  }
  // Measured before the header is drawn, because the header moves the cursor to the next line. The
  // menu button is placed back from this edge.
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // AllowOverlap lets the menu button lying on top of the header take its own clicks instead of
  // folding the section.
  const bool open =
      ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowOverlap);
  // Shared by the right-click popup and the button's popup. It looks the project up each time,
  // since the menu may have just deleted it.
  auto menu = [&] {
    if (json* project = store_get(app.store, "projects", p.id))
      planner_project_menu(*project, app, p.id, json_get_int(*project, "due_day", -1), app.today);
  };
  // Belongs to the last item drawn, so it has to come directly after the header and before the
  // button.
  if (ImGui::BeginPopupContextItem("pctx")) {
    menu();
    ImGui::EndPopup();
  }
  ImGui::SameLine(right - ui_em(1.8f));
  char more[32];
  std::snprintf(more, sizeof more, "%s##projmore", icon(Icon::more_vertical));
  ui_flow_suspend();  // on the header's line, even where it reaches past the edge
  if (ui_tool_button(more, "More", false)) ImGui::OpenPopup("pctx2");
  ui_flow_resume();
  if (ImGui::BeginPopup("pctx2")) {
    menu();
    ImGui::EndPopup();
  }

  // The menu above may have deleted the project, perhaps with its tasks, while the cached section
  // still lists its rows. Checking the Store again keeps those rows from being drawn in this
  // frame.
  if (open && store_get(app.store, "projects", p.id)) {
    const float indent = ui_em(0.6f);
    ImGui::Indent(indent);
    const TaskRollup& r = p.rollup;
    planner_progress_bar(r.task_count > 0 ? static_cast<float>(r.done_count) / r.task_count : 0.0f,
                         ImGui::GetContentRegionAvail().x * 0.5f, ui_color_u32(course_colour(index, course)));
    planner_draw_task_rows(st, app, index, p.rows);
    ImGui::SetNextItemWidth(ui_em(18));
    if (ui_input_string("##add", "+ Task in this project (quick add works here)", st.project_add_text,
                        ImGuiInputTextFlags_EnterReturnsTrue)) {
      const std::string line = text_trim(st.project_add_text);
      if (!line.empty()) {
        // When the line can't be parsed its text stays in the field to be corrected; it is cleared
        // just after a task was made.
        QuickAddResult q = quickadd_parse(app.store, line, app.today);
        if (q.error.empty()) {
          // The section decides the project and the course, whatever the typed line named.
          q.draft.project_id = p.id;
          q.draft.subject_id = course;
          q.new_project_title.clear();  // a "+project" here never makes one
          st.selected_task = quickadd_apply(app.store, q);
          st.project_add_text.clear();
        }
      }
    }
    ImGui::Unindent(indent);
  }
  ImGui::PopID();
}

void new_project_field(PlannerScreenState& st, App& app, const std::string& course) {
  ImGui::SetNextItemWidth(ui_em(16));
  const bool entered = ui_input_string("##newproj", "+ New project (a term paper, a poster...)",
                                       st.new_project_title, ImGuiInputTextFlags_EnterReturnsTrue);
  const std::string title = text_trim(st.new_project_title);
  // The due date and the button appear once a title is typed, so neither Enter nor the button can
  // make a project with a blank name.
  if (title.empty()) return;
  ImGui::SameLine();
  ui_due_date_picker("projdue", &st.new_project_due_day, app.today, ui_em(9), true);
  ImGui::SameLine();
  const bool add = ui_primary_button("Add project");
  if (entered || add) {
    task_create_project(app.store, title, course, st.new_project_due_day);
    // Title and day are reset together, so the next project doesn't start with this one's due
    // date.
    st.new_project_title.clear();
    st.new_project_due_day = -1;
  }
}

void new_task_field(PlannerScreenState& st, App& app, const std::string& course) {
  std::string& text = texts().new_task;
  ImGui::SetNextItemWidth(ui_em(16));
  if (!ui_input_string("##newtask", "+ New task (quick add works here)", text, ImGuiInputTextFlags_EnterReturnsTrue))
    return;
  const std::string line = text_trim(text);
  if (line.empty()) return;
  QuickAddResult q = quickadd_parse(app.store, line, app.today);
  if (!q.error.empty()) return;
  // On the page without a course the course is empty, and one named in the typed line is kept; on
  // a course's page that course replaces it.
  if (!course.empty()) q.draft.subject_id = course;
  st.selected_task = quickadd_apply(app.store, q);
  text.clear();
}

}  // namespace

// Draws a 5 pixel bar, from 4 to 9 below the cursor, inside a 13 pixel row. Drawing on the draw
// list takes no room in the layout, so the Dummy reserves it. The fraction is clamped to 0..1:
// 0.25 of a width of 200 fills 50 pixels, and 1.5 fills all 200.
void planner_progress_bar(float fraction, float width, uint32_t colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(at.x, at.y + 4), ImVec2(at.x + width, at.y + 9), ImGui::GetColorU32(ImGuiCol_FrameBg), 3);
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  if (f > 0) dl->AddRectFilled(ImVec2(at.x, at.y + 4), ImVec2(at.x + f * width, at.y + 9), colour, 3);
  ImGui::Dummy(ImVec2(width, 13));
}

void planner_project_menu(json& project, App& app, const std::string& project_id, int due_day, int today) {
  std::string& name = texts().project_name;
  // Filled from the record just as the popup appears. Doing it each frame would overwrite what is
  // being typed, and skipping it would show the last project's name. Enter saves the name, and a
  // blank one is ignored.
  if (ImGui::IsWindowAppearing()) name = json_get_string(project, "title");
  if (ui_input_string(ui_field_label("Name", 14), nullptr, name, ImGuiInputTextFlags_EnterReturnsTrue)) {
    const std::string title = text_trim(name);
    if (!title.empty()) {
      project["title"] = title;
      store_touch(app.store, "projects", project_id);
    }
  }
  ImGui::AlignTextToFramePadding();
  ui_textf_disabled("%s", "Due");
  ImGui::SameLine();
  if (ui_due_date_picker("pdue", &due_day, today, ui_em(10), true)) {
    project["due_day"] = due_day;
    store_touch(app.store, "projects", project_id);
  }
  const bool done = json_get_bool(project, "done", false);
  // Each of the actions from here on is the last thing done in a frame: they change the project
  // through the Store, so the reference to it is not read again afterwards.
  if (ImGui::MenuItem(done ? "Not done yet" : "Mark it done")) {
    task_project_set_done(app.store, project_id, !done, today);
    return;
  }
  if (ImGui::MenuItem("Delete the project (keep its tasks)")) {
    task_project_delete(app.store, project_id, false);
    return;
  }
  if (ImGui::MenuItem("Delete it with its tasks")) task_project_delete(app.store, project_id, true);
}

void planner_course_page(PlannerScreenState& st, App& app, const std::string& course_id) {
  const bool none = course_id == "-";
  json* course = none ? nullptr : store_get(app.store, "subjects", course_id);
  // The course has gone from the Store while still selected: the selection is dropped and nothing
  // is drawn in this frame.
  if (!none && !course) {
    st.selected_course.clear();
    return;
  }
  // Copied: the selection may change while the page is drawn.
  const std::string k = none ? std::string() : course_id;
  PlannerTaskCache& cache = planner_task_cache(st);
  const PlannerTaskIndex& index = planner_cached_index(cache, app.store, app.today);
  if (course) {
    if (!course_header(st, app, *course, k, index)) return;
  } else {
    ui_heading("Without a course");
  }
  ImGui::Separator();

  // Asked for after the header, so a course deleted there never gets this far. The empty id stands
  // for the page without a course.
  const PlannerCourseRows& page = planner_cached_course(cache, app.store, app.today, k, planner_collapsed_tasks());
  for (const PlannerProjectSection& p : page.projects) project_section(st, app, index, p, k);
  if (!page.tasks.empty()) {
    ImGui::Spacing();
    ui_textf_disabled("%s", "Tasks");
    planner_draw_task_rows(st, app, index, page.tasks);
  }
  ImGui::Spacing();
  new_project_field(st, app, k);
  new_task_field(st, app, k);
}
