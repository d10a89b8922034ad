// Custom study (page 8 of the Cards screen): a search built from an idea or a
// saved search, how many cards it matches, and a study of those cards with a
// limit, an order and reviews or practice. Main thread, inside the Cards
// screen's draw slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"
#include "cards/custom_study.h"
#include "cards/screens/cards_screen.h"

// Opens the page on the deck (empty: all decks); the search, limit, order
// and flag stay as the student left them.
void cards_open_custom_study(CardsScreenState& st, std::string_view deck_id);
void cards_draw_custom_study(App& app, CardsScreenState& st);

// "due" 0, "random" 1, "added" 2, "difficulty" 3, "retrievability" 4; any
// other keyword 1.
int32_t cards_order_index(std::string_view keyword);
// The keyword of the index, clamped to 0..4 first.
const char* cards_order_keyword(int32_t index);

// Rebuilds the ideas' searches for the page's deck (its deck term escaped
// from the deck's title, dropped for all decks) and the saved searches, when
// the deck or the Store's generation changed.
void cards_custom_study_refresh_lists(App& app, CardsScreenState& st);
// Choosing an idea (by its index in deck_custom_study_presets) or a saved search.
void cards_custom_study_choose_idea(App& app, CardsScreenState& st, size_t index);
void cards_custom_study_choose_filter(CardsScreenState& st, const CustomStudyFilter& filter);
// Recounts the matches of cs_query when it or the Store's generation changed.
void cards_custom_study_count(App& app, CardsScreenState& st);
// "3 cards match." into out, or an empty text while there is no count.
void cards_custom_study_count_line(int32_t count, char* out, size_t size);
// Saves the search under the trimmed cs_filter_name; false, nothing stored,
// when that name is empty.
bool cards_custom_study_save(App& app, CardsScreenState& st);
// Studies the search's matches on the review page.
void cards_custom_study_start(App& app, CardsScreenState& st);
