#include "quiz/snapshot.h"

#include "core/json_util.h"

QuizSnapshot quiz_snapshot_take(const Store& s, const std::vector<std::string>& collections) {
  QuizSnapshot snap;
  snap.cursor = store_cursor(s);
  snap.collections.reserve(collections.size());
  for (const std::string& name : collections) {
    QuizSnapshotCollection& out = snap.collections.emplace_back();
    out.name = name;
    const auto c = s.collections.find(name);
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

size_t quiz_snapshot_size(const Store& s, const std::vector<std::string>& collections) {
  size_t n = 0;
  for (const std::string& name : collections) {
    if (const auto c = s.collections.find(name); c != s.collections.end()) n += c->second.size();
  }
  return n;
}

bool quiz_snapshot_read(const QuizSnapshot& snap, Store& out, const std::atomic<bool>* cancel) {
  for (const QuizSnapshotCollection& c : snap.collections) {
    StoreCollection& coll = out.collections[c.name];
    size_t begin = 0;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      if (cancel && (i & 1023) == 0 && cancel->load(std::memory_order_relaxed)) return false;
      const std::string_view id(c.ids.data() + begin, c.id_ends[i] - begin);
      begin = c.id_ends[i];
      json value = json_parse_safe(c.texts[i].view(), 200);
      if (value.is_discarded()) continue;
      coll.emplace_hint(coll.end(), std::string(id), StoreSlot(std::move(value)));
    }
  }
  return true;
}
