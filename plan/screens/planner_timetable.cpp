// The Planner's Timetable tab: the classes as a week grid (a list by day in
// the narrow layout), the two add buttons and the class editor.
#include "plan/screens/planner_timetable.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/text.h"
#include "plan/screens/timetable_import.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// The classes the tab shows, copied out of the Store for one generation and
// theme: the grid is drawn every frame and a record's title needs its course.
struct PlannerTimetableCache {
  // Rows hold copies, not pointers into the Store, so drawing needs no lookups; an edit finds its
  // record again through the id.
  struct Row {
    std::string id;
    std::string title;     // timetable_class_title
    std::string range;     // "09:15-10:30"
    std::string location;
    std::string teacher;
    std::string kind;
    std::string second;    // the block's second line: the range and location
    std::string line;      // the narrow list's line
    int weekday = -1;      // -1 when the record has none
    int start = 0;
    int end = 0;
    ImVec4 colour;
  };
  int64_t generation = -1;
  int light = -1;
  std::vector<Row> rows;  // in id order
  // Spans the rows without a weekday too, although the grid doesn't draw those.
  PlannerGridHours hours;
  // The narrow list: a weekday heading (-1 - weekday) or a row index.
  std::vector<int> list;
};

namespace {

// The popup's identity; its title is "Class", which another entry reads as
// a lecture: the timetable's own word is looked up in context.
constexpr const char* kPopup = "###Class";

// Rounds the earliest start down and the latest end up to full hours: 09:15 to 10:30 is 555 to
// 630, which gives 540 to 660. The two vectors must be filled in step, since only starts is tested
// for being empty; with no classes both hours stay 0.
PlannerGridHours hours_of(const std::vector<int>& starts, const std::vector<int>& ends) {
  PlannerGridHours h;
  if (starts.empty()) return h;
  const int first = std::min(*std::min_element(starts.begin(), starts.end()), 1440);
  const int last = std::max(*std::max_element(ends.begin(), ends.end()), 0);
  // Integer division drops the fraction towards zero, so a negative start is shifted first: -30
  // becomes -89, / 60 is -1, and the top is -60. Without the shift it would round up to 0.
  h.top = (first < 0 ? first - 59 : first) / 60 * 60;  // down, below 0 too
  // A full hour stays as it is: 660 + 59 is 719, which divides back to 660.
  h.bottom = (last + 59) / 60 * 60;
  return h;
}

// The reference points into the cache kept in st, which is refilled in place. A change made later
// in the same frame shows at the next call, once the generation differs.
const PlannerTimetableCache& timetable_cached(PlannerScreenState& st, App& app) {
  if (!st.timetable_cache) st.timetable_cache = std::make_shared<PlannerTimetableCache>();
  PlannerTimetableCache& c = *st.timetable_cache;
  const int light = ui_theme().light;
  if (c.generation == app.store.generation && c.light == light) return c;
  c.generation = app.store.generation;
  c.light = light;
  // Cleared together with the list, whose entries are indices into these rows.
  c.rows.clear();
  c.list.clear();
  std::vector<int> starts, ends;
  for (const json* r : store_list(app.store, "classes")) {
    PlannerTimetableCache::Row row;
    row.id = json_get_string(*r, "id");
    row.title = timetable_class_title(app.store, *r);
    row.location = json_get_string(*r, "location");
    row.teacher = json_get_string(*r, "teacher");
    row.kind = json_get_string(*r, "kind");
    row.weekday = json_get_int(*r, "weekday", -1);
    row.start = json_get_int(*r, "start", 0);
    row.end = json_get_int(*r, "end", 0);
    row.range = timetable_range_text(row.start, row.end);
    // Without a location the range stands alone, so no trailing spaces are drawn.
    row.second = row.location.empty() ? row.range : row.range + "  " + row.location;
    row.line = row.range + "  " + row.title + "  " + row.location;
    // The colour depends on the theme as well as on the record, which is why a theme switch has to
    // rebuild the rows.
    row.colour = row.kind == "busy" ? ui_muted_color() : ui_subject_color(app.store, json_get_string(*r, "subject_id"));
    starts.push_back(row.start);
    ends.push_back(row.end);
    c.rows.push_back(std::move(row));
  }
  c.hours = hours_of(starts, ends);
  // A record without a weekday is listed under Monday.
  for (int day = 0; day < 7; ++day) {
    // The heading waits for the first match, so a day without classes gets none. Rows 0 and 3 on
    // Wednesday (day 2) give the entries -3, 0, 3.
    bool first = true;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      // A weekday above 6 matches none of the seven days and isn't listed; the grid skips it as
      // well.
      const int weekday = c.rows[i].weekday < 0 ? 0 : c.rows[i].weekday;
      if (weekday != day) continue;
      // The extra -1 keeps Monday (0) apart from row index 0: the headings run from -1 for Monday
      // to -7 for Sunday.
      if (first) c.list.push_back(-1 - day);
      first = false;
      c.list.push_back(static_cast<int>(i));
    }
  }
  return c;
}

