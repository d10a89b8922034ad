// Navigation around the current screen: the sidebar (wide layout), the top
// bar and the phone menu (compact layout).
#include "app/shell/nav.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ai/activity.h"
#include "app/settings.h"
#include "net/sync.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Carries a click on the top bar's menu button over to app_phone_menu. The button sits inside the
// "topbar" child, whose ID stack differs, so an OpenPopup there would not match the
// BeginPopupModal in app_phone_menu.
bool g_phone_menu_requested = false;

// Settings keeps its registry number while it is drawn at the foot.
size_t settings_index(const App& app) {
  for (size_t i = 0; i < app.screens.size(); ++i)
    if (std::string_view(app.screens[i]->id()) == "settings") return i;
  // The one-past-the-end index says there is no settings screen. The foot checks for it before
  // indexing, and in draw_entry_list it matches no entry, so nothing is left out.
  return app.screens.size();
}

ImDrawList* draw_list() { return ImGui::GetWindowDrawList(); }

// The name ends before name_end (screen x) with "…" when it doesn't fit.
void draw_brand(bool folded, float name_end = FLT_MAX) {
  // Paints through the draw list and leaves the layout cursor where it was, so the callers reserve
  // the row themselves with a Dummy that begins with the same 2.1 em as the mark.
  const ThemeColors& t = ui_theme();
  const float side = ui_em(2.1f);
  ImVec2 p = ImGui::GetCursorScreenPos();
  if (folded) p.x += (ImGui::GetContentRegionAvail().x - side) * 0.5f;
  else p.x += ui_em(0.3f);
  draw_list()->AddRectFilled(p, ImVec2(p.x + side, p.y + side), ui_color_u32(t.accent), ui_em(0.6f));
  const ImVec2 mark = ImGui::CalcTextSize(icon(Icon::brand));
  draw_list()->AddText(ImVec2(p.x + (side - mark.x) * 0.5f, p.y + (side - mark.y) * 0.5f),
                       ui_color_u32(t.on_accent), icon(Icon::brand));
  if (!folded) {
    ImFont* bold = ui_font(2);
    const float size = ImGui::GetFontSize() * 1.22f;
    const char* name = "Vardel Dedur";
    const ImVec2 ts = bold->CalcTextSizeA(size, FLT_MAX, 0.0f, name);
    ui_text_ellipsis(draw_list(), bold, size, ImVec2(p.x + side + ui_em(0.6f), p.y + (side - ts.y) * 0.5f), name_end,
                     ui_color_u32(t.text), name);
  }
}

void horizontal_line(float y, float x0, float x1) {
  draw_list()->AddLine(ImVec2(x0, y), ImVec2(x1, y), ui_color_u32(ui_theme().border), 1.0f);
}

// The entries by group; true when one was clicked.
bool draw_entry_list(App& app, bool folded, bool phone) {
  const size_t settings = settings_index(app);
  const float group_space = phone ? 0.35f : 0.45f;
  const float height = phone ? 2.75f : 2.3f;
  // No row in nav_row has this group, so the first listed entry opens a new group whatever its own
  // is, an empty one included.
  std::string group = "#";
  bool clicked = false;
  for (size_t i = 0; i < app.screens.size(); ++i) {
    Screen& screen = *app.screens[i];
    // The number comes from the place in the registry, so it stays the same when a screen before
    // it is not listed: the screen at index 4 shows Ctrl+5 either way.
    const int number = static_cast<int>(i) + 1;
    if (i == settings || !screen.listed()) continue;
    const NavRow& row = nav_row(screen.id());
    if (group != row.group) {
      group = row.group;
      if (folded) {
        if (number > 1) {
          ImGui::Dummy(ImVec2(0, ui_em(0.45f)));
          const ImVec2 p = ImGui::GetCursorScreenPos();
          horizontal_line(p.y, p.x + ui_em(0.6f), p.x + ImGui::GetContentRegionAvail().x - ui_em(0.6f));
          ImGui::Dummy(ImVec2(0, ui_em(0.45f)));
        }
      } else {
        if (number > 1) ImGui::Dummy(ImVec2(0, ui_em(group_space)));
        if (!group.empty()) {
          ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ui_em(0.75f));
          ui_section_label(group.c_str());
          ImGui::Dummy(ImVec2(0, ui_em(0.1f)));
        }
      }
    }
    // app_nav_entry names its button "nav" for every entry; the screen's id on the ID stack keeps
    // them apart.
    ImGui::PushID(screen.id());
    // With |= the call is made even after an earlier click, so the remaining entries are still
    // drawn in that frame.
    clicked |= app_nav_entry(app, screen, number, folded, height);
    ImGui::PopID();
  }
  return clicked;
}

