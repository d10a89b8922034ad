// The Planner's Tasks tab below the quick-add box: the course list, "Due
// soon" or a course page, the task editor, and the task rows every task list
// of the Planner draws. Rows come from the task cache (planner_task_rows.h)
// and long lists go through the list clipper.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "core/records.h"
#include "core/text.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_screen.h"
#include "plan/screens/planner_task_rows.h"
#include "plan/tasks.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Glyphs of the narrow layout's course combo.
constexpr const char* kGlyphDueSoon = "\xEE\x8A\x90";  // U+E290
constexpr const char* kGlyphNoCourse = "\xEE\x83\x9C";  // U+E0DC
constexpr const char* kGlyphCourse = "\xEE\x84\x9C";  // U+E11C

constexpr const char* kNothingOpen = "Nothing open. Type a task in the quick add box above.";

// Created on first use, here where PlannerTaskCache is a complete type; planner_screen.h only
// declares it.
PlannerTaskCache& cache_of(PlannerScreenState& st) {
  if (!st.task_cache) st.task_cache = std::make_shared<PlannerTaskCache>();
  return *st.task_cache;
}

// A further call after a Store change rebuilds the same object in place. The row loops below rely
// on nothing calling this while they draw: a tick may change the Store mid-list, yet the lines
// being drawn stay as they were.
const PlannerTaskIndex& index_of(PlannerScreenState& st, App& app) {
  return planner_cached_index(cache_of(st), app.store, app.today);
}

// One task line (the task row of the lists and of the editor): one frame-high
// line, and in the narrow layout a second one for the meta text, so that the
// lists can be clipped by line.
void draw_task_line(PlannerScreenState& st, App& app, const PlannerTaskLine& t, int depth) {
  const bool narrow = ui_is_narrow();
  const ThemeColors& theme = ui_theme();
  const float frame = ImGui::GetFrameHeight();
  // Scopes "##fold", "##done" and the title to this task, so that rows with equal labels don't
  // share an ImGui identity.
  ImGui::PushID(t.id.data(), t.id.data() + t.id.size());
  // The small addition keeps the value above zero at depth 0, because ImGui takes an indent of 0
  // to mean its default indent.
  const float indent = ui_em(1.3f) * static_cast<float>(depth) + 0.01f;
  ImGui::Indent(indent);
  // Resumed at the end, together with Unindent and PopID; an early return in between would leave
  // all three unbalanced.
  ui_flow_suspend();

  // One fold set serves every list. A click changes the set at once, but the rows being drawn were
  // already made, so the subtasks appear or vanish when the rows are next fetched.
  PlannerFoldSet& folded = planner_collapsed_tasks();
  if (t.has_subtasks) {
    const auto it = folded.find(t.id);
    if (ImGui::ArrowButton("##fold", it == folded.end() ? ImGuiDir_Down : ImGuiDir_Right)) {
      if (it == folded.end())
        folded.insert(t.id);
      else
        folded.erase(it);
    }
  } else {
    // Takes the arrow's place, so that checkboxes and titles line up with those of rows that can
    // fold.
    ImGui::Dummy(ImVec2(frame, frame));
  }
  ImGui::SameLine();
  // A copy, since the checkbox writes to it and the line belongs to the cached index. The row
  // shows the new state once the index is rebuilt.
  bool done = t.done;
  if (ui_cell_checkbox("##done", &done)) task_set_done_tree(app.store, t.id, done, app.today);
  ImGui::SameLine();

  static std::string label;  // reused: no text made per row
  // ImGui doesn't draw what follows "##", but it is part of the item's identity.
  label.assign(t.title).append("##t");
  // In the wide layout 17 em stay free for the meta text and the tag on the same line; the title
  // keeps at least 6 em even if they then run past the edge.
  const float reserve = narrow ? 0.0f : ui_em(17);
  const float width = std::max(ImGui::GetContentRegionAvail().x - reserve, ui_em(6));
  // Read before the click is handled, so clicking the selected task closes it.
  const bool selected = st.selected_task == t.id;
  if (t.done) ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
  const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowOverlap, ImVec2(width, 0));
  if (t.done) ImGui::PopStyleColor();
  if (clicked) {
    if (selected)
      st.selected_task.clear();
    else
      st.selected_task = t.id;
  }
  // Taken while the title is still the last item; the narrow layout starts its second line at this
  // x.
  const float left = ImGui::GetItemRectMin().x;
  // Applies to the last item, so it has to follow the title directly. ImGui copies the payload, so
  // the local array may go out of scope. The type "VD_TASK" must match the one drop_on_course
  // accepts.
  if (ImGui::BeginDragDropSource()) {
    const std::array<char, 96> payload = calendar_task_payload(t.id);
    ImGui::SetDragDropPayload("VD_TASK", payload.data(), payload.size());
    ui_text(t.title.c_str());
    ui_textf_disabled("%s", "Drop it on a course, or on the Calendar's time grid");
    ImGui::EndDragDropSource();
  }

  const bool tag = t.tag == 1 || t.tag == 2;
  if (narrow) {
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    ImGui::AlignTextToFramePadding();
  } else {
    ImGui::SameLine();
  }
  // The wide layout submits the text even when it is empty, as the SameLine above needs an item to
  // follow it. The narrow layout skips empty text, and the tag then starts the line.
  const bool meta_shown = !narrow || !t.meta.empty();
  if (meta_shown) {
    ImGui::PushStyleColor(ImGuiCol_Text, t.meta_danger ? theme.danger : theme.text_muted);
    ImGui::TextUnformatted(t.meta.c_str(), t.meta.c_str() + t.meta.size());
    ImGui::PopStyleColor();
  }
  if (tag) {
    if (meta_shown) ImGui::SameLine();
    ui_color_tag(task_priority_label(t.tag), t.tag == 1 ? theme.danger : theme.warning, true);
  }
  if (narrow && !meta_shown && !tag) ImGui::Dummy(ImVec2(0, frame));  // keeps the row's second line

  ui_flow_resume();
  ImGui::Unindent(indent);
  ImGui::PopID();
}

