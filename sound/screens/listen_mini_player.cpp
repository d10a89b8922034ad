// The bar the shell draws under every screen while an overview is loaded in
// the player: its course, title and time, play and pause, and a way back to
// the player page.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "core/store.h"
#include "sound/listen/mini_player.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// Draws a bar for the loaded overview and decides when it is wanted. listen_mini_player_wanted
// asks for an overview in ListenState, a player file that belongs to it, a record still in the
// Store, and a screen other than the player page itself. listen_mini_player_draw paints the bar on
// the window's draw list and lays two invisible buttons on it: the wide one opens the player page
// through ls.shown and ls.page, the round one toggles the sound.
bool listen_mini_player_wanted(const ListenState& ls, App& app) {
  if (ls.player_overview.empty() || !sound_has_file()) return false;
  if (!mini_player_holds_overview(ls, app.data_dir, sound_current_file())) return false;
  if (app_current_screen_is(app, "listen") && ls.page == 3) return false;
  return store_get(app.store, "audio", ls.player_overview) != nullptr;
}

// The bar itself is 0.4 em lower than this, which leaves a gap; the 3.4 is repeated in the drawing
// below and has to change with it.
float listen_mini_player_height() { return ui_em(3.4f); }

void listen_mini_player_draw(ListenState& ls, App& app) {
  const json* record = store_get(app.store, "audio", ls.player_overview);
  if (!record) return;
  const ThemeColors& t = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = ui_em(3.4f) - ui_em(0.4f);
  const float font_size = ImGui::GetFontSize();
  // The theme's colours are swapped, text colour for the bar and background colour on it, so it
  // stands out in any theme.
  const ImU32 bar = ui_color_u32(t.text), on_bar = ui_color_u32(t.background);
  dl->AddRectFilled(o, ImVec2(o.x + w, o.y + h), bar, ui_em(0.8f));

  ImGui::PushID("mini");
  ImGui::SetCursorScreenPos(o);
  // Stops h short of the right end, where the round button sits: a bar 400 wide and 48 high opens
  // on its first 352 pixels.
  if (ImGui::InvisibleButton("##open", ImVec2(std::max(1.0f, w - h), h))) {
    ls.shown = ls.player_overview;
    ls.page = 3;
    app_open_screen(app, "listen");
  }

  float x = o.x + ui_em(0.7f);
  const std::string subject = json_get_string(*record, "subject_id");
  if (!subject.empty() && store_get(app.store, "subjects", subject)) {
    ImGui::SetCursorScreenPos(ImVec2(x, o.y + (h - font_size) / 2 - 2));
    ui_badge(ui_subject_short_label(app.store, subject).c_str(), ui_subject_color(app.store, subject), false);
    x = ImGui::GetItemRectMax().x + ui_em(0.5f);
  }
  const float text_end = o.x + w - h - ui_em(0.3f);
  // Keeps the title and the clock from running under the round button.
  dl->PushClipRect(ImVec2(x, o.y), ImVec2(text_end, o.y + h), true);
  {
    TrOwnText own;  // the student's title, and a clock
    ui_push_font(1, 1.0f);
    ui_text_ellipsis(dl, ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, o.y + h / 2 - font_size), text_end, on_bar,
                     json_get_string(*record, "title").c_str());
    ui_pop_font();
    const std::string time = mini_player_time_text(sound_position_ms(), sound_duration_ms());
    dl->AddText(ImVec2(x, o.y + h / 2 + 1), ui_color_u32(ui_mix(t.background, t.text, 0.35f)), time.c_str());
  }
  dl->PopClipRect();

  const ImVec2 c(o.x + w - h / 2, o.y + h / 2);
  const float d = h - ui_em(0.8f);
  dl->AddCircleFilled(c, d / 2, on_bar, 32);
  const char* glyph = icon(sound_is_playing() ? Icon::timer_pause : Icon::timer_start);
  const ImVec2 glyph_size = ImGui::CalcTextSize(glyph);
  dl->AddText(ImVec2(c.x - glyph_size.x / 2, c.y - glyph_size.y / 2), bar, glyph);
  ImGui::SetCursorScreenPos(ImVec2(c.x - d / 2, c.y - d / 2));
  if (ImGui::InvisibleButton("##toggle", ImVec2(std::max(1.0f, d), std::max(1.0f, d)))) sound_toggle();
  ImGui::PopID();
  // The buttons moved the cursor about, so it is set under the bar and the Dummy claims the full
  // width.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + h));
  ImGui::Dummy(ImVec2(w, 0));
}
