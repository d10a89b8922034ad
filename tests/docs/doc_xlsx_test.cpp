/*
 * Builds small .xlsx files in memory and checks what the Excel reader makes of them: cell texts,
 * dates, positions, error texts and size caps. make_xlsx turns a Book into zip bytes, which go to
 * xlsx_read for a workbook of named sheets, and in several tests also to xlsx_read_document for a
 * Document with pages and notes. Where a test needs a missing or oversized part, it unpacks the
 * zip, changes its entries and packs it again. One test reads a stored fixture instead.
 */
#include "docs/xlsx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/files.h"
#include "docs/package.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// These texts are compared word for word, so new wording in the reader has to be repeated here.
// They mark how far reading got: no zip at all, a zip without a workbook, a workbook without a
// readable sheet.
const char* kNotZip = "This isn't an Excel (.xlsx) file - it may be an old .xls; save it as .xlsx or CSV first.";
const char* kNotWorkbook = "This zip isn't an Excel workbook.";
const char* kNoSheets = "The workbook has no sheets that could be read.";

// A file that can't be read fails the test through EXPECT but still returns. ASSERT won't compile
// here, since it returns without a value.
std::string fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(file_read_all(std::string(VD_TEST_DIR "/fixtures/") + name, bytes)) << name;
  return bytes;
}

// A workbook of sheets "S1", "S2"... with these sheetData contents.
struct Book {
  std::vector<std::string> sheets;
  std::string strings;   // <si> elements; no sharedStrings part when empty
  std::string num_fmts;  // <numFmt> elements
  // They come after a fixed first <xf>, so the first one given here is style 1 (s="1"), not style
  // 0.
  std::string xfs;       // <xf> elements of cellXfs
  std::string workbook_pr;
  std::vector<ZipEntry> extra;
};

// Wraps each sheet's rows in the least XML that makes a workbook. The parts must agree on their
// names: sheet index 0 becomes "S1" with r:id "rId1", and the relationship "rId1" leads to
// /xl/worksheets/sheet1.xml.
std::string make_xlsx(const Book& b) {
  std::string sheets, rels;
  std::vector<ZipEntry> entries = {
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"}};
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://x/worksheet\" Target=\"/xl/worksheets/sheet" + n +
            ".xml\"/>";
    entries.push_back({"xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>" + b.sheets[i] + "</sheetData></worksheet>"});
  }
  // This target is relative to the xl folder, while the sheet targets above start with a slash and
  // count from the root of the zip.
  rels += "<Relationship Id=\"rS\" Type=\"http://x/styles\" Target=\"styles.xml\"/>";
  entries.push_back({"xl/workbook.xml", "<workbook xmlns:r=\"r\">" + b.workbook_pr + "<sheets>" + sheets + "</sheets></workbook>"});
  entries.push_back({"xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>"});
  entries.push_back({"xl/styles.xml", "<styleSheet><numFmts>" + b.num_fmts + "</numFmts><cellXfs><xf numFmtId=\"0\"/>" +
                                          b.xfs + "</cellXfs></styleSheet>"});
  // No relationship is written for this part, so the tests with shared strings need the reader to
  // find it by its path.
  if (!b.strings.empty()) entries.push_back({"xl/sharedStrings.xml", "<sst>" + b.strings + "</sst>"});
  for (const ZipEntry& e : b.extra) entries.push_back(e);
  return zip_write(entries, true);
}

// Reads the same bytes through both entry points, so the pages can be compared with the sheets:
// labels come from sheet names, and the table goes into rows while text stays empty.
TEST(DocXlsx, FixtureSheetsWithDatesTimesAndNumbers) {
  const XlsxWorkbook book = xlsx_read(fixture("grades.xlsx"));
  EXPECT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name, "Grades");
  EXPECT_EQ(book.sheets[0].rows, (Rows{{"Course", "Exam date", "Starts", "Score"},
                                       {"Biology", "2025-03-14", "09:30", "87"},
                                       {"Chemistry", "2025-04-02", "14:00", "91.5"}}));
  EXPECT_EQ(book.sheets[1].name, "Notes");
  EXPECT_EQ(book.sheets[1].rows, (Rows{{"Topic", "Done"}, {"Cells", "yes"}}));

  Document doc;
  xlsx_read_document(doc, fixture("grades.xlsx"));
  EXPECT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "Grades");
  EXPECT_EQ(doc.pages[1].label, "Notes");
  EXPECT_EQ(doc.pages[0].rows, book.sheets[0].rows);
  EXPECT_EQ(doc.pages[1].rows, book.sheets[1].rows);
  EXPECT_EQ(doc.pages[0].text, "");
  EXPECT_TRUE(doc.notes.empty());
}

