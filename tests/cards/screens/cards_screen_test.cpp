// The Cards screen's counts and moves between pages, and the review page
// drawn headless with an App: keys, answers and the session's end.
#include "cards/screens/cards_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "cards/plugins.h"
#include "cards/plugins_menu.h"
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

// The badge: new, learning and review cards of today's queue over all
// decks, worked out again only on a new Store generation or day.
TEST_F(CardsScreenTest, BadgeCountsTheDayQueuePerGenerationAndDay) {
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  new_card("c1", "bio");
  new_card("c2", "bio");
  put("cards", {{"id", "r1"}, {"deck_id", "bio"}, {"state", 2}, {"first_day", app_.today - 9}, {"due", app_.today},
                {"interval", 4}, {"stab", 4.0}, {"diff", 5.0}, {"last_review", app_.today - 4}});
  put("cards", {{"id", "later"}, {"deck_id", "bio"}, {"state", 2}, {"first_day", app_.today - 9},
                {"due", app_.today + 3}, {"interval", 4}, {"stab", 4.0}, {"diff", 5.0}, {"last_review", app_.today - 1}});
  EXPECT_EQ(cards_badge(app_, st_), 3);
  const int64_t generation = st_.badge_generation;
  EXPECT_EQ(cards_badge(app_, st_), 3);
  EXPECT_EQ(st_.badge_generation, generation);
  new_card("c3", "bio");
  EXPECT_EQ(cards_badge(app_, st_), 4);
  // A stale count of the same generation and day stays; a new day recounts.
  st_.badge_count = 99;
  EXPECT_EQ(cards_badge(app_, st_), 99);
  st_.badge_day = app_.today - 1;
  EXPECT_EQ(cards_badge(app_, st_), 4);
}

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
  EXPECT_EQ(st_.deck_counts["cells"].new_cards, 2);
  EXPECT_EQ(st_.deck_counts["chem"].new_cards, 0);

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

// The keys of an object, in order.
std::set<std::string> keys_of(const json& j) {
  std::set<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
  return out;
}

TEST_F(CardsScreenTest, ReviewSendsEachPluginEventWithItsKeys) {
  std::mutex mutex;  // the listener runs on a thread of its own per event
  std::map<std::string, std::vector<json>> got;
  PluginListener recorder{"recorder", {"card_shown", "card_answered", "session_done"}, true, {}, {}};
  recorder.handler = [&](const PluginCall& call) {
    std::lock_guard<std::mutex> lock(mutex);
    got[call.event].push_back(call.payload);
    return json::array();
  };
  plugin_register(plugin_registry(app_), recorder);
  put("decks", {{"id", "bio"}, {"name", "Bio"}});
  new_card("c1", "bio");
  new_card("c2", "bio");
  cards_start_review(app_, st_, "bio");
  for (int i = 0; i < 2; ++i) {
    review_frame({});
    review_frame({ImGuiKey_Space});
    review_frame({ImGuiKey_4});
  }
  ASSERT_TRUE(st_.session_done);
  plugin_wait_all(plugin_registry(app_));

  const std::set<std::string> card_keys = {"id",       "deck_id", "note_id",  "state",  "interval", "due", "deck",
                                           "note_type", "ord",     "question", "answer", "fields",   "tags"};
  struct Want {
    const char* event;
    std::set<std::string> keys;
  };
  const Want wants[] = {
      {"card_shown", {"card"}},
      {"card_answered", {"card", "grade", "interval", "duration_ms", "confidence"}},
      {"session_done", {"deck", "done", "again", "minutes", "time_ms"}},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.event);
    const std::vector<json>& payloads = got[w.event];
    ASSERT_EQ(payloads.size(), std::string(w.event) == "session_done" ? 1u : 2u);
    std::set<std::string> ids;
    for (const json& p : payloads) {
      EXPECT_EQ(keys_of(p), w.keys);
      if (!p.contains("card")) continue;
      EXPECT_EQ(keys_of(p["card"]), card_keys);
      ids.insert(json_get_string(p["card"], "id"));
    }
    if (w.keys.count("card")) {
      EXPECT_EQ(ids, (std::set<std::string>{"c1", "c2"}));
    }
  }
  for (const json& p : got["card_answered"]) {
    EXPECT_EQ(p["grade"], 4);
    EXPECT_EQ(p["confidence"], 0);
  }
  const json& done = got["session_done"][0];
  EXPECT_EQ(done["deck"], "Bio");
  EXPECT_EQ(done["done"], 2);
  EXPECT_EQ(done["again"], 0);
  EXPECT_EQ(done["minutes"], 0);
}

}  // namespace
