#include "cards/sched/fsrs_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "bench/heavy/review_sim.h"
#include "support/store_fixture.h"

namespace {

const FsrsWeights kDefault = fsrs_default_weights();

// Weights of a student who remembers better at first and forgets faster
// after a lapse than the defaults assume.
FsrsWeights known_weights() {
  FsrsWeights w = kDefault;
  w[0] = 0.9;
  w[1] = 2.4;
  w[2] = 7.5;
  w[3] = 24.0;
  w[4] = 6.2;
  w[8] = 1.9;
  w[9] = 0.2;
  w[10] = 0.8;
  w[11] = 1.2;
  w[13] = 0.5;
  w[15] = 0.4;
  return w;
}

// The loss as a plain replay, one card after the other.
double replayed_loss(const FsrsHistory& history, const FsrsWeights& w) {
  double sum = 0;
  int n = 0;
  for (const auto& card : history) {
    FsrsMemory m;
    for (const FsrsAnswer& a : card) {
      if (m.has_state && a.elapsed_days >= 1) {
        const double p = std::clamp(fsrs_retrievability(a.elapsed_days, m.stability), 0.0001, 0.9999);
        sum += a.grade >= 2 ? -std::log(p) : -std::log(1 - p);
        ++n;
      }
      m = fsrs_next_memory(w, m, a.grade, a.elapsed_days);
    }
  }
  return n ? sum / n : 0;
}

// n cards that each give one scored answer, after a learning step on the
// first day that is not scored.
FsrsHistory scored_answers(int n) {
  FsrsHistory h;
  for (int i = 0; i < n; ++i) h.push_back({{3, 0}, {3, 0}, {i % 5 ? 3 : 1, 2.0 + i % 7}});
  return h;
}

void log_answer(Store& s, const std::string& id, const std::string& card, const std::string& deck, int64_t at,
                int32_t day, int grade, int state, int kind) {
  put(s, "revlog", id,
      {{"card", card}, {"deck", deck}, {"at", at}, {"day", day}, {"grade", grade}, {"state", state}, {"kind", kind}});
}

FsrsHistory simulated(uint64_t seed, int cards, const FsrsWeights& w) {
  ReviewSimSpec spec;
  spec.seed = seed;
  spec.cards = cards;
  spec.weights = w;
  return review_sim_history(spec);
}

void expect_inside_bounds(const FsrsWeights& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_GE(w[i], fsrs_weight_bounds()[i].lo) << i;
    EXPECT_LE(w[i], fsrs_weight_bounds()[i].hi) << i;
  }
}

std::string history_text(const FsrsHistory& h) {
  std::string out;
  for (const auto& card : h) {
    out += "[";
    for (const FsrsAnswer& a : card) out += std::to_string(a.grade) + "@" + std::to_string(static_cast<int>(a.elapsed_days)) + " ";
    out += "]";
  }
  return out;
}

}  // namespace

