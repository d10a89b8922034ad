/*
 * Checks the widget helpers by running real ImGui frames without a screen and reading back what
 * they left behind: the last item's ID and rectangle, the window's vertex buffer and the sizes of
 * the style stacks. A typical test opens a frame with begin(), submits a widget, queries the last
 * item at once, because the next submitted item replaces it, and closes with end(). Colours and
 * letters are judged from vertices, which are appended in drawing order. Theme, language, narrow
 * layout and touch mode are global state, so the fixture sets them again around each test.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"
#include "support/ui_fixture.h"

namespace {

const char* kAddCard = "\xEE\x86\xA0  Add card";  // U+E1A0, two blanks, words

// Owns one ImGui context per test. Tests that change the theme, the language or the narrow flag
// rely on SetUp and TearDown to bring the defaults back for the next one.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImFont* font = ui_test_context_create(ImVec2(800, 600), true);
    ui_set_fonts(font, nullptr, nullptr);
    ui_apply_theme(true, 2);
    // Set after the theme is applied, and repeated by the tests that apply another theme, so that
    // the pixel widths used below are measured with a 16 px font.
    ImGui::GetStyle().FontSizeBase = 16;
    ui_set_narrow(false);
    ui_set_touch(false);
  }
  void TearDown() override {
    // The language lives outside the ImGui context, so destroying the context would not reset it.
    tr_set_language("en");
    ImGui::DestroyContext();
  }

  // Opens a frame and a window at the origin with a fixed size, which makes screen coordinates
  // equal to window coordinates. Each call needs a matching end(), and widget queries belong
  // between the two.
  ImGuiWindow* begin(float width = 400) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 500));
    ImGui::Begin("w", nullptr, kFixed);
    return ImGui::GetCurrentWindow();
  }
  // Closes the frame with EndFrame and not Render: the tests look at the window's own draw list,
  // so no final draw data has to be built.
  void end() {
    ImGui::End();
    ImGui::EndFrame();
  }
  // The x where a new line begins. ImGui keeps the left window padding inside DC.Indent, so the
  // sum is the first content column; it holds while the window is not scrolled sideways.
  static float line_start(ImGuiWindow* w) { return w->Pos.x + w->DC.Indent.x; }
  // Colour of the last vertex drawn: the last glyph of a button's label.
  static ImU32 last_vertex_color(ImGuiWindow* w) { return w->DrawList->VtxBuffer.back().col; }
};

TEST(ToolTooltip, KeyHintsAreDroppedOnlyOnTouchScreens) {
  struct Case {
    const char* text;
    const char* touch;
  } cases[] = {
      {"Next page (PgDn)", "Next page"},
      {"Previous page (PgUp)", "Previous page"},
      {"Smaller (Ctrl -)", "Smaller"},
      {"Edit this note (E)", "Edit this note"},
      {"Close (Esc)", "Close"},
      {"Difficulty (FSRS)", "Difficulty (FSRS)"},
      {"+ Topic (Enter)", "+ Topic (Enter)"},
      {"Go (Ctrl G) to (FSRS)", "Go (Ctrl G) to (FSRS)"},  // only the last hint counts
      {"Plot f(x) (E)", "Plot f(x)"},                      // "(" without a blank before is skipped
      {"Lower (e)", "Lower (e)"},
      {"Two (EE)", "Two (EE)"},
      {"(E)", "(E)"},
      {")", ")"},
      {"No hint", "No hint"},
      {"", ""},
  };
  // Each text is tried in both modes: without touch it must come back unchanged, even when it ends
  // in a key hint.
  for (const Case& c : cases) {
    EXPECT_EQ(ui_tool_tooltip_text(c.text, true), c.touch) << c.text;
    EXPECT_EQ(ui_tool_tooltip_text(c.text, false), c.text) << c.text;
  }
  EXPECT_EQ(ui_tool_tooltip_text(nullptr, true), "");
}

TEST_F(WidgetsTest, IconLabelShowsOnlyTheIconWhenTheButtonIsTooNarrow) {
  begin();
  // ImGui computes the ID of a label containing "###" from that marker onward and ignores what
  // stands before it. The cut form therefore has an ID that differs from the plain label's, and
  // the ID alone tells which of the two strings was submitted.
  const std::string icon_only = std::string("\xEE\x86\xA0") + "###" + kAddCard;
  struct Case {
    const char* label;
    float width;
    bool cut;
  } cases[] = {
      {kAddCard, 0, false},        // size 0 fits the label: never cut
      {kAddCard, 1000, false},     // wide enough for everything
      {kAddCard, 24, true},
      {"\xEE\x86\xA0 Add card", 24, false},  // one blank only
      {"Add  card", 24, false},              // no icon
  };
  for (const Case& c : cases) {
    // The same label occurs in several cases, so the address of the case is pushed to keep the IDs
    // apart. GetID must run before PopID, since it hashes with the same ID stack as the button
    // did.
    ImGui::PushID(&c);
    ui_button(c.label, ImVec2(c.width, 0));
    ImGuiID shown = ImGui::GetItemID();
    if (c.cut) {
      EXPECT_EQ(shown, ImGui::GetID(icon_only.c_str())) << c.label;
      EXPECT_NE(shown, ImGui::GetID(c.label));
    } else {
      EXPECT_EQ(shown, ImGui::GetID(c.label)) << c.label << " " << c.width;
    }
    ImGui::PopID();
  }
  // Just below the full width (label + frame padding) is already too narrow.
  float full = ImGui::CalcTextSize(kAddCard).x + 2 * ImGui::GetStyle().FramePadding.x;
  // One pixel decides: if label and padding take 120 px, a width of 119 shows the icon alone and a
  // width of 120 shows everything.
  ui_button(kAddCard, ImVec2(full - 1, 0));
  EXPECT_EQ(ImGui::GetItemID(), ImGui::GetID(icon_only.c_str()));
  ui_button(kAddCard, ImVec2(full, 0));
  EXPECT_EQ(ImGui::GetItemID(), ImGui::GetID(kAddCard));
  end();
}

TEST_F(WidgetsTest, ButtonsAndChoicesMoveToTheNextLineWhenTheyDoNotFit) {
  ImGuiWindow* w = begin(400);
  // Fills 300 of the 400 px and continues on the same line, leaving less than 100 px for the next
  // widget. SameLine submits no item, so the rectangle read after it is still that of the wide
  // button.
  auto after_wide_button = [&] {
    ImGui::Button("wide", ImVec2(300, 0));
    ImGui::SameLine();
    return ImGui::GetItemRectMax().y;
  };
  float bottom = after_wide_button();
  ui_button("A button that cannot fit");
  // Both conditions are needed: the x shows that the widget went back to the first column, the y
  // that it stands below the wide button and not over it.
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, line_start(w));
  EXPECT_GT(ImGui::GetItemRectMin().y, bottom);

  bottom = after_wide_button();
  ui_small_button("Small but long label");
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, line_start(w));
  EXPECT_GT(ImGui::GetItemRectMin().y, bottom);

  bool flag = false;
  bottom = after_wide_button();
  ui_checkbox("Remember this choice", &flag);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, line_start(w));
  EXPECT_GT(ImGui::GetItemRectMin().y, bottom);

  int choice = 0;
  bottom = after_wide_button();
  ui_radio_int("Second option", &choice, 1);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, line_start(w));

  // A short button stays on the line.
  ImGui::Button("x", ImVec2(100, 0));
  float top = ImGui::GetItemRectMin().y;
  ImGui::SameLine();
  // After a 100 px button this short label fits, so the same wrapping logic must leave the cursor
  // where SameLine put it.
  ui_ghost_button("Go");
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, top);
  end();
}

TEST_F(WidgetsTest, TextAfterAnItemFlowsToTheNextLine) {
  ImGuiWindow* w = begin(400);
  ImGui::Button("wide", ImVec2(300, 0));
  float top = ImGui::GetItemRectMin().y;
  ImGui::SameLine();
  // Unlike the paragraph below, this text moves down as a whole, because the helper is given no
  // permission to break it in the wide layout.
  ui_text("A text much wider than what is left");
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, line_start(w));
  EXPECT_GT(ImGui::GetItemRectMin().y, top);

  // Wrapped text stays beside the item while 12 em of it fit.
  const char* paragraph =
      "A long paragraph that wraps over several lines of the window and keeps going for a while.";
  // With 16 px to the em, 12 em are 192 px. A 100 px button leaves more than that in a 400 px
  // window, while the 250 px one further down leaves under 150 px, so there the paragraph starts
  // on a new line.
  ImGui::Button("small", ImVec2(100, 0));
  float bottom = ImGui::GetItemRectMax().y;
  ImGui::SameLine();
  ui_textf_wrapped("%s", paragraph);
  EXPECT_LT(ImGui::GetItemRectMin().y, bottom);
  EXPECT_GT(ImGui::GetItemRectMin().x, line_start(w));

  ImGui::Button("wide2", ImVec2(250, 0));
  top = ImGui::GetItemRectMin().y;
  ImGui::SameLine();
  ui_textf_wrapped("%s", paragraph);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, line_start(w));
  EXPECT_GT(ImGui::GetItemRectMin().y, top);
  end();
}

TEST_F(WidgetsTest, NarrowLayoutWrapsPlainTextWithOnePixelTolerance) {
  const char* text = "Hello wide world";
  struct Case {
    float overflow;  // text width minus available width
    bool narrow;
    bool wraps;
  } cases[] = {
      {0.75f, true, false},
      {2.0f, true, true},
      {40.0f, true, true},
      {40.0f, false, false},  // the wide layout never wraps plain text
  };
  for (const Case& c : cases) {
    ui_set_narrow(c.narrow);
    begin(400);
    float tw = ImGui::CalcTextSize(text).x;
    // Solves for the indent that leaves exactly tw - overflow pixels. If the text is 120 px wide
    // and overflow is 2, the indent shrinks the available width to 118 px, and the text is 2 px
    // too wide.
    float indent = ImGui::GetContentRegionAvail().x - (tw - c.overflow);
    ImGui::Indent(indent);
    ui_text(text);
    float h = ImGui::GetItemRectSize().y;
    ImGui::Unindent(indent);
    // Two wrapped lines are at least twice the line height and one line is exactly one, so a limit
    // of 1.5 separates the cases without depending on line spacing.
    if (c.wraps)
      EXPECT_GT(h, ImGui::GetTextLineHeight() * 1.5f) << c.overflow;
    else
      EXPECT_FLOAT_EQ(h, ImGui::GetTextLineHeight()) << c.overflow;
    end();
  }
}

TEST_F(WidgetsTest, FormattedTextPassesPercentSWhole) {
  begin();
  // Long enough to overrun a typical fixed formatting buffer. All letters are the same, so any
  // lost characters show up as a smaller width.
  std::string big(5000, 'a');
  ui_textf("%s", big.c_str());
  float full = ImGui::CalcTextSize(big.c_str()).x;
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, full);
  ui_textf("%d items", 12);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, ImGui::CalcTextSize("12 items").x);
  end();
}

TEST_F(WidgetsTest, TextRightAlignsToTheContentEdge) {
  ImGuiWindow* w = begin(400);
  ImGui::TextUnformatted("Accent colour");
  float top = ImGui::GetItemRectMin().y;
  // There is no SameLine before this call: the helper itself has to return to the line of the
  // label.
  ui_text_right(ui_muted_color(), "Blue");
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, top);
  // The half pixel allows for rounding when the text position is snapped to whole pixels.
  EXPECT_NEAR(ImGui::GetItemRectMax().x, w->WorkRect.Max.x, 0.5f);

  // Too wide for the rest of the line: moves down instead of overlapping.
  ImGui::TextUnformatted("Accent colour");
  float label_right = ImGui::GetItemRectMax().x;
  top = ImGui::GetItemRectMin().y;
  ui_text_right(ui_muted_color(), "A value far too wide to sit beside the label", true);
  // Either outcome avoids an overlap, so both are accepted: the value stands on a lower line, or
  // it starts to the right of the label.
  EXPECT_TRUE(ImGui::GetItemRectMin().y > top || ImGui::GetItemRectMin().x > label_right);
  end();
}

TEST_F(WidgetsTest, SectionLabelIsUpperCasedOnlyInEnglish) {
  // The texture coordinates of the drawn glyphs tell which letters were drawn.
  auto glyphs = [](const auto& draw) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    int first = dl->VtxBuffer.Size;
    draw();
    std::vector<float> uv;
    for (int i = first; i < dl->VtxBuffer.Size; i++) {
      uv.push_back(dl->VtxBuffer[i].uv.x);
      uv.push_back(dl->VtxBuffer[i].uv.y);
    }
    return uv;
  };
  // Reference drawing of a text. Its font and scale must stay equal to those used by
  // ui_section_label, or the glyphs come from other places in the texture and the comparison fails
  // for identical letters.
  auto plain = [&](const char* text) {
    return glyphs([&] {
      ui_push_font(1, 0.82f);
      ImGui::TextUnformatted(text);
      ui_pop_font();
    });
  };
  for (bool arabic : {false, true}) {
    tr_set_language(arabic ? "ar" : "en");
    begin();
    auto drawn = glyphs([] { ui_section_label("Due today: 3 cards"); });
    EXPECT_EQ(drawn, plain(arabic ? "Due today: 3 cards" : "DUE TODAY: 3 CARDS")) << arabic;
    // The opposite spelling must differ, which proves that the comparison can tell upper from
    // lower case at all.
    EXPECT_NE(drawn, plain(arabic ? "DUE TODAY: 3 CARDS" : "Due today: 3 cards")) << arabic;
    end();
  }
}

TEST_F(WidgetsTest, FilledButtonsKeepTheirTextColours) {
  for (bool light : {true, false}) {
    ui_apply_theme(light, 2);
    ImGui::GetStyle().FontSizeBase = 16;
    ImGuiWindow* w = begin();
    // The dark theme expects near-black text on the danger fill, written as a literal here, so a
    // change of that colour in the widget has to be repeated in this line.
    ImU32 danger_text = light ? IM_COL32_WHITE : ImGui::GetColorU32(ImVec4(0.06f, 0.06f, 0.08f, 1));
    ui_danger_button("Delete");
    EXPECT_EQ(last_vertex_color(w), danger_text) << light;
    ui_primary_button("Save");
    EXPECT_EQ(last_vertex_color(w), ImGui::GetColorU32(ui_theme().on_accent)) << light;
    ui_ghost_button("Later");
    EXPECT_EQ(last_vertex_color(w), ImGui::GetColorU32(ui_theme().text_muted)) << light;
    // The same yellow is used in both themes but expects white text in the light one and black in
    // the dark one, so here the theme decides the text colour and not the brightness of the fill.
    ImU32 on_color = light ? IM_COL32_WHITE : IM_COL32_BLACK;
    ui_color_button("Tag", ImVec4(0.9f, 0.8f, 0.1f, 1));
    EXPECT_EQ(last_vertex_color(w), on_color) << light;
    // Every colour pushed was popped again.
    EXPECT_EQ(GImGui->ColorStack.Size, 0);
    EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
    end();
  }
}

TEST_F(WidgetsTest, ToolButtonIsASquareOfTheFrameHeight) {
  begin();
  float side = ImGui::GetFrameHeight();
  ui_tool_button("\xEE\x82\x82", "Info (I)", true);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, side);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, side);
  EXPECT_EQ(last_vertex_color(ImGui::GetCurrentWindow()), ImGui::GetColorU32(ui_theme().accent));
  // The expected 12 is the horizontal frame padding of the theme applied in SetUp. A padding
  // pushed by the button and left on the stack would show here; a change of the theme's padding
  // needs a new number.
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 12);  // padding restored
  end();
}

TEST_F(WidgetsTest, HelpMarkerSitsBesideThePreviousItem) {
  begin();
  ImGui::TextUnformatted("Retention");
  float top = ImGui::GetItemRectMin().y;
  float right = ImGui::GetItemRectMax().x;
  ui_help_marker("How much you want to remember.");
  EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, top);
  EXPECT_GT(ImGui::GetItemRectMin().x, right);
  end();
}

// Labels cut with "…" to a table of widths: English, a label with an Arabic
// translation, and Arabic text as typed. Measured through the text hooks, so
// the widths are those of the shaped, translated text.
TEST_F(WidgetsTest, EllipsisKeepsTheStartOfTheDrawnTextWithinTheWidth) {
  // Installed before anything is measured, because full, the ellipsis width and the widths of the
  // results must all come from the same shaping.
  rtl_install_hooks();
  tr_set_language("ar");
  begin();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  auto width = [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; };
  const std::string ellipsis = "\xE2\x80\xA6";
  const char* arabic_typed = "\xD8\xA7\xD9\x84\xD9\x82\xD9\x84\xD8\xA8 \xD9\x8A\xD8\xB6\xD8\xAE";  // القلب يضخ
  for (const char* label : {"Couldn't save your data", "Settings", arabic_typed}) {
    // ui_ellipsize receives the untranslated label but returns a piece of the translated text, so
    // results are compared with tr_string's output and not with label.
    const std::string whole = tr_string(label);
    const float full = width(whole);
    // Makes the table below meaningful: when the text is over three ellipses wide, half of it
    // still has room for one, so the half-width case really ends in "…".
    ASSERT_GT(full, width(ellipsis) * 3) << label;
    enum Kind { kWhole, kCut, kNothing };
    struct Case {
      float w;
      Kind kind;
    };
    // The limits are inclusive. The exact full width keeps the whole text and one pixel less cuts
    // it; the exact width of the ellipsis still shows the ellipsis, and one pixel less gives an
    // empty string.
    for (const Case& c : {Case{full + 10, kWhole}, Case{full, kWhole}, Case{full - 1, kCut}, Case{full * 0.5f, kCut},
                          Case{width(ellipsis), kCut}, Case{width(ellipsis) - 1, kNothing}, Case{0, kNothing}}) {
      SCOPED_TRACE(std::string(label) + " @" + std::to_string(c.w));
      const std::string out = ui_ellipsize(font, size, label, c.w);
      EXPECT_LE(width(out), std::ceil(c.w));  // the library rounds widths up
      if (c.kind == kWhole) {
        EXPECT_EQ(out, whole);
      }
      if (c.kind == kNothing) {
        EXPECT_EQ(out, "");
      }
      if (c.kind != kCut) continue;
      ASSERT_GE(out.size(), ellipsis.size());
      EXPECT_EQ(out.substr(out.size() - ellipsis.size()), ellipsis);
      // Removes the ellipsis by its size in bytes, three in UTF-8. What remains must be a true
      // prefix of the text in its stored order, also for Arabic, which is drawn from the right.
      const std::string kept = out.substr(0, out.size() - ellipsis.size());
      EXPECT_EQ(whole.compare(0, kept.size(), kept), 0) << "not the start of " << whole;  // cut at a character
      EXPECT_LT(kept.size(), whole.size());
    }
  }
  // The longest start that fits is kept, not a shorter one.
  const float half = width(tr_string("Couldn't save your data")) * 0.5f;
  const std::string cut = ui_ellipsize(font, size, "Couldn't save your data", half);
  // The result may fall short of the limit by less than two "w" widths, which rules out an
  // implementation that stops cutting too early while allowing for one wide character that did not
  // fit.
  EXPECT_GT(width(cut), half - width("ww"));
  end();
  rtl_test_remove_hooks();
}


// The form style's plain decisions in both themes: a choice box's edge
// stands out (3:1 or more) against every surface it is drawn on, and a
// disabled primary or danger button is an outline with faint text, never
// its enabled fill.
TEST_F(WidgetsTest, FormStyleInBothThemes) {
  // Relative luminance as WCAG defines it, with the sRGB channels made linear first. White on
  // black gives (1 + 0.05) / (0 + 0.05) = 21, and contrast takes the lighter colour as the
  // numerator, so the order of its arguments does not matter.
  auto luminance = [](ImVec4 c) {
    auto channel = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * channel(c.x) + 0.7152f * channel(c.y) + 0.0722f * channel(c.z);
  };
  auto contrast = [&](ImVec4 a, ImVec4 b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
  };
  for (bool light : {true, false}) {
    ui_apply_theme(light, 2);
    ImGui::GetStyle().FontSizeBase = 16;
    const ThemeColors& t = ui_theme();
    for (ImVec4 under : {t.surface, t.surface_alt, t.background, t.surface_raised})
      EXPECT_GE(contrast(ui_control_border(), under), 3.0f) << light;

    ImGuiWindow* w = begin();
    bool on = false;
    const ImU32 edge = ImGui::GetColorU32(ui_control_border());
    const int before = w->DrawList->VtxBuffer.Size;
    ui_checkbox("Flagged", &on);
    int edges = 0;
    // Adds one for each vertex in the border colour, starting at the first one the checkbox added.
    for (int i = before; i < w->DrawList->VtxBuffer.Size; ++i) edges += w->DrawList->VtxBuffer[i].col == edge;
    EXPECT_GT(edges, 0) << "the box's edge in the control border colour " << light;

    for (int kind = 0; kind < 2; ++kind) {
      ImGui::BeginDisabled();
      const int start = w->DrawList->VtxBuffer.Size;
      if (kind == 0) ui_primary_button("Add");
      else ui_danger_button("Delete");
      ImGui::EndDisabled();
      // The expected colour is computed after EndDisabled, when the style's alpha is back to
      // normal. The label must therefore be drawn in the plain faint colour, without the extra
      // fade ImGui applies to disabled items.
      EXPECT_EQ(last_vertex_color(w), ImGui::GetColorU32(t.text_faint)) << kind << light;
      const ImU32 fill = ImGui::GetColorU32(kind == 0 ? t.accent : t.danger);
      // The mask drops the alpha byte, so a faded version of the accent or danger fill is caught
      // as well as the solid one.
      for (int i = start; i < w->DrawList->VtxBuffer.Size; ++i)
        EXPECT_NE(w->DrawList->VtxBuffer[i].col & 0x00FFFFFF, fill & 0x00FFFFFF) << "no enabled fill " << kind << light;
    }
    EXPECT_EQ(GImGui->ColorStack.Size, 0);
    EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
    end();
  }
}

// A checkbox with its label after it: one item of the label's id, a click on
// the label toggles it, and a label longer than the line wraps under itself.
TEST_F(WidgetsTest, CheckboxLabelIsPartOfTheBox) {
  bool on = false;
  ImGuiID id = 0, expected = 0;
  ImRect item;
  ImVec2 label_at;
  // Draws one whole frame and keeps what the checks need after it is closed. The expected ID is
  // computed inside the window, where the ID stack is the checkbox's own. label_at lies 8 px past
  // the place where the label starts, well outside the box.
  auto draw = [&](float width, const char* label) {
    begin(width);
    expected = ImGui::GetID(label);
    const float x = ImGui::GetCursorScreenPos().x;
    ui_checkbox(label, &on);
    id = ImGui::GetItemID();
    item = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    label_at = ImVec2(x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + 8, item.GetCenter().y);
    end();
  };
  const char* label = "Also suspend leeches";
  draw(400, label);
  EXPECT_EQ(id, expected);
  EXPECT_NEAR(item.GetHeight(), ImGui::GetFrameHeight(), 0.5f);
  EXPECT_GT(item.GetWidth(), ImGui::GetFrameHeight() + ImGui::CalcTextSize(label).x);
  ImGuiIO& io = ImGui::GetIO();
  // ImGui takes queued input in at the next NewFrame, so each step needs its own frame: hover,
  // press, release. The checkbox toggles on the release, which is why the value is read after the
  // last draw.
  io.AddMousePosEvent(label_at.x, label_at.y);
  draw(400, label);
  io.AddMouseButtonEvent(0, true);
  draw(400, label);
  io.AddMouseButtonEvent(0, false);
  draw(400, label);
  EXPECT_TRUE(on) << "a click on the label";

  const char* long_label = "Spread intervals a little (so cards don't bunch up) and more words to wrap";
  draw(200, long_label);
  EXPECT_GT(item.GetHeight(), 1.5f * ImGui::GetTextLineHeight()) << "wrapped";
  EXPECT_LE(item.Max.x, 200.0f) << "within the window";
}

// The form combo: the chevron at its end in the muted
// colour, a long preview cut before the chevron, and a list whose top margin
// is half a row gap (no blank first row).
TEST_F(WidgetsTest, ComboEndsInTheChevronAndOpensAtItsFirstEntry) {
  const float width = 140;
  ImGuiWindow* w = begin();
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + width;
  ImGui::SetNextItemWidth(width);
  // The combo is closed here, and EndCombo may be called just when the begin call returned true.
  if (ui_begin_combo("##kind", "Extended matching (EMQ) with a long preview")) ImGui::EndCombo();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Horizontal extent of the chevron. The extreme start values make the first matching vertex
  // replace both ends.
  struct {
    int count = 0;
    float x0 = 1e9f, x1 = -1e9f;
  } chevron;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
    if (v.col != ImGui::GetColorU32(ui_theme().text_muted)) continue;
    ++chevron.count;
    chevron.x0 = std::min(chevron.x0, v.pos.x);
    chevron.x1 = std::max(chevron.x1, v.pos.x);
  }
  ASSERT_GT(chevron.count, 0);
  EXPECT_GT(chevron.x0, right - style.FramePadding.x - ImGui::GetFontSize() * 1.5f);
  EXPECT_LE(chevron.x1, right);
  // The preview's glyphs end before the chevron.
  float text_right = -1;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == ImGui::GetColorU32(ImGui::GetStyle().Colors[ImGuiCol_Text])) text_right = std::max(text_right, v.pos.x);
  // Proves that preview text was found; otherwise the starting -1 would satisfy the next check
  // without any text.
  EXPECT_GT(text_right, left);
  EXPECT_LE(text_right, chevron.x0 + 1);
  end();

  // Opened: the list's window padding.
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 500));
  ImGui::Begin("w", nullptr, kFixed);
  // Builds the ID that ImGui's combo gives its popup, seeded with the combo's own ID. That opens
  // the list directly, without simulating a click.
  ImGui::OpenPopup(ImHashStr("##ComboPopup", 0, ImGui::GetID("##kind")));
  ImGui::SetNextItemWidth(width);
  float padding_y = -1;
  if (ui_begin_combo("##kind", "Event")) {
    // While the list is open, the current window is the popup, so this reads the popup's padding.
    // If the list did not open, the -1 remains and the comparison fails.
    padding_y = ImGui::GetCurrentWindow()->WindowPadding.y;
    ImGui::Selectable("First");
    ImGui::EndCombo();
  }
  EXPECT_FLOAT_EQ(padding_y, style.ItemSpacing.y * 0.5f);
  EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
  end();

  // ui_combo_width gives a combo that shows its text whole.
  begin();
  const float fit = ui_combo_width("M");
  // The lower bound is the text, one padding and the chevron; the upper bound of 4 em ensures that
  // a one-letter entry does not get some large default width.
  EXPECT_GE(fit, ImGui::CalcTextSize("M").x + style.FramePadding.x + ImGui::CalcTextSize(icon(Icon::unfolded)).x);
  EXPECT_LT(fit, ui_em(4));
  end();
}

}  // namespace
