/*
 * Keeps attachments inside the records themselves, as a "links" array, and a course's syllabus as
 * a single object of the same shape. Reading both goes through one check that passes over anything
 * without a ref, so damaged elements stay in the record but aren't shown. Changes are made
 * directly on the live record, and store_touch follows each of them. The last part needs no Store:
 * it splits a text into lines, keeps those with a list or heading mark, and cleans them into
 * distinct titles.
 */
#include "plan/links.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "core/text.h"

namespace {

// A "links" element or a syllabus as a Link, when it is an object with a ref.
bool link_from_json(const json& value, Link& out) {
  if (!value.is_object()) return false;
  out.ref = json_get_string(value, "ref");
  if (out.ref.empty()) return false;
  // A link without a kind is read as a file.
  out.kind = json_get_string(value, "kind", "file");
  out.label = json_get_string(value, "label");
  return true;
}

// The name of a live record, or the deletion text.
std::string record_name(Store& s, std::string_view collection, const std::string& id, const char* key,
                        const char* deleted) {
  const json* record = store_get(s, collection, id);
  return record ? json_get_string(*record, key) : std::string(deleted);
}

std::string file_name_part(std::string_view path) {
  // Cuts at the last separator of either sort, so "a\b/c.pdf" gives "c.pdf"; a path without one is
  // returned whole.
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text_lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::vector<Link> task_links_read(const json& record) {
  std::vector<Link> out;
  const json* links = record.is_object() ? json_find_member(record, "links") : nullptr;
  if (!links || !links->is_array()) return out;
  for (const json& element : *links) {
    Link link;
    if (link_from_json(element, link)) out.push_back(std::move(link));
  }
  return out;
}

json task_link_to_json(const Link& link) {
  json out = json::object();
  out["kind"] = link.kind;
  out["ref"] = link.ref;
  out["label"] = link.label;
  return out;
}

bool task_link_add(Store& s, std::string_view collection, std::string_view id, const Link& link) {
  json* record = store_get(s, collection, id);
  if (!record || text_trim(link.ref).empty()) return false;
  // Creates a missing member as null, which the next line turns into an array. A fresh array holds
  // no duplicate and isn't full, so a refusal further down still leaves the record unchanged.
  json& links = (*record)["links"];
  if (!links.is_array()) links = json::array();
  for (const json& element : links) {
    if (element.is_object() && json_get_string(element, "kind") == link.kind && json_get_string(element, "ref") == link.ref)
      return false;
  }
  // Checked before the append, so the 50th link is accepted and the 51st refused.
  if (links.size() >= kTaskLinksMax) return false;
  links.push_back(task_link_to_json(link));
  store_touch(s, collection, id);
  return true;
}

const char* task_link_attach(Store& s, std::string_view collection, std::string_view id, const Link& link) {
  return task_link_add(s, collection, id, link) ? "Attached." : "Already attached.";
}

bool task_link_remove(Store& s, std::string_view collection, std::string_view id, uint64_t index) {
  json* record = store_get(s, collection, id);
  if (!record) return false;
  // Tested before the [] access, which would otherwise add an empty "links" member to the record.
  if (!record->is_object() || !record->contains("links")) return false;
  json* links = &(*record)["links"];
  if (!links->is_array()) return false;
  // The index counts the links task_links_read shows; skipped elements stay.
  uint64_t shown = 0;
  for (size_t i = 0; i < links->size(); ++i) {
    Link link;
    if (!link_from_json((*links)[i], link)) continue;
    // For an array of one element without a ref, then A and B, index 1 means B: the first is
    // skipped uncounted, A counts as 0, and B at position 2 is erased.
    if (shown++ != index) continue;
    links->erase(links->begin() + static_cast<std::ptrdiff_t>(i));
    store_touch(s, collection, id);
    return true;
  }
  return false;
}

std::string task_link_label(Store& s, const Link& link) {
  std::string label = link.label;
  // Without a label the target's name is looked up at each call, so a renamed deck, quiz or note
  // shows its new name.
  if (label.empty()) {
    if (link.kind == "deck") label = record_name(s, "decks", link.ref, "name", "(deleted deck)");
    else if (link.kind == "bank") label = record_name(s, "banks", link.ref, "name", "(deleted quiz)");
    else if (link.kind == "material") label = record_name(s, "notes", link.ref, "title", "(deleted note)");
    else if (link.kind == "file") label = file_name_part(link.ref);
    else label = link.ref;
  }
  const char* word = link.kind == "url"        ? "Web"
                     : link.kind == "deck"     ? "Flashcards"
                     : link.kind == "bank"     ? "Quiz"
                     : link.kind == "material" ? "Note"
                                               : "File";
  return std::string(word) + ": " + label;
}

bool task_link_target_missing(Store& s, const Link& link) {
  if (link.kind == "material") return !store_get(s, "notes", link.ref);
  if (link.kind == "deck") return !store_get(s, "decks", link.ref);
  if (link.kind == "bank") return !store_get(s, "banks", link.ref);
  if (link.kind == "file") {
    std::error_code ec;
    // The error_code form reports failure instead of throwing; a path that can't be examined
    // counts as missing.
    return !std::filesystem::exists(std::filesystem::path(link.ref), ec) || ec;
  }
  // Web addresses and unknown kinds are never reported missing, since nothing is looked up for
  // them.
  return false;
}

bool task_link_can_open(const Link& link) {
  if (link.kind == "file") return !link.ref.empty();
  if (link.kind == "url") return starts_with_nocase(link.ref, "http://") || starts_with_nocase(link.ref, "https://");
  return false;
}

Link task_syllabus_read(const json& course) {
  Link link;
  const json* syllabus = course.is_object() ? json_find_member(course, "syllabus") : nullptr;
  if (!syllabus || !link_from_json(*syllabus, link)) return {};
  return link;
}

void task_syllabus_set(Store& s, std::string_view course_id, const Link& link) {
  json* course = store_get(s, "subjects", course_id);
  if (!course) return;
  if (link.ref.empty()) course->erase("syllabus");
  else (*course)["syllabus"] = task_link_to_json(link);
  store_touch(s, "subjects", course_id);
}

namespace {

constexpr size_t kTopicLinesMax = 300;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The content after the line's list marker or heading mark; false when the
// line has none.
bool topic_content(std::string_view s, std::string_view& content) {
  // Reads the first character unchecked, so the line must not be empty; plan_topic_lines skips
  // blank lines beforehand.
  if (s[0] == '#') {
    size_t n = 0;
    while (n < s.size() && s[n] == '#') ++n;
    // The space is required, so "#tag" isn't taken as a heading while "## Waves" is.
    if (n < s.size() && s[n] == ' ') {
      content = s.substr(n);
      return true;
    }
  }
  if ((s[0] == '-' || s[0] == '*' || s[0] == '+') && s.size() >= 2 && s[1] == ' ') {
    content = s.substr(2);
    return true;
  }
  // Each of these bullets takes three bytes in UTF-8, hence the cut at 3; no space needs to
  // follow.
  for (std::string_view sign : {"\u2022", "\u25AA", "\u25E6"}) {
    if (s.size() >= 3 && s.starts_with(sign)) {
      content = s.substr(3);
      return true;
    }
  }
  // Takes at most three digits or dots, then looks at what follows. "1) Waves" stops at the
  // bracket and is cut after it; "1.2 Waves" and "12. Waves" use all three and are cut at the
  // space. "2024 plan" has a fourth digit there, so it isn't a list line.
  if (is_digit(s[0]) || s[0] == '.') {
    size_t n = 0;
    while (n < s.size() && n < 3 && (is_digit(s[n]) || s[n] == '.')) ++n;
    if (n < s.size() && (s[n] == '.' || s[n] == ')')) {
      content = s.substr(n + 1);
      return true;
    }
    if (is_digit(s[0]) && n < s.size() && s[n] == ' ' && n + 1 < s.size()) {
      content = s.substr(n);
      return true;
    }
  }
  if (s.size() >= 3 && is_ascii_letter(s[0]) && s[1] == ')') {
    content = s.substr(2);
    return true;
  }
  return false;
}

std::string clean_topic(std::string_view content) {
  std::string t = text_trim(content);
  // Bold marks go first so that a colon inside them becomes the last character: "**Optics:**"
  // turns into "Optics:" and then "Optics".
  for (size_t at; (at = t.find("**")) != std::string::npos;) t.erase(at, 2);
  t = text_trim(t);
  while (!t.empty() && (t.back() == ':' || t.back() == '.')) t.pop_back();
  return t;
}

}  // namespace

std::vector<std::string> plan_topic_lines(std::string_view text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  size_t from = 0;
  // The last line sets from to one past the size, which ends the loop; the 300 limit counts kept
  // titles, not lines read.
  while (from <= text.size() && out.size() < kTopicLinesMax) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    std::string s = text_trim(line);
    if (s.empty()) continue;
    s = text_ascii_digits(s);
    std::string_view content;
    // content is a view into s, so s must stay unchanged until clean_topic has copied the text.
    if (!topic_content(s, content)) continue;
    std::string title = clean_topic(content);
    // Sizes are in bytes, so an accented letter in UTF-8 counts as more than one.
    if (title.size() < 3 || title.size() > 160) continue;
    // Titles that differ only in case count as one, and the first spelling is kept, in the order
    // of the text.
    if (seen.insert(text_lower(title)).second) out.push_back(std::move(title));
  }
  return out;
}
