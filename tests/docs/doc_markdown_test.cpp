/*
 * Feeds Markdown strings to the document reader and compares the page texts, page labels and
 * contents entries that come back with the expected ones. Three of the tests go in through
 * doc_open with a .md or .markdown name; the cap test calls markdown_read_text and
 * markup_to_document itself, so that it can look at the cut text before it becomes pages. Large
 * and malformed inputs are built in code and must finish within a time limit and still give valid
 * UTF-8.
 */
#include "docs/markdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/text.h"
#include "docs/open.h"

namespace {

TEST(DocMarkdown, BlocksBecomePlainText) {
  const struct {
    const char* name;
    const char* md;
    const char* text;
  } cases[] = {
      {"heading and paragraphs", "# Title\nfirst\nline\n\nsecond *em* **strong**\n", "Title\n\nfirst line\n\nsecond em strong"},
      {"bullets", "Intro\n\n- one\n- two\n  - nested\n- three\n\nAfter", "Intro\n\n- one\n- two\n  - nested\n- three\n\nAfter"},
      {"loose list", "* a\n\n* b\n", "- a\n\n- b"},
      {"numbered", "3. c\n4. d\n", "3. c\n4. d"},
      {"fenced code", "Text\n\n```cpp\nint a;\n  return a;\n```\nMore", "Text\n\nint a;\n  return a;\n\nMore"},
      {"indented code", "    x = 1\n    y = 2\n", "x = 1\ny = 2"},
      {"links and images", "See [the site](http://a.example/x) and ![a cat](cat.png).", "See the site and a cat."},
      {"entities", "Fish &amp; chips &lt;3 &#233;t&#xE9; &nosuch;", "Fish & chips <3 \xC3\xA9t\xC3\xA9 &nosuch;"},
      {"hard break", "one  \ntwo", "one\ntwo"},
      {"raw html left out", "a <b>bold</b> word\n\n<div>\nblock\n</div>\n", "a bold word"},
      {"quote", "> quoted\n\nplain", "quoted\n\nplain"},
      {"table", "| Name | Age |\n|------|----:|\n| Ann | 31 |\n| Bo \\| Jo | |\n\nEnd",
       "| Name | Age |\n| --- | --- |\n| Ann | 31 |\n| Bo \\| Jo | |\n\nEnd"},
      {"blank", " \n \n", ""},
  };
  for (const auto& c : cases) {
    const Document doc = doc_open(c.md, "notes.md", 80);
    EXPECT_EQ(doc.error, "") << c.name;
    EXPECT_EQ(doc.kind, "Markdown") << c.name;
    // The ASSERT ends the whole test, not just this case, because the lines below read pages[0]
    // and would go out of bounds on an empty list.
    ASSERT_EQ(doc.pages.size(), 1u) << c.name;
    EXPECT_EQ(doc.pages[0].label, "Page 1");
    EXPECT_EQ(doc.pages[0].text, c.text) << c.name;
  }
}

TEST(DocMarkdown, HeadingsGiveContentsWithLevelsAndPages) {
  std::string md = "# Book\n\nIntro.\n\n## Part *one*\n\n";
  // Twelve paragraphs of about 415 bytes come to roughly 5 KB, more than one page holds, so the
  // headings after them land on a later page than the first two.
  for (int i = 0; i < 12; ++i) md += "Paragraph " + std::to_string(i) + " " + std::string(400, 'x') + ".\n\n";
  md += "### Deep\n\nText.\n\n###### Six\n";
  const Document doc = doc_open(md, "book.markdown", 80);
  ASSERT_GE(doc.pages.size(), 2u);
  ASSERT_EQ(doc.toc.size(), 4u);
  // Contents entries count pages from 0 while labels count from 1: with two pages, the last
  // heading has page 1 and stands on "Page 2".
  const int last = static_cast<int>(doc.pages.size()) - 1;
  const struct {
    int level;
    const char* title;
    int page;
  } want[] = {{1, "Book", 0}, {2, "Part one", 0}, {3, "Deep", last}, {6, "Six", last}};
  for (size_t i = 0; i < doc.toc.size(); ++i) {
    EXPECT_EQ(doc.toc[i].level, want[i].level) << i;
    EXPECT_EQ(doc.toc[i].title, want[i].title) << i;
    EXPECT_EQ(doc.toc[i].page, want[i].page) << i;
    EXPECT_EQ(doc.toc[i].at, 0);
  }
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    EXPECT_EQ(doc.pages[i].label, "Page " + std::to_string(i + 1));
    EXPECT_LE(doc.pages[i].text.size(), kDocTextPageBytes);
  }
  EXPECT_TRUE(doc.pages.back().text.ends_with(".\n\nDeep\n\nText.\n\nSix"));
}

TEST(DocMarkdown, HostileInputStaysQuickAndValid) {
  const std::string quotes(100000, '>');
  std::string lists;
  // The indent grows by two spaces an item, from 0 to 198, then falls back to 0, so 20000 items
  // make 200 such staircases.
  for (int i = 0; i < 20000; ++i) lists += std::string(static_cast<size_t>(i) * 2 % 200, ' ') + "- x\n";
  const std::string brackets = std::string(100000, '[') + "a" + std::string(100000, ']');
  const std::string emphasis = std::string(50000, '*') + "a" + std::string(50000, '_');
  // The last input has bytes that can't occur in UTF-8 at its start and a lead byte without its
  // second byte at its end.
  for (const std::string& md : {quotes + " deep", lists, brackets, emphasis, std::string("\xFF\xFE# bad \xC3")}) {
    const auto start = std::chrono::steady_clock::now();
    const Document doc = doc_open(md, "x.md", 80);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 3000);
    ASSERT_FALSE(doc.pages.empty());
    for (const DocPage& p : doc.pages) EXPECT_TRUE(utf8_is_valid(p.text));
  }
}

TEST(DocMarkdown, TextPastTheCapIsCutWithANote) {
  const std::string para = std::string(1000, 'w') + "\n\n";
  std::string md;
  while (md.size() <= kMarkupTextCap + 4096) md += para;
  // The input is over 4 KB past the cap, and plain paragraphs give nearly as many bytes of text as
  // of Markdown, so the text has to be cut.
  const MarkupText m = markdown_read_text(md);
  EXPECT_TRUE(m.cut);
  EXPECT_EQ(m.text.size(), kMarkupTextCap);
  Document doc;
  markup_to_document(doc, m);
  // Pages of about 3 KB also pass the page cap, which has its own note.
  ASSERT_EQ(doc.notes.size(), 2u);
  EXPECT_NE(doc.notes[1].find("64 MB"), std::string::npos);
}

}  // namespace
