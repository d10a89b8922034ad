// Excel workbooks, OpenDocument spreadsheets, PowerPoint and OpenDocument
// presentations: the input read as the file itself and, to reach the XML
// readers, as the one sheet, shared strings, slide or content part of an
// otherwise sound package. Every text kept must be valid
// UTF-8 and every contents entry must point at a page.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/archive.h"
#include "core/text.h"
#include "docs/ods.h"
#include "docs/slides.h"
#include "docs/xlsx.h"

namespace {

// Holds for every reader's result, whether the bytes were its own format or not. Aborting is how a
// broken rule reaches the fuzzer.
void check(const Document& doc) {
  for (const DocPage& p : doc.pages) {
    if (!utf8_is_valid(p.text) || !utf8_is_valid(p.label)) std::abort();
    for (const auto& row : p.rows) {
      for (const std::string& cell : row) {
        if (!utf8_is_valid(cell)) std::abort();
      }
    }
  }
  for (const TocEntry& t : doc.toc) {
    if (t.page < 0 || static_cast<size_t>(t.page) >= doc.pages.size() || t.level != 1 || t.title.empty()) std::abort();
    if (!utf8_is_valid(t.title)) std::abort();
  }
  // Exactly one of error and pages may be filled. Equal emptiness means either a silent failure
  // (no error, no pages) or an error reported beside pages.
  if (doc.error.empty() == doc.pages.empty()) std::abort();
}

// All four readers get the same bytes, so a package made for one also tests how the others turn
// down a format that isn't theirs. Each starts from a fresh Document; otherwise pages or an error
// left by the reader before could satisfy or break check.
void read_all(std::string_view bytes) {
  const XlsxWorkbook book = xlsx_read(bytes);
  if (book.error.empty() == book.sheets.empty()) std::abort();
  Document doc;
  xlsx_read_document(doc, bytes);
  check(doc);
  doc = Document();
  pptx_read(doc, bytes);
  check(doc);
  doc = Document();
  odp_read(doc, bytes);
  check(doc);
  doc = Document();
  ods_read(doc, bytes);
  check(doc);
  // doc holds the ods_read result here, so these two rules bind that reader alone: rows carry no
  // spare capacity, and the last row is not empty. Empty rows between filled ones are allowed.
  for (const DocPage& p : doc.pages) {
    if (p.rows.capacity() != p.rows.size() || (!p.rows.empty() && p.rows.back().empty())) std::abort();
  }
}

// Shared by both workbook packages. The second one has no xl/styles.xml, so there r3 points at a
// part that doesn't exist.
const char* kRels =
    "<Relationships><Relationship Id=\"r1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"r2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"r3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  read_all(input);
  // The input is the sheet; the other parts give its cells something to refer to. Cell style
  // indexes 0 to 3 reach a general, a date, a date-time and a custom elapsed-hours format, and
  // string indexes 0 and 1 reach a plain and a rich-text entry.
  read_all(zip_write(
      {{"xl/workbook.xml", "<workbook><workbookPr date1904=\"0\"/><sheets><sheet name=\"S\" r:id=\"r1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", kRels},
       {"xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
       {"xl/styles.xml",
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"164\"/></cellXfs>"
        "</styleSheet>"},
       {"xl/worksheets/sheet1.xml", input}},
      false));
  // The slide's notes relationship targets the slide itself, so the same input can be read as
  // slide and as notes.
  read_all(zip_write(
      {{"ppt/presentation.xml", "<presentation><sldIdLst><sldId r:id=\"r1\"/></sldIdLst></presentation>"},
       {"ppt/_rels/presentation.xml.rels",
        "<Relationships><Relationship Id=\"r1\" Type=\"x/slide\" Target=\"slides/slide1.xml\"/></Relationships>"},
       {"ppt/slides/slide1.xml", input},
       {"ppt/slides/_rels/slide1.xml.rels",
        "<Relationships><Relationship Id=\"r1\" Type=\"x/notesSlide\" Target=\"slide1.xml\"/></Relationships>"}},
      false));
  // The same content part goes in without a mimetype entry and then with the spreadsheet one.
  read_all(zip_write({{"content.xml", input}}, false));
  read_all(zip_write({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", input}}, false));
  // The input as the shared strings of a sheet that uses them.
  read_all(zip_write(
      {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"r1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", kRels},
       {"xl/sharedStrings.xml", input},
       {"xl/worksheets/sheet1.xml",
        "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>7</v></c></row>"
        "</sheetData></worksheet>"}},
      false));
  return 0;
}
