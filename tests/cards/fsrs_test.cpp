#include "cards/sched/fsrs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const FsrsWeights kW = fsrs_default_weights();

FsrsMemory state(double s, double d) { return {s, d, true}; }

json put_log(Store& s, const std::string& card, int64_t at, int64_t day, int grade, int card_state, int kind) {
  json e = {{"card", card}, {"at", at}, {"day", day}, {"grade", grade}, {"state", card_state}, {"kind", kind}};
  return store_put(s, "revlog", e);
}

}  // namespace

// Review histories replayed through the reference implementation (ts-fsrs
// 4.7.1: FSRS-5, default weights, same-day rule on). The fixture was made with
//   npm install --prefix /tmp/tsfsrs ts-fsrs@4.7.1
//   node tests/cards/fixtures/make_fsrs_vectors.mjs /tmp/tsfsrs > tests/cards/fixtures/fsrs_vectors.json
TEST(Fsrs, ReplaysReferenceHistories) {
  const auto path = std::filesystem::path(VD_TEST_DIR) / "fixtures" / "fsrs_vectors.json";
  const json doc = json_parse_safe(read_file_raw(path.string()));
  ASSERT_TRUE(doc.is_object()) << path;

  const json& weights = doc["weights"];
  ASSERT_EQ(weights.size(), kW.size());
  for (size_t i = 0; i < kW.size(); ++i) EXPECT_EQ(weights[i].get<double>(), kW[i]) << "w" << i;

  const json& cards = doc["cards"];
  ASSERT_GE(cards.size(), 100u);
  size_t answers = 0, same_day = 0;
  for (size_t c = 0; c < cards.size(); ++c) {
    FsrsMemory m;
    for (size_t i = 0; i < cards[c].size(); ++i) {
      const json& a = cards[c][i];
      const int grade = a[0].get<int>();
      const double t = a[1].get<double>();
      m = fsrs_next_memory(kW, m, grade, t);
      ++answers;
      if (i > 0 && t < 1) ++same_day;
      // The reference rounds its numbers to 8 decimals as it goes, which
      // shows in the last digits of stabilities in the thousands: stability
      // is compared to 1e-4 relative above 1 day, absolute below.
      const double want_s = a[2].get<double>();
      if (std::fabs(m.stability - want_s) > 1e-4 * std::max(1.0, want_s) ||
          std::fabs(m.difficulty - a[3].get<double>()) > 1e-4) {
        ADD_FAILURE() << "card " << c << " answer " << i << " (grade " << grade << ", t " << t << "): got S "
                      << m.stability << " D " << m.difficulty << ", want S " << a[2] << " D " << a[3];
        break;
      }
    }
  }
  EXPECT_GT(answers, 3000u);
  EXPECT_GT(same_day, 100u);
}

TEST(Fsrs, DefaultWeightExamples) {
  struct Case {
    FsrsMemory before;
    int grade;
    double t;
    double s, d, tol_d;
  };
  const Case cases[] = {
      // First answers: S = w[g-1], D = w4 - exp((g-1) w5) + 1.
      {{}, 1, 0, 0.40255, 7.1949, 1e-4},
      {{}, 2, 0, 1.18385, 6.4883, 1e-4},
      {{}, 3, 0, 3.173, 5.2824, 1e-4},
      {{}, 4, 0, 15.69105, 3.2245, 1e-4},
      // S 10, D 5, answered after 10 days (R = 0.9).
      {state(10, 5), 1, 10, 2.1077, 6.607, 5e-4},
      {state(10, 5), 2, 10, 15.3139, 5.7994, 1e-4},
      {state(10, 5), 3, 10, 32.9543, 4.9918, 1e-4},
      {state(10, 5), 4, 10, 78.6287, 4.1842, 1e-4},
  };
  for (const Case& c : cases) {
    FsrsMemory m = fsrs_next_memory(kW, c.before, c.grade, c.t);
    EXPECT_TRUE(m.has_state);
    EXPECT_NEAR(m.stability, c.s, 1e-4) << "grade " << c.grade << " from S " << c.before.stability;
    EXPECT_NEAR(m.difficulty, c.d, c.tol_d) << "grade " << c.grade << " from S " << c.before.stability;
  }
}

