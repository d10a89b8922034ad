// The word index over every library document, kept on a worker thread of its
// own: built from the cached texts the first time it is needed, then brought
// up to date by re-indexing only the documents whose cached text changed and
// dropping the rows of removed ones. Searches run there too; results are
// taken on the UI thread, and a search overtaken by a newer one before it
// ran is dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "docs/document.h"
#include "docs/library.h"
#include "docs/search.h"

struct AllIndexResult {
  uint64_t ticket = 0;
  std::string query;  // as typed
  std::vector<SearchHit> hits;
  std::string error;
  std::map<std::string, std::string> names;  // document id -> name, of every indexed document
};

struct AllIndexProgress {
  bool busy = false;      // a sync or search is running or waiting
  bool building = false;  // documents are being (re)indexed
  int32_t done = 0;       // documents indexed in the running sync
  int32_t total = 0;      // documents the running sync will index
};

// A document of the library as the index sees it: what it is called and the
// stamp of its cached text (a changed stamp means re-index).
struct AllIndexSource {
  std::string id;
  std::string name;
  std::string stamp;
};

class AllIndex {
 public:
  // `list` gives the library's documents newest opened first (it takes the
  // library's lock itself); `load` loads one cached Document without the
  // lock. Both are called on the worker only.
  using ListSources = std::function<std::vector<AllIndexSource>()>;
  using LoadDocument = std::function<bool(const std::string& id, Document& out)>;
  AllIndex(ListSources list, LoadDocument load);
  ~AllIndex();  // stops the worker and waits for it
  AllIndex(const AllIndex&) = delete;
  AllIndex& operator=(const AllIndex&) = delete;

  // Hands a search over; with `sync` the index is first brought up to date
  // with the library. Returns the search's ticket.
  uint64_t search(const std::string& query_as_typed, bool sync, int max_hits);
  // The newest finished search not taken yet; false when there is none.
  bool take(AllIndexResult& out);
  AllIndexProgress progress() const;
  // Documents (re)indexed and dropped by the last sync, for tests and benchmarks.
  int32_t last_sync_indexed() const;
  int32_t last_sync_dropped() const;

 private:
  void run();
  // Serves the waiting request; called and returns with the lock held.
  void serve(std::unique_lock<std::mutex>& lock);
  // Re-indexes what changed since the last sync; false when stopped half-way.
  bool bring_up_to_date();
  bool stopping();
  ListSources list_;
  LoadDocument load_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  // The waiting request (a newer one replaces it).
  bool pending_ = false;
  bool pending_sync_ = false;
  std::string pending_query_;
  int pending_max_ = 0;
  uint64_t pending_ticket_ = 0;
  uint64_t next_ticket_ = 0;
  bool have_result_ = false;
  AllIndexResult result_;
  AllIndexProgress progress_;
  int32_t last_indexed_ = 0, last_dropped_ = 0;
  // Worker only.
  WordIndex index_;
  std::map<std::string, std::string> stamps_;  // id -> stamp of the cached text last looked at
  std::map<std::string, std::string> names_;   // id -> name, of the documents indexed
  bool built_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

// The stamp of an entry's cached text: its file's size and modified time;
// empty when there is none.
std::string library_cached_stamp(const Library& lib, std::string_view id);
