#include "cards/search_corpus.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace {

// Chunks start this full and split at twice the size: a change copies at
// most one chunk of this many records for the next snapshot.
constexpr size_t kChunk = 512;
// More changes than this at once (a bulk edit, a sync) copy the whole
// collections again, a slice per frame, instead of in one frame.
constexpr size_t kMaxPatches = 4096;

// The members the search (and the browser's sort) read of a card.
bool card_member(std::string_view k) {
  static constexpr std::string_view kKeep[] = {
      "back", "buried", "created_at", "deck_id", "diff", "due", "due_at", "ease", "first_day", "front",
      "id", "interval", "lapses", "last_review", "note_id", "ord", "reps", "stab", "state", "suspended"};
  return std::binary_search(std::begin(kKeep), std::end(kKeep), k);
}

bool note_member(std::string_view k) {
  return k.starts_with("f:") || k == "id" || k == "tags" || k == "type" || k == "updated_at";
}

bool live(const json& record) { return record.is_object() && !json_get_bool(record, "deleted", false); }

// The record's searched members, in their order (objects keep theirs sorted).
json searched_part(const json& record, bool card) {
  json out(json::value_t::object);
  auto& members = out.get_ref<json::object_t&>().members;
  for (const auto& m : record.get_ref<const json::object_t&>().members) {
    if (card ? card_member(m.key.str()) : note_member(m.key.str())) members.push_back(m);
  }
  return out;
}

void start_over(CardSearchTable& t) {
  t.chunks.clear();
  t.made.clear();
  t.done = false;
  t.next.clear();
  t.count = 0;
}

// The chunk at i, copied first when a snapshot shares it.
CardSearchChunk& writable(CardSearchCorpus& c, CardSearchTable& t, size_t i) {
  if (t.made[i] < c.snapshots) {
    t.chunks[i] = std::make_shared<CardSearchChunk>(*t.chunks[i]);
    t.made[i] = c.snapshots;
  }
  return *t.chunks[i];
}

// The record as the Store holds it now, in the copied part of the table.
void patch(CardSearchCorpus& c, CardSearchTable& t, const StoreCollection* coll, const std::string& id) {
  if (!t.done && id >= t.next) return;  // not copied yet: it will be, as it is then
  const json* record = nullptr;
  if (coll) {
    auto it = coll->find(id);
    if (it != coll->end() && live(it->second)) record = &it->second;
  }
  // The first chunk whose last id is not below the id (else the last one).
  auto at = std::partition_point(t.chunks.begin(), t.chunks.end(),
                                 [&](const auto& chunk) { return chunk->items.back().first < id; });
  size_t i = static_cast<size_t>(at - t.chunks.begin());
  if (i == t.chunks.size()) {
    if (!record) return;
    if (t.chunks.empty()) {
      t.chunks.push_back(std::make_shared<CardSearchChunk>());
      t.made.push_back(c.snapshots);
    }
    i = t.chunks.size() - 1;
  }
  const auto& items = t.chunks[i]->items;
  auto pos = std::lower_bound(items.begin(), items.end(), id,
                              [](const auto& item, const std::string& key) { return item.first < key; });
  const bool present = pos != items.end() && pos->first == id;
  if (!record && !present) return;
  const size_t k = static_cast<size_t>(pos - items.begin());
  CardSearchChunk& chunk = writable(c, t, i);
  if (!record) {
    chunk.items.erase(chunk.items.begin() + static_cast<std::ptrdiff_t>(k));
    --t.count;
    if (chunk.items.empty()) {
      t.chunks.erase(t.chunks.begin() + static_cast<std::ptrdiff_t>(i));
      t.made.erase(t.made.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
  json part = searched_part(*record, &t == &c.cards);
  if (present) {
    chunk.items[k].second = std::move(part);
    return;
  }
  chunk.items.emplace(chunk.items.begin() + static_cast<std::ptrdiff_t>(k), id, std::move(part));
  ++t.count;
  if (chunk.items.size() >= 2 * kChunk) {
    auto half = std::make_shared<CardSearchChunk>();
    half->items.assign(std::make_move_iterator(chunk.items.begin() + kChunk),
                       std::make_move_iterator(chunk.items.end()));
    chunk.items.resize(kChunk);
    t.chunks.insert(t.chunks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(half));
    t.made.insert(t.made.begin() + static_cast<std::ptrdiff_t>(i) + 1, c.snapshots);
  }
}

// Copies records from `next` on until the deadline; true when all are.
template <class Clock>
bool build(CardSearchCorpus& c, CardSearchTable& t, const StoreCollection* coll, typename Clock::time_point until) {
  if (t.done) return true;
  const bool card = &t == &c.cards;
  if (coll) {
    auto it = coll->lower_bound(t.next);
    size_t n = 0;
    for (; it != coll->end(); ++it) {
      if ((++n & 63) == 0 && Clock::now() >= until) {
        t.next = it->first;
        return false;
      }
      if (!live(it->second)) continue;
      if (t.chunks.empty() || t.chunks.back()->items.size() >= kChunk || t.made.back() < c.snapshots) {
        t.chunks.push_back(std::make_shared<CardSearchChunk>());
        t.chunks.back()->items.reserve(kChunk);
        t.made.push_back(c.snapshots);
      }
      t.chunks.back()->items.emplace_back(it->first, searched_part(it->second, card));
      ++t.count;
    }
  }
  t.done = true;
  t.next.clear();
  return true;
}

const StoreCollection* collection(const Store& s, std::string_view name) {
  auto it = s.collections.find(name);
  return it == s.collections.end() ? nullptr : &it->second;
}

}  // namespace

bool card_search_corpus_sync(CardSearchCorpus& c, const Store& s, double budget_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until =
      Clock::now() + std::chrono::microseconds(static_cast<int64_t>(budget_ms * 1000));
  const StoreCollection* cards = collection(s, "cards");
  const StoreCollection* notes = collection(s, "cardnotes");
  std::vector<std::pair<CardSearchTable*, std::string>> changed;
  bool whole = false;
  const bool followed = store_follow(s, c.cursor, [&](const std::string& coll, std::string_view id) {
    if (whole) return;
    if (coll == "cards" || coll == "cardnotes") {
      if (changed.size() >= kMaxPatches) whole = true;
      else changed.emplace_back(coll == "cards" ? &c.cards : &c.notes, std::string(id));
    } else if (coll == "decks" || coll == "notetypes") {
      c.small_stale = true;
    }
  });
  if (!followed || whole) {
    start_over(c.cards);
    start_over(c.notes);
    c.small_stale = true;
  } else {
    for (const auto& [table, id] : changed) patch(c, *table, table == &c.cards ? cards : notes, id);
  }
  if (c.small_stale) {
    auto small = std::make_shared<Store>();
    for (const char* name : {"decks", "notetypes"}) {
      if (const StoreCollection* coll = collection(s, name)) small->collections[name] = *coll;
    }
    c.small = std::move(small);
    c.small_stale = false;
  }
  c.generation = s.generation;
  const bool cards_done = build<Clock>(c, c.cards, cards, until);
  return build<Clock>(c, c.notes, notes, until) && cards_done;
}

CardSearchSnapshot card_search_corpus_snapshot(CardSearchCorpus& c) {
  CardSearchSnapshot snap;
  snap.generation = c.generation;
  snap.cards.assign(c.cards.chunks.begin(), c.cards.chunks.end());
  snap.notes.assign(c.notes.chunks.begin(), c.notes.chunks.end());
  snap.card_count = c.cards.count;
  snap.note_count = c.notes.count;
  snap.small = c.small;
  ++c.snapshots;
  return snap;
}
