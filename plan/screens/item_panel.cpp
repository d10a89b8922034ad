// The item panel beside the views, and opening an item's related records.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/cal_blocks.h"
#include "plan/day_text.h"
#include "plan/links.h"
#include "plan/tasks.h"
#include "plan/timetable/times.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_screen.h"
#include "ui/cards.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Shared by blocks, events and tasks. A course uses a header of its own, because there the link
// lands on the subject and not on the selected item.
constexpr const char* kAttachHeader = "Attach a note, deck, quiz, file or web page";
// The request and the popup find each other by this id, so both calls must use the same one.
constexpr const char* kDeleteBlock = "delblock";

// The index is CalLinksForm::kind, so this order must match the switches in cal_links_form_link
// and cal_links_editor. Index 3 is a file and 4 a web page.
constexpr const char* kLinkKinds[] = {"A note from Materials", "A flashcard deck", "A quiz",
                                      "A file on this computer", "A web page"};

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// Screens that aren't built yet say so instead of opening.
void not_yet(App& app, const char* text) { toast(app, text, false); }

// Starts a planned focus session and shows the Focus screen.
void start_focus(App& app, const std::string& subject_id, const std::string& task_id, const std::string& block_id,
                 int minutes) {
  // Without a handler no session starts, so the current screen stays. Otherwise the session starts
  // first, and the Focus screen opens after it. An event passes empty task and block ids.
  if (!app.handoffs.focus_start_for_block) return;
  app.handoffs.focus_start_for_block(app, subject_id, task_id, block_id, minutes);
  app_open_screen(app, "focus");
}

// The deck id may be empty: a "cards" block names no deck, while a related deck passes its own id.
void start_review(App& app, std::string_view deck_id) {
  if (app.handoffs.start_review)
    app.handoffs.start_review(app, deck_id);
  else
    not_yet(app, "This part of Vardel Dedur is not available yet.");
}

// The item's time as the header shows it.
std::string time_text(const AgendaItem& item) {
  // A negative start means the item has no time of day. With a start of 540, an end of 600 gives a
  // range, while an end of 540 gives only the start.
  if (item.start < 0) return item.kind == "deadline" ? "due" : "all day";
  if (item.start < item.end) return timetable_range_text(item.start, item.end);
  return time_hhmm_from_minutes(item.start);
}

// Draws title, day and time, kind line and status for whatever is selected. Only events go on to
// the repeat and notes lines, which are read from the stored record because the agenda item isn't
// asked for them.
void draw_header(App& app, const AgendaItem& item) {
  ImGui::PushStyleColor(ImGuiCol_Text, item.color >= 0 ? ui_palette_color(item.color) : ui_accent_color());
  ui_heading(item.title.c_str());
  ImGui::PopStyleColor();
  const std::string when = ui_day_long_text(item.day) + "   " + tr_string(time_text(item));
  ui_text(when.c_str());

  std::string kind = tr_string(cal_item_kind_label(item.kind));
  // A detail that only repeats the title is left out.
  if (!item.detail.empty() && item.detail != item.title) kind += " - " + item.detail;
  if (!item.calendar.empty()) kind += " (" + item.calendar + ")";
  ui_textf_disabled("%s", kind.c_str());

  if (item.status == "missed") {
    ui_textf_colored(ui_danger_color(), "Missed - it will be planned again (Settings)");
  } else if (item.status == "done") {
    // The minutes done are kept on the block record. A done item with no such record, such as a
    // task, shows the plain word instead.
    if (const json* block = store_get(app.store, "blocks", item.id))
      ui_textf_colored(ui_success_color(), "Done - %s",
                       plan_format_minutes(json_get_int(*block, "minutes_done", 0)).c_str());
    else
      ui_textf_colored(ui_success_color(), "Done");
  } else if (item.status == "skipped") {
    ui_textf_colored(ui_muted_color(), "Skipped");
  }

  if (item.collection != "events") return;
  const json* record = store_get(app.store, "events", item.id);
  if (!record) return;
  const CalendarEvent ev = event_from_json(*record);
  if (!ev.rrule.empty()) ui_textf_disabled("Repeats %s", event_repeat_text(ev.rrule).c_str());
  if (!ev.notes.empty()) ui_textf_wrapped("%s", ev.notes.c_str());
}

