/*
 * Checks how a typed query is split into mode and text, how search_documents answers it over a
 * WordIndex, and how near spellings are looked up. Documents enter an index under an id through
 * search_index_add_document; a search then gives ranked hits, each with its page, score, byte
 * spans and a snippet that puts \x01 and \x02 around matches. SearchFixture builds a fresh index
 * of one three-page book for each test that uses it, so pages added in one test don't reach
 * another. The expected counts depend on the exact words of the shared page texts.
 */
#include "docs/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

TEST(SearchQueryMode, Table) {
  struct Case {
    const char* query;
    int mode;
    const char* text;
  };
  // Outer blanks go first, then the form is recognised. So "re: x " loses its last blank but keeps
  // the one after the colon, which belongs to the pattern. A lone slash or quote can't both open
  // and close, and stays a word query, as does a quoted text with another quote inside. Prefixes
  // are case-sensitive: RE:x is plain words.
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
    // Starts non-empty so that the rows expecting "" prove the function overwrites the text
    // instead of leaving it alone.
    std::string text = "left over";
    EXPECT_EQ(search_query_mode(c.query, text), c.mode) << c.query;
    EXPECT_EQ(text, c.text) << c.query;
  }
}

namespace {

// The words a hit's spans cover in its page text.
std::vector<std::string> span_texts(const std::string& text, const SearchHit& hit) {
  std::vector<std::string> out;
  // Spans count bytes, as substr does, so they also cut UTF-8 text correctly without counting
  // characters.
  for (const SearchSpan& s : hit.spans) out.push_back(text.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.length)));
  return out;
}

DocPage page_of(std::string text) {
  DocPage p;
  p.text = std::move(text);
  return p;
}

// Has "heart" twice where kOutput has it once, which the ranking tests rely on, and a line break
// that snippets must not show.
const std::string kHeart = "The heart has four chambers. Heart failure is common.\nValves keep blood moving.";
const std::string kOutput = "Cardiac output depends on the heart rate and the stroke volume of each beat.";
// "The teacher said the questions are easy", with diacritics and hamza forms.
const std::string kArabic = "قال المُدَرِّسُ إنَّ الأَسْئِلَةَ سَهْلَةٌ";

struct SearchFixture : ::testing::Test {
  WordIndex index;
  Document book;
  SearchFixture() {
    book.pages = {page_of(kHeart), page_of(kOutput), page_of(kArabic)};
    search_index_add_document(index, "book", book);
  }
  // For queries that must run without a message; tests that expect one call search_documents
  // themselves. The default maximum is far above the number of pages, so it cuts nothing unless a
  // test passes its own.
  std::vector<SearchHit> run(const std::string& query, int mode, int max = 100) {
    std::string message;
    std::vector<SearchHit> hits = search_documents(index, query, mode, max, message);
    EXPECT_EQ(message, "") << query;
    return hits;
  }
};

}  // namespace

TEST_F(SearchFixture, WordsPrefixesAndRanking) {
  std::vector<SearchHit> hits = run("HEART", SEARCH_WORDS);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].doc_id, "book");
  EXPECT_EQ(hits[0].page, 0);  // two occurrences rank above one
  EXPECT_EQ(hits[1].page, 1);
  EXPECT_GT(hits[0].score, hits[1].score);
  // Spans keep the page's own letter case and order, whatever the query's case was.
  EXPECT_EQ(span_texts(kHeart, hits[0]), (std::vector<std::string>{"heart", "Heart"}));
  EXPECT_EQ(hits[0].snippet.substr(0, 46), "The \x01heart\x02 has four chambers. \x01Heart\x02 failure");
  EXPECT_EQ(hits[0].snippet.find('\n'), std::string::npos);

  hits = run("heart valves", SEARCH_WORDS);  // every word on the page
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(span_texts(kHeart, hits[0]), (std::vector<std::string>{"heart", "Heart", "Valves"}));

  // A trailing * matches by prefix. Both prefixes must be on the page, and the spans follow the
  // text, not the query: "heart" comes before "chambers".
  hits = run("cham* hea*", SEARCH_WORDS);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(span_texts(kHeart, hits[0]), (std::vector<std::string>{"heart", "chambers", "Heart"}));

  EXPECT_EQ(run("heart", SEARCH_WORDS, 1).size(), 1u);
  EXPECT_TRUE(run("heart liver", SEARCH_WORDS).empty());
  EXPECT_TRUE(run("  ", SEARCH_WORDS).empty());
  EXPECT_TRUE(run("*", SEARCH_WORDS).empty());
  // Query syntax in the text is only words.
  EXPECT_TRUE(run("heart\" OR \"rate", SEARCH_WORDS).size() == 0);
  // AND is searched as the word "and", which page 1 has along with "heart" and "rate". In the
  // lines around it "or" and "near" are on no page, so nothing is found.
  EXPECT_EQ(run("heart\" AND (rate", SEARCH_WORDS).size(), 1u);
  EXPECT_EQ(run("NEAR(heart rate)", SEARCH_WORDS).size(), 0u);
}

