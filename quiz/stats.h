// Statistics of a bank with the banks inside it (or of all banks): scores,
// timing, topic mastery and marks at stake, changed answers, confidence,
// hardest questions, streaks, coverage and the predicted exam score. One
// pass over the Store; main thread. Nothing is cached between calls.
// QuizStatsWorker works them out off the main thread for a page.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/latest_job.h"
#include "core/store.h"
#include "quiz/snapshot.h"

struct TopicMastery {
  std::string tag;
  int32_t answers = 0;  // ever
  double mastery = 0;   // 0..100
  int32_t weight = 0;   // blueprint share; 0 when none
  double at_stake = 0;  // exam percent the weak part is worth
};

struct QuestionItemStats {
  std::string question_id;
  int32_t answers = 0;  // in the period
  double mean = 0;      // mean fraction, 0..1
  double discrimination = 0;
  bool has_discrimination = false;
};

struct ConfidenceTally {
  int32_t answers = 0;
  int32_t right = 0;
};

struct QuizBankStats {
  std::vector<double> scores;  // per attempt of the period, oldest first
  int32_t answers = 0;
  double avg_seconds = 0;
  std::map<std::string, double> kind_seconds;
  std::vector<TopicMastery> topics;  // most marks at stake first
  int32_t right_to_wrong = 0;
  int32_t wrong_to_right = 0;
  int32_t wrong_to_wrong = 0;
  std::array<ConfidenceTally, 3> by_confidence;  // guessing, unsure, sure
  std::vector<QuestionItemStats> hardest;        // lowest mean first
  double predicted = 0;                          // 0..100
  double pass_chance = 0;                        // 0..1
  int32_t pass_mark = 50;
  int32_t exam_day = -1;
  int32_t coverage = 0;  // 0..100
  bool enough_data = false;
  std::map<int32_t, int32_t> per_day;
  int32_t streak = 0;
  int32_t longest_streak = 0;
};

// days <= 0: all time. An empty bank id: every bank.
QuizBankStats quiz_bank_statistics(Store& s, std::string_view bank_id, int today, int days);

// The statistics for a page, off its thread: over a small store they are
// worked out at once; over a larger one on a worker, over a snapshot taken a
// slice per update and read into a Store of the worker's own. The thread
// that owns the Store calls quiz_stats_update.
struct QuizStatsWorker {
  size_t inline_limit = 1000;  // records of the snapshot's collections worked out at once
  size_t slice = 8192;         // records taken per update
  // The newest ask.
  std::string bank_id;
  int today = 0;
  int days = 0;
  int64_t generation = -1;
  uint64_t serial = 0;
  uint64_t landed = 0;  // the serial whose figures were handed out
  bool asked = false;
  QuizSnapshotTaker taker;
  bool taking = false;
  LatestJob<QuizBankStats> job;
};

// Asks for the statistics of the Store as it is now when they differ from
// the newest ask (bank, day, period or the Store's generation), and moves
// that ask on. True when figures of the newest ask landed in `out`.
bool quiz_stats_update(QuizStatsWorker& w, Store& s, std::string_view bank_id, int today, int days, QuizBankStats& out);
// The newest ask has not landed yet.
bool quiz_stats_pending(const QuizStatsWorker& w);
// Takes the rest of the snapshot at once and waits for the worker (tests).
void quiz_stats_wait(QuizStatsWorker& w, Store& s);
