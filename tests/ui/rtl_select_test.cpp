/*
 * Drives text selection through whole ImGui frames and checks which runs are captured, which run a
 * press picks and what the selection bar's buttons do. A test passes `frame` a body that adds runs
 * to the window "w"; the selection step then reads those runs, handles the mouse and draws the
 * bar. Runs last one frame, so a body has to add them again for as long as the selection should
 * live. Selection state outlasts the ImGui context of a test, and results are read back through
 * `g_clipboard` or the read-aloud callback.
 */
#include "ui/rtl_select.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ui_fixture.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"

namespace {

// Stands in for the system clipboard. It lives at namespace scope because ImGui takes plain
// function pointers, so the lambdas set in SetUp cannot capture anything.
std::string g_clipboard;

class RtlSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl_set_direction(false);
    ImFont* font = ui_test_context_create(ImVec2(800, 600));
    ui_set_fonts(font, nullptr, nullptr);
    ui_apply_theme(true, 2);
    ui_set_touch(false);
    ImGuiIO& io = ImGui::GetIO();
    // With trickling on, ImGui may spread queued events over several frames. Off, the next
    // NewFrame applies everything queued, so a test knows which frame sees a move or a button
    // change.
    io.ConfigInputTrickleEventQueue = false;
    ImGuiPlatformIO& pio = ImGui::GetPlatformIO();
    g_clipboard.clear();
    pio.Platform_GetClipboardTextFn = [](ImGuiContext*) { return g_clipboard.c_str(); };
    pio.Platform_SetClipboardTextFn = [](ImGuiContext*, const char* text) { g_clipboard = text; };
    // A selection left by an earlier test ends when its runs are gone.
    for (int i = 0; i < 4; ++i) frame([] {});
    // Four empty frames are the fewest that work: the "runs gone" case of SelectionEnds finds the
    // selection still active after three and ended after the fourth.
    ASSERT_FALSE(rtl_selection_active());
  }
  void TearDown() override {
    // The callback set by BarBelowNearTheTopAndReadAloud refers to a local string of that test,
    // which no longer exists here, so it must not stay registered.
    rtl_set_read_aloud_action(nullptr);
    ui_set_touch(false);
    ImGui::DestroyContext();
  }


 public:
  // One frame as the per-frame work runs it: capture begins, `body` draws
  // in the window "w", then the selection gestures and overlay.
  void frame(const std::function<void()>& body) {
    // Empties the run list and lifts any suspension left over, so it has to come before the body
    // adds its runs.
    rtl_capture_frame_begin();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    // The window covers the whole display from (0, 0), so test coordinates are screen coordinates.
    // The no-bring-to-front flag keeps a click in "w" from raising it over the selection bar.
    ImGui::Begin("w", nullptr, kFixed | ImGuiWindowFlags_NoBringToFrontOnFocus);
    body();
    ImGui::End();
    // Runs after End, when the body's runs are complete, and before Render, because the bar is
    // itself an ImGui window of this frame.
    rtl_text_selection(ui_is_touch());
    ImGui::Render();
  }
  // Takes three frames: move, button down, button up. The move gets its own frame so that hovering
  // is settled before the button goes down. Like `frame` this is public, because SelectionEnds
  // calls both through an RtlSelect reference, which C++ forbids a derived test class for
  // protected members.
  void press(int button, ImVec2 p, const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(p.x, p.y);
    frame(body);
    io.AddMouseButtonEvent(button, true);
    frame(body);
    io.AddMouseButtonEvent(button, false);
    frame(body);
  }

 protected:
  // Centre of the n-th button of the selection bar.
  static ImVec2 bar_button(const std::vector<const char*>& labels, size_t n) {
    // The bar must have been drawn by an earlier frame, since the lookup finds existing windows
    // and the position comes from their last layout.
    ImGuiWindow* bar = ImGui::FindWindowByName("##textsel_bar");
    EXPECT_NE(bar, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    float x = bar->DC.CursorStartPos.x;
    // Each button before the n-th takes its text width, the padding on both sides and a gap of 0.1
    // em. For n = 1 with "Copy" first, that is the width of "Copy" plus padding and gap; the label
    // of the n-th button itself is not read. The result lies 4 pixels inside that button's top
    // left corner.
    for (size_t i = 0; i < n; ++i) x += ImGui::CalcTextSize(labels[i]).x + 2 * style.FramePadding.x + ui_em(0.1f);
    return ImVec2(x + 4, bar->DC.CursorStartPos.y + 4);
  }
  // Meaningful only inside a frame body, while "w" is the current window.
  static ImDrawList* w_list() { return ImGui::GetWindowDrawList(); }

  // Three runs of the window: two on one row (tops 3 pixels apart), one below.
  static void three_runs() {
    // Added before "Hello" although it stands to the right of it, so copied text in the right
    // order cannot come from the order of adding.
    rtl_capture_add(w_list(), ImVec4(200, 303, 260, 319), "world");
    rtl_capture_add(w_list(), ImVec4(100, 300, 180, 316), "Hello");
    rtl_capture_add(w_list(), ImVec4(100, 340, 180, 356), "Next line");
  }
};

