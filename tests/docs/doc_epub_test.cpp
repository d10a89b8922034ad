/*
 * Checks the reading of EPUB books, from two fixture files and from small archives built in
 * memory. make_epub packs a container, a package with the given manifest and spine, and the test's
 * own entries, and read_epub turns the bytes into a Document. Pages follow the spine, and contents
 * come from the nav or the NCX with their targets turned into page indexes. The remaining tests
 * cover picture markers, references that leave the book, files that are no book, and extreme
 * nesting.
 */
#include "docs/epub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "core/files.h"
#include "docs/html.h"

namespace {

// The kind is set before reading, and the expected error sentence contains the same words, "EPUB
// book".
Document read_epub(const std::string& bytes) {
  Document doc;
  doc.kind = "EPUB book";
  epub_read(doc, bytes);
  return doc;
}

Document read_fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(file_read_all(std::string(VD_TEST_DIR "/fixtures/") + name, bytes));
  return read_epub(bytes);
}

// Names the package that the reader has to open. It lies in OEBPS, so manifest hrefs are relative
// to that folder: "text/ch1.xhtml" means the entry "OEBPS/text/ch1.xhtml".
const char* kContainer =
    "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";

// A book with the manifest items, spine idrefs and further entries given.
std::string make_epub(const std::string& manifest, const std::string& spine, std::vector<ZipEntry> entries) {
  // Both go to the front, mimetype last, so that it ends up as the first entry, where the EPUB
  // format wants it.
  entries.insert(entries.begin(), {"META-INF/container.xml", kContainer});
  entries.insert(entries.begin(), {"mimetype", "application/epub+zip"});
  // The spine's toc attribute names the manifest item with the id "ncx". Just the NCX test
  // supplies such an item, so in the other books the reference leads nowhere and must do no harm.
  entries.push_back({"OEBPS/content.opf",
                     "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                     "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title></metadata>"
                     "<manifest>" + manifest + "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>"});
  return zip_write(entries, true);
}

// The xlink prefix is declared here because a chapter may hold an svg image that names its file
// with xlink:href.
std::string xhtml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><head><title>t</title></head><body>" + body + "</body></html>";
}

// The expected part of a contents entry: its depth from 1 and its page as an index from 0.
struct Toc {
  int level;
  std::string title;
  int page;
};

// The size is asserted first since the loop indexes doc.toc by the wanted entries. A failed ASSERT
// leaves this helper but not the calling test, which carries on with its next check.
void expect_toc(const Document& doc, const std::vector<Toc>& want) {
  ASSERT_EQ(doc.toc.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(doc.toc[i].level, want[i].level) << i;
    EXPECT_EQ(doc.toc[i].title, want[i].title) << i;
    EXPECT_EQ(doc.toc[i].page, want[i].page) << i;
  }
}

TEST(DocEpub, LibreOfficeBookGivesAPagePerSpineItemAndItsContents) {
  const Document doc = read_fixture("notes.epub");
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "Page 1");
  EXPECT_EQ(doc.pages[1].label, "Page 2");
  // rfind with position 0 can match at the very start alone, so this tests the beginning of the
  // page without searching the rest.
  EXPECT_EQ(doc.pages[0].text.rfind("Cell Biology Notes\n\nThe cell is the basic unit of life.", 0), 0u);
  EXPECT_NE(doc.pages[0].text.find("| Nucleus | Holds the DNA | 1831 |"), std::string::npos);
  EXPECT_NE(doc.pages[1].text.find("Mitochondria make ATP"), std::string::npos);
  EXPECT_NE(doc.pages[1].text.find("\xD8\xA7\xD9\x84\xD8\xAE\xD9\x84\xD9\x8A\xD8\xA9"), std::string::npos);
  EXPECT_EQ(json_get_string(doc.info, "title", ""), "Cell Biology Notes");
  EXPECT_EQ(json_get_string(doc.info, "author", ""), "A Student");
  // The page is an index from 0, one less than the number in the label: "Energy" is on index 1,
  // labelled "Page 2".
  expect_toc(doc, {{1, "Cell Biology Notes", 0}, {1, "Energy", 1}});
  EXPECT_TRUE(doc.notes.empty());
}

