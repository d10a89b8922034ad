/*
 * Routes the Listen screen to one of its four pages and draws the buttons shared by overviews that
 * didn't finish. Drawing, ticking, the badge and the busy flag all work on the screen's single
 * ListenState. A page moves to another by writing the page number there, which the next draw picks
 * up.
 */
#include "sound/screens/listen_screen.h"

#include <imgui.h>

#include <string>

#include "sound/listen/overview_script.h"
#include "sound/screens/listen_pages.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

void ListenScreen::draw(App& app) {
  switch (state.page) {
    case 1: listen_new_overview_draw(state, app); break;
    case 2: listen_progress_draw(state, app); break;
    case 3: listen_player_draw(state, app); break;
    default: listen_list_draw(state, app); break;
  }
}

void ListenScreen::tick(App& app) { listen_tick(state, app); }

int ListenScreen::badge(App& app) { return listen_badge(state, app); }

bool ListenScreen::busy(App&) { return listen_busy(state); }

bool listen_unfinished_actions(ListenState& ls, App& app, const json& record, bool wide) {
  const std::string id = json_get_string(record, "id");
  const int32_t voiced = json_get_int(record, "voiced_groups", 0);
  const int32_t of = json_get_int(record, "voiced_of", 0);
  const bool scripted = !overview_script_from_record(record).empty();
  const ImVec2 size = wide ? ImVec2(ImGui::GetContentRegionAvail().x, ui_em(2.6f)) : ImVec2(0, 0);
  // Button labels repeat from one overview to the next, so the record's id keeps their ImGui ids
  // apart.
  ImGui::PushID(id.c_str());
  const char* primary = scripted ? "Record the voices again" : "Try again";
  // Recorded parts outrank the script check: with 3 of 8 voiced the button says "Finish
  // recording", whatever the script holds.
  if (voiced > 0) {
    ui_muted_textf("%s", listen_recorded_parts_text(voiced, of).c_str());
    primary = "Finish recording";
  }
  bool again = ui_primary_button(primary, size);
  bool phone = false;
  if (listen_offers_phone_voices(app, record)) {
    if (!wide) ui_same_line_wide(-1);
    phone = ui_secondary_button("Use the phone's voices", size);
  }
  if (!wide) ui_same_line_wide(-1);
  const bool deleted = ui_ghost_button("Delete", wide ? ImVec2(ImGui::GetContentRegionAvail().x, 0) : ImVec2(0, 0));
  ImGui::PopID();
  // Acts after the ID scope is closed, using the copied id. Deletion comes last, and the record
  // isn't read after it.
  if (again) listen_record_again(ls, app, id, false);
  if (phone) listen_record_again(ls, app, id, true);
  if (deleted) listen_delete_unfinished(ls, app, id);
  return deleted;
}