// Only fills the editor's state and leaves a request; planner_class_editor opens the popup. A
// popup's id depends on the ImGui ID stack, and the grid calls this inside a block's PushID, where
// OpenPopup would make an id the modal doesn't have.
void open_editor(PlannerScreenState& st, ClassEntry entry, std::string title) {
  st.class_edit = std::move(entry);
  st.class_edit_title = std::move(title);
  st.class_editor_request = true;
}

// Loads the editor from the record as it is now, not from the cached row. If the record is gone,
// nothing opens.
void edit_class(PlannerScreenState& st, App& app, const PlannerTimetableCache::Row& row) {
  if (const json* record = store_get(app.store, "classes", row.id))
    open_editor(st, class_from_json(*record), timetable_class_title(app.store, *record));
}

void narrow_list(const PlannerTimetableCache& c) {
  // The clipper works out the visible range from one entry's height, so headings and classes have
  // to stay equally tall.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(c.list.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const int entry = c.list[static_cast<size_t>(i)];
      // Undoes the heading's encoding: -3 becomes -1 + 3 = 2, Wednesday.
      if (entry < 0) {
        ui_text(timetable_weekday_name(-1 - entry).c_str());
        continue;
      }
      TrOwnText own;  // the student's title and room
      ui_text(c.rows[static_cast<size_t>(entry)].line.c_str());
    }
  }
}

void block_tooltip(const PlannerTimetableCache::Row& row) {
  std::string text = row.title + "\n" + tr_string(timetable_kind_label(row.kind)) + " " + row.range + "\n" +
                     row.location;
  if (!row.teacher.empty()) text += "  " + row.teacher;
  text += "\n" + tr_string("Click to change it");
  TrOwnText own;  // translated already
  // The text goes through "%s" because a percent sign in a title would otherwise be read as a
  // format.
  ImGui::SetTooltip("%s", text.c_str());
}

// Paints the headings, lines and blocks straight into the draw list, which takes up no layout
// space. Each visible block then gets an invisible button on top for clicks and the tooltip, and
// the cursor is moved below the grid by hand at the end.
void week_grid(PlannerScreenState& st, App& app, const PlannerTimetableCache& c) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x = origin.x, y = origin.y;
  const float wa = ImGui::GetContentRegionAvail().x;
  const float cw = wa / 7;
  const float font = ImGui::GetFontSize();
  // Pixels per minute: half an hour is 1.6 em tall, an hour 3.2 em.
  const float k = ui_em(1.6f) / 30;
  const int top = c.hours.top, bottom = c.hours.bottom;
  const ThemeColors& theme = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 text_col = ui_color_u32(theme.text);
  const ImU32 muted = ui_color_u32(theme.text_muted);
  for (int i = 0; i < 7; ++i)
    dl->AddText(ImVec2(x + cw * static_cast<float>(i) + 4, y), text_col, timetable_weekday_name(i).c_str());
  // The height of the top hour's line; the lines and blocks are all placed from here by their
  // minutes after top.
  const float y0 = y + font + 4;
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  // Includes the bottom hour: 540 to 660 draws three lines, at v = 0, 60 and 120.
  for (int v = 0; top + v <= bottom; v += 60) {
    const float ly = y0 + static_cast<float>(v) * k;
    dl->AddLine(ImVec2(x, ly), ImVec2(x + wa, ly), border, 1);
  }
  for (const PlannerTimetableCache::Row& row : c.rows) {
    // Such a row has no column of its own and would be painted outside the seven.
    if (row.weekday < 0 || row.weekday > 6) continue;
    const float wd = static_cast<float>(row.weekday);
    // With top at 540, a class from 09:15 (555) starts 15 minutes' worth of pixels below the first
    // line. The small insets keep neighbouring blocks and the hour lines apart.
    const ImVec2 a(x + wd * cw + 2, y0 + static_cast<float>(row.start - top) * k + 1);
    const ImVec2 b(x + (wd + 1) * cw - 3, y0 + static_cast<float>(row.end - top) * k - 1);
    if (!ImGui::IsRectVisible(a, b)) continue;
    dl->AddRectFilled(a, b, ui_color_u32(row.colour, 0.3f), 4);
    dl->AddRectFilled(a, ImVec2(std::min(a.x + 3, b.x), b.y), ui_color_u32(row.colour), 2,
                      ImDrawFlags_RoundCornersLeft);
    // Cuts long titles off at the block's edge; the true also keeps the text inside the clip
    // rectangle already set, so it can't spill out of a scrolled window.
    dl->PushClipRect(a, b, true);
    {
      TrOwnText own;  // the student's title and room
      dl->AddText(ImVec2(a.x + 6, a.y + 1), text_col, row.title.c_str());
      dl->AddText(ImVec2(a.x + 6, a.y + 1 + font), muted, row.second.c_str());
    }
    dl->PopClipRect();
    // Every block's button is named "c", so the record's id is what tells them apart.
    ImGui::PushID(row.id.c_str());
    ImGui::SetCursorScreenPos(a);
    // ImGui refuses an invisible button of zero size. A record whose end equals its start comes
    // out as -2 pixels tall after the insets, and is raised to 2.
    if (ImGui::InvisibleButton("c", ImVec2(std::max(b.x - a.x, 2.0f), std::max(b.y - a.y, 2.0f))))
      edit_class(st, app, row);
    // Asks about the last item, so no other widget may come between the button and this line.
    if (ImGui::IsItemHovered()) block_tooltip(row);
    ImGui::PopID();
  }
  // The cursor still stands at the last block's button; this puts what follows 6 pixels below the
  // bottom hour line.
  ImGui::SetCursorScreenPos(ImVec2(x, y0 + static_cast<float>(bottom - top) * k + 6));
  // The cursor move alone doesn't grow the window's content.
  ImGui::Dummy(ImVec2(0, 0));
}

