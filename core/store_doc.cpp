#include "core/store.h"

#include <string>
#include <utility>

#include "core/files.h"

namespace {

// Loads a document into the store, moving the records out of it.
void load_document(Store& s, json& document) {
  s.collections.clear();
  s.dirty.clear();
  s.generation = store_next_generation();
  s.epoch = s.generation;
  s.journal.clear();
  s.journal_base = 0;
  s.sync_cursor = json_get_int64(document, "sync_cursor", 0);
  s.changed = false;
  if (!document.is_object()) return;

  auto dirty = document.find("dirty");
  if (dirty != document.end() && dirty->is_array()) {
    for (const json& key : *dirty) {
      if (key.is_string()) s.dirty.insert(key.get<std::string>());
    }
  }

  auto cols = document.find("collections");
  if (cols == document.end() || !cols->is_object()) return;
  for (auto it = cols->begin(); it != cols->end(); ++it) {
    if (!it.value().is_array()) continue;
    const std::string& name = it.key();
    StoreCollection& coll = s.collections[name];
    for (json& element : it.value()) {
      std::string id = json_get_string(element, "id");
      if (id.empty()) continue;
      StoreSlot& slot = coll[id];
      slot = std::move(element);
      slot.written = SharedText(json_dump(slot, -1));
    }
  }
}

// Appends a value written with indent 1 as if it stood `depth` levels deep.
// Raw line breaks only occur between members, never inside a written text.
void append_indented(std::string& out, const json& value, int depth) {
  std::string text = json_dump(value, 1);
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.append(static_cast<size_t>(depth), ' ');
  }
}

// The same text as json_dump(store_to_json(s), 1), without copying every record first.
std::string document_text(const Store& s) {
  std::string out = "{\n \"collections\": ";
  if (s.collections.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    bool first_coll = true;
    for (const auto& [name, coll] : s.collections) {
      if (!first_coll) out += ",\n";
      first_coll = false;
      out += "  ";
      out += json_dump(json(name), -1);
      if (coll.empty()) {
        out += ": []";
        continue;
      }
      out += ": [\n";
      bool first_rec = true;
      for (const auto& [id, rec] : coll) {
        if (!first_rec) out += ",\n";
        first_rec = false;
        out += "   ";
        append_indented(out, rec, 3);
      }
      out += "\n  ]";
    }
    out += "\n }";
  }
  out += ",\n \"dirty\": ";
  if (s.dirty.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    bool first = true;
    for (const std::string& key : s.dirty) {
      if (!first) out += ",\n";
      first = false;
      out += "  ";
      out += json_dump(json(key), -1);
    }
    out += "\n ]";
  }
  out += ",\n \"format\": 1,\n \"sync_cursor\": ";
  out += std::to_string(s.sync_cursor);
  out += "\n}";
  return out;
}

}  // namespace

json store_to_json(const Store& s) {
  json doc = json::object();
  json cols = json::object();
  for (const auto& [name, coll] : s.collections) {
    json arr = json::array();
    arr.get_ref<json::array_t&>().reserve(coll.size());
    for (const auto& [id, rec] : coll) arr.push_back(rec);
    cols.emplace(name, std::move(arr));
  }
  json dirty = json::array();
  for (const std::string& key : s.dirty) dirty.push_back(key);
  doc["collections"] = std::move(cols);
  doc["dirty"] = std::move(dirty);
  doc["format"] = 1;
  doc["sync_cursor"] = s.sync_cursor;
  return doc;
}

void store_load_json(Store& s, const json& document) {
  json copy = document;
  load_document(s, copy);
}

bool store_load_file(Store& s, const std::string& path) {
  std::string text;
  if (!file_read_all(path, text)) return false;
  json doc = json_parse_safe(text, 200);
  text.clear();
  text.shrink_to_fit();
  if (!doc.is_object()) return false;
  load_document(s, doc);
  return true;
}

bool store_save_file(const Store& s, const std::string& path) {
  return file_write_atomic(path, document_text(s));
}
