// A review session: the day's queue (or the matches of a custom study
// search) shown one card at a time, with learning cards put back in line by
// their due time, new cards spread among the reviews, siblings buried, and
// undo of the last 50 answers. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cards/sched/queue.h"
#include "cards/sched/records.h"
#include "cards/sched/scheduler.h"
#include "core/store.h"

// What undo puts back into a session.
struct SessionSnapshot {
  std::vector<std::string> new_ids;
  std::vector<std::string> review_ids;
  std::vector<LearningEntry> learning;
  uint64_t new_pos = 0;
  uint64_t review_pos = 0;
  int32_t answered = 0;
  int32_t again_count = 0;
  int32_t reviews_since_new = 0;
};

// The session before an answer: what undo puts back, and how many list edits
// had been made by then (undo takes the later ones back).
struct SessionMark {
  uint64_t new_pos = 0;
  uint64_t review_pos = 0;
  int32_t answered = 0;
  int32_t again_count = 0;
  int32_t reviews_since_new = 0;
  uint64_t edits = 0;
};

struct UndoEntry {
  std::string card_id;
  std::string revlog_id;    // the answer's log record; empty when none
  json card_before;         // the whole card record before the answer
  SessionMark state;        // the session before the answer
  std::string device_name;  // the device the answer was counted for
};

// One change of the session's lists, kept while an answer can be undone.
struct SessionEdit {
  enum Kind : uint8_t {
    kAdvance,        // new_ids or review_ids: the position moved on from index
    kErase,          // new_ids or review_ids: the entry (id, note) at index
    kAppend,         // new_ids or review_ids
    kLearnErase,     // learning: the entry (due_at, id) at index
    kLearnAppend,    // learning
    kLearnMove,      // learning: the last entry moved to index
    kLearnReplace,   // learning: the whole list was `before`
  };
  Kind kind = kAdvance;
  bool review = false;  // review_ids, else new_ids
  uint64_t index = 0;
  std::string id, note;
  int64_t due_at = 0;
  std::vector<LearningEntry> before;
};

// Bookkeeping of the session's own functions: each entry's note id, and how
// many entries from the positions on have a card (entries of cards found
// missing are in `gone`), followed through the Store's journal. Rebuilt when
// the lists were set from outside (their sizes no longer match).
struct SessionTally {
  std::vector<std::string> new_notes;
  std::vector<std::string> review_notes;
  int64_t live_new = 0;
  int64_t live_review = 0;
  std::unordered_set<std::string> gone;
  StoreCursor cursor;
  bool ready = false;
};

inline constexpr size_t kSessionUndoLimit = 50;

struct ReviewSession {
  int32_t answered = 0;
  int32_t again_count = 0;
  StudyRequest request;
  std::vector<std::string> new_ids;
  std::vector<std::string> review_ids;  // custom study: every matched card
  std::vector<LearningEntry> learning;
  uint64_t new_pos = 0;
  uint64_t review_pos = 0;
  int32_t reviews_since_new = 0;
  std::string mix = "mixed";  // "first", "last", else spread
  bool bury_new = true;
  bool bury_review = true;
  int64_t next_learning_at = 0;  // set when only a learning card later today is left
  std::vector<UndoEntry> undo;   // newest last
  std::vector<SessionEdit> edits;  // since the oldest undo entry
  uint64_t edits_base = 0;         // number of edits[0]
  mutable SessionTally tally;
};

void queue_start_session(ReviewSession& session, Store& s, const StudyRequest& request, const SchedClock& clock);
// Empty when nothing can be shown now; next_learning_at then tells whether a
// learning card comes later today (non-zero) or the session is done (0).
std::string queue_next_card(ReviewSession& session, Store& s, const SchedClock& clock);
// New and review ids still ahead whose cards exist; learning as listed.
DueCounts queue_remaining_counts(const ReviewSession& session, Store& s);
// Takes a card out after it was buried, suspended, forgotten or deleted.
void queue_drop_card(ReviewSession& session, std::string_view card_id);
// A missing card gives an empty outcome (retrievability -1) and changes
// nothing. The outcome's changes hold "revlog_id".
SchedOutcome queue_answer(ReviewSession& session, Store& s, std::string_view card_id, int grade,
                          const SchedClock& clock, int64_t answer_ms, int32_t confidence,
                          std::string_view device_name);
// Takes back the newest answer; its card id, empty when there is none.
std::string queue_undo(ReviewSession& session, Store& s);

SessionSnapshot queue_snapshot(const ReviewSession& session);
void queue_restore(ReviewSession& session, const SessionSnapshot& snapshot);
