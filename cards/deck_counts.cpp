/*
 * Answers how many cards a deck has and which ones match a search, from thread-local caches so
 * that repeated calls cost little. The counts and the tally each hold a journal cursor: a call
 * first follows the changes since the last one, taking a card's old share out and putting its new
 * share in, and counts afresh only when that can't be done. The counts of a deck are then summed
 * over its subtree. The card list is simpler and is rebuilt whole when its key changes.
 */
#include "cards/deck_counts.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "cards/decks.h"
#include "cards/sched/records.h"
#include "core/text.h"

namespace {

// The text under the key without a copy; empty when it is missing or no text.
std::string_view text_of(const json& record, std::string_view key) {
  const json* v = json_find_member(record, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

void counts_add(DeckCounts& sum, const DeckCounts& n) {
  sum.card_count += n.card_count;
  sum.due_count += n.due_count;
  sum.new_count += n.new_count;
  sum.seen_count += n.seen_count;
}

// What a counted card adds to its deck.
enum class CardPart : uint8_t { kNew, kDue, kSeen };

// The due cards are a part of the seen ones, so card_count is new_count plus seen_count. One new
// card, one due card and one seen card that isn't due give 3 cards, 1 new, 2 seen and 1 due.
void counts_apply(DeckCounts& n, CardPart part, int32_t sign) {
  n.card_count += sign;
  if (part == CardPart::kNew) {
    n.new_count += sign;
    return;
  }
  n.seen_count += sign;
  if (part == CardPart::kDue) n.due_count += sign;
}

// Follows the Store's journal card by card; a changed deck, another day or a
// journal that can't be followed counts every card again.
struct CountsCache {
  StoreCursor cursor;
  bool built = false;
  int32_t day = 0;
  std::unordered_map<std::string, DeckCounts> per_deck;  // each live deck alone; nodes stay until a rebuild
  struct Counted {
    // Points into per_deck, whose elements keep their address when the map grows. Clearing
    // per_deck therefore means clearing cards and subtrees too.
    DeckCounts* deck = nullptr;
    CardPart part = CardPart::kNew;
  };
  std::unordered_map<std::string, Counted> cards;  // counted card id -> its part
  // deck id -> the counts of the deck and of every live deck under it
  std::map<std::string, std::vector<const DeckCounts*>, std::less<>> subtrees;
  DeckCounts totals;
};

// Takes back what the card was counted as before counting it again. The stored deck and part are
// used for that, because the record already holds the new values. A null card is only taken back.
void counts_card(CountsCache& c, std::string_view id, const json* card) {
  if (auto it = c.cards.find(std::string(id)); it != c.cards.end()) {
    counts_apply(*it->second.deck, it->second.part, -1);
    counts_apply(c.totals, it->second.part, -1);
    c.cards.erase(it);
  }
  if (!card) return;
  auto deck = c.per_deck.find(std::string(text_of(*card, "deck_id")));
  // A card whose deck isn't live is left out of the totals as well.
  if (deck == c.per_deck.end()) return;
  CardPart part = CardPart::kNew;
  if (sched_card_state(*card) != kCardNew) {
    const bool due = json_get_int64(*card, "due", 0) <= c.day && !sched_card_is_suspended(*card) &&
                     !sched_card_is_buried(*card, c.day);
    part = due ? CardPart::kDue : CardPart::kSeen;
  }
  counts_apply(deck->second, part, 1);
  counts_apply(c.totals, part, 1);
  c.cards.emplace(id, CountsCache::Counted{&deck->second, part});
}

void counts_rebuild(CountsCache& c, Store& s, int32_t day) {
  c.per_deck.clear();
  c.cards.clear();
  c.subtrees.clear();
  c.totals = {};
  c.built = true;
  c.day = day;
  c.cursor = store_cursor(s);
  // Decks come before cards: counts_card drops a card whose deck has no entry yet.
  store_for_each_live(s, "decks", [&](const json& d) { c.per_deck.try_emplace(json_get_string(d, "id")); });
  if (const StoreCollection* cards = store_collection(s, "cards")) {
    for (const auto& [id, card] : *cards) {
      if (card.is_object() && !json_get_bool(card, "deleted", false)) counts_card(c, id, &card);
    }
  }
}

void counts_follow(CountsCache& c, Store& s, int32_t day) {
  bool rebuild = !c.built || c.day != day;
  const bool followed = store_follow(s, c.cursor, [&](const std::string& collection, std::string_view id) {
    // Once a rebuild is due the remaining entries don't matter. A change to a deck asks for one
    // because a new name can move it to another subtree.
    if (rebuild) return;
    if (collection == "cards") counts_card(c, id, store_get(s, "cards", id));
    else if (collection == "decks") rebuild = true;
  });
  if (rebuild || !followed) counts_rebuild(c, s, day);
}

struct ListCache {
  const Store* store = nullptr;
  int64_t generation = -1;
  std::string deck_id;
  std::string search;
  std::vector<json*> cards;
};

}  // namespace

struct DeckCardTally {
  StoreCursor cursor;
  // Only compared, never read through: it tells whether a store holds the very collection this
  // tally was built from.
  const StoreCollection* built_from = nullptr;  // the "cards" collection of the last full walk
  std::unordered_map<std::string, std::string> deck_of;  // live card id -> its deck id
  std::unordered_map<std::string, int32_t> per_deck;
};

namespace {

thread_local std::shared_ptr<DeckCardTally> t_tally;

DeckCardTally& tally_for(Store& s) {
  if (!t_tally) t_tally = std::make_shared<DeckCardTally>();
  DeckCardTally& tally = *t_tally;
  auto set = [&](std::string_view card_id, const json* card) {
    const std::string id(card_id);
    if (auto it = tally.deck_of.find(id); it != tally.deck_of.end()) {
      // A deck's entry goes with its last card, so the map holds no zero counts. A deck's only
      // card moving from "a" to "b" erases "a" and raises "b" by one.
      if (--tally.per_deck[it->second] <= 0) tally.per_deck.erase(it->second);
      tally.deck_of.erase(it);
    }
    if (!card) return;
    std::string deck = json_get_string(*card, "deck_id");
    ++tally.per_deck[deck];
    tally.deck_of.emplace(id, std::move(deck));
  };
  const bool followed = store_follow(s, tally.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "cards") set(id, store_get(s, "cards", id));
  });
  if (followed) return tally;
  tally.deck_of.clear();
  tally.per_deck.clear();
  tally.built_from = store_collection(s, "cards");
  store_for_each_live(s, "cards", [&](const json& card) { set(json_get_string(card, "id"), &card); });
  return tally;
}

}  // namespace