TEST_F(RtlSelect, CaptureCleansMeasuresAndClipsRuns) {
  frame([] {
    EXPECT_EQ(rtl_capture_hook, &rtl_capture_text);
    ImDrawList* dl = w_list();
    const ImVec4 all(0, 0, 800, 600);
    struct Case {
      const char* text;
      const char* stored;  // nullptr: not captured
    } cases[] = {
        {"\xEE\x86\xA0  Add card", "Add card"},        // icon glyph dropped, trimmed
        {"Save##settings", "Save"},                    // hidden id cut off
        {"\xEF\xA3\xBF\tTab\n", "Tab"},                // U+F8FF is an icon too
        {"\xEF\xA4\x80x", "\xEF\xA4\x80x"},            // U+F900 is not
        {" \t\n", nullptr},
        {"##only_id", nullptr},
    };
    for (const Case& c : cases) {
      const size_t before = rtl_captured_texts().size();
      rtl_capture_text(dl, 13, ImVec2(10, 10), 0, all, c.text, nullptr);
      if (!c.stored) {
        EXPECT_EQ(rtl_captured_texts().size(), before) << c.text;
      } else {
        // A failing ASSERT returns from this lambda only; `frame` still reaches End and Render, so
        // ImGui's Begin/End pairs stay balanced.
        ASSERT_EQ(rtl_captured_texts().size(), before + 1) << c.text;
        EXPECT_EQ(rtl_captured_texts().back().text, c.stored);
      }
    }
    // Rectangle: the measured size from the position, cut to the clip.
    const ImVec2 size = ImGui::CalcTextSize("Hello");
    rtl_capture_text(dl, 13, ImVec2(50, 20), -1, all, "Hello", nullptr);
    ImVec4 r = rtl_captured_texts().back().rect;
    EXPECT_FLOAT_EQ(r.x, 50);
    EXPECT_FLOAT_EQ(r.z, 50 + size.x);
    EXPECT_FLOAT_EQ(r.w, 20 + size.y);
    // The clip from x 60 to 70 lies inside the text, which starts at 50, so both sides are cut.
    rtl_capture_text(dl, 13, ImVec2(50, 20), 0, ImVec4(60, 0, 70, 600), "Hello", nullptr);
    r = rtl_captured_texts().back().rect;
    EXPECT_FLOAT_EQ(r.x, 60);
    EXPECT_FLOAT_EQ(r.z, 70);

    // Not captured: clipped away, no draw list, the foreground list.
    const size_t n = rtl_captured_texts().size();
    rtl_capture_text(dl, 13, ImVec2(50, 20), 0, ImVec4(0, 400, 800, 600), "Hello", nullptr);
    rtl_capture_text(nullptr, 13, ImVec2(50, 20), 0, all, "Hello", nullptr);
    rtl_capture_text(ImGui::GetForegroundDrawList(), 13, ImVec2(50, 20), 0, all, "Hello", nullptr);
    EXPECT_EQ(rtl_captured_texts().size(), n);
  });
}

