/*
 * Checks the layout helpers by measuring what they do to Dear ImGui's internal state: cursor
 * position, next-window and next-item data, scroll targets and window rectangles. The helpers keep
 * their own settings for narrow layout, touch and keyboard inset, which outlive an ImGui context,
 * so SetUp resets them before each test. Most tests open a frame with begin(), call a helper
 * between ordinary widgets, compare positions, and close with end(). Where ImGui needs an earlier
 * frame's measurements, the test draws several frames and checks the later ones.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "ui/theme.h"

#include "support/ui_fixture.h"

namespace {


class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test_context_create(ImVec2(800, 600));
    ui_apply_theme(true, 0);
    // Set after the theme so that the tests run at this size whatever the theme chose; the footer
    // test derives its tolerances from it.
    ImGui::GetStyle().FontSizeBase = 16;
    ui_set_narrow(false);
    ui_set_touch(false);
    ui_set_keyboard_inset(0);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // Starts a frame with one fixed window of the given width; gives the window.
  ImGuiWindow* begin(float width = 400, ImGuiWindowFlags extra = 0) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 500));
    ImGui::Begin("w", nullptr, kFixed | extra);
    return ImGui::GetCurrentWindow();
  }
  // EndFrame is enough, as no test looks at draw data.
  void end() {
    ImGui::End();
    ImGui::EndFrame();
  }
  // The x at which ImGui starts a new line, counting indent and table or column offset.
  static float line_start(ImGuiWindow* w) {
    return w->Pos.x + w->DC.Indent.x + w->DC.ColumnsOffset.x;
  }
};

TEST_F(LayoutTest, FlagsAreStored) {
  ui_set_narrow(true);
  ui_set_touch(true);
  EXPECT_TRUE(ui_is_narrow());
  EXPECT_TRUE(ui_is_touch());
  ui_set_narrow(false);
  ui_set_touch(false);
  EXPECT_FALSE(ui_is_narrow());
  EXPECT_FALSE(ui_is_touch());
}

TEST_F(LayoutTest, FlowWrapMovesOnlyItemsThatDoNotFit) {
  ImGuiWindow* w = begin(400);
  ImGui::Button("A", ImVec2(100, 0));
  float button_bottom = ImGui::GetItemRectMax().y;
  // Taken before SameLine() and the wrap, to show that the position given up to the right of the
  // button doesn't enlarge the content width.
  float max_x_before = w->DC.CursorMaxPos.x;
  EXPECT_FALSE(ui_flow_wrap(1000)) << "not on the same line";
  ImGui::SameLine();
  EXPECT_FALSE(ui_flow_wrap(50));
  EXPECT_TRUE(w->DC.IsSameLine) << "a fitting item changes nothing";
  EXPECT_TRUE(ui_flow_wrap(1000));
  EXPECT_FLOAT_EQ(w->DC.CursorPos.x, line_start(w));
  EXPECT_GT(w->DC.CursorPos.y, button_bottom);
  EXPECT_FLOAT_EQ(w->DC.CursorMaxPos.x, max_x_before) << "abandoned position must not widen";

  // At the start of a line there is nothing to move away from.
  ImGui::Dummy(ImVec2(0, 10));
  // The dummy is 0 wide and the spacing is 0, so the cursor is back at the line's start. Wrapping
  // would only add an empty line, hence false even for a width of 1000.
  ImGui::SameLine(0, 0);
  EXPECT_FALSE(ui_flow_wrap(1000));
  end();
}

TEST_F(LayoutTest, FlowWrapSuspendedAndResumeNeverGoesNegative) {
  begin(400);
  ImGui::Button("A", ImVec2(100, 0));
  ImGui::SameLine();
  // If the count went to -2 here, the single suspend below would only bring it to -1 and wrapping
  // would stay on.
  ui_flow_resume();  // without a suspend: stays at 0
  ui_flow_resume();
  ui_flow_suspend();
  EXPECT_FALSE(ui_flow_wrap(1000));
  ui_flow_resume();
  EXPECT_TRUE(ui_flow_wrap(1000));
  end();
}

TEST_F(LayoutTest, FlowWrapLeavesSelfSizingWindowsAndFixedColumnsAlone) {
  // A self-sizing window takes its width from its content, so there is no firm edge to wrap
  // against. In the table, the fixed column is left alone for the same 1000 wide item that wraps
  // in the stretch column.
  begin(400, ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::Button("A", ImVec2(100, 0));
  ImGui::SameLine();
  EXPECT_FALSE(ui_flow_wrap(1000));
  end();

  begin(400);
  ASSERT_TRUE(ImGui::BeginTable("t", 2));
  ImGui::TableSetupColumn("fixed", ImGuiTableColumnFlags_WidthFixed, 150);
  ImGui::TableSetupColumn("stretch", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableNextColumn();
  ImGui::Button("A", ImVec2(100, 0));
  ImGui::SameLine();
  EXPECT_FALSE(ui_flow_wrap(1000));
  ImGui::TableNextColumn();
  ImGui::Button("B", ImVec2(50, 0));
  ImGui::SameLine();
  EXPECT_TRUE(ui_flow_wrap(1000));
  ImGui::EndTable();
  end();
}

TEST_F(LayoutTest, AutoWrapOnlyInNarrowLayout) {
  begin(400);
  EXPECT_FALSE(ui_auto_wrap_allowed());
  ui_set_narrow(true);
  EXPECT_TRUE(ui_auto_wrap_allowed());
  // Both conditions are needed: the narrow layout and no suspension in force.
  ui_flow_suspend();
  EXPECT_FALSE(ui_auto_wrap_allowed());
  ui_flow_resume();
  end();
}

TEST_F(LayoutTest, ColumnsSideBySideWhenWideAndStackedWhenNarrow) {
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    begin(600);
    ui_columns_begin("cols", 0.6f);
    ImGui::TextUnformatted("left");
    ImVec2 left = ImGui::GetItemRectMin();
    ui_columns_next();
    ImGui::TextUnformatted("right");
    ImVec2 right = ImGui::GetItemRectMin();
    ui_columns_end();
    ui_columns_end();  // unpaired: does nothing
    if (narrow) {
      EXPECT_FLOAT_EQ(right.x, left.x);
      EXPECT_GT(right.y, left.y + ImGui::GetTextLineHeight());
    } else {
      // A share of 0.6 of a 600 wide window puts the right column roughly 360 further on; 200
      // leaves room for padding and spacing.
      EXPECT_GT(right.x, left.x + 200);
      EXPECT_FLOAT_EQ(right.y, left.y);
    }
    end();
  }
}

TEST_F(LayoutTest, SameLineWideStacksInNarrowLayout) {
  ImGuiWindow* w = begin();
  ImGui::Button("A");
  ui_same_line_wide();
  EXPECT_TRUE(w->DC.IsSameLine);
  ImGui::Button("B");
  // IsSameLine was used up by button B, so it stays false unless the helper calls SameLine()
  // again.
  ui_set_narrow(true);
  ui_same_line_wide();
  EXPECT_FALSE(w->DC.IsSameLine);
  end();
}

TEST_F(LayoutTest, PopupFitOnlyActsInNarrowLayout) {
  ImGuiContext& g = *GImGui;
  begin();
  ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize;
  EXPECT_EQ(ui_popup_fit(flags), flags);
  // In the wide layout the flags come back as given and nothing is requested for the next window.
  EXPECT_EQ(g.NextWindowData.HasFlags, 0);

  ui_set_narrow(true);
  // An inset of 540 leaves 60 of the 600 high display, less than the floor of 30%, so the sheet
  // gets 180.
  ui_set_keyboard_inset(540);  // 90% of the work height
  ImGuiWindowFlags sheet = ui_popup_fit(ImGuiWindowFlags_AlwaysAutoResize);
  EXPECT_FALSE(sheet & ImGuiWindowFlags_AlwaysAutoResize);
  EXPECT_TRUE(sheet & ImGuiWindowFlags_NoResize);
  EXPECT_TRUE(sheet & ImGuiWindowFlags_NoMove);
  EXPECT_TRUE(sheet & ImGuiWindowFlags_NoCollapse);
  EXPECT_TRUE(sheet & ImGuiWindowFlags_NoSavedSettings);
  EXPECT_FLOAT_EQ(g.NextWindowData.SizeVal.x, 800);
  EXPECT_FLOAT_EQ(g.NextWindowData.SizeVal.y, 180) << "at least 30% of the work height";
  EXPECT_FLOAT_EQ(g.NextWindowData.PosVal.x, 0);
  EXPECT_FLOAT_EQ(g.NextWindowData.PosVal.y, 0);
  // No window is begun here to consume the request, so it is cleared by hand; otherwise it would
  // carry over into the next check.
  g.NextWindowData.ClearFlags();

  ui_set_keyboard_inset(200);
  // NoTitleBar selects the centred card instead of the full-width sheet. With an inset of 200, 400
  // of the height remain: the centre lies at (400, 200), and the size is limited to 1 em less than
  // the free area instead of being fixed.
  ImGuiWindowFlags card = ui_popup_fit(ImGuiWindowFlags_NoTitleBar);
  EXPECT_TRUE(card & ImGuiWindowFlags_NoTitleBar);
  EXPECT_TRUE(card & ImGuiWindowFlags_NoMove);
  EXPECT_FALSE(card & ImGuiWindowFlags_NoResize);
  EXPECT_FLOAT_EQ(g.NextWindowData.PosVal.x, 400);
  EXPECT_FLOAT_EQ(g.NextWindowData.PosVal.y, 200);
  EXPECT_FLOAT_EQ(g.NextWindowData.PosPivotVal.x, 0.5f);
  EXPECT_FLOAT_EQ(g.NextWindowData.SizeConstraintRect.Max.x, 800 - ui_em(1));
  EXPECT_FLOAT_EQ(g.NextWindowData.SizeConstraintRect.Max.y, 400 - ui_em(1));
  g.NextWindowData.ClearFlags();

  ui_set_keyboard_inset(-100);  // stored as 0
  // Flags of 0 give a sheet again. Its height is the full 600; an inset kept as -100 would have
  // asked for 700.
  ui_popup_fit(0);
  EXPECT_FLOAT_EQ(g.NextWindowData.SizeVal.y, 600);
  g.NextWindowData.ClearFlags();
  end();
}

TEST_F(LayoutTest, NarrowModalFillsTheScreenAboveTheKeyboard) {
  ui_set_narrow(true);
  ui_set_keyboard_inset(100);
  begin();
  ImGui::OpenPopup("Edit");
  bool open = true;
  ASSERT_TRUE(ui_begin_modal("Edit", &open, ImGuiWindowFlags_AlwaysAutoResize));
  EXPECT_FLOAT_EQ(ImGui::GetWindowSize().x, 800);
  // 600 less the keyboard's 100.
  EXPECT_FLOAT_EQ(ImGui::GetWindowSize().y, 500);
  ImGui::EndPopup();
  // A modal that isn't open returns false, and EndPopup() must not be called for it.
  EXPECT_FALSE(ui_begin_modal("Closed"));
  end();
}

TEST_F(LayoutTest, ModalThatGrowsPastTheBottomMovesUp) {
  // Centred at its first size, then pushed up as it grows; one taller than
  // the window keeps its top in view. Checked once each size has settled.
  const float heights[] = {100, 100, 450, 450, 450, 900, 900, 900};
  for (int i = 0; i < 8; i++) {
    begin();
    if (!ImGui::IsPopupOpen("Grows")) ImGui::OpenPopup("Grows");
    bool open = true;
    ASSERT_TRUE(ui_begin_modal("Grows", &open, ImGuiWindowFlags_AlwaysAutoResize));
    ImGuiWindow* modal = ImGui::GetCurrentWindow();
    ImGui::Dummy(ImVec2(200, heights[i]));
    ImGui::EndPopup();
    end();
    // The last frames at 450 and at 900. For 900 the two checks together also mean that the
    // modal's height is capped to the display.
    if (i == 4 || i == 7) {
      EXPECT_LE(modal->Pos.y + modal->Size.y, 600.5f) << heights[i];
      EXPECT_GE(modal->Pos.y, 0) << heights[i];
    }
  }
}

TEST_F(LayoutTest, LabelExtraWidthCountsOnlyTheVisibleLabel) {
  begin();
  EXPECT_EQ(ui_label_extra_width(nullptr), 0);
  EXPECT_EQ(ui_label_extra_width("##id"), 0);
  // Only the part before "##" is measured, plus the gap ImGui puts between a widget and its label.
  EXPECT_FLOAT_EQ(ui_label_extra_width("Name##id"),
                  ImGui::CalcTextSize("Name").x + ImGui::GetStyle().ItemInnerSpacing.x);
  end();
}

TEST_F(LayoutTest, FieldLabelSetsWidthOrMovesTheLabelAbove) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = begin();
  const char* label = "Name##n";
  // Both layouts: the label above, the widget's own label hidden.
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    const float y = w->DC.CursorPos.y;
    // The added "##" hides the whole label from the widget while the text still feeds its id.
    // Wrapping the result in std::string makes EXPECT_EQ compare characters.
    EXPECT_EQ(std::string(ui_field_label(label, 10)), "##Name##n") << narrow;
    EXPECT_GT(w->DC.CursorPos.y, y) << "label drawn on its own line " << narrow;
    // A width of -FLT_MIN tells ImGui to stretch the item to the right edge. It is cleared
    // afterwards because no widget follows to use it up.
    EXPECT_FLOAT_EQ(g.NextItemData.Width, narrow ? -FLT_MIN : ui_em(10)) << narrow;
    g.NextItemData.ClearFlags();
  }

  // Wide: never past the content edge; a label longer than the line wraps.
  ui_set_narrow(false);
  const float room = ImGui::GetContentRegionAvail().x;
  float y = w->DC.CursorPos.y;
  // 200 em is far wider than the 400 wide window, so the width is cut to the room left on the
  // line.
  ui_field_label("Short", 200);
  EXPECT_FLOAT_EQ(g.NextItemData.Width, room);
  g.NextItemData.ClearFlags();
  EXPECT_NEAR(w->DC.CursorPos.y - y, ImGui::GetTextLineHeightWithSpacing(), 0.5f);
  y = w->DC.CursorPos.y;
  ui_field_label("A label of many words that is much wider than the window it stands in, so it has to wrap", 5);
  g.NextItemData.ClearFlags();
  EXPECT_GT(w->DC.CursorPos.y - y, 1.5f * ImGui::GetTextLineHeightWithSpacing()) << "wrapped, not cut";

  y = w->DC.CursorPos.y;
  EXPECT_EQ(std::string(ui_field_label("##only", 10)), "####only");
  EXPECT_FLOAT_EQ(w->DC.CursorPos.y, y) << "no visible label, nothing drawn";
  g.NextItemData.ClearFlags();
  end();
}

TEST_F(LayoutTest, FitAndRowWidths) {
  begin(400);
  float avail = ImGui::GetContentRegionAvail().x;
  float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The wide layout returns the wished width as it is, without looking at the reserve or the
  // number of items.
  EXPECT_FLOAT_EQ(ui_fit_width(40, 2), ui_em(40));
  EXPECT_FLOAT_EQ(ui_row_item_width(8, 3), ui_em(8));

  ui_set_narrow(true);
  // Narrow: 40 em don't fit, so the line's width less the 2 em reserve is used; 5 em are raised to
  // 6, and 8 em fit and stay.
  EXPECT_FLOAT_EQ(ui_fit_width(40, 2), avail - ui_em(2));
  EXPECT_FLOAT_EQ(ui_fit_width(5, 0), ui_em(6)) << "never below 6 em";
  EXPECT_FLOAT_EQ(ui_fit_width(8, 1), ui_em(8));
  float item = ui_row_item_width(8, 3);
  // Three items and the two gaps between them fill the line exactly. A count of 0 has nothing to
  // share out and falls back to the wished width.
  EXPECT_NEAR(3 * item + 2 * spacing, avail, 1e-3);
  EXPECT_FLOAT_EQ(ui_row_item_width(8, 0), ui_em(8));
  end();
}

TEST_F(LayoutTest, KeepFieldVisibleScrollsOncePerKeyboardChange) {
  char buf[32] = "";
  ImGuiWindow* w = nullptr;
  ImGuiID field = 0;
  // Draws the field at the top of a tall scrolling window.
  auto frame = [&](bool focus, float scroll, bool note) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    if (scroll >= 0) ImGui::SetNextWindowScroll(ImVec2(0, scroll));
    ImGui::Begin("page", nullptr, kFixed);
    w = ImGui::GetCurrentWindow();
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("field", buf, sizeof buf);
    field = ImGui::GetItemID();
    if (note) rtl_note_text_field(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::Dummy(ImVec2(10, 2000));
    ImGui::End();
  };
  auto finish = [] { ImGui::EndFrame(); };

  // No field edited yet: nothing active.
  ImGui::NewFrame();
  // With no active item there is no field to keep in view, and the id returned is 0.
  EXPECT_EQ(rtl_note_text_field(ImVec2(0, 0), ImVec2(10, 10)), 0u);
  finish();

  frame(true, -1, false);
  finish();
  // A focus request takes effect in a later frame, so up to three more are drawn until the field
  // is active.
  for (int i = 0; i < 3 && GImGui->ActiveId != field; i++) {
    frame(false, -1, false);
    finish();
  }
  ASSERT_EQ(GImGui->ActiveId, field);
  frame(false, 500, false);  // the student scrolls the field out of view
  finish();

  frame(false, -1, true);
  ASSERT_GT(w->Scroll.y, 0);
  auto scrolled = [&](float height) {
    // FLT_MAX is ImGui's mark for "no scroll requested", so any other value after the call shows
    // that the helper asked for one. It needs the noted field and an open frame.
    w->ScrollTarget.y = FLT_MAX;
    ui_keep_field_visible(height);
    return w->ScrollTarget.y != FLT_MAX;
  };
  EXPECT_TRUE(scrolled(300));
  // The field is at the top and the page was scrolled down by 500, so the target must lie above
  // the current position.
  EXPECT_LT(w->ScrollTarget.y, w->Scroll.y);
  EXPECT_FALSE(scrolled(300)) << "same field, same height";
  EXPECT_FALSE(scrolled(300.3f)) << "less than half a pixel";
  EXPECT_TRUE(scrolled(320));
  EXPECT_FALSE(scrolled(0)) << "keyboard closed";
  EXPECT_TRUE(scrolled(320)) << "keyboard opened again";
  finish();

  // A frame without a noted field forgets the kept one.
  frame(false, 500, false);
  EXPECT_FALSE(scrolled(320));
  finish();
  frame(false, -1, true);
  EXPECT_TRUE(scrolled(320));
  finish();
}

// A footer after content of the given height: where its button is drawn, and
// where the flow goes on after it, in the second frame (the first measures it).
TEST_F(LayoutTest, PinnedFooterStaysInViewOnlyInTheNarrowLayoutAndBelowTheFold) {
  struct Case {
    const char* name;
    bool narrow;
    float content;  // height of what comes before the footer
    bool pinned;    // drawn at the window's bottom instead of in the flow
  };
  const Case cases[] = {
      {"narrow, below the fold", true, 900, true},
      {"narrow, in view", true, 100, false},
      {"wide, below the fold", false, 900, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_set_narrow(c.narrow);
    ImRect button;
    float flow_top = 0, after = 0;
    // Only the second frame's positions survive the loop; the width check runs in both.
    for (int f = 0; f < 2; ++f) {
      ImGuiWindow* w = begin(400);
      ImGui::Dummy(ImVec2(10, c.content));
      flow_top = ImGui::GetCursorScreenPos().y;
      ui_pinned_begin("foot");
      ImGui::Button("Go", ImVec2(100, 40));
      button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ui_pinned_end();
      ImGui::Button("After", ImVec2(100, 40));
      after = ImGui::GetItemRectMin().y;
      EXPECT_LE(w->DC.CursorMaxPos.x, w->WorkRect.Max.x) << "the footer widens nothing";
      end();
    }
    if (c.pinned) {
      // The window is 500 high and the button 40, so a pinned button ends up within the lowest
      // 100, though the content before it is 900 high.
      EXPECT_LE(button.Max.y, 500);
      EXPECT_GT(button.Min.y, 400);
    } else {
      EXPECT_GE(button.Min.y, flow_top);
      EXPECT_LT(button.Min.y, flow_top + ImGui::GetStyle().FontSizeBase);
    }
    // The flow keeps the footer's place either way.
    EXPECT_GT(after, flow_top + 40);
    // At a font size of 16 the next button starts between 40 and 88 below the footer's place,
    // pinned or not, so content doesn't jump when the footer changes mode.
    EXPECT_LT(after, flow_top + 40 + 3 * ImGui::GetStyle().FontSizeBase);
  }
}

}  // namespace
