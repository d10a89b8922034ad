#include "cards/deck_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int32_t kDay = 100;

using Ids = std::vector<std::string>;

Ids ids_of(const std::vector<json*>& cards) {
  Ids out;
  for (const json* c : cards) out.push_back(json_get_string(*c, "id"));
  return out;
}

json review(const char* deck, int32_t due) { return {{"deck_id", deck}, {"state", 2}, {"due", due}}; }

// Four live decks three deep, one deleted; cards of every kind, and cards
// that belong to no live deck.
class DeckCountsTest : public ::testing::Test {
 protected:
  Store s;

  void SetUp() override {
    put(s, "decks", "b", {{"name", "Bio"}});
    put(s, "decks", "bc", {{"name", "Bio::Cells"}});
    put(s, "decks", "bcd", {{"name", "Bio::Cells::Deep"}});
    put(s, "decks", "c", {{"name", "Chem"}});
    put(s, "decks", "x", {{"name", "Gone"}});
    store_remove(s, "decks", "x");

    put(s, "cards", "r1", review("b", kDay));
    put(s, "cards", "r2", review("b", kDay + 1));
    json suspended = review("b", kDay - 10);
    suspended["suspended"] = true;
    put(s, "cards", "r3", suspended);
    put(s, "cards", "n1", {{"deck_id", "b"}, {"state", 0}, {"suspended", true}});
    json buried_today = review("bc", kDay - 1);
    buried_today["buried"] = kDay;
    put(s, "cards", "b1", buried_today);
    json buried_before = review("bc", kDay - 1);
    buried_before["buried"] = kDay - 1;
    put(s, "cards", "b2", buried_before);
    put(s, "cards", "l1", {{"deck_id", "bcd"}, {"state", 1}, {"due", kDay}});
    put(s, "cards", "n2", {{"deck_id", "c"}, {"state", 0}});
    put(s, "cards", "o1", review("x", 0));
    put(s, "cards", "o2", review("", 0));
    put(s, "cards", "o3", review("nope", 0));
    put(s, "cards", "o4", review("b", 0));
    store_remove(s, "cards", "o4");
  }
};

}  // namespace

TEST_F(DeckCountsTest, CountsByDeckWithSubDecksAndTotals) {
  struct Case {
    const char* deck;
    DeckCounts want;  // card, due, new, seen
  };
  for (const Case& c : {
           Case{"", {8, 3, 2, 6}},
           {"b", {7, 3, 1, 6}},    // with Cells and Deep
           {"bc", {3, 2, 0, 3}},   // not the parent's cards
           {"bcd", {1, 1, 0, 1}},
           {"c", {1, 0, 1, 0}},
           {"x", {0, 0, 0, 0}},    // deleted
           {"nope", {0, 0, 0, 0}},
       }) {
    const DeckCounts got = deck_card_counts(s, c.deck, kDay);
    EXPECT_EQ(got, c.want) << "deck '" << c.deck << "': " << got.card_count << " " << got.due_count << " "
                           << got.new_count << " " << got.seen_count;
  }
}

TEST_F(DeckCountsTest, DueDependsOnTheDay) {
  // The next day r2 falls due and b1 is no longer buried; the day before,
  // nothing is (b2 is still buried then).
  EXPECT_EQ(deck_card_counts(s, "b", kDay + 1).due_count, 5);
  EXPECT_EQ(deck_card_counts(s, "b", kDay).due_count, 3);
  EXPECT_EQ(deck_card_counts(s, "b", kDay - 1).due_count, 0);
}

TEST(DeckCounts, NoDecksGiveZeros) {
  Store s;
  put(s, "cards", "r", review("b", 0));
  EXPECT_EQ(deck_card_counts(s, "", kDay), DeckCounts{});
  EXPECT_EQ(deck_card_counts(s, "b", kDay), DeckCounts{});
}

TEST_F(DeckCountsTest, RebuildsOnEveryChangeAndOnlyThen) {
  EXPECT_EQ(deck_card_counts(s, "c", kDay), (DeckCounts{1, 0, 1, 0}));

  // Changed in place without telling the Store: the remembered answer stays.
  json& n2 = *store_get(s, "cards", "n2");
  n2["state"] = 2;
  n2["due"] = kDay;
  EXPECT_EQ(deck_card_counts(s, "c", kDay), (DeckCounts{1, 0, 1, 0}));
  EXPECT_EQ(deck_card_counts(s, "", kDay), (DeckCounts{8, 3, 2, 6}));

  store_touch(s, "cards", "n2");
  EXPECT_EQ(deck_card_counts(s, "c", kDay), (DeckCounts{1, 1, 0, 1}));
  EXPECT_EQ(deck_card_counts(s, "", kDay), (DeckCounts{8, 4, 1, 7}));

  // A deck deleted: its cards leave every count, the remembered selection too.
  EXPECT_EQ(deck_card_counts(s, "b", kDay).card_count, 7);
  store_remove(s, "decks", "bcd");
  EXPECT_EQ(deck_card_counts(s, "b", kDay).card_count, 6);
  EXPECT_EQ(deck_card_counts(s, "", kDay).card_count, 7);

  // Another Store is another answer, and back again.
  Store other;
  put(other, "decks", "c", {{"name", "Chem"}});
  EXPECT_EQ(deck_card_counts(other, "c", kDay), DeckCounts{});
  EXPECT_EQ(deck_card_counts(s, "c", kDay), (DeckCounts{1, 1, 0, 1}));
}

