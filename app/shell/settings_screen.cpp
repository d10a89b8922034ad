// The Settings screen: page switch, main list, inline settings and the
// general pages (goal, focus timer, theme, text size, about).
#include "app/shell/settings_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/shell/nav.h"
#include "app/shell/screens.h"
#include "app/settings.h"
#include "cards/screens/deck_list.h"
#include "net/setup.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Settings::degree is an index into this list, so the order matters: moving or inserting an entry
// would give a stored degree another name. The texts are English and go through tr_string when
// shown.
const char* const kDegreeNames[] = {"Secondary school", "Diploma", "Bachelor's", "Master's", "PhD"};

struct PageInfo {
  int page;
  const char* title;
};
// kSettingsMain has no entry, and settings_screen_draw relies on that: no title means the main
// list. A new page needs an entry here and a case in that function's switch. Without the entry the
// screen falls back to the main list, and without the case just the header is drawn.
constexpr PageInfo kPageTitles[] = {
    {kSettingsAccount, "Your account"},
    {kSettingsGoal, "Daily goal and new cards"},
    {kSettingsFocus, "Focus timer"},
    {kSettingsTheme, "Theme"},
    {kSettingsTextSize, "Text size"},
    {kSettingsBackup, "Back up and restore"},
    {kSettingsDataFolder, "Where your data is kept"},
    {kSettingsAbout, "About the app"},
    {kSettingsAdvanced, "Advanced settings"},
};

// Gives null for the main list and for a number that isn't in the table. The title is still
// English here.
const char* page_title(int page) {
  for (const PageInfo& p : kPageTitles)
    if (p.page == page) return p.title;
  return nullptr;
}

void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

// The first-run setup wizard covers the window from the next frame on.
void reopen_setup(App& app) {
  // Works by changing the wizard's shared state, not by opening a screen. Step 0 makes it start
  // from the beginning even if it was left at a later step; the wizard's other fields are not
  // touched here.
  SetupWizardState& wizard = setup_wizard_state(app);
  wizard.asked_for = true;
  wizard.step = 0;
}

// A negative system_theme means the platform gave no reading. The "Like my phone" choice counts
// only with a reading, so the row text, the chosen option and the theme page all ask here and
// agree.
bool theme_reading_known(const App& app) { return app.platform.system_theme >= 0; }

}  // namespace

void SettingsScreen::draw(App& app) { settings_screen_draw(*this, app); }

// Row texts.

std::string settings_screen_account_title(const Settings& s) {
  // Only the "Guest" fallback is translated; a real account name is shown as it was entered.
  return s.account_name.empty() ? tr_string("Guest") : s.account_name;
}

std::string settings_screen_sync_text(const Settings& s, bool touch) {
  if (settings_is_connected(s)) return tr_string("Signed in, always synced");
  // A tap on a touch screen, a click anywhere else.
  return tr_string(touch ? "On this device only - tap to sign in" : "On this device only - click to sign in");
}

// Joins the parts that are set, with a comma only between two of them. Major "Physics", degree 2
// and year 3 give "Physics, Bachelor's, year 3" in English; with an empty major the text starts at
// the degree, with no comma before it.
std::string settings_screen_major_text(const Settings& s) {
  std::string text = s.major;
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  // Degrees outside 0 to 4, such as -1, are left out instead of reading past the list.
  if (s.degree >= 0 && s.degree < static_cast<int>(std::size(kDegreeNames))) add(tr_string(kDegreeNames[s.degree]));
  if (s.study_year > 0) add(tr_string("year " + std::to_string(s.study_year)));
  return text.empty() ? tr_string("Not set") : text;
}

std::string settings_screen_focus_text(const Settings& s) {
  return tr_string(std::to_string(s.pomo_work) + " min focus, " + std::to_string(s.pomo_short) + " min break");
}

std::string settings_screen_theme_text(const App& app) {
  // If following the system is on but there is no reading, the text falls through to the stored
  // light_theme value.
  if (app.settings.follow_system_theme && theme_reading_known(app)) return tr_string("Like my phone");
  return tr_string(app.settings.light_theme ? "Light" : "Dark");
}

