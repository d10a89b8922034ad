/*
 * Checks how a document is opened from its name and bytes, and what the reader is told when that
 * fails. The opening tests hand doc_open a byte string and a file name, then look at the Document
 * that comes back: either an error with no pages, or labelled pages of text. The paging tests
 * collect those pages through page_texts, which checks the labels on the way. The last test goes
 * through doc_read_file instead, which takes a path and the size the caller last saw.
 */
#include "docs/open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "support/test_support.h"

namespace {

// Letter case doesn't matter, and only the last part of the path is looked at: Report.PDF is a
// PDF, while dir.pdf/file has no extension. A dot that starts the name doesn't begin an extension
// either, so .txt is unknown.
TEST(DocOpen, KindFromExtension) {
  const struct {
    const char* path;
    int kind;
  } cases[] = {
      {"a.pdf", kDocPdf},          {"/x/y/Report.PDF", kDocPdf}, {"a.docx", kDocDocx},     {"a.pptx", kDocPptx},
      {"a.xlsx", kDocXlsx},        {"a.odt", kDocOdt},           {"a.odp", kDocOdp},       {"a.rtf", kDocRtf},
      {"a.epub", kDocEpub},        {"a.htm", kDocHtml},          {"a.html", kDocHtml},     {"a.md", kDocMarkdown},
      {"a.txt", kDocText},         {"a.cpp", kDocCode},          {"a.py", kDocCode},       {"a.svg", kDocSvg},
      {"a.dxf", kDocDxf},          {"a.dwg", kDocDwg},           {"a.JPG", kDocPicture},   {"a.csv", kDocTable},
      {"a.tsv", kDocTable},        {"a.ods", kDocOds},           {"noext", kDocUnknown},       {"a.xyz", kDocUnknown},   {".txt", kDocUnknown},
      {"dir.pdf/file", kDocUnknown}, {"", kDocUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(doc_kind_from_extension(c.path), c.kind) << c.path;
}

// A file whose bytes are no such thing as its name says is told so; one that
// could be that kind, damaged, is told it couldn't be read.
TEST(DocOpen, FilesNamedAsAnotherKindSaySo) {
  // The length 16 is needed because the literal holds NUL bytes; without it the string would end
  // after the 8-byte PNG signature.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\0');
  const std::string page = "<html><body><p>A saved page.</p></body></html>";
  // The first bytes pick the message. PK followed by bytes 3 and 4 opens a ZIP, which .docx and
  // .epub files are, so such a file is "couldn't be read"; a PNG under the same name "isn't" that
  // kind at all.
  const struct {
    std::string bytes;
    const char* name;
    const char* error;
  } cases[] = {
      {png, "scan.pdf", "This file isn't a PDF."},
      {page, "notes.pdf", "This file isn't a PDF."},
      {"%PDF-1.7 cut short", "cut.pdf", "This PDF couldn't be read; it may be damaged."},
      {png, "essay.docx", "This file isn't a Word document (.docx)."},
      {"PK\x03\x04 cut short", "essay.docx", "This Word file couldn't be read."},
      {png, "essay.odt", "This file isn't an OpenDocument text (.odt)."},
      {png, "book.epub", "This file isn't an EPUB book."},
      {"PK\x03\x04 cut short", "book.epub", "This EPUB book couldn't be read."},
      {png, "letter.rtf", "This file isn't an RTF document."},
      {page, "letter.rtf", "This file isn't an RTF document."},
      // Kinds that already said so.
      {png, "slides.pptx", "This isn't a PowerPoint (.pptx) file - it may be an old .ppt; save it as .pptx first."},
      {png, "marks.xlsx", "This isn't an Excel (.xlsx) file - it may be an old .xls; save it as .xlsx or CSV first."},
  };
  for (const auto& c : cases) {
    const Document doc = doc_open(c.bytes, c.name, 80);
    EXPECT_EQ(doc.error, c.error) << c.name;
    EXPECT_TRUE(doc.pages.empty()) << c.name;
  }
  // An RTF with a byte-order mark before it is still read.
  const Document rtf = doc_open("\xEF\xBB\xBF{\\rtf1 Hello}", "letter.rtf", 80);
  EXPECT_EQ(rtf.error, "");
  ASSERT_EQ(rtf.pages.size(), 1u);
  EXPECT_EQ(rtf.pages[0].text, "Hello");
}

// Returns the page texts and checks that the labels count from "Page 1". EXPECT is used because
// ASSERT can't be used in a function that returns a value, so a wrong label still lets the texts
// be compared.
std::vector<std::string> page_texts(const Document& doc) {
  std::vector<std::string> out;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    EXPECT_EQ(doc.pages[i].label, "Page " + std::to_string(i + 1));
    out.push_back(doc.pages[i].text);
  }
  return out;
}

TEST(DocOpen, PlainTextPagesAtFormFeeds) {
  // CRLF and a lone CR both become LF, and line ends before a form feed are dropped. The two form
  // feeds in a row leave an empty page that is kept, while the lone newline after the last one
  // makes no page: four pages in all.
  const std::string text = "one\r\nline two\r\n\fsecond\rpage\n\f\fafter an empty one\n\f\n";
  const Document doc = doc_open(text, "notes.txt", 80);
  EXPECT_EQ(doc.error, "");
  EXPECT_EQ(doc.name, "notes.txt");
  EXPECT_EQ(doc.kind, "Text");
  // The size counts the bytes as given, before line ends are changed.
  EXPECT_EQ(json_get_int(doc.info, "size", -1), static_cast<int>(text.size()));
  EXPECT_EQ(page_texts(doc), (std::vector<std::string>{"one\nline two", "second\npage", "", "after an empty one"}));
}

TEST(DocOpen, LongTextPagesEndAtParagraphs) {
  std::string text;
  // Each paragraph is 415 or 416 bytes with its blank line, about 16,600 in all, so the text must
  // be split several times.
  for (int i = 0; i < 40; ++i) text += "Paragraph " + std::to_string(i) + " " + std::string(400, 'x') + ".\n\n";
  const Document doc = doc_open(text, "long.txt", 80);
  ASSERT_GT(doc.pages.size(), 4u);
  std::string joined;
  for (const std::string& t : page_texts(doc)) {
    EXPECT_LE(t.size(), kDocTextPageBytes);
    EXPECT_EQ(t.back(), '.');  // a whole paragraph at the end
    EXPECT_EQ(t.rfind("Paragraph ", 0), 0u);
    // A page break takes the place of exactly one blank line, so putting it back after each page
    // must rebuild the text byte for byte.
    joined += t + "\n\n";
  }
  EXPECT_EQ(joined, text);
}

TEST(DocOpen, TextWithoutBlankLinesIsCutAtLinesThenCharacters) {
  std::string lines;
  for (int i = 0; i < 900; ++i) lines += "line " + std::to_string(i) + "\n";
  std::string arabic;  // one long line of two-byte characters
  for (int i = 0; i < 4000; ++i) arabic += "\xd8\xb9";
  // With no blank lines a break replaces one newline. The 8000 bytes of Arabic have no newline
  // either, so nothing is dropped there and the cut must fall between two characters, which the
  // UTF-8 check below proves.
  const struct {
    std::string text;
    const char* page_end;  // what joins the pages back into the text
  } cases[] = {{lines, "\n"}, {arabic, ""}};
  for (const auto& c : cases) {
    const Document doc = doc_open(c.text, "x.txt", 80);
    ASSERT_GE(doc.pages.size(), 2u);
    std::string joined;
    for (const std::string& t : page_texts(doc)) {
      EXPECT_TRUE(utf8_is_valid(t));
      EXPECT_LE(t.size(), kDocTextPageBytes);
      joined += t + c.page_end;
    }
    EXPECT_EQ(joined, c.text);
  }
}

TEST(DocOpen, SanitizesAndSortsOutWhatItCantRead) {
  const Document bad = doc_open("caf\xe9 ok\xff", "odd.txt", 80);
  ASSERT_EQ(bad.pages.size(), 1u);
  EXPECT_TRUE(utf8_is_valid(bad.pages[0].text));
  // Only the valid start is pinned; what stands in for the bad bytes is left open.
  EXPECT_EQ(bad.pages[0].text.substr(0, 3), "caf");

  const Document empty = doc_open("", "empty.txt", 80);
  EXPECT_EQ(empty.error, "The file is empty.");
  EXPECT_TRUE(empty.pages.empty());

  // An unknown extension is read when it looks like text.
  EXPECT_EQ(doc_open("just words", "README", 80).pages.at(0).text, "just words");
  // The literal is split after \x7f because the E of ELF would otherwise be read as another hex
  // digit. AC1015 is plain ASCII, yet the .dwg name keeps it from being read as text.
  for (const auto& [bytes, name] : std::vector<std::pair<std::string, std::string>>{
           {std::string("\x7f" "ELF\0\0\1", 7), "program"}, {"AC1015", "plan.dwg"}}) {
    const Document doc = doc_open(bytes, name, 80);
    EXPECT_EQ(doc.error, "This kind of file can't be read here.") << name;
    EXPECT_TRUE(doc.pages.empty()) << name;
    EXPECT_EQ(doc.name, name);
  }
}

TEST(DocOpen, ReadFileRefusesTooBigAndUnreadable) {
  TempDir dir;
  const std::string big = dir.file("big.txt");
  write_file_raw(big, "");
  // Stretches the empty file to one byte over the cap without writing that much data.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kDocReadCap + 1)), 0);
  const std::string small = dir.file("small.txt");
  write_file_raw(small, "hello");
  // Here size is what the caller believes, and both it and the real size are held to the cap: the
  // big file is refused even when 10 is passed, and the 5-byte file when too much is claimed. The
  // last row is a folder, not a file.
  const struct {
    std::string path;
    uint64_t size;
    const char* message;
  } cases[] = {
      {big, kDocReadCap + 1, "That file is too big to read here (over 512 MB)."},
      {big, 10, "That file is too big to read here (over 512 MB)."},  // grew since it was seen
      {small, kDocReadCap + 1, "That file is too big to read here (over 512 MB)."},
      {dir.file("missing.txt"), 5, "Couldn't read that file."},
      {dir.path(), 5, "Couldn't read that file."},
  };
  for (const auto& c : cases) {
    std::string message;
    const Document doc = doc_read_file(c.path, c.size, &message);
    EXPECT_EQ(message, c.message) << c.path;
    EXPECT_EQ(doc.error, c.message) << c.path;
    EXPECT_TRUE(doc.pages.empty());
  }

  // On success the message is left as it was, so a caller can't take it for cleared.
  std::string message = "untouched";
  const Document doc = doc_read_file(small, 5, &message);
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(doc.name, "small.txt");
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].text, "hello");
  // The message pointer may be null; the error is then found in the Document alone.
  EXPECT_EQ(doc_read_file(dir.file("x.pdf"), 0, nullptr).error, "Couldn't read that file.");
}

}  // namespace
