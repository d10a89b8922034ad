/*
 * Saves the store to its document file on a worker thread, so that the caller only gathers what to
 * save. A hand-off carries either the whole content or the records changed since the saver's
 * cursor; it waits in a queue until the worker applies it to a mirror of compact texts and writes
 * the full document from that. The mutex guards the queue, the request and the result, while the
 * worker uses the mirror without it. The calling side uses the cursor and the request counter
 * partly outside the lock, so calls that save or adopt must not overlap.
 */
#include "core/store_saver.h"

#include <algorithm>
#include <string_view>

#include "core/store_doc.h"

namespace {

// The remembered text of a slot; a slot filled around the store's
// operations has none and gets one here.
SharedText text_of(const StoreSlot& slot) {
  if (slot.written) return slot.written;
  return SharedText(json_dump(slot, -1));
}

// Packs the ids of a collection into one string with their end offsets instead of a string for
// each. They follow the map's order, which the hinted inserts in store_saver_apply rely on.
StoreSaverHandoff collect_full(const Store& s) {
  StoreSaverHandoff h;
  h.full = true;
  h.sync_cursor = s.sync_cursor;
  h.snapshot.reserve(s.collections.size());
  h.collections.reserve(s.collections.size());
  for (const auto& [name, coll] : s.collections) {
    h.collections.push_back(name);
    StoreSaverCollection& out = h.snapshot.emplace_back();
    out.name = name;
    out.ids.reserve(coll.size() * 32);  // the ids id_new makes
    out.id_ends.reserve(coll.size());
    out.texts.reserve(coll.size());
    for (const auto& [id, slot] : coll) {
      out.ids.append(id);
      out.id_ends.push_back(out.ids.size());
      out.texts.push_back(text_of(slot));
    }
  }
  h.dirty.assign(s.dirty.begin(), s.dirty.end());
  return h;
}

// Saves asked for during a write are merged: if 5 and 6 arrive while 4 is being written, the next
// round applies both hand-offs, uses the path and after_save of 6 and reports only 6. A stop
// request still lets a wanted save finish first.
void worker_main(StoreSaver& sv) {
  std::unique_lock<std::mutex> lock(sv.mutex);
  for (;;) {
    sv.wake.wait(lock, [&] { return sv.stop || sv.wanted != 0; });
    if (sv.wanted == 0) break;  // asked to stop, nothing left to save
    std::vector<StoreSaverHandoff> work;
    work.swap(sv.queue);
    const uint64_t seq = sv.wanted;
    sv.wanted = 0;
    const std::string path = sv.path;
    const std::function<bool()> after_save = sv.after_save;
    const int64_t after_tag = sv.after_tag;
    // Set under the same lock that cleared `wanted`; otherwise a waiter could find the saver idle
    // before the write began.
    sv.busy = true;
    lock.unlock();

    bool ok = false;
    bool lost = false;
    try {
      for (StoreSaverHandoff& h : work) store_saver_apply(sv.mirror, std::move(h));
    } catch (...) {
      lost = true;  // the mirror may miss a change: never write it
    }
    work.clear();
    if (!lost) {
      try {
        ok = store_saver_write(sv.mirror, path);
      } catch (...) {
        ok = false;
      }
    }
    bool after_ok = false;
    if (ok && after_save) {
      try {
        after_ok = after_save();
      } catch (...) {
        after_ok = false;
      }
    }

    lock.lock();
    if (lost) sv.mirror_lost = true;
    sv.busy = false;
    sv.result = {ok, seq, path, ok && after_save, after_ok, after_tag};
    // Raised after the result is stored and still under the lock, so a poll that sees the new
    // count also finds its result.
    sv.finished.fetch_add(1, std::memory_order_release);
    sv.idle.notify_all();
  }
}

}  // namespace

