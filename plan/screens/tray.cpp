// The tray of tasks waiting for study time, and the "Place it" dialog.
#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "core/store.h"
#include "plan/day_text.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_screen.h"
#include "plan/tasks.h"
#include "plan/timetable/times.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// The heading still counts the whole tray; entries past this many are not drawn.
constexpr int kTrayRowsShown = 30;
constexpr const char* kPlaceDialog = "Place it";

// The free start of the place-it day, searched from the minute now on today.
int first_free_start(App& app, const PlanPrefs& prefs, int day, int minutes) {
  // The clock's minute counts for today alone; another day passes -1 in its place.
  return cal_first_free_start(app.store, prefs, day, minutes, day == app.today ? calendar_now_minute() : -1);
}

// What occupies the place-it dialog's time, kept until the Store or the time changes.
const std::vector<std::string>& place_conflicts(CalendarScreenState& st, App& app) {
  // The dialog asks on every frame it is open, so the answer is reused until the Store's
  // generation or one of day, start and minutes differs. Moving the start from 600 to 615 changes
  // the key and reads the Store again.
  CalendarSideState& side = st.side;
  const std::array<int32_t, 3> key = {st.place_day, st.place_start, st.place_minutes};
  if (side.conflicts_generation != app.store.generation || side.conflicts_key != key) {
    side.conflicts_generation = app.store.generation;
    side.conflicts_key = key;
    side.conflicts = cal_time_conflicts(app.store, st.place_day, st.place_start, st.place_start + st.place_minutes, "");
  }
  return side.conflicts;
}

// An empty Selectable takes the click, hover and drag for the whole two-line row; the colour bar
// and texts are painted over its rectangle. A click and the menu's "Place it..." set the same
// flag, which is acted on after the popup and the ID scope are closed.
void draw_tray_row(CalendarScreenState& st, App& app, const TrayItem& item, const PlanPrefs& prefs, bool narrow) {
  const ThemeColors& t = ui_theme();
  // Rows share the labels "##t" and "ctx"; the task's id keeps their ImGui IDs apart.
  ImGui::PushID(item.task_id.c_str());
  const float row_h = ui_em(2) + 6;
  const bool clicked = ImGui::Selectable("##t", false, 0, ImVec2(0, row_h));
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(a.x, a.y + 2), ImVec2(a.x + 4, a.y + row_h - 2),
                    ui_color_u32(ui_subject_color(app.store, item.subject_id)), 2);
  // Both lines end with "…" at the row's edge; the tooltip holds the whole title.
  dl->PushClipRect(a, b, true);
  const bool cut = calendar_text_fit(dl, nullptr, ImVec2(a.x + 10, a.y + 2), b.x - 4, ui_color_u32(t.text),
                                     item.title.c_str());
  const std::string detail = calendar_tray_detail(item, app.today);
  // A negative due day means no due date. With today 100, a task due on 98 or 100 gets the warning
  // colour and one due on 101 does not.
  const bool due_now = item.due_day >= 0 && item.due_day <= app.today;
  calendar_text_fit(dl, nullptr, ImVec2(a.x + 10, a.y + ui_em(1) + 4), b.x - 4,
                    ui_color_u32(due_now ? t.warning : t.text_muted), detail.c_str());
  dl->PopClipRect();

  // One drag stands for one block: 200 minutes left with a max_block of 90 shows 90.
  // calendar_place_start caps the same way.
  const int minutes = std::min(item.minutes_left, prefs.max_block);
  // The drag source belongs to the last submitted item, so no other widget may come between the
  // Selectable and this call; draw list calls submit none.
  if (ImGui::BeginDragDropSource()) {
    const std::array<char, 96> payload = calendar_task_payload(item.task_id);
    // ImGui keeps its own copy of the payload, so the local array may end with this scope.
    ImGui::SetDragDropPayload("VD_TASK", payload.data(), payload.size());
    ui_textf("%s  (%s)", item.title.c_str(), plan_format_minutes(minutes).c_str());
    ui_textf_disabled("Drop it on a time, or on a day in the month");
    ImGui::EndDragDropSource();
  } else if (ImGui::IsItemHovered() && !ImGui::GetDragDropPayload()) {
    const char* hint = narrow ? "Drag it onto the calendar, or tap to pick a time"
                              : "Drag it onto the calendar, click to pick a time, or right-click for more";
    ImGui::BeginTooltip();
    if (cut) ui_text(item.title.c_str());
    ui_text(hint);
    ImGui::EndTooltip();
  }
  bool place = clicked;
  if (ImGui::BeginPopupContextItem("ctx")) {
    if (ImGui::MenuItem("Place it...")) place = true;
    if (ImGui::MenuItem("Open it in the Planner")) planner_show(app, PlannerTarget::task, item.task_id);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  if (place) calendar_place_start(st, app, item);
}

}  // namespace

