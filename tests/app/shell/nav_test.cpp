/*
 * Checks the navigation helpers of the app shell: badge and tooltip text, the grouping of screens,
 * the theme switch, and how sync failures are worded and coloured. The text checks run tables of
 * inputs through a function and need no UI context. The theme and badge checks make a real ImGui
 * context without a window, run whole frames by hand, then read back item positions or vertex
 * colours. Those two destroy their context themselves, while the language is shared global state
 * that is put back after use.
 */
#include "app/shell/nav.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/shell/screens.h"
#include "net/sync.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "support/test_support.h"

namespace {

// A UI context with no window, its glyphs added on demand.
ImGuiIO& nav_context() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // With no ini path ImGui neither loads nor saves window layout, so one run cannot affect the
  // next.
  io.IniFilename = nullptr;
  // No platform backend fills this in, and NewFrame asserts on the negative default size.
  io.DisplaySize = ImVec2(800, 600);
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  return io;
}

TEST(Nav, BadgeText) {
  // Zero and negative counts give an empty badge; 99 is the last count shown as itself, and from
  // 100 on the text stays "99+".
  const std::pair<int, const char*> cases[] = {{-3, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {1000, "99+"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(nav_badge_text(count), text) << count;
}

TEST(Nav, ShortcutHints) {
  struct Case {
    int number;
    bool folded, touch;
    const char* tooltip;
  };
  // The shortcut is shown for 3 and 9 but not for 10 or 12, and touch drops it. Folding adds the
  // name in front, so number 3 gives "Quizzes   Ctrl+3" with a keyboard and plain "Quizzes" on
  // touch.
  const Case cases[] = {
      {3, false, false, "Ctrl+3"},      {9, false, false, "Ctrl+9"},
      {10, false, false, ""},           {12, false, false, ""},
      {3, false, true, ""},             {3, true, false, "Quizzes   Ctrl+3"},
      {3, true, true, "Quizzes"},       {12, true, false, "Quizzes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nav_shortcut_tooltip("Quizzes", c.number, c.folded, c.touch), c.tooltip)
        << c.number << c.folded << c.touch;
  }
}

TEST(Nav, RowsGroupEveryRegisteredScreen) {
  App app;
  app_register_screens(app);
  // Entries follow registration order, one per screen, so adding or moving a screen means changing
  // this table at the same position.
  const char* const groups[] = {"Dedur", "Dedur",   "Dedur",   "Plan",    "Plan", "Plan", "Plan",
                                "Library", "Library", "Library", "Library", "",     ""};
  for (size_t i = 0; i < app.screens.size(); ++i) {
    const NavRow& row = nav_row(app.screens[i]->id());
    EXPECT_STREQ(row.id, app.screens[i]->id());
    EXPECT_STREQ(row.group, groups[i]) << row.id;
  }
  EXPECT_STREQ(nav_row("nothing-like-it").group, "More");
  EXPECT_EQ(nav_row("nothing-like-it").icon, Icon::more);
}

// Clicking the theme switch fixes the opposite of the theme in force and stops
// following the system.
TEST(Nav, ThemeSwitchFlipsTheThemeInForce) {
  TempDir dir;
  ImGuiIO& io = nav_context();
  App app;
  app.settings_path = dir.file("settings.json");
  app.settings.follow_system_theme = true;
  // The stored choice disagrees with the dark system on purpose. Flipping the stored value would
  // give false, whereas flipping the theme in force gives true, which is what is expected below.
  app.settings.light_theme = true;
  app.platform.system_theme = 1;  // the system is dark, and followed
  app_apply_style(app);
  ASSERT_TRUE(app_is_dark(app));

  ImVec2 centre;
  bool clicked = false;
  auto frame = [&] {
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("t");
    // The result is accumulated because a click is reported in a single frame, and a later frame
    // would otherwise overwrite it.
    clicked |= app_theme_button(app, false);
    // The item rectangle belongs to the last item submitted, so it must be read straight after the
    // button.
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
    ImGui::Render();
  };
  // The first frame only finds out where the button lies; hover, press and release then get a
  // frame each, so ImGui sees them as separate steps.
  frame();
  io.AddMousePosEvent(centre.x, centre.y);
  frame();
  io.AddMouseButtonEvent(0, true);
  frame();
  io.AddMouseButtonEvent(0, false);
  frame();
  ImGui::DestroyContext();

  EXPECT_TRUE(clicked);
  EXPECT_TRUE(app.settings.light_theme);
  EXPECT_FALSE(app.settings.follow_system_theme);
  EXPECT_FALSE(app_is_dark(app));
  // Reading the file back shows that the click also saved the settings. The match depends on the
  // exact spacing after the colon.
  EXPECT_NE(read_file_raw(app.settings_path).find("\"follow_system_theme\": false"), std::string::npos);
}

// Why the last run failed, as the sync indicator's tooltip and Settings show
// it: a refused sign-in says to sign in again, with the server's own words.
TEST(Nav, SyncProblemText) {
  struct Case {
    const char* name;
    bool offline, sign_in_again;
    const char* error;
    const char* english;
    const char* arabic;
  };
  // A run that is not offline gives no text, even with an error and the sign-in flag set. In
  // Arabic the server's own words stay untranslated on the second line, while the client's
  // messages are translated and the 502 is kept.
  const Case cases[] = {
      {"a good run", false, false, "", "", ""},
      {"a running retry", false, true, "Token expired.", "", ""},
      {"401 with the server's words", true, true, "Token expired, sign in again.",
       "The server no longer accepts your sign-in; sign in again.\nToken expired, sign in again.",
       "لم يعد الخادم يقبل تسجيل دخولك؛ سجّل الدخول مرة أخرى.\nToken expired, sign in again."},
      {"401 without", true, true, "", "The server no longer accepts your sign-in; sign in again.",
       "لم يعد الخادم يقبل تسجيل دخولك؛ سجّل الدخول مرة أخرى."},
      {"the client's own text", true, false, "Unexpected reply from the server.", "Unexpected reply from the server.",
       "ردّ غير متوقع من الخادم."},
      {"an HTTP status", true, false, "Server replied HTTP 502", "Server replied HTTP 502", "ردّ الخادم برمز HTTP 502"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncState sync;
    sync.offline = c.offline;
    sync.sign_in_again = c.sign_in_again;
    sync.last_error = c.error;
    EXPECT_EQ(app_sync_problem_text(sync), c.english);
    tr_set_language("ar");
    EXPECT_EQ(app_sync_problem_text(sync), c.arabic);
    // The language outlives the iteration, so English is restored for the next case and for later
    // tests.
    tr_set_language("en");
  }
}

// The folded sync badge shows a failed sync in the danger colour, a good one in
// the success colour, whatever the tool button's own muted look.
TEST(Nav, FoldedSyncBadgeTakesTheColourOfTheSyncState) {
  nav_context();
  App app;
  app.settings.server_url = "https://example.test";
  app.settings.token = "t";
  app_apply_style(app);
  auto icon_colour_present = [&](const ImVec4& colour) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("t");
    app_sync_badge(app, true);
    const ImDrawList* dl = ImGui::GetWindowDrawList();
    bool found = false;
    // Vertices store packed 32-bit colours, so the theme colour is converted the same way and must
    // match exactly, alpha included.
    for (const ImDrawVert& v : dl->VtxBuffer) found |= v.col == ImGui::ColorConvertFloat4ToU32(colour);
    ImGui::End();
    ImGui::Render();
    return found;
  };
  sync_state(app).offline = true;
  EXPECT_TRUE(icon_colour_present(ui_theme().danger));
  sync_state(app).offline = false;
  EXPECT_TRUE(icon_colour_present(ui_theme().success));
  // Each call draws a fresh frame, so no vertices remain from the failed state and the danger
  // colour must be gone.
  EXPECT_FALSE(icon_colour_present(ui_theme().danger));
  ImGui::DestroyContext();
}

}  // namespace
