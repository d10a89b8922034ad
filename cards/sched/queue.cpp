#include "cards/sched/queue.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cards/sched/fsrs.h"
#include "core/files.h"
#include "core/json_util.h"
#include "cards/sched/city_hash.h"
#include "core/text.h"

namespace {


// Front-to-back shuffle with masked rejection draws, so the order depends on
// nothing but the seed.
void shuffle_seeded(std::vector<QueueEntry*>& list, uint64_t seed) {
  const size_t n = list.size();
  if (n < 2) return;
  std::mt19937_64 gen(seed);
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint64_t k = n - 1 - i;
    const uint64_t mask = ~uint64_t{0} >> std::countl_zero(k);
    uint64_t j = gen() & mask;
    while (j > k) j = gen() & mask;
    if (j != 0) std::swap(list[i], list[i + j]);
  }
}

struct IndexKey {
  const Store* store = nullptr;
  int64_t generation = 0;
  int32_t today = 0;
  int64_t minute = 0;
  bool valid = false;

  bool matches(const Store& s, const SchedClock& c) const {
    return valid && store == &s && generation == s.generation && today == c.today && minute == c.now_ms / 60000;
  }
  void set(const Store& s, const SchedClock& c) {
    *this = {&s, s.generation, c.today, c.now_ms / 60000, true};
  }
};

struct QueueIndex {
  IndexKey key;
  std::unordered_map<std::string, int64_t> new_done;  // deck id -> new cards introduced today
  std::unordered_map<std::string, int64_t> rev_done;  // deck id -> reviews done today
  std::unordered_set<std::string> notes_today;
  std::deque<QueueEntry> entries;  // stable addresses for the lists below
  std::unordered_map<std::string, std::vector<QueueEntry*>> new_cands;
  std::unordered_map<std::string, std::vector<QueueEntry*>> rev_cands;
  std::vector<LearningEntry> learning;
  std::unordered_map<std::string, std::string> learning_deck;  // card id -> deck id
  std::unordered_map<std::string, std::string> deck_name;      // deck id -> lower-cased name
  std::map<std::string, std::string> name_deck;                // lower-cased name -> deck id
  std::unordered_map<std::string, std::vector<std::string>> children;
  std::unordered_map<std::string, Preset> presets;
};

QueueIndex& index_for(Store& s, const SchedClock& clock) {
  thread_local QueueIndex idx;
  if (idx.key.matches(s, clock)) return idx;
  idx = QueueIndex{};
  idx.key.set(s, clock);

  std::unordered_set<std::string> new_cards_today;
  for (const json* r : store_list(s, "revlog")) {
    if (json_get_int64(*r, "day", 0) != clock.today || json_get_int(*r, "kind", 0) >= kRevlogPractice) continue;
    const int state = json_get_int(*r, "state", -1);
    const std::string deck = json_get_string(*r, "deck");
    if (state == kCardNew) {
      if (new_cards_today.insert(json_get_string(*r, "card")).second) ++idx.new_done[deck];
    } else if (state == kCardReview) {
      ++idx.rev_done[deck];
    }
    idx.notes_today.insert(json_get_string(*r, "note"));
  }

  std::unordered_map<std::string, Preset> by_preset_id;
  for (const json* d : store_list(s, "decks")) {
    const std::string id = json_get_string(*d, "id");
    const std::string name = text_lower(json_get_string(*d, "name"));
    idx.deck_name[id] = name;
    idx.name_deck[name] = id;  // the later deck in id order holds the name
    const std::string preset_id = json_get_string(*d, "preset_id", kDefaultPresetId);
    auto it = by_preset_id.find(preset_id);
    if (it == by_preset_id.end()) it = by_preset_id.emplace(preset_id, sched_preset_by_id(s, preset_id)).first;
    idx.presets[id] = it->second;
  }
  for (const auto& [name, id] : idx.name_deck) {
    const std::string parent = text_path_parent(name);
    if (parent.empty()) continue;
    if (auto p = idx.name_deck.find(parent); p != idx.name_deck.end()) idx.children[p->second].push_back(id);
  }

  for (json* c : store_list(s, "cards")) {
    const std::string deck = json_get_string(*c, "deck_id");
    if (!idx.deck_name.contains(deck)) continue;
    if (sched_card_is_suspended(*c) || sched_card_is_buried(*c, clock.today)) continue;
    const int state = sched_card_state(*c);
    const int32_t due = json_get_int(*c, "due", 0);
    if (state == kCardLearning || state == kCardRelearning) {
      if (due > clock.today) continue;
      const int64_t due_at = json_get_int64(*c, "due_at", 0);
      const std::string id = json_get_string(*c, "id");
      idx.learning.push_back({due_at > 0 ? due_at : clock.now_ms, id});
      idx.learning_deck[id] = deck;
      continue;
    }
    if (state == kCardReview && due > clock.today) continue;
    QueueEntry& e = idx.entries.emplace_back();
    e.card = c;
    e.created_at = json_get_int64(*c, "created_at", 0);
    e.ord = json_get_int(*c, "ord", 0);
    e.due = due;
    e.diff = json_get_double(*c, "diff", 5.0);
    e.id = json_get_string(*c, "id");
    e.note_id = json_get_string(*c, "note_id");
    (state == kCardNew ? idx.new_cands : idx.rev_cands)[deck].push_back(&e);
  }
  std::sort(idx.learning.begin(), idx.learning.end(), [](const LearningEntry& a, const LearningEntry& b) {
    return a.due_at != b.due_at ? a.due_at < b.due_at : a.card_id < b.card_id;
  });
  return idx;
}