// A bucket heading, one line of a task row's height, its text at the bottom.
void draw_heading(const PlannerRow& row, float height) {
  // `height` includes the spacing below the row, so that is taken off first. With a height of 23,
  // spacing 4 and text 13, the gap is 6 and the text ends at 19, the bottom of the frame.
  const float text = ImGui::GetTextLineHeight();
  const float gap = height - ImGui::GetStyle().ItemSpacing.y - text;
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, gap));
  ImGui::PushStyleColor(ImGuiCol_Text, row.danger ? ui_theme().danger : ui_theme().text_muted);
  ImGui::TextUnformatted(row.heading);
  ImGui::PopStyleColor();
}

// Call it right after the item that is to take the drop, as ImGui attaches the target to the last
// item. EndDragDropTarget is due only when the Begin call returned true.
void drop_on_course(App& app, const std::string& course_id) {
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("VD_TASK"))
    planner_move_task_to_course(app.store, calendar_task_from_payload(*payload), course_id);
  ImGui::EndDragDropTarget();
}

void draw_course_line(PlannerScreenState& st, App& app, const PlannerCourseLine& c) {
  ImGui::PushID(c.id.data(), c.id.data() + c.id.size());
  const ThemeColors& theme = ui_theme();
  // Read before the Selectable moves the cursor; everything painted below is placed from it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float font = ImGui::GetFontSize();
  // planner_course_list gives its clipper this same height plus the item spacing, so change both
  // together. At a font size of 13 it is 38: the name starts at 2, the detail line at 17 and the
  // progress track runs from 34 to 36.
  const float h = 2 * font + 12;
  const float w = ImGui::GetContentRegionAvail().x;
  // The label is empty to the eye; name, detail and bar are painted over the item through the draw
  // list, which takes no part in layout or input.
  if (ImGui::Selectable("##c", st.selected_course == c.id, 0, ImVec2(0, h))) {
    st.selected_course = c.id;
    st.selected_task.clear();
  }
  drop_on_course(app, c.id);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 colour = ui_color_u32(ui_palette_color(c.color));
  dl->AddRectFilled(ImVec2(at.x, at.y + 3), ImVec2(at.x + 4, at.y + h - 3), colour, 2);
  const float right = at.x + w - 4;
  ui_text_ellipsis(dl, ImGui::GetFont(), font, ImVec2(at.x + 10, at.y + 2), right, ui_color_u32(theme.text), c.name.c_str());
  ui_text_ellipsis(dl, ImGui::GetFont(), font, ImVec2(at.x + 10, at.y + 4 + font), right,
                   ui_color_u32(c.detail_warning ? theme.warning : theme.text_muted), c.detail.c_str());
  const ImVec2 track0(at.x + 10, at.y + h - 4);
  const ImVec2 track1(right, at.y + h - 2);
  dl->AddRectFilled(track0, track1, ImGui::GetColorU32(ImGuiCol_FrameBg));
  // A fraction of 0.75 on a track 200 wide fills 150.
  if (c.done_fraction > 0)
    dl->AddRectFilled(track0, ImVec2(track0.x + (track1.x - track0.x) * c.done_fraction, track1.y), colour);
  ImGui::PopID();
}

