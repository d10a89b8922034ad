/*
 * Builds small PowerPoint and OpenDocument packages in memory, reads them with pptx_read or
 * odp_read, and checks the pages, labels, contents, notes and errors that come out. Small helpers
 * write XML pieces, which make_pptx and make_odp wrap into whole packages; two fixture files from
 * disk are read as well. Both readers fill the same Document, so the same checks serve both
 * formats. The last test takes the package of make_pptx apart, swaps one slide and zips it again,
 * so it depends on the part names used there.
 */
#include "docs/slides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "core/files.h"

namespace {

// EXPECT is used because ASSERT can't be used in a function that returns a value. If the file
// can't be read, the failure names it and the test goes on with whatever bytes there are.
// VD_TEST_DIR must be a string literal, since it is joined to the path at compile time.
std::string fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(file_read_all(std::string(VD_TEST_DIR "/fixtures/") + name, bytes)) << name;
  return bytes;
}

// Takes the reader as a function pointer so that loops and tables can run both formats through the
// same code; each call starts from a new Document.
Document read(void (*reader)(Document&, std::string_view), std::string_view bytes) {
  Document doc;
  reader(doc, bytes);
  return doc;
}

// Gives one "level title page" piece per entry, as in "1 Respiration p1;". These page numbers
// count from 0 while the labels count from 1, so p1 is the page labelled "Slide 2".
std::string toc_text(const Document& doc) {
  std::string out;
  for (const TocEntry& t : doc.toc) out += std::to_string(t.level) + " " + t.title + " p" + std::to_string(t.page) + ";";
  return out;
}

TEST(DocSlides, FixturesGiveASlidePerPageWithTitles) {
  // The braced list needs both pairs to have the same type, which works because the two readers
  // share one signature.
  for (const auto& [name, reader] : {std::pair{"slides.pptx", &pptx_read}, std::pair{"slides.odp", &odp_read}}) {
    const Document doc = read(reader, fixture(name));
    EXPECT_EQ(doc.error, "") << name;
    // ASSERT leaves the whole test, not just this round: if the first format fails here, the
    // second isn't checked.
    ASSERT_EQ(doc.pages.size(), 2u) << name;
    EXPECT_EQ(doc.pages[0].label, "Slide 1");
    EXPECT_EQ(doc.pages[1].label, "Slide 2");
    EXPECT_EQ(doc.pages[0].text, "Photosynthesis\nLight is turned into sugar.\nIt happens in the chloroplast.") << name;
    EXPECT_EQ(doc.pages[1].text, "Respiration\nSugar is burned for energy.") << name;
    EXPECT_EQ(toc_text(doc), "1 Photosynthesis p0;1 Respiration p1;") << name;
    EXPECT_TRUE(doc.notes.empty()) << name;
  }
}

// A null ph writes no placeholder element, and a negative x leaves out the position altogether, y
// included. The paragraphs go in as raw XML.
std::string shape(const char* ph, int x, int y, const std::string& paragraphs) {
  std::string s = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr/><p:nvPr>";
  if (ph) s += std::string("<p:ph type=\"") + ph + "\"/>";
  s += "</p:nvPr></p:nvSpPr><p:spPr>";
  if (x >= 0) s += "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/></a:xfrm>";
  return s + "</p:spPr><p:txBody><a:bodyPr/>" + paragraphs + "</p:txBody></p:sp>";
}

// The text isn't escaped, so callers must pass valid XML, as in "Next &amp; last".
std::string para(const std::string& text) { return "<a:p><a:r><a:rPr/><a:t>" + text + "</a:t></a:r></a:p>"; }

std::string slide_xml(const std::string& shapes) {
  return "<p:sld xmlns:a=\"a\" xmlns:p=\"p\" xmlns:r=\"r\"><p:cSld><p:spTree><p:nvGrpSpPr/><p:grpSpPr/>" + shapes +
         "</p:spTree></p:cSld></p:sld>";
}

std::string rels(const std::string& body) { return "<Relationships>" + body + "</Relationships>"; }

// The id must equal the r:id used in the part that owns these relationships. Target is inserted as
// it is, so it can be relative or start at the package root.
std::string rel(const char* id, const char* type, const std::string& target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"http://x/" + type + "\" Target=\"" + target + "\"/>";
}

