#include "cards/sched/queue.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "cards/sched/fsrs.h"
#include "cards/sched/revlog_index.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/city_hash.h"
#include "core/text.h"

namespace {


// Id order through the prefix keys, the texts only on a tie.
bool id_before(const QueueEntry* a, const QueueEntry* b) {
  return a->id_key != b->id_key ? a->id_key < b->id_key : a->id < b->id;
}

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

// A card that takes part in the queue: a new or review candidate of its deck,
// or a learning card due by today.
struct CardSlot {
  enum Kind : uint8_t { kNew, kReview, kLearning };
  Kind kind = kNew;
  std::string deck;
  const std::string* deck_key = nullptr;  // the deck's key in QueueIndex::deck_name
  uint32_t note_key = 0;  // learning cards: their note, for sibling burying
  int64_t due_at = 0;  // learning cards: "due_at"; 0 or less is due now
  QueueEntry entry;    // new and review candidates
};

// A learning card in the due order: by due_at, then id (due_at 0 or less is
// due at the clock's now; those are kept apart, by id).
// A card id kept inside the entry, so that a walk over a list of them reads
// one block of memory rather than the records' keys spread over the whole
// store; a longer id is read from the text given (which must outlive it).
// Plain bytes, so that a list shifts by a memory move.
class InlineId {
 public:
  InlineId() = default;
  explicit InlineId(const std::string& id) {
    if (id.size() <= sizeof text_) {
      size_ = static_cast<uint8_t>(id.size());
      std::copy(id.begin(), id.end(), text_);
    } else {
      size_ = kLong;
      long_ = &id;
    }
  }
  std::string_view view() const { return size_ == kLong ? std::string_view(*long_) : std::string_view(text_, size_); }

