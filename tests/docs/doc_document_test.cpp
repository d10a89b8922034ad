/*
 * Checks the JSON form of a Document, its word count and the recognition of picture marker lines.
 * A Document goes through doc_to_json, is dumped to text, parsed again and handed to
 * doc_from_json, and the result is compared with the start. Malformed JSON takes the second half
 * of that path alone, where bad values must turn into defaults instead of failing. The word and
 * marker tests are plain tables of inputs and expected answers.
 */
#include "docs/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets the fields to values other than their defaults, since a default is left out of the JSON and
// would come back even if it were never written. The empty strings inside lists and the blank
// third page are there because dropping them would shift the positions of what follows.
Document sample_document() {
  Document d;
  d.name = "notes.epub";
  d.kind = "EPUB book";
  d.language = "cpp";
  d.info = {{"size", 1234}, {"bookmarks", true}};
  d.notes = {"Two pictures were left out.", ""};
  d.error = "";
  DocPage p1;
  p1.label = "Chapter 1";
  p1.text = "Hello\n[Picture: a.png]";
  p1.pictures = {"OEBPS/a.png", ""};
  DocPage p2;
  p2.label = "Lines 61-120";
  p2.text = "int x;";
  p2.code = true;
  p2.first_line = 61;
  p2.rows = {{"Name", "Dose"}, {"Aspirin", ""}};
  p2.preview = {"+--+", "|  |"};
  d.pages = {p1, p2, DocPage{}};
  d.toc = {{1, "Start", 0, 0}, {2, "Code", 1, 64}};
  return d;
}

}  // namespace

TEST(DocJson, RoundTripKeepsEveryField) {
  const Document d = sample_document();
  // Going through compact text, not just the json value, also tests that strings with line breaks
  // survive dumping and parsing.
  const Document back = doc_from_json(json_parse_safe(json_dump(doc_to_json(d), -1)));
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.kind, d.kind);
  EXPECT_EQ(back.language, d.language);
  EXPECT_EQ(back.info, d.info);
  EXPECT_EQ(back.notes, d.notes);
  ASSERT_EQ(back.pages.size(), 3u);
  EXPECT_EQ(back.pages[0].label, "Chapter 1");
  EXPECT_EQ(back.pages[0].text, d.pages[0].text);
  EXPECT_EQ(back.pages[0].pictures, d.pages[0].pictures);
  EXPECT_FALSE(back.pages[0].code);
  EXPECT_EQ(back.pages[0].first_line, 1);
  EXPECT_TRUE(back.pages[1].code);
  EXPECT_EQ(back.pages[1].first_line, 61);
  EXPECT_EQ(back.pages[1].rows, d.pages[1].rows);
  EXPECT_EQ(back.pages[1].preview, d.pages[1].preview);
  ASSERT_EQ(back.toc.size(), 2u);
  EXPECT_EQ(back.toc[1].level, 2);
  EXPECT_EQ(back.toc[1].title, "Code");
  EXPECT_EQ(back.toc[1].page, 1);
  EXPECT_EQ(back.toc[1].at, 64);
  // Catches differences in fields not compared above, such as the second page's text. It can't
  // replace those checks: a field that doc_to_json forgot would be absent on both sides and still
  // compare equal.
  EXPECT_EQ(doc_to_json(back), doc_to_json(d));
}

TEST(DocJson, DefaultsAreLeftOut) {
  Document d;
  DocPage p;
  p.text = "x";
  d.pages = {p, DocPage{}};
  // The blank page stays as {} so that page numbers in the contents keep their meaning.
  EXPECT_EQ(json_dump(doc_to_json(d), -1), R"({"pages":[{"text":"x"},{}]})");
}

