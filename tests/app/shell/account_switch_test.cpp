// The question asked when a sign-in goes to another account than the one the
// data last synced with.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "net/sync.h"
#include "support/rtl_hooks_reset.h"
#include "support/ui_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"

namespace {

// Each test starts with the question already pending, as if omar had signed in while the data
// still belongs to salma.
class AccountSwitch : public Gui {
 protected:
  App app;
  // Declared after app because members are initialised in order and this reference is taken from
  // app.
  SyncState& sync = sync_state(app);

  void SetUp() override {
    Gui::SetUp();
    // No server address: the sync after a "yes" has nowhere to go.
    app.settings.data_account_server = "http://127.0.0.1:8000";
    app.settings.data_account_name = "salma";
    // Setting these fields by hand raises the question without any sign-in traffic.
    sync.switch_pending = true;
    sync.switch_reply = AuthReply{true, "", "tok-omar", "omar"};
    sync.switch_from = "salma";
  }
  void TearDown() override {
    // Undone here rather than in the test, so that an ASSERT that returns early can't leave the
    // watch or the hooks on for the next test.
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
  void draw() { frame([&] { app_account_switch_dialog(app); }); }
  // The topmost open popup, or null when none is open.
  ImGuiWindow* dialog() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
  }
};

TEST_F(AccountSwitch, EveryTextHasAnArabicEntry) {
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int i = 0; i < 3; ++i) draw();
  ASSERT_NE(dialog(), nullptr);
  std::vector<std::string> misses;
  // "Debug" is the title of ImGui's own fallback window, not a text of the dialog.
  for (const std::string& m : tr_take_misses())
    if (m != "salma" && m != "omar" && m != "Debug") misses.push_back(m);  // the names are the student's
  EXPECT_EQ(misses, std::vector<std::string>{});
}

TEST_F(AccountSwitch, AddMyDataSignsInAndCloses) {
  draw();
  draw();
  ImGuiWindow* window = dialog();
  ASSERT_NE(window, nullptr);
  // The one accent-coloured button.
  const Extent button = extent_of(u32(ui_theme().accent), window->DrawList);
  ASSERT_GT(button.count, 0);
  // Clicks the middle of everything drawn in the accent colour, so a second accent-coloured shape
  // would move the click off the button.
  click(ImVec2((button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2), [&] { app_account_switch_dialog(app); });
  EXPECT_FALSE(sync.switch_pending);
  EXPECT_EQ(app.settings.token, "tok-omar");
  EXPECT_EQ(app.settings.data_account_name, "omar");
  ASSERT_FALSE(app.toasts.items.empty());
  EXPECT_EQ(app.toasts.items.back().text, "Welcome, omar");
  draw();
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(AccountSwitch, EscapeSaysNo) {
  draw();
  draw();
  // Press and release go to separate frames, so that the dialog sees the key held for one whole
  // frame.
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  draw();
  EXPECT_FALSE(sync.switch_pending);
  EXPECT_EQ(app.settings.token, "");
  EXPECT_EQ(app.settings.data_account_name, "salma");
  ASSERT_FALSE(app.toasts.items.empty());
  EXPECT_EQ(app.toasts.items.back().text, "Not signed in. Your data stays on this device.");
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