TEST_F(SearchFixture, PhraseAndTypo) {
  std::vector<SearchHit> hits = run("heart failure", SEARCH_PHRASE);
  ASSERT_EQ(hits.size(), 1u);
  // A phrase gives one span including the blank between its words, where word mode would give two.
  EXPECT_EQ(span_texts(kHeart, hits[0]), (std::vector<std::string>{"Heart failure"}));
  EXPECT_NE(hits[0].snippet.find("\x01Heart failure\x02"), std::string::npos);
  EXPECT_TRUE(run("failure heart", SEARCH_PHRASE).empty());
  // Both words are on page 0 but not next to each other.
  EXPECT_TRUE(run("heart chambers", SEARCH_PHRASE).empty());

  // Each word is one edit from a word on page 1: "hart" gains an e to become "heart", "rat" gains
  // one to become "rate". Page 0 has "heart" but no match for "rat", and all words must match.
  hits = run("hart rat", SEARCH_TYPO);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].page, 1);
  EXPECT_EQ(span_texts(kOutput, hits[0]), (std::vector<std::string>{"heart", "rate"}));
  // The same query as plain words finds nothing, so the hit above came from typo matching.
  EXPECT_TRUE(run("hart rat", SEARCH_WORDS).empty());
}

TEST_F(SearchFixture, ArabicFoundThroughFolding) {
  // Plain spelling: no diacritics, yeh for yeh with hamza, heh for teh marbuta.
  for (const int mode : {SEARCH_WORDS, SEARCH_PHRASE}) {
    const std::vector<SearchHit> hits = run("الاسيله سهله", mode);
    ASSERT_EQ(hits.size(), 1u) << mode;
    EXPECT_EQ(hits[0].page, 2);
    const std::vector<std::string> words = span_texts(kArabic, hits[0]);
    // The spans point into the original spelling with its diacritics, although the query matched a
    // folded form: two spans in word mode, one across the blank in phrase mode.
    if (mode == SEARCH_WORDS) {
      EXPECT_EQ(words, (std::vector<std::string>{"الأَسْئِلَةَ", "سَهْلَةٌ"}));
    } else {
      EXPECT_EQ(words, (std::vector<std::string>{"الأَسْئِلَةَ سَهْلَةٌ"}));
    }
  }
  // The page has this word with a hamza and diacritics; both are folded away before comparing.
  EXPECT_EQ(run("ان", SEARCH_WORDS).size(), 1u);
}

