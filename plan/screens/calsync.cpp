// "Other calendars": the list of calendars kept elsewhere with each one's
// options and "Sync", adding CalDAV calendars (found on a worker),
// subscribing to an address, importing a .ics file (read on a worker, stored
// here), exporting the plan to one and publishing it as a feed.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/text.h"
#include "net/sync.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/calsync_model.h"
#include "plan/detached.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// OpenPopup, FindWindowByName and ui_begin_modal are all given this string in calsync_dialog_draw,
// so the open request, last frame's measurements and the modal refer to the same window.
constexpr const char* kDialog = "Other calendars";

// Fields and buttons of the pages: 24 em, within the popup's content.
float item_width() { return std::max(std::min(ui_em(24), ImGui::GetContentRegionAvail().x), 1.0f); }
bool wide_button(const char* label) { return ui_button(label, ImVec2(item_width(), 0)); }

// The pages share one d.status and its error flag, so a message stays until a page clears it or
// another result replaces it. With no text nothing is drawn and no space is taken.
void status_line(const OtherCalendarsDialog& d) {
  if (d.status.empty()) return;
  // The wrap position is an x coordinate within the window, not a width, so the cursor's x is
  // added to get lines of 34 em.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ui_em(34));
  ui_text_wrapped_colored(d.status_is_error ? ui_danger_color() : ui_success_color(), d.status.c_str());
  ImGui::PopTextWrapPos();
}

// A file read on the worker is stored in the frame it lands, whichever page shows.
void take_import(OtherCalendarsDialog& d, App& app) {
  // Polled each time the dialog is drawn. Until the result is taken below, import_page sees a
  // valid d.import_read and keeps its button disabled, so one import runs at a time.
  if (!plan_is_ready(d.import_read)) return;
  const CalsyncImportRead read = d.import_read.get();
  const CalsyncStatus s = calsync_import_store(app.store, read);
  d.status = s.text;
  d.status_is_error = s.error;
}

// A calendar's options popup; true when the calendar was removed.
bool options_popup(OtherCalendarsDialog& d, App& app, const json& cal, const std::string& id) {
  // Wide enough for its lines in every language, the field 14 em; it fits
  // its content, so a scroll bar would only narrow the lines it wraps.
  ImGui::SetNextWindowSizeConstraints(ImVec2(ui_em(20), 0), ImVec2(FLT_MAX, FLT_MAX));
  // EndPopup may only follow a BeginPopup that returned true, so a closed popup leaves here at
  // once.
  if (!ImGui::BeginPopup("opts", ImGuiWindowFlags_NoScrollbar)) return false;
  bool removed = false;
  // Typing changes only the buffer d.kept.name. The store is written when Enter is pressed, so
  // closing the popup without it keeps the old name.
  if (ui_input_string(ui_field_label("Name", 14), nullptr, d.kept.name, ImGuiInputTextFlags_EnterReturnsTrue))
    calsync_rename(app.store, id, d.kept.name);
  bool busy = calsync_flag(cal, "busy");
  if (ui_checkbox("Its events keep study time free", &busy)) calsync_set_flag(app.store, id, "busy", busy);
  // The plan switch and the password are offered only for calendars of kind "caldav"; other kinds
  // get the name, the busy switch and removal.
  if (json_get_string(cal, "kind") == "caldav") {
    bool push = calsync_flag(cal, "push");
    if (ui_checkbox("Put Vardel Dedur's plan in it too", &push)) calsync_set_flag(app.store, id, "push", push);
    ImGui::SetNextItemWidth(std::min(ui_em(14), ImGui::GetContentRegionAvail().x));
    if (ui_input_string("##pw", "New password (this computer)", d.kept.password,
                        ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue)) {
      // Indexing by a string key throws on a json value such as an array or a number, so anything
      // that is not an object is replaced by an empty one first.
      if (!app.settings.calendar_secrets.is_object()) app.settings.calendar_secrets = json::object();
      // Passwords are kept in the settings under the calendar's id, apart from the calendar's
      // entry in the store, so the settings have to be saved here.
      app.settings.calendar_secrets[id] = d.kept.password;
      app_save_settings(app);
      d.kept.password.clear();
      app_show_toast(app.toasts, "Password saved on this computer.", false, app.app_time);
    }
  }
  if (ui_danger_button("Remove it")) {
    // The secrets are handed over along with the store, which is why the settings are saved next.
    // After this call cal may refer to an entry that is gone, so nothing below reads it; id is the
    // row's own copy.
    calsync_remove(app.store, app.settings.calendar_secrets, id);
    app_save_settings(app);
    // This only marks the popup as closing. The rest of it is still drawn this frame and EndPopup
    // must still run, so the result is carried in removed instead of returning here.
    ImGui::CloseCurrentPopup();
    removed = true;
  }
  ui_textf_disabled("%s", "Removing it here deletes nothing in that calendar.");
  ImGui::EndPopup();
  return removed;
}