 private:
  static constexpr uint8_t kLong = 255;
  uint8_t size_ = 0;
  char text_[39];
  const std::string* long_ = nullptr;
};

struct LearnRef {
  int64_t due_at = 0;
  const CardSlot* slot = nullptr;
  InlineId id;  // of the card's key in QueueIndex::cards
};
static_assert(std::is_trivially_copyable_v<LearnRef>);

bool learn_at_before(const LearnRef& a, const LearnRef& b) {
  return a.due_at != b.due_at ? a.due_at < b.due_at : a.id.view() < b.id.view();
}
bool learn_now_before(const LearnRef& a, const LearnRef& b) { return a.id.view() < b.id.view(); }

// What one of today's log records counted.
struct TodayAnswer {
  std::string card, deck;
  uint32_t note_key = 0;
  int state = -1;
  bool counts = false;  // a learn, review or relearn answer
};

struct DeckPart {
  std::vector<QueueEntry*> news;
  std::vector<QueueEntry*> revs;
  int64_t new_done = 0;
  int64_t rev_done = 0;
};

// Numbers the contents of every queue index, on any thread, so that a cache
// of one never passes for another's.
uint64_t next_version() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Follows the Store's journal: changed cards and log records are taken out
// and put back one by one; a new day, a changed deck or preset, or a journal
// that can't tell what changed rebuilds it from the whole store.
struct QueueIndex {
  StoreCursor cursor;
  const StoreCollection* built_from = nullptr;  // the "cards" collection of the last build
  int32_t today = 0;
  bool built = false;
  uint64_t version = 0;  // changes whenever what queue_gather reads changes
  // Today's review log.
  std::unordered_map<std::string, TodayAnswer> today_log;  // by log record id
  // card -> its state-0 answers of today (log id -> deck); the first in id
  // order counts the card as introduced in its deck
  std::unordered_map<std::string, std::map<std::string, std::string>> new_today;
  std::unordered_map<std::string, int64_t> new_done;     // deck id -> new cards introduced today
  std::unordered_map<std::string, int64_t> rev_done;     // deck id -> reviews done today
  // Note ids by number, so that sibling burying marks an array.
  std::unordered_map<std::string, uint32_t> note_keys;
  std::vector<int32_t> notes_today;  // by note number: answers today
  std::vector<uint32_t> note_mark;   // by note number: gather_refs' stamp
  // by note number: the decks (keys of deck_name) of its learning cards, with
  // how many each
  std::vector<std::vector<std::pair<const std::string*, int32_t>>> note_learning;
  std::unordered_map<const std::string*, uint32_t> deck_mark;  // key of deck_name -> gather_refs' stamp
  uint32_t mark = 0;
  // Cards.
  std::unordered_map<std::string, CardSlot> cards;  // node addresses stay for the lists below
  std::unordered_map<std::string, std::vector<QueueEntry*>> new_cands;  // id order
  std::unordered_map<std::string, std::vector<QueueEntry*>> rev_cands;  // id order
  // Learning cards due by today, in order (learn_at_before, learn_now_before);
  // a full build appends and sorts once at the end (bulk).
  std::vector<LearnRef> learning_at;   // due_at above 0
  std::vector<LearnRef> learning_now;  // due_at 0 or less: due at the clock's now
  bool bulk = false;
  std::unordered_map<std::string, int32_t> learning_count;  // deck id -> learning cards
  // Decks.
  std::unordered_map<std::string, std::string> deck_name;  // deck id -> lower-cased name
  std::map<std::string, std::string> name_deck;            // lower-cased name -> deck id
  std::unordered_map<std::string, std::vector<std::string>> children;
  std::unordered_map<std::string, std::string> parent;
  std::unordered_map<std::string, Preset> presets;
  std::vector<std::string> tops;  // top-level decks in name order
  Preset default_preset;
  // Ordered and cut parts by new-card override and deck ("" joins the top
  // decks); a missing part is worked out again.
  std::map<int32_t, std::unordered_map<std::string, DeckPart>> parts;
  // queue_due_counts by (deck, new-card override), for counts_version.
  uint64_t counts_version = 0;
  std::map<std::pair<std::string, int32_t>, DueCounts, std::less<>> counts;
};

namespace {

// The calling thread's index.
thread_local std::shared_ptr<QueueIndex> t_index;

// Drops the cached parts of the deck and of the decks above it.
void invalidate(QueueIndex& idx, const std::string& deck) {
  for (auto& [limit, parts] : idx.parts) {
    parts.erase(std::string());
    for (const std::string* d = &deck;;) {
      parts.erase(*d);
      auto p = idx.parent.find(*d);
      if (p == idx.parent.end()) break;
      d = &p->second;
    }
  }
}

uint32_t note_key(QueueIndex& idx, const std::string& note) {
  auto [it, added] = idx.note_keys.try_emplace(note, static_cast<uint32_t>(idx.note_keys.size()));
  if (added) {
    idx.notes_today.push_back(0);
    idx.note_mark.push_back(0);
    idx.note_learning.emplace_back();
  }
  return it->second;
}

auto id_order(const std::vector<QueueEntry*>& list, const std::string& id) {
  return std::lower_bound(list.begin(), list.end(), id, [](const QueueEntry* e, const std::string& v) { return e->id < v; });
}

void card_out(QueueIndex& idx, const std::string& id) {
  auto it = idx.cards.find(id);
  if (it == idx.cards.end()) return;
  CardSlot& c = it->second;
  if (c.kind == CardSlot::kLearning) {
    const LearnRef ref{c.due_at, &c, InlineId(it->first)};
    std::vector<LearnRef>& list = c.due_at > 0 ? idx.learning_at : idx.learning_now;
    auto l = std::lower_bound(list.begin(), list.end(), ref, c.due_at > 0 ? learn_at_before : learn_now_before);
    if (l != list.end() && l->slot == &c) list.erase(l);
    auto& decks = idx.note_learning[c.note_key];
    auto d = std::find_if(decks.begin(), decks.end(), [&](const auto& p) { return p.first == c.deck_key; });
    if (d != decks.end() && --d->second == 0) decks.erase(d);
    --idx.learning_count[c.deck];
  } else {
    std::vector<QueueEntry*>& list = (c.kind == CardSlot::kNew ? idx.new_cands : idx.rev_cands)[c.deck];
    if (auto e = id_order(list, c.entry.id); e != list.end() && *e == &c.entry) list.erase(e);
    invalidate(idx, c.deck);
  }
  idx.cards.erase(it);
}

// The card's place in the queue, as the full build gives it.
void card_in(QueueIndex& idx, json& card, const SchedClock& clock) {
  if (!card.is_object() || json_get_bool(card, "deleted", false)) return;
  std::string deck = json_get_string(card, "deck_id");
  auto known = idx.deck_name.find(deck);
  if (known == idx.deck_name.end()) return;
  if (sched_card_is_suspended(card) || sched_card_is_buried(card, clock.today)) return;
  const int state = sched_card_state(card);
  const int32_t due = json_get_int(card, "due", 0);
  if (state != kCardNew && due > clock.today) return;
  std::string id = json_get_string(card, "id");
  auto slot = idx.cards.try_emplace(id).first;
  CardSlot& c = slot->second;
  c.deck = std::move(deck);
  c.deck_key = &known->first;
  if (state == kCardLearning || state == kCardRelearning) {
    c.kind = CardSlot::kLearning;
    c.note_key = note_key(idx, json_get_string(card, "note_id"));
    auto& decks = idx.note_learning[c.note_key];
    auto d = std::find_if(decks.begin(), decks.end(), [&](const auto& p) { return p.first == c.deck_key; });
    if (d == decks.end()) decks.emplace_back(c.deck_key, 1);
    else ++d->second;
    ++idx.learning_count[c.deck];
    c.due_at = json_get_int64(card, "due_at", 0);
    LearnRef ref{c.due_at, &c, InlineId(slot->first)};
    std::vector<LearnRef>& list = c.due_at > 0 ? idx.learning_at : idx.learning_now;
    if (idx.bulk) {
      list.push_back(std::move(ref));
    } else {
      auto at = std::upper_bound(list.begin(), list.end(), ref, c.due_at > 0 ? learn_at_before : learn_now_before);
      list.insert(at, std::move(ref));
    }
    return;
  }
  c.kind = state == kCardNew ? CardSlot::kNew : CardSlot::kReview;
  QueueEntry& e = c.entry;
  e.card = &card;
  e.created_at = json_get_int64(card, "created_at", 0);
  e.ord = json_get_int(card, "ord", 0);
  e.due = due;
  e.diff = json_get_double(card, "diff", 5.0);
  e.id = std::move(id);
  e.id_key = text_prefix_key(e.id);
  e.note_id = json_get_string(card, "note_id");
  e.note_key = note_key(idx, e.note_id);
  std::vector<QueueEntry*>& list = (state == kCardNew ? idx.new_cands : idx.rev_cands)[c.deck];
  list.insert(id_order(list, e.id), &e);
  invalidate(idx, c.deck);
}

// Applies a change to the card's state-0 answers of today and moves its
// count of an introduced card to the deck of its first answer.
template <typename Fn>
void change_new_today(QueueIndex& idx, const std::string& card, Fn change) {
  auto& answers = idx.new_today[card];
  const bool had = !answers.empty();
  const std::string before = had ? answers.begin()->second : std::string();
  change(answers);
  const bool has = !answers.empty();
  const std::string after = has ? answers.begin()->second : std::string();
  if (had && (!has || after != before)) {
    --idx.new_done[before];
    invalidate(idx, before);
  }
  if (has && (!had || after != before)) {
    ++idx.new_done[after];
    invalidate(idx, after);
  }
  if (!has) idx.new_today.erase(card);
}

void log_out(QueueIndex& idx, const std::string& id) {
  auto it = idx.today_log.find(id);
  if (it == idx.today_log.end()) return;
  const TodayAnswer& a = it->second;
  if (a.counts) {
    if (a.state == kCardNew) {
      change_new_today(idx, a.card, [&](auto& answers) { answers.erase(id); });
    } else if (a.state == kCardReview) {
      --idx.rev_done[a.deck];
      invalidate(idx, a.deck);
    }
    --idx.notes_today[a.note_key];
  }
  idx.today_log.erase(it);
}

void log_in(QueueIndex& idx, const std::string& id, const json& r) {
  if (json_get_int64(r, "day", 0) != idx.today) return;
  TodayAnswer a;
  a.card = json_get_string(r, "card");
  a.deck = json_get_string(r, "deck");
  a.note_key = note_key(idx, json_get_string(r, "note"));
  a.state = json_get_int(r, "state", -1);
  a.counts = json_get_int(r, "kind", 0) < kRevlogPractice;
  if (a.counts) {
    if (a.state == kCardNew) {
      change_new_today(idx, a.card, [&](auto& answers) { answers.emplace(id, a.deck); });
    } else if (a.state == kCardReview) {
      ++idx.rev_done[a.deck];
      invalidate(idx, a.deck);
    }
    ++idx.notes_today[a.note_key];
  }
  idx.today_log.emplace(id, std::move(a));
}

// A card's retrievability may come from its log: forget the cached value.
void log_touches_card(QueueIndex& idx, const std::string& card) {
  auto it = idx.cards.find(card);
  if (it == idx.cards.end() || it->second.kind == CardSlot::kLearning) return;
  it->second.entry.r = -2;
  invalidate(idx, it->second.deck);
}

void build(QueueIndex& idx, Store& s, const SchedClock& clock) {
  idx = QueueIndex{};
  idx.version = next_version();
  idx.built_from = store_collection(s, "cards");
  idx.cursor = store_cursor(s);
  idx.today = clock.today;
  idx.built = true;

  for (json* r : revlog_index_day(s, clock.today)) log_in(idx, json_get_string(*r, "id"), *r);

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
    auto p = parent.empty() ? idx.name_deck.end() : idx.name_deck.find(parent);
    if (p == idx.name_deck.end()) {
      idx.tops.push_back(id);
      continue;
    }
    idx.children[p->second].push_back(id);
    idx.parent[id] = p->second;
  }
  idx.default_preset = sched_preset_by_id(s, kDefaultPresetId);

