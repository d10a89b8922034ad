/*
 * Checks the PDF reader, and the separate route that runs the pdftotext program, against fixture
 * files and small PDFs built in memory. make_pdf turns a list of object bodies into a whole file,
 * and the other builders supply bodies whose object numbers have to agree with their place in that
 * list. read_pdf passes the bytes to pdf_read, after which the tests look at the pages, contents,
 * facts, notes and error of the Document. The pdftotext tests point TMPDIR, and at times PATH, at
 * folders of their own, so that they can see what is left behind and which program is run.
 */
#include "docs/pdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "docs/package.h"
#include "docs/pdftext.h"
#include "support/test_support.h"

namespace {

// Expected when a PDF header is found but no page can be had, which includes a well-formed file
// with an empty page tree. A locked file is not in this group: it gives a note instead.
const char* const kDamaged = "This PDF couldn't be read; it may be damaged.";

// VD_TEST_DIR has to be a string literal, since it is joined to the next one at compile time.
std::string fixture(const char* name) { return read_file_raw(std::string(VD_TEST_DIR "/fixtures/") + name); }

// Splits at ASCII white space, form feeds included, so that two readings of a PDF can be compared
// without regard to spacing, line breaks or page breaks. Other bytes stay in the word, so UTF-8
// characters are never cut.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A run of blanks adds no empty words. The clear() after it matters because a moved-from
      // string may hold anything.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::vector<std::string> words_of(const Document& doc) {
  std::string all;
  // The newline keeps the last word of one page from running into the first word of the next.
  for (const DocPage& p : doc.pages) all += p.text + "\n";
  return words_of(all);
}

// The contents as "<level> p<page> <title>" lines.
std::vector<std::string> toc_lines(const Document& doc) {
  std::vector<std::string> lines;
  // The page is an index into doc.pages that starts at 0, while levels start at 1.
  for (const TocEntry& t : doc.toc) lines.push_back(std::to_string(t.level) + " p" + std::to_string(t.page) + " " + t.title);
  return lines;
}

// Calls pdf_read directly, so the name and kind are filled in here first.
Document read_pdf(std::string_view bytes) {
  Document doc;
  doc.name = "a.pdf";
  doc.kind = "PDF";
  pdf_read(doc, bytes);
  return doc;
}

// A PDF from its objects (numbered from 1 in order), with a correct cross
// reference table; object 1 is the catalog.
std::string make_pdf(const std::vector<std::string>& objects, const std::string& trailer_extra = "") {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is written, so it points at the object's number. The
    // first is always 9, the length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list; /Size below counts it too.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t at : offsets) {
    char line[24];
    // A cross reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
    // letter n, a space and the newline. With the closing NUL that fits in 24.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  // The extra text goes inside the trailer dictionary as it is, so it must be written as keys and
  // values.
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_extra +
         ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// /Length covers the data alone, not the newlines put around it.
std::string pdf_stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The parent and font numbers are fixed, so a file that uses this page needs its page tree as
// object 2 and its font as object 3. The argument is a whole reference, such as "6 0 R".
std::string pdf_text_page(const std::string& contents_ref) {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + contents_ref +
         " /Resources << /Font << /F1 3 0 R >> >> >>";
}

// Catalog, a page tree of one empty page, and the given outline items as
// objects 5 on (the outline's root is object 4, whose first child is 5).
std::string make_outline_pdf(const std::vector<std::string>& items, int last_top) {
  // The page tree points at object 6, so the second of the items has to be the page itself, with
  // the first outline entry before it as object 5. last_top is the object number of the last
  // top-level entry.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
      "<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Outlines /First 5 0 R /Last " + std::to_string(last_top) + " 0 R >>",
  };
  objects.insert(objects.end(), items.begin(), items.end());
  return make_pdf(objects);
}