// The cap of 4,000 runs counts only runs with something visible.
TEST_F(RtlSelect, HiddenRunsDoNotUseUpTheCap) {
  frame([] {
    ImDrawList* dl = w_list();
    const ImVec4 all(0, 0, 800, 600);
    const ImVec4 none(0, 400, 800, 600);  // everything at y 20 is clipped away
    // More hidden runs than the cap allows: if they counted, "shown" would be refused.
    for (int i = 0; i < 5000; ++i) rtl_capture_text(dl, 13, ImVec2(10, 20), 0, none, "hidden", nullptr);
    rtl_capture_text(dl, 13, ImVec2(10, 20), 0, all, "shown", nullptr);
    ASSERT_EQ(rtl_captured_texts().size(), 1u);
    EXPECT_EQ(rtl_captured_texts()[0].text, "shown");
    // One run is already there, so 4100 more would make 4101. A run is still accepted while the
    // list holds 4000, which gives 4001, and the last 100 are dropped.
    for (int i = 0; i < 4100; ++i) rtl_capture_text(dl, 13, ImVec2(10, 20), 0, all, "many", nullptr);
    EXPECT_EQ(rtl_captured_texts().size(), 4001u);
  });
}

TEST_F(RtlSelect, SuspensionDepthNeverGoesBelowZero) {
  frame([] {
    ImDrawList* dl = w_list();
    const ImVec4 all(0, 0, 800, 600);
    auto captured = [&] {
      const size_t n = rtl_captured_texts().size();
      rtl_capture_text(dl, 13, ImVec2(10, 10), 0, all, "x", nullptr);
      return rtl_captured_texts().size() > n;
    };
    // The depth goes 1, 2, 1, so capture is still off; the next -1 brings it to 0 and turns
    // capture on.
    rtl_capture_suspend(+1);
    rtl_capture_suspend(+1);
    rtl_capture_suspend(-1);
    EXPECT_FALSE(captured());
    rtl_capture_suspend(-1);
    EXPECT_TRUE(captured());
    // From depth 0 this has to stay at 0, so that the following +1 gives 1 and suspends. Without
    // the floor the depth would be -4 there.
    rtl_capture_suspend(-5);
    rtl_capture_suspend(+1);
    EXPECT_FALSE(captured());
    // A keep-LTR region (a text field) suspends capture and excludes its frame.
    rtl_capture_suspend(-1);
    rtl_keep_ltr_begin();
    EXPECT_FALSE(captured());
    rtl_keep_ltr_end(ImVec2(0, 0), ImVec2(30, 30));
    EXPECT_TRUE(captured());
    // The runs captured above start at (10, 10) and lie under this point, so it is the excluded
    // frame that makes the call fail. The same point succeeds in the next frame below.
    EXPECT_FALSE(rtl_select_at(ImVec2(12, 12)));  // inside the excluded frame
  });
  // A new frame starts with nothing suspended, captured or excluded.
  rtl_capture_suspend(+1);
  frame([] {
    EXPECT_TRUE(rtl_captured_texts().empty());
    rtl_capture_text(w_list(), 13, ImVec2(10, 10), 0, ImVec4(0, 0, 800, 600), "x", nullptr);
    EXPECT_EQ(rtl_captured_texts().size(), 1u);
    EXPECT_TRUE(rtl_select_at(ImVec2(12, 12)));
  });
}

