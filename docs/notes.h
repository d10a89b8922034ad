// The student's notes: the Store collection "notes" ("title", "body",
// "subject_id"), listed through a filter, their words counted, and an edit
// saved against the stored note so that changes made on another device are
// kept. Runs on the caller's thread; the list and word-count caches are
// kept per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// The editable part of a note.
struct NoteFields {
  std::string title;
  std::string body;
  std::string subject_id;
};

struct NoteSaveResult {
  std::string id;                // where the edit now lives
  bool created_new = false;      // the stored note was gone: the edit is a new note
  std::string other_version_id;  // a note made to keep a body changed elsewhere; empty when none
};

// The live notes that pass the filter, newest "updated_at" first (equal
// ones by the greater id), served from the thread's cache until the store's
// generation or the filter text changes. The pointers stay valid until the
// store changes.
std::vector<const json*> notes_list(Store& store, std::string_view filter);
// The trimmed filter is empty, or the title, else the body, holds it (ASCII
// letters without case).
bool notes_filter_matches(const json& record, std::string_view filter);
// Maximal runs of bytes other than blank, tab, line feed and carriage return.
unsigned text_word_count(std::string_view text);
// The words of the note's "body", cached per thread by id and "updated_at";
// the cache is emptied when it holds more than 5000 notes.
int note_word_count(const json& record);
NoteFields notes_read_fields(const json& record);
// A text field of a note read in place; empty when missing or not a text.
std::string_view notes_field(const json& record, std::string_view key);
// Saves the edited fields of the note with the id, merged three ways against
// `base` (the fields as the editor loaded or last saved them): what the
// student changed wins, what only changed elsewhere stays, and a body changed
// on both sides keeps the other text in a note of its own.
NoteSaveResult notes_merge_save(Store& store, const std::string& id, const NoteFields& base,
                                const NoteFields& edited);