// What holds for the text of any page read: valid UTF-8, LF as the only line end, no form feeds,
// no space before a line end, and a label that isn't empty.
void expect_clean_text(const Document& doc) {
  for (const DocPage& p : doc.pages) {
    EXPECT_TRUE(utf8_is_valid(p.text)) << p.label;
    EXPECT_EQ(p.text.find_first_of("\r\f"), std::string::npos) << p.label;
    EXPECT_EQ(p.text.find(" \n"), std::string::npos) << p.label;
    EXPECT_FALSE(p.label.empty());
  }
}

TEST(DocPdf, FixtureReadsLikePdftotext) {
  const Document doc = read_pdf(fixture("notes.pdf"));
  EXPECT_EQ(doc.error, "");
  EXPECT_TRUE(doc.notes.empty());
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].label, "Page 1");
  EXPECT_EQ(doc.pages[1].label, "Page 2");
  expect_clean_text(doc);
  // Only the words and their order are compared with the saved pdftotext output, so the two may
  // lay the page out differently.
  EXPECT_EQ(words_of(doc), words_of(fixture("notes.pdftotext.txt")));
  EXPECT_EQ(doc.pages[0].text.rfind("Cell Biology Notes\n", 0), 0u);
  EXPECT_NE(doc.pages[1].text.find("Mitochondria make ATP"), std::string::npos);

  EXPECT_EQ(json_get_int(doc.info, "pages", 0), 2);
  EXPECT_EQ(json_get_int(doc.info, "bookmarks", 0), 4);
  EXPECT_EQ(json_get_string(doc.info, "title", ""), "Cell Biology Notes");
  EXPECT_EQ(json_get_string(doc.info, "author", ""), "A Student");
  // A file that isn't encrypted has no such key at all, rather than one set to false.
  EXPECT_FALSE(doc.info.contains("encrypted"));
  EXPECT_EQ(toc_lines(doc), (std::vector<std::string>{"1 p0 Cell Biology Notes", "2 p0 Membranes", "1 p1 Energy", "2 p1 In Arabic"}));
}