TEST(DocEpub, PandocBookTakesItsContentsFromTheNav) {
  const Document doc = read_fixture("notes-pandoc.epub");
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 3u);  // title page, two chapters
  EXPECT_EQ(doc.pages[0].text, "Cell Biology Notes");
  EXPECT_NE(doc.pages[1].text.find("A membrane keeps the inside"), std::string::npos);
  EXPECT_NE(doc.pages[2].text.find("In Arabic"), std::string::npos);
  // The nav leaves the title page out; the NCX would have it.
  expect_toc(doc, {{1, "Cell Biology Notes", 1}, {2, "Membranes", 1}, {1, "Energy", 2}, {2, "In Arabic", 2}});
}

TEST(DocEpub, PicturesBecomeMarkerLinesWithTheirEntryNames) {
  // Covers the ways a picture can be named. "%20" becomes a space, "#x" is cut off, and paths are
  // resolved from the chapter's folder. The marker shows the alt text if it has any, with its
  // blanks collapsed, and otherwise the file name.
  const std::string chapter = xhtml(
      "<p>Before</p><p><img src=\"../images/cell%20wall.png\" alt=\"\"/></p>"
      "<p>Mid <img src=\"../images/n.png#x\" alt=\"  The\n nucleus \"/> text</p>"
      "<svg><image xlink:href=\"../images/v.jpg\" width=\"5\" height=\"5\"/></svg>"
      "<img src=\"../../../etc/passwd\" alt=\"\"/><img src=\"http://example.com/a.png\" alt=\"\"/>"
      "<img alt=\"no source\"/><table><tr><td><img src=\"../images/n.png\"/>cell</td></tr></table>");
  // The archive holds no v.jpg although the chapter refers to it. Its resolved name is listed all
  // the same, so a picture's presence isn't checked at this stage.
  const Document doc = read_epub(make_epub(
      "<item id=\"c1\" href=\"text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"cover\" href=\"images/n.png\" media-type=\"image/png\"/>",
      "<itemref idref=\"c1\"/><itemref idref=\"cover\"/>",
      {{"OEBPS/text/ch1.xhtml", chapter}, {"OEBPS/images/cell wall.png", "png"}, {"OEBPS/images/n.png", "png"}}));
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  // Markers and the pictures list run in step, five of each here, so the nth marker belongs to the
  // nth name. The image without a source and the one inside the table cell add to neither, and the
  // table keeps its words alone.
  EXPECT_EQ(doc.pages[0].text,
            "Before\n\n[Picture: cell wall.png]\n\nMid\n[Picture: The nucleus]\ntext\n\n[Picture: v.jpg]\n"
            "[Picture: passwd]\n[Picture: a.png]\n\n| cell |\n| --- |");
  EXPECT_TRUE(epub_is_picture_marker("[Picture: cell wall.png]"));
  // Pictures pointing outside the book keep their reference as written and
  // show as missing; nothing outside is read.
  EXPECT_EQ(doc.pages[0].pictures, (std::vector<std::string>{"OEBPS/images/cell wall.png", "OEBPS/images/n.png",
                                                             "OEBPS/images/v.jpg", "../../../etc/passwd",
                                                             "http://example.com/a.png"}));
  // A picture as a spine item is a page of its own.
  EXPECT_EQ(doc.pages[1].text, "[Picture: n.png]");
  EXPECT_EQ(doc.pages[1].pictures, std::vector<std::string>{"OEBPS/images/n.png"});
  // Plain web pages keep leaving pictures out.
  EXPECT_EQ(html_read_text(chapter).text.find("[Picture"), std::string::npos);
}