  idx.bulk = true;
  for (json* c : store_list(s, "cards")) card_in(idx, *c, clock);
  idx.bulk = false;
  std::sort(idx.learning_at.begin(), idx.learning_at.end(), learn_at_before);
  std::sort(idx.learning_now.begin(), idx.learning_now.end(), learn_now_before);
}

QueueIndex& index_for(Store& s, const SchedClock& clock) {
  if (!t_index) t_index = std::make_shared<QueueIndex>();
  QueueIndex& idx = *t_index;
  bool rebuild = !idx.built || idx.today != clock.today;
  std::vector<std::string> cards, logs;
  const bool followed = store_follow(s, idx.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "cards") cards.emplace_back(id);
    else if (collection == "revlog") logs.emplace_back(id);
    else if (collection == "decks" || collection == "presets") rebuild = true;
  });
  if (!followed || rebuild) {
    build(idx, s, clock);
    return idx;
  }
  if (cards.empty() && logs.empty()) return idx;
  idx.version = next_version();
  const auto unique = [](std::vector<std::string>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  };
  unique(logs);
  for (const std::string& id : logs) {
    const json* r = store_get(s, "revlog", id);
    auto before = idx.today_log.find(id);
    if (!r && before == idx.today_log.end()) {
      // A deleted record of another day: which card's history changed is gone.
      build(idx, s, clock);
      return idx;
    }
    if (before != idx.today_log.end()) log_touches_card(idx, before->second.card);
    log_out(idx, id);
    if (r) {
      log_touches_card(idx, json_get_string(*r, "card"));
      log_in(idx, id, *r);
    }
  }
  unique(cards);
  for (const std::string& id : cards) card_out(idx, id);
  if (auto coll = s.collections.find(std::string_view("cards")); coll != s.collections.end()) {
    for (const std::string& id : cards) {
      if (auto c = coll->second.find(id); c != coll->second.end()) card_in(idx, c->second, clock);
    }
  }
  return idx;
}

