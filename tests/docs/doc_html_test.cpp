/*
 * Turns HTML strings into Documents and checks the text, title, contents, page splits and notes
 * that come out. Most tests go through doc_open, where the name's extension says that the bytes
 * are HTML. The last two take the stages apart: html_read_text gives a MarkupText, one long text
 * with byte offsets for its breaks and headings, and markup_to_document cuts that into pages and
 * ties each heading to its page. The tests share no state, so their order doesn't matter.
 */
#include "docs/html.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text.h"
#include "docs/open.h"
#include "docs/package.h"

namespace {

// Paragraphs are set apart by a blank line, divs by a line break, and an inline end tag adds
// nothing, so "<b>four</b>five" is one word. A table's first row becomes the heading row even when
// it is made of plain cells, a short row is filled up to the full width, and a bar inside a cell
// gets a backslash so that it can't be taken for a border.
TEST(DocHtml, BodyBecomesPlainText) {
  const struct {
    const char* name;
    const char* html;
    const char* text;
  } cases[] = {
      {"paragraphs and white space", "<p>one\n   two</p><p>  three <b>four</b>five</p>", "one two\n\nthree fourfive"},
      {"blocks and br", "<div>a</div><div>b<br>c</div>d", "a\nb\nc\nd"},
      {"script style head skipped",
       "<html><head><title>T</title><style>p{}</style></head><body><script>alert(1)</script><p>shown</p></body></html>",
       "shown"},
      {"entities", "<p>Fish &amp; chips &lt;3 &eacute;t&#233; &#x263A;</p>", "Fish & chips <3 \xC3\xA9t\xC3\xA9 \xE2\x98\xBA"},
      {"lists", "<ul><li>one</li><li>two<ul><li>nested</li></ul></li></ul><ol start=\"2\"><li>b<li>c</ol>",
       "- one\n- two\n  - nested\n\n2. b\n3. c"},
      {"pre keeps lines", "<p>x</p><pre>int a;\r\n  return  a;</pre>", "x\n\nint a;\n  return  a;"},
      {"table", "<table><tr><th>Name</th><th>Age</th></tr><tr><td>Ann\n Lee</td><td>31</td></tr><tr><td>a|b</td></tr></table>",
       "| Name | Age |\n| --- | --- |\n| Ann Lee | 31 |\n| a\\|b | |"},
      {"paragraphs in a cell", "<table><tr><td><p>a</p><p>b</p></td><td>x<br>y</td></tr></table>", "| a b | x y |\n| --- | --- |"},
      {"nested table flattened", "<table><tr><td>x<table><tr><td>in</td><td>ner</td></tr></table></td></tr></table>", "| x in ner |\n| --- |"},
      {"utf-8 without charset", "<p>caf\xC3\xA9</p>", "caf\xC3\xA9"},
      {"latin-1 declared", "<meta charset=\"iso-8859-1\"><p>caf\xE9</p>", "caf\xC3\xA9"},
      {"comments and unclosed tags", "<p>a<!-- hidden --><i>b<p>c", "ab\n\nc"},
      {"blank", " \n \n", ""},
  };
  for (const auto& c : cases) {
    const Document doc = doc_open(c.html, "page.html", 80);
    EXPECT_EQ(doc.error, "") << c.name;
    EXPECT_EQ(doc.kind, "Web page") << c.name;
    // Even blank input gives one page, with empty text. The check stops the test because pages[0]
    // is read next.
    ASSERT_EQ(doc.pages.size(), 1u) << c.name;
    EXPECT_EQ(doc.pages[0].label, "Page 1");
    EXPECT_EQ(doc.pages[0].text, c.text) << c.name;
  }
}

TEST(DocHtml, TitleAndHeadingsGiveInfoAndContents) {
  const Document doc = doc_open(
      "<html><head><title> My  page </title></head><body><h1>Top</h1><p>x</p><h2>Sub <em>one</em></h2>"
      "<h6>Small</h6><h3></h3></body></html>",
      "a.htm", 80);
  // White space in the title is trimmed and folded like that of the body.
  EXPECT_EQ(json_get_string(doc.info, "title", ""), "My page");
  // Four headings go in and three come out: the empty h3 gives no entry.
  ASSERT_EQ(doc.toc.size(), 3u);
  EXPECT_EQ(doc.toc[0].title, "Top");
  EXPECT_EQ(doc.toc[1].title, "Sub one");
  EXPECT_EQ(doc.toc[2].title, "Small");
  // The level is the tag's own number, not its depth in the outline: the h6 right after an h2
  // stays 6.
  EXPECT_EQ(doc.toc[0].level, 1);
  EXPECT_EQ(doc.toc[1].level, 2);
  EXPECT_EQ(doc.toc[2].level, 6);
  EXPECT_EQ(doc.pages[0].text, "Top\n\nx\n\nSub one\n\nSmall");
  // With no title tag the key is left out, not set to an empty string.
  EXPECT_FALSE(doc_open("<p>x</p>", "a.xhtml", 80).info.contains("title"));
}

// Both property names count, in either letter case and after other styles. The first break comes
// before any text and makes no empty page, so three breaks give three pages, not four.
TEST(DocHtml, PageBreakStylesStartPages) {
  const Document doc = doc_open(
      "<div style=\"page-break-before: always\"><h1>One</h1><p>a</p></div>"
      "<h1 style=\"PAGE-BREAK-BEFORE:always\">Two</h1><p>b</p>"
      "<section style=\"color: red; break-before: page\"><h2>Three</h2></section>",
      "book.html", 80);
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(doc.pages[0].text, "One\n\na");
  EXPECT_EQ(doc.pages[1].text, "Two\n\nb");
  EXPECT_EQ(doc.pages[2].text, "Three");
  EXPECT_EQ(doc.pages[2].label, "Page 3");
  ASSERT_EQ(doc.toc.size(), 3u);
  // A heading that itself carries the break belongs to the page it starts, not to the one before.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.toc[static_cast<size_t>(i)].page, i);
}

TEST(DocHtml, LongPagesWithoutBreaksAreCutAtParagraphs) {
  std::string html = "<h1>Start</h1>";
  // A paragraph is 413 or 414 bytes, so the twenty come to 8,270 bytes with no break among them.
  for (int i = 0; i < 20; ++i) html += "<p>Paragraph " + std::to_string(i) + " " + std::string(400, 'x') + ".</p>";
  html += "<h2>End</h2>";
  const Document doc = doc_open(html, "long.html", 80);
  ASSERT_GE(doc.pages.size(), 3u);
  for (const DocPage& p : doc.pages) {
    EXPECT_LE(p.text.size(), kDocTextPageBytes);
    // A page may end only with a paragraph's full stop or the last heading; an "x" at the end
    // would mean a cut inside a paragraph.
    EXPECT_EQ(p.text.back() == '.' || p.text.ends_with("End"), true);
  }
  ASSERT_EQ(doc.toc.size(), 2u);
  EXPECT_EQ(doc.toc[0].page, 0);
  // Headings get their page after the cutting, so the last one must follow its text to the last
  // page.
  EXPECT_EQ(doc.toc[1].page, static_cast<int>(doc.pages.size()) - 1);
}

TEST(DocHtml, HostileInputIsSafeAndQuick) {
  const int depth = 100000;
  std::string divs = "<p>before</p>";
  for (int i = 0; i < depth; ++i) divs += "<div>";
  divs += "deep";
  std::string bold;
  // Two inline tags a round make 200,000 open elements, none of which starts a block.
  for (int i = 0; i < depth; ++i) bold += "<b><i>";
  bold += "deep";
  std::string tables;
  for (int i = 0; i < 20000; ++i) tables += "<table><tr><td>";
  tables += "cell";
  // Odd bytes before a page break: the pages still cut between characters.
  const std::string invalid = "<p>a\xFF\xFE</p><div style=\"break-before:page\">x\xC3</div>";
  // The entity and the frame both name a local file; its text would show up as "root:" in the loop
  // below.
  const std::string external =
      "<!DOCTYPE html [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><p>&x;</p><img src=\"http://a.example/x.png\">"
      "<iframe src=\"file:///etc/passwd\"></iframe>";
  // The last string has its length spelled out because it holds zero bytes, where a plain literal
  // would end: 7 bytes, the last of them the start of a character that never finishes.
  for (const std::string& html : {divs, bold, tables, external, invalid, std::string("\x00\xFF<p\x00>\xC3", 7)}) {
    const auto start = std::chrono::steady_clock::now();
    const Document doc = doc_open(html, "x.html", 80);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // A wide limit: it is there to catch work that grows with the square of the depth, not to
    // measure speed.
    EXPECT_LT(ms, 5000);
    ASSERT_FALSE(doc.pages.empty());
    for (const DocPage& p : doc.pages) {
      // Stray bytes must be replaced or dropped by now, as must half a character at the end of a
      // page.
      EXPECT_TRUE(utf8_is_valid(p.text));
      EXPECT_EQ(p.text.find("root:"), std::string::npos);
    }
  }
  // Deep text is read flattened.
  for (const std::string& html : {divs, bold}) {
    const Document doc = doc_open(html, "x.html", 80);
    // The divs follow a paragraph and so start a new block; the bold text has nothing before it.
    EXPECT_EQ(doc.pages[0].text, html == divs ? "before\n\ndeep" : "deep");
    // Flattening loses structure but no text, so it earns no note.
    EXPECT_TRUE(doc.notes.empty());
  }

  // End tags that close nothing make the parser search all its open elements,
  // each time: past its budget of work the parse stops, with a note.
  std::string strays = "<p>before</p>";
  for (int i = 0; i < depth; ++i) strays += "<div>";
  strays += "deep";
  // With 100,000 elements open, a million end tags that match none would cost some 100,000,000,000
  // comparisons without the budget.
  for (int i = 0; i < 1000000; ++i) strays += "</x>";
  strays += "<p>after</p>";
  const auto start = std::chrono::steady_clock::now();
  const Document doc = doc_open(strays, "x.html", 80);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 5000);
  ASSERT_EQ(doc.pages.size(), 1u);
  // What was read before the stop is kept, and "after" is missing because the parse never got
  // there.
  EXPECT_EQ(doc.pages[0].text, "before\n\ndeep");
  EXPECT_EQ(doc.notes, std::vector<std::string>{
                           "The page is nested too deeply to be read whole; the text after that point was left out."});
}