StoreSaver::~StoreSaver() {
  {
    // Under the lock, so that the worker can't miss the flag between testing its condition and
    // going to sleep.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

void store_saver_prime(StoreSaver& saver, const Store& s) { store_saver_adopt(saver, collect_full(s), s); }

StoreSaverHandoff store_saver_snapshot(const Store& s) { return collect_full(s); }

// The store must still hold exactly what the snapshot holds, because later hand-offs start from
// the cursor taken here. Nothing is written yet: the worker wakes for a wanted save, not for a
// filled queue.
void store_saver_adopt(StoreSaver& saver, StoreSaverHandoff&& snapshot, const Store& s) {
  saver.cursor = store_cursor(s);
  std::lock_guard<std::mutex> lock(saver.mutex);
  saver.queue.clear();
  saver.queue.push_back(std::move(snapshot));
}

StoreSaverHandoff store_saver_collect(StoreSaver& saver, const Store& s) {
  std::vector<std::pair<const std::string*, std::string_view>> changed;
  const bool delta = store_follow(s, saver.cursor, [&](const std::string& collection, std::string_view id) {
    changed.emplace_back(&collection, id);
  });
  if (!delta) return collect_full(s);

  StoreSaverHandoff h;
  h.sync_cursor = s.sync_cursor;
  h.collections.reserve(s.collections.size());
  for (const auto& entry : s.collections) h.collections.push_back(entry.first);
  // A record changed many times since the last hand-off goes once.
  std::sort(changed.begin(), changed.end());
  // Pairs compare by the address of the collection name, then by id. That is enough to bring
  // repeats together, though collections come in no particular order.
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  h.records.reserve(changed.size());
  for (const auto& [collection, id] : changed) {
    StoreSaverRecord& r = h.records.emplace_back();
    r.collection = *collection;
    r.id = id;
    // Takes the record as it is now, not as it was at each change: one added and then deleted goes
    // with an empty text, which store_saver_apply treats as a removal.
    if (auto c = s.collections.find(*collection); c != s.collections.end()) {
      if (auto slot = c->second.find(id); slot != c->second.end()) r.text = text_of(slot->second);
    }
    r.dirty = s.dirty.contains(store_record_key(*collection, id));
  }
  return h;
}

uint64_t store_saver_save(StoreSaver& saver, const Store& s, const std::string& path,
                          std::function<bool()> after_save, int64_t after_tag) {
  {
    std::lock_guard<std::mutex> lock(saver.mutex);
    if (saver.mirror_lost) {
      saver.mirror_lost = false;
      saver.cursor = {};
    }
  }
  StoreSaverHandoff h = store_saver_collect(saver, s);
  const uint64_t seq = ++saver.requested;
  {
    std::lock_guard<std::mutex> lock(saver.mutex);
    if (h.full) saver.queue.clear();  // earlier hand-offs are part of it
    saver.queue.push_back(std::move(h));
    saver.wanted = seq;
    saver.path = path;
    saver.after_save = std::move(after_save);
    saver.after_tag = after_tag;
    // The first save starts the thread; it blocks on the mutex until this hand-off is complete.
    if (!saver.worker.joinable()) saver.worker = std::thread(worker_main, std::ref(saver));
  }
  saver.wake.notify_one();
  return seq;
}

// Costs one atomic read when nothing is new. Several saves finished between two polls yield just
// the last result, so compare its number with "at least", not "equal".
bool store_saver_poll(StoreSaver& saver, StoreSaverResult& out) {
  if (saver.finished.load(std::memory_order_acquire) == saver.seen) return false;
  std::lock_guard<std::mutex> lock(saver.mutex);
  out = saver.result;
  saver.seen = saver.finished.load(std::memory_order_relaxed);
  return true;
}

void store_saver_wait(StoreSaver& saver) {
  std::unique_lock<std::mutex> lock(saver.mutex);
  saver.idle.wait(lock, [&] { return saver.wanted == 0 && !saver.busy; });
}

bool store_saver_idle(StoreSaver& saver) {
  std::lock_guard<std::mutex> lock(saver.mutex);
  return saver.wanted == 0 && !saver.busy;
}

void store_saver_apply(StoreSaverMirror& mirror, StoreSaverHandoff&& h) {
  mirror.sync_cursor = h.sync_cursor;
  if (h.full) {
    mirror.collections.clear();
    for (StoreSaverCollection& c : h.snapshot) {
      auto& records = mirror.collections[c.name];
      size_t start = 0;
      for (size_t i = 0; i < c.texts.size(); ++i) {
        // With ids "abcde" and ends 2 and 5, the slices are "ab" and "cde".
        records.emplace_hint(records.end(), std::string_view(c.ids).substr(start, c.id_ends[i] - start),
                             std::move(c.texts[i]));
        start = c.id_ends[i];
      }
    }
    mirror.dirty.clear();
    for (std::string& key : h.dirty) mirror.dirty.emplace_hint(mirror.dirty.end(), std::move(key));
    return;
  }
  for (const std::string& name : h.collections) mirror.collections.try_emplace(name);
  // Every given name is in the mirror by now, so the sizes differ only when it holds extra ones:
  // a, b, c against a, b gives 3 and 2, and c goes. The binary search needs the names sorted, as
  // the store's map lists them.
  if (mirror.collections.size() != h.collections.size()) {
    // Only a new content drops a collection; keep the mirror to the names given.
    for (auto it = mirror.collections.begin(); it != mirror.collections.end();) {
      if (std::binary_search(h.collections.begin(), h.collections.end(), it->first)) {
        ++it;
      } else {
        it = mirror.collections.erase(it);
      }
    }
  }
  for (StoreSaverRecord& r : h.records) {
    auto& records = mirror.collections[r.collection];
    // Built before the id is moved into the map below.
    std::string key = store_record_key(r.collection, r.id);
    if (r.text) {
      records.insert_or_assign(std::move(r.id), std::move(r.text));
    } else {
      records.erase(r.id);
    }
    if (r.dirty) {
      mirror.dirty.insert(std::move(key));
    } else {
      mirror.dirty.erase(key);
    }
  }
}

// Writes the whole document each time, even after a small change; the remembered texts spare it
// from serializing the records again.
bool store_saver_write(const StoreSaverMirror& mirror, const std::string& path) {
  return file_write_atomic_with(path, [&](FileWriter& w) {
    store_doc_write(w, mirror.collections, [](const SharedText& text) { return text.view(); }, mirror.dirty,
                    mirror.sync_cursor);
  });
}