void course_combo(PlannerScreenState& st, App& app) {
  const PlannerTaskIndex& index = index_of(st, app);
  char label[256];
  // "-" is a marker, not an id, so it is not looked up. An id without a live course leaves this
  // null, and the label falls back to "Due soon".
  const json* course = st.selected_course.empty() || st.selected_course == "-"
                           ? nullptr
                           : store_get(app.store, "subjects", st.selected_course);
  if (st.selected_course == "-") {
    std::snprintf(label, sizeof label, "%s  %s", kGlyphNoCourse, "Without a course");
  } else if (course) {
    // snprintf cuts a name that is too long for the buffer.
    std::snprintf(label, sizeof label, "%s  %s", kGlyphCourse, json_get_string(*course, "name").c_str());
  } else if (index.due_count > 0) {
    std::snprintf(label, sizeof label, "%s  Due soon (%d)", kGlyphDueSoon, index.due_count);
  } else {
    std::snprintf(label, sizeof label, "%s  %s", kGlyphDueSoon, "Due soon");
  }
  // A tiny negative width makes the item reach the right edge.
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ui_begin_combo("##courses", label, ImGuiComboFlags_HeightLarge)) {
    // The popup holds the whole course list, including the field for a new course.
    planner_course_list(st, app);
    ImGui::EndCombo();
  }
  ImGui::Spacing();
}

void middle_pane(PlannerScreenState& st, App& app) {
  // "-" is not empty, so the tasks without a course go to the course page too. The page gets a
  // reference to st.selected_course itself, so its course_id changes as soon as something it does
  // changes the selection.
  if (!st.selected_course.empty())
    planner_course_page(st, app, st.selected_course);
  else
    planner_due_soon(st, app);
}

void task_editor_region(PlannerScreenState& st, App& app, bool border) {
  ImGui::BeginChild("task", ImVec2(0, 0), border ? ImGuiChildFlags_Borders : ImGuiChildFlags_None);
  planner_task_editor(st, app);
  // ImGui wants EndChild after every BeginChild, whatever that returned.
  ImGui::EndChild();
}

}  // namespace

