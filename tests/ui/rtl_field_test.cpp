#include "ui/rtl_field.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "support/ui_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_shape.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"

namespace {

const std::string kBeit = "بيت";          // three letters, 2 bytes each
const std::string kLamAlef = "لا";        // one ligature
const std::string kMixed = "كتاب ab جديد";  // a Latin word inside an Arabic line

class RtlField : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test_context_create(ImVec2(800, 600));
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 500));
    ImGui::Begin("w", nullptr, kFixed);
    dl_ = ImGui::GetWindowDrawList();
    rtl_field_text_width = 300;
  }
  void TearDown() override {
    ImGui::End();
    ImGui::Render();
    rtl_test_remove_hooks();
    ImGui::DestroyContext();
    tr_set_language("en");
  }
  static const LineLayout& layout(const std::string& s) { return rtl_line_layout(s.data(), s.data() + s.size()); }
  static float caret(const std::string& s, size_t at, float library_x = -7) {
    return rtl_field_caret_x(s.data(), s.data() + s.size(), s.data() + at, library_x);
  }
  static int index_at(const std::string& s, float x) {
    return rtl_field_index_at_x(s.data(), s.data() + s.size(), x, s.data());
  }
  ImDrawList* dl_ = nullptr;
};

TEST_F(RtlField, LayoutPlacesArabicLettersRightToLeft) {
  const LineLayout& l = layout(kBeit);
  EXPECT_EQ(l.direction, 1);
  ASSERT_EQ(l.glyphs.size(), 3u);
  const float w = l.width;
  EXPECT_GT(w, 0);
  float sum = 0;
  for (size_t i = 0; i < 3; ++i) {
    const LayoutGlyph& g = l.glyphs[i];
    EXPECT_EQ(g.start, 2 * i);
    EXPECT_EQ(g.end, 2 * i + 2);
    EXPECT_EQ(g.rtl, 1);
    EXPECT_EQ(g.positioned, 1);
    sum += g.right_x - g.left_x;
    if (i > 0) {
      EXPECT_EQ(g.right_x, l.glyphs[i - 1].left_x);  // each letter left of the one before
    }
  }
  EXPECT_EQ(l.glyphs[0].right_x, w);
  EXPECT_EQ(l.glyphs[2].left_x, 0);
  EXPECT_FLOAT_EQ(sum, w);
  // The drawn line is as wide as the library's measure of the shaped line.
  const std::string s = rtl_shape_line(kBeit.data(), kBeit.data() + kBeit.size());
  EXPECT_FLOAT_EQ(w, ImGui::CalcTextSize(s.c_str()).x);

  // A lam-alef ligature is one glyph over both letters.
  const LineLayout& la = layout(kLamAlef);
  ASSERT_EQ(la.glyphs.size(), 1u);
  EXPECT_EQ(la.glyphs[0].start, 0u);
  EXPECT_EQ(la.glyphs[0].end, 4u);

  // A left-out mark (U+200F) sits on the trailing edge of the glyph before it.
  const std::string marked = "ب\xE2\x80\x8F" "ت";
  const LineLayout& m = layout(marked);
  ASSERT_EQ(m.glyphs.size(), 3u);
  EXPECT_EQ(m.glyphs[1].positioned, 0);
  EXPECT_EQ(m.glyphs[1].left_x, m.glyphs[0].left_x);
  EXPECT_EQ(m.glyphs[1].right_x, m.glyphs[0].left_x);
}

TEST_F(RtlField, LayoutFollowsTheFontSize) {
  const float w13 = layout(kBeit).width;
  ImGui::PushFont(nullptr, ImGui::GetFontSize() * 2);
  const float w26 = layout(kBeit).width;
  ImGui::PopFont();
  EXPECT_FLOAT_EQ(w26, 2 * w13);
  EXPECT_EQ(layout(kBeit).width, w13);
}

TEST_F(RtlField, CaretSitsOnTheEdgesOfTheShapedLine) {
  const float w = layout(kBeit).width;
  const float offset = 300 - w;
  EXPECT_EQ(caret(kBeit, 0), 300);          // the line's start is its right end
  EXPECT_EQ(caret(kBeit, 6), offset);       // its end the left end
  EXPECT_EQ(caret(kBeit, 2), offset + layout(kBeit).glyphs[0].left_x);

  // The caret never lands inside the lam-alef ligature.
  EXPECT_EQ(caret(kLamAlef, 2), caret(kLamAlef, 4));

  // After the first letter of a Latin word inside an Arabic line: that letter's right edge.
  const LineLayout& m = layout(kMixed);
  const size_t a = kMixed.find('a');
  const LayoutGlyph* glyph_a = nullptr;
  for (const LayoutGlyph& g : m.glyphs)
    if (g.start == a) glyph_a = &g;
  ASSERT_NE(glyph_a, nullptr);
  EXPECT_EQ(glyph_a->rtl, 0);
  EXPECT_EQ(caret(kMixed, a + 1), 300 - m.width + glyph_a->right_x);

  // A line wider than the field is not shifted.
  rtl_field_text_width = 10;
  EXPECT_EQ(caret(kBeit, 0), w);
}

