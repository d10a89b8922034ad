// The card browser's model: the sort keys and order of the listed cards, the
// click, range and Ctrl selection rules, the bulk actions on selected cards,
// and the table's column widths from measured text. No drawing; main thread
// (the Store is read and written), but cards_browser_find on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cards/sched/records.h"
#include "cards/search_corpus.h"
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

constexpr int32_t kBrowseColumns = 8;

// What the table's layout is decided from, in pixels at the current text
// size. Indexed by the column ids above.
struct CardBrowserMeasures {
  float width = 0;    // the list area (the table and, with a card open, its side pane)
  float em = 16;      // the font size
  float check = 0;    // the checkbox column
  float cell = 0;     // what every shown column adds: cell padding on both sides and the line between
  float natural[kBrowseColumns] = {};  // 3..7: the header (with room for the sort arrow) or the widest cell
  float least[kBrowseColumns] = {};    // 3..7: the cells alone; a header may end in "…" below natural
  bool shown[kBrowseColumns] = {};     // the student's choice of columns (Question and Due always)
  float edge = 0;     // what the table takes beside its columns (its scrollbar, less the outer padding it leaves out)
  int32_t sorted = kBrowseDue;         // the column the list is sorted by: kept, as Due is
  bool panel_open = false;             // a card is open beside the list
  bool narrow = false;                 // the narrow layout: Question and Due only, and a 1 px filler
};

struct CardBrowserLayout {
  float table_width = 0;                // the table pane; the card's side pane takes the rest
  float width[kBrowseColumns] = {};     // 3..7: the width of each fixed column shown
  bool dropped[kBrowseColumns] = {};    // columns the student keeps on but left out for want of room
  float text_width = 0;                 // what Question, Answer and Deck share by their weights
};

// The text columns keep at least half the room, and 22 em of it when the
// numbers can give it up: the numeric columns take what is left in the order
// Due, the sorted column, Interval, Reviews, Lapses, Added, each at its
// natural width, all shrunk toward their cells' width when that is short,
// the later ones dropped when even that is short. Due and the sorted column
// always stay (Due at least 3 em).
CardBrowserLayout cards_browser_layout(const CardBrowserMeasures& m);

// The deck's name in a cell `width` wide: the whole name when it fits, else
// "first::…::last", else "first::…", else the first part alone (the caller
// cuts it with "…"). `measure` gives a text's drawn width.
std::string cards_browser_deck_fit(std::string_view name, float width,
                                   const std::function<float(std::string_view)>& measure);

// The card's "back" after its first "\n---\n" (all of it without one), as one
// plain line.
std::string cards_answer_part(const json& card);
// The full name of every live deck.
CardDeckNames cards_browser_deck_names(const Store& s);

// Columns 0..2: the question, answer part or deck's full name, lower-cased.
std::string cards_browser_text_key(int32_t column, const CardDeckNames& decks, const json& card);
// Columns 3..7. Due: suspended 2^30, new 2^30 - 1, else "due".
int64_t cards_browser_number_key(int32_t column, const json& card);

// Positions in stable order of the keys: byte order of the texts, or the
// numbers; descending turns the key order round, not the ties.
std::vector<uint32_t> cards_browser_text_order(const std::vector<const std::string*>& keys, bool desc);
std::vector<uint32_t> cards_browser_number_order(const std::vector<int64_t>& keys, bool desc);
std::vector<int64_t> cards_browser_number_keys(int32_t column, const std::vector<const json*>& cards);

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

// The Question and Answer keys of a snapshot's chunks, kept while the chunks
// stay: after a change only the changed chunk's keys are made again. Used by
// one search at a time (the worker's), never shared between threads at once.
struct CardBrowserKeyCache {
  struct Keys {
    std::shared_ptr<const CardSearchChunk> chunk;  // keeps the address unused by another chunk
    std::vector<std::string> keys;
  };
  std::unordered_map<const CardSearchChunk*, Keys> text[2];  // Question, Answer
};

struct CardBrowserFound {
  std::vector<std::string> ids;  // the listed cards, in the order shown
  std::string error;
};

// The browser's list for the query over a snapshot, on any thread: the ids
// cardsearch_run and cards_browser_list give over the Store it copies.
CardBrowserFound cards_browser_find(const CardSearchSnapshot& snap, std::string_view query, const SchedClock& clock,
                                    int32_t column, bool desc, CardBrowserKeyCache& cache);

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
