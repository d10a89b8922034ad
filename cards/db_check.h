// The database check: repairs what sync merges, imports and edits on several
// devices leave inconsistent in the card collection, and reports each kind of
// repair. Runs on whichever one thread holds the Store (the Cards screen hands
// it to a worker).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// The repairs of one check, in the order of the report.
struct CheckDatabaseResult {
  int32_t orphans_removed = 0;
  int32_t notes_regenerated = 0;
  int32_t empty_cards_removed = 0;
  int32_t duplicates_removed = 0;
  int32_t schedules_repaired = 0;
  int32_t cards_moved_to_default = 0;
  int32_t notes_retyped = 0;
  int32_t markers_cleared = 0;
  int32_t decks_named = 0;
};

// Called now and then with the share of the check done (0..1).
using DeckCheckProgress = std::function<void(float)>;

// Checks and repairs the collection. `today` is the day new cards fall due on
// and impossible due days are set to; old deletion markers are cleared only
// when `clear_markers` (no server to send them to).
CheckDatabaseResult deck_check_database(Store& s, int32_t today, bool clear_markers,
                                        const DeckCheckProgress& progress = {});
// The check's repair of a note left without a live card: its cards are made
// as for a new note, in deck_id, or when that is empty or gone, in the
// fallback deck: the first deck (or "Default", made for them), chosen on the
// first call that needs it and kept in *fallback for the next. False when its
// type makes no card of its fields.
bool deck_check_remake_cards(Store& s, std::string_view note_id, std::string_view deck_id, std::string& fallback,
                             int32_t today);
// That repair for each of these notes that is live and has no live card, in
// the deck `decks` names for it, if any. Gives the number of notes given
// cards again. One pass over the cards, none when no note is live.
int deck_check_remake_missing_cards(Store& s, const std::vector<std::string>& note_ids,
                                    const std::map<std::string, std::string, std::less<>>& decks, int32_t today);
// The sum of the counters; 0: nothing was repaired.
int64_t deck_check_total(const CheckDatabaseResult& r);
// "3 duplicate cards removed".
std::string deck_check_count_line(int32_t value, std::string_view text);
// One line per counter that is set, in order; "No problems found." when none is.
std::vector<std::string> deck_check_report(const CheckDatabaseResult& r);