void collect_subtree(const QueueIndex& idx, const std::string& deck, std::vector<const std::string*>& out) {
  out.push_back(&deck);
  if (auto it = idx.children.find(deck); it != idx.children.end()) {
    for (const std::string& child : it->second) collect_subtree(idx, child, out);
  }
}

template <typename Map>
auto lookup(const Map& m, const std::string& key, typename Map::mapped_type def) {
  auto it = m.find(key);
  return it == m.end() ? def : it->second;
}

// One deck's lists, with its sub-decks' already cut lists joined in, cut to
// its limits less what the whole subtree did today.
const DeckPart& deck_part(Store& s, QueueIndex& idx, const std::string& deck, const SchedClock& clock,
                          int32_t new_override) {
  auto& cache = idx.parts[new_override];
  if (auto it = cache.find(deck); it != cache.end()) return it->second;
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
      const DeckPart& sub = deck_part(s, idx, child, clock, new_override);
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
  return cache.emplace(deck, std::move(part)).first->second;
}

// Every top deck's part joined, reordered by the default preset when more
// than one took part.
const DeckPart& all_decks_part(Store& s, QueueIndex& idx, const SchedClock& clock, int32_t new_override) {
  auto& cache = idx.parts[new_override];
  if (auto it = cache.find(std::string()); it != cache.end()) return it->second;
  DeckPart all;
  for (const std::string& top : idx.tops) {
    const DeckPart& part = deck_part(s, idx, top, clock, new_override);
    all.news.insert(all.news.end(), part.news.begin(), part.news.end());
    all.revs.insert(all.revs.end(), part.revs.begin(), part.revs.end());
  }
  if (idx.tops.size() > 1) {
    queue_order_new(all.news, idx.default_preset, clock.today);
    queue_order_reviews(s, all.revs, idx.default_preset, clock);
  }
  return cache.emplace(std::string(), std::move(all)).first->second;
}