// Puts one number in one cell under one format and checks the text. Serial 45730 is 2025-03-14;
// counting from 1904 shifts dates by 1462 days, so 44268 gives the same day. Serial 60 is the 29
// February 1900 that Excel's calendar has and the real one lacks. Letters in a colour like [Red]
// or inside quotes don't make a date format, and a negative number or a word under a date format
// stays as it is.
TEST(DocXlsx, NumberFormatsGiveDatesTimesAndPlainNumbers) {
  const struct {
    const char* format;  // a built-in id, or a custom format code
    const char* value;
    bool date1904;
    const char* text;
  } cases[] = {
      {"14", "45730", false, "2025-03-14"},
      {"20", "0.3958333333", false, "09:30"},
      {"21", "0.396006944444444", false, "09:30:15"},
      {"22", "45730.5", false, "2025-03-14 12:00"},
      {"14", "44268", true, "2025-03-14"},
      {"14", "59", false, "1900-02-28"},
      {"14", "60", false, "1900-02-29"},
      {"14", "61", false, "1900-03-01"},
      {"d/m/yyyy", "45730", false, "2025-03-14"},
      {"yyyy\\-mm\\-dd hh:mm", "45730.75", false, "2025-03-14 18:00"},
      {"[h]:mm", "1.5", false, "36:00"},
      {"hh:mm AM/PM", "0.75", false, "18:00"},
      {"mm:ss", "0.003472222222", false, "00:05"},
      {"[Red]0.00", "45730", false, "45730"},
      {"0.0 \"days\"", "12.5", false, "12.5"},
      {"0", "0.30000000000000004", false, "0.3"},
      {"0", "1E+3", false, "1000"},
      {"14", "-3", false, "-3"},
      {"14", "abc", false, "abc"},
  };
  for (const auto& c : cases) {
    Book b;
    const std::string f = c.format;
    // Only digits means a built-in id, so the format "0" here is id 0 and not the custom code 0.
    // Anything else is declared as custom format 200.
    const bool builtin = f.find_first_not_of("0123456789") == std::string::npos;
    std::string escaped;
    // The code goes into a double-quoted attribute, so its own quotes must be escaped: 0.0 "days"
    // becomes 0.0 &quot;days&quot;.
    for (const char ch : f) escaped += ch == '"' ? std::string("&quot;") : std::string(1, ch);
    if (!builtin) b.num_fmts = "<numFmt numFmtId=\"200\" formatCode=\"" + escaped + "\"/>";
    b.xfs = "<xf numFmtId=\"" + (builtin ? f : std::string("200")) + "\"/>";
    if (c.date1904) b.workbook_pr = "<workbookPr date1904=\"1\"/>";
    // Style 1 is the <xf> set above; style 0 is the plain one make_xlsx always writes first.
    b.sheets = {std::string("<row><c s=\"1\"><v>") + c.value + "</v></c></row>"};
    const XlsxWorkbook book = xlsx_read(make_xlsx(b));
    ASSERT_EQ(book.sheets.size(), 1u) << c.format;
    EXPECT_EQ(book.sheets[0].rows, (Rows{{c.text}})) << c.format << " " << c.value;
  }
}