TEST(DocEpub, NcxGivesNestedContentsWhenThereIsNoNav) {
  // Nested navPoints become levels 1 to 3. "Nowhere" names a file that isn't in the book.
  // "Outside" climbs above the archive's root and must be dropped, not trimmed to the b.xhtml that
  // does exist.
  const std::string ncx =
      "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>"
      "<navPoint><navLabel><text> One </text></navLabel><content src=\"a.xhtml\"/>"
      "<navPoint><navLabel><text>One point one</text></navLabel><content src=\"a.xhtml#s1\"/>"
      "<navPoint><navLabel><text>Deep</text></navLabel><content src=\"b.xhtml#d\"/></navPoint></navPoint></navPoint>"
      "<navPoint><navLabel><text>Nowhere</text></navLabel><content src=\"missing.xhtml\"/></navPoint>"
      "<navPoint><navLabel><text>Outside</text></navLabel><content src=\"../../b.xhtml\"/></navPoint>"
      "<navPoint><navLabel><text>Two</text></navLabel><content src=\"b.xhtml\"/></navPoint>"
      "</navMap></ncx>";
  const Document doc = read_epub(make_epub(
      "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"e\" href=\"empty.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>",
      "<itemref idref=\"a\"/><itemref idref=\"e\"/><itemref idref=\"b\"/>",
      {{"OEBPS/a.xhtml", xhtml("<h1>Alpha</h1>")},
       {"OEBPS/empty.xhtml", xhtml("")},
       {"OEBPS/b.xhtml", xhtml("<p>Beta</p>")},
       {"OEBPS/toc.ncx", ncx}}));
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(doc.pages[1].text, "");  // an empty item keeps its page
  EXPECT_EQ(doc.pages[2].label, "Page 3");
  // "Deep" and "Two" both point to b.xhtml, at index 2 because the empty chapter before it still
  // counts. A fragment such as "#s1" doesn't affect which page is found.
  expect_toc(doc, {{1, "One", 0}, {2, "One point one", 0}, {3, "Deep", 2}, {1, "Two", 2}});
}

TEST(DocEpub, HostileReferencesStayInsideTheBook) {
  // The archive does hold an entry "x" at its root, but "../../x" from OEBPS goes one step above
  // that root. A resolver that stopped at the root would find the entry and show its text.
  const Document doc = read_epub(make_epub(
      "<item id=\"up\" href=\"../../x\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"abs\" href=\"/etc/passwd\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"web\" href=\"http://example.com/c.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"ok\" href=\"ok.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>",
      "<itemref idref=\"up\"/><itemref idref=\"abs\"/><itemref idref=\"web\"/><itemref idref=\"nope\"/>"
      "<itemref idref=\"ok\"/>",
      {{"x", "<p>SECRET</p>"},
       {"OEBPS/ok.xhtml", xhtml("<p>fine</p>")},
       {"OEBPS/nav.xhtml", xhtml("<nav epub:type=\"toc\"><ol><li><a href=\"../../x\">Up</a></li>"
                                 "<li><a href=\"http://example.com/c.xhtml\">Web</a></li>"
                                 "<li><a href=\"ok.xhtml#top\">Fine</a></li></ol></nav>")}}));
  ASSERT_EQ(doc.error, "");
  // The items that point outside the book give no page; "/etc/passwd" is the
  // book's own "etc/passwd", and it and the unknown idref are missing parts.
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(doc.pages[0].text, "");
  EXPECT_EQ(doc.pages[1].text, "");
  EXPECT_EQ(doc.pages[2].text, "fine");
  EXPECT_EQ(doc.pages[2].label, "Page 3");
  // The two links that leave the book give no entry. The remaining one lands on index 2, since the
  // two unreadable parts before it hold pages of their own.
  expect_toc(doc, {{1, "Fine", 2}});
  // Two parts are missing but the first note appears once. The outside references share one note,
  // in spine order and as written in the manifest.
  EXPECT_EQ(doc.notes, (std::vector<std::string>{
                           "Part of the file couldn't be read (damaged or too big) and was left out.",
                           "Parts of the book that point outside it were left out: ../../x, http://example.com/c.xhtml."}));

  // One such item alone is named alone; a book of nothing else can't be read.
  const std::string one = make_epub(
      "<item id=\"up\" href=\"../../x.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"ok\" href=\"ok.xhtml\" media-type=\"application/xhtml+xml\"/>",
      "<itemref idref=\"ok\"/><itemref idref=\"up\"/>", {{"OEBPS/ok.xhtml", xhtml("<p>fine</p>")}});
  const Document single = read_epub(one);
  ASSERT_EQ(single.pages.size(), 1u);
  EXPECT_EQ(single.notes, std::vector<std::string>{"A part of the book that points outside it was left out: ../../x.xhtml."});
  // With its one spine item refused the book has no pages left, and that counts as a failure, not
  // as an empty book.
  const Document none = read_epub(make_epub("<item id=\"up\" href=\"../../x\" media-type=\"application/xhtml+xml\"/>",
                                            "<itemref idref=\"up\"/>", {{"x", "<p>SECRET</p>"}}));
  EXPECT_EQ(none.error, "This EPUB book couldn't be read.");
  EXPECT_TRUE(none.pages.empty());
}

