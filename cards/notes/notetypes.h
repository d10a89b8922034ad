// Note types: fields, card templates and the five built-in types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct CardTemplate {
  std::string name;
  std::string front;  // question template
  std::string back;   // answer template
};

struct NoteType {
  std::string id;  // empty until stored
  std::string name;
  bool cloze = false;
  std::vector<std::string> fields;       // never empty after reading
  std::vector<CardTemplate> templates;   // never empty after reading
  int32_t sort_field = 0;                // a valid index into fields after reading
};

// The five built-in note types, built once per process.
const std::vector<NoteType>& notetype_builtins();
// The stored form, without bookkeeping keys and without "builtin".
json notetype_to_json(const NoteType& type);
// Never fails: wrong or missing keys give defaults, and a type without fields
// or templates gets the Front/Back ones.
NoteType notetype_from_json(const json& value);
// Stores each built-in that is neither live nor deleted, stamped 1, 2, 3 ...
// and taken in like a received record, so any synced copy wins.
void notetype_ensure_builtins(Store& s);
// The stored type of that id, else the built-in of that id, else "Basic".
NoteType notetype_by_id(Store& s, std::string_view id);
// Every live note type (built-ins ensured first), sorted by name ignoring
// ASCII case.
std::vector<NoteType> notetype_list(Store& s);
// Updates the live record of type.id in place (keys the type doesn't write,
// such as "builtin", stay), else inserts a new record.
json& notetype_save(Store& s, const NoteType& type);
// Moves "f:<old>" to "f:<new>" in every live note of the type; the caller
// renames the field in the type and saves it.
void notetype_rename_field(Store& s, std::string_view type_id, std::string_view old_name,
                           std::string_view new_name);
// "Cloze <n>" for cloze types, else the template's name, else "Card <ord+1>".
std::string notetype_card_name(const NoteType& type, int32_t ord);
