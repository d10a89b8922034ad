// The custom study page through its plain functions, and drawn headless:
// order keywords, the match count and when it is taken again, the ideas
// built for decks whose names hold quotes and wildcards, saved searches, the
// limit clamp, Back and starting a study.
#include "cards/screens/custom_study_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "cards/search.h"
#include "cards/sched/records.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Ids = std::set<std::string>;

// The card of each kind that one idea is after, by the idea's index.
constexpr const char* kIdeaCard[] = {"forgot", "forgot", "soon", "new", "hard", "faded", "new", "leech"};

class CustomStudyPage : public Gui {
 protected:
  App app_;
  CardsScreenState st_;
  SchedClock clock_ = sched_clock_now();
  // Decks whose names a deck term pasted as it stands would get wrong, and
  // the decks such a term would find instead.
  const std::vector<std::pair<std::string, std::string>> decks_ = {
      {"d1", "Ch \"A\" notes"}, {"d2", "Ch"}, {"d3", "a*b"}, {"d4", "axb"}, {"d5", "Ch A notes"}};

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.settings.device_id = "dev";
    app_.today = clock_.today;
  }
  void put(const char* collection, json rec) { store_put(app_.store, collection, rec); }

  // Each deck gets one card of every kind, named kind + "-" + deck id.
  void fill_decks() {
    const int t = clock_.today;
    for (const auto& entry : decks_) {
      // A named copy: lambdas can't capture structured bindings here.
      const auto& deck = entry.first;
      put("decks", {{"id", deck}, {"name", entry.second}});
      auto card = [&](const char* kind, json fields) {
        fields["id"] = std::string(kind) + "-" + deck;
        fields["deck_id"] = deck;
        fields["front"] = "Q";
        fields["back"] = "A";
        put("cards", fields);
      };
      const json settled = {{"state", 2}, {"due", t + 20}, {"interval", 30}, {"stab", 400.0}, {"diff", 3.0},
                            {"last_review", t - 1}};
      json forgot = settled;
      card("forgot", forgot);
      put("revlog", {{"card", "forgot-" + deck}, {"day", t}, {"grade", 1}, {"kind", 1}, {"state", 2}});
      json soon = settled;
      soon["due"] = t + 2;
      card("soon", soon);
      json hard = settled;
      hard["diff"] = 8.0;
      card("hard", hard);
      json faded = settled;
      faded["stab"] = 2.0;
      faded["last_review"] = t - 60;
      faded["due"] = t - 58;
      card("faded", faded);
      card("new", {{"state", 0}, {"due", 0}});
      put("cardnotes", {{"id", "leechy-" + deck}, {"type", "nt-basic"}, {"f:Front", "Q"}, {"f:Back", "A"},
                        {"tags", {"leech"}}});
      json leech = settled;
      leech["note_id"] = "leechy-" + deck;
      card("leech", leech);
    }
  }
  Ids deck_cards(const std::string& deck) {
    Ids out;
    for (const char* kind : {"forgot", "soon", "hard", "faded", "new", "leech"}) out.insert(kind + ("-" + deck));
    return out;
  }
  Ids search(const std::string& query) {
    const CardSearchResult r = cardsearch_run(app_.store, query, clock_);
    EXPECT_EQ(r.error, "") << query;
    Ids out;
    for (const json* c : r.matches) out.insert(json_get_string(*c, "id"));
    return out;
  }
  void draw() {
    frame([&] { cards_draw(app_, st_); }, 900);
  }
};

TEST_F(CustomStudyPage, OrderKeywordsBothWays) {
  const std::vector<std::pair<const char*, int32_t>> rows = {
      {"due", 0}, {"random", 1}, {"added", 2}, {"difficulty", 3}, {"retrievability", 4},
      {"sideways", 1}, {"", 1}, {"Due", 1},  // unknown, and keywords are exact
  };
  for (const auto& [keyword, index] : rows) EXPECT_EQ(cards_order_index(keyword), index) << keyword;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(cards_order_index(cards_order_keyword(i)), i);
  EXPECT_STREQ(cards_order_keyword(-3), "due");
  EXPECT_STREQ(cards_order_keyword(9), "retrievability");
}