// Calls fn(due_at, card id (a view), slot) for every learning card, by due time (due
// now resolved to the clock's now), then card id.
template <typename Fn>
void for_each_learning(const QueueIndex& idx, const SchedClock& clock, Fn fn) {
  auto at = idx.learning_at.begin();
  auto now = idx.learning_now.begin();
  while (at != idx.learning_at.end() || now != idx.learning_now.end()) {
    const bool take_at = now == idx.learning_now.end() ||
                         (at != idx.learning_at.end() &&
                          (at->due_at != clock.now_ms ? at->due_at < clock.now_ms : at->id.view() < now->id.view()));
    if (take_at) fn(at->due_at, at->id.view(), *at->slot);
    else fn(clock.now_ms, now->id.view(), *now->slot);
    if (take_at) ++at;
    else ++now;
  }
}

struct Gathered {
  std::vector<QueueEntry*> news, revs;  // only when listing
  std::vector<LearningEntry> learning;  // only when listing
  int32_t new_count = 0, review_count = 0, learning_count = 0;
};

// The lists of a deck (empty: all decks), or only their sizes when not
// listing; false for a deck id that names no deck. The cost is that of the
// cut lists and the studied decks, whatever the size of the collection.
bool gather_refs(Store& s, QueueIndex& idx, const std::string& d, const SchedClock& clock, int32_t new_limit,
                 const Preset& preset, bool listing, Gathered& out) {
  if (!d.empty() && !idx.deck_name.contains(d)) return false;
  std::vector<const std::string*> studied;
  if (!d.empty()) collect_subtree(idx, d, studied);
  else for (const std::string& top : idx.tops) collect_subtree(idx, top, studied);

  // Notes already seen: today's answers (notes_today), the studied learning
  // cards' notes (note_learning in a marked deck) and, while burying, the
  // entries kept (marked).
  if (++idx.mark == 0) {
    std::fill(idx.note_mark.begin(), idx.note_mark.end(), 0);
    for (auto& [deck, stamp] : idx.deck_mark) stamp = 0;
    idx.mark = 1;
  }
  for (const std::string* deck : studied) {
    out.learning_count += lookup(idx.learning_count, *deck, 0);
    idx.deck_mark[&idx.deck_name.find(*deck)->first] = idx.mark;
  }
  const auto is_studied = [&](const std::string* deck_key) {
    auto it = idx.deck_mark.find(deck_key);
    return it != idx.deck_mark.end() && it->second == idx.mark;
  };
  if (listing) {
    out.learning.reserve(static_cast<size_t>(out.learning_count));
    // For all decks every deck is studied: every deck lies under a top-level one.
    for_each_learning(idx, clock, [&](int64_t due_at, std::string_view id, const CardSlot& c) {
      if (d.empty() || is_studied(c.deck_key)) out.learning.push_back({due_at, std::string(id)});
    });
  }

  const auto seen = [&](uint32_t k) {
    if (idx.notes_today[k] > 0 || idx.note_mark[k] == idx.mark) return true;
    for (const auto& [deck, n] : idx.note_learning[k]) {
      if (is_studied(deck)) return true;
    }
    return false;
  };
  const DeckPart& part = d.empty() ? all_decks_part(s, idx, clock, new_limit) : deck_part(s, idx, d, clock, new_limit);
  const auto bury = [&](const std::vector<QueueEntry*>& list, bool on, std::vector<QueueEntry*>& kept) {
    if (listing) kept.reserve(list.size());
    int32_t n = 0;
    for (QueueEntry* e : list) {
      if (on && !e->note_id.empty()) {
        const uint32_t k = e->note_key;
        if (seen(k)) continue;
        idx.note_mark[k] = idx.mark;
      }
      ++n;
      if (listing) kept.push_back(e);
    }
    return n;
  };
  out.review_count = bury(part.revs, preset.bury_review_siblings, out.revs);
  out.new_count = bury(part.news, preset.bury_new_siblings, out.news);
  return true;
}