TEST_F(SearchFixture, RegularExpressions) {
  std::vector<SearchHit> hits = run("[Hh]eart", SEARCH_REGEX);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].page, 0);  // ranked by the number of matches
  // For a regex the score is the plain number of matches on the page.
  EXPECT_EQ(hits[0].score, 2);
  EXPECT_EQ(span_texts(kHeart, hits[0]), (std::vector<std::string>{"heart", "Heart"}));
  EXPECT_EQ(hits[0].snippet.substr(0, 11), "The \x01heart\x02");

  // Empty matches move on and are no spans.
  hits = run("o*", SEARCH_REGEX);
  ASSERT_EQ(hits.size(), 2u);
  for (const SearchHit& h : hits) {
    for (const SearchSpan& s : h.spans) EXPECT_GT(s.length, 0);
  }
  // This pattern matches the empty string everywhere, but a page with nothing except empty matches
  // is no hit.
  EXPECT_TRUE(run("x*", SEARCH_REGEX).empty());
  EXPECT_EQ(run(" ", SEARCH_REGEX).size(), 3u);  // blanks are what a regex looks for
  // Over the original text: a diacritic is a character of its own.
  EXPECT_EQ(run("سَهْلَة", SEARCH_REGEX).size(), 1u);
  EXPECT_TRUE(run("سهلة", SEARCH_REGEX).empty());

  // Matches inside malformed bytes keep the snippet to the text.
  Document broken;
  broken.pages = {page_of("x\x80\x80y")};
  // A separate index, so that the any-byte pattern below doesn't also match the book's pages.
  WordIndex alone;
  search_index_add_document(alone, "broken", broken);
  std::string message;
  hits = search_documents(alone, "\\C", SEARCH_REGEX, 10, message);  // any byte
  ASSERT_EQ(hits.size(), 1u);
  // One span per byte: x, the two malformed bytes and y.
  EXPECT_EQ(hits[0].spans.size(), 4u);
  // At most the four bytes of text plus two mark bytes for each of the four matches, 12 in all.
  EXPECT_LE(hits[0].snippet.size(), 4u + 2 * 4);

  struct Bad {
    const char* pattern;
    const char* message;
  };
  // The first two patterns are malformed. The last two are well formed, but their counts multiply:
  // 100 * 100 * 100 asks for a million copies of a, and 50 * 200 for ten thousand of \pL.
  for (const Bad& b : {Bad{"(heart", "That isn't a valid regular expression."},
                       Bad{"a**+[", "That isn't a valid regular expression."},
                       Bad{"((a{100}){100}){100}", "That regular expression is too complicated to run."},
                       Bad{"(\\pL{50}){200}", "That regular expression is too complicated to run."}}) {
    // Declared inside the loop so that a message from one pattern can't satisfy the check of the
    // next.
    std::string message;
    EXPECT_TRUE(search_documents(index, b.pattern, SEARCH_REGEX, 10, message).empty()) << b.pattern;
    EXPECT_EQ(message, b.message) << b.pattern;
  }
}

// Thousands of pages are matched in slices on several threads: the ranking
// is the same as one pass over them (most matches first, then page order).
TEST(SearchRegex, ManyPagesKeepTheirOrder) {
  Document many;
  for (int i = 0; i < 5000; ++i) {
    std::string text = "page " + std::to_string(i);
    // Page i gets i % 3 matches: page 5 reads "page 5 x0 x1", page 4 has x0 alone and page 3 has
    // none.
    for (int k = 0; k < i % 3; ++k) text += " x" + std::to_string(k);
    many.pages.push_back(page_of(text));
  }
  WordIndex index;
  search_index_add_document(index, "many", many);
  std::string message;
  const std::vector<SearchHit> hits = search_documents(index, "x[0-9]", SEARCH_REGEX, 5000, message);
  ASSERT_EQ(hits.size(), 3333u);  // every page but those with i % 3 == 0
  std::vector<int32_t> want;
  // Pages with two matches come first (2, 5, 8 and so on), then those with one (1, 4, 7), each
  // group in page order.
  for (int i = 2; i < 5000; i += 3) want.push_back(i);
  for (int i = 1; i < 5000; i += 3) want.push_back(i);
  std::vector<int32_t> got;
  for (const SearchHit& h : hits) got.push_back(h.page);
  EXPECT_EQ(got, want);
  EXPECT_EQ(hits.front().snippet.find("\x01x0\x02"), hits.front().snippet.find('\x01'));
  // Cut to the maximum after ranking.
  EXPECT_EQ(search_documents(index, "x[0-9]", SEARCH_REGEX, 10, message).back().page, 29);
}

TEST_F(SearchFixture, SnippetsAreCutOnCharacters) {
  std::string text;
  // Each round adds nine bytes, four two-byte letters and a blank, so 270 bytes stand on either
  // side of the word and the snippet has to be cut at both ends.
  for (int i = 0; i < 30; ++i) text += "كلمة ";
  text += "النهاية ";
  for (int i = 0; i < 30; ++i) text += "كلمة ";
  Document d;
  d.pages = {page_of(text)};
  search_index_add_document(index, "long", d);
  const std::vector<SearchHit> hits = run("النهاية", SEARCH_WORDS);
  ASSERT_EQ(hits.size(), 1u);
  const std::string& s = hits[0].snippet;
  // The size includes the two mark bytes.
  EXPECT_LE(s.size(), 112u);
  EXPECT_GE(s.size(), 100u);
  EXPECT_NE(s.find("\x01النهاية\x02"), std::string::npos);
  std::string plain;
  for (const char c : s) {
    if (c != '\x01' && c != '\x02') plain += c;
  }
  // A cut inside a two-byte letter would leave half a character and fail here.
  EXPECT_TRUE(utf8_is_valid(plain));
  // Without its marks the snippet is an unbroken piece of the page, with no dots or other text
  // added at the cuts.
  EXPECT_NE(text.find(plain), std::string::npos);
}