void draw_related(App& app, const AgendaItem& item) {
  const std::vector<RelatedItem> related = cal_related_items(app.store, item);
  if (related.empty()) return;
  ui_textf_disabled("What it needs");
  for (size_t i = 0; i < related.size(); ++i) {
    // Two related records can carry the same label, so the index keeps their widget ids apart.
    ImGui::PushID(static_cast<int>(i));
    // ImGui doesn't draw what follows "##" but counts it in the id, so even an empty label gives
    // the row an id of its own.
    const std::string label = related[i].label + "##r";
    if (ImGui::Selectable(label.c_str())) cal_open_related(app, related[i]);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open it (from the %s)", related[i].source.c_str());
    ImGui::PopID();
  }
  ImGui::Separator();
}

// The editor is drawn only while the header is open.
void attach_header(App& app, const char* header, const char* collection, const std::string& id) {
  if (ImGui::CollapsingHeader(header)) cal_links_editor(app, collection, id);
}

// A step that ends the work on the block clears has_selected, which closes the panel on the next
// frame. Focusing and reviewing also return at once, so the remaining buttons aren't drawn in that
// frame.
void block_actions(CalendarScreenState& st, App& app, const AgendaItem& item) {
  const json* block = store_get(app.store, "blocks", item.id);
  if (!block) return;
  const int length = cal_panel_block_minutes(*block);
  const std::string key = "blocks/" + item.id;
  // The minutes field must keep what the user types from frame to frame, yet must not carry it
  // over to another block. It is therefore reset to the planned length only when the window
  // appears or the key changes.
  if (ImGui::IsWindowAppearing() || st.panel_minutes_for != key) {
    st.log_minutes = length;
    st.panel_minutes_for = key;
  }
  const std::string task_id = json_get_string(*block, "task_id", "");

  // A done block loses the start, skip and log controls but can still be moved, linked or deleted.
  if (item.status != "done") {
    if (json_get_string(*block, "kind", "") == "cards") {
      if (ui_primary_button("Review the cards due now")) {
        start_review(app, "");
        records_log_minutes(app.store, "", length, app.today, "", item.id);
        st.has_selected = false;
        return;
      }
    } else {
      char label[96];
      std::snprintf(label, sizeof label, "Start focusing (%s)", plan_format_minutes(length).c_str());
      if (ui_primary_button(label)) {
        start_focus(app, json_get_string(*block, "subject_id"), task_id, item.id, length);
        st.has_selected = false;
        return;
      }
    }
    ImGui::SameLine();
    // The same button works both ways: a skipped block goes back to "planned", any other becomes
    // "skipped".
    const bool skipped = item.status == "skipped";
    if (ui_button(skipped ? "Un-skip" : "Skip"))
      plan_block_set_status(app.store, item.id, skipped ? "planned" : "skipped", -1);

    ui_flow_wrap(ui_em(6));
    ImGui::SetNextItemWidth(ui_em(6));
    // The clamp runs only on an edit and keeps the value between 1 and 900 minutes; typing 0 gives
    // 1.
    if (ImGui::InputInt("##mins", &st.log_minutes, 5, 15)) st.log_minutes = std::clamp(st.log_minutes, 1, 900);
    ImGui::SameLine();
    if (ui_button("I did it - log the minutes")) cal_panel_log_block(st, app, st.log_minutes);
  }

  if (ui_button("Move to the first free time on...")) {
    // The month grid opens on the month of the item's day, whatever month was browsed last time.
    st.panel_move_month = item.day;
    ImGui::OpenPopup("moveto");
  }
  if (ImGui::BeginPopup("moveto")) {
    int picked = item.day;
    if (ui_month_grid("mv", &st.panel_move_month, &picked, app.today)) {
      cal_panel_move_block(st, app, picked);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  if (!task_id.empty()) {
    ImGui::SameLine();
    if (ui_button("Open the task")) planner_show(app, PlannerTarget::task, task_id);
  }
  attach_header(app, kAttachHeader, "blocks", item.id);
  if (ui_danger_button("Delete this block")) ui_confirm_request(kDeleteBlock);
  // Called on each frame, not just on the click, because the popup stays open over many frames
  // after the request.
  if (ui_confirm_popup(kDeleteBlock, "Delete this study block?", "Delete")) {
    store_remove(app.store, "blocks", item.id);
    st.has_selected = false;
  }
}

void event_actions(CalendarScreenState& st, App& app, const AgendaItem& item) {
  if (ui_primary_button("Edit")) cal_editor_edit(st, app, item.id);
  ImGui::SameLine();
  if (ui_button("Focus on it now")) {
    const json* event = store_get(app.store, "events", item.id);
    // An item with no usable length gets 25 minutes, and a short one is raised to 15: 600 to 605
    // gives 15, 600 to 690 gives 90.
    const int minutes = item.start < 0 || item.end <= item.start ? 25 : std::max(item.end - item.start, 15);
    start_focus(app, event ? json_get_string(*event, "subject_id") : std::string(), "", "", minutes);
    st.has_selected = false;
    return;
  }
  attach_header(app, kAttachHeader, "events", item.id);
}

void task_actions(CalendarScreenState& st, App& app, const AgendaItem& item) {
  const json* task = store_get(app.store, "tasks", item.id);
  if (!task) return;
  const int left = cal_task_minutes_left(app.store, *task, plan_prefs_load(app.store));
  ui_textf_disabled("%s left of the work", plan_format_minutes(left).c_str());
  if (ui_primary_button("Open the task")) planner_show(app, PlannerTarget::task, item.id);
  ImGui::SameLine();
  if (ui_button("Mark it done")) {
    task_set_done_tree(app.store, item.id, true, app.today);
    st.has_selected = false;
    // Stops here so that the attach header isn't drawn for a task whose panel is closing.
    return;
  }
  attach_header(app, kAttachHeader, "tasks", item.id);
}

// Serves both subjects and classes. An item without a subject gets no course button and no links,
// but a class still offers the timetable.
void course_actions(App& app, const AgendaItem& item) {
  const bool course = !item.subject_id.empty();
  if (course && ui_primary_button("Open the course")) planner_show(app, PlannerTarget::course, item.subject_id);
  if (item.collection == "classes") {
    // Only needed when the course button was drawn before it; otherwise the timetable button
    // starts the row.
    if (course) ImGui::SameLine();
    if (ui_button("The timetable")) planner_show(app, PlannerTarget::timetable, {});
  }
  if (course)
    attach_header(app, "Attach to the course: a note, deck, quiz, file or web page", "subjects", item.subject_id);
}

}  // namespace

// The planned length, at least 5 minutes: 540 to 590 gives 50, 540 to 543 gives 5. Missing times
// read as 0 and also give 5, so callers always have a positive length.
int cal_panel_block_minutes(const json& block) {
  const int length = json_get_int(block, "end", 0) - json_get_int(block, "start", 0);
  return length < 6 ? 5 : length;
}

// The same rule as the event's Focus button: 25 minutes without a usable span, otherwise the span
// but no less than 15.
int cal_panel_event_focus_minutes(const AgendaItem& item) {
  if (item.start < 0 || item.end <= item.start) return 25;
  return std::max(item.end - item.start, 15);
}

// Works on st.selected and does nothing when its block is gone. The time is booked on the earlier
// of today and the block's day: a block from yesterday counts for yesterday, one planned for
// tomorrow counts for today.
void cal_panel_log_block(CalendarScreenState& st, App& app, int minutes) {
  const json* block = store_get(app.store, "blocks", st.selected.id);
  if (!block) return;
  const std::string subject_id = json_get_string(*block, "subject_id", "");
  const std::string task_id = json_get_string(*block, "task_id", "");
  records_log_minutes(app.store, subject_id, minutes, std::min(app.today, st.selected.day), task_id,
                      st.selected.id);
  toast(app, "Logged " + plan_format_minutes(minutes) + ".", false);
}

// Keeps the block's length and looks for the first gap on the new day that holds it. When there is
// no gap or the move is refused, a toast says so and the selection stays as it was.
void cal_panel_move_block(CalendarScreenState& st, App& app, int day) {
  const json* block = store_get(app.store, "blocks", st.selected.id);
  if (!block) return;
  const int length = cal_panel_block_minutes(*block);
  const PlanPrefs prefs = plan_prefs_load(app.store);
  // For today the search is given the current minute, so the block isn't put in hours already
  // gone. Other days pass -1 for no such limit.
  const int start =
      cal_first_free_start(app.store, prefs, day, length, day == app.today ? calendar_now_minute() : -1);
  if (start < 0) {
    toast(app, "No free " + plan_format_minutes(length) + " that day.", true);
    return;
  }
  std::string error;
  if (!cal_move_block(app.store, st.selected.id, day, start, &error)) {
    toast(app, error, true);
    return;
  }
  // The panel looks up the fresh item by the selected day, so the selection has to follow the
  // block or the lookup would miss it.
  st.selected.day = day;
  toast(app, "Moved to " + ui_day_short_text(day) + " " + timetable_range_text(start, start + length), false);
}

void cal_item_panel(CalendarScreenState& st, App& app) {
  if (!st.has_selected) return;
  // The record may have been deleted elsewhere since it was selected, so this is checked before
  // anything is drawn from it.
  if (st.selected.collection.empty() || !store_get(app.store, st.selected.collection, st.selected.id)) {
    st.has_selected = false;
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float top = st.content_top > 0 ? st.content_top : vp->Pos.y + ui_em(4);
  const float widest = vp->Size.x - ui_em(1);
  // The pivot (1, 0) pins the top right corner near the viewport's right edge. The position is set
  // only on appearing, so the user can drag the window afterwards.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - ui_em(0.5f), top), ImGuiCond_Appearing, ImVec2(1, 0));
  // The width stays between 20 and 30 em, or less on a viewport too narrow for that. The height
  // may reach down to the bottom edge, with a limit of at least 10 em.
  ImGui::SetNextWindowSizeConstraints(
      ImVec2(std::min(widest, ui_em(20)), 0),
      ImVec2(std::min(widest, ui_em(30)), std::max(vp->Pos.y + vp->Size.y - top - ui_em(0.5f), ui_em(10))));
  const ImGuiWindowFlags flags = ui_popup_fit(ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                              ImGuiWindowFlags_NoSavedSettings);
  bool open = true;
  if (!ImGui::Begin("Calendar item", &open, flags) || !open) {
    // ImGui wants End after each Begin, even when Begin returns false.
    ImGui::End();
    if (!open) st.has_selected = false;
    return;
  }

  // The item as the agenda has it now: a status, time or day changed
  // elsewhere shows at once.
  AgendaItem item = st.selected;
  for (const AgendaItem& fresh : calendar_items_cached(st, app, item.day, item.day)) {
    if (fresh.collection == item.collection && fresh.id == item.id) {
      // A copy, so the item doesn't depend on the cached list, which a later call may rebuild.
      // When no match is found, the selected copy is drawn.
      item = fresh;
      break;
    }
  }
  draw_header(app, item);
  ImGui::Separator();
  draw_related(app, item);

  if (item.collection == "blocks") {
    block_actions(st, app, item);
  } else if (item.collection == "events") {
    event_actions(st, app, item);
  } else if (item.collection == "tasks") {
    task_actions(st, app, item);
  } else if (item.collection == "projects") {
    if (ui_primary_button("Open the project")) planner_show(app, PlannerTarget::project, item.id);
  } else if (item.collection == "subjects" || item.collection == "classes") {
    course_actions(app, item);
  }
  ImGui::End();
}

// Decks, quizzes and notes are looked up first, because a link can outlive the record it points
// to. Other kinds are files or pages and go to the system only if task_link_can_open accepts them.
void cal_open_related(App& app, const RelatedItem& item) {
  if (item.kind == "deck") {
    if (store_get(app.store, "decks", item.ref))
      start_review(app, item.ref);
    else
      toast(app, "That deck was deleted.", true);
  } else if (item.kind == "bank") {
    if (!store_get(app.store, "banks", item.ref))
      toast(app, "That quiz was deleted.", true);
    else if (app.handoffs.open_quiz)
      app.handoffs.open_quiz(app, item.ref);
    else
      not_yet(app, "This part of Vardel Dedur is not available yet.");
  } else if (item.kind == "material") {
    if (!store_get(app.store, "notes", item.ref))
      toast(app, "That note was deleted.", true);
    else if (app.handoffs.open_note)
      app.handoffs.open_note(app, item.ref);
  } else if (task_link_can_open(Link{item.kind, item.ref, item.label})) {
    app_open_external(app, item.ref);
  } else {
    toast(app, "That link can't be opened.", true);
  }
}

// One form serves all the editors, so a choice or typed text is still there when another item is
// selected.
CalLinksForm& cal_links_form() {
  // Widget state of the form, like the kit's per-widget state.
  static CalLinksForm form;
  return form;
}

// Turns the form into the link it would attach. Only the field of the chosen kind is read, so
// picks made for other kinds stay in the form unused.
Link cal_links_form_link(const CalLinksForm& form) {
  switch (form.kind) {
    case 0: return {"material", form.note_id, text_trim(form.label)};
    case 1: return {"deck", form.deck_id, text_trim(form.label)};
    case 2: return {"bank", form.bank_id, text_trim(form.label)};
    default: break;
  }
  Link link{form.kind == 4 ? "url" : "file", text_trim(form.typed), text_trim(form.label)};
  // A page typed without a scheme gets the https one. Empty text is left empty, since a bare
  // scheme would look like a filled link and enable the Attach button.
  if (form.kind == 4 && !link.ref.empty() && link.ref.find("://") == std::string::npos) link.ref = "https://" + link.ref;
  return link;
}

void cal_links_attach(App& app, const std::string& collection, const std::string& record_id) {
  CalLinksForm& form = cal_links_form();
  const bool added = task_link_add(app.store, collection, record_id, cal_links_form_link(form));
  toast(app, added ? "Attached." : "Already attached.", false);
  // Typed text is cleared only after a real add, so a duplicate can still be corrected. The picked
  // note, deck or quiz stays either way.
  if (added) {
    form.typed.clear();
    form.label.clear();
  }
}

void cal_links_editor(App& app, const std::string& collection, const std::string& record_id) {
  CalLinksForm& form = cal_links_form();
  // The kind indexes kLinkKinds just below, so it must be in range first.
  form.kind = std::clamp(form.kind, 0, 4);
  ImGui::PushID("links");
  ImGui::SetNextItemWidth(ui_em(14));
  if (ui_begin_combo("##kind", kLinkKinds[form.kind])) {
    for (int i = 0; i < 5; ++i)
      if (ImGui::Selectable(kLinkKinds[i], i == form.kind)) form.kind = i;
    ImGui::EndCombo();
  }
  switch (form.kind) {
    case 0: ui_record_picker(app.store, "##note", "notes", &form.note_id, "Pick a note", ui_em(14)); break;
    case 1: ui_record_picker(app.store, "##deck", "decks", &form.deck_id, "Pick a deck", ui_em(14)); break;
    case 2: ui_record_picker(app.store, "##bank", "banks", &form.bank_id, "Pick a quiz", ui_em(14)); break;
    default:
      // File and web page share one text field, so switching between them keeps what was typed.
      ImGui::SetNextItemWidth(ui_em(18));
      ui_input_string("##ref", form.kind == 4 ? "https://..." : "/path/to/slides.pdf (or drop it here)", form.typed);
      break;
  }
  ImGui::SetNextItemWidth(ui_em(14));
  ui_input_string("##label", "A name for it (optional)", form.label);
  // Tests the same link that Attach would store, so nothing can be attached before a record is
  // picked or text is typed.
  ImGui::BeginDisabled(cal_links_form_link(form).ref.empty());
  if (ui_primary_button("Attach")) cal_links_attach(app, collection, record_id);
  ImGui::EndDisabled();
  ImGui::PopID();
}
