// The card browser page: the first visit lists every card sorted by Due, the
// search runs again only on a new text or Store, the selection follows the
// list, and deleting gives its toast and closes the open card.
#include "cards/screens/browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "cards/sched/answer.h"
#include "cards/sched/records.h"
#include "core/latest_job.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Ids = std::vector<std::string>;

class BrowserTest : public Gui {
 protected:
  App app_;
  CardsScreenState st_;
  SchedClock clock_;
  void put(const char* collection, json record) { store_put(app_.store, collection, record); }
  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    clock_ = sched_clock_now();
    app_.today = clock_.today;
    put("decks", {{"id", "d"}, {"name", "Bio"}});
    card("c1", "new one", 0, app_.today, false);
    card("c2", "overdue", 2, app_.today - 3, false);
    card("c3", "held", 2, app_.today - 5, true);
    card("c4", "later", 2, app_.today + 4, false);
  }
  void card(const char* id, const char* front, int state, int32_t due, bool suspended) {
    put("cards", {{"id", id}, {"deck_id", "d"}, {"front", front}, {"back", "b"}, {"state", state}, {"due", due},
                  {"suspended", suspended}});
  }
  void draw() { frame([&] { cards_draw(app_, st_); }, 880); }
};

TEST_F(BrowserTest, FirstVisitListsEveryCardByDue) {
  cards_browse(st_, "");
  EXPECT_EQ(st_.page, kCardsBrowser);
  draw();
  latest_job_wait(st_.br_job);
  draw();
  draw();
  EXPECT_EQ(st_.br_ids, (Ids{"c2", "c4", "c1", "c3"}));
  EXPECT_EQ(st_.br_sort_column, 3);
  EXPECT_FALSE(st_.br_sort_desc);
  EXPECT_TRUE(st_.br_error.empty());
  EXPECT_FALSE(cards_browser_searching(st_));
}

TEST_F(BrowserTest, SearchRunsOnNewTextStoreOrSortAndKeepsMatchingSelection) {
  // Asked for, then taken over once landed.
  auto search = [&] {
    cards_browser_search(app_.store, st_, clock_);
    latest_job_wait(st_.br_job);
    cards_browser_search(app_.store, st_, clock_);
  };
  st_.br_query = "-is:suspended";
  search();
  EXPECT_EQ(st_.br_ids, (Ids{"c2", "c4", "c1"}));  // by Due, as the table starts
  st_.br_selected = {"c1", "c4"};
  st_.br_anchor = 2;

  // Nothing changed: no new search.
  const uint64_t asks = st_.br_asks;
  cards_browser_search(app_.store, st_, clock_);
  EXPECT_EQ(st_.br_asks, asks);
  EXPECT_FALSE(cards_browser_searching(st_));

  // A header click: the same cards in the new order.
  st_.br_sort_column = kBrowseQuestion;
  st_.br_sort_desc = true;
  search();
  EXPECT_EQ(st_.br_ids, (Ids{"c2", "c1", "c4"}));
  EXPECT_EQ(st_.br_anchor, 2);

  // The Store changed: c4 leaves the list and the selection; the anchor stays.
  sched_set_suspended(app_.store, "c4", true);
  search();
  EXPECT_EQ(st_.br_ids, (Ids{"c2", "c1"}));
  EXPECT_EQ(st_.br_selected, (CardIdSet{"c1"}));
  EXPECT_EQ(st_.br_anchor, 2);

  // A new text resets the anchor; an unknown term is reported.
  st_.br_query = "is:bogus";
  search();
  EXPECT_EQ(st_.br_anchor, -1);
  EXPECT_EQ(st_.br_error, "didn't understand is:bogus");
  EXPECT_TRUE(st_.br_selected.empty());

  // The list shown stays until the new one lands.
  st_.br_query = "";
  cards_browser_search(app_.store, st_, clock_);
  EXPECT_TRUE(cards_browser_searching(st_));
  EXPECT_TRUE(st_.br_ids.empty());
  EXPECT_EQ(st_.br_error, "didn't understand is:bogus");
  latest_job_wait(st_.br_job);
  cards_browser_search(app_.store, st_, clock_);
  EXPECT_EQ(st_.br_ids, (Ids{"c2", "c1", "c4", "c3"}));
  EXPECT_TRUE(st_.br_error.empty());

  // A search of the review log runs at once, on the Store; a late result of
  // an older ask is dropped.
  st_.br_query = "c";
  cards_browser_search(app_.store, st_, clock_);
  st_.br_query = "rated:1";
  cards_browser_search(app_.store, st_, clock_);
  EXPECT_TRUE(st_.br_ids.empty());
  EXPECT_FALSE(cards_browser_searching(st_));
  latest_job_wait(st_.br_job);
  cards_browser_search(app_.store, st_, clock_);
  EXPECT_TRUE(st_.br_ids.empty());
}

TEST_F(BrowserTest, DeleteSaysHowManyAndClosesTheOpenCard) {
  st_.br_selected = {"c2"};
  st_.br_open_id = "c4";
  EXPECT_EQ(cards_browser_delete_selected(app_.store, st_), "Deleted 1 card");
  EXPECT_EQ(st_.br_open_id, "c4");
  st_.br_selected = {"c1", "c4"};
  EXPECT_EQ(cards_browser_delete_selected(app_.store, st_), "Deleted 2 cards");
  EXPECT_TRUE(st_.br_open_id.empty());
  EXPECT_TRUE(st_.br_selected.empty());
  EXPECT_EQ(store_count(app_.store, "cards"), 1);
}

TEST_F(BrowserTest, BackReturnsWhereTheBrowserWasOpenedFrom) {
  st_.page = kCardsReview;
  cards_browse(st_, "deck:Bio");
  cards_browse(st_, "deck:Bio");  // from the browser itself: the return page stays
  EXPECT_EQ(st_.br_return_page, kCardsReview);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  EXPECT_EQ(st_.page, kCardsReview);
  EXPECT_EQ(st_.br_query, "deck:Bio");  // the browser keeps its fields
}

}  // namespace