TEST_F(CustomStudyPage, CountsOnlyWhenTheSearchOrTheStoreChanges) {
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  put("cards", {{"id", "c1"}, {"deck_id", "bio"}, {"state", 0}});
  put("cards", {{"id", "c2"}, {"deck_id", "bio"}, {"state", 2}, {"due", 0}});

  // Nothing typed yet, before anything was counted: no count at all.
  cards_custom_study_count(app_, st_);
  EXPECT_EQ(st_.cs_match_count, -1);
  char line[64];
  cards_custom_study_count_line(st_.cs_match_count, line, sizeof line);
  EXPECT_STREQ(line, "");

  struct Row {
    const char* query;
    int32_t count;
    const char* line;
  };
  for (const Row& r : {Row{"deck:Bio", 2, "2 cards match."},
                       {"  \t ", -1, ""},
                       {" is:new ", 1, "1 card match."},  // counted untrimmed
                       {"deck:Nowhere", 0, "0 cards match."},
                       {"deck:Bio (", 2, "2 cards match."}}) {  // what an unreadable search still finds
    st_.cs_query = r.query;
    cards_custom_study_count(app_, st_);
    EXPECT_EQ(st_.cs_match_count, r.count) << r.query;
    cards_custom_study_count_line(st_.cs_match_count, line, sizeof line);
    EXPECT_STREQ(line, r.line) << r.query;
  }

  // A change the Store's generation doesn't show isn't counted; the next one is.
  st_.cs_query = "is:new";
  cards_custom_study_count(app_, st_);
  EXPECT_EQ(st_.cs_match_count, 1);
  (*store_get(app_.store, "cards", "c2"))["state"] = 0;
  cards_custom_study_count(app_, st_);
  EXPECT_EQ(st_.cs_match_count, 1);
  store_touch(app_.store, "cards", "c2");
  cards_custom_study_count(app_, st_);
  EXPECT_EQ(st_.cs_match_count, 2);
  EXPECT_EQ(st_.cs_counted_generation, app_.store.generation);
}

// Every idea for a deck named with quotes or a wildcard finds that deck's
// cards and no look-alike deck's; for all decks, every deck's.
TEST_F(CustomStudyPage, IdeasFindTheChosenDecksCardsOnly) {
  fill_decks();
  const auto& ideas = deck_custom_study_presets();
  ASSERT_EQ(ideas.size(), std::size(kIdeaCard));
  for (const char* deck : {"d1", "d3", ""}) {
    cards_open_custom_study(st_, deck);
    EXPECT_EQ(st_.page, kCardsCustomStudy);
    Ids allowed;
    for (const auto& [id, name] : decks_)
      if (*deck == '\0' || id == deck) allowed.merge(deck_cards(id));
    for (size_t i = 0; i < ideas.size(); ++i) {
      SCOPED_TRACE(std::string(deck) + " " + ideas[i].label);
      st_.cs_limit = 37;
      cards_custom_study_choose_idea(app_, st_, i);
      EXPECT_EQ(st_.cs_query, st_.cs_idea_queries[i]);
      EXPECT_EQ(st_.cs_order, cards_order_index(ideas[i].order));
      EXPECT_EQ(st_.cs_reschedule, ideas[i].reschedule);
      EXPECT_EQ(st_.cs_limit, 37);  // an idea keeps the limit
      if (*deck == '\0') {
        EXPECT_EQ(st_.cs_query.find("deck:"), std::string::npos);
      }

      const Ids found = search(st_.cs_query);
      for (const std::string& id : found) EXPECT_TRUE(allowed.contains(id)) << id;
      for (const auto& [id, name] : decks_) {
        if (*deck == '\0' || id == deck) {
          EXPECT_TRUE(found.contains(kIdeaCard[i] + ("-" + id))) << id;
        }
      }
    }
  }

  // A deck renamed since the ideas were built: they follow it.
  cards_open_custom_study(st_, "d3");
  cards_custom_study_choose_idea(app_, st_, 3);
  (*store_get(app_.store, "decks", "d4"))["name"] = "b_c";
  store_touch(app_.store, "decks", "d4");
  cards_open_custom_study(st_, "d4");
  cards_custom_study_choose_idea(app_, st_, 3);
  EXPECT_EQ(search(st_.cs_query), deck_cards("d4"));
}