TEST_F(RtlField, CaretLeavesLatinAndInconsistentLinesToTheLibrary) {
  const std::string latin = "abc";
  EXPECT_EQ(caret(latin, 1, 12.5f), 12.5f);
  EXPECT_EQ(rtl_field_caret_x(kBeit.data() + 2, kBeit.data() + 1, kBeit.data() + 2, 9), 9);  // end before begin
  EXPECT_EQ(rtl_field_caret_x(kBeit.data(), kBeit.data() + 2, kBeit.data() + 4, 9), 9);      // caret past the end
  EXPECT_EQ(rtl_field_caret_x(kBeit.data() + 2, kBeit.data() + 4, kBeit.data(), 9), 9);      // caret before the line

  // An empty field: at its right edge in Arabic, where the library puts it in English.
  const std::string empty, blanks = "  \t";
  EXPECT_EQ(caret(empty, 0, 0), 0);
  tr_set_language("ar");
  EXPECT_EQ(caret(empty, 0, 0), 299);
  EXPECT_EQ(caret(blanks, 1, 4), 299);
  EXPECT_EQ(caret(latin, 1, 12.5f), 12.5f);
}

TEST_F(RtlField, ClicksMapToTheCharacterUnderThePointer) {
  const LineLayout& l = layout(kBeit);
  const float offset = 300 - l.width;
  const LayoutGlyph& first = l.glyphs[0];  // the rightmost letter
  const float mid = offset + (first.left_x + first.right_x) / 2;
  EXPECT_EQ(index_at(kBeit, mid + 1), 0);  // right half: before it
  EXPECT_EQ(index_at(kBeit, mid - 1), 2);  // left half: after it
  EXPECT_EQ(index_at(kBeit, offset - 50), 6);  // left of all text: after the logically last letter
  EXPECT_EQ(index_at(kBeit, 400), 0);          // right of all text: the line's start
  EXPECT_EQ(index_at(kBeit + "\n", 400), 0);   // a row's line feed is left out

  // Inside the Latin word, halves keep their left-to-right meaning.
  const LineLayout& m = layout(kMixed);
  const size_t a = kMixed.find('a');
  for (const LayoutGlyph& g : m.glyphs) {
    if (g.start != a) continue;
    const float x = 300 - m.width + g.left_x;
    EXPECT_EQ(index_at(kMixed, x + 0.5f), static_cast<int>(a));
    EXPECT_EQ(index_at(kMixed, x + (g.right_x - g.left_x) - 0.5f), static_cast<int>(a + 1));
  }

  EXPECT_EQ(index_at("abc", 5), -1);
  EXPECT_EQ(index_at("", 5), -1);
}