TEST_F(SearchFixture, SheetsAreIndexedAsRows) {
  Document sheet;
  DocPage p;
  // When a page has rows, its text isn't searched; the word "hidden" proves it below.
  p.text = "hidden summary";
  p.rows = {{"Drug", "Dose"}, {"Digoxin", "0.125 mg"}};
  sheet.pages = {p};
  search_index_add_document(index, "sheet", sheet);
  EXPECT_EQ(search_page_text(p), "Drug | Dose\nDigoxin | 0.125 mg");
  EXPECT_TRUE(run("hidden", SEARCH_WORDS).empty());
  const std::vector<SearchHit> hits = run("digoxin mg", SEARCH_WORDS);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].doc_id, "sheet");
  // Spans refer to the joined text from search_page_text, so they must be cut from that and not
  // from p.text.
  EXPECT_EQ(span_texts(search_page_text(p), hits[0]), (std::vector<std::string>{"Digoxin", "mg"}));
  // The literal is split after \x01 because D is a hex digit and would be read as part of the
  // escape. The row break shows as a blank.
  EXPECT_EQ(hits[0].snippet, "Drug | Dose \x01" "Digoxin\x02 | 0.125 \x01mg\x02");
  // The regex runs over the same joined text, where a line break separates the rows.
  EXPECT_EQ(run("Dose\\nDig", SEARCH_REGEX).size(), 1u);
}

TEST_F(SearchFixture, AddingAgainReplacesThePages) {
  Document other;
  other.pages = {page_of("The heart again"), page_of("heart and liver")};
  search_index_add_document(index, "other", other);
  EXPECT_EQ(run("heart", SEARCH_WORDS).size(), 4u);

  Document changed;
  changed.pages = {page_of("liver only")};
  // The same id with fewer pages: the old second page must go as well, not just the one with a new
  // text in its place.
  search_index_add_document(index, "other", changed);
  std::vector<SearchHit> hits = run("heart", SEARCH_WORDS);
  ASSERT_EQ(hits.size(), 2u);
  for (const SearchHit& h : hits) EXPECT_EQ(h.doc_id, "book");
  hits = run("liver", SEARCH_WORDS);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].doc_id, "other");
  EXPECT_EQ(hits[0].page, 0);
  // The old page "heart and liver" would match here, so the text that regexes search was replaced
  // too.
  EXPECT_EQ(run("heart.*liver", SEARCH_REGEX).size(), 0u);
  // The old words left the vocabulary too.
  EXPECT_TRUE(search_index_lookup(index, "again", 5).empty());
  // A lookup leaves out the word itself, so this spelling, one edit away, is what would bring
  // "again" back if it were still held.
  EXPECT_EQ(search_index_lookup(index, "agai", 5), std::vector<std::string>{});
}

TEST(SearchIndexLookup, NearestFirstThenAlphabetical) {
  WordIndex index;
  EXPECT_TRUE(search_index_lookup(index, "heart", 5).empty());  // nothing indexed
  Document d;
  d.pages = {page_of("heart hearth heard hear beard hears heartbeat"),
             page_of("chamber chambers champers chamfered")};
  search_index_add_document(index, "d", d);
  struct Case {
    const char* word;
    int n;
    std::vector<std::string> near;
  };
  // Results go by number of edits, then by alphabet. For "chamberz", "chamber" and "chambers" are
  // one edit away, "champers" two (b to p, z to s), and "chamfered" is too far. Blanks, case and
  // accents are folded first, so " HÉART " equals "heart" and gives the first two of that word's
  // four neighbours.
  const Case cases[] = {
      {"heart", 10, {"hear", "heard", "hears", "hearth"}},  // not itself, nor beard (2) or heartbeat (+4 bytes)
      {" HÉART ", 2, {"hear", "heard"}},
      {"chamberz", 10, {"chamber", "chambers", "champers"}},  // 8 bytes: up to 2 edits
      {"xyz", 10, {}},
      {"", 10, {}},
      {"heart", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search_index_lookup(index, c.word, c.n), c.near) << c.word;
}
