/*
 * Draws headers, progress bars, segmented controls, confirmation popups and other small widgets in
 * a headless context and checks their layout and their answers to input. Each test runs whole
 * frames through the Gui fixture, then looks at what they left: item sizes, cursor positions, or
 * the extent of the vertices of one colour. Header, Segmented and Confirm keep the last frame's
 * results in members for the expectations that follow. Input is queued and acts in a later frame,
 * so tests draw one before looking at its effect.
 */
#include "ui/cards.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"
#include "ui/translate.h"

#include "support/ui_fixture.h"

namespace {

const char* kIcon = "\xEE\x84\x80";  // a private-use icon code point

// Page header "Decks" with an icon, and actions of a chosen width after it.
class Header : public Gui {
 protected:
  float title_right = 0;  // expected right end of the title block
  float content_right = 0;
  float header_bottom = 0;
  bool opened = false;
  float after_actions = 0;

  void draw(float actions_width, const char* subtitle = nullptr) {
    ImVec2 q = ImGui::GetCursorScreenPos();
    content_right = q.x + ImGui::GetContentRegionAvail().x;
    const float tile_and_gap = ui_em(2.6f) + ui_em(0.8f);
    // The title is measured in a larger font of its own, so title_right is right only while the
    // header uses the same font and scale.
    ui_push_font(2, 1.47f);
    title_right = q.x + tile_and_gap + ImGui::CalcTextSize("Decks").x;
    ui_pop_font();
    ui_page_header(kIcon, "Decks", subtitle);
    header_bottom = ImGui::GetCursorScreenPos().y;
    opened = ui_header_actions_begin(actions_width);
    if (opened) {
      ImGui::Button("Add", ImVec2(actions_width, 0));
      ui_header_actions_end();
    }
    after_actions = ImGui::GetCursorScreenPos().y;
  }
};

TEST_F(Header, ActionsOpenOnlyWhenClearOfTheTitle) {
  float limit = 0;
  // This frame only measures: limit is the room between the title plus a 1.5 em gap and the right
  // edge. The next two frames ask for one pixel less and one more, which brackets the threshold
  // from both sides.
  frame([&] {
    draw(0);
    limit = content_right - (title_right + ui_em(1.5f));  // widest actions that fit
  });
  EXPECT_GT(limit, 100);
  frame([&] { draw(limit - 1); });
  EXPECT_TRUE(opened);
  frame([&] { draw(limit + 1); });
  EXPECT_FALSE(opened);
  EXPECT_EQ(after_actions, header_bottom);
}

TEST_F(Header, NarrowLayoutHasNoActions) {
  ui_set_narrow(true);
  // With the header's own title already on top, the header leaves the cursor where it was; with
  // "Other" it has to draw and move down.
  ui_set_top_title("Decks");
  float start = 0;
  frame([&] {
    start = ImGui::GetCursorScreenPos().y;
    draw(10);
  });
  EXPECT_FALSE(opened);
  // Only the subtitle would be drawn; without one the header takes no room.
  EXPECT_EQ(header_bottom, start);
  ui_set_top_title("Other");
  frame([&] { draw(10); });
  EXPECT_FALSE(opened);
  EXPECT_GT(header_bottom, start);
  // SetUp resets the narrow layout but not the top title, so the test clears it itself.
  ui_set_top_title(nullptr);
}

TEST_F(Gui, ProgressBarFill) {
  const ImVec4 red(1, 0, 0, 1);
  struct Case {
    // 0.01 of 300 px would be 3, but the expected fill is 8, as wide as the bar is high. 1.7 is
    // held to the full 300, and zero or less draws no fill.
    float fraction;
    float fill;  // expected fill width of the 300 px bar, 0 for none
  } cases[] = {{0.01f, 8}, {0.5f, 150}, {1.7f, 300}, {0, 0}, {-2, 0}};
  for (const Case& c : cases) {
    frame([&] {
      ImGui::BeginChild("c", ImVec2(300, 100));
      ui_progress_bar(c.fraction, nullptr, 8, &red);
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 300);
      ImGui::EndChild();
    });
    // The child window has a draw list of its own, so the default list of extent_of, that of "w",
    // would not hold the bar.
    Extent e = extent_of(u32(red), ImGui::FindWindowByName("w")->DC.ChildWindows[0]->DrawList);
    if (c.fill == 0) {
      EXPECT_EQ(e.count, 0) << c.fraction;
    } else {
      EXPECT_NEAR(e.width(), c.fill, 0.01) << c.fraction;
      EXPECT_NEAR(e.height(), 8, 0.01);
    }
  }
}