// Covers the cell types, and how cells and rows are placed with and without a reference.
TEST(DocXlsx, CellKindsAndPlaces) {
  Book b;
  // Index 0 is plain. Index 1 joins its runs to "rich text" and leaves out the phonetic reading.
  b.strings =
      "<si><t>plain</t></si>"
      "<si><r><t>rich </t></r><r><rPr/><t>text</t></r><rPh><t>phonetic</t></rPh></si>";
  // In row 1 the missing B1 becomes an empty text, while D1 points past the two strings and is
  // dropped from the end. Cells without a reference follow the one before, so in the unnumbered
  // row, which becomes row 4, the 7 lands in C4 after the empty B4. Rows 2 and 5 are filled in
  // empty. In row 6 the cells come out of order, and the second B6 replaces the first: 2, 3.
  b.sheets = {
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"s\"><v>9</v></c></row>"
      "<row r=\"3\"><c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"str\"><f>A1</f><v>formula</v></c>"
      "<c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#DIV/0!</v></c></row>"
      "<row><c><v>2.5</v></c><c r=\"B4\"/><c><v>7</v></c></row>"
      "<row r=\"6\"><c r=\"B6\"><v>1</v></c><c r=\"A6\"><v>2</v></c><c r=\"B6\"><v>3</v></c></row>"};
  const XlsxWorkbook book = xlsx_read(make_xlsx(b));
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].rows, (Rows{{"plain", "", "rich text"},
                                       {},
                                       {"inline", "formula", "TRUE", "FALSE", "#DIV/0!"},
                                       {"2.5", "", "7"},
                                       {},
                                       {"2", "3"}}));

  // Without a shared-strings part the string cells are empty; the rest stays.
  b.strings.clear();
  const XlsxWorkbook bare = xlsx_read(make_xlsx(b));
  ASSERT_EQ(bare.sheets.size(), 1u);
  // With no strings to look up, all three cells of row 1 are empty, and a row of empty cells
  // shrinks to no cells at all.
  EXPECT_EQ(bare.sheets[0].rows[0], std::vector<std::string>{});
  EXPECT_EQ(bare.sheets[0].rows[2][0], "inline");
}

// Each bad input must give the same text from both entry points, with no sheets and no pages
// beside it.
TEST(DocXlsx, BadFilesGiveTheirTexts) {
  Book no_sheets;
  no_sheets.sheets = {"<row/>"};
  std::string only_missing = make_xlsx(no_sheets);
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(zip_read_all(only_missing, entries));
  // Takes out the sheet's part but leaves the workbook and its relationship still naming it, for
  // the "sheet missing" case.
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const ZipEntry& e) { return e.first.find("worksheets") != std::string::npos; }),
                entries.end());
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"old xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'), kNotZip},
      {"empty", "", kNotZip},
      {"text", "Course,Score\nBiology,87\n", kNotZip},
      {"zip of text", zip_write({{"notes.txt", "hello"}}, true), kNotWorkbook},
      {"word document",
       zip_write({{"_rels/.rels",
                   "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"word/document.xml\"/>"
                   "</Relationships>"},
                  {"word/document.xml", "<document/>"}},
                 true),
       kNotWorkbook},
      {"sheet missing", zip_write(entries, true), kNoSheets},
      {"workbook without sheets", zip_write({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}, true), kNoSheets},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xlsx_read(c.bytes).error, c.error) << c.name;
    EXPECT_TRUE(xlsx_read(c.bytes).sheets.empty()) << c.name;
    Document doc;
    xlsx_read_document(doc, c.bytes);
    EXPECT_EQ(doc.error, c.error) << c.name;
    EXPECT_TRUE(doc.pages.empty()) << c.name;
  }
}

// The grid ends at row 1048576 and column XFD, the 16384th; cells beyond either are ignored.
// Skipped rows count towards the cap of 2000000 cells: the second sheet uses up 1048576 rows, so
// fewer than 1048576 are left and the third sheet's far cell can't be placed. The fourth needs one
// row and still fits.
TEST(DocXlsx, FarCellsKeepOnlyWhatIsFilledAndAreCapped) {
  Book b;
  // A claimed last cell with nothing in it allocates nothing.
  b.sheets = {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"/></row>"
              "<row r=\"1048577\"><c r=\"A1048577\"><v>past the last row</v></c></row>"
              "<row r=\"2\"><c r=\"XFE2\"><v>past the last column</v></c></row>",
              // One filled far cell: a row each, and the last row as long as its cell.
              "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>",
              // Past what is left of the cells: cut.
              "<row r=\"1048576\"><c r=\"B1048576\"><v>3</v></c></row>", "<row><c><v>4</v></c></row>"};
  const XlsxWorkbook book = xlsx_read(make_xlsx(b));
  ASSERT_EQ(book.sheets.size(), 4u);
  EXPECT_EQ(book.sheets[0].rows, (Rows{{"1"}}));
  ASSERT_EQ(book.sheets[1].rows.size(), 1048576u);
  // Rows between filled ones hold no cells; only the last row is widened to its far cell.
  EXPECT_TRUE(book.sheets[1].rows[1000].empty());
  ASSERT_EQ(book.sheets[1].rows.back().size(), 16384u);
  EXPECT_EQ(book.sheets[1].rows.back().back(), "2");
  EXPECT_TRUE(book.sheets[2].rows.empty());
  EXPECT_EQ(book.sheets[3].rows, (Rows{{"4"}}));

  Document doc;
  xlsx_read_document(doc, make_xlsx(b));
  // The cut sheet keeps its page though it has no rows, and the cap is reported in a single note.
  ASSERT_EQ(doc.pages.size(), 4u);
  EXPECT_EQ(doc.notes, std::vector<std::string>{"The tables were cut at 2000000 cells; the rest isn't shown."});
}

