// Some of the Store's collections handed to a worker: each record's
// remembered text (StoreSlot::written), shared, never copied, taken on the
// thread that owns the Store; the worker reads them into a private Store of
// its own. Taking: the Store's thread; reading: any thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/shared_text.h"
#include "core/store.h"

// One collection: its records in id order, the ids one after another in one
// text (record i's id ends at id_ends[i]); tombstones too.
struct QuizSnapshotCollection {
  std::string name;
  std::string ids;
  std::vector<size_t> id_ends;
  std::vector<SharedText> texts;
};

struct QuizSnapshot {
  std::vector<QuizSnapshotCollection> collections;
  StoreCursor cursor;  // where the Store's journal stood when it was taken
};

QuizSnapshot quiz_snapshot_take(const Store& s, const std::vector<std::string>& collections);

// The same a slice at a time, so that no one frame walks a large store. The
// records changed between slices are in the journal after the snapshot's
// cursor (the first slice's): a reader that follows the journal from there
// reads them again, whichever version the snapshot holds. Another store or
// content starts it over.
struct QuizSnapshotTaker {
  std::vector<std::string> collections;
  QuizSnapshot snap;
  size_t at = 0;        // the collection being taken
  std::string next_id;  // where its next slice starts
  bool started = false;
};
void quiz_snapshot_begin(QuizSnapshotTaker& t, const std::vector<std::string>& collections);
// Takes up to `budget` records; true once the snapshot is whole.
bool quiz_snapshot_step(QuizSnapshotTaker& t, const Store& s, size_t budget);
// The number of records (live or not) of these collections, without a walk.
size_t quiz_snapshot_size(const Store& s, const std::vector<std::string>& collections);
// Calls fn(record) with each live record of the collection, parsed, in id
// order; false, stopping early, once `cancel` is set. Any thread.
bool quiz_snapshot_each_live(const QuizSnapshotCollection& c, const std::function<void(const json&)>& fn,
                             const std::atomic<bool>* cancel = nullptr);
// Parses the texts into `out` (an empty Store); false, stopping early, once
// `cancel` is set.
bool quiz_snapshot_read(const QuizSnapshot& snap, Store& out, const std::atomic<bool>* cancel = nullptr);

// For a worker about to hand back its result, once what it read is freed:
// the allocator's tidying of the many small blocks freed on this thread is
// done now, on this thread, not when the thread ends (the thread taking the
// result waits for that end).
void quiz_worker_tidy();
