// The card browser's model: the sort keys and order of the listed cards, the
// click, range and Ctrl selection rules, and the bulk actions on selected
// cards. No drawing; main thread (the Store is read and written).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store.h"

// Selected card ids in byte order; bulk actions go through them in this order.
using CardIdSet = std::set<std::string, std::less<>>;
// Deck id -> the deck's full name.
using CardDeckNames = std::unordered_map<std::string, std::string>;

// Sort columns by their ids: 0 question, 1 answer, 2 deck (text keys);
// 3 due, 4 interval, 5 reviews, 6 lapses, 7 added (number keys).
enum : int32_t {
  kBrowseQuestion = 0,
  kBrowseAnswer = 1,
  kBrowseDeck = 2,
  kBrowseDue = 3,
  kBrowseInterval = 4,
  kBrowseReviews = 5,
  kBrowseLapses = 6,
  kBrowseAdded = 7,
};

// The card's "back" after its first "\n---\n" (all of it without one), as one
// plain line.
std::string cards_answer_part(const json& card);
// The full name of every live deck.
CardDeckNames cards_browser_deck_names(Store& s);

// Columns 0..2: the question, answer part or deck's full name, lower-cased.
std::string cards_browser_text_key(int32_t column, const CardDeckNames& decks, const json& card);
// Columns 3..7. Due: suspended 2^30, new 2^30 - 1, else "due".
int64_t cards_browser_number_key(int32_t column, const json& card);

// Stable sort of the ids by the column; ids without a live card are dropped.
// A column below 0 leaves the list as it is. `records`, when given, holds the
// live record of each id (a search's matches, the Store unchanged since): it
// is sorted along and spares a look-up per id.
void cards_browser_sort(Store& s, std::vector<std::string>& ids, int32_t column, bool desc,
                        std::vector<const json*>* records = nullptr);

// The ids of a search's matches (live records), sorted by the column (below
// 0: kept in their order), and the records in the same order; each record is
// read once.
void cards_browser_list(Store& s, const std::vector<json*>& matches, int32_t column, bool desc,
                        std::vector<std::string>& ids, std::vector<const json*>& records);

// A click on row `row` of `ids`: Shift with an anchor adds the range (anchor
// kept); Ctrl toggles the row; a plain click selects nothing and opens the
// row's card. The anchor becomes the row except for a range.
void cards_browser_click(const std::vector<std::string>& ids, int32_t row, bool shift, bool ctrl,
                         CardIdSet& selected, int32_t& anchor, std::string& open_id);
// The row's checkbox: toggles it, the anchor becomes the row.
void cards_browser_toggle(const std::vector<std::string>& ids, int32_t row, CardIdSet& selected, int32_t& anchor);
void cards_browser_select_all(const std::vector<std::string>& ids, CardIdSet& selected);
// Drops selected ids that are no longer listed.
void cards_browser_keep_listed(const std::vector<std::string>& ids, CardIdSet& selected);

// Unsuspends every card when all live ones among the ids are suspended (or
// none is live), else suspends every card. Gives the toast text.
const char* cards_browser_bulk_suspend(Store& s, const std::vector<std::string>& ids);
void cards_browser_bulk_forget(Store& s, const std::vector<std::string>& ids, int32_t today);
// The typed days clamped to 0..3650.
int32_t cards_browser_due_days(int32_t typed);
// Every card due `days` after today; gives "Due today" or "Due in 5d".
std::string cards_browser_bulk_set_due(Store& s, const std::vector<std::string>& ids, int32_t days, int32_t today);
// The notes of the live cards among the ids, sorted, each once.
std::vector<std::string> cards_browser_note_ids(Store& s, const std::vector<std::string>& ids);
// Adds (or removes) the typed tags on the notes of the cards; false, changing
// nothing, when no tag was typed.
bool cards_browser_bulk_tags(Store& s, const std::vector<std::string>& ids, std::string_view typed, bool add);
