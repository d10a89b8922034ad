// Keeping cards in step with their notes.
//
// A card made from a note has the id "c" + note id + "-" + ord and caches its
// rendered question ("front") and back text ("back") with the note text
// version they were computed from ("text_v"). "text_ft" remembers the latest
// direct edit of those texts already taken into account (from the card's
// "_ft"), so a later direct edit can be told from a stale cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "core/store.h"

// Card counts: created in the low 32 bits, removed in the high 32 bits.
using CardCounts = uint64_t;

// Live cards whose "note_id" is the note id, by ascending "ord".
std::vector<json*> note_cards(Store& s, std::string_view note_id);
// Stores a note of the type with the fields and tags, then the members of
// extra (which may give its "id"), and makes its cards, new and due on day.
json& note_add(Store& s, std::string_view deck_id, std::string_view type_id, const FieldMap& fields,
               const std::vector<std::string>& tags, int32_t day, const json& extra);
// Makes the note's live cards exactly one per ord its type produces. New cards
// go to the deck of the note's lowest-ord card, or to deck_id when it has none.
CardCounts note_sync_cards(Store& s, std::string_view note_id, std::string_view deck_id, int32_t day,
                           bool new_note);
CardCounts note_update_cards(Store& s, std::string_view note_id, std::string_view deck_id, int32_t day);
// Deletes the note's cards, then the note.
void note_delete(Store& s, std::string_view note_id);
// Writes "front", "back", "text_v" (and "text_ft" once the card has direct
// edits) of one card: locally, without sending, when stored; on the record
// itself when it is being built.
void note_cache_card_texts(Store& s, json& card, const NoteType& type, const FieldMap& fields, int64_t version,
                           bool stored);
// Changes with every edit of the note and whenever what its type renders
// (fields, templates, cloze) changes. Never negative.
int64_t note_text_version(Store& s, const json& note);

// Gives a note to every live card whose note is missing; a card whose note
// was deleted is deleted. Gives the number of notes made.
int note_migrate_legacy_cards(Store& s);
// Brings cached card texts up to date with their notes, and writes direct
// edits of a card's texts back into its note where that is possible.
void note_refresh_card_texts(Store& s);
