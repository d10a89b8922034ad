// Review histories simulated from known FSRS weights, for the weight
// fitting's quality test and benchmark: each card is answered as a student
// whose memory follows those weights would, at the intervals the scheduler
// would give (spread and delayed a little). Any thread; the same spec gives
// the same history.
#pragma once

#include <cstdint>

#include "cards/sched/fsrs_fit.h"

struct ReviewSimSpec {
  uint64_t seed = 1;
  int cards = 1500;
  int answers_per_card = 10;  // same-day steps included
  FsrsWeights weights = fsrs_default_weights();
  double desired_retention = 0.9;
};

FsrsHistory review_sim_history(const ReviewSimSpec& spec);

// The chance of recall the weights give each scored answer of the history,
// in history order (what fsrs_fit_loss scores).
std::vector<double> review_sim_predictions(const FsrsHistory& history, const FsrsWeights& w);