// The height of a pinned foot below a scrolling list, as measured in the last
// frame; kept per window.
float foot_height(const char* id, float at_least) {
  // Before the first measurement the stored value is 0 and at_least applies. A foot that grows,
  // say when the sync status wraps to another line, is placed by its old height for one frame. The
  // key depends on the current window, so this and remember_foot_height have to be called in the
  // same one.
  return std::max(at_least, ImGui::GetStateStorage()->GetFloat(ImGui::GetID(id), 0.0f));
}

void remember_foot_height(const char* id, float top) {
  ImGui::GetStateStorage()->SetFloat(ImGui::GetID(id), ImGui::GetCursorPosY() - top);
}

void draw_nav_status(App& app) {
  for (auto& screen : app.screens) screen->nav_status(app);
}

// One reading of the sync state, shared by the folded button and the unfolded badge. problem is
// empty unless the device is connected and sync is offline; when it has text, both show it through
// sync_problem_tooltip.
struct SyncLook {
  ImVec4 color;
  const char* icon;
  std::string text;
  std::string problem;  // why the last run failed, under the text in the tooltip
  bool connected;
};

SyncLook sync_look(App& app) {
  const ThemeColors& t = ui_theme();
  SyncLook look;
  look.connected = settings_is_connected(app.settings);
  const SyncState& sync = sync_state(app);
  if (look.connected) {
    if (sync.offline) {
      look.color = t.danger;
      look.icon = icon(Icon::sync_error);
    } else {
      look.color = t.success;
      // The syncing icon is for the first run, while last_sync_ms is still 0. Later runs keep the
      // synced icon, so it doesn't change each time a sync starts.
      look.icon = (sync.running && sync.last_sync_ms == 0) ? icon(Icon::syncing) : icon(Icon::synced);
    }
    look.text = tr_string(sync_short_status(sync));
    look.problem = app_sync_problem_text(sync);
  } else {
    look.color = sync.offline ? t.danger : t.text_muted;
    look.icon = icon(Icon::on_this_device);
    look.text = tr_string("On this device");
  }
  return look;
}

void centre_square_button() {
  const float w = ImGui::GetFrameHeight();
  const float avail = ImGui::GetContentRegionAvail().x;
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
}

// The hover text of the last item: the status, and why the last run failed
// wrapped under it in the danger colour.
void sync_problem_tooltip(const SyncLook& look) {
  // Belongs to the item submitted last, so it has to be called before the next one. EndTooltip may
  // follow only when this returned true.
  if (!ImGui::BeginItemTooltip()) return;
  ImGui::PushTextWrapPos(ui_em(22));
  ImGui::TextUnformatted(look.text.c_str());
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().danger);
  ImGui::TextUnformatted(look.problem.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// The folded sync button (also the top bar's); true for a click while not connected.
bool sync_tool_button(App& app, bool centred) {
  SyncLook look = sync_look(app);
  if (centred) centre_square_button();
  const std::string label = std::string(look.icon) + "##sync";
  // Points into look.text, so look has to live until the button is drawn.
  const char* tooltip = look.connected ? look.text.c_str() : "Saved on this device - log in to sync";
  const bool clicked = ui_tool_button(label.c_str(), look.problem.empty() ? tooltip : nullptr, false, look.color);
  if (!look.problem.empty()) sync_problem_tooltip(look);
  if (clicked && !look.connected) {
    app_open_screen(app, "settings");
    return true;
  }
  return false;
}

// Counted in the language's own plural forms.
std::string ai_request_text(int n) { return tr_count(n, "%d AI request", "%d AI requests"); }

}  // namespace