void collect_subtree(const QueueIndex& idx, const std::string& deck, std::unordered_set<std::string>& out) {
  if (!out.insert(deck).second) return;
  if (auto it = idx.children.find(deck); it != idx.children.end()) {
    for (const std::string& child : it->second) collect_subtree(idx, child, out);
  }
}

struct DeckPart {
  std::vector<QueueEntry*> news;
  std::vector<QueueEntry*> revs;
  int64_t new_done = 0;
  int64_t rev_done = 0;
};

template <typename Map>
auto lookup(const Map& m, const std::string& key, typename Map::mapped_type def) {
  auto it = m.find(key);
  return it == m.end() ? def : it->second;
}

// One deck's lists, with its sub-decks' already cut lists joined in, cut to
// its limits less what the whole subtree did today.
DeckPart deck_part(Store& s, const QueueIndex& idx, const std::string& deck, const SchedClock& clock,
                   int32_t new_override) {
  const Preset& own = idx.presets.at(deck);
  const int64_t new_limit = new_override >= 0 ? new_override : own.new_per_day;
  const int64_t rev_limit = own.reviews_per_day;
  Preset orders = sched_preset_init();
  orders.new_order = own.new_order;
  orders.review_order = own.review_order;

  DeckPart part;
  part.news = lookup(idx.new_cands, deck, {});
  part.revs = lookup(idx.rev_cands, deck, {});
  part.new_done = lookup(idx.new_done, deck, 0);
  part.rev_done = lookup(idx.rev_done, deck, 0);
  if (auto it = idx.children.find(deck); it != idx.children.end()) {
    for (const std::string& child : it->second) {
      DeckPart sub = deck_part(s, idx, child, clock, new_override);
      part.news.insert(part.news.end(), sub.news.begin(), sub.news.end());
      part.revs.insert(part.revs.end(), sub.revs.begin(), sub.revs.end());
      part.new_done += sub.new_done;
      part.rev_done += sub.rev_done;
    }
  }
  queue_order_new(part.news, orders, clock.today);
  queue_order_reviews(s, part.revs, orders, clock);
  const auto cut = [](std::vector<QueueEntry*>& list, int64_t room) {
    room = std::max<int64_t>(0, room);
    if (static_cast<int64_t>(list.size()) > room) list.resize(static_cast<size_t>(room));
  };
  cut(part.news, new_limit - part.new_done);
  cut(part.revs, rev_limit - part.rev_done);
  return part;
}

// Keeps the first card of each note not yet seen when `bury` is on.
void bury_siblings(std::vector<QueueEntry*>& list, bool bury, std::unordered_set<std::string>& seen_notes) {
  std::vector<QueueEntry*> kept;
  kept.reserve(list.size());
  for (QueueEntry* e : list) {
    if (bury && !e->note_id.empty() && !seen_notes.insert(e->note_id).second) continue;
    kept.push_back(e);
  }
  list = std::move(kept);
}

}  // namespace

uint64_t queue_shuffle_seed(int32_t day, std::string_view tag) {
  std::string text = std::to_string(day);
  text.append(tag);
  return city_hash64(text);
}

