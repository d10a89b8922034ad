/*
 * Converts a Document to compact JSON and back, and answers two small questions about text.
 * Writing leaves out members that hold their default, and reading fills the same defaults in
 * again, so a default changed on one side must be changed on the other and in the struct. Pages
 * are read before the contents, because contents entries are clamped to the number of pages.
 */
#include "docs/document.h"

#include <algorithm>
#include <cstdint>

#include "core/text.h"

namespace {

void put_text(json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

void put_list(json& j, const char* key, const std::vector<std::string>& list) {
  if (!list.empty()) j[key] = list;
}

// Entries that aren't strings are dropped without a blank in their place: ["a", 5, "b"] gives a,
// b.
std::vector<std::string> strings_of(const json& array) {
  std::vector<std::string> out;
  for (const json& e : array) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

json page_to_json(const DocPage& p) {
  json j = json::object();
  put_text(j, "label", p.label);
  put_text(j, "text", p.text);
  if (!p.rows.empty()) j["rows"] = p.rows;
  if (p.code) j["code"] = true;
  // 1 is also the fallback in page_from_json, so a missing member reads back as 1.
  if (p.first_line != 1) j["first_line"] = p.first_line;
  put_list(j, "preview", p.preview);
  put_list(j, "pictures", p.pictures);
  return j;
}

DocPage page_from_json(const json& j) {
  DocPage p;
  p.label = json_get_string(j, "label");
  p.text = json_get_string(j, "text");
  if (const json* rows = json_find_member(j, "rows"); rows && rows->is_array()) {
    for (const json& r : *rows) {
      if (r.is_array()) p.rows.push_back(strings_of(r));
    }
  }
  p.code = json_get_bool(j, "code", false);
  p.first_line = json_get_int(j, "first_line", 1);
  p.preview = json_get_string_list(j, "preview");
  p.pictures = json_get_string_list(j, "pictures");
  return p;
}

}  // namespace

json doc_to_json(const Document& doc) {
  json j = json::object();
  put_text(j, "name", doc.name);
  put_text(j, "kind", doc.kind);
  put_text(j, "language", doc.language);
  put_text(j, "error", doc.error);
  if (doc.info.is_object() && !doc.info.empty()) j["info"] = doc.info;
  put_list(j, "notes", doc.notes);
  json pages = json::array();
  for (const DocPage& p : doc.pages) pages.push_back(page_to_json(p));
  // Written even when there are no pages, unlike the contents below.
  j["pages"] = std::move(pages);
  if (!doc.toc.empty()) {
    json toc = json::array();
    for (const TocEntry& t : doc.toc) {
      json e = {{"level", t.level}, {"page", t.page}};
      put_text(e, "title", t.title);
      if (t.at != 0) e["at"] = t.at;
      toc.push_back(std::move(e));
    }
    j["toc"] = std::move(toc);
  }
  return j;
}

Document doc_from_json(const json& j) {
  Document doc;
  doc.name = json_get_string(j, "name");
  doc.kind = json_get_string(j, "kind");
  doc.language = json_get_string(j, "language");
  doc.error = json_get_string(j, "error");
  if (const json* info = json_find_member(j, "info"); info && info->is_object()) doc.info = *info;
  doc.notes = json_get_string_list(j, "notes");
  if (const json* pages = json_find_member(j, "pages"); pages && pages->is_array()) {
    doc.pages.reserve(pages->size());
    for (const json& p : *pages) doc.pages.push_back(page_from_json(p));
  }
  if (const json* toc = json_find_member(j, "toc"); toc && toc->is_array()) {
    // With 3 pages an entry for page 7 becomes 2 and one for -1 becomes 0. Without pages every
    // entry gets 0, so a contents entry is no proof that its page exists.
    const int last_page = doc.pages.empty() ? 0 : static_cast<int>(std::min<size_t>(doc.pages.size() - 1, INT32_MAX));
    for (const json& e : *toc) {
      TocEntry t;
      t.level = json_get_int(e, "level", 1);
      t.title = json_get_string(e, "title");
      t.page = std::clamp(json_get_int(e, "page", 0), 0, last_page);
      t.at = json_get_int(e, "at", 0);
      doc.toc.push_back(std::move(t));
    }
  }
  return doc;
}

int document_word_count(const Document& doc) {
  int64_t words = 0;
  for (const DocPage& p : doc.pages) {
    // Starts afresh on each page, so a word broken across two pages counts twice. Table cells in
    // `rows` aren't counted.
    bool in_word = false;
    for (const char ch : p.text) {
      const unsigned char c = static_cast<unsigned char>(ch);
      // Setting bit 0x20 folds capitals onto small letters. Bytes from 0x80 up keep UTF-8 letters
      // inside their word, so "naïve" is one word, while the apostrophe makes "don't" two.
      const bool word_byte = c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      if (word_byte && !in_word) ++words;
      in_word = word_byte;
    }
  }
  return static_cast<int>(std::min<int64_t>(words, INT32_MAX));
}

bool epub_is_picture_marker(std::string_view line) {
  const std::string t = text_trim(line);
  if (t == "[Picture]") return true;
  // The blank after the colon is required, but the name may be empty: "[Picture: ]" passes and
  // "[Picture:a]" doesn't.
  return t.size() > 9 && t.starts_with("[Picture: ") && t.ends_with(']');
}