// Two slides shown in the other order than their file names: the first with
// shapes out of place, a group, a table, a title placeholder and notes; the
// second without a title.
std::string make_pptx() {
  // The shapes are written out of order and should be read by their y: title at 100, text at 1000,
  // group at 2000, table at 2500, "Bottom" at 3000. Inside the group both have y 10, so x decides:
  // left at 10, right at 500. That y of 10 must not be compared with the slide's own shapes, or
  // the group would come before the title.
  const std::string first = slide_xml(
      shape(nullptr, 100, 3000, para("Bottom")) +
      "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"2000\"/></a:xfrm></p:grpSpPr>" +
      shape(nullptr, 500, 10, para("Group right")) + shape(nullptr, 10, 10, para("Group left")) + "</p:grpSp>" +
      shape("title", 100, 100, "<a:p><a:r><a:t>Cell </a:t></a:r><a:r><a:t>cycle</a:t></a:r></a:p>") +
      shape("sldNum", 100, 50, para("7")) +
      "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"2500\"/></p:xfrm><a:graphic><a:graphicData><a:tbl>"
      "<a:tr><a:tc><a:txBody>" + para("Phase") + "</a:txBody></a:tc><a:tc><a:txBody>" + para("Hours") +
      "</a:txBody></a:tc></a:tr><a:tr><a:tc><a:txBody>" + para("G1") + para("long") +
      "</a:txBody></a:tc><a:tc><a:txBody>" + para("11") + "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData>"
      "</a:graphic></p:graphicFrame>" +
      shape(nullptr, 100, 1000, "<a:p><a:r><a:t>Line one</a:t></a:r><a:br/><a:r><a:t>line two</a:t></a:r></a:p><a:p/>" +
                                    para("Next &amp; last")));
  // Of these three shapes the "body" one alone should be read; the 7 of the slide number must not
  // show up in the page text.
  const std::string notes =
      "<p:notes xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree>" + shape("sldImg", -1, 0, "") +
      shape("body", -1, 0, para("Say this first.") + para("Then this.")) + shape("sldNum", -1, 0, para("7")) +
      "</p:spTree></p:cSld></p:notes>";
  // Without positions the shapes keep the order they are written in.
  const std::string second = slide_xml(shape(nullptr, -1, 0, para("No title here")) + shape(nullptr, -1, 0, para("More")));
  // The slide list names rB before rA, and rB leads to slide2.xml, so that file becomes page 0.
  // One target starts at the package root, the others are relative to the folder of their owner,
  // with ../ in the notes path. The layout target names a part that isn't in the package, which
  // must not cause an error.
  return zip_write(
      {{"_rels/.rels", rels(rel("rId1", "officeDocument", "ppt/presentation.xml"))},
       {"ppt/presentation.xml",
        "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rB\"/>"
        "<p:sldId id=\"257\" r:id=\"rA\"/></p:sldIdLst></p:presentation>"},
       {"ppt/_rels/presentation.xml.rels",
        rels(rel("rA", "slide", "slides/slide1.xml") + rel("rB", "slide", "/ppt/slides/slide2.xml"))},
       {"ppt/slides/slide2.xml", first},
       {"ppt/slides/_rels/slide2.xml.rels",
        rels(rel("r1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
             rel("r2", "notesSlide", "../notesSlides/notesSlide1.xml"))},
       {"ppt/notesSlides/notesSlide1.xml", notes},
       {"ppt/slides/slide1.xml", second}},
      true);
}

TEST(DocSlides, PowerPointShapesInPlaceTablesTitlesAndNotes) {
  const Document doc = read(&pptx_read, make_pptx());
  EXPECT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "Slide 1");
  // The break becomes a new line and the empty paragraph leaves no gap. Paragraphs inside a cell
  // are joined with a blank ("G1 long") to keep the row on one line. Table and notes are set off
  // by blank lines.
  EXPECT_EQ(doc.pages[0].text,
            "Cell cycle\nLine one\nline two\nNext & last\nGroup left\nGroup right\n\n"
            "| Phase | Hours |\n| --- | --- |\n| G1 long | 11 |\n\nBottom\n\nSay this first.\nThen this.");
  EXPECT_EQ(doc.pages[1].label, "Slide 2");
  EXPECT_EQ(doc.pages[1].text, "No title here\nMore");
  // The second slide has no title placeholder, so its first line stands in the contents instead.
  EXPECT_EQ(toc_text(doc), "1 Cell cycle p0;1 No title here p1;");
}

