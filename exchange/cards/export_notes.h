// The notes of a choice of cards in the order every card export walks them,
// and the cards of a deck to export. Main thread (reads the Store).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Each note of the cards once, by deck name (ASCII case ignored, then byte for
// byte), then oldest "created_at" first; the deck of a note is that of its
// first listed card. `deck_names` (optional) gets note id -> that deck's name.
std::vector<json*> export_notes_of_cards(Store& s, const std::vector<std::string>& card_ids,
                                         std::map<std::string, std::string>* deck_names = nullptr);
// The live cards of the deck and the decks below it (empty id: every live
// card), in id order.
std::vector<std::string> cardexport_card_ids(Store& s, std::string_view deck_id);
