// Note types: fields, card templates and the five built-in types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"

struct CardTemplate {
  std::string name;
  std::string front;  // question template
  std::string back;   // answer template
};

struct NoteType {
  std::string id;
  std::string name;
  bool cloze = false;
  std::vector<std::string> fields;
  std::vector<CardTemplate> templates;
  int32_t sort_field = 0;
};

// The five built-in note types, built once per process.
const std::vector<NoteType>& notetype_builtins();
json notetype_to_json(const NoteType& type);
// Stores each built-in that is neither live nor deleted, stamped 1, 2, 3 ...
// and taken in like a received record, so any synced copy wins.
void notetype_ensure_builtins(Store& s);