// The pages go in as raw XML; an empty string gives a well-formed presentation without slides,
// which the error table uses.
std::string make_odp(const std::string& pages) {
  return zip_write(
      {{"mimetype", "application/vnd.oasis.opendocument.presentation"},
       {"content.xml",
        "<office:document-content xmlns:office=\"o\" xmlns:draw=\"d\" xmlns:text=\"t\" xmlns:table=\"tb\" "
        "xmlns:presentation=\"p\" xmlns:svg=\"s\"><office:body><office:presentation>" +
            pages + "</office:presentation></office:body></office:document-content>"}},
      true);
}

TEST(DocSlides, OpenDocumentFramesListsTablesAndNotes) {
  // Here the frames carry no positions and are read as written, so the subtitle stays ahead of the
  // title. The svg:title is alternative text and the page-number frame is no content; neither
  // should appear.
  const Document doc = read(
      &odp_read,
      make_odp("<draw:page draw:name=\"a\">\n"
               "  <draw:frame presentation:class=\"subtitle\"><draw:text-box><text:p>Before the   title</text:p>"
               "</draw:text-box></draw:frame>\n"
               "  <draw:frame presentation:class=\"title\"><svg:title>alt text</svg:title><draw:text-box>"
               "<text:p>Enzymes <text:span>at</text:span><text:s text:c=\"2\"/>work</text:p></draw:text-box></draw:frame>\n"
               "  <draw:frame presentation:class=\"outline\"><draw:text-box><text:list><text:list-item>"
               "<text:p>One<text:line-break/>two</text:p></text:list-item><text:list-item><text:p>Three</text:p>"
               "</text:list-item></text:list></draw:text-box></draw:frame>\n"
               "  <draw:g><draw:custom-shape><text:p>In a group</text:p></draw:custom-shape></draw:g>\n"
               "  <draw:frame><table:table><table:table-row><table:table-cell><text:p>K</text:p></table:table-cell>"
               "<table:table-cell><text:p>v|1</text:p></table:table-cell></table:table-row>"
               "<table:table-row><table:covered-table-cell/><table:table-cell><text:p>2</text:p></table:table-cell>"
               "</table:table-row></table:table></draw:frame>\n"
               "  <draw:frame presentation:class=\"page-number\"><draw:text-box><text:p>3</text:p></draw:text-box>"
               "</draw:frame>\n"
               "  <presentation:notes><draw:page-thumbnail presentation:class=\"page\"/>"
               "<draw:frame presentation:class=\"notes\"><draw:text-box><text:p>Speak slowly.</text:p></draw:text-box>"
               "</draw:frame></presentation:notes>\n"
               "</draw:page><draw:page><draw:frame><draw:text-box/></draw:frame></draw:page>"));
  EXPECT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  // The run of blanks in the first paragraph shrinks to one, but text:s asks for two and both are
  // kept. The | inside a cell is escaped so that it doesn't start a new column, and the covered
  // cell stays as an empty one to keep the columns lined up.
  EXPECT_EQ(doc.pages[0].text,
            "Before the title\nEnzymes at  work\nOne\ntwo\nThree\nIn a group\n\n| K | v\\|1 |\n| --- | --- |\n| | 2 |"
            "\n\nSpeak slowly.");
  EXPECT_EQ(doc.pages[1].label, "Slide 2");
  // An empty slide still gives a page, so that the page index keeps matching the slide number.
  EXPECT_EQ(doc.pages[1].text, "");
  // The title is taken by its class, not by coming first, and its double blank is reduced to one
  // here. The empty slide adds no entry.
  EXPECT_EQ(toc_text(doc), "1 Enzymes at work p0;");
}