// One row of the calendars' table; true when the calendar was removed.
bool calendar_row(OtherCalendarsDialog& d, CalendarScreenState& st, App& app, const json& cal) {
  const std::string id = json_get_string(cal, "id");
  // The labels "Sync", "..." and "opts" are the same in each row; the calendar's id on the ID
  // stack keeps their widgets and popups apart.
  ImGui::PushID(id.c_str());
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  {
    // The inner braces end this guard right after the name, so it does not cover the rest of the
    // row.
    const TrOwnText own;
    ui_text(json_get_string(cal, "name").c_str());
  }
  ImGui::TableNextColumn();
  ui_textf_disabled("%s", calsync_row_kind_text(cal));
  ImGui::TableNextColumn();
  const CalsyncRowState state = calsync_row_state(cal);
  if (state.problem) {
    ui_textf_colored(ui_danger_color(), "%s", state.text.c_str());
    // IsItemHovered asks about the item drawn last, so this has to stay directly after the
    // problem's text.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", state.tooltip.c_str());
  } else if (!state.text.empty()) {
    ui_textf_disabled("%s", state.text.c_str());
  }
  ImGui::TableNextColumn();
  if (calsync_row_syncs(cal)) {
    // A row cannot start a sync while one is running, whichever calendar that one is for.
    ImGui::BeginDisabled(calsync_running(st));
    if (ui_small_button("Sync")) calsync_start(st, app, {id}, false);
    ImGui::EndDisabled();
    ImGui::SameLine();
  }
  // All rows share one d.kept, so the name is loaded and the password emptied at each opening;
  // otherwise text typed for one calendar could be saved to another. OpenPopup has to run under
  // the same PushID as the BeginPopup in options_popup.
  if (ui_small_button("...")) {
    d.kept.name = json_get_string(cal, "name");
    d.kept.password.clear();
    ImGui::OpenPopup("opts");
  }
  const bool removed = options_popup(d, app, cal, id);
  ImGui::PopID();
  return removed;
}

