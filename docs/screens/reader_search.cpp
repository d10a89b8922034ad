// Search in the open document: hits sorted by page, the words the views mark,
// the "Did you mean" suggestion and stepping through the hits.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "docs/screens/reader.h"

namespace {

constexpr int kMaxHits = 2000;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// What the page and text views mark for a query: a phrase whole, no words for
// a regular expression, else the pieces between blanks, tabs, quotes, stars
// and tildes.
std::vector<std::string> search_highlight_words(std::string_view query) {
  std::string text;
  const int mode = search_query_mode(query, text);
  std::vector<std::string> words;
  if (mode == SEARCH_REGEX) return words;
  if (mode == SEARCH_PHRASE) {
    const std::string_view phrase = text_trim_view(text);
    if (!phrase.empty()) words.emplace_back(phrase);
    return words;
  }
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && std::string_view(" \t\"*~").find(text[i]) == std::string_view::npos) continue;
    if (i > start) words.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

}  // namespace

void reader_search(DocsScreenState& s, std::string_view query) {
  s.search_query = std::string(text_trim_view(query));
  s.search_hits.clear();
  s.search_current = -1;
  s.search_words.clear();
  s.search_suggestion.clear();
  s.search_error.clear();
  if (s.search_query.empty()) return;

  std::string text;
  const int mode = search_query_mode(s.search_query, text);
  s.search_hits = search_documents(s.index, text, mode, kMaxHits, s.search_error);
  std::sort(s.search_hits.begin(), s.search_hits.end(),
            [](const SearchHit& a, const SearchHit& b) { return a.page < b.page; });
  s.search_words = search_highlight_words(s.search_query);

  if (s.search_hits.empty()) {
    if (mode == SEARCH_REGEX || !s.search_error.empty()) return;
    std::string joined;
    for (const std::string& word : s.search_words) {
      const std::vector<std::string> near = search_index_lookup(s.index, word, 1);
      if (!joined.empty()) joined += ' ';
      joined += near.empty() ? word : near.front();
    }
    if (!joined.empty() && ascii_lower(joined) != ascii_lower(text)) s.search_suggestion = joined;
    return;
  }

  int32_t chosen = 0;
  for (size_t i = 0; i < s.search_hits.size(); ++i) {
    if (s.search_hits[i].page >= s.page) {
      chosen = static_cast<int32_t>(i);
      break;
    }
  }
  s.search_current = chosen;
  reader_go_to_page(s, s.search_hits[static_cast<size_t>(chosen)].page);
}

void reader_select_hit(DocsScreenState& s, int32_t index) {
  const int32_t n = static_cast<int32_t>(s.search_hits.size());
  if (n == 0) return;
  const int32_t m = ((index % n) + n) % n;
  s.search_current = m;
  reader_go_to_page(s, s.search_hits[static_cast<size_t>(m)].page);
}