TEST(Fsrs, SameDayRuleAndClamps) {
  // t < 1 takes the same-day rule even for a lapse; the difficulty still moves.
  FsrsMemory lapse = fsrs_next_memory(kW, state(10, 5), 1, 0.5);
  EXPECT_NEAR(lapse.stability, 10 * std::exp(kW[17] * (1 - 3 + kW[18])), 1e-9);
  EXPECT_NEAR(lapse.difficulty, 6.607, 5e-4);
  FsrsMemory good = fsrs_next_memory(kW, state(10, 5), 3, 0);
  EXPECT_NEAR(good.stability, 10 * std::exp(kW[17] * kW[18]), 1e-9);

  // A fitted first-answer weight below 0.1 still gives 0.1.
  std::vector<double> fitted(kW.begin(), kW.end());
  fitted[0] = 0.001;
  EXPECT_DOUBLE_EQ(fsrs_next_memory(fsrs_load_weights(fitted), {}, 1, 0).stability, 0.1);

  struct Case {
    FsrsMemory before;
    int grade;
    double t;
    double s, d;
  };
  const Case cases[] = {
      {state(0.01, 5), 1, 0, 0.01, 6.6070},              // same-day lapse below 0.01
      {state(30000, 1), 4, 3000, 36500, 1},               // growth past the limit; D below 1
      {state(10, 5), 0, 10, 2.1077, 6.6070},              // grade 0 counts as again
      {state(10, 5), 9, 10, 78.6287, 4.1842},             // grade 9 counts as easy
  };
  for (const Case& c : cases) {
    FsrsMemory m = fsrs_next_memory(kW, c.before, c.grade, c.t);
    EXPECT_NEAR(m.stability, c.s, 1e-4) << "grade " << c.grade << " from S " << c.before.stability;
    EXPECT_NEAR(m.difficulty, c.d, 5e-4) << "grade " << c.grade << " from S " << c.before.stability;
  }

  // A broken state never leaves the ranges.
  FsrsMemory broken = fsrs_next_memory(kW, state(0, 5), 3, 5);
  EXPECT_GE(broken.stability, 0.01);
  EXPECT_LE(broken.stability, 36500);
}

TEST(Fsrs, RetrievabilityAndInterval) {
  for (double s : {0.5, 1.0, 3.173, 10.0, 365.0}) {
    EXPECT_NEAR(fsrs_retrievability(s, s), 0.9, 1e-12) << s;
    EXPECT_DOUBLE_EQ(fsrs_retrievability(0, s), 1.0);
    EXPECT_DOUBLE_EQ(fsrs_retrievability(-3, s), 1.0);
    EXPECT_NEAR(fsrs_interval_for_retention(s, 0.9), s, 1e-9 * s);
    EXPECT_NEAR(fsrs_interval_for_retention(s, 0.8), 2.39803 * s, 1e-5 * s);
  }
  EXPECT_EQ(fsrs_retrievability(5, 0), 0.0);
  EXPECT_EQ(fsrs_retrievability(5, -1), 0.0);
  EXPECT_DOUBLE_EQ(fsrs_interval_for_retention(10, 0.5), fsrs_interval_for_retention(10, 0.7));
  EXPECT_DOUBLE_EQ(fsrs_interval_for_retention(10, 1.0), fsrs_interval_for_retention(10, 0.99));
  EXPECT_GT(fsrs_interval_for_retention(10, 0.7), fsrs_interval_for_retention(10, 0.8));
}

TEST(Fsrs, LoadWeightsClampsAndFallsBack) {
  std::vector<double> list(kW.begin(), kW.end());
  list[16] = 0.5;                                       // below its lower bound 1
  list[7] = std::numeric_limits<double>::quiet_NaN();  // keeps the built-in value
  list[4] = 12;                                         // above its upper bound 10
  list[2] = 4.5;                                        // in range: taken
  FsrsWeights w = fsrs_load_weights(list);
  EXPECT_EQ(w[16], 1);
  EXPECT_EQ(w[7], kW[7]);
  EXPECT_EQ(w[4], 10);
  EXPECT_EQ(w[2], 4.5);
  EXPECT_EQ(w[0], kW[0]);

  for (size_t n : {0u, 18u, 20u}) {
    std::vector<double> wrong(n, 2.0);
    EXPECT_EQ(fsrs_load_weights(wrong), kW) << n;
  }
}