std::string settings_screen_text_size_text(float font_scale) {
  // Adding 0.5 before the cast rounds to the nearest percent, as the cast alone would cut the
  // fraction off. A scale of 0.856 gives 86%, and 1.004 gives 100, which is shown as "Normal".
  const int percent = static_cast<int>(font_scale * 100.0f + 0.5f);
  if (percent == 100) return tr_string("Normal");
  return std::to_string(percent) + "%";
}

// Changes made by the controls.

int settings_screen_week_segment(const Settings& s) {
  if (s.week_start == 5) return 0;
  if (s.week_start == 6) return 1;
  return 2;
}

void settings_screen_choose_week_start(App& app, int segment) {
  const int weekdays[] = {5, 6, 0};  // Saturday, Sunday, Monday (Monday = 0)
  // The clamp keeps the index inside the three entries: -1 would give Saturday and 7 Monday.
  app.settings.week_start = weekdays[std::clamp(segment, 0, 2)];
  app_save_settings(app);
}

// The order counts: the new language is in force before the style is applied, and the save comes
// last, so the file gets the settings as settings_clamp left them. Segments other than 1 mean
// English.
void settings_screen_choose_language(App& app, int segment) {
  app.settings.language = segment == 1 ? "ar" : "en";
  tr_set_language(app.settings.language);
  settings_clamp(app.settings);
  app_apply_style(app);
  app_save_settings(app);
}

// The preset is stored first and then passed through settings_clamp, so the style and the saved
// file both use the value that leaves.
void settings_screen_choose_accent(App& app, int preset) {
  app.settings.accent2 = preset;
  settings_clamp(app.settings);
  app_apply_style(app);
  app_save_settings(app);
}

void settings_screen_set_folded(App& app, bool folded) {
  app.settings.sidebar_folded = folded;
  app_save_settings(app);
}

// Gives 2 only when there is a system reading. Without one the theme page has just rows 0 and 1,
// and an answer of 2 would leave the page without a check mark.
int settings_screen_theme_option(const App& app) {
  if (app.settings.follow_system_theme && theme_reading_known(app)) return 2;
  return app.settings.light_theme ? 0 : 1;
}

void settings_screen_choose_theme(App& app, int option) {
  // Picking light or dark also switches following off. Option 2 doesn't write light_theme here, so
  // that stays as the fallback for when there is no system reading.
  app.settings.follow_system_theme = option == 2;
  if (option == 0 || option == 1) app.settings.light_theme = option == 0;
  settings_clamp(app.settings);
  app_apply_style(app);
  app_save_settings(app);
}

// The sliders have already written into app.settings when this runs, so it has no value to take.
// The goal and focus pages pass false because their numbers don't affect the look; the text size
// page passes true.
void settings_screen_settings_changed(App& app, bool restyle) {
  settings_clamp(app.settings);
  if (restyle) app_apply_style(app);
  app_save_settings(app);
}

void settings_screen_reset_text_size(App& app) {
  app.settings.font_scale = 1.0f;
  app_apply_style(app);
  app_save_settings(app);
}

// Drawing.

void settings_screen_draw(SettingsScreen& screen, App& app) {
  // Runs before the page's controls are drawn, with the page number as this frame began. A page
  // chosen by a click further down is reported on the next frame.
  ui_focus_page(screen.page);
  const char* title = page_title(screen.page);
  // Covers both the main list and an unknown page number: 12, for example, is set back to
  // kSettingsMain, so the screen can't get stuck on a page that doesn't exist.
  if (!title) {
    screen.page = kSettingsMain;
    settings_screen_main(screen, app);
    return;
  }
  // After a press the header has already set the page to the main list. Stopping here leaves the
  // rest of this frame empty, and the list is drawn on the next one.
  if (settings_screen_page_header(screen, title)) return;
  switch (screen.page) {
    case kSettingsAccount: settings_screen_account_page(screen, app); break;
    case kSettingsGoal: settings_screen_goal_page(screen, app); break;
    case kSettingsFocus: settings_screen_focus_page(screen, app); break;
    case kSettingsTheme: settings_screen_theme_page(screen, app); break;
    case kSettingsTextSize: settings_screen_text_size_page(screen, app); break;
    case kSettingsBackup: settings_screen_backup_page(screen, app); break;
    case kSettingsDataFolder: settings_screen_data_folder_page(screen, app); break;
    case kSettingsAbout: settings_screen_about_page(screen, app); break;
    case kSettingsAdvanced: settings_screen_ai_page(screen, app); break;
    default: break;
  }
}

