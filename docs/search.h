// The document search: query modes, the word index of one document or of
// many (SQLite FTS5 in memory, folded words), ranked hits with spans and
// snippets, and the near words of the index. A WordIndex is used by one thread
// at a time; the reader searches on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docs/document.h"

enum SearchMode { SEARCH_WORDS = 0, SEARCH_PHRASE = 1, SEARCH_TYPO = 2, SEARCH_REGEX = 3 };

// The mode of a typed query and its text without the mode's marks:
// "re:x", "regex:x" and "/x/" are regular expressions, "\"a b\"" a phrase,
// "~x" words with typos; anything else words (the trimmed query).
int search_query_mode(std::string_view query, std::string& text);

struct sqlite3;

struct SearchDbClose {
  void operator()(sqlite3* db) const;
};

// One indexed page: its text as searched (a sheet's rows joined).
struct SearchPage {
  std::string doc_id;
  int32_t page = 0;
  std::string text;
  std::vector<uint32_t> word_starts, word_ends;  // byte range of each indexed word, in order
  bool live = false;  // false once its document was indexed again or removed
};

struct WordIndex {
  std::unique_ptr<sqlite3, SearchDbClose> db;  // opened by the first add
  std::vector<SearchPage> pages;               // FTS rowid - 1
  std::unordered_map<std::string, std::vector<int64_t>> rows_of;  // document id -> rowids
  std::vector<std::string> vocabulary;  // folded words, read again after an add
  bool vocabulary_stale = true;
};

struct SearchSpan {
  int32_t start = 0;  // byte offset in the page text
  int32_t length = 0;
};

struct SearchHit {
  std::string doc_id;
  int32_t page = 0;  // zero-based
  std::vector<SearchSpan> spans;  // one per match, in text order
  double score = 0;               // higher is better
  std::string snippet;            // matches between the bytes 0x01 and 0x02
};

// The text a page is searched in: its text, or for a sheet its rows (cells
// joined by " | ", rows by "\n").
std::string search_page_text(const DocPage& page);

// (Re)indexes every page of the document under the id; the id's earlier pages
// are dropped.
void search_index_add_document(WordIndex& index, const std::string& id, const Document& doc);
// Drops the id's pages from the index.
void search_index_remove_document(WordIndex& index, const std::string& id);

// Hits ranked best first, at most max_hits. Words: every word on the page
// ("word*" a prefix); phrase: the words in sequence; typo: each word or a
// near word of the index; regex: RE2 over the page text, ranked by matches.
// A failure gives no hits and a message; an empty query gives neither.
std::vector<SearchHit> search_documents(WordIndex& index, std::string_view query, int mode, int max_hits,
                                        std::string& message);

// Up to n words of the index near the folded word (not the word itself):
// edit distance at most 1 for a word under 7 bytes, else 2, length within 3
// bytes; nearest first, then alphabetical.
std::vector<std::string> search_index_lookup(WordIndex& index, std::string_view word, int n);