// Icon and group heading for a screen id; an unknown id gets the fallback row under "More".
// Headings are drawn where the group changes from one listed screen to the next, so screens of one
// group have to stand together in app.screens, or their heading appears twice. The rows are
// static, so the returned reference stays valid.
const NavRow& nav_row(std::string_view id) {
  static const NavRow rows[] = {
      {"dashboard", Icon::dashboard, "Dedur"},
      {"flashcards", Icon::cards, "Dedur"},
      {"quizzes", Icon::quizzes, "Dedur"},
      {"planner", Icon::planner, "Plan"},
      {"calendar", Icon::calendar, "Plan"},
      {"focus", Icon::focus, "Plan"},
      {"stats", Icon::stats, "Plan"},
      {"materials", Icon::books, "Library"},
      {"documents", Icon::documents, "Library"},
      {"listen", Icon::listen, "Library"},
      {"assistant", Icon::assistant, "Library"},
      {"settings", Icon::settings, ""},
      {"ai_activity", Icon::ai_activity, ""},
  };
  static const NavRow fallback = {"", Icon::more, "More"};
  for (const NavRow& row : rows)
    if (id == row.id) return row;
  return fallback;
}

// 0 and below give no badge, 99 gives "99" and 100 gives "99+", so the text is at most three
// characters long.
std::string nav_badge_text(int count) {
  if (count <= 0) return std::string();
  if (count >= 100) return "99+";
  return std::to_string(count);
}

// Folded, the icon has no title beside it, so the tooltip gives the translated title and then the
// shortcut; unfolded, it gives the shortcut alone. Number 3 adds "Ctrl+3"; number 10 has no
// shortcut, which leaves an empty string when unfolded.
std::string nav_shortcut_tooltip(const char* title, int number, bool folded, bool touch) {
  const bool shortcut = number < 10 && !touch;
  if (folded) {
    std::string text = tr_string(title);
    if (shortcut) text += "   Ctrl+" + std::to_string(number);
    return text;
  }
  return shortcut ? "Ctrl+" + std::to_string(number) : std::string();
}

// Switches away from the theme in effect, as app_is_dark reports it, and not from the stored
// light_theme flag. The icon shows the theme a click leads to. follow_system_theme is turned off
// as well, so that the student's choice replaces the system's.
bool app_theme_button(App& app, bool centred) {
  const bool dark = app_is_dark(app);
  if (centred) centre_square_button();
  bool clicked =
      ui_tool_button(icon(dark ? Icon::light_theme : Icon::dark_theme), dark ? "Light theme" : "Dark theme", false);
  if (clicked) {
    app.settings.light_theme = dark;
    app.settings.follow_system_theme = false;
    app_apply_style(app);
    app_save_settings(app);
  }
  return clicked;
}