// Page labels, a page that can't be read, facts, and outline entries going
// to named places, to nowhere and to a web address.
TEST(DocPdf, LabelsFailedPagesFactsAndOutlineTargets) {
  // Object numbers follow the order of this list, from 1 to 15, so the 50 in /Kids names nothing
  // and is the page that fails. The page labels are keyed by page index from 0: roman numerals,
  // then numbers after "A-", then an empty style from index 2 on.
  const std::string pdf = make_pdf(
      {
          "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R"
          " /Names << /Dests << /Names [(intro) [5 0 R /XYZ 0 0 0] (tree) [13 0 R /Fit]] >> >>"
          " /PageLabels << /Nums [0 << /S /r >> 1 << /S /D /P (A-) >> 2 << >>] >> >>",
          "<< /Type /Pages /Kids [4 0 R 5 0 R 50 0 R 13 0 R] /Count 4 >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
          pdf_text_page("6 0 R"),
          pdf_text_page("15 0 R"),
          pdf_stream("BT /F1 12 Tf 20 150 Td (First page   ) Tj 0 -20 Td (second line) Tj ET"),
          "<< /Type /Outlines /First 8 0 R /Last 10 0 R >>",
          "<< /Title (Intro) /Parent 7 0 R /Next 9 0 R /Dest /intro >>",
          "<< /Title (Later\\nchapter) /Parent 7 0 R /Prev 8 0 R /Next 10 0 R /First 11 0 R /Last 11 0 R"
          " /A << /S /GoTo /D (tree) >> >>",
          "<< /Title (Web) /Parent 7 0 R /Prev 9 0 R /A << /S /URI /URI (http://example.invalid/) >> >>",
          "<< /Title (Nowhere) /Parent 9 0 R /Dest /missing /First 12 0 R /Last 12 0 R >>",
          "<< /Title ( ) /Parent 11 0 R >>",
          pdf_text_page("14 0 R"),
          pdf_stream("BT /F1 12 Tf 20 150 Td (Third) Tj ET"),
          pdf_stream("BT /F1 12 Tf 20 150 Td (Second) Tj ET"),
      },
      "/Info << /Title (Hand  made) /Author (Someone) /Producer () >>");
  const Document doc = read_pdf(pdf);
  EXPECT_EQ(doc.error, "");
  // The page that can't be read is left out (poppler puts it last).
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(doc.pages[0].label, "i");
  EXPECT_EQ(doc.pages[1].label, "A-1");
  EXPECT_EQ(doc.pages[2].label, "Page 3");  // an empty label
  // The spaces at the end of the first string are trimmed from the line.
  EXPECT_EQ(doc.pages[0].text, "First page\nsecond line");
  EXPECT_EQ(doc.pages[1].text, "Second");
  EXPECT_EQ(doc.pages[2].text, "Third");
  expect_clean_text(doc);
  // One lost page is a note and not an error, since the others can still be read.
  EXPECT_EQ(doc.notes, std::vector<std::string>{"Part of the file couldn't be read (damaged or too big) and was left out."});

  // This counts the pages the file has, the failed one included, so it can be more than doc.pages
  // holds.
  EXPECT_EQ(json_get_int(doc.info, "pages", 0), 4);
  // The double space in the title is kept as it stands, while an outline title has its line break
  // turned into a space, as "Later chapter" shows below.
  EXPECT_EQ(json_get_string(doc.info, "title", ""), "Hand  made");
  EXPECT_EQ(json_get_string(doc.info, "author", ""), "Someone");
  // An empty value is left out just like a missing one.
  EXPECT_FALSE(doc.info.contains("producer"));
  EXPECT_FALSE(doc.info.contains("subject"));

  // Page numbers here count the pages that were kept: object 13 is fourth in /Kids but has index
  // 2. Nowhere and Web lead to no page and are expected at page 2, the same as Later chapter
  // before them. The entry with the blank title is dropped, which leaves four.
  EXPECT_EQ(toc_lines(doc), (std::vector<std::string>{"1 p1 Intro", "1 p2 Later chapter", "2 p2 Nowhere", "1 p2 Web"}));
  EXPECT_EQ(json_get_int(doc.info, "bookmarks", 0), 4);

  // Without page labels the pages are numbered; without an outline there is
  // no "bookmarks".
  const Document plain = read_pdf(make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      pdf_text_page("5 0 R"),
      pdf_stream("BT /F1 12 Tf 20 150 Td (Only) Tj ET"),
  }));
  ASSERT_EQ(plain.pages.size(), 1u);
  EXPECT_EQ(plain.pages[0].label, "Page 1");
  EXPECT_EQ(plain.pages[0].text, "Only");
  EXPECT_TRUE(plain.toc.empty());
  EXPECT_FALSE(plain.info.contains("bookmarks"));
}

// Being locked is told by a note and the "encrypted" fact, with the error left empty, so a caller
// can't tell this case by the error.
TEST(DocPdf, LockedPdfGivesANoteAndNoPages) {
  const Document doc = read_pdf(fixture("notes-locked.pdf"));
  EXPECT_EQ(doc.error, "");
  EXPECT_TRUE(doc.pages.empty());
  EXPECT_TRUE(doc.toc.empty());
  EXPECT_EQ(json_get_bool(doc.info, "encrypted", false), true);
  EXPECT_EQ(doc.notes, std::vector<std::string>{"This PDF is locked with a password."});
}

