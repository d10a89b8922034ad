#include "cards/sched/revlog_index.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

struct LogRef {
  int64_t at = 0;
  const std::string* id = nullptr;  // the record's key in the collection
  json* rec = nullptr;
};

bool ref_less(const LogRef& a, const LogRef& b) { return a.at != b.at ? a.at < b.at : *a.id < *b.id; }

// Where an indexed record sits, so that it can be taken out again after it
// changed or became a tombstone.
struct LogPlace {
  const std::string* card = nullptr;  // key in by_card; null when "card" is not a text
  int64_t day = 0;
};

// The records whose card falls to one shard (those without a card text to the
// first), so that a full build fills the shards side by side.
struct Shard {
  std::unordered_map<std::string, std::vector<LogRef>> by_card;
  std::unordered_map<int64_t, std::vector<LogRef>> by_day;
  // By the record's address, which stays while the record is in its
  // collection; a record purged from it makes the index rebuild, so no
  // address here outlives its record past a follow.
  std::unordered_map<const json*, LogPlace> places;
};

constexpr size_t kShards = 8;
// Below this many records a build runs on the calling thread alone.
constexpr size_t kParallelFrom = 20000;

size_t shard_of(std::string_view card) { return card.empty() ? 0 : std::hash<std::string_view>{}(card) % kShards; }

}  // namespace

struct RevlogIndex {
  StoreCursor cursor;
  const StoreCollection* built_from = nullptr;  // the "revlog" collection of the last build
  Shard shards[kShards];
};

namespace {

// The calling thread's index.
thread_local std::shared_ptr<RevlogIndex> t_index;

// What a live record is indexed under, read once.
struct Row {
  LogRef ref;
  int64_t day = 0;
  std::string_view card;  // empty when "card" is no text
  bool has_card = false;
};

bool read_row(const std::string& key, json& rec, Row& row) {
  if (!rec.is_object() || json_get_bool(rec, "deleted", false)) return false;
  row.day = json_get_int64(rec, "day", 0);
  row.ref = LogRef{json_get_int64(rec, "at", 0), &key, &rec};
  row.has_card = false;
  row.card = {};
  if (auto c = rec.find("card"); c != rec.end() && c->is_string()) {
    row.has_card = true;
    row.card = c->get_ref<const std::string&>();
  }
  return true;
}

// Puts a read record into its shard; a full build (sorted false) appends to
// the card's list and sorts the lists once at the end.
void put_row(Shard& shard, const Row& row, bool sorted) {
  LogPlace place;
  place.day = row.day;
  if (row.has_card) {
    auto& [card, list] = *shard.by_card.try_emplace(std::string(row.card)).first;
    if (sorted) list.insert(std::upper_bound(list.begin(), list.end(), row.ref, ref_less), row.ref);
    else list.push_back(row.ref);
    place.card = &card;
  }
  shard.by_day[row.day].push_back(row.ref);
  shard.places.emplace(row.ref.rec, place);
}

void erase_ref(std::vector<LogRef>& list, const json* rec) {
  auto it = std::find_if(list.begin(), list.end(), [&](const LogRef& r) { return r.rec == rec; });
  if (it != list.end()) list.erase(it);
}

void unindex(RevlogIndex& idx, const json* rec) {
  for (Shard& shard : idx.shards) {
    auto p = shard.places.find(rec);
    if (p == shard.places.end()) continue;
    const LogPlace& place = p->second;
    if (place.card) {
      auto c = shard.by_card.find(*place.card);
      erase_ref(c->second, rec);
      if (c->second.empty()) shard.by_card.erase(c);
    }
    auto d = shard.by_day.find(place.day);
    erase_ref(d->second, rec);
    if (d->second.empty()) shard.by_day.erase(d);
    shard.places.erase(p);
    return;
  }
}

// Reads the records of [from, to) into rows by shard.
void read_range(StoreCollection::iterator from, StoreCollection::iterator to, std::array<std::vector<Row>, kShards>& rows) {
  Row row;
  for (auto it = from; it != to; ++it) {
    if (read_row(it->first, it->second, row)) rows[row.has_card ? shard_of(row.card) : 0].push_back(row);
  }
}

void fill_shard(Shard& shard, const std::vector<std::vector<Row>*>& parts) {
  size_t n = 0;
  for (const auto* rows : parts) n += rows->size();
  shard.places.reserve(n);
  for (const auto* rows : parts) {
    for (const Row& row : *rows) put_row(shard, row, false);
  }
  for (auto& [card, list] : shard.by_card) std::sort(list.begin(), list.end(), ref_less);
}

// A large collection is read in id ranges side by side, then each shard is
// filled by a thread of its own; all of it reads the store only.
void build(RevlogIndex& idx, StoreCollection* coll) {
  idx.built_from = coll;
  for (Shard& shard : idx.shards) shard = Shard{};
  if (!coll || coll->empty()) return;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = coll->size() < kParallelFrom ? 1 : std::min(kShards, cores);
  // Ranges by the first character of the id: even for hexadecimal ids, and
  // whole for any others (the first and last range reach to the ends).
  std::vector<StoreCollection::iterator> bounds{coll->begin()};
  const std::string_view digits = "0123456789abcdef";
  for (size_t t = 1; t < threads; ++t) bounds.push_back(coll->lower_bound(digits.substr(t * 16 / threads, 1)));
  bounds.push_back(coll->end());
  std::vector<std::array<std::vector<Row>, kShards>> rows(threads);
  const auto read = [&](size_t t) { read_range(bounds[t], bounds[t + 1], rows[t]); };
  const auto fill = [&](size_t p) {
    std::vector<std::vector<Row>*> parts;
    for (auto& by_shard : rows) parts.push_back(&by_shard[p]);
    fill_shard(idx.shards[p], parts);
  };
  if (threads == 1) {
    read(0);
    for (size_t p = 0; p < kShards; ++p) fill(p);
    return;
  }
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(read, t);
  for (std::thread& th : pool) th.join();
  pool.clear();
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (size_t p = t; p < kShards; p += threads) fill(p);
    });
  }
  for (std::thread& th : pool) th.join();
}