// One row: an invisible button takes the space and the clicks, and the background, icon, title and
// badge are painted over it through the draw list. A click opens the screen here; the return value
// lets the phone menu close.
bool app_nav_entry(App& app, Screen& screen, int number, bool folded, float height_em) {
  const ThemeColors& t = ui_theme();
  const NavRow& row = nav_row(screen.id());
  const float h = ui_em(height_em);
  const bool active = app_current_screen_is(app, screen.id());
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  // ImGui asserts on an invisible button of zero width, hence at least 1 px.
  const bool clicked = ImGui::InvisibleButton("nav", ImVec2(std::max(w, 1.0f), h), ImGuiButtonFlags_EnableNav);
  const bool hovered = ImGui::IsItemHovered();
  if (active) ui_focus_fallback();
  if (clicked) {
    app_open_screen(app, screen.id());
    ui_focus_request();
  }

  if (hovered) {
    const std::string tip = nav_shortcut_tooltip(screen.title(), number, folded, ui_is_touch());
    // SetItemTooltip waits for ImGui's tooltip delay; SetTooltip shows the shortcut as soon as the
    // pointer is over the row.
    if (folded) {
      if (!tip.empty()) ImGui::SetItemTooltip("%s", tip.c_str());
    } else if (!tip.empty()) {
      ImGui::SetTooltip("%s", tip.c_str());
    }
  }

  const ImVec2 q(p.x + w, p.y + h);
  if (active) draw_list()->AddRectFilled(p, q, ui_color_u32(t.accent_tint), ui_em(0.55f));
  else if (hovered) draw_list()->AddRectFilled(p, q, ui_color_u32(ui_with_alpha(t.text, 0.05f)), ui_em(0.55f));

  const ImVec4 icon_color = active ? t.accent : (hovered ? t.text : t.text_muted);
  const float font_size = ImGui::GetFontSize();
  const ImVec2 icon_size = ImGui::CalcTextSize(icon(row.icon));
  const float icon_x = folded ? p.x + (w - icon_size.x) * 0.5f : p.x + ui_em(0.75f);
  const float icon_y = p.y + (h - font_size) * 0.5f;
  draw_list()->AddText(ImVec2(icon_x, icon_y), ui_color_u32(icon_color), icon(row.icon));

  const std::string badge = nav_badge_text(screen.badge(app));
  ImFont* semibold = ui_font(1);
  const float bsize = font_size * 0.78f;
  const ImVec2 ts = badge.empty() ? ImVec2(0, 0) : semibold->CalcTextSizeA(bsize, FLT_MAX, 0.0f, badge.c_str());

  if (!folded) {
    // A title that doesn't fit before the badge (or the edge) ends in "…".
    const float title_end = badge.empty() ? p.x + w - ui_em(0.5f) : p.x + w - ts.x - ui_em(0.85f) - 6 - ui_em(0.3f);
    ui_text_ellipsis(draw_list(), active ? ui_font(1) : ui_font(0), font_size, ImVec2(p.x + ui_em(2.4f), icon_y),
                     title_end, ui_color_u32(active ? t.text : icon_color), screen.title());
  }

  if (!badge.empty()) {
    const ImVec4 badge_color = screen.badge_is_warning(app) ? t.warning : t.accent;
    if (folded) {
      const float r = std::max(ts.x, ts.y) * 0.5f + 3.0f;
      const ImVec2 c(icon_x + ui_em(1.15f), icon_y + ui_em(0.05f));
      draw_list()->AddCircleFilled(c, r, ui_color_u32(badge_color));
      draw_list()->AddText(semibold, bsize, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), ui_color_u32(t.on_accent),
                           badge.c_str());
    } else {
      const ImVec2 tp(p.x + w - ts.x - ui_em(0.85f), p.y + (h - ts.y) * 0.5f);
      // The pill reaches 6 px past the number on both sides and 2 px above and below. Its
      // rounding, ts.y, is more than half its height; ImGui limits that, which gives round ends.
      const ImVec2 r0(tp.x - 6, tp.y - 2), r1(tp.x + ts.x + 6, tp.y + ts.y + 2);
      if (active) {
        draw_list()->AddRectFilled(r0, r1, ui_color_u32(badge_color), ts.y);
        draw_list()->AddText(semibold, bsize, tp, ui_color_u32(t.on_accent), badge.c_str());
      } else {
        const float alpha = t.light ? 0.14f : 0.2f;
        draw_list()->AddRectFilled(r0, r1, ui_color_u32(ui_with_alpha(badge_color, alpha)), ts.y);
        draw_list()->AddText(semibold, bsize, tp, ui_color_u32(badge_color), badge.c_str());
      }
    }
  }
  return clicked;
}

bool app_ai_activity_indicator(bool folded) {
  const int n = assistant_count_active_jobs();
  if (n <= 0) return false;
  bool clicked = false;
  if (folded) {
    centre_square_button();
    clicked = ui_tool_button(icon(Icon::assistant), "AI activity", true);
  } else {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ui_em(0.3f));
    const std::string label = std::string(icon(Icon::assistant)) + "  " + ai_request_text(n) + "##aiact";
    clicked = ui_ghost_button(label.c_str());
    const std::string status = localai_status_text();
    if (!status.empty()) {
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ui_em(0.75f));
      ui_muted_textf("%s", status.c_str());
    }
  }
  if (clicked) assistant_request_activity_screen();
  return clicked;
}

