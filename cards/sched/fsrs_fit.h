// Fitting a preset's FSRS weights to the student's review log.
// fsrs_collect_history reads the Store (main thread); the loss, the objective
// and the fitting use only their arguments and may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cards/sched/fsrs.h"
#include "core/store.h"

struct FsrsAnswer {
  int32_t grade = 3;         // 1 again .. 4 easy
  double elapsed_days = 0;   // since the card's previous answer; 0 for the first
};

// One list of answers per card, each in time order.
using FsrsHistory = std::vector<std::vector<FsrsAnswer>>;

struct FsrsFitResult {
  FsrsWeights weights{};  // the weights to use: the new ones, or the current ones
  int32_t reviews = 0;    // scored answers: a day or more after the previous one
  double loss_before = 0;
  double loss_after = 0;
  std::string message;
  bool changed = false;
};

struct FsrsFitLoss {
  double loss = 0;  // mean log loss; 0 when nothing is scored
  int32_t reviews = 0;
};

inline constexpr int32_t kFsrsFitMinReviews = 400;

// The answers of the decks (all decks when the list is empty) of cards whose
// log starts with the card new; practice answers and manual changes left out.
FsrsHistory fsrs_collect_history(const Store& s, const std::vector<std::string>& deck_ids);

// The same collection a slice of the review log at a time, so that a frame
// reads only part of a long log; it holds copies, never references into the
// Store. Begins again by itself when the log changed between slices.
struct FsrsLogAnswer {
  int64_t at = 0;
  int32_t day = 0;
  int32_t grade = 0;
  int32_t state = 0;
};
struct FsrsHistoryCollector {
  std::vector<std::string> deck_ids;
  StoreCursor cursor;
  std::string resume;  // the first record id not read yet
  bool started = false;
  bool done = false;
  std::unordered_map<std::string, std::vector<FsrsLogAnswer>> by_card;  // in record id order
};
FsrsHistoryCollector fsrs_collect_begin(const std::vector<std::string>& deck_ids);
// Reads up to `max_records` more records; true once every record was read.
bool fsrs_collect_step(FsrsHistoryCollector& c, const Store& s, size_t max_records);
// The history of what was read: the cards in id order, each sorted by time.
// Any thread.
FsrsHistory fsrs_collect_finish(FsrsHistoryCollector&& c);

FsrsFitLoss fsrs_fit_loss(const FsrsHistory& history, const FsrsWeights& w);
// The loss of the weights the unit-box point maps to, plus the pull towards
// the starting point: penalty * sum (u - u0)^2.
double fsrs_fit_objective(const FsrsHistory& history, const FsrsBounds& bounds, double penalty,
                          const FsrsWeights& start, const FsrsWeights& point);
// 40 optimisation steps per round (rounds below 1 count as 1). `threads`
// caps the threads the probes share (0: as many as the machine has).
FsrsFitResult fsrs_fit_weights(const FsrsHistory& history, const FsrsWeights& current, int rounds,
                               int threads = 0);

// The weights of a unit-box point, and the point of some weights.
FsrsWeights fsrs_fit_from_unit(const FsrsBounds& bounds, const FsrsWeights& u);
FsrsWeights fsrs_fit_to_unit(const FsrsBounds& bounds, const FsrsWeights& w);