// The back button is handled before the font is pushed, so the early return leaves the font stack
// balanced.
bool settings_screen_page_header(SettingsScreen& screen, const char* title) {
  if (ui_back_button("Settings")) {
    screen.page = kSettingsMain;
    return true;
  }
  ui_push_font(2, 1.4f);
  ui_text(title);
  ui_pop_font();
  ImGui::Spacing();
  return false;
}

void settings_screen_group_label(const char* title) {
  ImGui::Spacing();
  ui_push_font(2, 1.0f);
  ui_text(title);
  ui_pop_font();
}

// One invisible button takes the clicks for the whole row and moves the layout on; the texts and
// the arrow are only painted over it. The button's own label is the same in every row, so id must
// be unique within the surrounding ID scope, or two rows would clash.
bool settings_screen_row(const char* id, const std::string& title, const std::string& subtitle, bool first) {
  ImGui::PushID(id);
  if (!first) ImGui::Separator();
  const ThemeColors& theme = ui_theme();
  const float font = ImGui::GetFontSize();
  // ImGui doesn't accept a button of width 0 and reads a negative width as a distance from the
  // right edge, so a cramped window still gets 1 pixel.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float height = (subtitle.empty() ? font : 2 * font) + ui_em(1);
  // Read before the button is added, because adding it moves the cursor below the row.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##row", ImVec2(width, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(p.x + width, p.y + height);
  // A draw list paints in the order of its calls, so the hover fill has to come before the texts.
  if (ImGui::IsItemHovered()) dl->AddRectFilled(p, end, ui_color_u32(theme.surface_alt), ui_em(0.4f));

  const char* forward_icon = icon(Icon::forward);
  const float forward = ImGui::CalcTextSize(forward_icon).x;
  // Keeps the texts clear of the arrow. The last argument intersects this area with the current
  // one, so a row scrolled partly out of view stays cut off at the window's edge.
  dl->PushClipRect(p, ImVec2(end.x - ui_em(0.6f) - forward, end.y), true);
  const ImVec2 title_pos(p.x + ui_em(0.2f), p.y + ui_em(0.5f));
  const float text_end = end.x - ui_em(0.6f) - forward;
  ImFont* regular = ImGui::GetFont();
  ui_text_ellipsis(dl, regular, font, title_pos, text_end, ui_color_u32(theme.text), title.c_str());
  if (!subtitle.empty()) {
    ui_text_ellipsis(dl, regular, font, ImVec2(title_pos.x, title_pos.y + font + 2), text_end,
                     ui_color_u32(theme.text_muted), subtitle.c_str());
  }
  dl->PopClipRect();
  // Drawn after the clip is popped, since the arrow lies outside the texts' area. It is centred:
  // in a row 48 high with a font size of 16 it starts 16 below the top.
  dl->AddText(ImVec2(end.x - ui_em(0.2f) - forward, p.y + (height - font) * 0.5f), ui_color_u32(theme.text_muted),
              forward_icon);
  ImGui::PopID();
  return clicked;
}

