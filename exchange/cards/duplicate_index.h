// The live notes by note type and first-field key, for a duplicate check per
// keystroke: it answers as cardimport_find_duplicate does, and follows the
// Store change by change through its journal instead of scanning every note.
// Main thread (Store access).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cards/notes/notes.h"
#include "core/store.h"

struct DuplicateIndex {
  StoreCursor cursor;
  bool built = false;
  // Type id -> "f:" and the name of its first field.
  std::unordered_map<std::string, std::string> field_key;
  // Entry key (the type id's length, ":", cardimport_key_text) -> live note
  // ids, ascending; and each indexed note's entry key.
  std::unordered_map<std::string, std::set<std::string, std::less<>>> notes_of;
  std::unordered_map<std::string, std::string> key_of;
};

// The id of the live note of that exact type whose first field gives the same
// key as the field map's (the smallest id when several do); empty when none.
// Brings the index up to date first: from the journal, or all over again
// when the journal doesn't reach back, the Store's content was replaced or a
// note type changed.
std::string duplicate_index_find(DuplicateIndex& index, Store& s, std::string_view type_id, const FieldMap& fields);
// Brings the index up to date with the Store without asking.
void duplicate_index_update(DuplicateIndex& index, Store& s);
