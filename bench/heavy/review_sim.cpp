/*
 * Plays out card histories with the memory model itself: each interval comes from the card's
 * current stability, a random draw against the recall chance decides the grade, and the grade
 * updates the memory for the next round. The predictions replay such a history with given weights
 * through the same update, noting the chance before each scored answer.
 */
#include "bench/heavy/review_sim.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Uniform in [0, 1) from the engine's bits alone, so that every standard
// library gives the same numbers.
double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

// Cumulative limits: 20% grade 1, 10% grade 2, 60% grade 3 and 10% grade 4.
int first_grade(double x) { return x < 0.2 ? 1 : x < 0.3 ? 2 : x < 0.9 ? 3 : 4; }
int recalled_grade(double x) { return x < 0.15 ? 2 : x < 0.9 ? 3 : 4; }

}  // namespace

FsrsHistory review_sim_history(const ReviewSimSpec& spec) {
  std::mt19937_64 rng(spec.seed);
  FsrsHistory history;
  history.reserve(static_cast<size_t>(std::max(0, spec.cards)));
  for (int c = 0; c < spec.cards; ++c) {
    std::vector<FsrsAnswer>& card = history.emplace_back();
    FsrsMemory m;
    auto answer = [&](int grade, double t) {
      card.push_back({grade, t});
      m = fsrs_next_memory(spec.weights, m, grade, t);
    };
    const int first = first_grade(uniform(rng));
    answer(first, 0);
    if (first <= 2 && static_cast<int>(card.size()) < spec.answers_per_card) answer(3, 0);  // a learning step
    while (static_cast<int>(card.size()) < spec.answers_per_card) {
      const double ideal = fsrs_interval_for_retention(m.stability, spec.desired_retention);
      // Spread by 15% either way: an ideal of 20 days gives 17 to 23. At least 1, as shorter gaps
      // count as same-day steps and aren't scored.
      double days = std::max(1.0, std::round(ideal * (0.85 + 0.3 * uniform(rng))));
      if (uniform(rng) < 0.3) days += std::floor(uniform(rng) * (days / 2 + 1));  // came back late
      // Uses the delayed interval, so coming back late lowers the chance of recall.
      const bool recalled = uniform(rng) < fsrs_retrievability(days, m.stability);
      answer(recalled ? recalled_grade(uniform(rng)) : 1, days);
      if (!recalled && static_cast<int>(card.size()) < spec.answers_per_card && uniform(rng) < 0.8) answer(3, 0);
    }
  }
  return history;
}

std::vector<double> review_sim_predictions(const FsrsHistory& history, const FsrsWeights& w) {
  std::vector<double> out;
  for (const auto& card : history) {
    FsrsMemory m;
    for (const FsrsAnswer& a : card) {
      // Read before the update, which would already include this answer. First answers have no
      // memory to predict from.
      if (m.has_state && a.elapsed_days >= 1) out.push_back(fsrs_retrievability(a.elapsed_days, m.stability));
      m = fsrs_next_memory(w, m, a.grade, a.elapsed_days);
    }
  }
  return out;
}