TEST(DocPdf, BadBytesGiveAnErrorOrWhatReads) {
  const std::string notes = fixture("notes.pdf");
  std::string random(4096, '\0');
  // The fixed seed gives the same bytes on every run.
  std::mt19937 rng(7);
  for (char& c : random) c = static_cast<char>(rng());
  std::string bad_xref = notes;
  const size_t at = bad_xref.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  // Swaps only the digits after the last "startxref", whose length with its newline is the 10
  // added here, so everything else in the file stays good.
  bad_xref.replace(at + 10, bad_xref.find('\n', at + 10) - (at + 10), "999999");
  const char* const not_pdf = "This file isn't a PDF.";
  // The header is looked for near the start only: 5 bytes of junk before it do no harm, while 1100
  // spaces make the file no PDF. Damage at the end can be got over while the trailer is still
  // there; cutting the file before the cross references takes that away too.
  const struct {
    const char* name;
    std::string bytes;
    size_t pages;       // 0: the error
    const char* error;  // with no pages
  } cases[] = {
      {"empty", "", 0, not_pdf},
      {"fake (text)", "Just some notes, not a PDF at all.\n", 0, not_pdf},
      {"random bytes", random, 0, not_pdf},
      {"header only", "%PDF-1.7\n", 0, kDamaged},
      {"header and junk", "%PDF-1.4\n" + random, 0, kDamaged},
      {"first half", notes.substr(0, notes.size() / 2), 0, kDamaged},
      {"cut before the cross references", notes.substr(0, notes.rfind("\nxref\n")), 0, kDamaged},
      {"cut after the trailer", notes.substr(0, notes.rfind("startxref")), 2, nullptr},
      {"header past 1024 bytes", std::string(1100, ' ') + notes, 0, not_pdf},
      {"wrong cross reference offset", bad_xref, 2, nullptr},
      {"junk before the header", "junk\n" + notes, 2, nullptr},
      {"no pages", make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}), 0, kDamaged},
  };
  for (const auto& c : cases) {
    const Document doc = read_pdf(c.bytes);
    ASSERT_EQ(doc.pages.size(), c.pages) << c.name;
    if (c.pages == 0) {
      EXPECT_EQ(doc.error, c.error) << c.name;
      EXPECT_TRUE(doc.toc.empty()) << c.name;
    } else {
      EXPECT_EQ(doc.error, "") << c.name;
      // A file that was repaired must give the whole text and outline, not just the right number
      // of pages.
      EXPECT_EQ(words_of(doc), words_of(fixture("notes.pdftotext.txt"))) << c.name;
      EXPECT_EQ(doc.toc.size(), 4u) << c.name;
    }
  }
}