// The combo of the editor's kinds (every kind but "busy").
void kind_combo(ClassEntry& e) {
  const std::string shown = timetable_kind_label(e.kind);
  if (!ui_begin_combo(ui_field_label("Kind", 16), shown.c_str())) return;
  for (const std::string& kind : timetable_kinds()) {
    if (kind == "busy") continue;
    if (ImGui::Selectable(timetable_kind_label(kind).c_str(), kind == e.kind)) e.kind = kind;
  }
  ImGui::EndCombo();
}

// An entry without a weekday shows an empty combo, and planner_class_can_save refuses it until a
// day is picked.
void day_combo(ClassEntry& e) {
  const std::string shown = e.weekday < 0 ? std::string() : timetable_weekday_name(e.weekday);
  if (!ui_begin_combo(ui_field_label("Day", 16), shown.c_str())) return;
  for (int day = 0; day < 7; ++day)
    if (ImGui::Selectable(timetable_weekday_name(day).c_str(), day == e.weekday)) e.weekday = day;
  ImGui::EndCombo();
}

// Writes straight into st.class_edit while the user types; the name is kept apart in
// class_edit_title until the save joins them. Nothing is checked here, so the times may be in the
// wrong order for a while.
void editor_fields(PlannerScreenState& st, App& app) {
  ClassEntry& e = st.class_edit;
  // The kind combo doesn't offer "busy", so an entry can't change between the two layouts while it
  // is being edited.
  const bool busy = e.kind == "busy";
  if (busy) {
    ui_input_string(ui_field_label("What", 16), "Work, gym...", st.class_edit_title);
  } else {
    // An example name, in context: a course of this name is the student's own.
    const std::string hint = tr_in_context("hint", "Anatomy");
    ui_input_string(ui_field_label("Course", 16), hint.c_str(), st.class_edit_title);
    kind_combo(e);
  }
  day_combo(e);
  ui_time_picker("##from", &e.start, ui_em(5));
  ImGui::SameLine();
  ui_text("to");
  ImGui::SameLine();
  ui_time_picker("##to", &e.end, ui_em(5));
  if (!busy) {
    ui_input_string(ui_field_label("Where", 16), nullptr, e.location);
    ui_input_string(ui_field_label("Teacher", 16), nullptr, e.teacher);
  }
  ImGui::AlignTextToFramePadding();
  ui_textf_disabled("Term");
  ImGui::SameLine();
  ui_due_date_picker("from_day", &e.from_day, app.today, ui_em(9), true);
  ImGui::SameLine();
  ui_text("-");
  ImGui::SameLine();
  ui_due_date_picker("to_day", &e.to_day, app.today, ui_em(9), true);
}

}  // namespace

