#include "ui/touch.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ui/layout.h"

#include "support/ui_fixture.h"

namespace {

// One fixed 400 x 300 window "w" (the page). Bodies capture only `this`, so
// TearDown can still draw them while the last drag winds down.
class TouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test_context_create(ImVec2(800, 600));
    ImGui::GetStyle().FontSizeBase = 16;  // drag threshold 9.6 px
    ui_set_touch(true);
  }
  void TearDown() override {
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    for (int i = 0; i < 80; ++i) frame();  // momentum and slider state end with this context
    ui_set_touch(false);
    ImGui::DestroyContext();
  }

  void frame() {
    ImGui::NewFrame();
    if (ui_is_touch()) ui_touch_scroll_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("w", nullptr, kFixed);
    page = ImGui::GetCurrentWindow();
    if (page_scroll_to >= 0) ImGui::SetScrollY(page_scroll_to);
    page_scroll_to = -1;
    if (block_always || block_next) ui_block_touch_scroll();
    block_next = false;
    body();
    ImGui::End();
    ImGui::EndFrame();
  }
  void move_to(ImVec2 p) {
    mouse = p;
    ImGui::GetIO().AddMousePosEvent(p.x, p.y);
    frame();
  }
  void press() {
    ImGui::GetIO().AddMouseButtonEvent(0, true);
    frame();
  }
  void release() {
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    frame();
  }
  // Moves the held finger by (dx, dy) in each of n frames.
  void drag(float dx, float dy, int n) {
    for (int i = 0; i < n; ++i) move_to(ImVec2(mouse.x + dx, mouse.y + dy));
  }
  void settle() {
    frame();
    frame();
  }
  static ImVec2 center(const ImRect& r) { return r.GetCenter(); }

  // A 150 px list of buttons over a page of `page_extra` more px.
  void list_page() {
    body = [this] {
      ImGui::BeginChild("list", ImVec2(0, 150), ImGuiChildFlags_Borders);
      list = ImGui::GetCurrentWindow();
      if (list_scroll_to >= 0) ImGui::SetScrollY(list_scroll_to);
      list_scroll_to = -1;
      for (int i = 0; i < 30; ++i) {
        ImGui::PushID(i);
        if (ImGui::Button("item", ImVec2(200, 40))) ++clicks;  // taller than the drags
        if (i == 1) button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::PopID();
      }
      ImGui::EndChild();
      ImGui::Dummy(ImVec2(10, page_extra));
    };
    settle();
  }

  std::function<void()> body = [] {};
  ImVec2 mouse;
  ImGuiWindow* page = nullptr;
  ImGuiWindow* list = nullptr;
  ImRect button;
  float page_extra = 0;
  float list_scroll_to = -1;
  float page_scroll_to = -1;
  int clicks = 0;
  bool block_always = false;
  bool block_next = false;
};

TEST_F(TouchTest, DragPastThresholdScrollsListAndCancelsTheTap) {
  // Finger moves up by `step` in each of `frames` frames from the middle of a button.
  struct Case {
    float step;
    int frames;
    bool scrolls;
  } cases[] = {{0, 0, false}, {-4, 2, false}, {-11.2f, 1, true}};  // 0, 0.5 and 0.7 font sizes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step * c.frames);
    TearDown();
    SetUp();
    clicks = 0;
    list_page();
    move_to(center(button));
    press();
    drag(0, c.step, c.frames);
    EXPECT_EQ(ui_touch_scrolling(), c.scrolls);
    const float held = list->Scroll.y;
    release();
    EXPECT_FALSE(ui_touch_scrolling());
    if (c.scrolls) {
      EXPECT_NEAR(held, 11.2f, 1);  // the library floors pointer positions
      EXPECT_GT(list->Scroll.y, held);  // momentum
      EXPECT_EQ(clicks, 0);
    } else {
      EXPECT_EQ(list->Scroll.y, 0);
      EXPECT_EQ(clicks, 1);
    }
    EXPECT_EQ(page->Scroll.y, 0);
  }
}