void queue_order_new(std::vector<QueueEntry*>& list, const Preset& preset, int32_t day) {
  std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) {
    if (a->created_at != b->created_at) return a->created_at < b->created_at;
    if (a->ord != b->ord) return a->ord < b->ord;
    return a->id < b->id;
  });
  if (preset.new_order == "random") shuffle_seeded(list, queue_shuffle_seed(day, "new"));
}

void queue_order_reviews(Store& s, std::vector<QueueEntry*>& list, const Preset& preset, const SchedClock& clock) {
  const std::string& order = preset.review_order;
  if (order == "retrievability") {
    for (QueueEntry* e : list) {
      if (e->r < -1) e->r = fsrs_card_retrievability_now(s, *e->card, clock);
    }
    std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) {
      return a->r != b->r ? a->r < b->r : a->id < b->id;
    });
  } else if (order == "difficulty") {
    std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) {
      return a->diff != b->diff ? a->diff > b->diff : a->id < b->id;
    });
  } else if (order == "random") {
    std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) { return a->id < b->id; });
    shuffle_seeded(list, queue_shuffle_seed(clock.today, "rev"));
  } else {
    std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) {
      return a->due != b->due ? a->due < b->due : a->id < b->id;
    });
  }
}

QueueResult queue_gather(Store& s, std::string_view deck_id, const SchedClock& clock, int32_t new_limit) {
  QueueIndex& idx = index_for(s, clock);
  const std::string d(deck_id);
  QueueResult out;
  if (auto it = d.empty() ? idx.presets.end() : idx.presets.find(d); it != idx.presets.end()) out.preset = it->second;
  else out.preset = sched_preset_by_id(s, kDefaultPresetId);
  if (!d.empty() && !idx.deck_name.contains(d)) return out;

  std::vector<std::string> tops;
  if (!d.empty()) {
    tops.push_back(d);
  } else {
    for (const auto& [name, id] : idx.name_deck) {
      const std::string parent = text_path_parent(name);
      if (parent.empty() || !idx.name_deck.contains(parent)) tops.push_back(id);
    }
  }
  std::unordered_set<std::string> studied;
  for (const std::string& top : tops) collect_subtree(idx, top, studied);

  for (const LearningEntry& l : idx.learning) {
    if (studied.contains(idx.learning_deck.at(l.card_id))) out.learning.push_back(l);
  }

  std::vector<QueueEntry*> news, revs;
  for (const std::string& top : tops) {
    DeckPart part = deck_part(s, idx, top, clock, new_limit);
    news.insert(news.end(), part.news.begin(), part.news.end());
    revs.insert(revs.end(), part.revs.begin(), part.revs.end());
  }
  if (tops.size() > 1) {
    queue_order_new(news, out.preset, clock.today);
    queue_order_reviews(s, revs, out.preset, clock);
  }

  std::unordered_set<std::string> seen_notes = idx.notes_today;
  for (const LearningEntry& l : out.learning) {
    if (const json* c = store_get(s, "cards", l.card_id)) seen_notes.insert(json_get_string(*c, "note_id"));
  }
  bury_siblings(revs, out.preset.bury_review_siblings, seen_notes);
  bury_siblings(news, out.preset.bury_new_siblings, seen_notes);

  out.review_ids.reserve(revs.size());
  for (const QueueEntry* e : revs) out.review_ids.push_back(e->id);
  out.new_ids.reserve(news.size());
  for (const QueueEntry* e : news) out.new_ids.push_back(e->id);
  return out;
}

DueCounts queue_due_counts(Store& s, std::string_view deck_id, const SchedClock& clock, int32_t new_limit) {
  struct Cache {
    IndexKey key;
    std::map<std::pair<std::string, int32_t>, DueCounts> counts;
  };
  thread_local Cache cache;
  if (!cache.key.matches(s, clock)) {
    cache.key.set(s, clock);
    cache.counts.clear();
  }
  auto k = std::make_pair(std::string(deck_id), new_limit);
  if (auto it = cache.counts.find(k); it != cache.counts.end()) return it->second;
  const QueueResult q = queue_gather(s, deck_id, clock, new_limit);
  const DueCounts counts{static_cast<int32_t>(q.new_ids.size()), static_cast<int32_t>(q.learning.size()),
                         static_cast<int32_t>(q.review_ids.size())};
  cache.counts.emplace(std::move(k), counts);
  return counts;
}