// The entry gets no id, which is how the save and the Delete button know it isn't stored yet.
ClassEntry planner_new_class(bool busy) {
  ClassEntry e;
  e.kind = busy ? "busy" : "lecture";
  e.weekday = 0;
  e.start = busy ? 1020 : 480;
  e.end = busy ? 1200 : 600;
  return e;
}

// Reads the Store directly, without the tab's cache, but with the same defaults for missing times,
// so both come to the same hours.
PlannerGridHours planner_grid_hours(Store& s) {
  std::vector<int> starts, ends;
  for (const json* r : store_list(s, "classes")) {
    starts.push_back(json_get_int(*r, "start", 0));
    ends.push_back(json_get_int(*r, "end", 0));
  }
  return hours_of(starts, ends);
}

// A name of spaces counts as empty, and equal start and end times are refused too.
bool planner_class_can_save(const PlannerScreenState& st) {
  const ClassEntry& e = st.class_edit;
  return !text_trim(st.class_edit_title).empty() && e.start >= 0 && e.start < e.end && e.weekday >= 0;
}

void planner_class_save(PlannerScreenState& st, App& app) {
  ClassEntry e = st.class_edit;
  e.title = text_trim(st.class_edit_title);
  if (e.id.empty()) {
    timetable_save_classes(app.store, {e}, TimetableSaveOptions{});
    return;
  }
  if (!store_get(app.store, "classes", e.id)) return;  // deleted meanwhile: not stored again
  // Built from the editor's copy, so it stays valid whatever the course lookup does to the Store.
  json j = class_to_json(e);
  // Before the record is looked up again: finding the course may create one.
  if (e.kind != "busy") j["subject_id"] = timetable_subject_for_class(app.store, e.title, e.code);
  json* record = store_get(app.store, "classes", e.id);
  if (!record) return;
  // Merged key by key rather than assigned whole, so fields of the record that class_to_json
  // doesn't write are kept.
  for (const auto& [key, value] : j.items()) (*record)[key] = value;
  // The fields were changed through a plain pointer, so the Store has to be told, and after the
  // last write.
  store_touch(app.store, "classes", e.id);
}

void planner_class_editor(PlannerScreenState& st, App& app) {
  // Opened here, at the same ID level as the modal below, and cleared at once so that the request
  // opens it a single time.
  if (st.class_editor_request) {
    ImGui::OpenPopup(kPopup);
    st.class_editor_request = false;
  }
  // A width to start from: the labels above the fields wrap at the content
  // edge, and would make the first frame's fitted height (which places the
  // dialog) the window's whole height.
  ImGui::SetNextWindowSize(ImVec2(ui_em(24), 0), ImGuiCond_Appearing);
  // ImGui takes the id from "###" onwards, so the translated title can vary and still match the
  // OpenPopup above.
  const std::string title = tr_in_context("timetable", "Class") + kPopup;
  if (!ui_begin_modal(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  editor_fields(st, app);
  bool close = false;
  // Checked after the fields are drawn, so a change made in this frame already counts.
  ImGui::BeginDisabled(!planner_class_can_save(st));
  if (ui_primary_button("Save")) {
    planner_class_save(st, app);
    close = true;
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  // Nothing needs undoing: the Store wasn't touched, and the next open_editor overwrites the
  // edited entry.
  if (ui_button("Cancel")) close = true;
  // A new entry has no record to delete yet.
  if (!st.class_edit.id.empty()) {
    ImGui::SameLine();
    if (ui_danger_button("Delete")) {
      store_remove(app.store, "classes", st.class_edit.id);
      close = true;
    }
  }
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void planner_timetable_tab(PlannerScreenState& st, App& app) {
  const PlannerTimetableCache& c = timetable_cached(st, app);
  if (c.rows.empty()) {
    ui_textf_disabled_wrapped(
        "No classes yet. Import your timetable or add classes - the planner keeps their time free and plans study "
        "around them.");
  } else if (ui_is_narrow()) {
    narrow_list(c);
  } else {
    week_grid(st, app, c);
  }
  ImGui::Spacing();
  // Leaves a request that the planner_class_editor call below picks up in the same frame, as it
  // does for a block clicked in the grid.
  if (ui_primary_button("+ Add a class")) open_editor(st, planner_new_class(false), "");
  ImGui::SameLine();
  if (ui_button("+ Busy time (work, sports...)")) open_editor(st, planner_new_class(true), "");
  planner_class_editor(st, app);

  ImGui::Spacing();
  ImGui::Separator();
  timetable_import_draw(st, app);
  ImGui::Spacing();
  ImGui::Separator();
  calai_import_draw(st, app);
}