TEST_F(Gui, ProgressBarLabel) {
  const ImU32 on_accent = u32(ui_theme().on_accent);
  const ImU32 text = u32(ui_theme().text);
  // The label's colour follows the fill: on_accent at 0.9, the plain text colour at 0.1. Checking
  // that the other colour is absent shows that the label is drawn in one of them only.
  frame([&] { ui_progress_bar(0.9f, "9 of 10", 0, nullptr); });  // frame height: fits
  EXPECT_GT(extent_of(on_accent).count, 0);
  EXPECT_EQ(extent_of(text).count, 0);
  frame([&] { ui_progress_bar(0.1f, "1 of 10", 0, nullptr); });
  EXPECT_EQ(extent_of(on_accent).count, 0);
  EXPECT_GT(extent_of(text).count, 0);
  frame([&] { ui_progress_bar(0.1f, "1 of 10", ui_em(0.5f), nullptr); });  // lower than the text
  EXPECT_EQ(extent_of(text).count + extent_of(on_accent).count, 0);
}

// Segmented control of five labels in a 200 px column.
class Segmented : public Gui {
 protected:
  const char* labels[5] = {"Day", "Week", "Month", "Year", "All"};
  int index = 1;
  bool changed = false;
  ImVec2 origin;
  ImVec2 size;

  // The child limits the control to 200 px, which forces it to wrap. changed is set here but not
  // cleared, so a test with several clicks resets it in between.
  void draw(int count = 5) {
    ImGui::BeginChild("col", ImVec2(200, 300));
    origin = ImGui::GetCursorScreenPos();
    if (ui_segmented("s", labels, count, &index)) changed = true;
    size = ImGui::GetItemRectSize();
    ImGui::EndChild();
  }
  // 6 is the track's padding of 3 px on both sides, the same 3 that the click positions add to
  // origin.
  float row_height() { return 6 + ImGui::GetFrameHeight(); }
  float segment_width(int i) { return ImGui::CalcTextSize(labels[i]).x + ui_em(1.6f); }
};

TEST_F(Segmented, WrapsIntoRowsThatFit) {
  float f = 0, spacing = 0;
  frame([&] {
    draw();
    f = row_height();
    spacing = ImGui::GetStyle().ItemSpacing.y;
  });
  // n rows take n * f + (n - 1) * spacing, so adding one spacing and dividing by f + spacing gives
  // n. With f 30 and spacing 4, a height of 98 gives 102 / 34 = 3. The exact comparison below then
  // proves that the height is whole rows.
  int rows = static_cast<int>(std::lround((size.y + spacing) / (f + spacing)));
  EXPECT_GT(rows, 1);
  EXPECT_FLOAT_EQ(size.y, rows * f + (rows - 1) * spacing);
  EXPECT_LE(size.x, 200);
}

