// Card counts of decks and the card list of one deck, for screens that ask
// every frame. Read-only; each keeps a per-thread cache: the counts follow
// the Store's journal card by card, the list is made again when the Store,
// its generation or the question changes. Main thread in practice (any
// thread may call; caches are never shared).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store.h"

// Among the live cards whose "deck_id" names a live deck of the selection.
struct DeckCounts {
  int32_t card_count = 0;
  int32_t due_count = 0;  // not new, not suspended, not buried, "due" on or before the day
  int32_t new_count = 0;  // suspended and buried new cards included
  int32_t seen_count = 0; // every card that is not new

  bool operator==(const DeckCounts&) const = default;
};

// An empty deck id: the totals over all live decks; otherwise the deck with
// every deck under it. A deck id that names no live deck gives zeros.
DeckCounts deck_card_counts(Store& s, std::string_view deck_id, int32_t day);

// The live cards of exactly this deck (not its sub-decks) whose cached
// "front" or "back" holds the trimmed search text ignoring ASCII case (all of
// them when it is blank), newest "created_at" first, equal times by id
// descending. The records are valid until the Store next changes.
std::vector<json*> deck_cards_matching(Store& s, std::string_view deck_id, std::string_view search);

// The live cards per "deck_id" (whether it names a deck or not), followed
// change by change through the Store's journal (a full walk only when the
// journal can't be followed): the calling thread's tally, for the last Store
// it read. The map is valid until the next call on this thread.
const std::unordered_map<std::string, int32_t>& deck_card_tally(Store& s);

struct DeckCardTally;
// The calling thread's tally of the store, brought up to date and taken out
// of the thread, so that it can go to another thread with the store.
std::shared_ptr<DeckCardTally> deck_card_tally_take(Store& s);
// Makes a taken tally the calling thread's tally of the store, which holds
// the records it was built from with nothing changed since (the content
// moved into it from the store it was built on is fine).
void deck_card_tally_adopt(Store& s, std::shared_ptr<DeckCardTally> tally);
