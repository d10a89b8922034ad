// Some of the Store's collections handed to a worker: each record's
// remembered text (StoreSlot::written), shared, never copied, taken on the
// thread that owns the Store; the worker reads them into a private Store of
// its own. Taking: the Store's thread; reading: any thread.
#pragma once

#include <atomic>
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
// The number of records (live or not) of these collections, without a walk.
size_t quiz_snapshot_size(const Store& s, const std::vector<std::string>& collections);
// Parses the texts into `out` (an empty Store); false, stopping early, once
// `cancel` is set.
bool quiz_snapshot_read(const QuizSnapshot& snap, Store& out, const std::atomic<bool>* cancel = nullptr);
