// The Cards screen's counts and moves between pages, and the review page
// drawn headless with an App: keys, answers and the session's end.
#include "cards/screens/cards_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "cards/screens/review_screen.h"
#include "cards/sched/records.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

class CardsScreenTest : public Gui {
 protected:
  App app_;
  CardsScreenState st_;
  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;  // nothing is written to disk
    app_.settings.device_id = "dev";
    app_.today = sched_clock_now().today;
  }
  void put(const char* collection, json rec) { store_put(app_.store, collection, rec); }
  void new_card(const std::string& id, const std::string& deck) {
    put("cards", {{"id", id}, {"deck_id", deck}, {"front", "Q " + id}, {"back", "A " + id}, {"state", 0},
                  {"due", app_.today}});
  }
  // One frame of the review page with these keys pressed first.
  void review_frame(std::initializer_list<ImGuiKey> keys, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
    for (ImGuiKey k : keys) io.AddKeyEvent(k, true);
    frame([&] { cards_draw(app_, st_); }, 880);
    for (ImGuiKey k : keys) io.AddKeyEvent(k, false);
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    frame([&] { cards_draw(app_, st_); }, 880);
  }
};

TEST_F(CardsScreenTest, CountsFollowCardsThroughDeckPaths) {
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  put("decks", {{"id", "cells"}, {"name", "bio::Cells"}});
  put("decks", {{"id", "chem"}, {"name", "Chem"}});
  new_card("c1", "bio");
  new_card("c2", "cells");
  new_card("c3", "cells");
  cards_refresh_counts(app_, st_);
  EXPECT_EQ(st_.deck_card_totals["bio"], 3);
  EXPECT_EQ(st_.deck_card_totals["cells"], 2);
  EXPECT_EQ(st_.deck_card_totals["chem"], 0);
  EXPECT_EQ(st_.deck_counts[""].new_cards, 3);
  ASSERT_EQ(st_.deck_rows.size(), 4u);  // all decks, then each deck

  // A card moved and one deleted are counted again from the journal.
  store_get(app_.store, "cards", "c3")->operator[]("deck_id") = "chem";
  store_touch(app_.store, "cards", "c3");
  store_remove(app_.store, "cards", "c1");
  cards_refresh_counts(app_, st_);
  EXPECT_EQ(st_.deck_card_totals["bio"], 1);
  EXPECT_EQ(st_.deck_card_totals["cells"], 1);
  EXPECT_EQ(st_.deck_card_totals["chem"], 1);
}

TEST_F(CardsScreenTest, MovesBetweenPages) {
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  EXPECT_EQ(cards_deck_title(app_, "bio"), "Bio");
  EXPECT_EQ(cards_deck_title(app_, "gone"), "All decks");
  EXPECT_EQ(cards_deck_title(app_, ""), "All decks");

  cards_start_review(app_, st_, "bio");
  EXPECT_EQ(st_.page, kCardsReview);
  EXPECT_EQ(st_.review_title, "Bio");
  cards_browse(st_, "cid:x");
  cards_browse(st_, "deck:Bio");  // from the browser itself: its return page stays
  EXPECT_EQ(st_.page, kCardsBrowser);
  EXPECT_EQ(st_.br_return_page, kCardsReview);
  EXPECT_EQ(st_.br_query, "deck:Bio");
  EXPECT_EQ(st_.br_last_query, "\x01");

  cards_show_deck(st_, "");
  EXPECT_EQ(st_.page, kCardsDeckList);
  cards_show_deck(st_, "gone");  // a deck page of no live deck draws the list
  frame([&] { cards_draw(app_, st_); });
  EXPECT_EQ(st_.page, kCardsDeckList);
  st_.page = 99;
  frame([&] { cards_draw(app_, st_); });
  EXPECT_EQ(st_.page, kCardsDeckList);
}

TEST_F(CardsScreenTest, ReviewByKeysLogsEveryAnswer) {
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  new_card("c1", "bio");
  cards_start_review(app_, st_, "bio");
  review_frame({});
  EXPECT_EQ(st_.current_card, "c1");
  EXPECT_FALSE(st_.answer_shown);

  review_frame({ImGuiKey_3});  // answer hidden: no grade
  EXPECT_EQ(st_.session.answered, 0);
  review_frame({ImGuiKey_Space});
  EXPECT_TRUE(st_.answer_shown);
  review_frame({ImGuiKey_4}, true);  // Ctrl held: no grade
  EXPECT_EQ(st_.session.answered, 0);

  review_frame({ImGuiKey_4});  // Easy
  EXPECT_EQ(st_.session.answered, 1);
  const std::vector<json*> log = store_list(app_.store, "revlog");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(json_get_int(*log[0], "grade", 0), 4);
  const json* day = store_get(app_.store, "daystats", std::to_string(sched_clock_now().today) + "_dev");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(json_get_int(*day, "reviews", 0), 1);
  EXPECT_TRUE(st_.session_done);

  // Undo from the end page is not offered; Back leaves for the deck page.
  review_frame({ImGuiKey_Escape});
  EXPECT_EQ(st_.page, kCardsDeckPage);
}

}  // namespace