// xlsx_read keeps a cell holding one blank, while the document drops blank cells and rows at the
// edges: {"1", " "} becomes {"1"} and the row {" "} goes.
TEST(DocXlsx, DocumentDropsBlankEdgesAndSkipsABombSheet) {
  Book b;
  b.strings = "<si><t> </t></si>";
  b.sheets = {"<row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row><row><c t=\"s\"><v>0</v></c></row>", "<row/>",
              "<row><c><v>kept</v></c></row>"};
  std::string bytes = make_xlsx(b);
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(zip_read_all(bytes, entries));
  for (ZipEntry& e : entries) {
    // The name must match the one make_xlsx gives the second sheet. The part unpacks to more than
    // kZipEntryLimit and has no row in it, so nothing of it can be shown.
    if (e.first == "xl/worksheets/sheet2.xml") e.second = "<worksheet>" + std::string(kZipEntryLimit + 1024, ' ') + "</worksheet>";
  }
  bytes = zip_write(entries, true);
  // The packed file stays under 1 MiB, so it is the unpacked size of the entry that gets the sheet
  // left out.
  ASSERT_LT(bytes.size(), size_t{1} << 20);

  const XlsxWorkbook book = xlsx_read(bytes);
  EXPECT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].rows, (Rows{{"1", " "}, {" "}}));

  Document doc;
  xlsx_read_document(doc, bytes);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "S1");
  EXPECT_EQ(doc.pages[0].rows, (Rows{{"1"}}));
  // The third sheet moves up to second place but keeps its own name.
  EXPECT_EQ(doc.pages[1].label, "S3");
  EXPECT_EQ(doc.pages[1].rows, (Rows{{"kept"}}));
  EXPECT_EQ(doc.notes, std::vector<std::string>{"Part of the file couldn't be read (damaged or too big) and was left out."});
}

// Unlike the blank sheet in the test before, this one has whole rows ahead of the cap, so it is
// opened in part and the note gives the count.
TEST(DocXlsx, ASheetPastTheCapsOpensItsFirstRowsWithANote) {
  // One sheet whose XML passes the entry cap: its first rows, not "no sheets".
  Book b;
  b.strings = "<si><t>Biology</t></si>";
  const std::string one = "<row><c t=\"s\"><v>0</v></c><c><v>87</v></c><c><v>91.5</v></c></row>";
  std::string rows;
  while (rows.size() < kZipEntryLimit + 4096) rows += one;
  b.sheets = {rows};
  const std::string bytes = make_xlsx(b);
  const XlsxWorkbook book = xlsx_read(bytes);
  EXPECT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 1u);
  const size_t read = book.sheets[0].rows.size();
  EXPECT_GT(read, 100000u);
  // rows holds whole copies of one, so the division gives the exact number of rows written; fewer
  // must have been read.
  EXPECT_LT(read, rows.size() / one.size());
  // The last row kept has all three cells: a row that the cap cuts through isn't kept in part.
  EXPECT_EQ(book.sheets[0].rows.back(), (std::vector<std::string>{"Biology", "87", "91.5"}));

  Document doc;
  xlsx_read_document(doc, bytes);
  EXPECT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].rows.size(), read);
  // A vector that grows row by row can hold much spare room; the page of a big sheet must hold
  // none.
  EXPECT_EQ(doc.pages[0].rows.capacity(), read);
  EXPECT_EQ(doc.notes, std::vector<std::string>{"The sheet \"S1\" is too big: only its first " + std::to_string(read) +
                                                " rows were read."});
}

}  // namespace
