// Deleting decks and cards with what hangs on them, and adding plain
// front/back cards to a deck in bulk as Basic notes. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store.h"

// Deletes the live cards among the ids, then each of their notes left
// without a live card.
void deck_delete_cards(Store& s, const std::vector<std::string>& card_ids);
// The deck, its sub-decks, their cards and the notes left without cards.
void deck_delete(Store& s, std::string_view deck_id);
// One "nt-basic" note with "Front" and "Back", its card new and due on day.
// Gives the note's card "c<note id>-0"; when the note made none, a plain card
// with the texts, stored under a new id.
json& deck_add_basic_note(Store& s, std::string_view deck_id, std::string_view front, std::string_view back,
                          int32_t day);
// Adds the pairs as Basic notes, skipping pairs with an empty side after
// trimming and pairs whose texts the deck already has (or an earlier pair
// had). When deck_id names no live deck, the cards go to the live deck named
// deck_name (trimmed; "Imported" when empty), made when there is none.
// skipped and deck_id_out, when given, receive the number skipped and the
// deck that took the cards. Gives the number added.
int deck_add_basic_cards(Store& s, std::string_view deck_id,
                         const std::vector<std::pair<std::string, std::string>>& pairs, int32_t day,
                         int* skipped = nullptr, std::string_view deck_name = {}, std::string* deck_id_out = nullptr);