TEST_F(Segmented, ClickChangesOnlyToAnotherSegment) {
  frame([&] { draw(); });
  ImVec2 first(origin.x + 3 + 5, origin.y + 3 + 5);
  click(first, [&] { draw(); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(index, 0);
  changed = false;
  click(first, [&] { draw(); });  // already chosen
  EXPECT_FALSE(changed);
  EXPECT_EQ(index, 0);
  // The second segment starts where the first ends, with no gap, and 5 px more lands inside it.
  // This needs both in the same row.
  ImVec2 second(origin.x + 3 + segment_width(0) + 5, origin.y + 3 + 5);
  click(second, [&] { draw(); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(index, 1);
}

TEST_F(Segmented, NoLabelsDrawAnEmptyTrack) {
  float f = 0;
  frame([&] {
    draw(0);
    f = row_height();
  });
  EXPECT_FALSE(changed);
  // Without labels only the padding is left in width, while the height stays that of one row.
  EXPECT_FLOAT_EQ(size.x, 6);
  EXPECT_FLOAT_EQ(size.y, f);
}

// Confirmation popup "Delete deck?" drawn every frame.
class Confirm : public Gui {
 protected:
  int confirmed = 0;
  bool open_a = false;

  void draw(const char* name = "a") {
    if (ui_confirm_popup(name, "Delete this deck?", "Delete")) ++confirmed;
    // Looks at "a" whichever popup was drawn, so a frame with "b" can show that the request was
    // not taken by the wrong one.
    open_a = ImGui::IsPopupOpen("a");
  }
  void press(const char* label) {
    // An item's ID is the hash of its label seeded with its window's ID, here that of the window
    // named "a", so no button position is needed. The activation acts in the next frame; the
    // second one records the state after it.
    ImGui::ActivateItemByID(ImHashStr(label, 0, ImHashStr("a")));
    frame([&] { draw(); });
    frame([&] { draw(); });
  }
};

TEST_F(Confirm, RequestWaitsForItsOwnPopup) {
  ui_confirm_request("a");
  frame([&] { draw("b"); });
  EXPECT_FALSE(open_a);
  frame([&] { draw("a"); });
  EXPECT_TRUE(open_a);
  frame([&] { draw("a"); });
  EXPECT_TRUE(open_a);
  EXPECT_EQ(confirmed, 0);
}

TEST_F(Confirm, ConfirmGivesTrueOnceAndCloses) {
  ui_confirm_request("a");
  frame([&] { draw(); });
  frame([&] { draw(); });
  press("Delete");
  EXPECT_EQ(confirmed, 1);
  EXPECT_FALSE(open_a);
  // One more frame shows that the same press is not counted again.
  frame([&] { draw(); });
  EXPECT_EQ(confirmed, 1);
}

TEST_F(Confirm, CancelAndEscapeClose) {
  ui_confirm_request("a");
  frame([&] { draw(); });
  frame([&] { draw(); });
  press("Cancel");
  EXPECT_FALSE(open_a);

  ui_confirm_request("a");
  frame([&] { draw(); });
  frame([&] { draw(); });
  ASSERT_TRUE(open_a);
  // Press and release get a frame each, so the popup is drawn while the key is down.
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  frame([&] { draw(); });
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  frame([&] { draw(); });
  EXPECT_FALSE(open_a);
  EXPECT_EQ(confirmed, 0);
}

TEST_F(Gui, BadgeColours) {
  const ImVec4 success = ui_theme().success;
  frame([&] { ui_badge("Done", success, true); });
  EXPECT_GT(extent_of(u32(success)).count, 0);  // solid pill
  EXPECT_GT(extent_of(u32(ui_theme().on_accent)).count, 0);  // white label
  for (bool light : {true, false}) {
    ui_apply_theme(light, 2);
    // Read again after the theme changes, since the colour belongs to the theme; the faint pill's
    // alpha differs too, 0.12 in light and 0.18 in dark.
    const ImVec4 s = ui_theme().success;
    frame([&] { ui_badge("Done", s, false); });
    EXPECT_GT(extent_of(u32(ui_with_alpha(s, light ? 0.12f : 0.18f))).count, 0);
    EXPECT_GT(extent_of(u32(s)).count, 0);  // the label
  }
}

TEST_F(Gui, FlameOutlineAndFill) {
  const ImVec4 grey(0.5f, 0.5f, 0.5f, 1);
  frame([&] { ui_flame(24, false, grey, true); });
  Extent dim = extent_of(u32(ui_with_alpha(grey, 0.45f)));
  EXPECT_GT(dim.count, 0);
  EXPECT_NEAR(dim.width(), 12 + 1.6f, 0.5f);  // x from 6 to 18, plus the stroke
  // The filled flame takes the theme's two flame colours and leaves the grey it is given unused.
  frame([&] {
    ui_flame(12, true, grey, false);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 12);
  });
  EXPECT_GT(extent_of(u32(ui_theme().flame)).count, 0);
  EXPECT_GT(extent_of(u32(ui_theme().flame_core)).count, 0);
  EXPECT_EQ(extent_of(u32(grey)).count, 0);
}

TEST_F(Gui, EmptyStateActionButton) {
  bool clicked = false;
  ImGuiID button = 0;
  auto draw = [&] {
    // GetID depends on the current window, so it is called inside the frame. The first frame finds
    // the ID, and the activation acts in the second.
    button = ImGui::GetID("Create a deck");
    if (ui_empty_state(kIcon, "No decks yet", "Decks hold your cards.", "Create a deck")) clicked = true;
  };
  frame(draw);
  ImGui::ActivateItemByID(button);
  frame(draw);
  EXPECT_TRUE(clicked);
}

// A row of statistic cards where one label is too long to sit beside its
// icon and one value too wide for its card: every card of the row takes the
// tallest one's height, the next row its own; the wide value is not cut.
TEST_F(Gui, StatCardRowSharesTheTallestHeight) {
  const ImVec4 colour(0.2f, 0.4f, 0.8f, 1);
  const UiStatCard cards[] = {
      {"a", "Due", "3", "today", kIcon, &colour},
      {"b", "Predicted score for the exam", "71%", nullptr, kIcon, &colour},
      {"c", "Today", "12345 answers given", "0 min", kIcon, &colour},
      {"d", "Cards", "3", nullptr, nullptr, nullptr},
      {"e", "Streak", "2 days", nullptr, kIcon, &colour},
  };
  auto height = [](const char* id) {
    char name[64];
    // ImGui names a child window after its parent, its id and the ID in eight hex digits, so this
    // too must run inside the frame, in "w". A card without a window gives 0.
    ImFormatString(name, sizeof name, "w/%s_%08X", id, ImGui::GetID(id));
    const ImGuiWindow* card = ImGui::FindWindowByName(name);
    return card ? card->Size.y : 0.0f;
  };
  float h[5] = {};
  rtl_watch_cut_texts(true);
  // Three columns put cards 0 to 2 in the first row and 3 and 4 in the second. The frames are
  // repeated so that the heights can settle, and h keeps those of the last.
  for (int i = 0; i < 3; ++i)
    frame([&] {
      ui_stat_card_row(cards, 5, 3);
      for (int k = 0; k < 5; ++k) h[k] = height(cards[k].id);
    });
  // Rules out missing cards, whose heights of 0 would pass the equalities below.
  EXPECT_GT(h[0], 0);
  EXPECT_EQ(h[0], h[1]);
  EXPECT_EQ(h[1], h[2]);
  EXPECT_EQ(h[3], h[4]);
  EXPECT_LT(h[3], h[0]);  // the second row has no long label
  EXPECT_EQ(rtl_take_cut_texts(), std::vector<std::string>{});
  rtl_watch_cut_texts(false);
}

}  // namespace
