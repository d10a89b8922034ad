#include "cards/notes/notes.h"

std::vector<std::string> note_tags(const json& note) {
  std::vector<std::string> tags;
  if (!note.is_object()) return tags;
  auto it = note.find("tags");
  if (it == note.end() || !it->is_array()) return tags;
  for (const json& t : *it) {
    if (t.is_string() && !t.get_ref<const std::string&>().empty()) tags.push_back(t.get<std::string>());
  }
  return tags;
}
