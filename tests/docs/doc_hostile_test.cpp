// Hostile and broken files through the one door every caller uses: each
// gives a clear error or a Document with a note, never a crash, and reading
// them through the library touches nothing outside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "docs/extract.h"
#include "docs/library.h"
#include "docs/open.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/" + name); }

// The XML goes in as given, with no escaping, so a case can put a DOCTYPE or a million open tags
// in the body part.
std::string docx_with(const std::string& document_xml) {
  return zip_write({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml}}, true);
}

// The package and its chapter keep their places under OEBPS whatever the container says, so a case
// can spoil the container's path or the spine on its own and there is still one good chapter to
// find.
std::string epub_with(const std::string& container, const std::string& opf) {
  return zip_write({{"mimetype", "application/epub+zip"},
                    {"META-INF/container.xml", container},
                    {"OEBPS/content.opf", opf},
                    {"OEBPS/ch1.xhtml", "<html><body><p>Inside the book.</p></body></html>"}},
                   true);
}

// An OpenDocument spreadsheet whose content.xml is `prolog` + a spreadsheet of `tables`.
std::string ods_with(const std::string& prolog, const std::string& tables) {
  // The prolog comes before the root element because XML allows a DOCTYPE nowhere else.
  return zip_write({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                    {"content.xml", prolog + "<office:document-content><office:body><office:spreadsheet>" + tables +
                                        "</office:spreadsheet></office:body></office:document-content>"}},
                   true);
}

// The text isn't escaped, so "&lol9;" stays an entity reference. The attributes follow the tag
// name directly and must begin with a space.
std::string ods_row(const std::string& text, const std::string& attrs = "") {
  return "<table:table-row" + attrs + "><table:table-cell><text:p>" + text + "</text:p></table:table-cell></table:table-row>";
}

// The container for cases where only the package is bad: its path runs from the archive's root and
// matches the name epub_with stores.
const char* kContainer =
    "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>";

// Item "a" is the good chapter and comes first in the spine; item "b" is the case's own link.
// Links count from the package's folder, so "ch1.xhtml" is OEBPS/ch1.xhtml.
std::string opf_with_spine(const std::string& href) {
  return "<package><manifest><item id=\"a\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"b\" href=\"" + href + "\" media-type=\"application/xhtml+xml\"/></manifest>"
         "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>";
}

// Space is reserved at once so that a million appends don't regrow the string: "<div>" a million
// times is 5,000,000 bytes.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Joins the pages' text only, not their table rows. The line break after each page keeps words of
// two pages from running together.
std::string all_text(const Document& doc) {
  std::string out;
  for (const DocPage& p : doc.pages) out += p.text + "\n";
  return out;
}

// One bad input and what must come of it, shared by both tests.
struct Hostile {
  const char* what;
  // A function and not a string, so the inputs of 70 MB are built when a case runs and freed after
  // it, not all held at once.
  std::function<std::string()> bytes;
  // Handed to doc_open as the file's name and used as its name on disk in the library test. It
  // must differ from case to case, or one file would overwrite another and the count there would
  // fall short.
  const char* name;
  // Null stands for a third choice: either outcome will do, as long as there is an error, a note
  // or a page.
  const char* error;  // exact error, or "" when the Document must open (with a note when `note`)
  // False doesn't forbid a note; it only means that none is asked for.
  bool note;
};

// Each level is ten of the one before: lol2 is 10 copies of "lol", lol9 is 100,000,000, or
// 300,000,000 bytes from one reference. The string ends with the DOCTYPE, so the root element can
// follow directly.
const std::string kLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
    "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
    "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
    "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
    "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
    "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>";