TEST(DocSlides, BadFilesGiveTheirTexts) {
  // The count constructor adds 600 zero bytes, which a plain C string couldn't carry.
  const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0');
  const std::string text_zip = zip_write({{"notes.txt", "hello"}}, true);
  const struct {
    const char* name;
    void (*reader)(Document&, std::string_view);
    // A std::string rather than a char pointer, so that the zero bytes in some rows reach the
    // reader.
    std::string bytes;
    // The messages tell three cases apart: bytes that are no package at all, a zip with other
    // content, and a presentation without slides. A text document also has a content.xml, so the
    // reader has to look at what its body holds.
    const char* error;
  } cases[] = {
      {"old ppt", &pptx_read, ole,
       "This isn't a PowerPoint (.pptx) file - it may be an old .ppt; save it as .pptx first."},
      {"empty pptx", &pptx_read, "", "This isn't a PowerPoint (.pptx) file - it may be an old .ppt; save it as .pptx first."},
      {"zip of text as pptx", &pptx_read, text_zip, "This zip isn't a PowerPoint presentation."},
      {"no slides", &pptx_read, zip_write({{"ppt/presentation.xml", "<presentation/>"}}, true),
       "The presentation has no slides that could be read."},
      {"binary odp", &odp_read, ole, "This isn't an OpenDocument presentation (.odp) file."},
      {"zip of text as odp", &odp_read, text_zip, "This zip isn't an OpenDocument presentation."},
      {"text document as odp", &odp_read,
       zip_write({{"content.xml", "<document-content><body><text><p>x</p></text></body></document-content>"}}, true),
       "This zip isn't an OpenDocument presentation."},
      {"no pages", &odp_read, make_odp(""), "The presentation has no slides that could be read."},
  };
  for (const auto& c : cases) {
    const Document doc = read(c.reader, c.bytes);
    EXPECT_EQ(doc.error, c.error) << c.name;
    // After an error no half-read pages may remain.
    EXPECT_TRUE(doc.pages.empty()) << c.name;
  }
}

TEST(DocSlides, HostileXmlIsCutNotFollowed) {
  std::string deep_groups;
  // All opening tags come first and all closing tags last, so the groups nest 100000 deep instead
  // of standing side by side.
  for (int i = 0; i < 100000; ++i) deep_groups += "<p:grpSp>";
  deep_groups += shape(nullptr, -1, 0, para("deep"));
  for (int i = 0; i < 100000; ++i) deep_groups += "</p:grpSp>";
  std::string pptx = make_pptx();
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(zip_read_all(pptx, entries));
  for (ZipEntry& e : entries) {
    // An entry is a pair of name and content. The slide list shows this file second, so the change
    // appears in pages[1]; "top" stands before the deep groups and must survive.
    if (e.first == "ppt/slides/slide1.xml") e.second = slide_xml(shape(nullptr, -1, 0, para("top")) + deep_groups);
  }
  Document doc = read(&pptx_read, zip_write(entries, true));
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[1].text, "top");
  // One note in all, not one for each level left out.
  EXPECT_EQ(doc.notes, std::vector<std::string>{"Parts nested deeper than 256 levels were left out."});

  std::string spans;
  // A million nested spans inside one paragraph, about 23 MB of tags, try the depth limit within
  // text as the groups did for shapes.
  for (int i = 0; i < 1000000; ++i) spans += "<text:span>";
  for (int i = 0; i < 1000000; ++i) spans += "</text:span>";
  // Entity b stands for ten times a, and a for ten letters, so a reader that expands them would
  // turn &b; into 100 bytes.
  const std::string laughs =
      "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  doc = read(&odp_read, make_odp("<draw:page><draw:frame><draw:text-box><text:p>shallow</text:p><text:p>" + spans +
                                 "</text:p></draw:text-box></draw:frame></draw:page>"));
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].text, "shallow");
  EXPECT_EQ(doc.notes, std::vector<std::string>{"Parts nested deeper than 256 levels were left out."});

  // The element names have no prefixes here and there is no mimetype entry; the reader should
  // still find the page.
  const std::string bomb = zip_write(
      {{"content.xml", laughs + "<document-content><body><presentation><page><frame><text-box><p>&b;</p></text-box>"
                                "</frame></page></presentation></body></document-content>"}},
      true);
  doc = read(&odp_read, bomb);
  ASSERT_EQ(doc.pages.size(), 1u);
  // Even a single expanded a would be 10 bytes long, so staying below that shows that no entity
  // was followed.
  EXPECT_LT(doc.pages[0].text.size(), 10u);
}

}  // namespace
