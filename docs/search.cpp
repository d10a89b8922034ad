#include "docs/search.h"

#include <algorithm>

#include "core/text.h"

int search_query_mode(std::string_view query, std::string& text) {
  const std::string q = text_trim(query);
  if (q.rfind("re:", 0) == 0 || q.rfind("regex:", 0) == 0) {
    text = q.substr(q.find(':') + 1);
    return SEARCH_REGEX;
  }
  if (q.size() >= 2 && q.front() == '/' && q.back() == '/') {
    text = q.substr(1, q.size() - 2);
    return SEARCH_REGEX;
  }
  if (q.size() >= 2 && q.front() == '"' && q.back() == '"' && std::count(q.begin(), q.end(), '"') == 2) {
    text = q.substr(1, q.size() - 2);
    return SEARCH_PHRASE;
  }
  if (!q.empty() && q.front() == '~') {
    text = text_trim(std::string_view(q).substr(1));
    return SEARCH_TYPO;
  }
  text = q;
  return SEARCH_WORDS;
}