TEST_F(RtlField, SelectionPaintsTheSelectedLettersWhereTheyAreDrawn) {
  const ImU32 col = IM_COL32(1, 2, 3, 255);
  const ImVec4 clip(0, 0, 800, 600);
  const ImVec2 pos(50, 100);
  const std::string word = "كتاب";
  const LineLayout& l = layout(word);
  const float right = pos.x + 300;  // the word ends at the field's right edge
  const int v0 = dl_->VtxBuffer.Size;
  // The first two letters.
  EXPECT_TRUE(rtl_field_draw_selection(dl_, word.data(), word.data() + word.size(), word.data(), word.data() + 4, pos,
                                       16, col, clip));
  ASSERT_EQ(dl_->VtxBuffer.Size - v0, 8);  // two rectangles
  float x0 = FLT_MAX, x1 = -FLT_MAX;
  for (int i = v0; i < dl_->VtxBuffer.Size; ++i) {
    const ImDrawVert& v = dl_->VtxBuffer[i];
    EXPECT_EQ(v.col, col);
    EXPECT_TRUE(v.pos.y == 100 || v.pos.y == 116);
    x0 = std::min(x0, v.pos.x);
    x1 = std::max(x1, v.pos.x);
  }
  EXPECT_FLOAT_EQ(x1, right);
  EXPECT_FLOAT_EQ(x0, right - (l.glyphs[0].right_x - l.glyphs[1].left_x));

  // Cut by the clip rectangle; nothing when wholly outside it.
  const int v1 = dl_->VtxBuffer.Size;
  EXPECT_TRUE(rtl_field_draw_selection(dl_, word.data(), word.data() + word.size(), word.data(),
                                       word.data() + word.size(), pos, 16, col, ImVec4(0, 0, right - 2, 600)));
  for (int i = v1; i < dl_->VtxBuffer.Size; ++i) EXPECT_LE(dl_->VtxBuffer[i].pos.x, right - 2);
  const int v2 = dl_->VtxBuffer.Size;
  EXPECT_TRUE(rtl_field_draw_selection(dl_, word.data(), word.data() + word.size(), word.data(),
                                       word.data() + word.size(), pos, 16, col, ImVec4(0, 200, 800, 600)));
  EXPECT_EQ(dl_->VtxBuffer.Size, v2);

  // Latin lines are left to the library.
  const std::string latin = "abc";
  EXPECT_FALSE(rtl_field_draw_selection(dl_, latin.data(), latin.data() + 3, latin.data(), latin.data() + 3, pos, 16,
                                        col, clip));
  EXPECT_EQ(dl_->VtxBuffer.Size, v2);
}


// The hooks inside a live field: a click, the caret and the selection. A wider
// field drawn after it must not lend it its width for the click.
TEST_F(RtlField, LiveFieldPlacesCaretAndSelectionOnTheArabicText) {
  ImGui::End();
  ImGui::Render();
  rtl_install_hooks();
  char text[64];
  std::snprintf(text, sizeof text, "%s", kBeit.c_str());
  char other[64];
  std::snprintf(other, sizeof other, "%s", kLamAlef.c_str());
  ImVec2 frame_min, frame_max;
  ImGuiID id = 0;
  ImGuiInputTextFlags flags = 0;
  int field_vertices = 0;  // the vertices drawn up to the end of the first field
  auto frame = [&](ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(mouse.x, mouse.y);
    io.AddMouseButtonEvent(0, down);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 500));
    ImGui::Begin("w", nullptr, kFixed);
    ImGui::SetNextItemWidth(300);
    ImGui::InputText("##f", text, sizeof text, flags);
    id = ImGui::GetItemID();
    frame_min = ImGui::GetItemRectMin();
    frame_max = ImGui::GetItemRectMax();
    field_vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    ImGui::SetNextItemWidth(600);
    ImGui::InputText("##g", other, sizeof other);
    ImGui::End();
    ImGui::Render();
  };
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  frame(ImVec2(-1, -1), false);
  const float text_width = 300 - 2 * pad.x;
  const LineLayout& l = layout(kBeit);
  const float width = l.width;
  const float text_x = frame_min.x + pad.x;
  const LayoutGlyph first = l.glyphs[0];

  // Click on the right half of the first (rightmost) letter: the caret goes before it.
  const ImVec2 at(text_x + text_width - width + first.right_x - 1, (frame_min.y + frame_max.y) / 2);
  frame(at, false);
  frame(at, true);
  frame(at, false);
  ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetCursorPos(), 0);
  // The caret is drawn at the field's right edge.
  const ImU32 caret_col = ImGui::GetColorU32(ImGuiCol_InputTextCursor);
  ImDrawList* dl = ImGui::FindWindowByName("w")->DrawList;
  float caret_x = -1;
  for (int i = 0; i < field_vertices; ++i)
    if (dl->VtxBuffer[i].col == caret_col) caret_x = dl->VtxBuffer[i].pos.x;
  EXPECT_NEAR(caret_x, text_x + text_width, 1.5f);

  // Select everything: painted over the drawn text, flush with the right edge.
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_A, true);
  frame(at, false);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_A, false);
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
  frame(at, false);
  ASSERT_TRUE(state->HasSelection());
  const ImU32 sel_col = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  float x0 = FLT_MAX, x1 = -FLT_MAX;
  dl = ImGui::FindWindowByName("w")->DrawList;
  for (const ImDrawVert& v : dl->VtxBuffer) {
    if (v.col != sel_col) continue;
    x0 = std::min(x0, v.pos.x);
    x1 = std::max(x1, v.pos.x);
  }
  EXPECT_FLOAT_EQ(x1, text_x + text_width);
  EXPECT_FLOAT_EQ(x0, text_x + text_width - width);

  ImGui::NewFrame();
  ImGui::Begin("w");
}


}  // namespace
