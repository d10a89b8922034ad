#include "cards/notes/notetypes.h"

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

void notetype_ensure_builtins(Store& s) {
  int64_t stamp = 1;
  for (const NoteType& t : notetype_builtins()) {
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