void main_page(OtherCalendarsDialog& d, CalendarScreenState& st, App& app) {
  // The list is fetched again each frame and holds pointers to the calendars' json, so it must not
  // be used further once a row has removed one.
  const std::vector<json*> calendars = calsync_listed(app.store);
  if (calendars.empty()) {
    ui_textf_disabled_wrapped("%s", "None yet. Their events show on your calendar and keep study time free.");
  } else if (ImGui::BeginTable("cals", 4, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
    for (const json* cal : calendars) {
      // A removal changes the list: the rest shows next frame.
      if (calendar_row(d, st, app, *cal)) break;
    }
    // Reached after the early break too: a table that was begun has to be ended, so the loop
    // breaks rather than returning.
    ImGui::EndTable();
  }
  if (calsync_running(st)) ui_textf_disabled("%s", "Syncing...");

  ImGui::Separator();
  // The page numbers given here must match the switch in calsync_dialog_draw: 1 CalDAV, 2
  // subscribe, 3 import, 4 export, 5 publish. Page 0 is this one.
  if (wide_button("Add a CalDAV calendar (two-way)")) calsync_open_page(d, 1);
  ui_textf_disabled_wrapped("%s", "iCloud, Nextcloud, Fastmail, Synology, Radicale...");
  if (wide_button("Subscribe to a calendar's address")) calsync_open_page(d, 2);
  ui_textf_disabled_wrapped("%s", "Google Calendar, Outlook, Apple, Moodle, Canvas");
  if (wide_button("Import a .ics file")) calsync_open_page(d, 3);
  if (wide_button("Export Vardel Dedur's calendar to a .ics file")) {
    calsync_open_page(d, 4);
    // The import and export pages edit the same d.file_path, so the default export path is filled
    // in whenever the export page is opened, after calsync_open_page has run.
    d.file_path = calsync_export_default_path(app_exports_folder(app));
  }
  if (wide_button("Publish it for Google / Outlook / Apple Calendar")) calsync_open_page(d, 5);
  ImGui::Separator();
  if (ui_button("Close")) ImGui::CloseCurrentPopup();
}

void caldav_page(OtherCalendarsDialog& d, CalendarScreenState& st, App& app) {
  ui_heading("A CalDAV calendar");
  ui_textf_disabled_wrapped("%s",
                            "iCloud: https://caldav.icloud.com and an app-specific password (appleid.apple.com).");
  ui_textf_disabled_wrapped("%s", "Nextcloud: <your server>/remote.php/dav  -  Fastmail: https://caldav.fastmail.com");
  ui_textf_disabled_wrapped("%s", "Google and Outlook need their own sign-in for this - subscribe to them instead.");
  // Read once per frame, so a search started by the button below shows as "Looking..." from the
  // next frame, when the fields are disabled as well.
  const bool looking = d.discovery.valid();
  ImGui::BeginDisabled(looking);
  ui_input_string(ui_field_label("Address", 24), "https://...", d.address);
  // This only warns; the search can still be started with such an address.
  if (calsync_address_unencrypted(d.address)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ui_em(34));
    ui_text_wrapped_colored(ui_warning_color(), kCalsyncUnencrypted);
    ImGui::PopTextWrapPos();
  }
  ui_input_string(ui_field_label("User name", 24), nullptr, d.user);
  ui_input_string(ui_field_label("Password", 24), nullptr, d.password, ImGuiInputTextFlags_Password);
  // The button is offered only while nothing has been found; after that the list of calendars
  // below takes its place.
  if (d.found.empty() && ui_primary_button("Find my calendars")) calsync_find_start(d);
  ImGui::EndDisabled();
  if (looking) {
    ui_textf_disabled("%s", "Looking...");
    calsync_take_discovery(d);
  }
  if (!d.found.empty()) {
    ui_text("Show these calendars:");
    for (size_t i = 0; i < d.found.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // d.chosen runs parallel to d.found, so both must keep the same length and order.
      // d.plan_target is an index into the same list.
      bool chosen = d.chosen[i];
      {
        const TrOwnText own;
        // ImGui hides what follows "##" but counts it in the ID: "Work##cal" reads "Work", and a
        // calendar with an empty name still has a label to make an ID from.
        const std::string label = d.found[i].name + "##cal";
        if (ui_checkbox(label.c_str(), &chosen)) d.chosen[i] = chosen;
      }
      ImGui::SameLine();
      // The target is a single index, so at most one calendar is shown as receiving the plan.
      if (ui_radio("put Vardel Dedur's plan here", d.plan_target == static_cast<int>(i)))
        calsync_toggle_plan_target(d, static_cast<int>(i));
      ImGui::PopID();
    }
    ui_textf_disabled_wrapped(
        "%s", "Your plan there: timetable, study blocks, deadlines, exams. Moving a block there moves it here.");
    if (ui_primary_button("Add them")) {
      // The new calendars go to the store and their secrets to the settings. The settings are
      // saved before the sync starts, and no sync starts if nothing was added.
      const std::vector<std::string> ids = calsync_add_found(app.store, app.settings.calendar_secrets, d);
      app_save_settings(app);
      if (!ids.empty()) calsync_start(st, app, ids, false);
      d.page = 0;
    }
  }
  status_line(d);
}

void subscribe_page(OtherCalendarsDialog& d, CalendarScreenState& st, App& app) {
  ui_heading("Subscribe to a calendar's address");
  ui_textf_disabled_wrapped("%s", "Google: Settings > your calendar > \"Secret address in iCal format\"");
  ui_textf_disabled_wrapped("%s", "Outlook: Settings > Calendar > Shared calendars > Publish a calendar > ICS");
  ui_input_string(ui_field_label("Address", 24), "https://... or webcal://...", d.address);
  ui_input_string(ui_field_label("Name", 24), "(its own name)", d.sub_name);
  ui_checkbox("Its events keep study time free", &d.keep_busy);
  // The address is trimmed for this test, so one made only of spaces leaves the button disabled
  // too.
  ImGui::BeginDisabled(text_trim_view(d.address).empty());
  if (ui_primary_button("Subscribe")) {
    // The subscription is stored first, as the argument is evaluated before the call, and the id
    // it returns is the only calendar synced.
    calsync_start(st, app, {calsync_subscribe(app.store, d)}, false);
    d.page = 0;
  }
  ImGui::EndDisabled();
}