const std::unordered_map<std::string, int32_t>& deck_card_tally(Store& s) { return tally_for(s).per_deck; }

std::shared_ptr<DeckCardTally> deck_card_tally_take(Store& s) {
  tally_for(s);
  // Leaves the thread's pointer null, so its next call builds a new tally.
  return std::move(t_tally);
}

void deck_card_tally_adopt(Store& s, std::shared_ptr<DeckCardTally> tally) {
  // Built over other records (a copy of the store): this thread builds its own.
  if (!tally || tally->built_from != store_collection(s, "cards")) return;
  // The old cursor belongs to the store the tally came from; following goes on from this store's
  // present position.
  tally->cursor = store_cursor(s);
  t_tally = std::move(tally);
}

DeckCounts deck_card_counts(Store& s, std::string_view deck_id, int32_t day) {
  thread_local CountsCache cache;
  counts_follow(cache, s, day);
  if (deck_id.empty()) return cache.totals;
  auto tree = cache.subtrees.find(deck_id);
  if (tree == cache.subtrees.end()) {
    // Kept until the next rebuild. The pointers show later card changes by themselves, and an id
    // of no live deck gets an empty list, which sums to zeros.
    std::vector<const DeckCounts*> parts;
    for (const std::string& id : deck_with_subdecks(s, deck_id)) {
      auto it = cache.per_deck.find(id);
      if (it != cache.per_deck.end()) parts.push_back(&it->second);
    }
    tree = cache.subtrees.emplace(std::string(deck_id), std::move(parts)).first;
  }
  DeckCounts sum;
  for (const DeckCounts* n : tree->second) counts_add(sum, *n);
  return sum;
}

std::vector<json*> deck_cards_matching(Store& s, std::string_view deck_id, std::string_view search) {
  thread_local ListCache cache;
  if (cache.store == &s && cache.generation == s.generation && cache.deck_id == deck_id && cache.search == search) {
    return cache.cards;
  }
  cache.store = &s;
  cache.generation = s.generation;
  cache.deck_id = deck_id;
  cache.search = search;
  const std::string needle = text_trim(search);
  cache.cards = store_list(s, "cards", [&](const json& card) {
    if (text_of(card, "deck_id") != deck_id) return false;
    return needle.empty() || text_contains_nocase(text_of(card, "front"), needle) ||
           text_contains_nocase(text_of(card, "back"), needle);
  });
  std::sort(cache.cards.begin(), cache.cards.end(), [](const json* a, const json* b) {
    const int64_t ta = json_get_int64(*a, "created_at", 0);
    const int64_t tb = json_get_int64(*b, "created_at", 0);
    if (ta != tb) return ta > tb;
    return text_of(*a, "id") > text_of(*b, "id");
  });
  return cache.cards;
}