TEST(FsrsFit, CollectsTheAnswersOfCardsFirstSeenNew) {
  Store s;
  // c2: written out of order, sorted by time; grade 7 counts as easy.
  log_answer(s, "r01", "c2", "d1", 3000, 105, 3, 2, 1);
  log_answer(s, "r02", "c2", "d1", 1000, 100, 3, 0, 0);
  log_answer(s, "r03", "c2", "d1", 2000, 101, 7, 1, 0);
  // c1: a practice answer, a manual change and an answer without a grade
  // are left out; a missing kind reads as a review.
  log_answer(s, "r04", "c1", "d1", 1000, 200, 1, 0, 0);
  log_answer(s, "r05", "c1", "d1", 1500, 201, 3, 1, 3);
  log_answer(s, "r06", "c1", "d1", 1600, 201, 0, 1, 4);
  put(s, "revlog", "r07", {{"card", "c1"}, {"deck", "d1"}, {"at", 1700}, {"day", 203}, {"state", 1}, {"kind", 1}});
  put(s, "revlog", "r08", {{"card", "c1"}, {"deck", "d1"}, {"at", 2000}, {"day", 204}, {"grade", 2}, {"state", 1}});
  // c3: imported history that began with a review is left out.
  log_answer(s, "r09", "c3", "d1", 1000, 50, 3, 2, 1);
  log_answer(s, "r10", "c3", "d1", 2000, 60, 3, 0, 0);
  // c4 in another deck.
  log_answer(s, "r11", "c4", "d2", 1000, 10, 4, 0, 0);
  log_answer(s, "r12", "c4", "d2", 5000, 30, 3, 2, 1);
  store_remove(s, "revlog", "r12");

  struct Case {
    std::vector<std::string> decks;
    std::string want;
  };
  const Case cases[] = {
      {{}, "[1@0 2@4 ][3@0 4@1 3@4 ][4@0 ]"},
      {{"d1"}, "[1@0 2@4 ][3@0 4@1 3@4 ]"},
      {{"d2", "d9"}, "[4@0 ]"},
      {{"d9"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history_text(fsrs_collect_history(s, c.decks)), c.want) << c.decks.size();
  }

  // A slice at a time; a record already read changes between slices, and
  // the reading begins again.
  FsrsHistoryCollector slices = fsrs_collect_begin({});
  EXPECT_FALSE(fsrs_collect_step(slices, s, 2));
  store_remove(s, "revlog", "r01");
  int steps = 1;
  while (!fsrs_collect_step(slices, s, 2)) ++steps;
  EXPECT_GE(steps, 6);
  EXPECT_EQ(history_text(fsrs_collect_finish(std::move(slices))), "[1@0 2@4 ][3@0 4@1 ][4@0 ]");
}

TEST(FsrsFit, LossScoresAnswersADayOrMoreAfterThePrevious) {
  const double p_good = fsrs_retrievability(3, kDefault[2]);  // first answer good: S = w2
  struct Case {
    const char* name;
    FsrsHistory history;
    double loss;
    int32_t reviews;
  };
  const Case cases[] = {
      {"empty", {}, 0, 0},
      {"first answers only", {{{3, 0}}, {{1, 0}}}, 0, 0},
      {"recalled", {{{3, 0}, {3, 3}}}, -std::log(p_good), 1},
      {"forgotten", {{{3, 0}, {1, 3}}}, -std::log(1 - p_good), 1},
      {"same day not scored", {{{3, 0}, {3, 0.5}}}, 0, 0},
  };
  for (const Case& c : cases) {
    const FsrsFitLoss l = fsrs_fit_loss(c.history, kDefault);
    EXPECT_NEAR(l.loss, c.loss, 1e-12) << c.name;
    EXPECT_EQ(l.reviews, c.reviews) << c.name;
  }

  // Shared beginnings of many cards are replayed once; the sum is the same.
  const FsrsHistory sim = simulated(1, 800, kDefault);
  for (const FsrsWeights& w : {kDefault, known_weights()}) {
    EXPECT_NEAR(fsrs_fit_loss(sim, w).loss, replayed_loss(sim, w), 1e-12);
  }
}

TEST(FsrsFit, ObjectiveAddsThePullTowardsTheStart) {
  const FsrsHistory h = scored_answers(20);
  const FsrsBounds& b = fsrs_weight_bounds();
  const FsrsWeights start = fsrs_fit_to_unit(b, kDefault);
  EXPECT_NEAR(fsrs_fit_objective(h, b, 0.3, start, start), fsrs_fit_loss(h, kDefault).loss, 1e-12);

  FsrsWeights moved = start;
  moved[2] += 0.1;
  moved[9] -= 0.2;
  const double loss = fsrs_fit_loss(h, fsrs_fit_from_unit(b, moved)).loss;
  EXPECT_NEAR(fsrs_fit_objective(h, b, 0.3, start, moved), loss + 0.3 * (0.01 + 0.04), 1e-12);

  // Points outside the box map to its edges.
  FsrsWeights out = start;
  out[0] = -2;
  out[4] = 3;
  const FsrsWeights w = fsrs_fit_from_unit(b, out);
  EXPECT_EQ(w[0], b[0].lo);
  EXPECT_EQ(w[4], b[4].hi);
}

TEST(FsrsFit, TooLittleHistoryKeepsTheWeights) {
  FsrsWeights current = kDefault;
  current[3] = 9;
  struct Case {
    FsrsHistory history;
    const char* message;
  };
  const Case cases[] = {
      {scored_answers(399), "Not enough review history yet: 399 reviews after a day or more (needs 400)."},
      {{}, "Not enough review history yet: 0 reviews after a day or more (needs 400)."},
  };
  for (const Case& c : cases) {
    const FsrsFitResult r = fsrs_fit_weights(c.history, current, 5);
    EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.weights, current);
    EXPECT_EQ(r.loss_after, r.loss_before);
  }
}

