// The page's keyboard focus (requests, main action, a lost control, the
// page's own Space) and Escape in the shared modal helper, headless.
#include "ui/focus.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "tests/support/ui_fixture.h"
#include "ui/layout.h"

namespace {

class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test_context_create(ImVec2(800, 600));
    ImGui::GetStyle().FontSizeBase = 16;
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ui_set_narrow(false);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame of a root window and its flattened content region, as the shell draws them.
  void frame(const std::function<void()>& page) {
    // The page runs between ui_focus_content_begin() and ui_focus_content_end(), inside a child
    // flattened for navigation, so keyboard focus moves through its controls as if they stood in
    // the root window.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("root", nullptr, kFixed);
    ImGui::BeginChild("content", ImVec2(0, 0), ImGuiChildFlags_NavFlattened);
    ui_focus_content_begin();
    page();
    ui_focus_content_end();
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
  }
  void frames(int n, const std::function<void()>& page) {
    for (int i = 0; i < n; ++i) frame(page);
  }
  // Queues both halves at once. ImGui's event trickling, left on here, delivers the release a
  // frame after the press, so one frame() shows the press and a further one is needed to let go.
  static void key(ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    ImGui::GetIO().AddKeyEvent(k, false);
  }
  // Buttons A, B and C (B marked as the main action when asked); their ids
  // and presses of the last frame.
  ImGuiID ids[3] = {};
  bool pressed[3] = {};
  bool mark_b = false, draw_b = true;
  void buttons() {
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
      pressed[i] = false;
      // A skipped B counts as not pressed but keeps its old id, so ids[1] still names the lost
      // control.
      if (i == 1 && !draw_b) continue;
      pressed[i] = ImGui::Button(names[i]);
      ids[i] = ImGui::GetItemID();
      if (i == 1 && mark_b) ui_focus_main_action();
    }
  }
  static ImGuiID nav_id() { return GImGui->NavId; }
};

TEST_F(FocusTest, ARequestFocusesTheFirstControlOrTheMainAction) {
  auto page = [&] { buttons(); };
  ui_focus_request();
  frames(2, page);
  EXPECT_EQ(nav_id(), ids[0]);
  mark_b = true;
  ui_focus_request();
  frames(2, page);
  EXPECT_EQ(nav_id(), ids[1]);
  // Another page number asks again; the same one doesn't.
  mark_b = false;
  // `n` is captured by value because the parameter is gone by the time the returned page is drawn.
  auto page_number = [&](int n) {
    return [&, n] {
      ui_focus_page(n);
      buttons();
    };
  };
  frames(3, page_number(7));
  EXPECT_EQ(nav_id(), ids[0]);
  mark_b = true;
  frames(3, page_number(7));
  EXPECT_EQ(nav_id(), ids[0]);
  frames(3, page_number(8));
  EXPECT_EQ(nav_id(), ids[1]);
}

TEST_F(FocusTest, AFocusedControlThatGoesAwayGivesTheFocusBack) {
  auto page = [&] { buttons(); };
  mark_b = true;
  ui_focus_request();
  frames(2, page);
  // Set by hand so the last check can tell that a visible cursor stays visible when the focus
  // passes from B to A.
  GImGui->NavCursorVisible = true;
  ASSERT_EQ(nav_id(), ids[1]);
  draw_b = false;
  frames(3, page);
  EXPECT_EQ(nav_id(), ids[0]);
  EXPECT_TRUE(GImGui->NavCursorVisible);
}

TEST_F(FocusTest, SpaceIsThePagesWhereTheFocusWasPlacedAndTheControlsOnceMoved) {
  bool page_space = false;
  auto page = [&] {
    buttons();
    page_space = ui_page_key_pressed(ImGuiKey_Space);
  };
  // The focus is placed on B by the request, so the first Space belongs to the page and B must
  // stay unpressed. Tab then moves it to C by the user's own act, and the next Space presses C
  // while the page sees nothing.
  mark_b = true;
  ui_focus_request();
  frames(2, page);
  GImGui->NavCursorVisible = true;
  frames(1, page);
  key(ImGuiKey_Space);
  frame(page);
  EXPECT_TRUE(page_space);
  EXPECT_FALSE(pressed[1]) << "the placed control took the page's key as well";
  frames(2, page);
  key(ImGuiKey_Tab);
  frames(3, page);
  ASSERT_EQ(nav_id(), ids[2]);
  key(ImGuiKey_Space);
  frame(page);
  EXPECT_FALSE(page_space);
  EXPECT_TRUE(pressed[2]);
}

TEST_F(FocusTest, EscapeClosesTheDialogButFirstAListOpenOverIt) {
  bool open = false;
  bool combo_open = false;
  bool open_combo = false;
  bool shown = false;
  auto page = [&] {
    // The flag drives the popup: closing the popup while `open` stayed true would bring it back on
    // the next frame. The final checks therefore need the helper to clear the flag as well.
    if (open && !ImGui::IsPopupOpen("Dialog")) ImGui::OpenPopup("Dialog");
    combo_open = false;
    shown = ui_begin_modal("Dialog", &open, ImGuiWindowFlags_AlwaysAutoResize);
    if (shown) {
      // One-shot request: it is cleared at once, otherwise the list would be reopened after Escape
      // closes it.
      if (open_combo) {
        ImGui::OpenPopup("list");
        open_combo = false;
      }
      if (ImGui::BeginPopup("list")) {
        combo_open = true;
        ImGui::Text("row");
        ImGui::EndPopup();
      }
      ImGui::Text("text");
      ImGui::EndPopup();
    }
  };
  open = true;
  frames(3, page);
  ASSERT_TRUE(shown);
  open_combo = true;
  frames(3, page);
  ASSERT_TRUE(combo_open);
  // One Escape closes one level. The first takes the list and leaves the dialog, the second takes
  // the dialog.
  key(ImGuiKey_Escape);
  frames(2, page);
  EXPECT_FALSE(combo_open);
  EXPECT_TRUE(open);
  EXPECT_TRUE(shown);
  key(ImGuiKey_Escape);
  frames(2, page);
  EXPECT_FALSE(open);
  EXPECT_FALSE(shown);
}

}  // namespace
