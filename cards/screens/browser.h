// The card browser, page 4 of the Cards screen: the search field and filter
// chips, the sortable card table, the selection, the card page and the bulk
// actions. Main thread, inside the Cards screen's draw slot.
#pragma once

#include <string>

#include "cards/screens/cards_screen.h"

void cards_draw_browser(App& app, CardsScreenState& st);
// The card of br_open_id with its actions and info panel.
void cards_draw_card_page(App& app, CardsScreenState& st);
// The bulk actions on br_selected, with their popups.
void cards_draw_bulk_bar(App& app, CardsScreenState& st);

// Each frame: takes the list of a search that landed (the listed ids, the
// error, the selection kept to the listed cards, the anchor reset for a new
// text) and, when the query, the Store or the sort changed, asks for a new
// one on the worker (a query reading the review log runs here at once).
void cards_browser_search(Store& store, CardsScreenState& st, const SchedClock& clock);
// A search asked for has not landed yet.
bool cards_browser_searching(const CardsScreenState& st);
// Deletes the selected cards (and the open one when it was among them);
// gives the toast text.
std::string cards_browser_delete_selected(Store& store, CardsScreenState& st);