// The minute is part of the key because the items are worked out from the time now, so an
// unchanged Store still gives a fresh list once the minute turns. The reference points into
// st.side, and a later refresh replaces what it shows.
const std::vector<TrayItem>& calendar_tray_cached(CalendarScreenState& st, App& app) {
  CalendarSideState& side = st.side;
  const int minute = calendar_now_minute();
  if (side.tray_generation != app.store.generation || side.tray_day != app.today || side.tray_minute != minute) {
    side.tray_generation = app.store.generation;
    side.tray_day = app.today;
    side.tray_minute = minute;
    side.tray = cal_tray_items(app.store, app.today, minute, plan_prefs_load(app.store));
  }
  return side.tray;
}

// The array starts as zeros and at most 95 bytes are copied, so the text is always terminated; a
// longer id is cut there.
std::array<char, 96> calendar_task_payload(std::string_view task_id) {
  std::array<char, 96> payload{};
  std::memcpy(payload.data(), task_id.data(), std::min(task_id.size(), payload.size() - 1));
  return payload;
}

// The reverse of calendar_task_payload: it stops at the first zero byte or after 95 bytes, so it
// needs no terminator. A null or empty payload gives an empty id.
std::string calendar_task_from_payload(const ImGuiPayload& payload) {
  const char* data = static_cast<const char*>(payload.Data);
  if (!data || payload.DataSize <= 0) return {};
  const size_t most = std::min<size_t>(static_cast<size_t>(payload.DataSize), 95);
  return std::string(data, strnlen(data, most));
}

std::string calendar_tray_detail(const TrayItem& item, int today) {
  std::string text = plan_format_minutes(item.minutes_left) + " left";
  if (item.due_day >= 0) text += ", due " + plan_day_label(item.due_day, today);
  // Just priorities 1 and 2 are named; normal and low ones would add a word that asks for nothing.
  if (item.priority <= 2) {
    text += "  ";
    text += task_priority_label(item.priority);
  }
  return text;
}

// Fills in the dialog's fields and raises place_open; calendar_place_dialog opens the popup when
// it next runs. Nothing is written to the Store yet.
void calendar_place_start(CalendarScreenState& st, App& app, const TrayItem& item) {
  const PlanPrefs prefs = plan_prefs_load(app.store);
  st.place_task_id = item.task_id;
  // View 0 takes the anchor as it is, past days included. In the others an anchor of 100 with
  // today at 103 gives 103.
  st.place_day = st.view == 0 ? st.anchor : std::max(st.anchor, app.today);
  st.place_minutes = std::min(item.minutes_left, prefs.max_block);
  // The search reads the day and minutes set just above, so it must come after them.
  st.place_start = first_free_start(app, prefs, st.place_day, st.place_minutes);
  st.place_open = true;
}