TEST_F(TouchTest, ListAtItsEndPassesTheRestToThePage) {
  page_extra = 1000;
  list_page();
  list_scroll_to = list->ScrollMax.y - 5;
  settle();
  ASSERT_EQ(list->Scroll.y, list->ScrollMax.y - 5);
  move_to(list->Rect().GetCenter());
  press();
  drag(0, -6, 3);  // starts on the second frame: 6 px split 5 / 1, then 6 px to the page
  EXPECT_EQ(list->Scroll.y, list->ScrollMax.y);
  EXPECT_EQ(page->Scroll.y, 7);

  // Swiping back down scrolls the list first again.
  drag(0, 4, 1);
  EXPECT_EQ(list->Scroll.y, list->ScrollMax.y - 4);
  EXPECT_EQ(page->Scroll.y, 7);
}

TEST_F(TouchTest, MomentumDecaysAfterReleaseAndStops) {
  page_extra = 3000;
  list_page();
  move_to(ImVec2(300, 250));  // page, beside the list's end
  press();
  drag(0, -5, 3);
  drag(0, -20, 1);
  release();
  std::vector<float> expected;
  for (float v = 20; v > 0.5f; v *= 0.92f) expected.push_back(v);
  ASSERT_EQ(expected.size(), 45u);
  expected.erase(expected.begin());  // the release frame already took the first step
  float last = page->Scroll.y;
  for (size_t i = 0; i < expected.size() + 5; ++i) {
    frame();
    const float step = page->Scroll.y - last;
    last = page->Scroll.y;
    const float want = i < expected.size() ? expected[i] : 0.0f;
    EXPECT_NEAR(step, want, 0.501f) << "frame " << i;  // scroll positions are whole pixels
  }
}

TEST_F(TouchTest, DiagonalDragNeedsASidewaysScrollingWindow) {
  page_extra = 1000;
  ImGuiWindow* wide = nullptr;
  body = [this, &wide] {
    ImGui::BeginChild("wide", ImVec2(0, 100), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
    wide = ImGui::GetCurrentWindow();
    ImGui::Dummy(ImVec2(1500, 20));
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(10, page_extra));
  };
  settle();
  ASSERT_GE(wide->ScrollMax.x, 1);
  ASSERT_LT(wide->ScrollMax.y, 1);

  // |dy| = 1.2 |dx| on the vertical-only page: no scroll.
  move_to(ImVec2(200, 200));
  press();
  drag(-5, -6, 4);
  EXPECT_FALSE(ui_touch_scrolling());
  EXPECT_EQ(page->Scroll.y, 0);
  release();

  // The same drag on the sideways child scrolls both ways from the second frame.
  move_to(ImVec2(200, 50));
  press();
  drag(-5, -6, 4);
  EXPECT_TRUE(ui_touch_scrolling());
  EXPECT_EQ(wide->Scroll.x, 15);
  EXPECT_EQ(page->Scroll.y, 18);
  release();
  body = [] {};  // `wide` goes out of scope
}

TEST_F(TouchTest, BlockedFramesStartNoDrag) {
  page_extra = 1000;
  list_page();
  // A canvas that blocks every frame never scrolls.
  block_always = true;
  move_to(ImVec2(300, 250));
  press();
  drag(0, -6, 4);
  EXPECT_FALSE(ui_touch_scrolling());
  EXPECT_EQ(page->Scroll.y, 0);
  release();

  // A single call blocks only the next frame.
  block_always = false;
  move_to(ImVec2(300, 250));
  press();
  block_next = true;
  drag(0, -6, 1);  // 6 px; blocks the next frame
  drag(0, -6, 1);  // 12 px, but blocked
  EXPECT_FALSE(ui_touch_scrolling());
  EXPECT_EQ(page->Scroll.y, 0);
  drag(0, -6, 1);
  EXPECT_TRUE(ui_touch_scrolling());
  EXPECT_EQ(page->Scroll.y, 6);
}