// Goes through three stages, each returning before the next: no server connected, connected but no
// feed yet, and a feed whose address can be copied, renewed or withdrawn.
void publish_page(App& app, OtherCalendarsKept& kept) {
  ui_heading("Publish Vardel Dedur's calendar");
  if (!settings_is_connected(app.settings)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ui_em(34));
    ui_textf_disabled_wrapped(
        "%s",
        "This needs your Vardel Dedur server (Settings > Your account): it serves the calendar at "
        "a secret address that Google, Outlook and Apple Calendar check every few hours. Without "
        "a server, export a .ics file instead.");
    ImGui::PopTextWrapPos();
    return;
  }
  json* feed = calsync_feed(app.store);
  if (!feed) {
    if (ui_primary_button("Publish my timetable, study blocks, deadlines and exams")) {
      calsync_publish(app.store);
      sync_now(app, false);
    }
    // feed is still null in the frame that publishes, so the address appears from the next frame
    // on.
    return;
  }
  // Comes before the address is built, which reads kept.feed_user.
  calsync_feed_user_poll(kept, app.settings.server_url, app.settings.token, app.app_time);
  // Rebuilt each frame from the server's address, the user and the feed's token. The field below
  // is read-only and edits this local copy at most.
  std::string address = calsync_feed_address(app.settings.server_url, kept.feed_user, json_get_string(*feed, "token"));
  ui_textf_disabled_wrapped("%s", "The address (keep it secret - anyone with it can see your calendar):");
  ImGui::SetNextItemWidth(std::min(ui_em(32), ImGui::GetContentRegionAvail().x));
  {
    const TrOwnText own;
    ui_input_string("##url", nullptr, address, ImGuiInputTextFlags_ReadOnly);
  }
  ImGui::SameLine();
  if (ui_button("Copy")) {
    ImGui::SetClipboardText(address.c_str());
    app_show_toast(app.toasts, "Copied.", false, app.app_time);
  }
  ui_textf_disabled_wrapped(
      "%s", "Google Calendar: Other calendars > + > From URL.  Outlook: Add calendar > Subscribe from web.");
  ui_textf_disabled_wrapped(
      "%s", "Apple Calendar: File > New Calendar Subscription.  They check for changes every few hours.");
  if (calsync_feed_local_only(address)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ui_em(34));
    ui_text_wrapped_colored(ui_warning_color(),
                            "Your server's address is on this network only - Google and Outlook can't reach it.");
    ImGui::PopTextWrapPos();
  }
  // Copied out of the feed before the buttons change the store, so neither of them has to read
  // through the feed pointer after a change.
  const std::string id = json_get_string(*feed, "id");
  if (ui_button("Make a new secret address")) {
    calsync_new_secret(app.store, id);
    sync_now(app, false);
  }
  ImGui::SameLine();
  if (ui_danger_button("Stop publishing")) store_remove(app.store, "calendars", id);
}

void import_page(OtherCalendarsDialog& d) {
  ui_heading("Import a .ics file");
  ui_input_string(ui_field_label("File", 24), "/path/to/calendar.ics", d.file_path);
  ui_checkbox("Its events keep study time free", &d.keep_busy);
  const bool reading = d.import_read.valid();
  ImGui::BeginDisabled(reading || text_trim_view(d.file_path).empty());
  // ImGui takes the ID only from "###import" onwards, so the button stays the same widget while
  // its visible text changes.
  if (ui_primary_button(reading ? "Importing...###import" : "Import###import")) {
    d.status.clear();
    d.status_is_error = false;
    // The worker gets its own copies of the path and the busy choice, so editing the fields
    // meanwhile does not affect it. take_import picks up the result.
    d.import_read = plan_start_detached<CalsyncImportRead>(
        [path = d.file_path, busy = d.keep_busy] { return calsync_import_read(path, busy); });
  }
  ImGui::EndDisabled();
  status_line(d);
}

// The export written on the worker: its status, and the notice of the file.
void take_export(OtherCalendarsDialog& d, App& app) {
  if (!plan_is_ready(d.export_write)) return;
  const CalsyncStatus s = d.export_write.get();
  d.status = s.text;
  d.status_is_error = s.error;
  // The path remembered at the start is used, not d.file_path: that field stays editable during
  // the writing and may already hold another path.
  if (!s.error) app_notify_saved(app, d.export_path, "text/calendar");
}