// Either outcome shows a toast. The result tells the dialog whether it may close.
bool calendar_place_task(App& app, std::string_view task_id, int day, int start, int minutes) {
  std::string error;
  if (!cal_add_block(app.store, task_id, day, start, minutes, &error)) {
    app_show_toast(app.toasts, error, true, app.app_time);
    return false;
  }
  app_show_toast(app.toasts,
                 "On the calendar: " + ui_day_short_text(day) + " " + timetable_range_text(start, start + minutes),
                 false, app.app_time);
  return true;
}

void calendar_tray_panel(CalendarScreenState& st, App& app) {
  const std::vector<TrayItem>& items = calendar_tray_cached(st, app);
  ui_heading("Tray");
  ImGui::SameLine();
  ui_textf_disabled("(%d)", static_cast<int>(items.size()));
  // The sentences wrap inside the panel.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  // The early return has to pop the text colour too, or the style stack stays unbalanced.
  if (items.empty()) {
    ui_textf_wrapped("Work with an estimate and no time planned waits here.");
    ImGui::PopStyleColor();
    return;
  }
  const bool narrow = ui_is_narrow();
  ui_textf_wrapped(narrow ? "Drag onto the calendar, or tap to pick a time"
                          : "Drag onto the calendar, or click to pick a time");
  ImGui::PopStyleColor();
  const PlanPrefs prefs = plan_prefs_load(app.store);
  const size_t shown = std::min(items.size(), static_cast<size_t>(kTrayRowsShown));
  for (size_t i = 0; i < shown; ++i) {
    // A click may start a placement that reads the tray again: copy the entry.
    const TrayItem item = items[i];
    draw_tray_row(st, app, item, prefs, narrow);
  }
}

void calendar_place_dialog(CalendarScreenState& st, App& app) {
  // The flag is used up once. OpenPopup is called here, outside a tray row, because ImGui ties a
  // popup's name to the current ID stack and each row pushes its own ID.
  if (st.place_open) {
    ImGui::OpenPopup(kPlaceDialog);
    st.place_open = false;
  }
  if (!ui_begin_modal(kPlaceDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Looked up again each frame, so the dialog closes by itself when the task goes away while it is
  // open. The popup has begun by then and still needs its EndPopup.
  const json* task = store_get(app.store, "tasks", st.place_task_id);
  if (!task) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const ThemeColors& t = ui_theme();
  const PlanPrefs prefs = plan_prefs_load(app.store);
  ui_text(json_get_string(*task, "title").c_str());
  ui_textf_disabled("%s left", plan_format_minutes(cal_task_minutes_left(app.store, *task, prefs)).c_str());

  // A new day gets a new free start. Changing the minutes keeps the chosen start, and
  // place_conflicts then checks the longer or shorter span.
  if (ui_due_date_picker("day", &st.place_day, app.today, ui_em(12), false)) {
    st.place_start = first_free_start(app, prefs, st.place_day, st.place_minutes);
  }
  ImGui::SameLine();
  ui_time_picker("##start", &st.place_start, ui_em(5));
  ImGui::SliderInt(ui_field_label("minutes", 8), &st.place_minutes, 15, 240, "%d min");

  bool conflict = false;
  // A negative start means that no gap was found; there is no span to check for conflicts then.
  if (st.place_start < 0) {
    ui_textf_colored(t.warning, "No free time that day - pick a time.");
  } else if (const std::vector<std::string>& taken = place_conflicts(st, app); !taken.empty()) {
    conflict = true;
    ui_textf_colored(t.danger, "Taken: %s", taken.front().c_str());
  }

  ImGui::BeginDisabled(st.place_start < 0 || conflict);
  const bool put = ui_primary_button("Put it there");
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ui_button("Cancel");
  // A refused block leaves the dialog open with its values, so another time can be tried.
  if (put && calendar_place_task(app, st.place_task_id, st.place_day, st.place_start, st.place_minutes)) {
    ImGui::CloseCurrentPopup();
  } else if (cancel) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