TEST(DocPdf, OutlineDepthCountAndLoopsAreCapped) {
  // A chain 300 deep: levels 1 to 256 are kept. Object 6 is the page, so
  // item i is object 5 for the first and 6 + i after.
  std::vector<std::string> deep;
  auto num = [](int i) { return i == 0 ? 5 : 6 + i; };  // item i's object number
  for (int i = 0; i < 300; ++i) {
    // The first item hangs from the outline root, object 4, and each later one from the item
    // before it, so every item adds one level.
    std::string item = "<< /Title (Level " + std::to_string(i + 1) + ") /Parent " +
                       std::to_string(i == 0 ? 4 : num(i - 1)) + " 0 R";
    if (i + 1 < 300) item += " /First " + std::to_string(num(i + 1)) + " 0 R /Last " + std::to_string(num(i + 1)) + " 0 R";
    deep.push_back(item + " /Dest [6 0 R /Fit] >>");
  }
  // The page goes second and so becomes object 6. That moves the items after the first up to
  // object 7 on, which is what num() counted on.
  deep.insert(deep.begin() + 1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  const Document d = read_pdf(make_outline_pdf(deep, 5));
  EXPECT_EQ(d.error, "");
  // The items below the limit are dropped and noted, while the 256 above it are kept.
  ASSERT_EQ(d.toc.size(), 256u);
  EXPECT_EQ(d.toc.back().level, 256);
  EXPECT_EQ(d.toc.back().title, "Level 256");
  EXPECT_EQ(d.notes, std::vector<std::string>{"Parts nested deeper than 256 levels were left out."});

  // 10050 entries side by side: the first 10000 are kept.
  std::vector<std::string> wide = {"<< /Title (E1) /Parent 4 0 R /Next 7 0 R >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
  // From here item i is object 6 + i, so its /Next is 7 + i. The last, with i = 10049, has no
  // /Next and is the 6 + 10049 passed as the last top-level entry.
  for (int i = 1; i < 10050; ++i) {
    std::string item = "<< /Title (E" + std::to_string(i + 1) + ") /Parent 4 0 R";
    if (i + 1 < 10050) item += " /Next " + std::to_string(7 + i) + " 0 R";
    wide.push_back(item + " >>");
  }
  const Document w = read_pdf(make_outline_pdf(wide, 6 + 10049));
  EXPECT_EQ(w.toc.size(), 10000u);
  // The fact counts the entries kept, unlike "pages", which counts what the file has.
  EXPECT_EQ(json_get_int(w.info, "bookmarks", 0), 10000);
  EXPECT_EQ(w.notes, std::vector<std::string>{"Only the first 10000 entries of the outline were read."});

  // Items that point back at themselves and their parent end.
  const Document loop = read_pdf(make_outline_pdf(
      {"<< /Title (A) /Parent 4 0 R /Next 5 0 R /First 7 0 R /Last 7 0 R >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Title (B) /Parent 5 0 R /Next 7 0 R /First 5 0 R /Last 5 0 R >>"},
      5));
  EXPECT_EQ(loop.error, "");
  // Which entries come out of a loop isn't pinned, only that reading ends and gives few of them.
  EXPECT_LE(loop.toc.size(), 10u);
}

// All the pages share one content stream, object 4, which keeps a file of over 20,000 pages small.
// Four objects come before the pages, so page i is object 5 + i.
TEST(DocPdf, ManyPagesReadQuicklyAndAreCapped) {
  const int count = static_cast<int>(kDocPageCap) + 5;
  std::string kids;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      pdf_stream("BT /F1 12 Tf 20 150 Td (Same text) Tj ET")};
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(5 + i) + " 0 R ";
    objects.push_back(pdf_text_page("4 0 R"));
  }
  // The page tree was held open by an empty string, because its /Kids list is known only after the
  // loop.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  const std::string pdf = make_pdf(objects);
  Document doc;
  EXPECT_TRUE(finishes_within(30.0 * kTimeScale, [&] { doc = read_pdf(pdf); }));
  ASSERT_EQ(doc.pages.size(), kDocPageCap);
  EXPECT_EQ(doc.pages.back().text, "Same text");
  EXPECT_EQ(json_get_int(doc.info, "pages", 0), count);
  // The number is spelled out in the expected text, so a change to kDocPageCap has to be made here
  // too.
  EXPECT_EQ(doc.notes, std::vector<std::string>{"Only the first 20000 pages were read; the rest of the file isn't shown."});
}

TEST(DocPdf, TwoReadersAtOnceAgree) {
  const std::string notes = fixture("notes.pdf");
  const std::string locked = fixture("notes-locked.pdf");
  // Each Document is written by one thread only and looked at after both joins, so the test itself
  // has no race. The main thread reads as well, which makes three readers at once, one of them on
  // the locked file.
  Document a, b, c;
  std::thread t1([&] {
    for (int i = 0; i < 5; ++i) a = read_pdf(notes);
  });
  std::thread t2([&] {
    for (int i = 0; i < 5; ++i) b = read_pdf(locked);
  });
  for (int i = 0; i < 5; ++i) c = read_pdf(notes);
  t1.join();
  t2.join();
  EXPECT_EQ(words_of(a), words_of(c));
  EXPECT_EQ(a.toc.size(), 4u);
  EXPECT_TRUE(b.pages.empty());
}

