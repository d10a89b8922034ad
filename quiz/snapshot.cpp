/*
 * Gathers record texts from the Store so that another thread can parse them without touching it. A
 * snapshot is taken in one go or in budgeted slices, and both ways note the journal cursor before
 * the first record, so changes made during the taking lie after it. Ids are packed into one string
 * with end offsets, which spares an allocation per record. Readers parse the texts one by one and
 * look at the cancel flag now and then.
 */
#include "quiz/snapshot.h"

#include <cstdlib>

#include "core/json_util.h"

QuizSnapshot quiz_snapshot_take(const Store& s, const std::vector<std::string>& collections) {
  QuizSnapshot snap;
  snap.cursor = store_cursor(s);
  snap.collections.reserve(collections.size());
  for (const std::string& name : collections) {
    QuizSnapshotCollection& out = snap.collections.emplace_back();
    out.name = name;
    const auto c = s.collections.find(name);
    // A collection the Store lacks still has its named, empty entry.
    if (c == s.collections.end()) continue;
    out.ids.reserve(c->second.size() * 32);
    out.id_ends.reserve(c->second.size());
    out.texts.reserve(c->second.size());
    for (const auto& [id, slot] : c->second) {
      out.ids.append(id);
      out.id_ends.push_back(out.ids.size());
      // A slot filled around the store's operations has no remembered text.
      out.texts.push_back(slot.written ? slot.written : SharedText(json_dump(slot, -1)));
    }
  }
  return snap;
}

void quiz_snapshot_begin(QuizSnapshotTaker& t, const std::vector<std::string>& collections) {
  t = QuizSnapshotTaker{};
  t.collections = collections;
}

bool quiz_snapshot_step(QuizSnapshotTaker& t, const Store& s, size_t budget) {
  if (t.started && (t.snap.cursor.store != &s || t.snap.cursor.epoch != s.epoch)) {
    // The names are copied first: quiz_snapshot_begin resets t, which would empty t.collections
    // while it was being passed by reference.
    quiz_snapshot_begin(t, std::vector<std::string>(t.collections));
  }
  if (!t.started) {
    t.started = true;
    t.snap.cursor = store_cursor(s);
    for (const std::string& name : t.collections) t.snap.collections.emplace_back().name = name;
  }
  while (t.at < t.collections.size()) {
    QuizSnapshotCollection& out = t.snap.collections[t.at];
    const auto c = s.collections.find(out.name);
    if (c != s.collections.end()) {
      if (out.texts.empty()) {
        out.ids.reserve(c->second.size() * 32);
        out.id_ends.reserve(c->second.size());
        out.texts.reserve(c->second.size());
      }
      // Looked up by id instead of a kept iterator, as the record may be gone by the next slice;
      // the next greater id is then the start. An empty next_id starts at the first record.
      auto it = c->second.lower_bound(t.next_id);
      for (; it != c->second.end() && budget > 0; ++it, --budget) {
        out.ids.append(it->first);
        out.id_ends.push_back(out.ids.size());
        out.texts.push_back(it->second.written ? it->second.written : SharedText(json_dump(it->second, -1)));
      }
      // The budget spans collections: with 5 over sizes 3 and 4, a call takes all 3 and then 2,
      // and next_id names the third record of the second.
      if (it != c->second.end()) {
        t.next_id = it->first;
        return false;
      }
    }
    ++t.at;
    t.next_id.clear();
  }
  return true;
}

size_t quiz_snapshot_size(const Store& s, const std::vector<std::string>& collections) {
  size_t n = 0;
  for (const std::string& name : collections) {
    if (const auto c = s.collections.find(name); c != s.collections.end()) n += c->second.size();
  }
  return n;
}

bool quiz_snapshot_each_live(const QuizSnapshotCollection& c, const std::function<void(const json&)>& fn,
                             const std::atomic<bool>* cancel) {
  for (size_t i = 0; i < c.texts.size(); ++i) {
    // True for i = 0, 1024, 2048 and so on, so the flag is read once per 1024 records.
    if (cancel && (i & 1023) == 0 && cancel->load(std::memory_order_relaxed)) return false;
    const json value = json_parse_safe(c.texts[i].view(), 200);
    if (value.is_object() && !json_get_bool(value, "deleted", false)) fn(value);
  }
  return true;
}

bool quiz_snapshot_read(const QuizSnapshot& snap, Store& out, const std::atomic<bool>* cancel) {
  for (const QuizSnapshotCollection& c : snap.collections) {
    StoreCollection& coll = out.collections[c.name];
    size_t begin = 0;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      if (cancel && (i & 1023) == 0 && cancel->load(std::memory_order_relaxed)) return false;
      const std::string_view id(c.ids.data() + begin, c.id_ends[i] - begin);
      // Moved on before a text that doesn't parse is skipped, or each later id would start too
      // early. Ids "ab" and "c" are stored as "abc" with ends 2 and 3.
      begin = c.id_ends[i];
      json value = json_parse_safe(c.texts[i].view(), 200);
      if (value.is_discarded()) continue;
      // The ids come in ascending order, so the end is the right hint and no search is needed.
      coll.emplace_hint(coll.end(), std::string(id), StoreSlot(std::move(value)));
    }
  }
  return true;
}

void quiz_worker_tidy() {
  // A request of a large-bin size makes the allocator merge this thread's
  // freed small blocks first (volatile: the pair is not optimised away).
  void* volatile block = std::malloc(64 * 1024);
  std::free(block);
}
