// The live notes by note type and first-field key, for a duplicate check per
// keystroke: it answers as cardimport_find_duplicate does, and follows the
// Store change by change through its journal instead of scanning every note.
// Main thread (Store access).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cards/notes/notes.h"
#include "core/store.h"

struct DuplicateIndex {
  StoreCursor cursor;
  bool started = false;   // a build has begun (on the content the cursor follows)
  bool complete = false;  // every live note is in
  std::string next_id;    // while building: the notes from this id on are still to come
  // Type id -> "f:" and the name of its first field.
  std::unordered_map<std::string, std::string> field_key;
  // Entry key (the type id's length, ":", cardimport_key_text) -> the live
  // notes holding it, ascending ids; and each indexed note's entry key (the
  // key of its node in notes_of).
  std::unordered_map<std::string, std::vector<std::string>> notes_of;
  std::unordered_map<std::string, const std::string*> key_of;
};

// Brings the index up to date with the Store: the changes since the last
// call from the journal, or a new build when the journal doesn't reach back,
// the Store's content was replaced or a note type changed. A build takes at
// most `max_notes` notes a call, so that it can be spread over frames; true
// once the index is complete.
bool duplicate_index_update(DuplicateIndex& index, Store& s, size_t max_notes = SIZE_MAX);
// The id of the live note of that exact type whose first field gives the same
// key as the field map's (the smallest id when several do); empty when none.
// Completes the index first.
std::string duplicate_index_find(DuplicateIndex& index, Store& s, std::string_view type_id, const FieldMap& fields);
