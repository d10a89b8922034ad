// The "Event" popup: adding, changing and deleting calendar events.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "core/timeid.h"
#include "plan/cal_blocks.h"
#include "plan/screens/calendar_screen.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Names the popup both when it is asked to open and when it is drawn; the two must match or it
// never appears.
constexpr const char* kPopup = "Event";
// The position of the last entry in kRepeatLabels.
constexpr int kCustomChoice = 7;
// The index is the repeat_choice. A change in order has to be followed in map_stored_rule,
// cal_editor_rule_text, is_preset and the count passed to combo.
constexpr const char* kRepeatLabels[] = {"Doesn't repeat", "Every day",  "Every week",  "Every 2 weeks",
                                         "Every weekday (Mon-Fri)", "Every month", "Every year",
                                         "Your own rule (RRULE)"};
constexpr const char* kPriorityLabels[] = {"Urgent", "High", "Normal", "Low / optional"};
// Indexed by day_weekday, with Monday at 0.
constexpr const char* kDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
constexpr const char* kWeekly = "FREQ=WEEKLY;BYDAY=";
constexpr const char* kFortnightly = "FREQ=WEEKLY;INTERVAL=2;BYDAY=";

// The choices that take their end from until_day. "Doesn't repeat" has no end, and a typed rule
// carries its own.
bool is_preset(int choice) { return choice >= 1 && choice <= 6; }