// Histories simulated from known weights: fitting from the defaults predicts
// them better than the defaults do and comes close to the known weights'
// own chances of recall.
TEST(FsrsFit, RecoversTheRetentionOfKnownWeights) {
  const FsrsHistory history = simulated(11, 1500, known_weights());
  const FsrsFitResult fit = fsrs_fit_weights(history, kDefault, 5);
  ASSERT_GE(std::accumulate(history.begin(), history.end(), size_t{0},
                            [](size_t n, const auto& card) { return n + card.size(); }),
            10000u);
  ASSERT_TRUE(fit.changed) << fit.message;
  EXPECT_LT(fit.loss_after, fit.loss_before);
  EXPECT_NEAR(fit.loss_after, fsrs_fit_loss(history, fit.weights).loss, 1e-12);
  const double known_loss = fsrs_fit_loss(history, known_weights()).loss;
  EXPECT_LT(fit.loss_after, known_loss + 0.005);

  const std::vector<double> truth = review_sim_predictions(history, known_weights());
  auto mean_gap = [&](const FsrsWeights& w) {
    const std::vector<double> p = review_sim_predictions(history, w);
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) sum += std::fabs(p[i] - truth[i]);
    return sum / static_cast<double>(p.size());
  };
  const double fitted_gap = mean_gap(fit.weights), default_gap = mean_gap(kDefault);
  // Within 1.5 points of the known chances on average (the defaults are
  // about 3.3 off on this history).
  EXPECT_LT(fitted_gap, 0.015) << "defaults " << default_gap;
  EXPECT_LT(fitted_gap, default_gap / 2);
  expect_inside_bounds(fit.weights);
  EXPECT_EQ(fit.message, "Fitted to " + std::to_string(fit.reviews) + " reviews: prediction error went from " +
                             std::to_string(fit.loss_before).substr(0, 5) + " to " +
                             std::to_string(fit.loss_after).substr(0, 5) + ".");
}

// The probes may share threads; the result is the same however many.
TEST(FsrsFit, SameResultOnOneThreadOrMany) {
  const FsrsHistory history = simulated(3, 80, known_weights());
  const FsrsFitResult one = fsrs_fit_weights(history, kDefault, 1, 1);
  const FsrsFitResult many = fsrs_fit_weights(history, kDefault, 1, 4);
  ASSERT_GE(one.reviews, 400);
  EXPECT_EQ(one.weights, many.weights);
  EXPECT_EQ(one.message, many.message);
}

// Starting at the edges of the box: the probes there stay inside it.
TEST(FsrsFit, StartsAtTheBoundsStayInside) {
  const FsrsHistory history = simulated(1, 80, kDefault);
  const FsrsBounds& b = fsrs_weight_bounds();
  for (bool upper : {false, true}) {
    FsrsWeights start;
    for (size_t i = 0; i < start.size(); ++i) start[i] = upper ? b[i].hi : b[i].lo;
    const FsrsFitResult r = fsrs_fit_weights(history, start, 1);
    EXPECT_TRUE(std::isfinite(r.loss_after)) << upper;
    EXPECT_LE(r.loss_after, r.loss_before) << upper;
    expect_inside_bounds(r.weights);
  }
}
