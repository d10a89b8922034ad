// Page 3 of the Cards screen, the add-cards editor: notes written by hand,
// a run of new ones into one deck or one existing note, with a preview of
// the cards they make and a duplicate warning. Its state is the ne_* part of
// CardsScreenState. The drawing is in note_editor.cpp; the working parts
// (note_editor_steps.cpp) draw nothing. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"
#include "cards/screens/cards_screen.h"

// Draws the page and acts on it; leaves through cards_set_page.
void cardimport_add_editor(App& app, CardsScreenState& st);

// The note types to choose from: the built-ins first in their fixed order,
// then the others in the order given.
std::vector<NoteType> cardimport_editor_types(std::vector<NoteType> listed);
// What a type makes, shown beside its name ("one card: front -> back").
const char* cardimport_editor_type_note(const NoteType& type);

// Takes an edited note into the editor: its type, fields, tags and the deck
// of its first card.
void cardimport_editor_load(Store& s, CardsScreenState& st, const json& note);
// The key of the typed note for the duplicate check: the type id, then per
// field text (in map order) 0x1F, the name, 0x1E and the text.
std::string cardimport_editor_key(std::string_view type_id, const FieldMap& texts);
// Notes the duplicate index takes per frame while it is built (a few ms).
inline constexpr size_t kNoteEditorIndexSlice = 4000;
// Whether a live note of the type starts like the typed one; looks again only
// when the typed note or the Store's generation changed since the last call.
// False while the index is still being built.
bool cardimport_editor_duplicate(Store& s, CardsScreenState& st, std::string_view type_id);

// The number of the gap button: one above the text's highest cloze number.
int32_t cardimport_editor_next_gap(std::string_view text);
// "{{c<n>::}}" at the end of the text, after a blank unless the text is
// empty or already ends in one.
void cardimport_editor_append_gap(std::string& text, int32_t n);

// The fields a press stores: those of the type whose text isn't blank, as typed.
FieldMap cardimport_editor_stored_fields(const NoteType& type, const FieldMap& texts);
// Why a press stores nothing (no deck, no card); empty when it stores.
std::string cardimport_editor_refusal(const NoteType& type, bool cards_made, bool has_deck);
// "Saved." with the cards an edit made and removed.
std::string cardimport_editor_saved_toast(CardCounts counts);
// "Added", or "Added (3 cards)" for two or more.
std::string cardimport_editor_added_toast(size_t cards);
// The "note_added" event's payload.
json cardimport_editor_payload(std::string_view note_id, std::string_view type_name, const FieldMap& fields,
                               const std::vector<std::string>& tags, std::string_view deck_name);
// A press of Add or Save (Ctrl+Enter too): refused with the error line, or
// the note stored with its toast (and, when added, the "note_added" event
// and the form emptied for the next note). True when the page was left.
bool cardimport_editor_press(App& app, CardsScreenState& st, const NoteType& type, bool cards_made);
