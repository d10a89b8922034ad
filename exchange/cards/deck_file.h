// The own deck file ("format" "vizivudader-deck"): chosen cards with their
// notes, note types and decks, and on request their schedule and review log,
// written as one JSON text and read back into a Store with every id mapped.
// Main thread, or the Store's worker while it owns the Store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "exchange/cards/import_sink.h"

// The card keys a deck file carries when it carries the schedule, in order.
inline constexpr std::array<const char*, 15> kDeckFileScheduleKeys = {
    "ease",  "interval", "reps",  "lapses",      "due",       "first_day", "state",     "step",
    "due_at", "stab",    "diff",  "last_review", "suspended", "buried",    "created_at"};

// The file's text (indent 1) for the cards; with `history`, each card's
// schedule keys and the review log of the exported cards. Ids that name no
// live card add nothing. Reads the Store only.
std::string deckfile_export(Store& s, const std::vector<std::string>& card_ids, bool history);

// Deck id of the file -> deck id here.
using DeckFileDeckMap = std::map<std::string, std::string, std::less<>>;

// Reads a deck file (or a plain JSON list of front/back or cloze cards) into
// the Store. Decks of the file go under the chosen deck (none: at the top
// level); new cards are due on `day`; notes already here follow `policy`.
// Never throws; a text that can't be read gives a result with only `error`.
// `progress` is told the share done now and then.
DeckImportResult deckfile_import(Store& s, std::string_view bytes, std::string_view deck_id, int32_t day,
                                 IfPresentPolicy policy, const ImportProgress& progress = {});

// The value of the first key, in order, that holds a text (an empty one
// too); empty when none does.
std::string deckfile_first_text(const json& object, std::initializer_list<std::string_view> keys);
// The deck here for a deck id of the file: the mapped deck, else the
// fallback; an empty fallback becomes the deck "Imported" (made when
// missing) for the rest of the import.
std::string deckfile_deck_for(const DeckFileDeckMap& decks, std::string& fallback, Store& s,
                              std::string_view file_deck_id);