void planner_draw_task_rows(PlannerScreenState& st, App& app, const PlannerTaskIndex& index,
                            const std::vector<PlannerRow>& rows) {
  // The clipper counts lines of one frame height: a heading takes one, a
  // task one, or two in the narrow layout. first[r] is row r's first line.
  const bool narrow = ui_is_narrow();
  const float line = ImGui::GetFrameHeightWithSpacing();
  // Kept between calls so that its storage is reused; each call fills it again from the start.
  thread_local std::vector<int> first;
  first.resize(rows.size());
  int lines = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    first[r] = lines;
    // In the narrow layout a heading followed by two tasks gives first = 0, 1, 3 and 5 lines.
    // draw_task_line must fill exactly the lines counted here, or rows would overlap and the
    // scroll height would be off.
    lines += narrow && rows[r].kind == PlannerRowKind::task ? 2 : 1;
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGuiListClipper clipper;
  clipper.Begin(lines, line);
  // Keeps a two-line row from being drawn again when one clipper step ends on its first line and
  // the next begins on its second.
  size_t next = 0;  // rows before it are drawn
  while (clipper.Step()) {
    // From the row that holds the first line shown.
    size_t r = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), clipper.DisplayStart) - first.begin());
    r = std::max(r > 0 ? r - 1 : 0, next);
    for (; r < rows.size() && first[r] < clipper.DisplayEnd; ++r) {
      // Placed from the origin, as the clipper's own cursor may stand at the second line of a row.
      // This also drops any rounding or height left over from the row before.
      ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(first[r]) * line));
      const PlannerRow& row = rows[r];
      next = r + 1;
      if (row.kind == PlannerRowKind::heading) {
        draw_heading(row, line);
        continue;
      }
      const PlannerTaskLine& t = index.tasks[row.task];
      // Painted before the row, while the cursor is still at its left edge. It is no item, so it
      // doesn't shift the row.
      if (row.course_bar) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 3),
                                                  ImVec2(at.x + 3, at.y + ImGui::GetFrameHeight() - 3),
                                                  ui_color_u32(ui_palette_color(t.color)));
      }
      draw_task_line(st, app, t, row.depth);
    }
  }
}

PlannerTaskCache& planner_task_cache(PlannerScreenState& st) { return cache_of(st); }

std::set<std::string, std::less<>>& planner_collapsed_tasks() {
  static PlannerFoldSet ids;  // for the whole run, never saved
  return ids;
}

std::string planner_due_text(int due_day, int today) { return planner_due_label(due_day, today); }

void planner_task_panes(PlannerScreenState& st, App& app) {
  const bool narrow = ui_is_narrow();
  bool open = false;
  if (!st.selected_task.empty()) {
    // A selected task that has since been deleted opens no editor, and the lists take its room.
    const bool exists = store_get(app.store, "tasks", st.selected_task) != nullptr;
    // Where the three panes don't fit side by side (large text), the editor
    // takes the place of the lists as in the narrow layout, rather than
    // squeezing the middle list to nothing.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // 15 em for the courses, 22 for the editor and at least 12 for the list, with two gaps. If an
    // em is 16 pixels and the spacing 8, the editor replaces the lists below 49 * 16 + 16 = 800
    // pixels.
    const bool no_room = ImGui::GetContentRegionAvail().x < ui_em(15 + 22 + 12) + 2 * spacing;
    if ((narrow || no_room) && exists) {
      // Going back ends this frame's drawing here; the lists return with the next frame.
      if (ui_back_button("Back to the list")) {
        st.selected_task.clear();
        return;
      }
      task_editor_region(st, app, false);
      return;
    }
    // Settled before the lists are drawn, so a click in them changes the panes from the next frame
    // on. A click that closes the task still reaches planner_task_editor this frame, with
    // selected_task already empty.
    open = !narrow && exists;
  }
  if (narrow) {
    course_combo(st, app);
    ImGui::BeginChild("tree", ImVec2(0, 0), ImGuiChildFlags_None);
    middle_pane(st, app);
    ImGui::EndChild();
    return;
  }
  ImGui::BeginChild("courses", ImVec2(ui_em(15), 0), ImGuiChildFlags_Borders);
  planner_course_list(st, app);
  ImGui::EndChild();
  ImGui::SameLine();
  // A negative width leaves that much free at the right edge, here for the editor and the gap
  // before it; 0 takes all that remains.
  const float tree_width = open ? -(ui_em(22) + ImGui::GetStyle().ItemSpacing.x) : 0.0f;
  ImGui::BeginChild("tree", ImVec2(tree_width, 0), ImGuiChildFlags_None);
  middle_pane(st, app);
  ImGui::EndChild();
  if (open) {
    ImGui::SameLine();
    task_editor_region(st, app, true);
  }
}

