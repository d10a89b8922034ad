/*
 * Builds small OpenDocument spreadsheets as XML in a zip and checks the rows, sheet labels, notes
 * and errors the reader gives for them. The helpers nest: cell goes into row, row into table, and
 * make_ods wraps the tables in content.xml and packs it, after which open_ods reads the bytes. One
 * test reads a stored fixture through doc_open instead and compares it with its Excel twin. The
 * later tests cover repeated rows and cells, the size caps, and files that are damaged or of
 * another kind.
 */
#include "docs/ods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "docs/extract.h"
#include "docs/open.h"
#include "docs/package.h"
#include "support/test_support.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// These texts are compared whole, so a change of wording in the reader has to be made here too.
const char* kNotZip = "This isn't an OpenDocument spreadsheet (.ods) file.";
const char* kNotSpreadsheet = "This zip isn't an OpenDocument spreadsheet.";
const char* kNoSheets = "The workbook has no sheets that could be read.";

std::string fixture(const std::string& name) { return read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/" + name); }

// A spreadsheet package whose office:spreadsheet holds `tables`.
std::string make_ods(const std::string& tables, const char* mimetype = "application/vnd.oasis.opendocument.spreadsheet") {
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\">"
      "<office:body><office:spreadsheet>" +
      tables + "</office:spreadsheet></office:body></office:document-content>";
  std::vector<ZipEntry> entries;
  // A null mimetype leaves the entry out; otherwise it goes in first, where the OpenDocument
  // format puts it.
  if (mimetype) entries.push_back({"mimetype", mimetype});
  entries.push_back({"content.xml", content});
  return zip_write(entries, true);
}

// The name and rows go into the XML as they are, so callers escape them: "A &amp; B" goes in and
// the label is "A & B". The column element declares 1024 columns, which must not turn into cells
// of the rows.
std::string table(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\"><table:table-column table:number-columns-repeated=\"1024\"/>" +
         rows + "</table:table>";
}

// attrs follows the element name directly, so it has to start with a space.
std::string row(const std::string& cells, const std::string& attrs = "") {
  return "<table:table-row" + attrs + ">" + cells + "</table:table-row>";
}

// text is pasted in as XML, which lets a case put spans, tabs or entities inside the paragraph;
// attrs starts with a space, as in row.
std::string cell(const std::string& text, const std::string& attrs = "") {
  return "<table:table-cell" + attrs + "><text:p>" + text + "</text:p></table:table-cell>";
}

// Calls the reader directly instead of doc_open, so no file name plays a part in the result.
Document open_ods(const std::string& bytes) {
  Document doc;
  ods_read(doc, bytes);
  return doc;
}

TEST(DocOds, FixtureGivesEverySheetWithItsShownCells) {
  const std::string bytes = fixture("grades.ods");
  const Document doc = doc_open(bytes, "grades.ods", kDocPreviewWidth);
  EXPECT_EQ(doc.error, "");
  EXPECT_EQ(doc.kind, "OpenDocument spreadsheet");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "Grades");
  EXPECT_EQ(doc.pages[0].rows, (Rows{{"Course", "Exam date", "Starts", "Score"},
                                     {"Biology", "2025-03-14", "09:30", "87"},
                                     {"Chemistry", "2025-04-02", "14:00", "91.5"}}));
  EXPECT_EQ(doc.pages[1].label, "Notes");
  EXPECT_EQ(doc.pages[1].rows, (Rows{{"Topic", "Done"}, {"Cells", "yes"}}));
  EXPECT_EQ(doc.pages[0].text, "");
  EXPECT_TRUE(doc.notes.empty());
  // The same sheets as the Excel copy made from the same source.
  const Document xlsx = doc_open(fixture("grades.xlsx"), "grades.xlsx", kDocPreviewWidth);
  ASSERT_EQ(xlsx.pages.size(), 2u);
  // The two readers must agree cell for cell, dates and times included, although the formats store
  // those in different ways.
  EXPECT_EQ(xlsx.pages[0].rows, doc.pages[0].rows);
  EXPECT_EQ(xlsx.pages[1].rows, doc.pages[1].rows);
}

