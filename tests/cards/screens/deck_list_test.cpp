// The deck list and deck page of the Cards screen: the filter and grouping
// rule, the count texts, the search the Browse actions build, the dialogs'
// actions, and both pages drawn headless.
#include "cards/screens/deck_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "cards/decks.h"
#include "cards/screens/cards_screen.h"
#include "cards/search.h"
#include "cards/sched/records.h"
#include "core/records.h"
#include "ui/translate.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

class DeckListTest : public Gui {
 protected:
  App app_;
  CardsScreenState st_;
  int cards_made_ = 0;
  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;  // nothing is written to disk
    app_.settings.device_id = "dev";
    app_.today = sched_clock_now().today;
  }
  void put(const char* collection, json rec) { store_put(app_.store, collection, rec); }
  std::string deck(const std::string& id, const std::string& name) {
    put("decks", {{"id", id}, {"name", name}});
    return id;
  }
  void new_card(const std::string& deck_id) {
    const std::string id = "c" + std::to_string(++cards_made_);
    put("cards", {{"id", id}, {"deck_id", deck_id}, {"front", "Q " + id}, {"back", "A " + id}, {"state", 0},
                  {"due", app_.today}, {"created_at", cards_made_}});
  }
  // Names of the decks of each group, "key: a, b".
  std::vector<std::string> groups(std::string_view filter) {
    std::vector<std::string> out;
    for (const CardsDeckGroup& g : cards_deck_groups(app_.store, filter)) {
      std::string line = g.key + ":";
      for (const json* d : g.decks) line += " " + json_get_string(*d, "name");
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> cards_found(const std::string& query) {
    std::vector<std::string> ids;
    for (const json* c : cardsearch_run(app_.store, query, sched_clock_now()).matches)
      ids.push_back(json_get_string(*c, "id"));
    return ids;
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  void draw() {
    frame([&] { cards_draw(app_, st_); }, 880);
  }
};

using Strings = std::vector<std::string>;

TEST_F(DeckListTest, GroupsTopLevelDecksBySubjectWithOtherDecksLast) {
  put("subjects", {{"id", "s1"}, {"name", "Medicine"}});
  put("subjects", {{"id", "s2"}, {"name", "Chemistry"}});
  put("subjects", {{"id", "s3"}, {"name", "Empty"}});
  deck("d1", "Medicine");
  deck("d2", "Medicine::Cardiology");
  deck("d3", "Art");
  deck("d4", "Chemistry - organic");
  deck("d5", "Biology");
  put("decks", {{"id", "d6"}, {"name", "Lab"}, {"subject_id", "s2"}});
  // No filter: top-level decks only, in name order inside their group; a
  // subject without decks has no group.
  EXPECT_EQ(groups(""), (Strings{"s1: Medicine", "s2: Chemistry - organic Lab", ": Art Biology"}));
  // A filter lists nested decks in their own right, ignoring letter case.
  EXPECT_EQ(groups("CARDIO"), (Strings{"s1: Medicine::Cardiology"}));
  EXPECT_EQ(groups("medicine::c"), (Strings{"s1: Medicine::Cardiology"}));
  EXPECT_EQ(groups("i"), (Strings{"s1: Medicine Medicine::Cardiology", "s2: Chemistry - organic", ": Biology"}));
  EXPECT_TRUE(groups("nothing like it").empty());
}

TEST_F(DeckListTest, NoneFilesADeckUnderOtherDecksDespiteASubjectOfItsName) {
  put("subjects", {{"id", "s1"}, {"name", "Anatomy"}});
  deck("d1", "Anatomy");
  EXPECT_EQ(groups(""), (Strings{"s1: Anatomy"}));
  deck_set_subject(app_.store, "d1", "");
  EXPECT_EQ(groups(""), (Strings{": Anatomy"}));
  deck_set_subject(app_.store, "d1", "s1");
  EXPECT_EQ(groups(""), (Strings{"s1: Anatomy"}));
}

TEST_F(DeckListTest, StatusTextsPerCountCase) {
  // Learning plus review cards are "to review" here: "due" on the deck page
  // and in the review's counts is the review cards alone.
  EXPECT_EQ(cards_deck_status_text(1, 1, 2), "1 to review, 1 new");
  EXPECT_EQ(cards_deck_status_text(3, 0, 9), "3 to review");
  EXPECT_EQ(cards_deck_status_text(0, 1, 1), "1 new card");
  EXPECT_EQ(cards_deck_status_text(0, 4, 4), "4 new cards");
  EXPECT_EQ(cards_deck_status_text(0, 0, 1), "All done. 1 card");
  EXPECT_EQ(cards_deck_status_text(0, 0, 12), "All done. 12 cards");
  EXPECT_EQ(cards_deck_status_text(0, 0, 0), "No cards yet");

  // A group's title: nothing to study, no count; due wins over new.
  EXPECT_EQ(cards_group_count_text(0, 0), "");
  EXPECT_EQ(cards_group_count_text(2, 5), "2 to review");
  EXPECT_EQ(cards_group_count_text(0, 3), "3 new");

  // The button's numbers add up to the header's "cards to study today".
  EXPECT_EQ(cards_study_all_text(1, 4), "Review 1 card, then 4 new");
  EXPECT_EQ(cards_study_all_text(1988, 150), "Review 1988 cards, then 150 new");
  EXPECT_EQ(cards_study_all_text(5, 0), "Review 5 cards");
  EXPECT_EQ(cards_study_all_text(0, 1), "Dedur 1 new card");
  EXPECT_EQ(cards_study_all_text(0, 7), "Dedur 7 new cards");
}

// After a session two cards are still learning: the deck list's row and the
// deck page count the same two cards, and the row does not call them "due"
// (the deck page's "Due" counts review cards: 0 here).
TEST_F(DeckListTest, LearningCardsAreNotCalledDueOnTheList) {
  deck("d1", "Getting started");
  const int64_t soon = sched_clock_now().now_ms + 60'000;
  for (const char* id : {"l1", "l2"})
    put("cards", {{"id", id}, {"deck_id", "d1"}, {"front", "Q"}, {"back", "A"}, {"state", 1}, {"step", 0},
                  {"due", app_.today}, {"due_at", soon}, {"reps", 1}});
  cards_refresh_counts(app_, st_);
  const DueCounts c = st_.deck_counts["d1"];
  EXPECT_EQ(c.learning, 2);
  EXPECT_EQ(c.review, 0);
  const std::string row = cards_deck_status_text(c.learning + c.review, c.new_cards, st_.deck_card_totals["d1"]);
  EXPECT_EQ(row, "2 to review");
  EXPECT_EQ(cards_study_all_text(c.learning + c.review, c.new_cards), "Review 2 cards");
}

TEST_F(DeckListTest, StatusTextsInArabic) {
  tr_set_language("ar");
  for (const std::string& text : {cards_deck_status_text(1, 1, 2), cards_deck_status_text(0, 1, 1),
                                  cards_deck_status_text(0, 0, 1), cards_deck_status_text(0, 0, 0),
                                  cards_group_count_text(0, 3), cards_group_count_text(2, 0),
                                  cards_study_all_text(0, 1), cards_study_all_text(3, 0), cards_study_all_text(1988, 150)}) {
    EXPECT_EQ(text.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << text;
  }
}

// The Browse actions search for exactly the deck and its sub-decks, whatever
// its name holds: quotes, wildcards, a name another deck's name continues.
TEST_F(DeckListTest, BrowseFindsExactlyTheDecksCards) {
  const std::string quoted = deck("q", "Ch \"A\" notes");
  const std::string quoted_sub = deck("qs", "Ch \"A\" notes::Part 2");
  const std::string star = deck("s", "a*b");
  const std::string plain = deck("p", "aXb");
  const std::string under = deck("u", "x_y");
  const std::string under_like = deck("ul", "xzy");
  const std::string longer = deck("l", "Ch \"A\" notes and more");
  for (const std::string& d : {quoted, quoted_sub, star, plain, under, under_like, longer}) new_card(d);
  const std::vector<std::pair<std::string, Strings>> cases = {
      {quoted, {"c1", "c2"}}, {quoted_sub, {"c2"}}, {star, {"c3"}}, {plain, {"c4"}},
      {under, {"c5"}},        {under_like, {"c6"}}, {longer, {"c7"}}};
  for (const auto& [deck_id, want] : cases) {
    st_.page = kCardsDeckPage;
    st_.deck_id = deck_id;
    cards_browse_deck(app_, st_, deck_id);
    EXPECT_EQ(st_.page, kCardsBrowser);
    EXPECT_EQ(st_.br_return_page, kCardsDeckPage);
    EXPECT_EQ(st_.br_query, search_deck_term(json_get_string(*store_get(app_.store, "decks", deck_id), "name")));
    EXPECT_EQ(cards_found(st_.br_query), want) << st_.br_query;
  }
  // A deck that is gone opens nothing.
  st_.page = kCardsDeckList;
  cards_browse_deck(app_, st_, "gone");
  EXPECT_EQ(st_.page, kCardsDeckList);
}

TEST_F(DeckListTest, NewDeckMakesTheFullNameAndShowsIt) {
  st_.new_deck_open = true;
  st_.new_deck_name = "   ";
  EXPECT_FALSE(cards_create_deck(app_, st_));  // nothing to make: the dialog stays
  EXPECT_TRUE(st_.new_deck_open);
  EXPECT_TRUE(deck_list(app_.store).empty());

  st_.new_deck_name = "  Medicine ";
  ASSERT_TRUE(cards_create_deck(app_, st_));
  EXPECT_FALSE(st_.new_deck_open);
  EXPECT_EQ(st_.page, kCardsDeckPage);
  const std::string medicine = st_.deck_id;
  EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", medicine), "name"), "Medicine");

  st_.new_deck_open = true;
  st_.new_deck_parent = "Medicine";
  st_.new_deck_name = "Cardiology";
  ASSERT_TRUE(cards_create_deck(app_, st_));
  EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", st_.deck_id), "name"), "Medicine::Cardiology");

  // An existing name is reused.
  st_.new_deck_parent.clear();
  st_.new_deck_name = "medicine";
  ASSERT_TRUE(cards_create_deck(app_, st_));
  EXPECT_EQ(st_.deck_id, medicine);
  EXPECT_EQ(deck_list(app_.store).size(), 2u);
  EXPECT_EQ(toasts(), (Strings{"Deck created", "Deck created", "Deck created"}));
}

TEST_F(DeckListTest, RenameToastsItsOutcome) {
  const char* refused = "error: Couldn't rename: that name is taken or would put the deck inside itself.";
  deck("a", "Alpha");
  deck("ax", "Alpha::X");
  deck("b", "Beta");
  st_.rename_open = true;
  st_.rename_deck_id = "a";
  st_.rename_name = " ";
  EXPECT_FALSE(cards_rename_deck(app_, st_));  // empty: the dialog stays, nothing said
  EXPECT_TRUE(st_.rename_open);
  EXPECT_TRUE(toasts().empty());

  st_.rename_name = "Beta";  // taken
  ASSERT_TRUE(cards_rename_deck(app_, st_));
  EXPECT_FALSE(st_.rename_open);
  st_.rename_name = "Alpha::X::Deeper";  // inside itself
  ASSERT_TRUE(cards_rename_deck(app_, st_));
  // Only a sub-deck would land on a taken name: "Gamma::X" is left while
  // "Gamma" itself is gone.
  deck("g", "Gamma");
  deck("gx", "Gamma::X");
  store_remove(app_.store, "decks", "g");
  st_.rename_name = "Gamma";
  ASSERT_TRUE(cards_rename_deck(app_, st_));
  EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", "a"), "name"), "Alpha");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", "ax"), "name"), "Alpha::X");

  st_.rename_name = "  Delta ";
  ASSERT_TRUE(cards_rename_deck(app_, st_));
  EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", "a"), "name"), "Delta");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "decks", "ax"), "name"), "Delta::X");
  EXPECT_EQ(toasts(), (Strings{refused, refused, refused, "Deck renamed"}));
}