TEST_F(CustomStudyPage, StartStudiesTheMatchesOfTheChosenDeck) {
  fill_decks();
  cards_open_custom_study(st_, "d3");
  cards_custom_study_choose_idea(app_, st_, 3);  // cram: practice, random
  st_.cs_limit = 4;
  cards_custom_study_refresh_lists(app_, st_);
  cards_custom_study_start(app_, st_);
  EXPECT_EQ(st_.page, kCardsReview);
  EXPECT_EQ(st_.deck_id, "d3");
  EXPECT_EQ(st_.review_title, "Custom study");
  EXPECT_EQ(st_.session.request.query, st_.cs_query);
  EXPECT_EQ(st_.session.request.deck_id, "");
  EXPECT_EQ(st_.session.request.order, "random");
  EXPECT_FALSE(st_.session.request.reschedule);
  EXPECT_EQ(st_.session.request.limit, 4);
  EXPECT_EQ(st_.session.request.new_limit, -1);
  ASSERT_EQ(st_.session.review_ids.size() + st_.session.new_ids.size(), 4u);
  const Ids own = deck_cards("d3");
  for (const auto& ids : {st_.session.review_ids, st_.session.new_ids})
    for (const std::string& id : ids) EXPECT_TRUE(own.contains(id)) << id;

  // The whole session: every card shown is the deck's, and as practice no
  // card's due day moves.
  std::vector<std::pair<std::string, int>> due_before;
  for (const std::string& id : own) due_before.emplace_back(id, json_get_int(*store_get(app_.store, "cards", id), "due", 0));
  st_.cs_limit = 9999;
  cards_custom_study_start(app_, st_);
  Ids shown;
  for (int i = 0; i < 20; ++i) {
    const std::string id = queue_next_card(st_.session, app_.store, clock_);
    if (id.empty()) break;
    shown.insert(id);
    queue_answer(st_.session, app_.store, id, 3, clock_, 1000, 0, "dev");
  }
  EXPECT_EQ(shown, own);
  for (const auto& [id, due] : due_before) EXPECT_EQ(json_get_int(*store_get(app_.store, "cards", id), "due", 0), due) << id;
}

TEST_F(CustomStudyPage, SavesTheSearchUnderATrimmedName) {
  st_.cs_query = "deck:Bio is:due ";
  st_.cs_limit = 25;
  st_.cs_order = 3;
  st_.cs_reschedule = false;
  st_.cs_filter_name = " \t ";
  EXPECT_FALSE(cards_custom_study_save(app_, st_));
  EXPECT_EQ(store_count(app_.store, "filters"), 0);

  st_.cs_filter_name = "  Heart  ";
  EXPECT_TRUE(cards_custom_study_save(app_, st_));
  cards_custom_study_refresh_lists(app_, st_);
  ASSERT_EQ(st_.cs_filters.size(), 1u);
  const CustomStudyFilter saved = st_.cs_filters[0];
  EXPECT_EQ(saved.name, "Heart");
  EXPECT_EQ(saved.query, "deck:Bio is:due ");
  EXPECT_EQ(saved.limit, 25);
  EXPECT_EQ(saved.order, "difficulty");
  EXPECT_FALSE(saved.reschedule);

  // Choosing it brings all four back; an order it doesn't know reads random.
  st_ = CardsScreenState{};
  cards_custom_study_choose_filter(st_, saved);
  EXPECT_EQ(st_.cs_query, saved.query);
  EXPECT_EQ(st_.cs_limit, 25);
  EXPECT_EQ(st_.cs_order, 3);
  EXPECT_FALSE(st_.cs_reschedule);
  CustomStudyFilter odd = saved;
  odd.order = "sideways";
  cards_custom_study_choose_filter(st_, odd);
  EXPECT_EQ(st_.cs_order, 1);

  // Removed elsewhere: the list follows the Store.
  store_remove(app_.store, "filters", saved.id);
  cards_custom_study_refresh_lists(app_, st_);
  EXPECT_TRUE(st_.cs_filters.empty());
}

TEST_F(CustomStudyPage, DrawnPageClampsTheLimitAndGoesBack) {
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  cards_open_custom_study(st_, "bio");
  for (const auto& [typed, kept] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {-40, 1}, {50000, 9999}, {9999, 9999}}) {
    st_.cs_limit = typed;
    draw();
    EXPECT_EQ(st_.cs_limit, kept) << typed;
  }
  EXPECT_EQ(st_.cs_match_count, -1);  // nothing typed: counted as none
  EXPECT_EQ(st_.cs_deck_title, "Bio");

  // Back (Escape) to the deck's page; from a deleted deck to the list.
  struct Row {
    const char* deck;
    int32_t page;
    const char* deck_id;
  };
  for (const Row& r : {Row{"bio", kCardsDeckPage, "bio"}, {"gone", kCardsDeckList, "gone"}, {"", kCardsDeckList, "x"}}) {
    st_.deck_id = "x";
    cards_open_custom_study(st_, r.deck);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    EXPECT_EQ(st_.page, r.page) << r.deck;
    EXPECT_EQ(st_.deck_id, r.deck_id) << r.deck;
  }
}

}  // namespace