TEST(DocJson, ReadsTolerantly) {
  struct Case {
    const char* name;
    const char* text;
    size_t pages;
    std::vector<int> toc_pages;
  };
  // Contents pages are clamped to the pages that exist. With three pages the range is 0 to 2, so
  // -5 gives 0, 7 gives 2, 1.5 is cut to 1, and the entry 5, which is no object, becomes a default
  // entry at page 0.
  const Case cases[] = {
      {"not JSON", "{", 0, {}},
      {"not an object", "[1,2]", 0, {}},
      {"wrong types everywhere",
       R"({"name":5,"kind":[],"info":[1],"notes":"x","pages":{"a":1},"toc":"t"})", 0, {}},
      {"pages of the wrong type become empty pages", R"({"pages":[1,"x",{"text":2,"code":"yes","rows":[3,["a",4]]}]})",
       3, {}},
      {"contents pages held to the pages",
       R"({"pages":[{},{},{}],"toc":[{"page":-5},{"page":7},{"page":1.5},{"page":1},5]})", 3, {0, 2, 1, 1, 0}},
      {"contents without pages point at page 0", R"({"toc":[{"page":4,"level":"x"}]})", 0, {0}},
  };
  for (const Case& c : cases) {
    const Document d = doc_from_json(json_parse_safe(c.text));
    EXPECT_EQ(d.pages.size(), c.pages) << c.name;
    std::vector<int> toc_pages;
    for (const TocEntry& t : d.toc) {
      toc_pages.push_back(t.page);
      // No case gives a usable level, so the default of 1 is expected throughout.
      EXPECT_EQ(t.level, 1) << c.name;
    }
    EXPECT_EQ(toc_pages, c.toc_pages) << c.name;
    EXPECT_TRUE(d.info.is_object()) << c.name;
    EXPECT_EQ(d.name, "") << c.name;
    EXPECT_TRUE(d.notes.empty()) << c.name;
  }
  const Document typed = doc_from_json(json_parse_safe(R"({"pages":[{"text":2,"code":"yes","rows":[3,["a",4]]}]})"));
  EXPECT_EQ(typed.pages[0].text, "");
  EXPECT_FALSE(typed.pages[0].code);
  // The row 3 is no list and is dropped whole, while in the second row just the cell 4 goes,
  // because it is no string.
  EXPECT_EQ(typed.pages[0].rows, (std::vector<std::vector<std::string>>{{"a"}}));
}

TEST(DocWords, CountsRunsOfLettersAndDigitsOverPages) {
  struct Case {
    std::vector<std::string> texts;
    int words;
  };
  // Punctuation ends a word, so "don't" and "co-op" count two each, and "e=mc2" gives e and mc2.
  // Letters outside ASCII must not split a word, and the end of a page does: "end" and "start"
  // stay two.
  const Case cases[] = {
      {{}, 0},
      {{"", "  \n\t"}, 0},
      {{"Hello, world!"}, 2},
      {{"e=mc2 is 3 words... no, 4"}, 7},
      {{"don't", "co-op"}, 4},
      {{"مرحبا بالعالم", "naïve café"}, 4},
      {{"end", "start"}, 2},
  };
  for (const Case& c : cases) {
    Document d;
    for (const std::string& t : c.texts) {
      d.pages.emplace_back();
      d.pages.back().text = t;
    }
    EXPECT_EQ(document_word_count(d), c.words) << ::testing::PrintToString(c.texts);
  }
}

TEST(EpubPicture, Markers) {
  struct Case {
    const char* line;
    bool marker;
  };
  // Blanks around the marker are ignored, a carriage return included. Inside, the case matters and
  // a colon needs a space after it, though the name that follows may be empty.
  const Case cases[] = {
      {"[Picture]", true},
      {"  [Picture]\t", true},
      {"[Picture: cover.jpg]", true},
      {"[Picture: ]", true},
      {" [Picture: Figure 2: the heart] \r", true},
      {"[Picture:x]", false},
      {"[Picture: x", false},
      {"[picture]", false},
      {"[Picture] and text", false},
      {"A [Picture: x]", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(epub_is_picture_marker(c.line), c.marker) << c.line;
}
