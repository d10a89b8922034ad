#include "cards/sched/revlog_index.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

struct LogRef {
  int64_t at = 0;
  const std::string* id = nullptr;  // the record's key in the collection
  json* rec = nullptr;
};

bool ref_less(const LogRef& a, const LogRef& b) { return a.at != b.at ? a.at < b.at : *a.id < *b.id; }

// Where an indexed record sits, so that it can be taken out again after it
// changed, became a tombstone or was purged (its pointers are then only
// compared, never read).
struct LogPlace {
  const std::string* card = nullptr;  // key in by_card; null when "card" is not a text
  int64_t day = 0;
  json* rec = nullptr;
};

struct RevlogIndex {
  StoreCursor cursor;
  std::unordered_map<std::string, std::vector<LogRef>> by_card;
  std::unordered_map<int64_t, std::vector<LogRef>> by_day;
  std::unordered_map<std::string, LogPlace> places;  // by record id
};

void erase_ref(std::vector<LogRef>& list, const json* rec) {
  auto it = std::find_if(list.begin(), list.end(), [&](const LogRef& r) { return r.rec == rec; });
  if (it != list.end()) list.erase(it);
}

void unindex(RevlogIndex& idx, const std::string& id) {
  auto p = idx.places.find(id);
  if (p == idx.places.end()) return;
  const LogPlace& place = p->second;
  if (place.card) {
    auto c = idx.by_card.find(*place.card);
    erase_ref(c->second, place.rec);
    if (c->second.empty()) idx.by_card.erase(c);
  }
  auto d = idx.by_day.find(place.day);
  erase_ref(d->second, place.rec);
  if (d->second.empty()) idx.by_day.erase(d);
  idx.places.erase(p);
}

void index(RevlogIndex& idx, const std::string& key, json& rec) {
  if (!rec.is_object() || json_get_bool(rec, "deleted", false)) return;
  LogPlace place;
  place.rec = &rec;
  place.day = json_get_int64(rec, "day", 0);
  const LogRef ref{json_get_int64(rec, "at", 0), &key, &rec};
  if (auto c = rec.find("card"); c != rec.end() && c->is_string()) {
    auto& [card, list] = *idx.by_card.try_emplace(c->get_ref<const std::string&>()).first;
    list.insert(std::upper_bound(list.begin(), list.end(), ref, ref_less), ref);
    place.card = &card;
  }
  idx.by_day[place.day].push_back(ref);
  idx.places.emplace(key, place);
}

RevlogIndex& revlog_index(Store& s) {
  thread_local RevlogIndex idx;
  auto coll = s.collections.find(std::string_view("revlog"));
  std::vector<std::string> changed;
  const bool followed = store_follow(s, idx.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "revlog") changed.emplace_back(id);
  });
  if (!followed) {
    idx.by_card.clear();
    idx.by_day.clear();
    idx.places.clear();
    if (coll != s.collections.end()) {
      for (auto& [key, rec] : coll->second) index(idx, key, rec);
    }
    return idx;
  }
  if (changed.empty() || coll == s.collections.end()) return idx;
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  // Out first, then back in: a purged record's memory may hold a new one.
  for (const std::string& id : changed) unindex(idx, id);
  for (const std::string& id : changed) {
    if (auto r = coll->second.find(id); r != coll->second.end()) index(idx, r->first, r->second);
  }
  return idx;
}

}  // namespace

std::vector<json*> revlog_index_card(Store& s, std::string_view card_id) {
  RevlogIndex& idx = revlog_index(s);
  std::vector<json*> out;
  if (auto c = idx.by_card.find(std::string(card_id)); c != idx.by_card.end()) {
    out.reserve(c->second.size());
    for (const LogRef& r : c->second) out.push_back(r.rec);
  }
  return out;
}

std::vector<json*> revlog_index_day(Store& s, int64_t day) {
  RevlogIndex& idx = revlog_index(s);
  auto d = idx.by_day.find(day);
  if (d == idx.by_day.end()) return {};
  std::vector<LogRef> refs = d->second;
  std::sort(refs.begin(), refs.end(), [](const LogRef& a, const LogRef& b) { return *a.id < *b.id; });
  std::vector<json*> out;
  out.reserve(refs.size());
  for (const LogRef& r : refs) out.push_back(r.rec);
  return out;
}