const std::vector<Hostile>& hostile_cases() {
  // The blanks are 73,400,320 bytes before packing. They sink the Word file, but the workbook has
  // a good row ahead of them and must open with a note. In the padded sheet each repeated row
  // stands for 1,048,576 x 16,384 = 17,179,869,184 empty cells, a thousand times over, so the
  // counts can't be taken at their word.
  static const std::vector<Hostile> cases = {
      {"zip bomb", [] { return docx_with(std::string(size_t{70} << 20, ' ')); }, "bomb.docx",
       "This Word file couldn't be read.", false},
      {"epub climbing out of its root", [] { return epub_with(
           "<container><rootfiles><rootfile full-path=\"../../x/content.opf\"/></rootfiles></container>",
           opf_with_spine("ch1.xhtml")); }, "out.epub", "", false},  // the package inside is read instead
      {"epub chapter outside the archive", [] { return epub_with(kContainer, opf_with_spine("../../../../etc/passwd")); },
       "spine.epub", "", false},
      {"billion laughs in Word", [] { return docx_with(kLaughs + "<w:document><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p>"
                                                       "<w:p><w:r><w:t>after</w:t></w:r></w:p></w:body></w:document>"); },
       "laughs.docx", "", false},
      {"billion laughs in SVG", [] { return kLaughs + "<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"1\" y=\"1\">&lol9;</text>"
                                                      "<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\"/></svg>"; },
       "laughs.svg", "", false},
      {"a million nested tags", [] { return "<html><body>" + repeat("<div>", 1000000) + "deep</body></html>"; },
       "deep.html", "", false},
      {"a million nested XML elements", [] { return docx_with("<w:document><w:body>" + repeat("<w:sdt>", 1000000) + "</w:body></w:document>"); },
       "deep.docx", "", false},
      {"billion laughs in a spreadsheet", [] { return ods_with(kLaughs, "<table:table>" + ods_row("&lol9;") + "</table:table>"); },
       "laughs.ods", "The workbook has no sheets that could be read.", false},
      {"spreadsheet bomb", [] { return ods_with("", "<table:table>" + ods_row("first") + std::string(size_t{70} << 20, ' ') +
                                                        ods_row("last") + "</table:table>"); },
       "bomb.ods", "", true},
      {"a million nested spans in a cell", [] { return ods_with("", "<table:table>" + ods_row("first") +
                                                                        ods_row(repeat("<text:span>", 1000000)) + "</table:table>"); },
       "deep.ods", "", true},
      {"empty cells repeated over the whole sheet", [] { return ods_with("", "<table:table>" + ods_row("first") +
                                                                            repeat("<table:table-row table:number-rows-repeated=\"1048576\">"
                                                                                   "<table:table-cell table:number-columns-repeated=\"16384\"/>"
                                                                                   "</table:table-row>", 1000) + "</table:table>"); },
       "padded.ods", "", false},
      {"100k RTF groups", [] { return "{\\rtf1 " + repeat("{", 100000) + "deep" + repeat("}", 100000) + " top}"; },
       "groups.rtf", "", true},
      {"cut PDF", [] { const std::string pdf = fixture("notes.pdf"); return pdf.substr(0, pdf.size() / 2); },
       "cut.pdf", nullptr, false},
      {"fake PDF", [] { return std::string("just some words, not a PDF at all\n"); }, "fake.pdf",
       "This file isn't a PDF.", false},
      {"old Word file", [] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\0'); },
       "old.doc", "This kind of file can't be read here.", false},
      {"old Word file named .docx", [] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\0'); },
       "old.docx", "This kind of file can't be read here.", false},
      {"empty file", [] { return std::string(); }, "empty.pdf", "The file is empty.", false},
      {"DWG drawing", [] { return std::string("AC1032") + std::string(100, '\0'); }, "plan.dwg",
       "This kind of file can't be read here.", false},
  };
  return cases;
}

TEST(DocHostile, EachGivesAnErrorOrANoteAndNeverCrashes) {
  for (const Hostile& c : hostile_cases()) {
    SCOPED_TRACE(c.what);
    // Built once and kept, because two readers get the same bytes.
    const std::string bytes = c.bytes();
    const Document doc = doc_open(bytes, c.name, kDocPreviewWidth);
    const std::string text = all_text(doc);
    // A Unix password file has a line beginning with "root:", so the spine case would show it here
    // if its link were followed out of the archive.
    EXPECT_EQ(text.find("root:"), std::string::npos);  // nothing read from outside
    // The bound is 1,048,576 bytes; expanding only as far as lol7 would already give 3,000,000.
    EXPECT_LT(text.size(), size_t{1} << 20);           // no entity expanded
    // Null has to be ruled out first, since the next branch reads the first character of the
    // error.
    if (c.error == nullptr) {
      EXPECT_TRUE(!doc.error.empty() || !doc.notes.empty() || !doc.pages.empty());
    } else if (*c.error) {
      // The wording is compared in full, and a refused file must hand over no half-read pages.
      EXPECT_EQ(doc.error, c.error);
      EXPECT_TRUE(doc.pages.empty());
    } else {
      EXPECT_EQ(doc.error, "");
      if (c.note) {
        EXPECT_FALSE(doc.notes.empty());
      }
    }
    // The plain-text reader is a second way in for the same bytes; here it has only to come back,
    // with its text under the same bound.
    const ExtractedText t = doc_read_text(bytes, c.name, false);
    EXPECT_LT(t.text.size(), size_t{1} << 20);
  }
}

TEST(DocHostile, ReadingThroughTheLibraryTouchesNothingOutsideIt) {
  TempDir dir;
  // Both folders lie inside the temporary one, so a path that climbs a step or two out of them
  // still lands where the walk below can see it.
  const std::string data = dir.file("data");
  const std::string files = dir.file("files");
  fs::create_directories(files);
  Library lib;
  library_open(lib, data);
  std::vector<std::string> before;
  // All the files are written before the first is opened, so reading one can't go unnoticed if it
  // adds or deletes something beside the others.
  for (const Hostile& c : hostile_cases()) {
    const std::string path = files + "/" + c.name;
    write_file_raw(path, c.bytes());
    before.push_back(path);
  }
  for (const std::string& path : before) {
    Document doc;
    LibraryEntry entry;
    std::string message;
    // The result is dropped: many of these files must fail, and the test above checks how. Only
    // the disk matters here.
    library_open_file(lib, path, doc, entry, &message);
  }
  // Only the files and the library folder are there, and the files are as written.
  for (const auto& f : fs::recursive_directory_iterator(dir.path())) {
    // Finding the folder's path at position 0 means that this path begins with it.
    const std::string p = f.path().string();
    const bool inside = p.rfind(files, 0) == 0 || p.rfind(data, 0) == 0;
    EXPECT_TRUE(inside) << p;
  }
  size_t count = 0;
  for (const auto& f : fs::directory_iterator(files)) {
    (void)f;
    ++count;
  }
  // One file for each case: more would mean that reading wrote something here, fewer that it
  // deleted something.
  EXPECT_EQ(count, before.size());
  // The climbing epub names ../../x, which from a folder two levels down, such as data/reader,
  // would be this one.
  EXPECT_FALSE(fs::exists(dir.file("x")));
}

}  // namespace
