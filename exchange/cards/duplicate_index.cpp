/*
 * Answers which note already holds a given first field by keeping two linked maps, entry key to
 * note ids and note id to entry key, in step with the Store. An update first replays the journal's
 * changes, putting or dropping single notes, then carries an unfinished build on from where it
 * stopped. A lookup runs such an update to its end and then reads one map entry. A changed note
 * type, or a journal that can't be followed, starts the build afresh.
 */
#include "exchange/cards/duplicate_index.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cards/notes/notetypes.h"
#include "core/json_util.h"
#include "exchange/cards/import_sink.h"

namespace {

// "f:" and the type's first field name; empty when the type has no field.
const std::string& field_key_of(DuplicateIndex& index, Store& s, const std::string& type) {
  if (auto it = index.field_key.find(type); it != index.field_key.end()) return it->second;
  const NoteType t = notetype_by_id(s, type);
  std::string key = t.fields.empty() ? std::string() : "f:" + t.fields.front();
  return index.field_key.emplace(type, std::move(key)).first->second;
}

// The type id's length first, so that no type id and text run into another.
std::string entry_key(std::string_view type_id, std::string_view text) {
  std::string key = std::to_string(type_id.size());
  key.push_back(':');
  key += cardimport_key_text(type_id, text);
  return key;
}

// The note's earlier text may be gone from the Store by now, so the old entry is found through the
// stored pointer. That points at the key inside the notes_of node, so it is read before the node
// is erased.
void drop(DuplicateIndex& index, const std::string& id) {
  auto k = index.key_of.find(id);
  if (k == index.key_of.end()) return;
  if (auto n = index.notes_of.find(*k->second); n != index.notes_of.end()) {
    std::erase(n->second, id);
    if (n->second.empty()) index.notes_of.erase(n);
  }
  index.key_of.erase(k);
}

bool is_live(const json& rec) { return rec.is_object() && !json_get_bool(rec, "deleted", false); }

const std::string& text_of(const json* value) {
  static const std::string kNone;
  return value && value->is_string() ? value->get_ref<const std::string&>() : kNone;
}

// A note's field as note_fields reads it: only a string counts. A note
// without a type string is of no type.
void put(DuplicateIndex& index, Store& s, const std::string& id, const json& note) {
  drop(index, id);
  const json* type_value = json_find_member(note, "type");
  if (!type_value || !type_value->is_string()) return;
  const std::string& type = type_value->get_ref<const std::string&>();
  const std::string& field = field_key_of(index, s, type);
  const std::string& text = field.empty() ? text_of(nullptr) : text_of(json_find_member(note, field));
  auto n = index.notes_of.try_emplace(entry_key(type, text)).first;
  std::vector<std::string>& ids = n->second;
  // Kept ascending so that front() is the smallest id; the drop above keeps an id from being
  // listed twice.
  ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
  // The address holds across rehashes, which don't move an unordered_map's nodes.
  index.key_of.emplace(id, &n->first);
}

// A new build: empty, following the Store from now on.
void start(DuplicateIndex& index, Store& s) {
  index.field_key.clear();
  index.notes_of.clear();
  index.key_of.clear();
  // Taken before any note is read, so changes made between the calls of a spread build still come
  // through the journal.
  index.cursor = store_cursor(s);
  index.started = true;
  index.complete = false;
  index.next_id.clear();
  if (const StoreCollection* notes = store_collection(s, "cardnotes")) {
    index.key_of.reserve(notes->size());
    index.notes_of.reserve(notes->size());
  }
}

void take(DuplicateIndex& index, Store& s, const StoreCollection* notes, const std::string& id) {
  const json* rec = nullptr;
  if (notes)
    if (auto it = notes->find(id); it != notes->end() && is_live(it->second)) rec = &it->second;
  if (rec) put(index, s, id, *rec);
  else drop(index, id);
}

}  // namespace

bool duplicate_index_update(DuplicateIndex& index, Store& s, size_t max_notes) {
  if (!index.started) start(index, s);
  bool types_changed = false;
  std::vector<std::string> changed;
  const bool followed = store_follow(s, index.cursor, [&](std::string_view collection, std::string_view id) {
    if (collection == "notetypes") types_changed = true;
    else if (collection == "cardnotes" && !types_changed) changed.emplace_back(id);
  });
  const StoreCollection* notes = store_collection(s, "cardnotes");
  if (!followed || types_changed) {
    start(index, s);
  } else {
    // Notes not reached yet by a build are taken as they are when it gets there.
    for (const std::string& id : changed)
      if (index.complete || id < index.next_id) take(index, s, notes, id);
  }
  if (index.complete) return true;
  size_t n = 0;
  // Looked up by id instead of keeping an iterator, since the Store may change between calls. With
  // notes a, b, c and max_notes 2, the first call takes a and b and leaves next_id at c; the
  // second takes c and completes. Deleted notes count towards the limit too.
  auto it = notes ? notes->lower_bound(index.next_id) : StoreCollection::const_iterator();
  for (; notes && it != notes->end() && n < max_notes; ++it, ++n)
    if (is_live(it->second)) put(index, s, it->first, it->second);
  if (!notes || it == notes->end()) {
    index.complete = true;
    index.next_id.clear();
  } else {
    index.next_id = it->first;
  }
  return index.complete;
}

std::string duplicate_index_find(DuplicateIndex& index, Store& s, std::string_view type_id, const FieldMap& fields) {
  duplicate_index_update(index, s);
  const std::string& field = field_key_of(index, s, std::string(type_id));
  std::string_view text;
  // substr(2) cuts off the "f:", as the field map is keyed by the bare name; a missing field
  // counts as empty text, as in put.
  if (auto f = fields.find(field.empty() ? std::string() : field.substr(2)); f != fields.end()) text = f->second;
  auto n = index.notes_of.find(entry_key(type_id, text));
  return n == index.notes_of.end() || n->second.empty() ? std::string() : n->second.front();
}