void export_page(OtherCalendarsDialog& d, App& app) {
  ui_heading("Export to a .ics file");
  ui_radio_int("Everything: timetable, study blocks, deadlines, milestones, exams, your events", &d.export_scope, 0);
  ui_radio_int("Only deadlines, milestones and exams", &d.export_scope, 1);
  ui_radio_int("Only the timetable", &d.export_scope, 2);
  ui_input_string(ui_field_label("Save as", 24), nullptr, d.file_path);
  // The export set is taken here from the live Store; the writing, the
  // larger part, runs on a worker.
  const bool writing = d.export_write.valid();
  ImGui::BeginDisabled(writing || text_trim_view(d.file_path).empty());
  if (ui_primary_button(writing ? "Exporting...###export" : "Export###export")) {
    d.status.clear();
    d.status_is_error = false;
    // The job is prepared from the store and today's date before the worker starts, so the worker
    // does not touch the store.
    CalsyncExportJob job = calsync_export_prepare(app.store, d.export_scope, app.today, d.file_path);
    // Must come before the lambda below, which moves job away and its path with it.
    d.export_path = job.path;
    d.export_write = plan_start_detached<CalsyncStatus>(
        [job = std::move(job)] { return calsync_export_write(job); });
  }
  ImGui::EndDisabled();
  status_line(d);
}

}  // namespace

// Both results are taken before the early return further down, so a finished import or export is
// handled even while the dialog is closed.
void calsync_dialog_draw(CalendarScreenState& st, App& app) {
  OtherCalendarsDialog& d = st.calendars;
  take_import(d, app);
  take_export(d, app);
  // The request is a flag because OpenPopup has to run at the same ID stack level as
  // ui_begin_modal; a button elsewhere could not open it directly.
  if (d.open_request) {
    ImGui::OpenPopup(kDialog);
    d.open_request = false;
  }
  // 36 em wide (within the window), as tall as the page: a height of 0
  // fits the content every frame. A page taller than the window scrolls,
  // and one that grew past the window's bottom moves the dialog up.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // With an em of 16 pixels this is 576, or 468 in a work area 500 wide.
  const float width = std::min(ui_em(36), vp->WorkSize.x - ui_em(2));
  ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
  // These are the measurements of the last frame. When the dialog was not active then, as on
  // opening, it is neither limited nor moved.
  if (const ImGuiWindow* shown = ImGui::FindWindowByName(kDialog); shown && shown->WasActive) {
    // Limited only while the page is too tall: a limit on every page would
    // keep a scroll bar on pages that fit.
    const float most = std::max(vp->WorkSize.y - ui_em(2), ui_em(8));
    // Content, padding above and below, and title bar make the full height. In a work area 600
    // high with an em of 16, most is 568: content of 540 with padding 8 and a title bar of 22
    // gives 578 and is limited, while content of 520 gives 558 and is not.
    if (shown->ContentSize.y + shown->WindowPadding.y * 2 + shown->TitleBarHeight > most)
      ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, most));
    const float bottom = vp->WorkPos.y + vp->WorkSize.y - ui_em(1);
    // With the same numbers and a work area starting at 0, bottom is 584. A dialog at 300 and 400
    // high would end at 700, so it moves up to 184, and never above 16, which keeps the title bar
    // in view.
    if (shown->Pos.y + shown->Size.y > bottom)
      ImGui::SetNextWindowPos(ImVec2(shown->Pos.x, std::max(vp->WorkPos.y + ui_em(1), bottom - shown->Size.y)));
  }
  // The size, limit and position set above apply to the next window begun, so no other window may
  // be begun in between.
  if (!ui_begin_modal(kDialog, nullptr, ImGuiWindowFlags_NoResize)) return;
  ImGui::PushItemWidth(item_width());
  if (d.page >= 1 && d.page <= 5) {
    switch (d.page) {
      case 1:
        caldav_page(d, st, app);
        break;
      case 2:
        subscribe_page(d, st, app);
        break;
      case 3:
        import_page(d);
        break;
      case 4:
        export_page(d, app);
        break;
      default:
        publish_page(app, d.kept);
        break;
    }
    // "Add them" and "Subscribe" went to the main page already.
    if (d.page != 0 && ui_back_button("Back")) {
      // Going back does not stop a running import or export; its result is still taken at the top
      // of calsync_dialog_draw.
      d.page = 0;
      d.status.clear();
    }
  } else {
    // A page number outside 0 to 5 also ends up here and is set back to the main page.
    d.page = 0;
    main_page(d, st, app);
  }
  ImGui::PopItemWidth();
  ImGui::EndPopup();
}