void settings_screen_accent_picker(App& app) {
  const ThemeColors& theme = ui_theme();
  ImGui::AlignTextToFramePadding();
  ui_text("Accent colour");
  ui_text_right(theme.text_muted, ui_accent_name(app.settings.accent2));

  const int n = ui_accent_count();
  const float w = ImGui::GetContentRegionAvail().x;
  // Swatches shrink to fit a narrow card but stop growing at ui_em(2.2), and the gap spreads them
  // over the full width. With 8 presets and a cap of 36, a width of 344 gives swatches of 36 and
  // gaps of (344 - 288) / 7 = 8; a width of 200 gives 25 and no gap.
  const float s = std::min(w / n, ui_em(2.2f));
  const float gap = n > 1 ? (w - n * s) / (n - 1) : 0.0f;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool light = theme.light != 0;
  bool clicked = false;
  for (int i = 0; i < n; ++i) {
    ImGui::PushID(i);
    const ImVec2 at(origin.x + i * (s + gap), origin.y);
    // Placed by hand, because ImGui would otherwise put the next button on a new line.
    ImGui::SetCursorScreenPos(at);
    if (ImGui::InvisibleButton("sw", ImVec2(s, s))) {
      // Stored at once so the test below marks the new swatch in this frame. The clamp, restyle
      // and save wait until the loop is over, so the colours don't change halfway through the
      // drawing.
      app.settings.accent2 = i;
      clicked = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui_accent_name(i));
    const ImVec2 c(at.x + s * 0.5f, at.y + s * 0.5f);
    const ImU32 colour = ui_color_u32(ui_accent_preset_color(i, light));
    float disc;
    // The chosen disc is smaller to leave room for its ring: at a size of 36 the disc's radius is
    // 12.96 and the ring's 17, while the other discs have 15.12.
    if (i == app.settings.accent2) {
      disc = 0.36f * s;
      dl->AddCircle(c, s * 0.5f - 1, ui_color_u32(theme.text), 0, 2.0f);
      dl->AddCircleFilled(c, disc, colour);
      const ImVec2 mark = ImGui::CalcTextSize(icon(Icon::check));
      dl->AddText(ImVec2(c.x - mark.x * 0.5f, c.y - mark.y * 0.5f), ui_color_u32(theme.on_accent), icon(Icon::check));
    } else {
      disc = 0.42f * s;
      dl->AddCircleFilled(c, disc, colour);
    }
    // Preset 0 gets an outline in the dark theme. It uses the radius set above, so it fits the
    // disc whether chosen or not.
    if (i == 0 && !light) dl->AddCircle(c, disc, ui_color_u32(theme.border_strong), 0, 1.0f);
    ImGui::PopID();
  }
  // The swatches were placed by hand, so the cursor is put back at the left edge, one item spacing
  // below them.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + s + ImGui::GetStyle().ItemSpacing.y));
  muted_wrapped("For buttons and tabs. Subject colours stay the same.");
  if (clicked) settings_screen_choose_accent(app, app.settings.accent2);
}

