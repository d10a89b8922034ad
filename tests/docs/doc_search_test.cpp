#include "docs/search.h"

#include <gtest/gtest.h>

#include <string>

TEST(SearchQueryMode, Table) {
  struct Case {
    const char* query;
    int mode;
    const char* text;
  };
  const Case cases[] = {
      {"heart valve", SEARCH_WORDS, "heart valve"},
      {"  heart  ", SEARCH_WORDS, "heart"},
      {"", SEARCH_WORDS, ""},
      {"re:h.art", SEARCH_REGEX, "h.art"},
      {"  regex:a:b ", SEARCH_REGEX, "a:b"},
      {"re: x ", SEARCH_REGEX, " x"},
      {"/ab+c/", SEARCH_REGEX, "ab+c"},
      {"//", SEARCH_REGEX, ""},
      {"/", SEARCH_WORDS, "/"},
      {"RE:x", SEARCH_WORDS, "RE:x"},
      {"\"heart failure\"", SEARCH_PHRASE, "heart failure"},
      {"\"\"", SEARCH_PHRASE, ""},
      {"\"a \" b\"", SEARCH_WORDS, "\"a \" b\""},
      {"\"open", SEARCH_WORDS, "\"open"},
      {"\"", SEARCH_WORDS, "\""},
      {"~  hart  ", SEARCH_TYPO, "hart"},
      {"~", SEARCH_TYPO, ""},
      {"a ~b", SEARCH_WORDS, "a ~b"},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(search_query_mode(c.query, text), c.mode) << c.query;
    EXPECT_EQ(text, c.text) << c.query;
  }
}
