/*
 * Checks the Word and OpenDocument text readers on stored fixtures and on files built here from
 * XML snippets. docx_of and odt_of wrap a body in the parts a file needs and zip it, read_docx and
 * read_odt turn the bytes into a Document, and the page texts and contents are then compared as
 * plain strings. The two large tables pair a body with the text it should give: lists, headings,
 * tables, notes and page breaks. The last tests cover speed, unreadable files, deep nesting,
 * entities, and the page and size caps.
 */
#include "docs/office.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/text.h"
#include "docs/package.h"
#include "notes_expect.h"

namespace {

// Both readers go through the same read_by, so the tests can treat the two formats alike.
Document read_docx(std::string_view bytes) { return read_by(docx_read, bytes); }
Document read_odt(std::string_view bytes) { return read_by(odt_read, bytes); }

// Goes on the root element of the Word parts built below, since a part is an XML document of its
// own and has to declare the prefix itself.
const char* kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// List 3 is numbered from 1 at its first level, bulleted below.
const char* kNumbering =
    "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "</w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"7\"/></w:num>";

// Lists 14 and 15: "a)" labels; "1." with "1.1." below.
const char* kNumberingMore =
    "<w:abstractNum w:abstractNumId=\"8\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/>"
    "<w:lvlText w:val=\"%1)\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"9\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
    "</w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2.\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"14\"><w:abstractNumId w:val=\"8\"/></w:num><w:num w:numId=\"15\"><w:abstractNumId w:val=\"9\"/></w:num>";

// Foot- and endnotes after the separators Word writes first; the settings
// number endnotes in capitals.
const char* kNotesParts =
    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p>"
    "</w:footnote><w:footnote w:id=\"7\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:tab/><w:t>Seven </w:t>"
    "<w:t>said</w:t></w:r></w:p><w:p><w:r><w:t>so.</w:t></w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"8\"><w:p><w:r><w:t>Eight</w:t></w:r></w:p></w:footnote>";

// Packs a body into a Word file together with its numbering part. With more set, the file also
// gets lists 14 and 15, the footnotes and endnotes, and the settings; without it, list 3 is the
// only one defined.
std::string docx_of(const std::string& body, const std::string& styles = "", bool more = false) {
  std::vector<ZipEntry> entries{
      {"word/document.xml", std::string("<w:document ") + kW + "><w:body>" + body + "</w:body></w:document>"},
      {"word/numbering.xml",
       std::string("<w:numbering ") + kW + ">" + kNumbering + (more ? kNumberingMore : "") + "</w:numbering>"}};
  // An empty text leaves the part out altogether, so cases without styles also show that a file
  // with no styles part can be read.
  if (!styles.empty()) entries.push_back({"word/styles.xml", std::string("<w:styles ") + kW + ">" + styles + "</w:styles>"});
  if (more) {
    entries.push_back({"word/footnotes.xml", std::string("<w:footnotes ") + kW + ">" + kNotesParts + "</w:footnotes>"});
    entries.push_back({"word/endnotes.xml", std::string("<w:endnotes ") + kW +
                                                "><w:endnote w:id=\"1\"><w:p><w:r><w:t>End</w:t></w:r></w:p></w:endnote>"
                                                "</w:endnotes>"});
    // Only the endnote format is set here, so footnotes keep plain numbers: [1] and [2] stand
    // beside [I].
    entries.push_back({"word/settings.xml", std::string("<w:settings ") + kW +
                                                "><w:endnotePr><w:numFmt w:val=\"upperRoman\"/></w:endnotePr></w:settings>"});
  }
  return zip_write(entries, true);
}

// The styles go into the automatic styles of content.xml, so the text and its styles are in the
// same part and no styles.xml is written.
std::string odt_of(const std::string& text, const std::string& styles = "") {
  const std::string ns =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"";
  return zip_write({{"mimetype", "application/vnd.oasis.opendocument.text"},
                    {"content.xml", "<office:document-content " + ns + "><office:automatic-styles>" + styles +
                                        "</office:automatic-styles><office:body><office:text>" + text +
                                        "</office:text></office:body></office:document-content>"}},
                   true);
}

TEST(DocOffice, FixturesGivePagesTableAndContents) {
  for (const char* name : {"notes.docx", "notes-styled.docx", "notes-styled.odt"}) {
    const std::string bytes = notes_fixture(name);
    // The ending of the name picks the reader, while the expected result is the same for both
    // formats.
    expect_notes(std::string_view(name).ends_with(".odt") ? read_odt(bytes) : read_docx(bytes), name);
  }
  expect_notes_extra(read_docx(notes_fixture("notes-extra.docx")), "notes-extra.docx");
  expect_notes_extra(read_odt(notes_fixture("notes-extra.odt")), "notes-extra.odt");
  // LibreOffice wrote this one without the heading's page-break style (its
  // source doesn't define the heading styles): one page, the same contents.
  const Document odt = read_odt(notes_fixture("notes.odt"));
  ASSERT_EQ(odt.pages.size(), 1u);
  EXPECT_EQ(odt.pages[0].text, std::string(kNotesFirst) + "\n\n" + std::string(kNotesSecond));
  // A heading gives one line here: its title, its level, then its page counted from 0.
  EXPECT_EQ(notes_toc(odt), "Cell Biology Notes 1 p0\nMembranes 2 p0\nEnergy 1 p0\nIn Arabic 2 p0\n");
  EXPECT_EQ(json_get_string(odt.info, "title", ""), "Cell Biology Notes");
}

TEST(DocOffice, WordBodyBecomesText) {
  // Mine stands before Out, the style it is based on, so the chain can be followed only once both
  // have been read. From Out it takes the page break before it and outline level 2, which counts
  // from 0 and so makes a level 3 heading. H2 is a heading by its name alone, and the Title style
  // gives no contents entry.
  const std::string heading_styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"H2\"><w:name w:val=\"heading 2\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Mine\"><w:name w:val=\"Mine\"/><w:basedOn w:val=\"Out\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Out\"><w:name w:val=\"x\"/><w:pPr><w:outlineLvl w:val=\"2\"/>"
      "<w:pageBreakBefore/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"Title\"/></w:style>";
  const struct {
    const char* name;
    // Deleted text and field codes are left out, while inserted text and field results stay. The
    // text box is in the file twice, under Choice and Fallback, and must come out once.
    // lastRenderedPageBreak doesn't break anything, so "c" and "d" join up.
    std::string body;
    // Style definitions, empty where a case needs none. In the headings case the paragraph's own
    // outline level 9 overrides style H2 and makes it body text, while an outline level of 0
    // without any style makes a level 1 heading.
    std::string styles;
    // The expected text, with "--" on a line of its own between pages. In the lists case numId 0
    // takes a paragraph out of the list, the undefined list 5 gets a plain dash, and list 3 still
    // goes on with "3." after both. A table inside a cell is flattened into that cell's text, and
    // a bar in a cell is escaped so that it doesn't look like a new column.
    const char* text;
    // The expected contents. Note marks stay out of the titles: the page shows "Head[1]", the
    // contents line is "Head 2 p0".
    const char* toc;
  } cases[] = {
      {"runs, tabs and breaks",
       "<w:p><w:r><w:t xml:space=\"preserve\">a </w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t>"
       "<w:lastRenderedPageBreak/><w:t>d</w:t></w:r></w:p><w:p><w:r><w:t>e</w:t></w:r></w:p>",
       "", "a \tb\ncd\n\ne", ""},
      {"changes, links and fields",
       "<w:p><w:r><w:t>keep</w:t></w:r><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
       "<w:ins><w:r><w:t> new</w:t></w:r></w:ins><w:hyperlink r:id=\"x\" "
       "xmlns:r=\"urn:r\"><w:r><w:t> link</w:t></w:r></w:hyperlink>"
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t> 7</w:t></w:r></w:p>",
       "", "keep new link 7", ""},
      {"text box once",
       "<w:p><w:r><mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice><w:drawing><w:txbxContent><w:p><w:r>"
       "<w:t>box</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>"
       "<w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
       "", "box", ""},
      {"lists",
       "<w:p><w:r><w:t>intro</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr><w:r><w:t>sub</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr><w:r><w:t>two</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr></w:pPr><w:r><w:t>after</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr></w:pPr><w:r><w:t>dot</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr><w:r><w:t>three</w:t></w:r></w:p>",
       "", "intro\n\n1. one\n  - sub\n2. two\n\nafter\n\n- dot\n3. three", ""},
      {"headings from styles and the paragraph",
       "<w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr><w:r><w:t>Book</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:pStyle w:val=\"H2\"/></w:pPr><w:r><w:t>Two</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:pStyle w:val=\"Mine\"/></w:pPr><w:r><w:t>Three</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:pStyle w:val=\"H2\"/><w:outlineLvl w:val=\"9\"/></w:pPr><w:r><w:t>body</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/><w:pageBreakBefore/></w:pPr><w:r><w:t>One</w:t></w:r></w:p>",
       heading_styles, "Book\n\nTwo\n--\nThree\n\nbody\n--\nOne", "Two 2 p0\nThree 3 p1\nOne 1 p2\n"},
      {"nested table flattened",
       "<w:tbl><w:tblPr/><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>in</w:t>"
       "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>ner</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc>"
       "<w:tc><w:p><w:r><w:t>a|b</w:t></w:r></w:p><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       "", "| x in ner | a\\|b c |\n| --- | --- |", ""},
      {"page break in a run", "<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>", "", "a\n--\nb", ""},
      {"list labels",
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"14\"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"14\"/></w:numPr></w:pPr><w:r><w:t>y</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"15\"/></w:numPr></w:pPr><w:r><w:t>p</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"15\"/></w:numPr></w:pPr><w:r><w:t>q</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"15\"/></w:numPr></w:pPr><w:r><w:t>r</w:t></w:r></w:p>",
       "", "a) x\nb) y\n1. p\n  1.1. q\n  1.2. r", ""},
      {"notes at the end of their page, numbered apart",
       "<w:p><w:pPr><w:pStyle w:val=\"H2\"/></w:pPr><w:r><w:t>Head</w:t></w:r><w:r><w:footnoteReference w:id=\"8\"/>"
       "</w:r></w:p><w:p><w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id=\"7\"/></w:r><w:r><w:t> b</w:t>"
       "<w:endnoteReference w:id=\"1\"/><w:footnoteReference w:id=\"99\"/></w:r></w:p>"
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>c</w:t><w:footnoteReference w:id=\"7\"/></w:r></w:p></w:tc></w:tr></w:tbl>"
       "<w:p><w:r><w:br w:type=\"page\"/><w:t>next</w:t></w:r></w:p>",
       heading_styles,
       "Head[1]\n\na[2] b[I]\n\n| c[2] |\n| --- |\n\n[1] Eight\n[2] Seven said so.\n[I] End\n--\nnext", "Head 2 p0\n"},
  };
  for (const auto& c : cases) {
    // The extra parts are in the file for all cases, used or not. Notes are numbered in the order
    // they are first referred to and not by id: 8 comes first and gets [1], 7 gets [2] and keeps
    // it when the table refers to it again. Endnotes are counted apart, and id 99, which has no
    // note, leaves no mark.
    const Document doc = read_docx(docx_of(c.body, c.styles, true));
    EXPECT_EQ(doc.error, "") << c.name;
    EXPECT_EQ(all_text(doc), c.text) << c.name;
    EXPECT_EQ(notes_toc(doc), c.toc) << c.name;
    // Nothing may be reported as left out, even where a list or a note that is referred to doesn't
    // exist.
    EXPECT_TRUE(doc.notes.empty()) << c.name;
  }
}

TEST(DocOffice, OdtBodyBecomesText) {
  // Brk has no break of its own and takes break-after from Base, which is defined after it. Num
  // starts at 3. Rom starts at 4 with small Roman numbers between brackets, so its first label is
  // "(iv)".
  const std::string styles =
      "<style:style style:name=\"Brk\" style:family=\"paragraph\" style:parent-style-name=\"Base\"/>"
      "<style:style style:name=\"Base\" style:family=\"paragraph\"><style:paragraph-properties "
      "fo:break-after=\"page\"/></style:style>"
      "<style:style style:name=\"Lvl\" style:family=\"paragraph\" style:default-outline-level=\"3\"/>"
      "<text:list-style style:name=\"Num\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" "
      "text:start-value=\"3\"/></text:list-style>"
      "<text:list-style style:name=\"Let\"><text:list-level-style-number text:level=\"1\" style:num-format=\"a\" "
      "style:num-suffix=\")\"/></text:list-style>"
      "<text:list-style style:name=\"Rom\"><text:list-level-style-number text:level=\"1\" style:num-format=\"i\" "
      "style:num-prefix=\"(\" style:num-suffix=\")\" text:start-value=\"4\"/></text:list-style>";
  const struct {
    const char* name;
    // A line end and the spaces after it count as one space, so "d" and "e" stay apart by one,
    // while text:s stands for as many spaces as text:c says. The 99999999 spaces after "g" end the
    // paragraph and are dropped.
    std::string text;
    // The expected text. The inner list is at a level that Num doesn't define and gets a dash; the
    // outer numbers go on after it, 3 and then 4. In the table the first row has h, h, two blanks
    // and z, so there are 5 columns and the shorter rows are filled up to 5. The million blank
    // cells and the 1048000 blank rows at the ends give nothing.
    const char* expect;
    // "b" breaks the page after itself, so heading C opens page 1. D has no level in the file and
    // counts as level 1.
    const char* toc;
  } cases[] = {
      {"spaces, tabs, lines and spans",
       "<text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d\n   <text:span>e</text:span>"
       "<text:soft-page-break/>f</text:p>\n  <text:p>g<text:s text:c=\"99999999\"/></text:p>",
       "a   b\tc\nd ef\n\ng", ""},
      {"changes left out, notes at the end of their page",
       "<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p></text:deletion>"
       "</text:changed-region></text:tracked-changes><text:h text:outline-level=\"1\">Head<text:note "
       "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body><text:p>a "
       "<text:span>b</text:span>c</text:p><text:p>d</text:p></text:note-body></text:note></text:h><text:p>x<text:note "
       "text:note-class=\"endnote\"><text:note-citation/><text:note-body><text:p>end</text:p></text:note-body>"
       "</text:note>y<text:note><text:note-citation text:label=\"*\"/><text:note-body><text:p>star</text:p>"
       "</text:note-body></text:note></text:p><text:p text:style-name=\"Brk\">z</text:p>",
       "Head[1]\n\nx[i]y[*]\n\nz\n\n[1] a bc d\n[i] end\n[*] star", "Head 1 p0\n"},
      {"list labels",
       "<text:list text:style-name=\"Let\"><text:list-item><text:p>x</text:p></text:list-item><text:list-item>"
       "<text:p>y</text:p></text:list-item></text:list><text:list text:style-name=\"Rom\"><text:list-item><text:p>p"
       "</text:p></text:list-item></text:list>",
       "a) x\nb) y\n\n(iv) p", ""},
      {"lists",
       "<text:p>intro</text:p><text:list text:style-name=\"Num\"><text:list-item><text:p>one</text:p><text:list>"
       "<text:list-item><text:p>sub</text:p></text:list-item></text:list></text:list-item><text:list-item><text:p>two"
       "</text:p></text:list-item></text:list><text:p>after</text:p><text:list><text:list-item><text:p>dot</text:p>"
       "</text:list-item></text:list>",
       "intro\n\n3. one\n  - sub\n4. two\n\nafter\n\n- dot", ""},
      {"headings and breaks from styles",
       "<text:h text:outline-level=\"2\">A</text:h><text:p text:style-name=\"Brk\">b</text:p>"
       "<text:h text:style-name=\"Lvl\">C</text:h><text:h>D</text:h>",
       "A\n\nb\n--\nC\n\nD", "A 2 p0\nC 3 p1\nD 1 p1\n"},
      {"repeated cells and rows",
       "<table:table><table:table-column table:number-columns-repeated=\"1024\"/><table:table-row>"
       "<table:table-cell table:number-columns-repeated=\"2\"><text:p>h</text:p></table:table-cell>"
       "<table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell><text:p>z</text:p></table:table-cell>"
       "<table:table-cell table:number-columns-repeated=\"1000000\"/></table:table-row>"
       "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell><text:p>r</text:p></table:table-cell>"
       "</table:table-row><table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
       "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>",
       "| h | h | | | z |\n| --- | --- | --- | --- | --- |\n| r | | | | |\n| r | | | | |", ""},
  };
  for (const auto& c : cases) {
    // In the notes case a label in the file wins over counting, so the starred note shows [*],
    // while the endnote with an empty citation gets a small Roman [i]. The break after "z" has no
    // text behind it and adds no page, so the notes follow "z" on the same one.
    const Document doc = read_odt(odt_of(c.text, styles));
    EXPECT_EQ(doc.error, "") << c.name;
    EXPECT_EQ(all_text(doc), c.expect) << c.name;
    EXPECT_EQ(notes_toc(doc), c.toc) << c.name;
  }
}

TEST(DocOffice, FiveHundredPagesReadQuickly) {
  std::string word, odt;
  const std::string filler(60, 'x');
  // A page is one heading and 40 paragraphs, about 3 KB of text, and starts at the break its
  // heading asks for. The first heading asks for one too, and since exactly 500 pages are
  // expected, that must not leave an empty page in front.
  for (int page = 0; page < 500; ++page) {
    const std::string n = std::to_string(page);
    word += "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/><w:pageBreakBefore/></w:pPr><w:r><w:t>Chapter " + n + "</w:t></w:r></w:p>";
    odt += "<text:h text:style-name=\"Brk\" text:outline-level=\"1\">Chapter " + n + "</text:h>";
    for (int i = 0; i < 40; ++i) {
      word += "<w:p><w:r><w:t>Paragraph " + n + " " + filler + "</w:t></w:r></w:p>";
      odt += "<text:p>Paragraph " + n + " " + filler + "</text:p>";
    }
  }
  const std::string style =
      "<style:style style:name=\"Brk\" style:family=\"paragraph\"><style:paragraph-properties "
      "fo:break-before=\"page\"/></style:style>";
  // Both archives are packed before the clock starts, so the time below is for reading and
  // checking only.
  const std::string word_zip = docx_of(word);
  const std::string odt_zip = odt_of(odt, style);
  const auto start = std::chrono::steady_clock::now();
  // Both files are read while the list is built, before the first pass of the loop, so one time
  // limit covers the two together.
  for (const Document& doc : {read_docx(word_zip), read_odt(odt_zip)}) {
    ASSERT_EQ(doc.pages.size(), 500u);
    ASSERT_EQ(doc.toc.size(), 500u);
    EXPECT_EQ(doc.toc[499].page, 499);
    EXPECT_TRUE(doc.pages[499].text.starts_with("Chapter 499\n\nParagraph 499 x"));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 5000);
}

TEST(DocOffice, FilesThatAreNotDocumentsGiveTheError) {
  // The zeros are added as a counted string, because a plain literal would end at its first zero;
  // 8 + 504 bytes make 512.
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"old .doc", ole},
      {"text", "Just some words."},
      {"zip without the part", zip_write({{"other.xml", "<a/>"}}, true)},
      {"part that isn't XML", zip_write({{"word/document.xml", "not <xml"}, {"content.xml", "not <xml"}}, true)},
      {"cut zip", notes_fixture("notes.docx").substr(0, 400)},
  };
  for (const auto& c : cases) {
    // The inputs go through both readers, and a format has one message for all these ways to fail.
    // The zip with the broken part holds both part names, so neither reader can stop at a missing
    // part, and the cut zip has lost the directory that stands at the end of a zip.
    EXPECT_EQ(read_docx(c.bytes).error, "This Word file couldn't be read.") << c.name;
    EXPECT_EQ(read_odt(c.bytes).error, "This OpenDocument file couldn't be read.") << c.name;
  }
}

