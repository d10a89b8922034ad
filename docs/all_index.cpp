// The word index over every library document on its own worker thread.
#include "docs/all_index.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/files.h"

AllIndex::AllIndex(ListSources list, LoadDocument load) : list_(std::move(list)), load_(std::move(load)) {
  try {
    // Started in the body, when all members are constructed, because run() uses them at once.
    thread_ = std::thread(&AllIndex::run, this);
  } catch (const std::system_error&) {
    // No thread: search() then does the work itself.
  }
}

AllIndex::~AllIndex() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the worker can't miss it between testing its condition and going
    // to sleep. The join below waits for the step in hand, since the worker uses the members.
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// There is one request slot: a newer search overwrites one not yet served, whose ticket then never
// gets a result. Callers match the returned ticket with the one in AllIndexResult.
uint64_t AllIndex::search(const std::string& query_as_typed, bool sync, int max_hits) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t ticket = ++next_ticket_;
  pending_ = true;
  pending_sync_ = pending_sync_ || sync;  // an overtaken request's sync is still owed
  pending_query_ = query_as_typed;
  pending_max_ = max_hits;
  pending_ticket_ = ticket;
  progress_.busy = true;
  if (!thread_.joinable()) {
    // Without a worker the search runs on the calling thread, and its result is ready for take()
    // on return.
    serve(lock);
    return ticket;
  }
  lock.unlock();
  wake_.notify_one();
  return ticket;
}

// Hands out each result once. A result not taken before the next one is finished is replaced by
// it.
bool AllIndex::take(AllIndexResult& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!have_result_) return false;
  out = std::move(result_);
  result_ = AllIndexResult{};
  have_result_ = false;
  return true;
}

AllIndexProgress AllIndex::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

int32_t AllIndex::last_sync_indexed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_indexed_;
}

int32_t AllIndex::last_sync_dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_dropped_;
}

void AllIndex::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The condition is tested before sleeping, so a request made before the worker got here isn't
    // lost.
    wake_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) return;
    serve(lock);
  }
}

// Locks the mutex itself, so the caller must not hold it.
bool AllIndex::stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return quit_;
}

// Entered and left with the lock held, but released for the slow work so that search(), take() and
// progress() don't wait for it. index_, names_ and stamps_ are used without the lock; only this
// method and bring_up_to_date() touch them.
void AllIndex::serve(std::unique_lock<std::mutex>& lock) {
  // The first request syncs whether asked to or not. The flag is cleared before the work starts,
  // so a sync requested meanwhile stays owed to the next round.
  const bool sync = pending_sync_ || !built_;
  pending_sync_ = false;
  pending_ = false;
  lock.unlock();
  if (sync && !bring_up_to_date()) {
    lock.lock();
    return;  // stopped half-way
  }
  lock.lock();
  // A newer request came while the index was brought up to date: this one
  // is overtaken before it ran.
  if (pending_ || quit_) return;
  AllIndexResult out;
  // pending_ is still false here, so the slot still holds the request this round began with.
  out.ticket = pending_ticket_;
  out.query = pending_query_;
  const int max_hits = pending_max_;
  lock.unlock();
  std::string text;
  const int mode = search_query_mode(out.query, text);
  out.hits = search_documents(index_, text, mode, max_hits, out.error);
  // A copy, so the reader can look up names while a later sync changes names_.
  out.names = names_;
  lock.lock();
  result_ = std::move(out);
  have_result_ = true;
  // Stays busy when another request arrived during the search; this result is published all the
  // same.
  progress_.busy = pending_;
}

// Drops documents no longer listed, then reloads those whose stamp changed. Gives false only when
// stopping; the stamps recorded so far then match the work done, and built_ is left as it was.
bool AllIndex::bring_up_to_date() {
  const std::vector<AllIndexSource> sources = list_ ? list_() : std::vector<AllIndexSource>{};
  std::set<std::string> listed;
  // Points into `sources`, which therefore must stay unchanged until the end.
  std::vector<const AllIndexSource*> changed;
  for (const AllIndexSource& src : sources) {
    if (!listed.insert(src.id).second) continue;
    const auto at = stamps_.find(src.id);
    // An empty stamp means no usable text: it counts as a change only if a stamp was recorded
    // before. Otherwise a new or different stamp does.
    if (src.stamp.empty() ? at != stamps_.end() : at == stamps_.end() || at->second != src.stamp)
      changed.push_back(&src);
  }
  int32_t dropped = 0;
  for (auto it = stamps_.begin(); it != stamps_.end();) {
    if (listed.count(it->first)) {
      ++it;
      continue;
    }
    // names_ holds the indexed documents, while stamps_ also holds those that failed to load. Only
    // the former have something to remove and count as dropped.
    if (names_.erase(it->first)) {
      search_index_remove_document(index_, it->first);
      ++dropped;
    }
    it = stamps_.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.building = true;
    progress_.done = 0;
    progress_.total = static_cast<int32_t>(changed.size());
  }
  int32_t indexed = 0;
  for (const AllIndexSource* src : changed) {
    if (stopping()) return false;
    Document doc;
    if (!src->stamp.empty() && load_ && load_(src->id, doc)) {
      search_index_add_document(index_, src->id, doc);
      names_[src->id] = src->name;
      ++indexed;
    } else if (names_.erase(src->id)) {
      // No usable cached text any more: the document leaves the index.
      search_index_remove_document(index_, src->id);
      ++dropped;
    }
    // Kept also for a text that didn't load, so it is not read again until it changes.
    if (src->stamp.empty()) {
      stamps_.erase(src->id);
    } else {
      stamps_[src->id] = src->stamp;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++progress_.done;
  }
  for (const AllIndexSource& src : sources) {
    // Picks up a new name for a document whose stamp didn't change. find() is used because []
    // would add documents that aren't in the index.
    if (auto at = names_.find(src.id); at != names_.end()) at->second = src.name;
  }
  built_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  progress_.building = false;
  last_indexed_ = indexed;
  last_dropped_ = dropped;
  return true;
}

std::string library_cached_stamp(const Library& lib, std::string_view id) {
  // The id becomes part of a file name, so it is checked before the path is built.
  if (lib.folder.empty() || !library_id_valid(id)) return std::string();
  const std::filesystem::path path(file_join(lib.folder, std::string(id) + ".json"));
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::string();
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return std::string();
  // Size and modification time joined, meant for comparing as equal or not: the clock's tick unit
  // depends on the standard library. A file that vanishes between the two queries gives an empty
  // stamp, not an exception.
  return std::to_string(size) + "-" + std::to_string(modified.time_since_epoch().count());
}