TEST_F(DeckListTest, DeletingTheShownDeckReturnsToTheList) {
  deck("a", "Alpha");
  deck("ax", "Alpha::X");
  deck("b", "Beta");
  new_card("ax");
  st_.page = kCardsDeckPage;
  st_.deck_id = "b";
  st_.delete_deck_id = "a";
  cards_delete_deck(app_, st_);
  EXPECT_EQ(st_.page, kCardsDeckPage);  // another deck's page stays
  EXPECT_EQ(store_get(app_.store, "decks", "a"), nullptr);
  EXPECT_EQ(store_get(app_.store, "decks", "ax"), nullptr);
  EXPECT_EQ(store_get(app_.store, "cards", "c1"), nullptr);
  EXPECT_TRUE(st_.delete_deck_id.empty());

  st_.delete_deck_id = "b";
  cards_delete_deck(app_, st_);
  EXPECT_EQ(st_.page, kCardsDeckList);
  EXPECT_EQ(toasts(), (Strings{"Deck deleted", "Deck deleted"}));
}

TEST_F(DeckListTest, PluginsOpenTheToolsTab) {
  cards_show_plugins(st_);
  EXPECT_EQ(st_.page, kCardsTools);
  EXPECT_EQ(st_.tools_tab, 3);
}

// Both pages drawn headless, empty and full; the filter only counts from the
// seventh deck (a filter left from before is dropped with fewer decks).
TEST_F(DeckListTest, PagesDrawAndTheFilterNeedsSevenDecks) {
  draw();  // no deck: the empty state
  EXPECT_EQ(st_.page, kCardsDeckList);
  for (int i = 1; i <= 6; ++i) deck("d" + std::to_string(i), "Deck " + std::to_string(i));
  for (int i = 0; i < 9; ++i) new_card("d1");
  st_.deck_filter = "Deck 1";
  draw();
  EXPECT_EQ(st_.deck_filter, "");
  deck("d7", "Deck 7");
  st_.deck_filter = "Deck 1";
  draw();
  EXPECT_EQ(st_.deck_filter, "Deck 1");
  EXPECT_EQ(st_.page, kCardsDeckList);
  EXPECT_EQ(st_.deck_counts[""].new_cards, 9);
  EXPECT_EQ(st_.deck_card_totals["d1"], 9);

  cards_show_deck(st_, "d1");
  draw();
  draw();
  EXPECT_EQ(st_.page, kCardsDeckPage);
  cards_show_deck(st_, "d2");  // no cards: its empty state
  draw();
  EXPECT_EQ(st_.page, kCardsDeckPage);
  store_remove(app_.store, "decks", "d2");
  draw();
  EXPECT_EQ(st_.page, kCardsDeckList);

  ui_set_narrow(true);
  cards_show_deck(st_, "d1");
  draw();
  st_.page = kCardsDeckList;
  draw();
  ui_set_narrow(false);
}

}  // namespace
