// The root window: navigation beside (or above) the current screen.
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/nav.h"
#include "ai/material/book_cards.h"
#include "ai/material/generator.h"
#include "ai/material/screens/material_screens.h"
#include "exchange/cards/import_dialog.h"
#include "net/screens/setup_wizard.h"
#include "net/screens/welcome_screen.h"
#include "net/setup.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "sound/screens/listen_pages.h"
#include "sound/screens/listen_screen.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// A strip over the current screen while another copy holds the data folder:
// nothing this copy changes is written.
void read_only_line(const App& app) {
  if (!app.read_only) return;
  const ThemeColors& theme = ui_theme();
  ImVec4 tint = theme.warning;
  // The tint is the warning colour at low alpha, fainter on a light theme, so that the text drawn
  // in the same colour stands out.
  tint.w = theme.light ? 0.14f : 0.2f;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, tint);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(0.9f), ui_em(0.3f)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ui_em(0.6f), 0));
  // One text line plus 0.6 em, which is the 0.3 em of vertical padding above and below it.
  ImGui::BeginChild("read_only", ImVec2(0, ImGui::GetTextLineHeight() + ui_em(0.6f)),
                    ImGuiChildFlags_AlwaysUseWindowPadding, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::TextColored(theme.warning, "%s", "read-only: open elsewhere");
  ImGui::SameLine();
  ImGui::TextColored(theme.text_muted, "%s", "restart to edit");
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
}

}  // namespace

void app_account_switch_dialog(App& app) {
  if (!app.sync || !app.sync->switch_pending) return;
  SyncState& sync = *app.sync;
  const char* const id = "##account_switch";
  // The popup follows switch_pending and not a click: whatever closes it, it comes back in the
  // next frame until the question is answered. The check keeps OpenPopup from running again on a
  // popup that is already open.
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(24), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(id, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) return;
  ui_heading("Another account");
  ui_textf_wrapped("This data was last synced with the account %s. Add it to %s as well?", sync.switch_from.c_str(),
                   sync.switch_reply.name.c_str());
  ImGui::Spacing();
  // -1 means no button was used in this frame; 0 declines and 1 accepts. Escape counts as Cancel,
  // so leaving by key also answers the pending switch.
  int answer = -1;
  if (ui_primary_button("Add my data", ImVec2(ui_em(8), 0))) answer = 1;
  ImGui::SameLine();
  if (ui_button("Cancel", ImVec2(ui_em(7), 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) answer = 0;
  if (answer >= 0) {
    // Must run between begin and EndPopup, since it closes the popup being drawn.
    ImGui::CloseCurrentPopup();
    account_answer_switch(app, answer == 1);
  }
  ImGui::EndPopup();
}

void app_draw_root(App& app, float keyboard) {
  // The welcome screen, then the first-run setup, cover the whole window
  // while they are due.
  if (welcome_should_show(app)) {
    welcome_draw(app);
    app_account_switch_dialog(app);  // a sign-in may wait on it
    return;
  }
  if (setup_should_show(app)) {
    welcome_setup_wizard(app);
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The keyboard's height is taken off the bottom, but at least 30% of the work area stays: with a
  // height of 1000 and a keyboard of 800 the window is 300 high, not 200.
  const float height = std::max(vp->WorkSize.y - keyboard, 0.3f * vp->WorkSize.y);
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has taken both values for the root window; popped here, they don't reach the children,
  // which set their own padding.
  ImGui::PopStyleVar(2);

  const bool compact = ui_is_narrow();
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
  float pad_x = 2.0f, pad_y = 1.6f;
  if (compact) {
    app_top_bar(app);
    pad_x = pad_y = 0.8f;
  } else {
    app_sidebar(app);
    // Puts the group below directly to the right of the sidebar, with no gap between them.
    ImGui::SameLine(0, 0);
  }
  // The group keeps the strip, the page and the mini player in one column. Without it, each item
  // after the first would start at the window's left edge, under the sidebar.
  ImGui::BeginGroup();
  read_only_line(app);

  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(pad_x), ui_em(pad_y)));
  // The mini player takes a strip under the content while an overview is loaded.
  ListenScreen* listen = app_screen_of<ListenScreen>(app);
  const bool mini = listen && listen_mini_player_wanted(listen->state, app);
  const float mini_height = mini ? listen_mini_player_height() : 0.0f;
  // A negative child height leaves that much free at the bottom: the player's height and the one
  // item spacing ImGui puts between the two children. 0 takes all the height that is left.
  const float content_height = mini ? -(ImGui::GetStyle().ItemSpacing.y + mini_height) : 0.0f;
  // One keyboard path through the menu and the page: Tab and the arrows cross
  // from one to the other (the sidebar and the kit's cards are flattened too).
  ImGui::BeginChild("content", ImVec2(0, content_height),
                    ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened);
  ui_focus_content_begin();
  if (!app.screens.empty() && app.current_screen < app.screens.size()) {
    Screen& screen = *app.screens[app.current_screen];
    // Widgets with the same label on two screens get different ImGui ids this way, so they don't
    // share state.
    ImGui::PushID(screen.id());
    screen.draw(app);
    ImGui::PopID();
  }
  ui_focus_content_end();
  ImGui::EndChild();
  // Uses the decision made before the page was drawn. If screen.draw changes the listen state, the
  // strip that was reserved is still the strip that is filled.
  if (mini) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(pad_x), ui_em(0.2f)));
    ImGui::BeginChild("miniplayer", ImVec2(0, mini_height), ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoBackground);
    listen_mini_player_draw(listen->state, app);
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  ImGui::End();
  // The phone menu and the dialogs come after End, so they are not placed in the root window or
  // drawn with its child styles.
  if (compact) app_phone_menu(app);
  cardimport_dialog(app);
  aigen_review_dialog(aigen_state(app), app);
  bookcards_check_dialog(bookcards_run(app), app);
  app_account_switch_dialog(app);
}

void app_draw_loading(App& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##loading", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar();
  // The first flag that is set picks the title, so a restore that also sets data_importing still
  // reads as a restore.
  const char* title = app.data_restoring ? "Restoring your backup…"
                      : app.data_syncing ? "Taking in your synced data…"
                      : app.data_checking ? "Checking the database…"
                      : app.data_importing ? "Importing…"
                      : app.data_exporting ? "Exporting cards…"
                                         : "Loading your data…";
  const float width = std::min(ui_em(20), vp->WorkSize.x * 0.8f);
  const float text_width = ImGui::CalcTextSize(title).x * 1.18f;
  const float height = ImGui::GetTextLineHeightWithSpacing() * 1.18f + ui_em(1.5f);
  // Centres title and bar as one block: in a work area 800 wide and a block 300 wide, it starts at
  // 250.
  const ImVec2 origin((vp->WorkSize.x - width) / 2, (vp->WorkSize.y - height) / 2);
  // A title wider than the bar would give a negative shift; it then starts at the bar's left edge.
  ImGui::SetCursorPos(ImVec2(origin.x + std::max(0.0f, (width - text_width) / 2), origin.y));
  ui_heading(title);
  ImGui::SetCursorPos(ImVec2(origin.x, ImGui::GetCursorPosY() + ui_em(0.5f)));
  ImGui::BeginChild("##loading_bar", ImVec2(width, ui_em(1)), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
  // Atomic, so it can be read while another thread writes it. Relaxed order is enough because no
  // other data is read on the strength of this value; a null pointer shows an empty bar.
  const std::atomic<float>* progress = app.data_load_progress.get();
  ui_progress_bar(progress ? progress->load(std::memory_order_relaxed) : 0.0f);
  ImGui::EndChild();
  ImGui::End();
}
