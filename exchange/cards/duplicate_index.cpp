#include "exchange/cards/duplicate_index.h"

#include <string>
#include <utility>
#include <vector>

#include "cards/notes/notetypes.h"
#include "core/json_util.h"
#include "exchange/cards/import_sink.h"

namespace {

// "f:" and the type's first field name; empty when the type has no named field.
const std::string& field_key_of(DuplicateIndex& index, Store& s, std::string_view type_id) {
  const std::string type(type_id);
  if (auto it = index.field_key.find(type); it != index.field_key.end()) return it->second;
  const NoteType t = notetype_by_id(s, type);
  std::string key = t.fields.empty() || t.fields.front().empty() ? std::string() : "f:" + t.fields.front();
  return index.field_key.emplace(type, std::move(key)).first->second;
}

// The type id's length first, so that no type id and text run into another.
std::string entry_key(std::string_view type_id, std::string_view text) {
  std::string key = std::to_string(type_id.size());
  key.push_back(':');
  key += cardimport_key_text(type_id, text);
  return key;
}

void drop(DuplicateIndex& index, const std::string& id) {
  auto k = index.key_of.find(id);
  if (k == index.key_of.end()) return;
  if (auto n = index.notes_of.find(k->second); n != index.notes_of.end()) {
    n->second.erase(id);
    if (n->second.empty()) index.notes_of.erase(n);
  }
  index.key_of.erase(k);
}

bool is_live(const json& rec) { return rec.is_object() && !json_get_bool(rec, "deleted", false); }

// A note's field as note_fields reads it: only a string counts.
void put(DuplicateIndex& index, Store& s, const std::string& id, const json& note) {
  drop(index, id);
  const std::string type = json_get_string(note, "type");
  const std::string& field = field_key_of(index, s, type);
  const std::string text = field.empty() ? std::string() : json_get_string(note, field);
  std::string key = entry_key(type, text);
  index.notes_of[key].insert(id);
  index.key_of.emplace(id, std::move(key));
}

void rebuild(DuplicateIndex& index, Store& s) {
  index.field_key.clear();
  index.notes_of.clear();
  index.key_of.clear();
  if (const StoreCollection* notes = store_collection(s, "cardnotes")) {
    index.key_of.reserve(notes->size());
    for (const auto& [id, rec] : *notes)
      if (is_live(rec)) put(index, s, id, rec);
  }
  index.cursor = store_cursor(s);
  index.built = true;
}

}  // namespace

void duplicate_index_update(DuplicateIndex& index, Store& s) {
  if (!index.built) return rebuild(index, s);
  bool types_changed = false;
  std::vector<std::string> changed;
  const bool followed = store_follow(s, index.cursor, [&](std::string_view collection, std::string_view id) {
    if (collection == "notetypes") types_changed = true;
    else if (collection == "cardnotes" && !types_changed) changed.emplace_back(id);
  });
  if (!followed || types_changed) return rebuild(index, s);
  const StoreCollection* notes = store_collection(s, "cardnotes");
  for (const std::string& id : changed) {
    const json* rec = nullptr;
    if (notes)
      if (auto it = notes->find(id); it != notes->end() && is_live(it->second)) rec = &it->second;
    if (rec) put(index, s, id, *rec);
    else drop(index, id);
  }
}

std::string duplicate_index_find(DuplicateIndex& index, Store& s, std::string_view type_id, const FieldMap& fields) {
  duplicate_index_update(index, s);
  const std::string& field = field_key_of(index, s, type_id);
  std::string_view text;
  if (!field.empty())
    if (auto f = fields.find(field.substr(2)); f != fields.end()) text = f->second;
  auto n = index.notes_of.find(entry_key(type_id, text));
  return n == index.notes_of.end() || n->second.empty() ? std::string() : *n->second.begin();
}
