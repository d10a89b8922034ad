// A small fixed document (English, Arabic with diacritics, a sheet, an empty
// page and malformed bytes) indexed once; the input is a query in every mode
// and as typed. Hits must name a page of the document, spans lie inside its
// text, and snippets keep their marks paired.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "docs/search.h"

namespace {

const Document& fixture() {
  static const Document doc = [] {
    Document d;
    DocPage p;
    p.text = "The heart has four chambers.\nHeart failure is common; heart rate varies.";
    d.pages.push_back(p);
    p.text = "قال المُدَرِّسُ إنَّ الأَسْئِلَةَ سَهْلَةٌ ١٢٣ Straße café";
    d.pages.push_back(p);
    p.text = "ignored";
    p.rows = {{"Drug", "Dose"}, {"Digoxin", "0.125 mg"}, {}};
    d.pages.push_back(p);
    d.pages.push_back(DocPage{});
    p = DocPage{};
    p.text = std::string("bad \xC3 bytes \xED\xA0\x80 here \x01\x02 heart\x80");
    d.pages.push_back(p);
    return d;
  }();
  return doc;
}

WordIndex& index() {
  static WordIndex ix = [] {
    WordIndex w;
    search_index_add_document(w, "doc", fixture());
    return w;
  }();
  return ix;
}

void check(std::string_view query, int mode) {
  std::string message;
  const std::vector<SearchHit> hits = search_documents(index(), query, mode, 50, message);
  if (!message.empty() && (mode != SEARCH_REGEX || !hits.empty())) std::abort();
  if (hits.size() > 50) std::abort();
  for (const SearchHit& h : hits) {
    if (h.doc_id != "doc" || h.page < 0 || h.page >= static_cast<int32_t>(fixture().pages.size())) std::abort();
    const std::string text = search_page_text(fixture().pages[static_cast<size_t>(h.page)]);
    for (const SearchSpan& s : h.spans) {
      if (s.start < 0 || s.length <= 0 || static_cast<size_t>(s.start) + static_cast<size_t>(s.length) > text.size()) {
        std::abort();
      }
    }
    // About 110 bytes of text, two marks per match and a character cut short.
    if (h.snippet.size() > 400) std::abort();
    int open = 0;
    for (const char c : h.snippet) {
      if (c == '\x01') open += 1;
      if (c == '\x02') open -= 1;
      if (open < 0 || open > 1 || c == '\n') std::abort();
    }
    if (open != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const int mode : {SEARCH_WORDS, SEARCH_PHRASE, SEARCH_TYPO, SEARCH_REGEX}) check(input, mode);
  std::string text;
  const int mode = search_query_mode(input, text);
  if (mode < SEARCH_WORDS || mode > SEARCH_REGEX || text.size() > input.size()) std::abort();
  check(text, mode);
  if (search_index_lookup(index(), input, 5).size() > 5) std::abort();
  return 0;
}