TEST(DocOffice, HostileFilesAreSafeAndQuick) {
  // Fully expanded, lol3 is 5 times 5 copies of a three-letter word, 75 characters, and x refers
  // to a file on the local disk.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;\"><!ENTITY x SYSTEM \"file:///etc/passwd\">]>";
  const int depth = 100000;
  std::string deep_word = "<w:p><w:r><w:t>before</w:t></w:r></w:p><w:p>";
  std::string deep_odt = "<text:p>before</text:p><text:p>";
  // Text inside these two elements normally belongs to the paragraph, so it is the depth alone
  // that makes "deep" disappear.
  for (int i = 0; i < depth; ++i) {
    deep_word += "<w:ins>";
    deep_odt += "<text:span>";
  }
  deep_word += "<w:r><w:t>deep</w:t></w:r>";
  deep_odt += "deep";
  // As many end tags as start tags keep the XML well formed, so a parse error can't be the reason
  // for what is left out.
  for (int i = 0; i < depth; ++i) {
    deep_word += "</w:ins>";
    deep_odt += "</text:span>";
  }
  deep_word += "</w:p><w:p><w:r><w:t>after</w:t></w:r></w:p>";
  deep_odt += "</text:p><text:p>after</text:p>";

  const auto start = std::chrono::steady_clock::now();
  const Document word = read_docx(docx_of(deep_word));
  const Document odt = read_odt(odt_of(deep_odt));
  for (const Document* doc : {&word, &odt}) {
    // The text at the bottom is dropped but the paragraph after it is read, so a reader has to
    // keep count through the skipped part and come back out at the right level.
    EXPECT_EQ(all_text(*doc), "before\n\nafter");
    EXPECT_EQ(doc->notes, std::vector<std::string>{"Parts nested deeper than 256 levels were left out."});
  }

  std::string pages;
  // Counting up to and including the cap gives one page too many, the smallest file that goes over
  // it.
  for (size_t i = 0; i <= kDocPageCap; ++i) pages += "<w:p><w:r><w:t>p</w:t><w:br w:type=\"page\"/></w:r></w:p>";
  const Document capped = read_docx(docx_of(pages));
  EXPECT_EQ(capped.pages.size(), kDocPageCap);
  EXPECT_EQ(capped.notes, std::vector<std::string>{"Only the first 20000 pages were read; the rest of the file isn't shown."});

  // The DOCTYPE stands in front of the root element, the place XML has for it, so the entities are
  // declared before the text uses them.
  const Document word_laughs = read_docx(zip_write(
      {{"word/document.xml", laughs + "<w:document " + kW + "><w:body><w:p><w:r><w:t>a&lol3;&x;b</w:t></w:r></w:p>"
                                       "</w:body></w:document>"}},
      true));
  const Document odt_laughs = read_odt(zip_write({{"content.xml", laughs +
                                                                      "<office:document-content><office:body><office:text>"
                                                                      "<text:p>a&lol3;&x;b</text:p></office:text>"
                                                                      "</office:body></office:document-content>"}},
                                                 true));
  for (const Document* doc : {&word_laughs, &odt_laughs}) {
    ASSERT_FALSE(doc->pages.empty());
    // With lol3 expanded the text would be at least 75 characters long, so fewer than 40 shows
    // that it wasn't.
    EXPECT_LT(doc->pages[0].text.size(), 40u);
    // Looks for a piece of text typical of the file that entity x names, which would show that it
    // had been read into the page.
    EXPECT_EQ(doc->pages[0].text.find("root:"), std::string::npos);
  }

  // A document part that inflates past the entry cap.
  const std::string bomb = std::string(kZipEntryLimit + (size_t{6} << 20), 'a');
  for (const char* part : {"word/document.xml", "content.xml"}) {
    const std::string zip = zip_write({{part, bomb}}, true);
    // One letter repeated packs so tightly that the zip stays under 1 MB, although the part inside
    // is 6 MB over the entry cap. The size of the file itself therefore says nothing about the
    // size of its parts.
    ASSERT_LT(zip.size(), size_t{1} << 20);
    // The reader has to match the part name; otherwise it would fail because its part is missing
    // and not because of the size.
    const Document doc = std::string_view(part) == "content.xml" ? read_odt(zip) : read_docx(zip);
    EXPECT_NE(doc.error, "") << part;
  }
  // The clock has been running since the deeply nested files, so this limit also covers building
  // and packing the archives in between.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 20000);
}

}  // namespace