// A page nested 1,000 deep, past the levels the tree keeps: what comes before,
// inside and after the deep part is all read, in order, the deep part flat.
TEST(DocHtml, TextNestedPastTheCapIsReadFlattened) {
  std::string html = "<html><head><title>Deep page</title></head><body><h1>Before</h1><p>Text before.</p>";
  // Even steps open a div and odd ones a span, so blocks and inline tags are both nested past the
  // cap. The closing loop runs backwards to shut them in the right order.
  for (int i = 0; i < 1000; ++i) html += i % 2 ? "<span>" : "<div>";
  html += "<p>Inside one.</p><p>Inside<b>two</b>.</p><script>hidden()</script><ul><li>item</li></ul><h3>Deep head</h3>";
  for (int i = 999; i >= 0; --i) html += i % 2 ? "</span>" : "</div>";
  html += "<h2>After</h2><p>Text after.</p></body></html>";
  const Document doc = doc_open(html, "deep.html", 80);
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].label, "Page 1");
  // In the flat part a block's edge is one space, the list item loses its dash and an inline tag
  // still adds nothing, hence "Insidetwo". The script stays out even there.
  EXPECT_EQ(doc.pages[0].text, "Before\n\nText before.\n\nInside one. Insidetwo. item Deep head\n\nAfter\n\nText after.");
  EXPECT_EQ(json_get_string(doc.info, "title", ""), "Deep page");
  // "Deep head" is read as plain text in the flat part, so it gives no entry.
  ASSERT_EQ(doc.toc.size(), 2u);
  EXPECT_EQ(doc.toc[0].title, "Before");
  EXPECT_EQ(doc.toc[1].title, "After");
  EXPECT_EQ(doc.toc[1].level, 2);
  EXPECT_TRUE(doc.notes.empty());
}