// Sets an environment variable for the scope, restoring it afterwards.
struct ScopedEnv {
  std::string name;
  // Tells a variable that was unset from one that was set to an empty string, so that the right
  // one of the two is restored.
  bool had = false;
  std::string old;
  ScopedEnv(const char* n, const std::string& value) : name(n) {
    if (const char* v = std::getenv(n)) {
      had = true;
      // The value is copied before setenv, which may make the pointer from getenv invalid.
      old = v;
    }
    setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

// A default-made iterator is the end, so a folder whose first position equals it holds nothing. A
// folder that can't be opened throws instead of passing for empty.
bool folder_is_empty(const std::string& path) {
  return std::filesystem::directory_iterator(path) == std::filesystem::directory_iterator();
}

TEST(DocPdftext, RunsPdftotextOnAPrivateCopy) {
  TempDir tmp;
  // Made after the folder, so it is destroyed first and TMPDIR is put back while tmp still exists.
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  std::string text = "stale";
  ASSERT_TRUE(pdftext_read_with_tool(fixture("notes.pdf"), text));
  EXPECT_EQ(words_of(text), words_of(fixture("notes.pdftotext.txt")));
  EXPECT_NE(text.find('\f'), std::string::npos);
  EXPECT_NE(text.find("Organelle                   Function"), std::string::npos);  // laid out in columns
  // The copy made for the program must be gone by the time the call returns.
  EXPECT_TRUE(folder_is_empty(tmp.path()));

  // Each of these gives false, an emptied text and no file left over. The last is a valid PDF
  // whose page has nothing on it: output without words counts as a failure.
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"not a PDF", "plain words, no PDF"},
      {"empty", ""},
      {"locked", fixture("notes-locked.pdf")},
      {"no text", make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"})},
  };
  for (const auto& c : refused) {
    // Set again each time, as the call before has emptied it.
    text = "stale";
    EXPECT_FALSE(pdftext_read_with_tool(c.bytes, text)) << c.name;
    EXPECT_EQ(text, "") << c.name;
    EXPECT_TRUE(folder_is_empty(tmp.path())) << c.name;
  }
}

// A stand-in pdftotext shows what it was given: its arguments, the mode of
// the file and the file's bytes; its exit status and blank output decide.
TEST(DocPdftext, PassesArgumentsAndAPrivateFile) {
  TempDir tmp;
  TempDir bin;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  ScopedEnv path("PATH", bin.path());
  // Full of shell syntax, so that the exact comparison below also shows that no shell expanded the
  // bytes on their way to the file.
  const std::string bytes = "%PDF-1.4 $(touch pwned) `touch pwned` ; *";
  // The fourth argument is the path of the copy, which the first script uses to show its mode and
  // bytes. The others print text but exit with 3, print only blanks, or die from a signal, and
  // each of these must give false.
  const struct {
    const char* name;
    const char* script;
    bool ok;
  } cases[] = {
      {"shows its input", "printf '%s\\n' \"$@\"; /usr/bin/stat -c %a \"$4\"; /bin/cat \"$4\"", true},
      {"fails", "echo some text; exit 3", false},
      {"blank output", "printf ' \\n\\f\\n'", false},
      {"killed", "echo some text; kill -9 $$", false},
  };
  for (const auto& c : cases) {
    write_file_raw(bin.file("pdftotext"), std::string("#!/bin/sh\n") + c.script + "\n");
    // The script needs the execute right before it can be run as a program.
    std::filesystem::permissions(bin.file("pdftotext"), std::filesystem::perms::owner_all);
    std::string text;
    EXPECT_EQ(pdftext_read_with_tool(bytes, text), c.ok) << c.name;
    EXPECT_TRUE(folder_is_empty(tmp.path())) << c.name;
    if (!c.ok) continue;
    const std::vector<std::string> lines = words_of(text);
    // Five arguments, the mode and at least one word of the bytes. The fixed places below count on
    // a temporary path without spaces.
    ASSERT_GE(lines.size(), 7u) << text;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), (std::vector<std::string>{"-layout", "-enc", "UTF-8"}));
    EXPECT_EQ(lines[3].rfind(tmp.path() + "/", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "-");
    // Only the owner may read or write the copy.
    EXPECT_EQ(lines[5], "600");
    EXPECT_EQ(text.substr(text.find("600\n") + 4), bytes);
  }
  EXPECT_FALSE(std::filesystem::exists(bin.file("pwned")));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// With an empty folder as PATH there is no program to run. The call must still empty the text and
// leave no copy behind.
TEST(DocPdftext, MissingProgramGivesFalse) {
  TempDir tmp;
  TempDir empty_path;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  ScopedEnv path("PATH", empty_path.path());
  std::string text = "stale";
  EXPECT_FALSE(pdftext_read_with_tool(fixture("notes.pdf"), text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(folder_is_empty(tmp.path()));
}

}  // namespace