TEST(DocOds, CellTextsAndValues) {
  const struct {
    const char* what;
    // The cells of one row, as XML. A covered cell keeps its column but gives an empty text, and a
    // column repeat of 3 gives the same text three times. Text inside a comment or a drawn shape
    // isn't part of the cell.
    std::string cells;
    // The texts expected. A cell without a paragraph shows its value: 23:59:59.9 rounds up to
    // 00:00 of the next day, P1DT2H is 24 + 2 hours and gives 26:00, seconds appear in 36:00:15
    // but not in 09:30, and 0.30000000000000004 becomes 0.3. A percentage stays a fraction, and a
    // date that isn't in ISO form comes back as it was written.
    std::vector<std::string> row;
  } cases[] = {
      {"spaces, tabs, breaks and spans",
       cell("a<text:s/>b<text:s text:c=\"3\"/>c<text:tab/>d<text:line-break/>e <text:span>bold</text:span>"),
       {"a b   c\td\ne bold"}},
      {"paragraphs, a link; the comment left out",
       "<table:table-cell><office:annotation><text:p>a comment</text:p></office:annotation>"
       "<text:p>first</text:p><text:p><text:a>second</text:a></text:p>"
       "<draw:frame><draw:text-box><text:p>a shape</text:p></draw:text-box></draw:frame></table:table-cell>",
       {"first\nsecond"}},
      {"the shown text wins over the value",
       cell("14 March", " office:value-type=\"date\" office:date-value=\"2025-03-14\"") +
           cell("TRUE", " office:value-type=\"boolean\" office:boolean-value=\"true\""),
       {"14 March", "TRUE"}},
      {"values of cells that show nothing",
       "<table:table-cell office:value-type=\"date\" office:date-value=\"2025-03-14\"/>"
       "<table:table-cell office:value-type=\"date\" office:date-value=\"2025-03-14T09:30:00\"/>"
       "<table:table-cell office:value-type=\"date\" office:date-value=\"2025-03-14T23:59:59.9\"/>"
       "<table:table-cell office:value-type=\"time\" office:time-value=\"PT09H30M00S\"/>"
       "<table:table-cell office:value-type=\"time\" office:time-value=\"PT36H00M15S\"/>"
       "<table:table-cell office:value-type=\"time\" office:time-value=\"P1DT2H\"/>"
       "<table:table-cell office:value-type=\"float\" office:value=\"0.30000000000000004\"/>"
       "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
       "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
       "<table:table-cell office:value-type=\"string\" office:string-value=\"kept\"/>"
       "<table:table-cell office:value-type=\"date\" office:date-value=\"14/03/2025\"/>",
       {"2025-03-14", "2025-03-14 09:30", "2025-03-15 00:00", "09:30", "36:00:15", "26:00", "0.3", "0.25", "FALSE",
        "kept", "14/03/2025"}},
      {"covered cells keep their place and show nothing",
       "<table:table-cell table:number-columns-spanned=\"2\"><text:p>wide</text:p></table:table-cell>"
       "<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>" + cell("after"),
       {"wide", "", "after"}},
      {"repeated columns, blank ones between", cell("x", " table:number-columns-repeated=\"3\"") +
           "<table:table-cell table:number-columns-repeated=\"2\"/>" + cell(" ") + cell("y"),
       {"x", "x", "x", "", "", " ", "y"}},
      {"blank trailing cells dropped", cell("z") + cell("  ") + "<table:table-cell table:number-columns-repeated=\"16380\"/>",
       {"z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One sheet with one row, so the row is compared whole. Blank cells at its end must be gone,
    // as the 16380 repeated ones after "z" are, while the single space before "y" is kept because
    // a filled cell follows.
    const Document doc = open_ods(make_ods(table("S", row(c.cells))));
    EXPECT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.pages[0].rows, Rows{c.row});
    EXPECT_TRUE(doc.notes.empty());
  }
}

TEST(DocOds, RepeatedRowsAndGroupsAndThePaddingCostNothing) {
  // The rows are 1 header, 3 repeated, 1 grouped, 2 blank and 1 last, which makes 8, and with
  // 1048568 rows of padding 1048576. Blank rows count only when a filled row follows: the two
  // before "last" come out as empty rows and the padding doesn't come out at all.
  const std::string sheet =
      "<table:table-header-rows>" + row(cell("Day") + cell("Room")) + "</table:table-header-rows>" +
      row(cell("Mon") + cell("A1"), " table:number-rows-repeated=\"3\"") +
      "<table:table-row-group>" + row("<table:table-cell/>" + cell("B2")) + "</table:table-row-group>" +
      row("<table:table-cell table:number-columns-repeated=\"16384\"/>", " table:number-rows-repeated=\"2\"") +
      row(cell("last")) +
      // What LibreOffice writes to fill the sheet out to its last row and column.
      row("<table:table-cell table:number-columns-repeated=\"16384\"/>", " table:number-rows-repeated=\"1048568\"");
  const Document doc = open_ods(make_ods(table("A &amp; B", sheet) + table("", row(cell("second")))));
  EXPECT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "A & B");
  EXPECT_EQ(doc.pages[0].rows, (Rows{{"Day", "Room"}, {"Mon", "A1"}, {"Mon", "A1"}, {"Mon", "A1"}, {"", "B2"}, {}, {}, {"last"}}));
  // No spare capacity may remain either, so the row list takes no more room than its 8 rows need.
  EXPECT_EQ(doc.pages[0].rows.capacity(), doc.pages[0].rows.size());
  // The second sheet has an empty name and is labelled by its place, counted from 1.
  EXPECT_EQ(doc.pages[1].label, "Sheet 2");
  EXPECT_TRUE(doc.notes.empty());
}