// A clicked row that leads to a page just sets screen.page. The rest of the list is still drawn in
// this frame, which keeps the card calls paired, and settings_screen_draw shows the page on the
// next one.
void settings_screen_main(SettingsScreen& screen, App& app) {
  Settings& s = app.settings;
  ui_page_header(icon(Icon::settings), "Settings", nullptr);

  settings_screen_group_label("Account");
  ui_card_begin("acc");
  // After a failed run: the short status, and why under the row.
  const SyncState& sync = sync_state(app);
  // Asked for only while connected, so a guest gets the usual sync text. An empty text means there
  // is no problem to show.
  const std::string problem = settings_is_connected(s) ? app_sync_problem_text(sync) : std::string();
  const std::string sync_text =
      problem.empty() ? settings_screen_sync_text(s, ui_is_touch()) : tr_string(sync_short_status(sync));
  if (settings_screen_row("acc", settings_screen_account_title(s), sync_text, true)) {
    screen.page = kSettingsAccount;
  }
  if (!problem.empty()) {
    ImGui::Indent(ui_em(0.2f));  // under the row's texts
    ui_text_wrapped_colored(ui_theme().danger, problem.c_str());
    ImGui::Unindent(ui_em(0.2f));
  }
  if (settings_screen_row("setup", tr_string("Subjects, major and exam dates"),
                          tr_string("Run the first-time setup again"), false)) {
    reopen_setup(app);
  }
  ui_card_end();

  settings_screen_group_label("Studying");
  ui_card_begin("study");
  if (settings_screen_row("goal", tr_string("Daily goal"), tr_count(s.daily_goal, "%d minute", "%d minutes"), true)) {
    screen.page = kSettingsGoal;
  }
  // Shares a page with the daily goal row above, as both sliders are on it.
  if (settings_screen_row("new", tr_string("New cards a day"), std::to_string(s.new_per_day), false)) {
    screen.page = kSettingsGoal;
  }
  if (settings_screen_row("focus", tr_string("Focus timer"), settings_screen_focus_text(s), false)) {
    screen.page = kSettingsFocus;
  }
  // The major and degree have no page of their own here; they are changed by running the setup
  // wizard again.
  if (settings_screen_row("major", tr_string("Major and degree"), settings_screen_major_text(s), false)) {
    reopen_setup(app);
  }
  ImGui::Separator();
  ImGui::AlignTextToFramePadding();
  ui_text("Week starts on");
  const char* const days[] = {"Saturday", "Sunday", "Monday"};
  int day = settings_screen_week_segment(s);
  // Takes 6 pixels off before the split in three: 306 available gives segments of 100.
  const float segment = (ImGui::GetContentRegionAvail().x - 6) / 3;
  if (ui_segmented("weekstart", days, 3, &day, segment)) settings_screen_choose_week_start(app, day);
  ui_card_end();

  settings_screen_group_label("Look");
  ui_card_begin("look");
  if (settings_screen_row("theme", tr_string("Theme"), settings_screen_theme_text(app), true)) {
    screen.page = kSettingsTheme;
  }
  ImGui::Separator();
  settings_screen_accent_picker(app);
  if (settings_screen_row("size", tr_string("Text size"), settings_screen_text_size_text(s.font_scale), false)) {
    screen.page = kSettingsTextSize;
  }
  // In a narrow layout the checkbox is left out and the saved choice stays as it is.
  if (!ui_is_narrow()) {
    ImGui::Separator();
    bool folded = s.sidebar_folded;
    if (ui_checkbox("Show the menu as icons only", &folded)) settings_screen_set_folded(app, folded);
  }
  ui_card_end();

  settings_screen_group_label("Language");
  ui_card_begin("lang");
  ImGui::AlignTextToFramePadding();
  ui_text("App language");
  ImGui::SameLine();
  const float seg_w = ui_em(5.5f);
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // Right-aligns the two segments but never moves left of the current position, which would cover
  // the label. With the right edge at 400 and segments of 90 they start at 214; if the label
  // already reaches 250, they start at 250.
  ImGui::SetCursorPosX(std::max(right - 2 * seg_w - 6, ImGui::GetCursorPosX()));
  const char* const languages[] = {"English", "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9"};
  int language = s.language == "ar" ? 1 : 0;
  if (ui_segmented("lang", languages, 2, &language, seg_w)) settings_screen_choose_language(app, language);
  ui_card_end();

  settings_screen_group_label("Your data");
  ui_card_begin("data");
  if (settings_screen_row("backup", tr_string("Back up and restore"), tr_string("A copy of everything, in one file"),
                          true)) {
    screen.page = kSettingsBackup;
  }
  if (settings_screen_row("folder", tr_string("Where your data is kept"), app.data_dir, false)) {
    screen.page = kSettingsDataFolder;
  }
  if (settings_screen_row("plugins", tr_string("Plugins"), tr_string("Extra card tools"), false)) {
    // Leaves this screen: the flashcards screen is opened first, then its state is switched to the
    // plugins. screen.page isn't changed, so Settings comes back on the main list.
    app_open_screen(app, "flashcards");
    cards_show_plugins(app_find_screen<CardsScreen>(app).state);
  }
  if (settings_screen_row("about", tr_string("About the app"), std::string("Vardel Dedur ") + kProgramVersion, false)) {
    screen.page = kSettingsAbout;
  }
  ui_card_end();

  ImGui::Spacing();
  if (ui_ghost_button("Advanced settings")) screen.page = kSettingsAdvanced;
}

// General pages.

void settings_screen_goal_page(SettingsScreen&, App& app) {
  Settings& s = app.settings;
  ui_card_begin("study");
  // Gathers the result of both sliders so there is one save at most per frame. The |= operator
  // still calls the slider when changed is already true; a short-circuiting || would skip drawing
  // it.
  bool changed = false;
  ui_text("Daily goal");
  muted_wrapped("Minutes of study a day. Reaching it lights today's flame.");
  ImGui::SetNextItemWidth(-1);
  changed |= ui_slider_int("##goal", &s.daily_goal, 10, 600, "%d min");
  ImGui::Spacing();
  ui_text("New cards a day");
  muted_wrapped("For decks using the first options preset. Each deck's own limits are in Cards > a deck > Options.");
  ImGui::SetNextItemWidth(-1);
  changed |= ui_slider_int("##new", &s.new_per_day, 0, 200, "%d");
  if (changed) settings_screen_settings_changed(app, false);
  ui_card_end();
}

