// Page 7 of the Cards screen, the card export page: the picked cards or a
// deck (with its sub-decks, or every deck) written into the exports folder
// as an Anki package, a table, an own deck file or Markdown. Its state is
// the export_* part of CardsScreenState. Main thread; the writing runs on
// the Store worker.
#pragma once

#include <string_view>

#include "cards/screens/cards_screen.h"

// Draws the page and acts on it.
void cardexport_page(App& app, CardsScreenState& st);

// Opens the page on a deck (empty: every deck), with no selection.
void cards_open_export(CardsScreenState& st, std::string_view deck_id, int32_t return_page);