class TouchSliderTest : public TouchTest {
 protected:
  void slider_page(bool use_float) {
    page_extra = 1000;
    body = [this, use_float] {
      bool r;
      if (use_float) {
        r = ui_slider_float("##f", &fvalue, 0, 100);
      } else {
        r = ui_slider_int("##i", &ivalue, 0, 100);
      }
      slider = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      if (r) ++changes;
      ImGui::Dummy(ImVec2(10, page_extra));
    };
    settle();
  }
  double value(bool use_float) const { return use_float ? fvalue : ivalue; }
  void reset_values() {
    ivalue = 50;
    fvalue = 50;
    changes = 0;
  }
  ImVec2 at_quarter() const {
    return ImVec2(slider.Min.x + 0.25f * slider.GetWidth(), slider.GetCenter().y);
  }

  ImRect slider;
  int ivalue = 50;
  float fvalue = 50;
  int changes = 0;
};

TEST_F(TouchSliderTest, TapSetsValueOnReleaseAndVerticalSwipeScrolls) {
  for (bool use_float : {false, true}) {
    SCOPED_TRACE(use_float ? "float" : "int");
    TearDown();
    SetUp();
    slider_page(use_float);

    // Tap: nothing while held, the tapped value on release.
    reset_values();
    move_to(at_quarter());
    press();
    frame();
    EXPECT_EQ(value(use_float), 50);
    EXPECT_EQ(changes, 0);
    release();
    EXPECT_NEAR(value(use_float), 25, 6);
    EXPECT_EQ(changes, 1);

    // Vertical swipe: the page moves, the value stays.
    reset_values();
    move_to(at_quarter());
    press();
    EXPECT_EQ(value(use_float), 50);
    drag(0, -6, 4);
    EXPECT_TRUE(ui_touch_scrolling());
    EXPECT_GT(page->Scroll.y, 0);
    release();
    EXPECT_EQ(value(use_float), 50);
    EXPECT_EQ(changes, 0);
  }
}

TEST_F(TouchSliderTest, SidewaysDragFollowsTheFinger) {
  slider_page(false);
  move_to(slider.GetCenter());
  press();
  drag(6, 0, 4);  // confirmed on the second frame (12 px)
  EXPECT_FALSE(ui_touch_scrolling());
  const int held = ivalue;
  EXPECT_GT(held, 52);
  EXPECT_GT(changes, 0);
  release();
  EXPECT_EQ(ivalue, held);
  EXPECT_EQ(page->Scroll.y, 0);
}

TEST_F(TouchSliderTest, DesktopSliderActsOnPress) {
  ui_set_touch(false);
  slider_page(false);
  move_to(at_quarter());
  press();
  EXPECT_NEAR(ivalue, 25, 6);
  EXPECT_EQ(changes, 1);
  drag(0, -20, 3);  // no scrolling on a desktop
  EXPECT_EQ(page->Scroll.y, 0);
  release();
}

TEST_F(TouchTest, KeepActiveAboveScrollsTheNearestScrollingParent) {
  page_extra = 1000;
  float keep_y = 150;
  body = [this, &keep_y] {
    ImGui::Dummy(ImVec2(10, 200));
    // The field sits in a child without its own range, so the page scrolls.
    ImGui::BeginChild("box", ImVec2(0, 60));
    ImGui::Button("field", ImVec2(100, 0));
    button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ui_keep_active_above(keep_y);
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(10, page_extra));
  };
  settle();
  page_scroll_to = 30;
  settle();
  EXPECT_EQ(page->Scroll.y, 30);  // not active: nothing
  const float bottom = button.Max.y;
  ASSERT_GT(bottom, keep_y);

  move_to(center(button));
  press();
  settle();
  EXPECT_EQ(page->Scroll.y, 30 + std::round(bottom - keep_y));
  EXPECT_LE(button.Max.y, keep_y + 1);
  release();
  body = [] {};  // `keep_y` goes out of scope
}

}  // namespace
