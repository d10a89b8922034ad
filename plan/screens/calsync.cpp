// Other calendars: syncing subscribed and CalDAV calendars is not built yet.
// A sync starts nothing and the dialog says so.
#include <imgui.h>

#include "plan/screens/calendar_screen.h"
#include "ui/layout.h"
#include "ui/widgets.h"

void calsync_start(CalendarScreenState&, App&, const std::vector<std::string>&, bool) {}

void calsync_apply_results(CalendarScreenState& st, App&) { st.sync_task = {}; }

void calsync_dialog_draw(CalendarScreenState& st, App&) {
  if (st.calendars_open) {
    ImGui::OpenPopup("Other calendars");
    st.calendars_open = false;
  }
  if (!ui_begin_modal("Other calendars", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ui_text("Syncing with other calendars isn't available yet.");
  if (ui_button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