// The leading decimal number of a piece; 0 when it has none.
int leading_number(const std::string& piece) {
  int value = 0;
  // Callers pass at most four characters, so the value can't overflow.
  for (char c : piece) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// True only when exactly two characters follow the head: "BYDAY=MO" fits, "BYDAY=MO,WE" is too
// long.
bool follows_with_two(const std::string& rule, const std::string& head) {
  return rule.size() == head.size() + 2 && rule.compare(0, head.size(), head) == 0;
}

// Maps a stored rule onto the repeat choices (and until day).
void map_stored_rule(EventEditorState& ed) {
  // Without a rule the choice stays at the fresh editor's default.
  const std::string& stored = ed.edited.rrule;
  if (stored.empty()) return;
  std::string work = stored;
  bool early = false;  // an UNTIL before 1970, which the until field cannot hold
  const size_t at = work.find(";UNTIL=");
  if (at != std::string::npos) {
    // Skips the seven characters of ";UNTIL=" and takes the date only: from "20250630T220000Z" it
    // keeps "20250630".
    const std::string digits = work.substr(at + 7, 8);
    const int year = leading_number(digits.substr(0, std::min<size_t>(4, digits.size())));
    // The size checks matter because substr throws when it starts past the end of a short text.
    const int month = digits.size() > 4 ? leading_number(digits.substr(4, 2)) : 0;
    const int mday = digits.size() > 6 ? leading_number(digits.substr(6, 2)) : 0;
    if (year > 1900 && month > 0 && mday > 0) {
      // Days count from 1970, so earlier dates come out negative, and a negative until_day already
      // means no end.
      const int until = day_from_civil(year, month, mday);
      if (until >= 0) ed.until_day = until;
      else early = true;
    }
    // Cuts out just the UNTIL part so the rest can be compared:
    // "FREQ=WEEKLY;UNTIL=20250630;BYDAY=MO" becomes "FREQ=WEEKLY;BYDAY=MO".
    const size_t end = work.find(';', at + 1);
    work.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  // A weekly rule on another weekday than the event's is kept as typed, so
  // it is not moved to the event's weekday on saving.
  const std::string own_day = kDayCodes[day_weekday(ed.edited.day)];
  const auto same_day = [&](const std::string& head) {
    return follows_with_two(work, head) && work.compare(head.size(), 2, own_day) == 0;
  };
  if (early) work.clear();  // matches no choice: kept as typed, its UNTIL with it
  if (work == "FREQ=DAILY") {
    ed.repeat_choice = 1;
  } else if (same_day(kWeekly)) {
    ed.repeat_choice = 2;
  } else if (same_day(kFortnightly)) {
    ed.repeat_choice = 3;
  } else if (work == "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR") {
    ed.repeat_choice = 4;
  } else if (work == "FREQ=MONTHLY") {
    ed.repeat_choice = 5;
  } else if (work == "FREQ=YEARLY") {
    ed.repeat_choice = 6;
  } else {
    ed.repeat_choice = kCustomChoice;
    // The typed rule keeps its own UNTIL, so a day read from it above must not stay behind as
    // well.
    ed.until_day = -1;
    ed.custom_rule = stored;
  }
}

// A fresh editor on `ev`, asked to open.
void editor_open(EventEditorState& ed, const CalendarEvent& ev) {
  // Wipes the whole state, so callers set editing_id, read_only and the rule choices after this
  // call.
  ed = EventEditorState{};
  ed.open_request = true;
  ed.edited = ev;
  // A negative start is how an event says it lasts all day.
  ed.all_day = ev.start < 0;
  if (ed.all_day) {
    // 9:00 to 10:00 in minutes of the day, ready for when "All day" is unticked. Saving with it
    // still ticked puts -1 back.
    ed.edited.start = 540;
    ed.edited.end = 600;
  }
}

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// The overlap warning for a busy timed event: what else takes its time on its
// first day, things of the same title not counted.
void warn_overlaps(App& app, const CalendarEvent& ev) {
  if (!ev.busy || ev.start < 0) return;
  // The space ends the title, so an event called "Lab" doesn't pass over "Labour talk".
  const std::string own = ev.title + " ";
  int count = 0;
  for (const std::string& text : cal_time_conflicts(app.store, ev.day, ev.start, ev.end, ""))
    if (text.compare(0, own.size(), own) != 0) ++count;
  if (count <= 0) return;
  char buf[96];
  std::snprintf(buf, sizeof buf,
                count == 1 ? "It overlaps %d other thing that day." : "It overlaps %d other things that day.", count);
  toast(app, buf, true);
}

// Width of each of two fields that share a row of the form's 20 em.
float half_width_em() { return 10.0f - 0.5f * ImGui::GetStyle().ItemSpacing.x / ui_em(); }

// Two fields on one row, each with its label above it (stacked in the narrow
// layout): the form stays short enough to show its buttons.
template <class First, class Second>
void field_pair(First&& first, Second&& second) {
  ImGui::BeginGroup();
  first();
  ImGui::EndGroup();
  ui_same_line_wide();
  // The second label level with the first: not moved down to the first
  // group's framed field.
  ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0;
  ImGui::BeginGroup();
  second();
  ImGui::EndGroup();
}

bool combo(const char* label, const char* const* labels, int count, int* index, float width_em = 20) {
  bool changed = false;
  // A value outside the list shows the first label but is not corrected. Picking that label then
  // still counts as a change, because the test below is against the stored index.
  const int shown = *index >= 0 && *index < count ? *index : 0;
  if (ui_begin_combo(ui_field_label(label, width_em), labels[shown])) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(labels[i], i == shown) && i != *index) {
        *index = i;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

void calendar_choice(App& app, CalendarEvent& ev) {
  const std::vector<json*> calendars = store_list(app.store, "calendars", calendar_is_caldav_calendar);
  // With no CalDAV calendar the field is left out and the event keeps its calendar_id.
  if (calendars.empty()) return;
  // Stays as the shown name when calendar_id is empty or matches none of the calendars; the id
  // itself changes only on a pick.
  std::string shown = "Vardel Dedur";
  for (const json* c : calendars)
    if (json_get_string(*c, "id", "") == ev.calendar_id) shown = json_get_string(*c, "name", "");
  if (!ui_begin_combo(ui_field_label("Calendar", 20), shown.c_str())) return;
  if (ImGui::Selectable("Vardel Dedur", ev.calendar_id.empty())) ev.calendar_id.clear();
  for (size_t i = 0; i < calendars.size(); ++i) {
    const std::string id = json_get_string(*calendars[i], "id", "");
    char label[256];
    std::snprintf(label, sizeof label, "%s (sent there too)", json_get_string(*calendars[i], "name", "").c_str());
    // The index keeps two calendars of the same name apart, since ImGui tells widgets apart by
    // their label.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(label, id == ev.calendar_id)) ev.calendar_id = id;
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

// The fields of the form; `rule` is this frame's rule text.
void draw_fields(EventEditorState& ed, App& app, const std::string& rule) {
  CalendarEvent& ev = ed.edited;
  const ImVec4 warning = ui_warning_color();
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ui_input_string(ui_field_label("What", 20), "Clinic shift, dentist, study group...", ev.title);

  ui_due_date_picker("day", &ev.day, app.today, ui_em(12), false);
  ImGui::SameLine();
  ui_checkbox("All day", &ed.all_day);
  if (!ed.all_day) {
    ui_time_picker("##from", &ev.start, ui_em(5));
    ImGui::SameLine();
    ui_text("to");
    ImGui::SameLine();
    ui_time_picker("##to", &ev.end, ui_em(5));
    // Only explains the problem; cal_editor_acceptable is what holds back the button.
    if (ev.start >= 0 && ev.end >= 0 && ev.end <= ev.start) ui_textf_colored(warning, "It has to end after it starts.");
  }

  // The count must match the number of entries in kRepeatLabels.
  combo("Repeats", kRepeatLabels, 8, &ed.repeat_choice);
  if (ed.repeat_choice == kCustomChoice) {
    ui_input_string(ui_field_label("Rule", 20), "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10", ed.custom_rule);
    if (!ed.custom_rule.empty() && !event_rrule_valid(ed.custom_rule))
      ui_textf_colored(warning, "Vardel Dedur doesn't understand that rule.");
  } else if (is_preset(ed.repeat_choice)) {
    ui_field_label("Until", 12);  // the label above, as for every field
    ui_due_date_picker("until", &ed.until_day, app.today, ui_em(12), true);
    if (ed.until_day >= 0 && ed.until_day < ev.day)
      ui_textf_colored(warning, "That's before the event starts - pick a later day.");
  }
  if (!rule.empty() && event_rrule_valid(rule)) ui_textf_disabled("%s", event_repeat_text(rule).c_str());

  const std::vector<std::string>& kinds = event_kinds();
  const char* kind_labels[] = {"Event", "Deadline", "Milestone", "Exam"};
  // An unknown kind shows as the first label and is not rewritten unless the user picks another.
  // The labels follow the order of event_kinds().
  int kind = 0;
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] == ev.kind) kind = static_cast<int>(i);
  // Stored priorities start at 1 and the list at 0. The value is read before the kind field runs,
  // so a priority changed by picking a kind shows on the next frame.
  int priority = ev.priority - 1;
  const float half = half_width_em();
  field_pair([&] { if (combo("What it is", kind_labels, 4, &kind, half)) cal_editor_choose_kind(ed, kind); },
             [&] { if (combo("Priority", kPriorityLabels, 4, &priority, half)) ev.priority = priority + 1; });
  field_pair([&] { ui_subject_picker(app.store, ui_field_label("Course", half), &ev.subject_id); },
             [&] { ui_input_string(ui_field_label("Where", half), nullptr, ev.location); });
  // Hidden for all-day events, which are saved as not busy.
  if (!ed.all_day) ui_checkbox("Keep this time free of study blocks (I'm busy then)", &ev.busy);
  ui_input_string_multiline(ui_field_label("Notes", 20), ev.notes, ImVec2(ui_is_narrow() ? -FLT_MIN : ui_em(20), ui_em(4)));
  calendar_choice(app, ev);
}

}  // namespace

// The one place that turns the choices into a rule; the form, the acceptance check and saving all
// go through it. Choice 2 on a Wednesday with an end on 30 June 2025 gives
// "FREQ=WEEKLY;BYDAY=WE;UNTIL=20250630".
std::string cal_editor_rule_text(const EventEditorState& ed) {
  const int weekday = day_weekday(ed.edited.day);
  std::string rule;
  switch (ed.repeat_choice) {
    case 1: rule = "FREQ=DAILY"; break;
    case 2: rule = std::string(kWeekly) + kDayCodes[weekday]; break;
    case 3: rule = std::string(kFortnightly) + kDayCodes[weekday]; break;
    case 4: rule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"; break;
    case 5: rule = "FREQ=MONTHLY"; break;
    case 6: rule = "FREQ=YEARLY"; break;
    // Returns at once, so until_day is never added to a typed rule.
    case kCustomChoice: return text_trim(ed.custom_rule);
    default: return "";
  }
  if (ed.until_day >= 0) {
    int year = 0, month = 0, mday = 0;
    day_to_civil(ed.until_day, year, month, mday);
    char until[32];
    std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02d", year, month, mday);
    rule += until;
  }
  return rule;
}

bool cal_editor_acceptable(const EventEditorState& ed) {
  const CalendarEvent& ev = ed.edited;
  if (ed.read_only || text_trim(ev.title).empty()) return false;
  // The end must be later on the same clock, so 23:00 to 01:00 is refused. All-day events skip
  // this, as their times are replaced on saving.
  if (!ed.all_day && !(ev.start >= 0 && ev.start < ev.end)) return false;
  const std::string rule = cal_editor_rule_text(ed);
  if (!rule.empty() && !event_rrule_valid(rule)) return false;
  // Only presets use until_day, so a leftover value can't block the other choices. An end on the
  // event's own day is accepted.
  return !is_preset(ed.repeat_choice) || ed.until_day < 0 || ed.until_day >= ev.day;
}

void cal_editor_choose_kind(EventEditorState& ed, int kind_index) {
  const std::vector<std::string>& kinds = event_kinds();
  if (kind_index < 0 || kind_index >= static_cast<int>(kinds.size())) return;
  CalendarEvent& ev = ed.edited;
  ev.kind = kinds[static_cast<size_t>(kind_index)];
  // An exam goes to 1 whatever was set. A deadline or milestone at 3 or 4 is raised to 2, while 1
  // and 2 stay; other kinds leave the priority alone.
  if (ev.kind == "exam") {
    ev.priority = 1;
  } else if ((ev.kind == "deadline" || ev.kind == "milestone") && ev.priority >= 3) {
    ev.priority = 2;
  }
}

bool cal_event_read_only(Store& store, const json& event) {
  const std::string calendar_id = json_get_string(event, "calendar_id", "");
  if (calendar_id.empty()) return false;
  const json* calendar = store_get(store, "calendars", calendar_id);
  // Only subscriptions lock their events. An event whose calendar record is missing stays
  // editable.
  return calendar && json_get_string(*calendar, "kind", "") == "ics";
}

void cal_editor_new(CalendarScreenState& st, App& app, int day, int start, int end) {
  CalendarEvent ev;
  ev.busy = true;
  // A negative day stands for today, and a negative start opens the form as all day.
  ev.day = day < 0 ? app.today : day;
  ev.start = start;
  ev.end = end;
  editor_open(st.editor, ev);
}

void cal_editor_edit(CalendarScreenState& st, App& app, const std::string& event_id) {
  const json* record = store_get(app.store, "events", event_id);
  if (!record) return;
  EventEditorState& ed = st.editor;
  // The order matters: opening resets the state, the stored rule is then mapped onto the choices,
  // and only after that can opened_rule record what those choices produce.
  editor_open(ed, event_from_json(*record));
  ed.editing_id = event_id;
  ed.read_only = cal_event_read_only(app.store, *record);
  map_stored_rule(ed);
  ed.opened_rule = cal_editor_rule_text(ed);
}

bool cal_editor_save(CalendarScreenState& st, App& app) {
  EventEditorState& ed = st.editor;
  if (!cal_editor_acceptable(ed)) return false;
  // Works on a copy, so the form's own fields keep what was typed.
  CalendarEvent ev = ed.edited;
  ev.title = text_trim(ev.title);
  if (ed.all_day) {
    ev.start = ev.end = -1;
    ev.busy = false;
  }
  const std::string rule = cal_editor_rule_text(ed);
  // Unchanged choices keep the stored text (a time in UNTIL, a prefix, the
  // order of its parts) as it was.
  if (ed.editing_id.empty() || rule != ed.opened_rule) ev.rrule = rule;
  if (!ed.editing_id.empty()) {
    json* record = store_get(app.store, "events", ed.editing_id);
    if (!record) return true;  // deleted meanwhile: not stored again
    const json fields = event_to_json(ev);
    // Written key by key over the record, so fields that event_to_json doesn't produce are kept.
    for (const auto& [key, value] : fields.items()) (*record)[key] = value;
    store_touch(app.store, "events", ed.editing_id);
  } else {
    ev.id.clear();
    event_save(app.store, ev);
    toast(app, "Added: " + ev.title, false);
  }
  warn_overlaps(app, ev);
  return true;
}

void cal_editor_delete(CalendarScreenState& st, App& app) {
  // A new event has no id and so nothing to remove.
  if (st.editor.read_only || st.editor.editing_id.empty()) return;
  store_remove(app.store, "events", st.editor.editing_id);
  // Cleared so that the selection doesn't go on pointing at the removed event.
  st.has_selected = false;
}

void cal_event_editor(CalendarScreenState& st, App& app) {
  EventEditorState& ed = st.editor;
  // The request is carried out here because ImGui needs a popup opened at the same ID level where
  // it is drawn.
  if (ed.open_request) {
    ImGui::OpenPopup(kPopup);
    ed.open_request = false;
  }
  ImGui::SetNextWindowSize(ImVec2(ui_em(30), 0), ImGuiCond_Appearing);
  // When this is false the popup was not begun, so EndPopup must not be called.
  if (!ui_begin_modal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const std::string rule = cal_editor_rule_text(ed);
  if (ed.read_only) {
    ui_muted_textf("%s",
                   "This event comes from a calendar you subscribed to. Every sync fetches it again, so it can "
                   "only be changed where it comes from.");
    // Greys out the fields only. The matching EndDisabled comes before the buttons, so "Close"
    // still works.
    ImGui::BeginDisabled();
  }
  draw_fields(ed, app, rule);
  if (ed.read_only) ImGui::EndDisabled();
  ImGui::Separator();

  bool close = false;
  if (!ed.read_only) {
    ImGui::BeginDisabled(!cal_editor_acceptable(ed));
    // Closes only when the save reports success; otherwise the form stays open with its input.
    if (ui_primary_button(ed.editing_id.empty() ? "Add" : "Save")) close = cal_editor_save(st, app);
    ImGui::EndDisabled();
    ImGui::SameLine();
  }
  if (ui_button(ed.read_only ? "Close" : "Cancel")) close = true;
  if (!ed.editing_id.empty() && !ed.read_only) {
    ImGui::SameLine();
    if (ui_danger_button("Delete")) {
      cal_editor_delete(st, app);
      close = true;
    }
  }
  // Has to come before EndPopup, while this popup is still the current one.
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