void planner_course_list(PlannerScreenState& st, App& app) {
  const PlannerTaskIndex& index = index_of(st, app);
  // Only what follows "###" makes the identity, so the entry stays the same item when the count
  // changes.
  char due[64];
  if (index.due_count > 0)
    std::snprintf(due, sizeof due, "Due soon  (%d)###due", index.due_count);
  else
    std::snprintf(due, sizeof due, "Due soon###due");
  if (ImGui::Selectable(due, st.selected_course.empty())) st.selected_course.clear();
  ImGui::Separator();

  ImGuiListClipper clipper;
  // The clipper trusts this height, so it has to equal that of draw_course_line plus the spacing.
  clipper.Begin(static_cast<int>(index.courses.size()),
                2 * ImGui::GetFontSize() + 12 + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      draw_course_line(st, app, index.courses[static_cast<size_t>(i)]);

  if (ImGui::Selectable("Without a course", st.selected_course == "-")) {
    st.selected_course.assign(1, '-');
    st.selected_task.clear();
  }
  ImGui::Separator();

  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool entered =
      ui_input_string("##newcourse", "+ New course", st.new_course_name, ImGuiInputTextFlags_EnterReturnsTrue);
  const std::string name = text_trim(st.new_course_name);
  // With nothing but blanks typed, the exam picker and the button stay hidden and Enter adds
  // nothing.
  if (name.empty()) return;
  ImGui::AlignTextToFramePadding();
  ui_textf_disabled("%s", "Exam");
  ImGui::SameLine();
  ui_due_date_picker("exam", &st.new_course_exam_day, app.today, ui_em(9), true);
  ImGui::SameLine();
  // Stored first, so that the button is drawn even in the frame in which Enter was pressed.
  const bool add = ui_primary_button("Add course");
  if (entered || add) {
    // The new id is read from the returned record at once, and the new course becomes the selected
    // one. The exam day is reset too, so it doesn't carry over to the next course.
    const json& course = records_add_subject(app.store, name, st.new_course_exam_day);
    st.selected_course = json_get_string(course, "id");
    st.new_course_name.clear();
    st.new_course_exam_day = -1;
  }
}

void planner_due_soon(PlannerScreenState& st, App& app) {
  ui_heading("Due soon");
  PlannerTaskCache& cache = cache_of(st);
  // This call also brings cache.index up to date, so the rows and the index passed on below belong
  // together.
  const std::vector<PlannerRow>& rows =
      planner_cached_due_soon(cache, app.store, app.today, planner_collapsed_tasks());
  if (rows.empty()) {
    ui_textf_disabled("%s", kNothingOpen);
    return;
  }
  planner_draw_task_rows(st, app, cache.index, rows);
}

void planner_task_row(PlannerScreenState& st, App& app, const json& task, int depth) {
  const PlannerTaskIndex& index = index_of(st, app);
  const auto it = index.by_id.find(json_get_string(task, "id"));
  if (it != index.by_id.end()) {
    draw_task_line(st, app, index.tasks[it->second], depth);
    return;
  }
  // Reached when the index has no line for the record; the line is then worked out for this one
  // call.
  draw_task_line(st, app, planner_task_line(app.store, task, app.today), depth);
}

// Draws nothing for an id without a live task. `depth` counts towards the cut of
// planner_tree_rows: from depth 4, the task and one level below it get rows. They follow the
// normal layout without a clipper, so this suits short trees inside other content.
void planner_task_tree_row(PlannerScreenState& st, App& app, std::string_view task_id, int depth) {
  const PlannerTaskIndex& index = index_of(st, app);
  const auto it = index.by_id.find(task_id);
  if (it == index.by_id.end()) return;
  std::vector<PlannerRow> rows;
  planner_tree_rows(index, it->second, depth, planner_collapsed_tasks(), rows);
  for (const PlannerRow& row : rows) draw_task_line(st, app, index.tasks[row.task], row.depth);
}
