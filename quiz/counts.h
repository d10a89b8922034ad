// The Quizzes screen's per-bank counts (questions, due, wrong, best score),
// kept in step with the Store's journal: a changed question, bank, attempt or
// "qstate" record recounts only the banks whose tree holds its bank; other
// records cost a look at their journal entry; a new day recounts from the
// kept due days. A full read (the first, after a load, after a bulk change)
// runs on a worker over a snapshot (quiz/snapshot.h), taken a slice per
// refresh, while the last counts stay; a small store is read at once. Main thread; the worker reads only
// its snapshot.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/snapshot.h"

// One bank's counts; the empty id covers every bank.
struct QuizBankCounts {
  int32_t questions = 0;  // a practice pick of the bank and its sub-banks; all live questions for ""
  int32_t due = 0;
  int32_t wrong = 0;
  int32_t best_pct = -1;  // best full attempt; -1 none (always for "")
  bool operator==(const QuizBankCounts&) const = default;
};

using QuizCountsMap = std::map<std::string, QuizBankCounts>;

// What the counts read of one live question and of one live "qstate".
struct QuizCountsQuestion {
  std::string bank_id;
  bool valid = false;    // question_validate finds no problem
  bool flagged = false;  // the record's "flagged"
};
struct QuizCountsState {
  int32_t due = 0;
  bool has_due = false;  // "due" holds a number
  bool last_ok = false;
  bool seen = false;  // "seen" is not 0
};
struct QuizCountsAttempt {
  std::string bank_id;
  int32_t pct = -1;  // records_attempt_best_pct
};
// The counts of one bank id's own questions and attempts (not its tree's).
struct QuizCountsOwn {
  int32_t questions = 0;  // valid
  int32_t wrong = 0;
  std::map<int32_t, int32_t> due_days;  // a due day -> valid questions due then
  std::map<int32_t, int32_t> pcts;      // a counting attempt's percentage -> attempts
  int32_t due_cached = 0;               // due on due_cached_day
  int32_t due_cached_day = INT32_MIN;
};

// Everything the counts are made of, as read from one Store.
struct QuizCountsData {
  std::map<std::string, QuizCountsQuestion, std::less<>> questions;  // live, by id
  std::map<std::string, QuizCountsState, std::less<>> states;        // live, by question id
  std::map<std::string, QuizCountsAttempt, std::less<>> attempts;    // live, by id
  std::map<std::string, std::string, std::less<>> banks;             // live: id -> quiz_bank_key
  std::map<std::string, QuizCountsOwn, std::less<>> own;             // by bank id, live or not
};

// A worker's full read and where the journal stood when it was taken.
struct QuizCountsRead {
  QuizCountsData data;
  StoreCursor cursor;
  bool done = false;  // false when it was stopped
};

struct QuizCounts {
  QuizCountsMap banks;  // "" and every live bank; the last counts while a full read runs
  // Full reads of up to this many records (live or not) run at once; larger
  // ones go to a worker.
  size_t inline_limit = 4000;
  // More changed records than this at once (a bulk edit) make a full read.
  size_t bulk_limit = 400;

  // Kept between refreshes.
  QuizCountsData data;
  std::map<std::string, std::vector<std::string>, std::less<>> trees;    // live bank -> live banks in its tree
  std::map<std::string, std::vector<std::string>, std::less<>> holders;  // live bank -> live banks whose tree holds it
  StoreCursor cursor;  // where data stands
  StoreCursor watch;   // for banks_changed, followed every refresh
  bool built = false;
  int32_t day = INT32_MIN;
  // A full read in progress: the snapshot taken a slice per refresh, then
  // the worker reading it.
  size_t slice = 4096;  // records per refresh
  QuizSnapshotTaker taker;
  bool taking = false;
  std::future<QuizCountsRead> job;
  std::future<void> disposal;  // frees the data a full read replaced
  std::shared_ptr<std::atomic<bool>> cancel;
  uint64_t full_reads = 0;  // started, at once or on a worker

  QuizCounts() = default;
  QuizCounts(const QuizCounts&) = delete;
  QuizCounts& operator=(const QuizCounts&) = delete;
  ~QuizCounts();  // stops a running worker and waits for it
};

// Brings the counts up to the Store and the day. True when the live banks
// may have changed since the last call (a banks record changed, or another
// store or content), for a caller that keeps a list of them.
bool quiz_counts_refresh(QuizCounts& c, const Store& s, int today);
// A full read runs on a worker; its counts are not shown yet.
bool quiz_counts_pending(const QuizCounts& c);
// Takes the rest of the snapshot at once and waits for the worker (tests,
// benchmarks); the next refresh shows its counts.
void quiz_counts_wait(QuizCounts& c, const Store& s);
// The bank's counts; zeros and no best for a bank not counted.
QuizBankCounts quiz_counts_of(const QuizCounts& c, const std::string& bank_id);

// Reads the counts' facts from every live record (any thread, for a Store no
// other thread changes meanwhile), or from a snapshot of "banks",
// "questions", "qstate" and "attempts" (stopping early once `cancel` is set).
QuizCountsData quiz_counts_read(const Store& s);
QuizCountsData quiz_counts_read_snapshot(const QuizSnapshot& snap, const std::atomic<bool>* cancel = nullptr);
// The counts as one pick per count over every bank gives them, read afresh
// from the whole Store: what the kept counts must equal. Main thread.
QuizCountsMap quiz_counts_rebuild(Store& s, int today);