TEST_F(RtlSelect, CaptureStopsAfter4001Runs) {
  frame([] {
    for (int i = 0; i < 4000; ++i) rtl_capture_add(w_list(), ImVec4(0, 0, 1, 1), "r");
    const ImVec4 all(0, 0, 800, 600);
    rtl_capture_text(w_list(), 13, ImVec2(10, 10), 0, all, "4001st", nullptr);
    rtl_capture_text(w_list(), 13, ImVec2(10, 10), 0, all, "4002nd", nullptr);
    ASSERT_EQ(rtl_captured_texts().size(), 4001u);
    EXPECT_EQ(rtl_captured_texts().back().text, "4001st");
  });
}

TEST_F(RtlSelect, SelectAtPrefersTheHoveredWindowsLastRun) {
  frame([] {
    // rtl_capture_add accepts the foreground list, although rtl_capture_text refuses it. All four
    // runs share one rectangle, which leaves the list and the order to decide.
    ImDrawList* other = ImGui::GetForegroundDrawList();  // stands for another window's list
    rtl_capture_add(other, ImVec4(10, 10, 100, 30), "first");
    rtl_capture_add(w_list(), ImVec4(10, 10, 100, 30), "second");
    rtl_capture_add(w_list(), ImVec4(10, 10, 100, 30), "third");
    rtl_capture_add(other, ImVec4(10, 10, 100, 30), "fourth");
    // Overrides what NewFrame worked out from the mouse; the next NewFrame sets it afresh.
    GImGui->HoveredWindow = nullptr;
    EXPECT_FALSE(rtl_select_at(ImVec2(101, 20)));
    EXPECT_FALSE(rtl_selection_active());
    EXPECT_TRUE(rtl_select_at(ImVec2(100, 30)));  // bounds included
  });
  // Without a hovered window: the first match.
  g_clipboard.clear();
  // rtl_select_at does not tell which run it took, so the test presses Copy on the bar drawn by
  // the frame above and looks at the clipboard.
  ImVec2 copy = bar_button({"Copy"}, 0);
  press(0, copy, [] {
    rtl_capture_add(ImGui::GetForegroundDrawList(), ImVec4(10, 10, 100, 30), "first");
  });
  EXPECT_EQ(g_clipboard, "first");

  frame([] {
    rtl_capture_add(ImGui::GetForegroundDrawList(), ImVec4(10, 10, 100, 30), "first");
    rtl_capture_add(w_list(), ImVec4(10, 10, 100, 30), "second");
    rtl_capture_add(w_list(), ImVec4(10, 10, 100, 30), "third");
    // Now the runs in the list of "w" win over "first", and of those two the later one, "third",
    // is taken.
    GImGui->HoveredWindow = ImGui::GetCurrentWindow();
    EXPECT_TRUE(rtl_select_at(ImVec2(50, 20)));
  });
  copy = bar_button({"Copy"}, 0);
  press(0, copy, [] { rtl_capture_add(w_list(), ImVec4(10, 10, 100, 30), "third"); });
  EXPECT_EQ(g_clipboard, "third");
  EXPECT_FALSE(rtl_selection_active());
}

TEST_F(RtlSelect, RightClickSelectsAndSelectAllCopiesRowByRow) {
  press(1, ImVec2(120, 308), three_runs);
  ASSERT_TRUE(rtl_selection_active());
  ImGuiWindow* bar = ImGui::FindWindowByName("##textsel_bar");
  ASSERT_NE(bar, nullptr);
  // Above the selection: its top - (frame height + 0.6 em) - 0.5 em.
  EXPECT_NEAR(bar->Pos.x, 100, 1);
  EXPECT_NEAR(bar->Pos.y, 300 - (ImGui::GetFrameHeight() + ui_em(0.6f)) - ui_em(0.5f), 1);

  // "Select all" keeps the selection; "Copy" joins rows with line feeds.
  press(0, bar_button({"Copy", "Select all"}, 1), three_runs);
  ASSERT_TRUE(rtl_selection_active());
  press(0, bar_button({"Copy"}, 0), three_runs);
  EXPECT_FALSE(rtl_selection_active());
  // "Hello" and "world" count as one row although their tops are 300 and 303; within a row the
  // runs go left to right with a space between them.
  EXPECT_EQ(g_clipboard, "Hello world\nNext line");
}

