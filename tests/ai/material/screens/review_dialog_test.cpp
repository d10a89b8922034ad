// "Review AI suggestions" drawn headless: two cards unticked and one
// corrected before Add, what lands in the Store, questions with their right
// option, Discard, and the dialog's texts in Arabic.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/material/generator.h"
#include "ai/material/screens/material_screens.h"
#include "cards/decks.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "support/screen_fixture.h"

namespace {

// Tests the dialog in which a user checks suggested cards or questions before they are saved. Each
// test fills the shared state by hand, as if a reply had come, and opens the dialog through its
// review_open flag. Mouse and key events are then queued and handled by drawing frames, so ticks
// and edits go through the real widgets. The keep list runs parallel to the suggestions, and only
// ticked ones reach the store. Outcomes are read from that state, the toasts and the store.
class ReviewDialog : public ScreenFixture<int> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    // A fixed day makes the name of the new deck predictable, since it contains the date.
    app_.today = 20000;
  }
  AigenState& st() { return aigen_state(app_); }
  void one_frame() {
    rtl_capture_frame_begin();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(880, 680));
    // An empty window is opened and closed first; the dialog is then drawn at the top level,
    // outside it.
    ImGui::Begin("w", nullptr, kFixed);
    ImGui::End();
    aigen_review_dialog(st(), app_);
    ImGui::Render();
  }
  // The second frame lets input and layout from the first take effect before texts are checked.
  void show() {
    one_frame();
    one_frame();
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Where the drawn text's line starts in the item list: its checkbox.
  void click_box_beside(const std::string& text) {
    rtl_find_text("=" + text);
    show();
    ImVec2 centre(0, 0);
    // A failed ASSERT here leaves only this helper, not the test that called it, so the caller's
    // own checks still run.
    ASSERT_TRUE(rtl_found_text(&centre)) << text;
    rtl_find_text("");
    ImGuiWindow* items = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
      const std::string name = w->Name;
      const size_t at = name.find("/items_");
      // Child windows are named by path. This takes the one whose last part begins with "items_"
      // and passes over windows nested inside it, which have a further slash.
      if (at != std::string::npos && name.find('/', at + 1) == std::string::npos) items = w;
    }
    ASSERT_NE(items, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // The box is a square one frame height wide at the left edge of the list, so half that height
    // reaches its middle. The text's centre gives the row.
    io.AddMousePosEvent(items->DC.CursorStartPos.x + ImGui::GetFrameHeight() / 2, centre.y);
    show();
    // Press and release go in separate frames, so the checkbox sees a full click.
    io.AddMouseButtonEvent(0, true);
    show();
    io.AddMouseButtonEvent(0, false);
    show();
  }
  // Matches a piece of a drawn text, for lines whose remainder a test doesn't care about.
  bool shown_part(const std::string& part) {
    for (const std::string& t : texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  void review_cards(int n) {
    st().kind = kAigenCards;
    st().cards.clear();
    for (int i = 1; i <= n; ++i) st().cards.push_back({"Front " + std::to_string(i), "Back " + std::to_string(i)});
    // One mark per card, all ticked; the sizes must agree because both lists are read by the same
    // index.
    st().keep.assign(st().cards.size(), 1);
    st().review_open = true;
  }
};

TEST_F(ReviewDialog, UntickedCardsStayOutAndAnEditIsKept) {
  review_cards(5);
  show();
  const std::string deck = "AI deck " + day_to_text(app_.today);
  EXPECT_TRUE(shown("Review AI suggestions"));
  EXPECT_TRUE(shown_part("Adding to: new deck \"" + deck + "\""));
  EXPECT_TRUE(shown("Add 5 cards"));

  click_box_beside("Front 2");
  click_box_beside("Front 4");
  // Unticking changes the marks only; the cards stay in the list, so positions don't shift.
  EXPECT_EQ(st().keep, (std::vector<uint8_t>{1, 0, 1, 0, 1}));
  EXPECT_TRUE(shown("Add 3 cards"));

  // The back of the first card, corrected.
  click("Back 1");
  ImGuiIO& io = ImGui::GetIO();
  // Moves the caret to the end of the field, so the typed text is appended wherever the click
  // landed.
  io.AddKeyEvent(ImGuiKey_End, true);
  show();
  io.AddKeyEvent(ImGuiKey_End, false);
  io.AddInputCharactersUTF8(" fixed");
  show();
  // The edit is written to the suggestion itself as it is typed, before Add is pressed.
  EXPECT_EQ(st().cards[0].second, "Back 1 fixed");

  click("Add 3 cards");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Added 3 cards"});
  EXPECT_FALSE(st().review_open);
  show();
  EXPECT_FALSE(shown("Review AI suggestions"));
  const auto decks = store_list(app_.store, "decks");
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(json_get_string(*decks[0], "name"), deck);
  std::vector<std::string> sides;
  for (const json* card : store_list(app_.store, "cards"))
    sides.push_back(json_get_string(*card, "front") + " / " + json_get_string(*card, "back"));
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ(sides, (std::vector<std::string>{"Front 1 / Back 1 fixed", "Front 3 / Back 3", "Front 5 / Back 5"}));
}

TEST_F(ReviewDialog, QuestionsShowTheirRightOptionAndDiscardAddsNothing) {
  const std::string bank = json_get_string(records_add_bank(app_.store, "Biology", ""), "id");
  st().kind = kAigenQuestions;
  // The target is the id of an existing bank, and the dialog shows that bank's name. In the card
  // test no target is set, and a new deck is offered.
  st().target_id = bank;
  // The right answer is index 1, counted from 0, so option B carries the "(correct)" mark.
  st().questions = {QuestionDraft{"What makes ATP?", {"Ribosome", "Mitochondria"}, 1, "Respiration."}};
  st().keep = {1};
  st().review_open = true;
  show();
  EXPECT_TRUE(shown_part("Adding to: Biology"));
  EXPECT_TRUE(shown("What makes ATP?"));
  EXPECT_TRUE(shown("A) Ribosome"));
  EXPECT_TRUE(shown("B) Mitochondria  (correct)"));
  EXPECT_TRUE(shown("Respiration."));
  EXPECT_TRUE(shown("Add 1 questions"));

  click("Discard");
  EXPECT_FALSE(st().review_open);
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_EQ(records_bank_question_count(app_.store, bank), 0);

  // Opened again with nothing kept, Add is disabled.
  st().keep = {0};
  st().review_open = true;
  show();
  EXPECT_TRUE(shown("Add 0 questions"));
  click("Add 0 questions");
  // With nothing ticked the click has no effect: the dialog stays open and the bank stays empty.
  EXPECT_TRUE(st().review_open);
  EXPECT_EQ(records_bank_question_count(app_.store, bank), 0);

  // A new request clears review open: the dialog closes.
  st().review_open = false;
  show();
  EXPECT_FALSE(shown("Review AI suggestions"));
}

TEST_F(ReviewDialog, EveryTextHasItsArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  // Wide and narrow layouts are both drawn, as each may word things differently.
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    review_cards(2);
    show();
    // Closed and drawn once between the two kinds, so that the questions open in a fresh dialog.
    st().review_open = false;
    show();
    st().kind = kAigenQuestions;
    st().questions = {QuestionDraft{"What makes ATP?", {"Ribosome", "Mitochondria"}, 1, "Respiration."}};
    st().keep = {1};
    st().review_open = true;
    show();
    st().review_open = false;
    show();
  }
  // The exceptions are patterns: "Front ." covers both "Front 1" and "Front 2", which are card
  // contents and not texts of the interface.
  EXPECT_EQ(arabic_misses_except("Debug(##Default)?|Front .|Back ."), std::vector<std::string>{});
}

}  // namespace
