/*
 * Checks how a book is cut into chapters, first on documents made in memory, then on fixture
 * files. An automatic search falls through the file's outline, its contents page and its numbered
 * headings, and a caller can also ask for one source. The titles and first pages found become
 * ranges that run up to the next chapter. Page fields are indexes from 0, while titles such as
 * "Pages 1-20" count from 1. Each result also carries a message for the reader, and the last test
 * looks up its Arabic form.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ai/material/chapters.h"
#include "core/text.h"

namespace {

const char* kNoText = "This book has no text (scanned pages are pictures). Read its pages with the AI first.";

// The kind matters: a "PDF" needs "bookmarks" in its info before its outline is used, so by
// default these books are judged by their page text.
Document book(const std::vector<std::string>& texts, const std::string& kind = "PDF") {
  Document d;
  d.kind = kind;
  for (const std::string& t : texts) d.pages.push_back(DocPage{"", t});
  return d;
}

// No full chapter title occurs in these sentences, so they can't confirm a contents entry on a
// wrong page.
std::string body(const std::string& words) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += words + " takes part in the work of the body every day.\n";
  return out;
}

TEST(ChaptersDetect, NoTextForEverySource) {
  const Document empty = book({});
  const Document blank = book({"", "  \n ", "\t"});
  // The check for text comes before the choice of source. A search that fails later reports the
  // source it tried, but here it is kChaptersNone for each value.
  for (int source = 0; source <= 5; ++source) {
    for (const Document* d : {&empty, &blank}) {
      const ChapterList r = chapters_detect(*d, source, 20);
      EXPECT_TRUE(r.chapters.empty());
      EXPECT_EQ(r.source, kChaptersNone);
      EXPECT_EQ(r.message, kNoText);
    }
  }
  // One page with text among blank ones is a book with text.
  const ChapterList r = chapters_detect(book({"", "x", ""}), kChaptersPages, 1);
  EXPECT_EQ(r.chapters.size(), 3u);
}

TEST(ChaptersDetect, Pages) {
  std::vector<std::string> texts(45, "text");
  // This blank page lies in the second part, whose chars are therefore 19 x 4 = 76: the page texts
  // are summed without separators.
  texts[30] = "";
  const Document d = book(texts);
  const ChapterList r = chapters_detect(d, kChaptersPages, 20);
  ASSERT_EQ(r.chapters.size(), 3u);
  EXPECT_EQ(r.source, kChaptersPages);
  EXPECT_EQ(r.message, "3 parts of 20 pages");
  EXPECT_EQ(r.chapters[0].title, "Pages 1-20");
  EXPECT_EQ(r.chapters[1].title, "Pages 21-40");
  EXPECT_EQ(r.chapters[2].title, "Pages 41-45");
  EXPECT_EQ(r.chapters[2].first_page, 40);
  EXPECT_EQ(r.chapters[2].last_page, 44);
  EXPECT_EQ(r.chapters[1].chars, 19 * 4);
  // The part size is clamped to 1..500. So 0 and -3 give one page a part, and 600 cuts 1200 pages
  // into 500, 500 and 200.
  EXPECT_EQ(chapters_detect(d, kChaptersPages, 0).message, "45 parts of 1 pages");
  EXPECT_EQ(chapters_detect(d, kChaptersPages, -3).chapters.size(), 45u);
  std::vector<std::string> many(1200, "x");
  const ChapterList big = chapters_detect(book(many), kChaptersPages, 600);
  EXPECT_EQ(big.message, "3 parts of 500 pages");
  EXPECT_EQ(big.chapters[2].title, "Pages 1001-1200");
}

TEST(ChaptersDetect, Build) {
  const Document d = book({"aa", "bbb", "c", "dddd"});
  // Entries may come in any order. Pages -1 and 4 don't exist and are dropped, and of the three
  // entries on page 1 the first one listed stays. "One" ends before "Two" starts, "Two" runs to
  // the end of the book with 1 + 4 = 5 bytes, and page 0 belongs to no chapter.
  const std::vector<Chapter> ch =
      chapters_build(d, {{2, "Two"}, {-1, "Before"}, {1, "One"}, {1, "One again"}, {4, "Past the end"},
                         {1, std::string(200, 'z')}});
  ASSERT_EQ(ch.size(), 2u);
  EXPECT_EQ(ch[0].title, "One");
  EXPECT_EQ(ch[0].first_page, 1);
  EXPECT_EQ(ch[0].last_page, 1);
  EXPECT_EQ(ch[0].chars, 3);
  EXPECT_EQ(ch[1].title, "Two");
  EXPECT_EQ(ch[1].last_page, 3);
  EXPECT_EQ(ch[1].chars, 5);
  EXPECT_EQ(chapters_build(d, {{0, "A\nlong " + std::string(200, 'z')}})[0].title,
            text_one_line("A\nlong " + std::string(200, 'z'), 90));
}

TEST(ChaptersDetect, Outline) {
  Document d = book(std::vector<std::string>(10, "some text"), "Word");
  // A level with a single entry can't split the book, so the top one is passed over for the eight
  // entries of level 2. The section below them starts no chapter.
  d.toc.push_back({1, "The book", 0, 0});
  for (int i = 0; i < 8; ++i) d.toc.push_back({2, "Chapter " + std::to_string(i + 1), i + 1, 0});
  d.toc.push_back({3, "A section", 3, 0});
  ChapterList r = chapters_detect(d, kChaptersAuto, 20);
  ASSERT_EQ(r.chapters.size(), 8u);
  EXPECT_EQ(r.source, kChaptersOutline);
  EXPECT_EQ(r.message, "8 chapters from the file's outline");
  EXPECT_EQ(r.chapters[0].title, "Chapter 1");
  EXPECT_EQ(r.chapters[7].last_page, 9);

  // Two entries on one page: the first one's title.
  Document same = d;
  same.toc = {{1, "First", 2, 0}, {1, "Second", 2, 0}, {1, "Third", 5, 0}};
  r = chapters_from_outline(same);
  ASSERT_EQ(r.chapters.size(), 2u);
  EXPECT_EQ(r.chapters[0].title, "First");

  // Only one valid page left.
  same.toc = {{1, "First", 2, 0}, {1, "Second", 40, 0}};
  EXPECT_EQ(chapters_from_outline(same).message, "The file's outline has fewer than two chapters.");
  EXPECT_TRUE(chapters_from_outline(same).chapters.empty());
  // Neither level has two entries, and levels are not added together.
  same.toc = {{1, "Only", 2, 0}, {2, "Lone", 4, 0}};
  EXPECT_EQ(chapters_from_outline(same).message, "The file's outline has fewer than two chapters.");

  // A PDF needs "bookmarks" in its info; other kinds have none.
  Document pdf = d;
  // The eight entries are still in toc, but without "bookmarks" they are not taken as the file's
  // outline.
  pdf.kind = "PDF";
  r = chapters_from_outline(pdf);
  EXPECT_EQ(r.source, kChaptersOutline);
  EXPECT_EQ(r.message, "This file has no outline (bookmarks or a contents list of its own).");
  pdf.info["bookmarks"] = 9;
  EXPECT_EQ(chapters_from_outline(pdf).chapters.size(), 8u);
  Document text = d;
  text.kind = "Text";
  EXPECT_TRUE(chapters_from_outline(text).chapters.empty());
}

TEST(ChaptersDetect, Headings) {
  // Running heads repeat "Chapter 2"; the unit run of two loses to the chapter run of three.
  const Document d = book({"Preface\nwords", "Unit 1\nwords", "CHAPTER 1\nCell Biology\nwords",
                           "Chapter 2: Blood\nwords", "Chapter 2\nmore", "Chapter 2\nmore", "Unit 2",
                           "Chapter 3 - The Heart.\nwords", "Chapter 5\nskipped number"});
  const ChapterList r = chapters_detect(d, kChaptersAuto, 20);
  ASSERT_EQ(r.chapters.size(), 3u);
  EXPECT_EQ(r.source, kChaptersHeadings);
  EXPECT_EQ(r.message, "3 chapters from their headings");
  EXPECT_EQ(r.chapters[0].title, "CHAPTER 1: Cell Biology");
  EXPECT_EQ(r.chapters[0].first_page, 2);
  EXPECT_EQ(r.chapters[1].title, "Chapter 2: Blood");
  EXPECT_EQ(r.chapters[1].last_page, 6);
  EXPECT_EQ(r.chapters[2].title, "Chapter 3 - The Heart.");
  EXPECT_EQ(r.chapters[2].last_page, 8);

  // Equal runs: the smaller kind wins; a heading below the sixth line is not read.
  const Document tie = book({"Part 1", "Unit 1", "Part 2", "Unit 2", "a\nb\nc\nd\ne\nf\nUnit 3"});
  const ChapterList t = chapters_from_headings(tie);
  ASSERT_EQ(t.chapters.size(), 2u);
  EXPECT_EQ(t.chapters[0].title, "Unit 1");
  EXPECT_EQ(t.chapters[1].last_page, 4);

  // One heading alone makes no run. The result still names the source that was tried.
  const ChapterList none = chapters_from_headings(book({"Chapter 1\ntext", "no heading"}));
  EXPECT_TRUE(none.chapters.empty());
  EXPECT_EQ(none.source, kChaptersHeadings);
  EXPECT_EQ(none.message,
            "No numbered chapter headings (\"Chapter 1\", \"Unit 2\", \"الفصل الأول\"...) were found at the tops of pages.");
}

TEST(ChaptersDetect, AutoFindsNothing) {
  const ChapterList r = chapters_detect(book({"just text", "more text"}), kChaptersAuto, 20);
  EXPECT_TRUE(r.chapters.empty());
  EXPECT_EQ(r.source, kChaptersNone);
  EXPECT_EQ(r.message,
            "This book has no clear chapters (no outline, contents page or numbered chapter headings were found). "
            "Switch to Pages to choose page ranges.");
  EXPECT_EQ(chapters_detect(book({"x"}), 99, 20).message, r.message);
}

// A front page, a contents page at index 1 and chapters printed from page 1
// at index 3 (offset 3).
std::vector<std::string> contents_book(const std::vector<std::string>& contents_lines) {
  // An offset is a page's index minus (printed page - 1). Chapter c starts at index 3 + 4c and is
  // printed as page 1 + 4c, which gives 3 for each. The book has 3 + 5 x 4 = 23 pages.
  std::vector<std::string> pages = {"A Book of the Body\nSecond edition", ""};
  for (const std::string& l : contents_lines) pages[1] += l + "\n";
  pages.push_back("Preface\nwhy this book");
  const char* titles[] = {"Cells and Tissues", "Blood and Lymph", "The Heart", "Kidneys and Urine", "Index"};
  for (int c = 0; c < 5; ++c) {
    for (int p = 0; p < 4; ++p) pages.push_back(p == 0 ? std::string(titles[c]) + "\n" + body("The cell") : body("Water"));
  }
  return pages;
}

TEST(ChaptersDetect, ContentsPage) {
  // The entries are printed in several ways: dots with and without blanks, the page number in
  // front, and Arabic digits for 13. The lines with 1.1 and 2-3 are sections and are dropped, and
  // the last two lines give no chapter either. Printed page 13 lands at index 12 + 3 = 15. "Index"
  // isn't listed, so the last chapter runs on to page 22.
  const Document d = book(contents_book({"Contents", "Cells and Tissues ........ 1", "1.1 Membranes 2",
                                         "Blood and Lymph . . . . 5", "2-3 Plasma 6", "9 ........ The Heart",
                                         "Kidneys and Urine \xD9\xA1\xD9\xA3", "IV 12", "7 Ideas"}));
  const ChapterList r = chapters_detect(d, kChaptersAuto, 20);
  ASSERT_EQ(r.chapters.size(), 4u) << r.message;
  EXPECT_EQ(r.source, kChaptersContents);
  EXPECT_EQ(r.message, "4 chapters from the contents page (checked against 4 chapter titles)");
  EXPECT_EQ(r.chapters[0].title, "Cells and Tissues");
  EXPECT_EQ(r.chapters[0].first_page, 3);
  EXPECT_EQ(r.chapters[1].first_page, 7);
  EXPECT_EQ(r.chapters[2].title, "The Heart");
  EXPECT_EQ(r.chapters[3].first_page, 15);
  EXPECT_EQ(r.chapters[3].last_page, 22);

  // An index listed after the chapters with a smaller page is dropped.
  const Document back = book(contents_book({"Contents", "Cells and Tissues .... 1", "Blood and Lymph .... 5",
                                            "The Heart .... 9", "Index .... 3"}));
  EXPECT_EQ(chapters_from_contents_page(back).chapters.size(), 3u);
}

TEST(ChaptersDetect, ContentsPageFailures) {
  // The title alone on a page, with no entries below it, doesn't count as a contents page.
  EXPECT_EQ(chapters_from_contents_page(book({"Contents", "nothing here"})).message,
            "No contents page was found in the first 40 pages.");
  EXPECT_EQ(chapters_from_contents_page(book({"Contents", "nothing here"})).source, kChaptersContents);
  // Sections only.
  EXPECT_EQ(chapters_from_contents_page(book({"Contents\n1.1 Cells 3\n2-3 Tissues 9\n3.4 Blood 12"})).message,
            "The contents page didn't list at least two chapters with page numbers.");
  // Titles found nowhere in the pages.
  EXPECT_EQ(chapters_from_contents_page(book({"Contents\nAlpha 1\nBravo 2\nCharlie 3", "x", "y"})).message,
            "A contents page was found, but its page numbers couldn't be matched to the file's pages.");
  // Matched, but the pages lie past the end.
  std::vector<std::string> pages = {"Contents\nAlpha 1\nBravo 200\nCharlie 300", "Alpha", "Bravo", "Charlie"};
  EXPECT_EQ(chapters_from_contents_page(book(pages)).message,
            "A contents page was found, but its page numbers couldn't be matched to the file's pages.");
  // Alpha and Bravo agree on offset 1. Charlie would land at index 300, so it is neither a chapter
  // nor counted as checked.
  pages = {"Contents\nAlpha 1\nBravo 2\nCharlie 300", "Alpha", "Bravo", "Charlie"};
  EXPECT_EQ(chapters_from_contents_page(book(pages)).message, "2 chapters from the contents page (checked against 2 chapter titles)");
  // Alpha now stands on three pages, for the offsets 1, 2 and 3, but no other title shares one of
  // them.
  pages = {"Contents\nAlpha 1\nBravo 200\nCharlie 300", "Alpha", "Alpha Bravo", "Alpha Bravo Charlie"};
  EXPECT_EQ(chapters_from_contents_page(book(pages)).message, "A contents page was found, but its page numbers couldn't be matched to the file's pages.");
}

TEST(ChaptersDetect, ContentsVotes) {
  // Two offsets with two votes each: the smaller wins.
  std::vector<std::string> pages = {"Contents\nAlpha 1\nBravo 2\nCharlie 5\nDelta 6"};
  pages.push_back("Alpha");     // index 1: offset 1
  pages.push_back("Bravo");     // index 2: offset 1
  pages.push_back("x");
  pages.push_back("x");
  pages.push_back("x");
  pages.push_back("Charlie");   // index 6: offset 2
  pages.push_back("Delta");     // index 7: offset 2
  const ChapterList r = chapters_from_contents_page(book(pages));
  ASSERT_EQ(r.chapters.size(), 4u) << r.message;
  EXPECT_EQ(r.chapters[0].first_page, 1);
  // The winning offset puts Charlie at 4 + 1 = 5, although its title stands at index 6.
  EXPECT_EQ(r.chapters[2].first_page, 5);

  // Ten checked entries: 3 votes are not enough, 4 are.
  const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet"};
  // The votes needed grow with the number of entries: two of four were enough above, three of ten
  // are not. Entry i is printed as page i + 1 and stands at index i + 1, so each match votes for
  // offset 1.
  for (int matched : {3, 4}) {
    std::vector<std::string> p = {"Contents"};
    for (int i = 0; i < 10; ++i) p[0] += "\n" + std::string(names[i]) + " " + std::to_string(i + 1);
    for (int i = 0; i < 10; ++i) p.push_back(i < matched ? names[i] : "nothing");
    const ChapterList v = chapters_from_contents_page(book(p));
    EXPECT_EQ(v.chapters.empty(), matched == 3) << matched << " " << v.message;
  }
}

TEST(ChaptersDetect, ChapterEntriesOnly) {
  // With two chapter headings among the entries, only those are used.
  std::vector<std::string> pages = {"Contents\nForeword 1\nChapter 1 Cells 2\nCells in depth 3\nChapter 2 Blood 4",
                                    "Foreword", "Chapter 1 Cells", "Cells in depth", "Chapter 2 Blood"};
  const ChapterList r = chapters_from_contents_page(book(pages));
  ASSERT_EQ(r.chapters.size(), 2u) << r.message;
  EXPECT_EQ(r.chapters[0].title, "Chapter 1 Cells");
  EXPECT_EQ(r.chapters[0].first_page, 2);
  // "Cells in depth" also matches its page, but it is no chapter heading, so page 3 stays in
  // chapter 1.
  EXPECT_EQ(r.chapters[0].last_page, 3);
}

}  // namespace

#include "docs/open.h"
#include "ui/translate.h"
#include "support/test_support.h"

namespace {

// A file that can't be opened comes back as a document with its error set, so RealFiles checks
// that before anything else.
Document open_fixture(const std::string& name) {
  return doc_open(read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/" + name), name, 80);
}

struct BookCase {
  const char* file;
  int32_t source;
  const char* message;
  std::vector<std::pair<std::string, int32_t>> chapters;  // title, first page
};

// Real files made by LibreOffice and pandoc (fixtures/make-fixtures.sh).
TEST(ChaptersBooks, RealFiles) {
  const std::vector<std::pair<std::string, int32_t>> body = {
      {"Cells and Tissues", 1}, {"Blood and Circulation", 2}, {"Breathing", 3}, {"The Kidneys", 4}};
  // The title page puts one more page in front of each chapter: "Cells and Tissues" moves from
  // page 1 to 2.
  std::vector<std::pair<std::string, int32_t>> epub = {{"The Human Body", 1}};
  for (const auto& [t, p] : body) epub.push_back({t, p + 1});
  const BookCase cases[] = {
      {"body.pdf", kChaptersOutline, "4 chapters from the file's outline", body},
      {"body.docx", kChaptersOutline, "4 chapters from the file's outline", body},
      // pandoc's title page is a top-level entry of its own.
      {"body-pandoc.epub", kChaptersOutline, "5 chapters from the file's outline", epub},
      // Title page, contents and preface come first: printed page 1 is index 3.
      {"contents.pdf", kChaptersContents, "5 chapters from the contents page (checked against 5 chapter titles)",
       {{"Cells and Tissues", 3}, {"Blood and Circulation", 5}, {"Breathing", 7}, {"The Kidneys", 9}, {"Index", 11}}},
      {"arabic.docx", kChaptersHeadings, "3 chapters from their headings",
       {{"الفصل الأول: الخلية", 1}, {"الفصل الثاني: الدم والدورة الدموية", 2}, {"الفصل الثالث: التنفس", 3}}},
      {"scan.pdf", kChaptersNone, kNoText, {}},
  };
  for (const BookCase& c : cases) {
    const Document d = open_fixture(c.file);
    ASSERT_TRUE(d.error.empty()) << c.file << ": " << d.error;
    const ChapterList r = chapters_detect(d, kChaptersAuto, 20);
    EXPECT_EQ(r.source, c.source) << c.file;
    EXPECT_EQ(r.message, c.message) << c.file;
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves the whole
    // test, so the files after it are not tried.
    ASSERT_EQ(r.chapters.size(), c.chapters.size()) << c.file;
    for (size_t i = 0; i < c.chapters.size(); ++i) {
      EXPECT_EQ(r.chapters[i].title, c.chapters[i].first) << c.file;
      EXPECT_EQ(r.chapters[i].first_page, c.chapters[i].second) << c.file;
    }
    if (!r.chapters.empty()) EXPECT_EQ(r.chapters.back().last_page, static_cast<int32_t>(d.pages.size()) - 1);
  }
  // Its headings carry no numbers.
  const Document pdf = open_fixture("body.pdf");
  EXPECT_TRUE(chapters_detect(pdf, kChaptersHeadings, 20).chapters.empty());
  EXPECT_EQ(chapters_detect(pdf, kChaptersPages, 2).message, "3 parts of 2 pages");
}

// Every message is drawn by the reader's dialog: each has its Arabic text,
// and the counted ones take the count's form.
TEST(ChaptersBooks, MessagesInArabic) {
  // The English messages are the keys for the lookup, so they are all gathered before the language
  // changes.
  std::vector<std::string> messages;
  const char* files[] = {"body.pdf", "contents.pdf", "arabic.docx", "scan.pdf"};
  for (const char* f : files) messages.push_back(chapters_detect(open_fixture(f), kChaptersAuto, 20).message);
  const Document text = book({"just text", "more"});
  for (int32_t source = 0; source <= 4; ++source) messages.push_back(chapters_detect(text, source, 20).message);
  for (const char* c : {"Contents\nnothing", "Contents\n1.1 Cells 3\n2-3 Tissues 9", "Contents\nAlpha 1\nBravo 2\nCharlie 3"})
    messages.push_back(chapters_from_contents_page(book({c, "x"})).message);
  messages.push_back(chapters_from_contents_page(book({"Contents\nAlpha 1\nBravo 2", "Alpha", "Bravo"})).message);
  messages.push_back(chapters_from_outline(book({"x"}, "Word")).message);
  messages.push_back(chapters_detect(book({"x", "y"}), kChaptersPages, 1).message);
  messages.push_back(chapters_detect(book({"x"}), kChaptersPages, 1).message);
  messages.push_back(chapters_detect(book({"x"}), kChaptersPages, 1).chapters[0].title);
  // The language is shared by the whole test program, so it is set back to English at the end. The
  // checks in between are EXPECTs, which don't leave the test early.
  tr_set_language("ar");
  for (const std::string& m : messages) {
    const std::string ar = tr_string(m);
    EXPECT_NE(ar, m) << m;
    // The English heading examples stay as they are, in quotes.
    std::string bare = ar;
    // Cuts out each quoted part with its marks; the + 2 covers the two bytes that » takes in
    // UTF-8. A small Latin letter in what remains would be an untranslated word.
    for (size_t at; (at = bare.find("«")) != std::string::npos;) bare.erase(at, bare.find("»", at) + 2 - at);
    EXPECT_EQ(bare.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << m << " -> " << ar;
  }
  // The first count picks the form: two becomes the Arabic dual, with no digit, and one is spelled
  // out.
  EXPECT_EQ(tr_string("2 parts of 1 pages"), "جزآن من 1 صفحات");
  EXPECT_EQ(tr_string("1 parts of 1 pages"), "جزء واحد من 1 صفحات");
  tr_set_language("en");
}

}  // namespace