RevlogIndex& revlog_index(Store& s) {
  if (!t_index) t_index = std::make_shared<RevlogIndex>();
  RevlogIndex& idx = *t_index;
  auto found = s.collections.find(std::string_view("revlog"));
  StoreCollection* coll = found == s.collections.end() ? nullptr : &found->second;
  std::vector<std::string> changed;
  const bool followed = store_follow(s, idx.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "revlog") changed.emplace_back(id);
  });
  if (!followed) {
    build(idx, coll);
    return idx;
  }
  if (changed.empty()) return idx;
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  std::vector<StoreCollection::iterator> records;
  records.reserve(changed.size());
  for (const std::string& id : changed) {
    auto r = coll ? coll->find(id) : StoreCollection::iterator();
    if (!coll || r == coll->end()) {
      // Purged: its address may hold another record by now.
      build(idx, coll);
      return idx;
    }
    records.push_back(r);
  }
  for (auto r : records) unindex(idx, &r->second);
  Row row;
  for (auto r : records) {
    if (read_row(r->first, r->second, row)) put_row(idx.shards[row.has_card ? shard_of(row.card) : 0], row, true);
  }
  return idx;
}

}  // namespace

std::vector<json*> revlog_index_card(Store& s, std::string_view card_id) {
  RevlogIndex& idx = revlog_index(s);
  std::vector<json*> out;
  const Shard& shard = idx.shards[shard_of(card_id)];
  if (auto c = shard.by_card.find(std::string(card_id)); c != shard.by_card.end()) {
    out.reserve(c->second.size());
    for (const LogRef& r : c->second) out.push_back(r.rec);
  }
  return out;
}

namespace {

std::vector<json*> by_id(std::vector<LogRef> refs) {
  std::sort(refs.begin(), refs.end(), [](const LogRef& a, const LogRef& b) { return *a.id < *b.id; });
  std::vector<json*> out;
  out.reserve(refs.size());
  for (const LogRef& r : refs) out.push_back(r.rec);
  return out;
}

}  // namespace

std::vector<json*> revlog_index_day(Store& s, int64_t day) {
  RevlogIndex& idx = revlog_index(s);
  std::vector<LogRef> refs;
  for (const Shard& shard : idx.shards) {
    if (auto d = shard.by_day.find(day); d != shard.by_day.end()) refs.insert(refs.end(), d->second.begin(), d->second.end());
  }
  return by_id(std::move(refs));
}

std::vector<json*> revlog_index_from_day(Store& s, int64_t day) {
  RevlogIndex& idx = revlog_index(s);
  std::vector<LogRef> refs;
  for (const Shard& shard : idx.shards) {
    for (const auto& [d, list] : shard.by_day) {
      if (d >= day) refs.insert(refs.end(), list.begin(), list.end());
    }
  }
  return by_id(std::move(refs));
}

std::shared_ptr<RevlogIndex> revlog_index_take(Store& s) {
  revlog_index(s);
  return std::move(t_index);
}

void revlog_index_adopt(Store& s, std::shared_ptr<RevlogIndex> index) {
  // Built over other records (a copy of the store): this thread builds its own.
  if (!index || index->built_from != store_collection(s, "revlog")) return;
  index->cursor = store_cursor(s);
  t_index = std::move(index);
}