const Preset& result_preset(const QueueIndex& idx, const std::string& d) {
  auto it = d.empty() ? idx.presets.end() : idx.presets.find(d);
  return it != idx.presets.end() ? it->second : idx.default_preset;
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
    return id_before(a, b);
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
      return a->r != b->r ? a->r < b->r : id_before(a, b);
    });
  } else if (order == "difficulty") {
    std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) {
      return a->diff != b->diff ? a->diff > b->diff : id_before(a, b);
    });
  } else if (order == "random") {
    std::sort(list.begin(), list.end(), id_before);
    shuffle_seeded(list, queue_shuffle_seed(clock.today, "rev"));
  } else {
    std::sort(list.begin(), list.end(), [](const QueueEntry* a, const QueueEntry* b) {
      return a->due != b->due ? a->due < b->due : id_before(a, b);
    });
  }
}

QueueResult queue_gather(Store& s, std::string_view deck_id, const SchedClock& clock, int32_t new_limit) {
  QueueIndex& idx = index_for(s, clock);
  const std::string d(deck_id);
  QueueResult out;
  out.preset = result_preset(idx, d);
  Gathered g;
  if (!gather_refs(s, idx, d, clock, new_limit, out.preset, true, g)) return out;
  out.learning = std::move(g.learning);
  out.review_ids.reserve(g.revs.size());
  for (const QueueEntry* e : g.revs) out.review_ids.push_back(e->id);
  out.new_ids.reserve(g.news.size());
  for (const QueueEntry* e : g.news) out.new_ids.push_back(e->id);
  return out;
}

DueCounts queue_due_counts(Store& s, std::string_view deck_id, const SchedClock& clock, int32_t new_limit) {
  QueueIndex& idx = index_for(s, clock);
  if (idx.counts_version != idx.version) {
    idx.counts_version = idx.version;
    idx.counts.clear();
  }
  auto k = std::make_pair(std::string(deck_id), new_limit);
  if (auto it = idx.counts.find(k); it != idx.counts.end()) return it->second;
  Gathered g;
  gather_refs(s, idx, k.first, clock, new_limit, result_preset(idx, k.first), false, g);
  const DueCounts counts{g.new_count, g.learning_count, g.review_count};
  idx.counts.emplace(std::move(k), counts);
  return counts;
}

std::shared_ptr<QueueIndex> queue_index_take(Store& s, const SchedClock& clock) {
  index_for(s, clock);
  return std::move(t_index);
}

void queue_index_adopt(Store& s, std::shared_ptr<QueueIndex> index) {
  // Built over other records (a copy of the store): this thread builds its own.
  if (!index || index->built_from != store_collection(s, "cards")) return;
  index->cursor = store_cursor(s);
  t_index = std::move(index);
}