void settings_screen_focus_page(SettingsScreen&, App& app) {
  Settings& s = app.settings;
  ui_card_begin("focus");
  muted_wrapped("The lengths of the focus timer's Custom mode.");
  struct Slider {
    const char* label;
    const char* id;
    int* value;
    int min, max;
    const char* format;
  };
  // Rebuilt on each call, with pointers straight into app.settings, so a moved slider changes the
  // setting itself before the clamp and save below.
  const Slider sliders[] = {
      {"Focus block", "##work", &s.pomo_work, 5, 120, "%d min"},
      {"Short break", "##short", &s.pomo_short, 1, 30, "%d min"},
      {"Long break", "##long", &s.pomo_long, 5, 60, "%d min"},
      {"Long break every", "##every", &s.pomo_long_every, 2, 8, "%d focus blocks"},
  };
  bool changed = false;
  for (const Slider& sl : sliders) {
    ui_text(sl.label);
    ImGui::SetNextItemWidth(-1);
    changed |= ui_slider_int(sl.id, sl.value, sl.min, sl.max, sl.format);
  }
  if (changed) settings_screen_settings_changed(app, false);
  ImGui::Spacing();
  // Static, so the label is built on the first draw of this page and reused after that.
  static const std::string more_label = icon_label(Icon::focus, "More focus options (breaks, sounds, the guard)");
  if (ui_ghost_button(more_label.c_str())) {
    app_open_screen(app, "focus");
  }
  ui_card_end();
}

void settings_screen_theme_page(SettingsScreen&, App& app) {
  // The order is the option number used by settings_screen_theme_option and
  // settings_screen_choose_theme, because the loop index is passed on as it is. The system choice
  // must stay last, as the count drops it when there is no reading.
  static const std::string labels[] = {
      icon_label(Icon::light_theme, "Light"),
      icon_label(Icon::dark_theme, "Dark"),
      icon_label(Icon::system_theme, "Like my phone"),
  };
  const bool known = theme_reading_known(app);
  const int chosen = settings_screen_theme_option(app);
  const int count = known ? 3 : 2;
  ui_card_begin("theme");
  for (int i = 0; i < count; ++i) {
    if (i > 0) ImGui::Separator();
    ImGui::PushID(i);
    // Centres the label in a row as tall as a normal control. It is popped right after the
    // Selectable, so nothing else is aligned this way.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0, 0.5f));
    const bool clicked = ImGui::Selectable(labels[i].c_str(), false, 0, ImVec2(0, ImGui::GetFrameHeight()));
    ImGui::PopStyleVar();
    // chosen was read before the loop, so after a click the mark moves on the next frame. The
    // rectangle calls below refer to the last item added, so no other item may come between the
    // Selectable and them.
    if (i == chosen) {
      // Right-aligned on the option's line, centred in its height.
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      const ImVec2 mark = ImGui::CalcTextSize(icon(Icon::check));
      ImGui::GetWindowDrawList()->AddText(ImVec2(max.x - mark.x, (min.y + max.y - mark.y) * 0.5f),
                                          ui_color_u32(ui_theme().text), icon(Icon::check));
    }
    if (clicked) settings_screen_choose_theme(app, i);
    ImGui::PopID();
  }
  ui_card_end();
  if (!known) muted_wrapped("This device doesn't say whether it's in light or dark mode.");
}

void settings_screen_text_size_page(SettingsScreen&, App& app) {
  ui_card_begin("size");
  ImGui::SetNextItemWidth(-1);
  // Restyles and saves on each frame in which the slider reports a change, so the text follows the
  // drag. The limits match 80% and 160% in the main list's row.
  if (ui_slider_float("##size", &app.settings.font_scale, 0.8f, 1.6f, "%.2fx")) {
    settings_screen_settings_changed(app, true);
  }
  if (ui_ghost_button("Back to normal")) settings_screen_reset_text_size(app);
  ImGui::Spacing();
  // A sample sentence for judging the chosen size.
  ui_text_ex("The quick review: current is the charge passing a point each second.", nullptr, true);
  ui_card_end();
}

void settings_screen_about_page(SettingsScreen&, App& app) {
  ui_card_begin("about");
  ui_push_font(2, 1.0f);
  ui_textf("Vardel Dedur %s", kProgramVersion);
  ui_pop_font();
  muted_wrapped("Secure connections (HTTPS): on");
  // Kept in a named string because muted_wrapped takes a plain pointer, which has to stay valid
  // during the call.
  const std::string device = tr_string("Device:") + " " + app.settings.device_id;
  muted_wrapped(device.c_str());
  ImGui::Spacing();
  std::string notice;
  // Writes its text into notice; the second argument is true when the app is in Arabic.
  copyright_line(notice, tr_language() == "ar");
  muted_wrapped(notice.c_str());
  ui_card_end();
}