TEST(Fsrs, MemoryOfCard) {
  Store s;
  // Stored state when valid.
  json stored = {{"id", "c0"}, {"state", 2}, {"first_day", 1}, {"stab", 12.5}, {"diff", 4}};
  FsrsMemory m = fsrs_memory_of_card(s, stored, kW);
  EXPECT_TRUE(m.has_state);
  EXPECT_EQ(m.stability, 12.5);
  EXPECT_EQ(m.difficulty, 4);

  // A new card has none.
  EXPECT_FALSE(fsrs_memory_of_card(s, json{{"id", "c1"}, {"state", 0}}, kW).has_state);

  // Invalid "diff": replay the log, in "at" order, skipping practice and
  // manual entries, other cards and deleted entries.
  put_log(s, "c2", 3000, 110, 3, 2, 1);
  put_log(s, "c2", 1000, 100, 3, 0, 0);
  put_log(s, "c2", 2000, 100, 3, 1, 0);
  put_log(s, "c2", 2500, 104, 1, 2, 3);
  put_log(s, "c2", 2600, 105, 0, 2, 4);
  put_log(s, "c9", 2700, 106, 1, 2, 1);
  json gone = put_log(s, "c2", 2800, 107, 1, 2, 1);
  store_remove(s, "revlog", json_get_string(gone, "id"));
  json invalid = {{"id", "c2"}, {"state", 2}, {"first_day", 100}, {"stab", 12.5}, {"diff", 11},
                  {"interval", 30}, {"ease", 2.5}};
  FsrsMemory want = fsrs_next_memory(kW, {}, 3, 0);
  want = fsrs_next_memory(kW, want, 3, 0);
  want = fsrs_next_memory(kW, want, 3, 10);
  m = fsrs_memory_of_card(s, invalid, kW);
  EXPECT_TRUE(m.has_state);
  EXPECT_DOUBLE_EQ(m.stability, want.stability);
  EXPECT_DOUBLE_EQ(m.difficulty, want.difficulty);

  // History that began as a review: estimated from "interval" and "ease".
  put_log(s, "c3", 1000, 100, 3, 2, 1);
  struct Case {
    json card;
    double s, d;
  };
  const Case cases[] = {
      {{{"id", "c3"}, {"state", 2}, {"interval", 20}, {"ease", 2.5}}, 20, 5},
      {{{"id", "c4"}, {"first_day", 5}, {"interval", 0}, {"ease", 1.3}}, 1, 10},
      {{{"id", "c4"}, {"state", 2}, {"interval", 7}, {"ease", 3.46}}, 7, 1},
      {{{"id", "c4"}, {"state", 2}, {"interval", 7}, {"stab", 3}}, 7, 5},  // "diff" missing
      {{{"id", "c4"}, {"state", 3}, {"interval", 4}, {"stab", 0}, {"diff", 5}, {"ease", 1.9}}, 4, 7.5},
  };
  for (const Case& c : cases) {
    m = fsrs_memory_of_card(s, c.card, kW);
    EXPECT_TRUE(m.has_state) << c.card.dump();
    EXPECT_NEAR(m.stability, c.s, 1e-12) << c.card.dump();
    EXPECT_NEAR(m.difficulty, c.d, 1e-9) << c.card.dump();
  }
}

TEST(Fsrs, CardRetrievabilityAt) {
  struct Case {
    json card;
    int32_t day;
    double t, s;
  };
  const Case cases[] = {
      {{{"due", 100}, {"interval", 10}, {"stab", 20}}, 105, 15, 20},          // last review = due - interval
      {{{"last_review", 90}, {"due", 200}, {"stab", 20}}, 100, 10, 20},       // "last_review" wins
      {{{"last_review", 90}, {"interval", 8}}, 98, 8, 8},                     // no "stab": the interval
      {{{"last_review", 90}, {"interval", 0}, {"stab", 0}}, 91, 1, 0.5},      // at least 0.5
      {{{"last_review", 90}}, 91, 1, 1},                                      // interval defaults to 1
      {{{"last_review", 120}, {"stab", 5}}, 100, 0, 5},                       // future review: 0 days
      {{{"stab", 5}}, 100, 0, 5},                                             // no dates: today
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(fsrs_card_retrievability_at(c.card, c.day), fsrs_retrievability(c.t, c.s)) << c.card.dump();
}

TEST(Fsrs, CardRetrievabilityNow) {
  Store s;
  SchedClock clock;
  clock.today = 105;
  EXPECT_EQ(fsrs_card_retrievability_now(s, json{{"id", "n"}, {"state", 0}, {"stab", 5}, {"diff", 5}}, clock), -1);

  // Not reviewed since due 100 - interval 10: 15 days; a negative interval counts as 0.
  json card = {{"id", "a"}, {"state", 2}, {"first_day", 1}, {"due", 100}, {"interval", 10}, {"stab", 20}, {"diff", 5}};
  EXPECT_DOUBLE_EQ(fsrs_card_retrievability_now(s, card, clock), fsrs_retrievability(15, 20));
  card["interval"] = -4;
  EXPECT_DOUBLE_EQ(fsrs_card_retrievability_now(s, card, clock), fsrs_retrievability(5, 20));
  card["last_review"] = 101;
  EXPECT_DOUBLE_EQ(fsrs_card_retrievability_now(s, card, clock), fsrs_retrievability(4, 20));

  // Without a stored state the log is replayed with the deck preset's weights.
  std::vector<double> weights(kW.begin(), kW.end());
  weights[2] = 7;
  json preset = {{"id", "p1"}, {"weights", weights}};
  store_put(s, "presets", preset);
  json deck = {{"id", "d1"}, {"name", "D"}, {"preset_id", "p1"}};
  store_put(s, "decks", deck);
  put_log(s, "b", 1000, 100, 3, 0, 0);
  json replayed = {{"id", "b"}, {"deck_id", "d1"}, {"state", 2}, {"first_day", 100}, {"last_review", 100}};
  EXPECT_DOUBLE_EQ(fsrs_card_retrievability_now(s, replayed, clock), fsrs_retrievability(5, 7));
}
