// The import sink every card import ends in: card drafts become notes and
// cards of a deck, duplicates found by note type and first field, and one
// summary line for the student. Main thread (Store access).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "core/store.h"

// One note about to be added.
struct CardDraft {
  std::string note_type;  // a note type id; one that names nothing behaves as Basic
  FieldMap fields;
  std::vector<std::string> tags;
  std::string subdeck;    // below the target deck, parts joined by "::"; empty: the deck itself
  int32_t line = 0;       // 1-based source line, for the readers' own use
};

// What an import does with a draft whose note is already there.
using IfPresentPolicy = int32_t;
enum : int32_t { kIfPresentSkip = 0, kIfPresentUpdate = 1, kIfPresentAdd = 2 };

struct DeckImportResult {
  int32_t notes_added = 0;
  int32_t notes_updated = 0;
  int32_t duplicates_skipped = 0;
  int32_t entries_skipped = 0;
  int32_t cards_added = 0;
  int32_t decks_made = 0;
  int32_t card_types_added = 0;
  std::vector<std::string> messages;  // one per row or entry, shown under the summary
  std::string error;                  // when set, the whole summary
};

// Told the share done (0..1) now and then by the long imports, which may run
// on the Store's worker; empty: nobody listens.
using ImportProgress = std::function<void(float)>;

// Calls the listener for item i of n every 256 items.
inline void cardimport_report(const ImportProgress& progress, size_t i, size_t n) {
  if (progress && n > 0 && (i & 255) == 0) progress(static_cast<float>(i) / static_cast<float>(n));
}

// Duplicate key -> note id over the live notes, and the note types met, for
// one import.
struct ImportNoteIndex {
  Store* store = nullptr;
  std::unordered_map<std::string, std::string> by_key;
  std::unordered_map<std::string, NoteType> types;
};

// Adds the drafts to the deck (a deck that isn't live becomes "Imported").
// New cards are due on `day`; the members of `extra` go into every added note.
DeckImportResult cardimport_add_drafts(Store& s, const std::vector<CardDraft>& drafts, std::string_view deck_id,
                                       IfPresentPolicy policy, int32_t day, const json& extra,
                                       const ImportProgress& progress = {});
// "12 notes added (24 cards), 3 duplicates skipped, 1 deck made.", the error
// alone, or "Nothing new to import.".
std::string cardimport_summary(const DeckImportResult& r);
// Appends "<count> <singular|plural>" unless count is 0.
void cardimport_count_phrase(std::vector<std::string>& phrases, int64_t count, std::string_view singular,
                             std::string_view plural);

ImportNoteIndex cardimport_index_notes(Store& s);
// Valid while the index lives.
const NoteType& cardimport_notetype_cached(ImportNoteIndex& index, const std::string& type_id);
// Type id, 0x1F, the key text of the type's first field.
std::string cardimport_note_key(ImportNoteIndex& index, const std::string& type_id, const FieldMap& fields);
// Type id, 0x1F, the text as plain, trimmed, ASCII lower-case.
std::string cardimport_key_text(std::string_view type_id, std::string_view text);
// Merges the fields and tags into the live note; false when it is gone or
// nothing changed. Cards the note now makes are created (counted in
// r.cards_added), unwanted ones removed.
bool cardimport_update_note(Store& s, std::string_view note_id, const FieldMap& fields,
                            const std::vector<std::string>& tags, std::string_view deck_id, int32_t day,
                            DeckImportResult& r);
// The id of a live note of the type whose first field gives the same key;
// empty when none.
std::string cardimport_find_duplicate(Store& s, std::string_view type_id, const FieldMap& fields);
// A note type id for a loosely written name ("Basic", " CLOZE ", "reversed",
// a stored type's name in any case); empty when nothing fits.
std::string cardimport_notetype_from_name(Store& s, std::string_view name);
