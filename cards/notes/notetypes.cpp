/*
 * Converts note types between records and structs and keeps the built-in ones available in the
 * store. Reading fills in what is missing, so code that gets a type from notetype_from_json can
 * use its first field and first template without a check. A lookup by id works even before the
 * built-ins are stored, because it falls back to the list in memory. Listing does store them
 * first, and saving merges into a live record where there is one. Renaming a field rewrites the
 * notes, not the type itself.
 */
#include "cards/notes/notetypes.h"

#include <algorithm>

#include "core/text.h"

const std::vector<NoteType>& notetype_builtins() {
  static const std::vector<NoteType> builtins = [] {
    const std::string answer = "{{FrontSide}}\n---\n{{Back}}";
    const std::string reverse_answer = "{{FrontSide}}\n---\n{{Front}}";
    std::vector<NoteType> v;
    v.push_back({"nt-basic", "Basic", false, {"Front", "Back"}, {{"Card 1", "{{Front}}", answer}}, 0});
    v.push_back({"nt-basic-reversed",
                 "Basic (and reversed card)",
                 false,
                 {"Front", "Back"},
                 {{"Card 1", "{{Front}}", answer}, {"Card 2", "{{Back}}", reverse_answer}},
                 0});
    // The second question is wrapped in a section on "Add Reverse", so while that field is blank
    // it renders no field and no reversed card is made.
    v.push_back({"nt-basic-optional-reversed",
                 "Basic (optional reversed card)",
                 false,
                 {"Front", "Back", "Add Reverse"},
                 {{"Card 1", "{{Front}}", answer},
                  {"Card 2", "{{#Add Reverse}}{{Back}}{{/Add Reverse}}", reverse_answer}},
                 0});
    v.push_back({"nt-basic-typein",
                 "Basic (type in the answer)",
                 false,
                 {"Front", "Back"},
                 {{"Card 1", "{{Front}}\n{{type:Back}}", "{{Front}}\n---\n{{type:Back}}"}},
                 0});
    // One template serves every cloze number; the ordinal picks which cloze is hidden.
    v.push_back({"nt-cloze",
                 "Cloze",
                 true,
                 {"Text", "Back Extra"},
                 {{"Cloze", "{{cloze:Text}}", "{{cloze:Text}}\n{{#Back Extra}}\n---\n{{Back Extra}}{{/Back Extra}}"}},
                 0});
    return v;
  }();
  return builtins;
}

json notetype_to_json(const NoteType& t) {
  json templates = json::array();
  for (const CardTemplate& c : t.templates) {
    templates.push_back({{"name", c.name}, {"front", c.front}, {"back", c.back}});
  }
  json j = {{"name", t.name},
            {"cloze", t.cloze},
            {"fields", t.fields},
            {"templates", std::move(templates)},
            {"sort_field", t.sort_field}};
  if (!t.id.empty()) j["id"] = t.id;
  return j;
}

NoteType notetype_from_json(const json& v) {
  NoteType t;
  t.id = json_get_string(v, "id");
  t.name = json_get_string(v, "name", "Note type");
  t.cloze = json_get_bool(v, "cloze", false);
  // Negative values become 0 here; the upper bound has to wait until the fields are known, below.
  t.sort_field = std::max(0, json_get_int(v, "sort_field", 0));
  if (v.is_object()) {
    auto f = v.find("fields");
    if (f != v.end() && f->is_array()) {
      for (const json& e : *f) {
        if (e.is_string() && !e.get_ref<const std::string&>().empty()) t.fields.push_back(e.get<std::string>());
      }
    }
    auto ts = v.find("templates");
    if (ts != v.end() && ts->is_array()) {
      for (const json& e : *ts) {
        if (!e.is_object()) continue;
        t.templates.push_back({json_get_string(e, "name", "Card"), json_get_string(e, "front"),
                               json_get_string(e, "back")});
      }
    }
  }
  if (t.fields.empty()) t.fields = {"Front", "Back"};
  // The default template follows the fields: with "Word" and "Meaning" the question is "{{Word}}"
  // and the answer is "{{FrontSide}}", a "---" line and "{{Meaning}}".
  if (t.templates.empty()) {
    std::string back = "{{FrontSide}}\n---\n";
    if (t.fields.size() >= 2) back += "{{" + t.fields[1] + "}}";
    t.templates.push_back({"Card 1", "{{" + t.fields[0] + "}}", back});
  }
  if (static_cast<size_t>(t.sort_field) >= t.fields.size()) t.sort_field = 0;
  return t;
}

