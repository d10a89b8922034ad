/*
 * Edits and counts tags across the notes of the Store. Matching works on lower-cased copies, while
 * the spelling a note holds is what gets listed or written back. The bulk edits share one pattern:
 * look a note up by id, change a copy of its tag list, and write and touch the note only if a tag
 * was affected. The tag tree exists only as "::" inside the names, so tag_list_with_counts
 * rebuilds the parents from the prefixes on each call.
 */
#include "cards/tags.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "cards/notes/notes.h"
#include "core/files.h"
#include "core/text.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Counts without overlap, since the search goes on two bytes after a hit: "a::b::c" gives 2 and
// "a:::b" gives 1.
int32_t count_separators(std::string_view text) {
  int32_t n = 0;
  for (size_t at = text.find("::"); at != std::string_view::npos; at = text.find("::", at + 2)) ++n;
  return n;
}

// Lower-cased, a parent right before its children.
std::string sort_key(std::string_view name) { return text_path_sort_key(text_lower(name)); }

// Hands out ids, not pointers, so the callers can look each note up afresh while they change the
// Store.
std::vector<std::string> live_note_ids(Store& s) {
  std::vector<std::string> ids;
  for (const json* note : store_list(s, "cardnotes")) ids.push_back(json_get_string(*note, "id"));
  return ids;
}

void write_tags(Store& s, json& note, const std::string& id, const std::vector<std::string>& tags) {
  note_set_tags(note, tags);
  store_touch(s, "cardnotes", id);
}

}  // namespace

std::vector<std::string> tag_parse_list(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ',' || c == ';' || is_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<TagCount> tag_list_with_counts(Store& s) {
  struct Entry {
    std::string name;
    int32_t count = 0;
  };
  std::map<std::string, Entry> by_key;
  for (const json* note : store_list(s, "cardnotes")) {
    // Keys already counted for this note: with "a::b" and "a::c" it adds one to "a", not two.
    std::set<std::string> seen;
    for (const std::string& tag : note_tags(*note)) {
      auto take = [&](std::string prefix) {
        std::string key = text_lower(prefix);
        if (!seen.insert(key).second) return;
        Entry& e = by_key[std::move(key)];
        if (e.name.empty()) e.name = std::move(prefix);
        ++e.count;
      };
      // Takes each proper prefix, then the tag itself: "a::b::c" gives "a", "a::b" and "a::b::c".
      for (size_t at = tag.find("::"); at != std::string::npos; at = tag.find("::", at + 2)) take(tag.substr(0, at));
      take(tag);
    }
  }

  std::vector<std::pair<std::string, TagCount>> keyed;
  keyed.reserve(by_key.size());
  for (auto& [key, e] : by_key) {
    // The map's byte order would put "a-b" between "a" and "a::b", so the entries are sorted again
    // by path key.
    keyed.emplace_back(sort_key(key), TagCount{std::move(e.name), e.count, count_separators(key)});
  }
  // std::string compares bytes as unsigned values, a prefix first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TagCount> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

bool tag_matches(std::string_view tag, std::string_view name) {
  const std::string t = text_lower(tag);
  const std::string n = text_lower(name);
  if (t == n) return true;
  // The name must be followed by "::", so "ab" doesn't lie under "a"; the length test makes sure
  // two more bytes are there.
  return t.size() > n.size() + 1 && t.compare(0, n.size(), n) == 0 && t.compare(n.size(), 2, "::") == 0;
}

int tag_rename(Store& s, std::string_view old_name, std::string_view new_name) {
  const std::string new_trimmed = text_trim(new_name);
  if (text_trim(old_name).empty() || new_trimmed.empty()) return 0;
  int changed = 0;
  for (const std::string& id : live_note_ids(s)) {
    json* note = store_get(s, "cardnotes", id);
    if (!note) continue;
    std::vector<std::string> tags = note_tags(*note);
    bool any = false;
    for (std::string& tag : tags) {
      if (!tag_matches(tag, old_name)) continue;
      // Cuts by the old name's byte length and keeps the rest as spelled: "lang" to "Speech" turns
      // "Lang::fr" into "Speech::fr".
      tag = new_trimmed + tag.substr(old_name.size());
      any = true;
    }
    if (!any) continue;
    write_tags(s, *note, id, tags);
    ++changed;
  }
  return changed;
}

int tag_remove_everywhere(Store& s, std::string_view name) {
  // An empty name would match any tag that begins with "::".
  if (name.empty()) return 0;
  int changed = 0;
  for (const std::string& id : live_note_ids(s)) {
    json* note = store_get(s, "cardnotes", id);
    if (!note) continue;
    std::vector<std::string> tags = note_tags(*note);
    const size_t before = tags.size();
    std::erase_if(tags, [&](const std::string& t) { return tag_matches(t, name); });
    if (tags.size() == before) continue;
    write_tags(s, *note, id, tags);
    ++changed;
  }
  return changed;
}

int tag_add_to_notes(Store& s, const std::vector<std::string>& note_ids, const std::vector<std::string>& tags) {
  int changed = 0;
  for (const std::string& id : note_ids) {
    json* note = store_get(s, "cardnotes", id);
    if (!note) continue;
    std::vector<std::string> list = note_tags(*note);
    const size_t before = list.size();
    list.insert(list.end(), tags.begin(), tags.end());
    // Worked on a copy: a note that gains nothing is left exactly as it was.
    json probe = json::object();
    note_set_tags(probe, list);
    // A list of the old length means nothing was gained, so the note is neither changed nor
    // touched.
    if (probe["tags"].size() == before) continue;
    (*note)["tags"] = std::move(probe["tags"]);
    store_touch(s, "cardnotes", id);
    ++changed;
  }
  return changed;
}

int tag_remove_from_notes(Store& s, const std::vector<std::string>& note_ids, const std::vector<std::string>& tags) {
  std::set<std::string> drop;
  // Lower-cased once here, so each tag of a note costs one set lookup.
  for (const std::string& t : tags) drop.insert(text_lower(t));
  int changed = 0;
  for (const std::string& id : note_ids) {
    json* note = store_get(s, "cardnotes", id);
    if (!note) continue;
    std::vector<std::string> list = note_tags(*note);
    const size_t before = list.size();
    std::erase_if(list, [&](const std::string& t) { return drop.contains(text_lower(t)); });
    if (list.size() == before) continue;
    write_tags(s, *note, id, list);
    ++changed;
  }
  return changed;
}
