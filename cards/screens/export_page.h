// Page 7 of the Cards screen, the card export page: the picked cards or a
// deck (with its sub-decks, or every deck) written into the exports folder
// as an Anki package, a table, an own deck file or Markdown. Its state is
// the export_* part of CardsScreenState. Main thread; the writing runs on
// the Store worker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/screens/cards_screen.h"

// Draws the page and acts on it.
void cardexport_page(App& app, CardsScreenState& st);

// The card ids the page exports: the selection, else the live cards of the
// deck and its sub-decks (every deck when none is chosen). The deck's list is
// kept and worked out again only when the deck changes or the Store's cards
// or decks do.
const std::vector<std::string>& cardexport_page_ids(App& app, CardsScreenState& st);
// The press: the file is written into the exports folder on the Store's
// worker, and the notices are given when its result is taken. False, with
// nothing started, when there are no cards or the Store is busy.
bool cardexport_page_start(App& app, CardsScreenState& st);

// Opens the page on a deck (empty: every deck), with no selection.
void cards_open_export(CardsScreenState& st, std::string_view deck_id, int32_t return_page);
