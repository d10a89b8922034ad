#include "app/toasts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "ui/theme.h"

namespace {

std::vector<std::string> texts(const std::vector<const Toast*>& shown) {
  std::vector<std::string> out;
  for (const Toast* t : shown) out.push_back(t->text);
  return out;
}

TEST(Toasts, ErrorsStaySixSecondsOthersThreeAndAHalf) {
  Toasts toasts;
  app_show_toast(toasts, "saved", false, 10.0);
  app_show_toast(toasts, "failed", true, 10.0);
  ASSERT_EQ(toasts.items.size(), 2u);
  EXPECT_EQ(toasts.items[0].expires, 13.5);
  EXPECT_FALSE(toasts.items[0].error);
  EXPECT_EQ(toasts.items[1].expires, 16.0);
  EXPECT_TRUE(toasts.items[1].error);

  struct Case {
    double now;
    std::vector<std::string> shown;
  };
  for (const Case& c : {Case{13.5, {"failed", "saved"}},  // expiring exactly now: still shown
                        Case{13.51, {"failed"}}, Case{16.0, {"failed"}}, Case{16.01, {}}}) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(texts(toasts_visible(toasts, c.now)), c.shown);
  }
  EXPECT_TRUE(toasts.items.empty());  // expired toasts are dropped, not only hidden
}

TEST(Toasts, AtMostTheFourNewestNewestFirst) {
  Toasts toasts;
  for (const char* text : {"1", "2", "3", "4", "5"}) app_show_toast(toasts, text, false, 0.0);
  app_show_toast(toasts, "6", true, 0.0);
  EXPECT_EQ(texts(toasts_visible(toasts, 1.0)), (std::vector<std::string>{"6", "5", "4", "3"}));
  EXPECT_EQ(toasts.items.size(), 6u);  // the older ones wait, they are not dropped
  // Once the information toasts expire, the error one is left.
  EXPECT_EQ(texts(toasts_visible(toasts, 4.0)), std::vector<std::string>{"6"});
}

// Ten units a character (UTF-8 continuation bytes add nothing).
float ten_a_char(std::string_view s) {
  float w = 0;
  for (unsigned char c : s) w += (c & 0xC0) == 0x80 ? 0 : 10;
  return w;
}

TEST(Toasts, LinesBreakAtBlanksSoPathsStayWhole) {
  struct Case {
    const char* text;
    float width;
    const char* lines;
  };
  const Case cases[] = {
      {"Saved.", 200, "Saved."},
      // The save failure: the path goes to a line of its own, whole.
      {"Couldn't save your data to /home/s/data.json", 200, "Couldn't save your\ndata to\n/home/s/data.json"},
      {"Couldn't save your data to /home/s/data.json", 170, "Couldn't save\nyour data to\n/home/s/data.json"},
      // Only a word wider than the whole line is cut: a path after a folder
      // separator, anything else where it reaches the edge.
      {"see /a/very/long/path/data.json", 100, "see\n/a/very/\nlong/path/\ndata.json"},
      {"C:\\Users\\student\\data.json", 120, "C:\\Users\\\nstudent\\\ndata.json"},
      {"/abcdefghijklm", 100, "/abcdefghi\njklm"},
      {"abcdefghijklm", 100, "abcdefghij\nklm"},
      {"abc", 5, "a\nb\nc"},  // narrower than one character: one a line
      {"one two\nthree four", 100, "one two\nthree four"},
      {"one  two ", 200, "one two"},
      {"\xD9\x85\xD9\x85\xD9\x85 \xD9\x85\xD9\x85", 25,
       "\xD9\x85\xD9\x85\n\xD9\x85\n\xD9\x85\xD9\x85"},  // cut at character boundaries
      {"", 100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.width));
    const std::string out = toast_break_lines(c.text, c.width, ten_a_char);
    EXPECT_EQ(out, c.lines);
  }
}

// Drawing needs a UI context; no window or back-ends.
class ToastDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ui_apply_theme(true, 2);
    ImGui::GetStyle().FontSizeBase = 16;
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void frames(int n, double now) {
    for (int i = 0; i < n; ++i) {
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      em = ImGui::GetFontSize();
      toasts_draw(toasts, now);
      ImGui::Render();
    }
  }

  static ImGuiWindow* shown(int index) {
    ImGuiWindow* w = ImGui::FindWindowByName((std::to_string(index) + "##toast").c_str());
    return w && w->Active ? w : nullptr;
  }

  Toasts toasts;
  float em = 16;
};

TEST_F(ToastDrawTest, NewestAtTheBottomRightStackedUpwards) {
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  const std::string long_text(400, 'w');
  for (int i = 0; i < 4; ++i) app_show_toast(toasts, "short " + std::to_string(i), i == 0, 0.0);
  app_show_toast(toasts, long_text, false, 0.0);  // the newest
  frames(3, 1.0);

  ImGuiWindow* w[4];
  for (int i = 0; i < 4; ++i) {
    w[i] = shown(i);
    ASSERT_NE(w[i], nullptr) << i;
    EXPECT_FLOAT_EQ(w[i]->Pos.x + w[i]->Size.x, 1280 - em) << i;
    EXPECT_TRUE(w[i]->Flags & ImGuiWindowFlags_NoInputs);
    EXPECT_TRUE(w[i]->Flags & ImGuiWindowFlags_NoNav);
  }
  EXPECT_EQ(shown(4), nullptr);
  EXPECT_FLOAT_EQ(w[0]->Pos.y + w[0]->Size.y, 800 - em);
  for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(w[i]->Pos.y + w[i]->Size.y, w[i - 1]->Pos.y - 0.5f * em) << i;
  // The long newest toast wraps at 26 em; the short ones are narrower.
  EXPECT_LE(w[0]->Size.x, 26 * em);
  EXPECT_GT(w[0]->Size.x, 20 * em);
  EXPECT_GT(w[0]->Size.y, w[1]->Size.y);
  EXPECT_LT(w[1]->Size.x, 15 * em);

  // After the information toasts expire only the error one is left, at the bottom.
  frames(2, 4.0);
  ASSERT_NE(shown(0), nullptr);
  EXPECT_EQ(shown(1), nullptr);
  EXPECT_FLOAT_EQ(shown(0)->Pos.y + shown(0)->Size.y, 800 - em);
  EXPECT_LT(shown(0)->Size.x, 15 * em);
}

TEST_F(ToastDrawTest, NarrowWindowKeepsTheToastTwoEmNarrower) {
  ImGui::GetIO().DisplaySize = ImVec2(300, 600);
  app_show_toast(toasts, std::string(300, 'w'), true, 0.0);
  frames(3, 1.0);
  ImGuiWindow* w = shown(0);
  ASSERT_NE(w, nullptr);
  EXPECT_LE(w->Size.x, 300 - 2 * em);
  EXPECT_GE(w->Pos.x, em - 0.01f);
}

}  // namespace
