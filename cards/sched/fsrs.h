// FSRS-5 memory model: stability and difficulty of a card, the forgetting
// curve, and the card-level readers of a card's memory and chance of recall.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cards/sched/records.h"
#include "core/store.h"

// w0..w18: initial stabilities (w0..w3), initial difficulty (w4, w5),
// difficulty step and mean reversion (w6, w7), growth after success
// (w8..w10), stability after a lapse (w11..w14), hard and easy factors
// (w15, w16), same-day change (w17, w18).
using FsrsWeights = std::array<double, 19>;

struct FsrsMemory {
  double stability = 0;   // days until the chance of recall falls to 90 %
  double difficulty = 0;  // 1..10
  bool has_state = false;  // false: never answered, the numbers mean nothing
};

// Forgetting curve R = (1 + factor * t / S) ^ decay; R(S) = 0.9.
inline constexpr double kFsrsDecay = -0.5;
inline constexpr double kFsrsFactor = 19.0 / 81.0;

inline constexpr double kFsrsMinStability = 0.01;
inline constexpr double kFsrsMaxStability = 36500;

// Clamp that also turns NaN into the lower bound, so a broken input never
// leaves the model's ranges.
inline double fsrs_clamp_range(double x, double lo, double hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// The difficulty after a first answer of grade 1..4.
inline double fsrs_initial_difficulty(const FsrsWeights& w, int grade) {
  return fsrs_clamp_range(w[4] - std::exp((grade - 1) * w[5]) + 1, 1, 10);
}

FsrsWeights fsrs_default_weights();

// The range each weight is held to when loaded or fitted.
struct FsrsBound {
  double lo, hi;
};
using FsrsBounds = std::array<FsrsBound, 19>;
const FsrsBounds& fsrs_weight_bounds();
// The built-in weights, each replaced by the preset's value (clamped to that
// weight's bounds, NaN ignored) when the list holds exactly 19 values.
FsrsWeights fsrs_load_weights(const std::vector<double>& weights);

// Chance of recall after t days; 0 when stability <= 0.
double fsrs_retrievability(double t, double stability);
// grade 1 again .. 4 easy (clamped); t in days. The result always has a state.
FsrsMemory fsrs_next_memory(const FsrsWeights& w, const FsrsMemory& before, int grade, double t);
// Days until the chance of recall falls to the desired retention (clamped to
// 0.7..0.99); not rounded.
double fsrs_interval_for_retention(double stability, double desired_retention);

// The card's memory now: its stored "stab"/"diff" when valid, else a replay of
// its review log when that began with the card new, else an estimate from its
// SM-2 "interval" and "ease". A new card has no state.
FsrsMemory fsrs_memory_of_card(Store& s, const json& card, const FsrsWeights& w);
// Chance of recall of a card record on the given day, from its stored values
// alone (no log replay).
double fsrs_card_retrievability_at(const json& card, int32_t day);
// Chance of recall today under the weights of the card's deck preset; -1 for
// a new card or one without a memory state.
double fsrs_card_retrievability_now(Store& s, const json& card, const SchedClock& clock);