TEST_F(DeckCountsTest, EachThreadKeepsItsOwnCache) {
  EXPECT_EQ(deck_card_counts(s, "c", kDay).new_count, 1);
  (*store_get(s, "cards", "n2"))["state"] = 2;  // not told: this thread's answer stays
  DeckCounts on_thread;
  std::thread([&] { on_thread = deck_card_counts(s, "c", kDay); }).join();
  EXPECT_EQ(on_thread.new_count, 0);
  EXPECT_EQ(deck_card_counts(s, "c", kDay).new_count, 1);
}

TEST_F(DeckCountsTest, CardListOfOneDeck) {
  auto card = [&](const char* id, const char* deck, const char* front, const char* back, int64_t created) {
    put(s, "cards", id, {{"deck_id", deck}, {"front", front}, {"back", back}, {"created_at", created}});
  };
  card("k1", "c", "Heart rate", "", 200);
  card("k2", "c", "pump", "the HEART", 300);
  card("k10", "c", "lung", "", 200);
  card("k2a", "c", "liver", "", 200);
  card("k1b", "c", "kidney", "", 200);
  card("k3", "bcd", "heart", "", 900);  // a sub-deck of nothing asked for
  card("k4", "b", "heart", "", 900);    // the parent of Cells
  put(s, "cards", "n3", {{"deck_id", "c"}, {"front", 5}, {"back", json::array()}, {"created_at", 1}});

  struct Case {
    const char* deck;
    const char* search;
    Ids ids;
  };
  // n2 was stored just now. Equal times: greater id first, k1 after k10.
  const Ids all_of_c = {"n2", "k2", "k2a", "k1b", "k10", "k1", "n3"};
  for (const Case& c : {
           Case{"c", "", all_of_c},
           {"c", " \t ", all_of_c},
           {"c", "  heART ", {"k2", "k1"}},  // either side, any case
           {"c", "heart", {"k2", "k1"}},
           {"c", "nothing", {}},
           {"bc", "heart", {}},  // never the sub-deck's cards
           {"b", "heart", {"k4"}},
           {"zz", "", {}},
       }) {
    EXPECT_EQ(ids_of(deck_cards_matching(s, c.deck, c.search)), c.ids) << c.deck << " / '" << c.search << "'";
  }

  // The list follows the Store: a new card, a deleted one.
  card("k5", "c", "heart valve", "", 50);
  store_remove(s, "cards", "k1");
  EXPECT_EQ(ids_of(deck_cards_matching(s, "c", "heart")), (Ids{"k2", "k5"}));
}

// A heavy student: 20,000 cards over 200 decks. One rebuild is a pass over
// decks and cards, well under a frame; each selection then a map look-up.
TEST(DeckCounts, HeavyStudentRebuildIsOnePass) {
  Store s;
  for (int d = 0; d < 200; ++d) {
    const std::string name = d < 20 ? "Course " + std::to_string(d) : "Course " + std::to_string(d % 20) + "::Unit " +
                                                                           std::to_string(d);
    put(s, "decks", "d" + std::to_string(1000 + d), {{"name", name}});
  }
  for (int i = 0; i < 20000; ++i) {
    json card = {{"deck_id", "d" + std::to_string(1000 + i % 200)}, {"front", "front " + std::to_string(i)}};
    if (i % 4) {
      card["state"] = 2;
      card["due"] = kDay - 5 + i % 10;
    }
    put(s, "cards", "c" + std::to_string(100000 + i), card);
  }

  // The best of three, each after a change, so a busy machine doesn't decide.
  long long best_us = 0;
  for (int run = 0; run < 3; ++run) {
    store_touch(s, "cards", "c100000");
    const auto start = std::chrono::steady_clock::now();
    const DeckCounts all = deck_card_counts(s, "", kDay);
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    best_us = run == 0 ? us : std::min(best_us, us);
    EXPECT_EQ(all, (DeckCounts{20000, 9000, 5000, 15000}));
  }
  EXPECT_LT(best_us, 100000 * kTimeScale);  // a walk per deck would take seconds

  // Every course with its units (a sub-deck walk each), then again from the cache.
  for (int round = 0; round < 2; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < 20; ++d) EXPECT_EQ(deck_card_counts(s, "d" + std::to_string(1000 + d), kDay).card_count, 1000);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000 * kTimeScale);
  }
}