TEST(DocOds, CapsCutASheetWithANoteThatNamesIt) {
  // A row repeated past the cell cap: the sheet keeps its first whole rows,
  // here every cell the cap allows, so the sheet after it gets none.
  const std::string wide = row(cell("x", " table:number-columns-repeated=\"1000\""), " table:number-rows-repeated=\"3000\"");
  const Document doc = open_ods(make_ods(table("Big", wide) + table("After", row(cell("y")))));
  EXPECT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  // A row has 1000 cells, so the 2000000 cells named in the note below are used up by 2000 of the
  // 3000 rows.
  const size_t rows = kDocCellCap / 1000;
  ASSERT_EQ(doc.pages[0].rows.size(), rows);
  EXPECT_EQ(doc.pages[0].rows.back(), std::vector<std::string>(1000, "x"));
  EXPECT_TRUE(doc.pages[1].rows.empty());
  // The note for the sheet comes first, then the one for the whole file. "After" keeps its page
  // but gets no note of its own, although its row was dropped.
  EXPECT_EQ(doc.notes, (std::vector<std::string>{"The sheet \"Big\" is too big: only its first " + std::to_string(rows) +
                                                     " rows were read.",
                                                 "The tables were cut at 2000000 cells; the rest isn't shown."}));

  // content.xml past the entry cap: the sheet it was in keeps what was read.
  std::string many;
  const std::string one = row(cell("r") + cell("some longer text to fill the part"));
  while (many.size() < kZipEntryLimit + 4096) many += one;
  // The rows alone are longer than the entry limit, so the cut falls inside the table and its end
  // tags are lost.
  const Document big = open_ods(make_ods(table("Data", many)));
  EXPECT_EQ(big.error, "");
  ASSERT_EQ(big.pages.size(), 1u);
  const size_t read = big.pages[0].rows.size();
  EXPECT_GT(read, 100000u);
  // The string is made of whole copies of one row, so the quotient is the number of rows written,
  // and fewer than that must have been read.
  EXPECT_LT(read, many.size() / one.size());
  EXPECT_EQ(big.notes, std::vector<std::string>{"The sheet \"Data\" is too big: only its first " + std::to_string(read) +
                                                " rows were read."});
}

TEST(DocOds, BadFilesGiveTheirTexts) {
  std::string damaged = make_ods(table("S", row(cell("kept"))) + table("T", row(cell("lost"))));
  std::vector<ZipEntry> entries;
  // The archive is unpacked, its content.xml shortened and everything packed again, so the zip
  // stays intact and only the XML is broken.
  ASSERT_TRUE(zip_read_all(damaged, entries));
  for (ZipEntry& e : entries) {
    // The cut falls right before "lost", inside the first cell of the second sheet, and takes the
    // closing tags after it along.
    if (e.first == "content.xml") e.second = e.second.substr(0, e.second.find("lost"));
  }
  damaged = zip_write(entries, true);
  // The right mimetype alone isn't enough: without content.xml the file isn't taken for a
  // spreadsheet. When both are there, content that isn't XML, has no tables or starts with a
  // DOCTYPE gives the message about missing sheets.
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"not a zip", "just, some, text\n", kNotZip},
      {"no content", zip_write({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}, true), kNotSpreadsheet},
      {"a text document", zip_write({{"content.xml", "<office:document-content><office:body><office:text>"
                                                     "<text:p>words</text:p></office:text></office:body>"
                                                     "</office:document-content>"}},
                                    true),
       kNotSpreadsheet},
      {"no tables", make_ods(""), kNoSheets},
      {"content not XML", zip_write({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", "not xml at all"}},
                                    true),
       kNoSheets},
      {"a DOCTYPE", zip_write({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                               {"content.xml", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\">]><d><body>"
                                               "<spreadsheet>" + table("S", row(cell("&a;"))) + "</spreadsheet></body></d>"}},
                              true),
       kNoSheets},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Document doc = open_ods(c.bytes);
    EXPECT_EQ(doc.error, c.error);
    EXPECT_TRUE(doc.pages.empty());
  }
  // Damaged inside the second sheet, before its first row: the first is
  // kept, with a note.
  const Document doc = open_ods(damaged);
  // The second sheet has no finished row, so it gets no page at all, not even an empty one.
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].rows, (Rows{{"kept"}}));
  EXPECT_EQ(doc.notes, std::vector<std::string>{"Part of the file couldn't be read (damaged or too big) and was left out."});
}

}  // namespace