TEST_F(RtlSelect, SelectionEnds) {
  struct Case {
    const char* name;
    std::function<void(RtlSelect&)> end;
  } cases[] = {
      {"escape",
       [](RtlSelect& t) {
         ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
         t.frame(three_runs);
         ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
       }},
      {"click elsewhere", [](RtlSelect& t) { t.press(0, ImVec2(700, 500), three_runs); }},
      {"runs gone",
       [](RtlSelect& t) {
         // A selection survives three frames without its runs and ends in the fourth. SetUp relies
         // on the same count.
         for (int i = 0; i < 3; ++i) t.frame([] {});
         EXPECT_TRUE(rtl_selection_active());
         t.frame([] {});
       }},
  };
  for (const Case& c : cases) {
    press(1, ImVec2(120, 348), three_runs);
    ASSERT_TRUE(rtl_selection_active()) << c.name;
    c.end(*this);
    EXPECT_FALSE(rtl_selection_active()) << c.name;
  }
}

TEST_F(RtlSelect, BarBelowNearTheTopAndReadAloud) {
  std::string spoken;
  rtl_set_read_aloud_action([&](const std::string& text) { spoken = text; });
  // The top at 10 leaves no room above, as the frame padding alone takes 14 pixels, so the bar
  // goes below the bottom edge at 26. The left edge at 2 is moved in to the margin of 0.5 em.
  auto top_run = [] { rtl_capture_add(w_list(), ImVec4(2, 10, 90, 26), "Top"); };
  press(1, ImVec2(30, 15), top_run);
  ASSERT_TRUE(rtl_selection_active());
  ImGuiWindow* bar = ImGui::FindWindowByName("##textsel_bar");
  EXPECT_NEAR(bar->Pos.y, 26 + ui_em(0.5f), 1);
  EXPECT_NEAR(bar->Pos.x, ui_em(0.5f), 1);
  press(0, bar_button({"Copy", "Select all", "Read aloud"}, 2), top_run);
  EXPECT_EQ(spoken, "Top");
  EXPECT_FALSE(rtl_selection_active());
}

TEST_F(RtlSelect, TouchLongPressSelectsOnlyWhenHeldStill) {
  ui_set_touch(true);
  ImGuiIO& io = ImGui::GetIO();
  // Makes each frame last 0.1 s, so the number of frames sets how long the finger is down.
  io.DeltaTime = 0.1f;
  // Leaves the button down, so a caller can go on holding and must queue the release itself. The
  // hold time is 0 in the first frame and grows by 0.1 s in each of the `frames` after it.
  auto hold = [&](ImVec2 start, ImVec2 moved_to, int frames) {
    io.AddMousePosEvent(start.x, start.y);
    io.AddMouseButtonEvent(0, true);
    frame(three_runs);
    io.AddMousePosEvent(moved_to.x, moved_to.y);
    for (int i = 0; i < frames; ++i) frame(three_runs);
  };
  // Held for 0.8 s, longer than the still hold below needs, so it is the movement that prevents
  // the selection.
  hold(ImVec2(110, 305), ImVec2(123, 305), 8);  // moved 13 pixels
  EXPECT_FALSE(rtl_selection_active());
  io.AddMouseButtonEvent(0, false);
  frame(three_runs);

  hold(ImVec2(110, 305), ImVec2(110, 305), 4);  // 0.4 s: not yet
  EXPECT_FALSE(rtl_selection_active());
  // Brings the hold to 0.5 s and then 0.6 s; the selection has to exist by the second.
  frame(three_runs);
  frame(three_runs);
  EXPECT_TRUE(rtl_selection_active());
  // Lifting the finger that made the selection must not end it the way a click elsewhere does.
  io.AddMouseButtonEvent(0, false);
  frame(three_runs);
  EXPECT_TRUE(rtl_selection_active());
}

}  // namespace

