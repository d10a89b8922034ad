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
