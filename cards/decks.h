// Decks: named containers of cards. The tree lives only in the names, paths
// of parts joined by "::"; two names denote one deck when their normalised
// forms are equal ignoring ASCII case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Parts split at each "::" from the left, trimmed, empty parts dropped,
// joined with "::".
std::string deck_normalize_name(std::string_view name);
// Stores a new deck (an empty name becomes "Deck"), creating missing parents
// first. Never looks for an existing deck of the name.
json& deck_create(Store& s, std::string_view name, std::string_view description);
// The first live deck, in id order, of that name (an empty name means
// "Default"); created with its missing parents when there is none.
std::string deck_find_or_create(Store& s, std::string_view name);
// The deck itself first, then every live deck under it, in id order; empty
// when the id names no live deck.
std::vector<std::string> deck_with_subdecks(Store& s, std::string_view deck_id);
// The live direct children of the deck, in id order.
std::vector<std::string> deck_children(Store& s, std::string_view deck_id);
// Every live deck, each followed directly by its sub-decks.
std::vector<json*> deck_list(Store& s);
// Renames or moves a deck with its sub-decks, creating a missing new parent.
// False, changing nothing, when the deck is missing, the new name is empty or
// lies inside the deck itself, or the deck or one of its sub-decks would take
// the name of a deck that isn't moving.
bool deck_rename(Store& s, std::string_view deck_id, std::string_view new_name);
// The deck's course: its own "subject_id" ("none": no course), else that of
// its top-level deck, else the course named like its top-level name. Empty
// when it has none.
std::string deck_subject_id(Store& s, const json& deck);
// An empty subject id is stored as "none".
void deck_set_subject(Store& s, std::string_view deck_id, std::string_view subject_id);
// Moves the live cards that are not in the deck yet; nothing when the deck
// isn't live.
void deck_move_cards(Store& s, const std::vector<std::string>& card_ids, std::string_view deck_id);
