// doc_open's choice of reader by name and content, the small kinds it reads
// itself (tables, pictures), and doc_read_text over every kind.
#include "docs/extract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "docs/open.h"
#include "support/test_support.h"

namespace {

std::string fixture(const std::string& name) { return read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/" + name); }

TEST(DocDispatch, ContentTellsTheKindWhateverTheName) {
  // The file gives the bytes and the name is what doc_open is told. Several of these formats are
  // zip archives, so the first bytes can't tell them apart and the contents have to. "renamed.odt"
  // shows that even a well-known extension loses to them.
  const struct {
    const char* file;
    const char* name;
    const char* kind;
  } cases[] = {
      {"notes.pdf", "notes.bin", "PDF"},
      {"notes.docx", "notes.zip", "Word"},
      {"notes.docx", "renamed.odt", "Word"},
      {"notes.odt", "notes", "OpenDocument text"},
      {"notes.epub", "book.zip", "EPUB book"},
      {"slides.pptx", "slides.bin", "PowerPoint"},
      {"slides.odp", "slides.odt", "OpenDocument slides"},
      {"grades.xlsx", "grades.zip", "Spreadsheet"},
      {"grades.ods", "grades.zip", "OpenDocument spreadsheet"},
      {"notes.rtf", "notes.txt", "RTF"},
  };
  for (const auto& c : cases) {
    const Document doc = doc_open(fixture(c.file), c.name, kDocPreviewWidth);
    EXPECT_EQ(doc.kind, c.kind) << c.file << " as " << c.name;
    EXPECT_EQ(doc.error, "") << c.file << " as " << c.name;
    EXPECT_FALSE(doc.pages.empty()) << c.file << " as " << c.name;
  }
}

TEST(DocDispatch, TextThatMentionsAFormatKeepsItsKind) {
  // The PDF signature stands inside the text, not at its start. Taking it for a real one would
  // open the script as a damaged PDF and give an error instead of its text.
  const Document py = doc_open("# writes a PDF\nheader = b'%PDF-1.4'\n", "make_pdf.py", 72);
  EXPECT_EQ(py.kind, "Code");
  EXPECT_EQ(py.error, "");
  const Document md = doc_open("How to start an RTF file: {\\rtf1 ...}\n", "notes.md", 72);
  EXPECT_EQ(md.kind, "Markdown");
  EXPECT_EQ(md.error, "");
}

TEST(DocDispatch, TablesAndPictures) {
  // The separator is found from the content, here a semicolon, and a quoted cell may contain it.
  // Cells go to rows and the text stays empty.
  const Document csv = doc_open("Course;Room\nBiology;A1\n\"Chem; lab\";B2\n", "timetable.csv", 72);
  ASSERT_EQ(csv.pages.size(), 1u);
  EXPECT_EQ(csv.kind, "CSV sheet");
  EXPECT_EQ(csv.pages[0].label, "timetable.csv");
  EXPECT_EQ(csv.pages[0].text, "");
  ASSERT_EQ(csv.pages[0].rows.size(), 3u);
  EXPECT_EQ(csv.pages[0].rows[2], (std::vector<std::string>{"Chem; lab", "B2"}));

  // The first row also has a comma, which must stay inside its cell, as tabs separate this kind.
  const Document tsv = doc_open("a,b\tc\n1\t2\n", "t.tsv", 72);
  ASSERT_EQ(tsv.pages.size(), 1u);
  EXPECT_EQ(tsv.pages[0].rows[0], (std::vector<std::string>{"a,b", "c"}));

  // The length is passed because the literal contains zero bytes: 8 bytes of signature, 4 of chunk
  // length and 4 of chunk name make 16.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const Document pic = doc_open(png, "board.png", 72);
  ASSERT_EQ(pic.pages.size(), 1u);
  EXPECT_EQ(pic.kind, "Picture");
  EXPECT_EQ(pic.pages[0].text, "[Picture]");
  // The list still has one item for the one marker. Its name is empty because the picture is the
  // file itself, not an entry in an archive.
  EXPECT_EQ(pic.pages[0].pictures, std::vector<std::string>{""});
  EXPECT_TRUE(epub_is_picture_marker(pic.pages[0].text));
}

TEST(DocReadText, EveryKindGivesItsWords) {
  const struct {
    const char* file;
    const char* words;
  } cases[] = {
      {"notes.pdf", "Mitochondria make ATP"},     {"notes.docx", "Mitochondria make ATP"},
      {"notes.odt", "Mitochondria make ATP"},     {"notes.rtf", "Mitochondria make ATP"},
      {"notes.epub", "Mitochondria make ATP"},    {"notes-pandoc.html", "Mitochondria make ATP"},
      {"notes-pandoc.md", "Mitochondria make ATP"}, {"slides.pptx", "Light is turned into sugar."},
      {"slides.odp", "Sugar is burned for energy."}, {"grades.xlsx", "Biology | 2025-03-14 | 09:30 | 87"},
      {"grades.ods", "Biology | 2025-03-14 | 09:30 | 87"},
  };
  for (const auto& c : cases) {
    // The directories show that a full path is accepted as well as a bare name. The false keeps
    // the outside PDF tool out, so these results depend on the built-in readers alone.
    const ExtractedText t = doc_read_text(fixture(c.file), std::string("/some/where/") + c.file, false);
    EXPECT_EQ(t.error, "") << c.file;
    EXPECT_NE(t.text.find(c.words), std::string::npos) << c.file << ":\n" << t.text;
    EXPECT_GE(t.pages, 1) << c.file;
    EXPECT_FALSE(t.kind.empty()) << c.file;
  }
  // Pages are joined by a blank line.
  const ExtractedText two = doc_read_text("one\fsecond page", "a.txt", false);
  // The form feed is what splits the plain text into two pages, and it doesn't appear in the
  // joined text.
  EXPECT_EQ(two.text, "one\n\nsecond page");
  EXPECT_EQ(two.pages, 2);
}

TEST(DocReadText, ThePdfToolFirstWhenAllowed) {
  const std::string pdf = fixture("notes.pdf");
  // Nothing here checks that the tool is installed. Where it is missing the built-in reader steps
  // in, and the same checks still hold.
  const ExtractedText tool = doc_read_text(pdf, "notes.pdf", true);
  EXPECT_EQ(tool.error, "");
  EXPECT_EQ(tool.pages, 2);
  EXPECT_EQ(tool.kind, "PDF");
  EXPECT_NE(tool.text.find("Organelle"), std::string::npos);
  // Without the tool on the path the built-in reader gives the same words.
  const char* old = std::getenv("PATH");
  // Copied into a string before setenv runs, because the pointer from getenv may stop being valid
  // once the variable changes. It is null when PATH isn't set.
  const std::string saved = old ? old : "";
  // An empty directory as the whole PATH means that no program can be found by name.
  TempDir empty;
  ::setenv("PATH", empty.path().c_str(), 1);
  // The checks on this result come after PATH is restored, as the variable belongs to the whole
  // process and later tests need it.
  const ExtractedText reader = doc_read_text(pdf, "notes.pdf", true);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(reader.error, "");
  EXPECT_EQ(reader.pages, 2);
  EXPECT_NE(reader.text.find("Organelle"), std::string::npos);
}

TEST(DocReadText, ErrorsSayWhyThereIsNoText) {
  // The ELF literal is split because E is a hex digit and would be read as part of the \x7f
  // escape. A picture opens as a document but has just a marker and no words, so here it counts as
  // unsupported. The broken zip can't show its kind, so the error takes "Word" from the extension.
  const struct {
    std::string bytes;
    const char* path;
    const char* error;
  } cases[] = {
      {"", "x.docx", "The file is empty."},
      {std::string("\x7f" "ELF\0\0\1", 7), "program", "This file type isn't supported for reading text."},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "photo.png", "This file type isn't supported for reading text."},
      {std::string("AC1032") + std::string(64, '\0'), "plan.dwg", "This file type isn't supported for reading text."},
      {"PK\x03\x04 broken zip", "broken.docx", "This Word file couldn't be read."},
  };
  for (const auto& c : cases) {
    const ExtractedText t = doc_read_text(c.bytes, c.path, false);
    // An error comes with empty text, so a caller never gets a partial result that looks complete.
    EXPECT_EQ(t.text, "") << c.path;
    EXPECT_EQ(t.error, c.error) << c.path;
  }
  // A locked PDF says so.
  const ExtractedText locked = doc_read_text(fixture("notes-locked.pdf"), "locked.pdf", false);
  EXPECT_EQ(locked.text, "");
  // Tests just that there is a reason, leaving its wording free to change.
  EXPECT_FALSE(locked.error.empty());
}

}  // namespace