TEST(DocHtml, TextPastTheCapIsCut) {
  std::string html;
  // Each paragraph is 1,007 bytes of HTML for 1,000 of text. The loop goes 2% past the cap so that
  // the text alone, without its tags, is still over it.
  const std::string para = "<p>" + std::string(1000, 'w') + "</p>";
  while (html.size() <= kMarkupTextCap + kMarkupTextCap / 50) html += para;
  const MarkupText m = html_read_text(html);
  EXPECT_TRUE(m.cut);
  EXPECT_LE(m.text.size(), kMarkupTextCap);
}

}  // namespace

namespace {

// However many page breaks a file has, a Document keeps the page cap.
TEST(DocMarkup, PagesStopAtTheCapWithANote) {
  MarkupText m;
  const size_t pages = kDocPageCap + 50;
  for (size_t i = 0; i < pages; ++i) {
    // A break is the offset where a new page begins. The first page needs none, so there is one
    // break fewer than there are pages.
    if (i > 0) m.breaks.push_back(m.text.size());
    // The heading has the same offset as the break, which puts it on the page that starts there.
    m.headings.push_back({1, "Part " + std::to_string(i), m.text.size()});
    m.text += "Part " + std::to_string(i) + "\n";
  }
  Document doc;
  markup_to_document(doc, m);
  ASSERT_EQ(doc.pages.size(), kDocPageCap);
  // Parts count from 0, so the last one kept is the cap less one; the line break at its end is
  // trimmed.
  EXPECT_EQ(doc.pages.back().text, "Part " + std::to_string(kDocPageCap - 1));
  // The 50 headings past the cap go with their pages, so no entry points at a page that isn't
  // there.
  EXPECT_EQ(doc.toc.size(), kDocPageCap);
  // One note in all, not one for each page left out.
  EXPECT_EQ(doc.notes.size(), 1u);
}

}  // namespace
