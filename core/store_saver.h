// The background saver of "data.json": the main thread hands over what
// changed in the Store since its last hand-off (the records' remembered
// compact texts, shared, never copied) and returns at once; a worker thread
// keeps a mirror of the document and writes it with the writer of
// store_save_file, through the temporary file, flush and rename of
// file_write_atomic. One save runs at a time; what is handed over meanwhile
// goes into the next one.
//
// Threads: store_saver_save, store_saver_poll, store_saver_wait and
// store_saver_idle on the thread that owns the Store (the main thread);
// store_saver_prime on a loading thread before the main thread uses the store,
// or on the main thread. The after-save action runs on the worker; its outcome
// comes back in the result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/shared_text.h"
#include "core/store.h"

// One changed record: its remembered text (a null text: the record is gone)
// and whether its key is in the store's dirty set.
struct StoreSaverRecord {
  std::string collection;
  std::string id;
  SharedText text;
  bool dirty = false;
};

// The whole store: each collection's records in id order, the ids one after
// another in one text (record i's id ends at id_ends[i]).
struct StoreSaverCollection {
  std::string name;
  std::string ids;
  std::vector<size_t> id_ends;
  std::vector<SharedText> texts;
};

// What the main thread hands over. A full hand-off replaces the mirror; a
// delta changes the records it names.
struct StoreSaverHandoff {
  bool full = false;
  std::vector<StoreSaverCollection> snapshot;  // full: every collection
  std::vector<std::string> dirty;              // full: every dirty key
  std::vector<StoreSaverRecord> records;       // delta: the changed records
  std::vector<std::string> collections;        // every collection name, in order
  int64_t sync_cursor = 0;
};

// The worker's copy of the document.
struct StoreSaverMirror {
  std::map<std::string, std::map<std::string, SharedText, std::less<>>, std::less<>> collections;
  std::set<std::string, std::less<>> dirty;
  int64_t sync_cursor = 0;
};

// The outcome of the last save that finished.
struct StoreSaverResult {
  bool ok = false;
  uint64_t seq = 0;  // the last save request it covers (store_saver_save's number)
  std::string path;
  // The after-save action of that request: whether it ran (only after a save
  // that worked), what it gave, and the caller's tag handed over with it.
  bool after_ran = false;
  bool after_ok = false;
  int64_t after_tag = 0;
};

struct StoreSaver {
  // Main thread (or the priming thread before it).
  StoreCursor cursor;
  uint64_t requested = 0;  // save requests made
  uint64_t seen = 0;       // results taken by store_saver_poll

  // Shared with the worker, under mutex.
  std::mutex mutex;
  std::condition_variable wake;  // the worker waits for work
  std::condition_variable idle;  // store_saver_wait waits for the worker
  std::vector<StoreSaverHandoff> queue;
  uint64_t wanted = 0;  // the last save request not yet taken by the worker (0: none)
  std::string path;
  std::function<bool()> after_save;
  int64_t after_tag = 0;
  bool busy = false;
  bool stop = false;
  bool mirror_lost = false;  // applying a hand-off failed: the next one is full
  std::atomic<uint64_t> finished{0};  // results produced
  StoreSaverResult result;

  // Worker only.
  StoreSaverMirror mirror;
  std::thread worker;

  StoreSaver() = default;
  StoreSaver(const StoreSaver&) = delete;
  StoreSaver& operator=(const StoreSaver&) = delete;
  // Finishes the save in flight and the ones asked for, then ends the worker.
  ~StoreSaver();
};

// Hands over the whole store, so that the next hand-off is a delta. For a
// loading thread, right after loading the store the main thread will use
// (the same object: the cursor keeps its address), before the main thread
// touches it.
void store_saver_prime(StoreSaver& saver, const Store& s);
// The same in two steps, for a store loaded aside and then moved into place
// unchanged: the snapshot on the loading thread, then on the main thread
// store_saver_adopt with the store in its place (a handle copy, no walk).
StoreSaverHandoff store_saver_snapshot(const Store& s);
void store_saver_adopt(StoreSaver& saver, StoreSaverHandoff&& snapshot, const Store& s);
// What changed since the last hand-off; a full hand-off when the journal
// cannot tell (another store, a load, or too many changes since). Moves the
// saver's cursor: what it gives must reach the worker, as store_saver_save
// does with it.
StoreSaverHandoff store_saver_collect(StoreSaver& saver, const Store& s);
// Hands over what changed and asks for a save to path; returns at once with
// the request's number. after_save runs on the worker after the save that
// covers this request worked (the latest request's action wins); what it gives
// and after_tag come back in the result.
uint64_t store_saver_save(StoreSaver& saver, const Store& s, const std::string& path,
                          std::function<bool()> after_save = {}, int64_t after_tag = 0);
// Zero-wait: true with the outcome of the last finished save when a save
// finished since the last poll.
bool store_saver_poll(StoreSaver& saver, StoreSaverResult& out);
// Waits until every save asked for has finished.
void store_saver_wait(StoreSaver& saver);
// No save runs or waits to run.
bool store_saver_idle(StoreSaver& saver);

// Applies a hand-off to a mirror, and writes a mirror as the document
// (json_dump(store_to_json(s), 1) of the store it mirrors) to a file.
void store_saver_apply(StoreSaverMirror& mirror, StoreSaverHandoff&& handoff);
bool store_saver_write(const StoreSaverMirror& mirror, const std::string& path);