void notetype_ensure_builtins(Store& s) {
  int64_t stamp = 1;
  for (const NoteType& t : notetype_builtins()) {
    // A deleted built-in is not brought back. The stamp rises just for those stored here: if the
    // third and fifth are the ones absent, they get 1 and 2.
    if (store_get(s, "notetypes", t.id) || store_was_deleted(s, "notetypes", t.id)) continue;
    json record = notetype_to_json(t);
    record["created_at"] = stamp;
    record["updated_at"] = stamp;
    record["deleted"] = false;
    record["builtin"] = true;
    store_apply_remote(s, "notetypes", record);
    ++stamp;
  }
}

NoteType notetype_by_id(Store& s, std::string_view id) {
  if (const json* rec = store_get(s, "notetypes", id)) {
    NoteType t = notetype_from_json(*rec);
    // The id that was looked up wins over whatever the record body holds.
    t.id = std::string(id);
    return t;
  }
  const std::vector<NoteType>& builtins = notetype_builtins();
  for (const NoteType& t : builtins) {
    if (t.id == id) return t;
  }
  return builtins.front();
}

std::vector<NoteType> notetype_list(Store& s) {
  notetype_ensure_builtins(s);
  std::vector<std::pair<std::string, NoteType>> keyed;
  for (const json* rec : store_list(s, "notetypes")) {
    NoteType t = notetype_from_json(*rec);
    t.id = json_get_string(*rec, "id");
    // Keys are computed once per type; names equal but for case keep the store's order through the
    // stable sort.
    std::string key = text_lower(t.name);
    keyed.emplace_back(std::move(key), std::move(t));
  }
  // std::string compares bytes as unsigned values, a prefix first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<NoteType> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

json& notetype_save(Store& s, const NoteType& type) {
  json j = notetype_to_json(type);
  if (json* rec = store_get(s, "notetypes", type.id)) {
    // Keys are overwritten one by one instead of replacing the record, and the touch follows once
    // the new values are in place.
    for (auto it = j.begin(); it != j.end(); ++it) (*rec)[it.key()] = it.value();
    store_touch(s, "notetypes", type.id);
    return *rec;
  }
  return store_put(s, "notetypes", j);
}

void notetype_rename_field(Store& s, std::string_view type_id, std::string_view old_name,
                           std::string_view new_name) {
  if (new_name.empty() || new_name == old_name) return;
  const std::string old_key = "f:" + std::string(old_name);
  const std::string new_key = "f:" + std::string(new_name);
  for (json* note : store_list(s, "cardnotes", [&](const json& n) { return json_get_string(n, "type") == type_id; })) {
    auto it = note->find(old_key);
    if (it == note->end()) continue;
    // The value has to be taken out first, since the erase destroys the element it points to.
    json value = std::move(*it);
    note->erase(old_key);
    (*note)[new_key] = std::move(value);
    store_touch(s, "cardnotes", json_get_string(*note, "id"));
  }
}

std::string notetype_card_name(const NoteType& type, int32_t ord) {
  if (type.cloze) return "Cloze " + std::to_string(ord);
  if (ord >= 0 && static_cast<size_t>(ord) < type.templates.size()) return type.templates[ord].name;
  // Template ordinals start at 0, so ordinal 2 on a type with two templates gives "Card 3"; cloze
  // ordinals are the cloze numbers themselves.
  return "Card " + std::to_string(static_cast<int64_t>(ord) + 1);
}