// True when a click led to the settings screen, which closes the phone menu. This needs a device
// that isn't connected: otherwise the log-in button isn't drawn and the folded button ignores the
// click.
bool app_sync_badge(App& app, bool folded) {
  if (folded) return sync_tool_button(app, true);
  SyncLook look = sync_look(app);
  // The icon lines up with the icon of the log-in button below it.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetStyle().FramePadding.x);
  ImGui::TextColored(look.color, "%s", look.icon);
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  // 0 wraps at the right edge of the window. A long status then takes more lines, and the foot's
  // measured height follows.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(look.text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (!look.problem.empty()) sync_problem_tooltip(look);
  if (!look.connected) {
    static const std::string label = icon_label(Icon::log_in_to_sync, "Log in to sync");
    if (ui_ghost_button(label.c_str())) {
      app_open_screen(app, "settings");
      return true;
    }
  }
  return false;
}

// Empty when sync isn't offline. An ordinary failure gives last_error translated. When the server
// wants a new sign-in, a fixed sentence comes first, and last_error, if there is one, follows as
// it is on the next line.
std::string app_sync_problem_text(const SyncState& sync) {
  if (!sync.offline) return std::string();
  if (!sync.sign_in_again) return tr_string(sync.last_error);
  std::string text = tr_string("The server no longer accepts your sign-in; sign in again.");
  if (!sync.last_error.empty()) text += "\n" + sync.last_error;
  return text;
}

