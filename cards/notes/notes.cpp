/*
 * Reads and writes the fields and tags held inside a note record and finds the cloze numbers in a
 * text. The readers give empty results for a record that is not an object, while the writers turn
 * such a record into one. The cloze scan uses a ClozeIndex built once per text, so nested answers
 * need no new search.
 */
#include "cards/notes/notes.h"

#include "cards/notes/cloze_index.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "core/text.h"

FieldMap note_fields(const json& note) {
  FieldMap fields;
  if (!note.is_object()) return fields;
  for (auto it = note.begin(); it != note.end(); ++it) {
    const std::string& key = it.key();
    // The length test drops a bare "f:", whose name would be empty.
    if (key.size() < 3 || key.compare(0, 2, "f:") != 0 || !it->is_string()) continue;
    fields.emplace(key.substr(2), it->get<std::string>());
  }
  return fields;
}

void note_set_fields(json& note, const FieldMap& fields) {
  if (!note.is_object()) note = json::object();
  // Erasing during the loop would invalidate its iterator, so the keys are gathered first.
  std::vector<std::string> gone;
  for (auto it = note.begin(); it != note.end(); ++it) {
    const std::string& key = it.key();
    if (key.compare(0, 2, "f:") == 0 && !fields.contains(key.substr(2))) gone.push_back(key);
  }
  for (const std::string& key : gone) note.erase(key);
  for (const auto& [name, text] : fields) note["f:" + name] = text;
}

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

void note_set_tags(json& note, const std::vector<std::string>& tags) {
  std::vector<std::pair<std::string, std::string>> kept;  // lower-case key, tag
  for (const std::string& given : tags) {
    // Trimming comes before the replacement, so " a b " becomes "a_b" and not "_a_b_".
    std::string tag = text_trim(given);
    std::replace(tag.begin(), tag.end(), ' ', '_');
    if (tag.empty()) continue;
    std::string key = text_lower(tag);
    if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == key; })) continue;
    kept.emplace_back(std::move(key), std::move(tag));
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& k : kept) out.push_back(std::move(k.second));
  if (!note.is_object()) note = json::object();
  note["tags"] = std::move(out);
}

std::string note_strip_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\x02' && c != '\x03') out.push_back(c);
  }
  return out;
}

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool is_digit(char c) { return c >= '0' && c <= '9'; }


}  // namespace

std::vector<int> note_cloze_numbers(std::string_view s) {
  if (s.size() < 5 || s.find("{{c") == std::string_view::npos) return {};
  const ClozeIndex index(s);
  std::set<int> found;

  // Ranges still to scan: the text, then the answers of the clozes found.
  struct Range {
    size_t p;
    size_t end;
  };
  std::vector<Range> todo{{0, s.size()}};
  while (!todo.empty()) {
    Range& r = todo.back();
    // Stopping here keeps the reads up to s[p + 3] inside the range.
    if (r.p + 4 >= r.end) {
      todo.pop_back();
      continue;
    }
    const size_t p = r.p;
    const size_t end = r.end;
    r.p = p + 1;
    if (s[p] != '{' || s[p + 1] != '{' || s[p + 2] != 'c' || !is_digit(s[p + 3])) continue;
    size_t d = p + 3;
    int number = 0;
    while (d < end && is_digit(s[d])) {
      // Saturating avoids overflow: "12345" runs 1, 12, 123, 1000, 1000 and is then left out as
      // too large.
      number = std::min(number * 10 + (s[d] - '0'), 1000);  // anything above 499 is no card
      ++d;
    }
    if (d + 4 > end || s[d] != ':' || s[d + 1] != ':') continue;
    const size_t content = d + 2;
    const size_t close = index.close_at[content];
    // A closing pair beyond this range belongs to the surrounding text, so the opening is no cloze
    // here.
    if (close == kNone || close + 2 > end) continue;
    if (number >= 1 && number <= 499) found.insert(number);
    const size_t hint = index.colon_at[content];
    const size_t answer_end = hint != kNone && hint + 1 < close ? hint : close;
    // The outer range is moved past the cloze before the push, which may reallocate the vector and
    // leave r dangling. Just the answer is queued, so "{{c1::a {{c2::b}}::h}}" gives 1 and 2,
    // while a cloze inside a hint is not counted.
    r.p = close + 2;
    todo.push_back({content, answer_end});  // r is not used after this
  }
  return {found.begin(), found.end()};
}