TEST(DocEpub, FilesThatAreNoBookGiveTheError) {
  const std::string item = "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>";
  // The cases break the chain at different links: the archive itself, the container, the spine,
  // its items and the package's XML. All must end in the same error, with no half-read pages.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"junk", "PK\x03\x04 not really a zip at all, just bytes"},
      {"zip without a package", zip_write({{"a.xhtml", "<p>x</p>"}}, true)},
      {"package without a spine", zip_write({{"META-INF/container.xml", kContainer},
                                             {"OEBPS/content.opf", "<package><manifest>" + item + "</manifest></package>"}},
                                            true)},
      {"empty spine", make_epub(item, "", {{"OEBPS/a.xhtml", xhtml("x")}})},
      {"package not XML", zip_write({{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<package><"}}, true)},
  };
  for (const auto& c : cases) {
    const Document doc = read_epub(c.bytes);
    // The same sentence is expected whatever went wrong, so a caller can't tell the causes apart
    // by it.
    EXPECT_EQ(doc.error, "This EPUB book couldn't be read.") << c.name;
    EXPECT_TRUE(doc.pages.empty()) << c.name;
  }
}

TEST(DocEpub, DeepNavAndChaptersDoNotCrash) {
  std::string nav = "<html xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\">";
  // Every level holds one link to an existing chapter, so a missing entry can't be explained by a
  // bad target, just by the depth limit.
  for (int i = 0; i < 100000; ++i) nav += "<ol><li><a href=\"a.xhtml\">x</a>";
  for (int i = 0; i < 100000; ++i) nav += "</li></ol>";
  nav += "</nav></body></html>";
  std::string deep;
  // These tags are never closed, so the parser also has to cope with a million elements still open
  // at the end of the input.
  for (int i = 0; i < 1000000; ++i) deep += "<div>";
  deep += "deep text";
  // End tags that close nothing, deep down: the parse of that chapter stops.
  std::string strays;
  // A parser that looks for each stray end tag among all open elements would take 20000 * 8000 =
  // 160 million steps. The limit has to act before "lost" is reached, which is why that word is
  // missing from the page below.
  for (int i = 0; i < 20000; ++i) strays += "<div>";
  strays += "strays";
  for (int i = 0; i < 8000; ++i) strays += "</x>";
  strays += "lost";
  const Document doc = read_epub(make_epub(
      "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>",
      "<itemref idref=\"a\"/><itemref idref=\"b\"/>",
      {{"OEBPS/a.xhtml", deep}, {"OEBPS/b.xhtml", strays}, {"OEBPS/nav.xhtml", nav}}));
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].text, "deep text");  // read flattened
  EXPECT_EQ(doc.pages[1].text, "strays");
  ASSERT_FALSE(doc.toc.empty());
  // The nav is 100000 levels deep, but its contents stop at the limit of 256 levels.
  EXPECT_LE(doc.toc.size(), 256u);
  EXPECT_EQ(doc.toc[0].level, 1);
  // There is one entry per level, so the last level equals the number of entries. A gap or a
  // repeated level would break this.
  EXPECT_EQ(doc.toc.back().level, static_cast<int>(doc.toc.size()));
  // The first note comes from the chapter with stray end tags, the second from the depth limit.
  // Neither sets an error, as the rest of the book is still readable.
  EXPECT_EQ(doc.notes, (std::vector<std::string>{
                           "The page is nested too deeply to be read whole; the text after that point was left out.",
                           "Parts nested deeper than 256 levels were left out."}));
}

}  // namespace