// Top to bottom: brand, scrolling entries, foot. The foot's height from the last frame decides how
// much is left for the entries, and this frame's height is stored for the next.
void app_sidebar(App& app) {
  const ThemeColors& t = ui_theme();
  // Read once at the top: a click on the fold button further down changes the setting, but this
  // frame is finished in the old layout.
  const bool folded = app.settings.sidebar_folded;
  const float width = ui_em(folded ? 4.2f : 14.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(folded ? 0.55f : 0.8f), ui_em(1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, t.surface);
  ImGui::BeginChild("sidebar", ImVec2(width, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImVec2 wp = ImGui::GetWindowPos();
  const ImVec2 ws = ImGui::GetWindowSize();
  draw_list()->AddLine(ImVec2(wp.x + ws.x - 1, wp.y), ImVec2(wp.x + ws.x - 1, wp.y + ws.y), ui_color_u32(t.border),
                       1.0f);

  draw_brand(folded);
  ImGui::Dummy(ImVec2(0, ui_em(2.1f) + ui_em(1.0f)));

  // The entries scroll; Settings and the foot stay pinned at the bottom.
  const float pad_y = ImGui::GetStyle().WindowPadding.y;
  // The y where the foot starts. In a window 800 px high with 1 em = 16 px, unfolded and not yet
  // measured, the foot counts as 9.8 * 16 - 16 = 140.8 px and starts at 800 - 140.8 - 16 = 643.2.
  const float bottom = ws.y - foot_height("##foot", ui_em(folded ? 10.6f : 9.8f) - pad_y) - pad_y;
  const float list_top = ImGui::GetCursorPosY();
  // One item spacing is taken off because ImGui adds it after the child. In a very low window the
  // list keeps the height of one entry.
  ImGui::BeginChild("entries", ImVec2(0, std::max(bottom - list_top - ImGui::GetStyle().ItemSpacing.y, ui_em(2.3f))),
                    ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
  draw_entry_list(app, folded, false);
  if (!folded) draw_nav_status(app);
  app_ai_activity_indicator(folded);
  ImGui::EndChild();

  // Moves down, not up: when the list at its least height already reaches past bottom, the foot
  // follows it instead of covering it.
  if (ImGui::GetCursorPosY() < bottom) ImGui::SetCursorPosY(bottom);
  const float foot_top = ImGui::GetCursorPosY();
  const size_t settings = settings_index(app);
  if (settings < app.screens.size()) {
    ImGui::PushID("settings");
    app_nav_entry(app, *app.screens[settings], static_cast<int>(settings) + 1, folded, 2.3f);
    ImGui::PopID();
  }
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    horizontal_line(p.y + 4, p.x, p.x + ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, ui_em(0.6f)));
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  app_sync_badge(app, folded);
  if (folded) {
    app_theme_button(app, true);
    centre_square_button();
    if (ui_tool_button(icon(Icon::unfold_sidebar), "Show the menu", false)) {
      app.settings.sidebar_folded = false;
      app_save_settings(app);
    }
  } else {
    app_theme_button(app, false);
    ImGui::SameLine();
    if (ui_tool_button(icon(Icon::fold_sidebar), "Fold the menu to icons", false)) {
      app.settings.sidebar_folded = true;
      app_save_settings(app);
    }
  }
  ImGui::PopStyleVar();
  // Has to run before EndChild, while the sidebar is still the current window.
  remember_foot_height("##foot", foot_top);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

void app_top_bar(App& app) {
  const ThemeColors& t = ui_theme();
  const float height = ui_em(3.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, t.surface);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                      ImVec2(ui_em(0.4f), (height - ImGui::GetFrameHeight()) * 0.5f));
  ImGui::BeginChild("topbar", ImVec2(0, height), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // Paired with ui_flow_resume before EndChild, so nothing in between may return early.
  ui_flow_suspend();
  const ImVec2 wp = ImGui::GetWindowPos();
  const ImVec2 ws = ImGui::GetWindowSize();
  horizontal_line(wp.y + ws.y - 1, wp.x, wp.x + ws.x);

  // With no screens, or an index past the end, the bar shows the app's name and ui_set_top_title
  // gets an empty title.
  const bool has_screen = !app.screens.empty() && app.current_screen < app.screens.size();
  const char* title = has_screen ? app.screens[app.current_screen]->title() : "";
  ui_set_top_title(title);

  // Menu button.
  const ImVec2 mp = ImGui::GetCursorScreenPos();
  const ImVec2 msize(ui_em(2.6f), ImGui::GetFrameHeight());
  if (ImGui::InvisibleButton("menu", msize, ImGuiButtonFlags_EnableNav)) g_phone_menu_requested = true;
  ui_focus_fallback();
  const bool menu_hovered = ImGui::IsItemHovered();
  ImGui::SetItemTooltip("%s", tr_string("Menu").c_str());
  if (menu_hovered) {
    draw_list()->AddRectFilled(mp, ImVec2(mp.x + msize.x, mp.y + msize.y),
                               ui_color_u32(ui_with_alpha(t.text, 0.06f)), ui_em(0.5f));
  }
  {
    ImFont* regular = ui_font(0);
    const float size = ImGui::GetFontSize() * 1.12f;
    const ImVec2 gs = regular->CalcTextSizeA(size, FLT_MAX, 0.0f, icon(Icon::menu));
    draw_list()->AddText(regular, size, ImVec2(mp.x + (msize.x - gs.x) * 0.5f, mp.y + (msize.y - gs.y) * 0.5f),
                         ui_color_u32(t.text), icon(Icon::menu));
  }

  ImGui::SameLine(0, ui_em(0.2f));
  ImGui::AlignTextToFramePadding();
  ui_push_font(2, 1.12f);
  ImGui::TextUnformatted(has_screen ? title : "Vardel Dedur");
  ui_pop_font();

  // Right group.
  const int n = assistant_count_active_jobs();
  const int buttons = n > 0 ? 3 : 2;
  const float bw = ImGui::GetFrameHeight();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float group_w = buttons * bw + (buttons - 1) * spacing;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - group_w));
  if (n > 0) {
    const std::string tip = ai_request_text(n);
    if (ui_tool_button(icon(Icon::assistant), tip.c_str(), false, t.accent)) assistant_request_activity_screen();
    const ImVec2 bmax = ImGui::GetItemRectMax();
    const ImVec2 bmin = ImGui::GetItemRectMin();
    const std::string count = std::to_string(n);
    const ImVec2 ts = ImGui::CalcTextSize(count.c_str());
    const float r = std::max(ts.x, ts.y) * 0.5f + ui_em(0.15f);
    // The centre lies 0.6 r in from the button's top right corner, so the circle reaches 0.4 r
    // past it: 4 px for a radius of 10.
    const ImVec2 c(bmax.x - 0.6f * r, bmin.y + 0.6f * r);
    draw_list()->AddCircleFilled(c, r, ui_color_u32(t.accent));
    draw_list()->AddText(ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), IM_COL32_WHITE, count.c_str());
    ImGui::SameLine();
  }
  sync_tool_button(app, false);
  ImGui::SameLine();
  app_theme_button(app, false);

  ui_flow_resume();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

// Draws the menu as a modal along the left edge while its popup is open. Clicks are gathered in
// picked and close, and the popup is closed after everything is drawn, so its last frame is
// complete.
void app_phone_menu(App& app) {
  const ThemeColors& t = ui_theme();
  if (g_phone_menu_requested) {
    g_phone_menu_requested = false;
    ImGui::OpenPopup("##phone_menu");
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  // On a work area 360 px wide with 1 em = 16 px, 84% is 302.4 px and 17 em is 272 px, so the menu
  // takes 272 px and leaves a strip beside it to tap.
  ImGui::SetNextWindowSize(ImVec2(std::min(0.84f * vp->WorkSize.x, ui_em(17.0f)), vp->WorkSize.y));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, t.surface);
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, t.light ? 0.35f : 0.6f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(0.7f), ui_em(0.8f)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  if (ImGui::BeginPopupModal("##phone_menu", nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings)) {
    // ImGui doesn't close a modal on a click outside, so this does. ChildWindows counts the
    // scrolling page list as inside; without it, pressing on an entry there would close the menu
    // before the release that picks it. The tap that opened the menu doesn't close it, since the
    // menu button reacts on release and this tests the press.
    bool close = ImGui::IsKeyPressed(ImGuiKey_Escape, true) ||
                 (ImGui::IsMouseClicked(0) && !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows));
    const ImVec2 wp = ImGui::GetWindowPos();
    const ImVec2 ws = ImGui::GetWindowSize();
    draw_list()->AddLine(ImVec2(wp.x + ws.x - 1, wp.y), ImVec2(wp.x + ws.x - 1, wp.y + ws.y),
                         ui_color_u32(t.border), 1.0f);
    const ImVec2 start = ImGui::GetCursorPos();
    const float pad = ImGui::GetStyle().WindowPadding.x;
    const float fh = ImGui::GetFrameHeight();
    draw_brand(false, wp.x + ws.x - pad - fh - ui_em(0.3f));
    ImGui::SetCursorPos(ImVec2(ws.x - pad - fh, start.y + (ui_em(2.1f) - fh) * 0.5f));
    if (ui_tool_button(icon(Icon::close), "Close the menu", false)) close = true;
    // Back to the start of the row: the brand and the close button share it, and the Dummy then
    // reserves its height plus a gap.
    ImGui::SetCursorPos(start);
    ImGui::Dummy(ImVec2(0, ui_em(2.1f) + ui_em(0.6f)));

    bool picked = false;
    // The pages scroll with a visible scrollbar; Settings and the foot stay pinned.
    const float foot = foot_height("##foot", ui_em(10.4f) - ImGui::GetStyle().WindowPadding.y);
    const float pages_h = ImGui::GetContentRegionAvail().y - foot - ImGui::GetStyle().WindowPadding.y;
    ImGui::BeginChild("pages", ImVec2(0, std::max(pages_h, ui_em(2.75f))), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground);
    picked |= draw_entry_list(app, false, true);
    draw_nav_status(app);
    picked |= app_ai_activity_indicator(false);
    ImGui::EndChild();

    const float foot_top = ImGui::GetCursorPosY();
    const size_t settings = settings_index(app);
    if (settings < app.screens.size()) {
      ImGui::PushID("settings");
      picked |= app_nav_entry(app, *app.screens[settings], static_cast<int>(settings) + 1, false, 2.75f);
      ImGui::PopID();
    }
    const ImVec2 p = ImGui::GetCursorScreenPos();
    horizontal_line(p.y + 4, p.x, p.x + ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, ui_em(0.6f)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
    picked |= app_sync_badge(app, false);
    // Its result isn't added to picked, so the menu stays open after a change of theme.
    app_theme_button(app, false);
    ImGui::PopStyleVar();
    remember_foot_height("##foot", foot_top);

    if (picked || close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Outside the if, because the pushes were made whether or not the popup is open.
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
}
