// What the Notes screen shows and reads, without a window: the read view's
// line kinds, the body's lines, typed and dropped paths, the summary's piece,
// the rows by course and order, the row texts and files read as notes.
#include "docs/notes_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "support/scoped_tz.h"
#include "support/test_support.h"

namespace {

// Puts the note in the store and gives back the id it was stored under, so a test can touch,
// change or remove that same note later. Without a subject the note belongs to no course, which is
// what the "" filter looks for.
std::string put_note(Store& s, const std::string& title, const std::string& body, const std::string& subject = "") {
  json note = {{"title", title}, {"body", body}, {"subject_id", subject}};
  return json_get_string(store_put(s, "notes", note), "id");
}

// The rows are pointers to the notes' json; copying the titles out lets a whole order be compared
// in one expectation, with both lists printed when it fails.
std::vector<std::string> titles(const std::vector<const json*>& rows) {
  std::vector<std::string> out;
  for (const json* r : rows) out.push_back(json_get_string(*r, "title"));
  return out;
}

using Strings = std::vector<std::string>;

// Headings, bullets and card lines come back trimmed and without their mark, while a plain line
// keeps its blanks and a blank one gives "". Indent steps are the leading blank characters halved
// and rounded down: three spaces give 1, four give 2, and two tabs give 1, as a tab counts as one
// character.
TEST(NotesView, LineKinds) {
  using K = NoteLineKind;
  const struct {
    const char* line;
    K kind;
    const char* text;
    int indent;
  } rows[] = {
      {"# Cells", K::heading1, "Cells", 0},
      {"## word", K::heading2, "word", 0},
      {"### Two words", K::heading3, "Two words", 0},
      {"  ## word\r", K::heading2, "word", 0},  // trimmed first
      {"####word", K::plain, "####word", 0},
      {"#### word", K::plain, "#### word", 0},  // four hash marks make no heading
      {"# ", K::plain, "# ", 0},                // nothing after the marks
      {"### ", K::plain, "### ", 0},
      {"- word", K::bullet, "word", 0},
      {"  - word", K::bullet, "word", 1},
      {"   * three", K::bullet, "three", 1},
      {"    - deep", K::bullet, "deep", 2},
      {"\t\t- tabs", K::bullet, "tabs", 1},
      {"\xE2\x80\xA2 dot", K::bullet, "dot", 0},
      {"\xE2\x80\xA2 ", K::plain, "\xE2\x80\xA2 ", 0},  // the mark alone
      {"-word", K::plain, "-word", 0},
      {"- a :: b", K::bullet, "a :: b", 0},  // a bullet before a card line
      {"a :: b", K::card_line, "a :: b", 0},
      {"  term :: definition  ", K::card_line, "term :: definition", 0},
      {"a::b", K::plain, "a::b", 0},
      {"Q: what is ATP?", K::card_line, "Q: what is ATP?", 0},
      {"A: energy", K::card_line, "A: energy", 0},
      {"The {{c1::nucleus}} holds DNA", K::card_line, "The {{c1::nucleus}} holds DNA", 0},
      {"q: small", K::plain, "q: small", 0},
      {"  plain words ", K::plain, "  plain words ", 0},
      {"", K::blank, "", 0},
      {" \t ", K::blank, "", 0},
  };
  // The brackets in the messages make leading and trailing blanks of the failing line visible.
  for (const auto& r : rows) {
    const NoteLine l = notes_line_kind(r.line);
    EXPECT_EQ(l.kind, r.kind) << "[" << r.line << "]";
    EXPECT_EQ(l.text, r.text) << "[" << r.line << "]";
    EXPECT_EQ(l.indent_steps, r.indent) << "[" << r.line << "]";
  }
}

// A body with n line feeds has n + 1 lines, so an empty body is still one empty line and a closing
// line feed adds another. A carriage return stays on its line here; notes_line_kind trims it off,
// as the "## word\r" row above shows.
TEST(NotesView, BodyLinesAtEveryLineFeed) {
  const struct {
    const char* body;
    Strings lines;
  } rows[] = {
      {"", {""}},
      {"one", {"one"}},
      {"one\ntwo\n", {"one", "two", ""}},
      {"\n", {"", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb", {"a\r", "b"}},
  };
  for (const auto& r : rows) {
    Strings got;
    // The lines come as views, so they are copied into strings to compare with the table.
    for (std::string_view l : notes_body_lines(r.body)) got.emplace_back(l);
    EXPECT_EQ(got, r.lines) << "[" << r.body << "]";
  }
}

// Blanks around the path go first, then one pair of quote marks if both ends carry the same one. A
// lone quote mark is no pair and stays, while two of them with nothing between give an empty path.
TEST(NotesView, TypedPathsAndDroppedFiles) {
  const struct {
    const char* typed;
    const char* path;
  } paths[] = {
      {"\"/home/you/Lecture 3.pdf\"", "/home/you/Lecture 3.pdf"},
      {"  '/home/you/week 2.md'  ", "/home/you/week 2.md"},
      {"'/a/b.txt\"", "'/a/b.txt\""},  // quote marks that don't match stay
      {"/a/it's.txt", "/a/it's.txt"},
      {"\"", "\""},
      {"'", "'"},
      {"\"\"", ""},
      {"   ", ""},
      {" \t/a.md\n", "/a.md"},
  };
  for (const auto& p : paths) EXPECT_EQ(notes_typed_path(p.typed), p.path) << p.typed;

  // The ending after the last dot decides, in either case: SLIDES.PPTX is taken, a.pptx.zip is
  // not. This list is narrower than what notes_read_file can read: grades.csv and README are
  // refused as drops, yet FilesReadAsNotes reads both.
  const struct {
    const char* path;
    bool taken;
  } drops[] = {
      {"/x/Lecture 5.pptx", true}, {"/x/SLIDES.PPTX", true},  {"/x/a.md", true},       {"/x/a.markdown", true},
      {"/x/a.txt", true},          {"/x/a.pdf", true},        {"/x/a.odt", true},      {"/x/a.rtf", true},
      {"/x/a.docx", true},         {"/x/a.html", true},       {"/x/grades.csv", false}, {"/x/README", false},
      {"/x/a.doc", false},         {"/x/a.htm", false},       {"/x/a.pptx.zip", false},
  };
  for (const auto& d : drops) EXPECT_EQ(notes_drop_takes(d.path), d.taken) << d.path;
}

TEST(NotesView, SummaryPieceAndTooShort) {
  // 30,000 bytes of paragraphs: only the first piece, cut at a paragraph break.
  std::string body;
  // The loop runs on size, not on a count. A paragraph with its break is some 70 bytes, so a cut
  // at the last break below 14,000 stays well above the 13,000 asked for below.
  for (int i = 0; body.size() < 30000; ++i)
    body += "Paragraph " + std::to_string(i) + " about the cell and its parts, written to be long enough.\n\n";
  const std::string piece = notes_summary_piece("Cells", body);
  EXPECT_LE(piece.size(), 14000u);
  EXPECT_GT(piece.size(), 13000u);
  // The title and the body with a blank line between them: the piece must be an exact beginning of
  // this text.
  const std::string whole = "Cells\n\n" + body;
  EXPECT_EQ(whole.compare(0, piece.size(), piece), 0);
  // What follows the piece is the paragraph break itself, so the cut neither splits a paragraph
  // nor takes the break along.
  EXPECT_EQ(whole.compare(piece.size(), 2, "\n\n"), 0) << piece.substr(piece.size() - 40);
  EXPECT_FALSE(notes_summary_too_short(piece));

  // "T", two line feeds and the body: 39 bytes are too few, 40 enough.
  EXPECT_TRUE(notes_summary_too_short(notes_summary_piece("T", std::string(36, 'x'))));
  EXPECT_FALSE(notes_summary_too_short(notes_summary_piece("T", std::string(37, 'x'))));
  EXPECT_TRUE(notes_summary_too_short(notes_summary_piece("", "")));
  EXPECT_TRUE(notes_summary_too_short(notes_summary_piece("  Hi  ", "  \n\n  short  \n")));
  // Made valid UTF-8 first.
  EXPECT_TRUE(utf8_is_valid(notes_summary_piece("Bad \xFF byte", "and \xC3 cut")));
}

TEST(NotesView, RowsByCourseAndOrderFollowTheStore) {
  // The word counts are 4, 1, 2 and 6 in the order stored, chosen so that the recent, alphabetical
  // and longest orders all differ and one can't pass for another. "Zinc" after "cell walls" shows
  // that A to Z ignores case, since by bytes the capital would come first.
  Store s;
  // Stored oldest first: "updated_at" grows.
  const std::string kidney = put_note(s, "kidneys", "one two three four", "bio");
  const std::string apple = put_note(s, "Apple", "one", "");
  const std::string cell = put_note(s, "cell walls", "one two", "bio");
  put_note(s, "Zinc", "one two three four five six", "chem");
  NotesRows cache;
  // An empty filter means notes without a course, not every note; kNotesEveryCourse is the value
  // for those. A course that no note has gives no rows, but any_note stays true because it speaks
  // of the search, not of the filter.
  const struct {
    const char* filter;
    int sort;
    Strings titles;
  } rows[] = {
      {kNotesEveryCourse, kNotesRecent, {"Zinc", "cell walls", "Apple", "kidneys"}},
      {kNotesEveryCourse, kNotesAtoZ, {"Apple", "cell walls", "kidneys", "Zinc"}},
      {kNotesEveryCourse, kNotesLongest, {"Zinc", "kidneys", "cell walls", "Apple"}},
      {"", kNotesRecent, {"Apple"}},
      {"bio", kNotesRecent, {"cell walls", "kidneys"}},
      {"bio", kNotesLongest, {"kidneys", "cell walls"}},
      {"gone", kNotesRecent, {}},
  };
  // One cache serves all the rows of the table, so a change of filter or sort alone, with the
  // store untouched, must already make the list anew.
  for (const auto& r : rows) {
    EXPECT_EQ(titles(notes_rows(cache, s, "", r.filter, r.sort)), r.titles) << r.filter << " " << r.sort;
    EXPECT_TRUE(cache.any_note);
  }
  // The search first; the course filter may leave nothing of what it found.
  EXPECT_EQ(titles(notes_rows(cache, s, "CELL", "bio", kNotesRecent)), Strings{"cell walls"});
  // "Apple" matches the search but has no course, so the filter drops it. any_note stays true here
  // and turns false only below, where the search itself finds nothing; that tells the two kinds of
  // empty list apart.
  EXPECT_TRUE(notes_rows(cache, s, "apple", "bio", kNotesRecent).empty());
  EXPECT_TRUE(cache.any_note);
  EXPECT_TRUE(notes_rows(cache, s, "nothing like it", kNotesEveryCourse, kNotesRecent).empty());
  EXPECT_FALSE(cache.any_note);

  // A new generation makes the rows again: a touched note comes first, a
  // longer body moves it, a deleted one goes.
  EXPECT_EQ(titles(notes_rows(cache, s, "", "bio", kNotesRecent)), (Strings{"cell walls", "kidneys"}));
  // The oldest note gets the newest time and so passes "cell walls" in the recent order.
  store_touch(s, "notes", kidney);
  EXPECT_EQ(titles(notes_rows(cache, s, "", "bio", kNotesRecent)), (Strings{"kidneys", "cell walls"}));
  (*store_get(s, "notes", apple))["body"] = "one two three four five six seven";
  // The body was written straight through the pointer from store_get, so the touch is what tells
  // the cache that something changed. "Apple" goes from one word to seven and passes the six of
  // "Zinc".
  store_touch(s, "notes", apple);
  EXPECT_EQ(titles(notes_rows(cache, s, "", kNotesEveryCourse, kNotesLongest)).front(), "Apple");
  store_remove(s, "notes", cell);
  EXPECT_EQ(titles(notes_rows(cache, s, "", "bio", kNotesRecent)), Strings{"kidneys"});
  // Another store of the same generation number is still another store.
  Store other;
  // With the number set equal by hand, the generation can't tell the two stores apart. The empty
  // store must give no rows even though the cache was last filled from s.
  other.generation = s.generation;
  EXPECT_TRUE(notes_rows(cache, other, "", kNotesEveryCourse, kNotesRecent).empty());
}

TEST(NotesView, RowTexts) {
  EXPECT_EQ(notes_row_title(""), "Untitled");
  EXPECT_EQ(notes_row_title(" \t "), "Untitled");
  EXPECT_EQ(notes_row_title("Cells"), "Cells");
  // The expected text is asked of text_one_line, so this line only checks that the row uses it
  // with a width of 46; the long title below pins the cut itself.
  EXPECT_EQ(notes_row_title("Line one\nline two"), text_one_line("Line one\nline two", 46));
  const std::string long_title(60, 'a');
  EXPECT_EQ(notes_row_title(long_title), std::string(46, 'a') + "...");

  // Half an hour before midnight in UTC is already 08:30 on the 6th in Tokyo, so the same instant
  // must show two different dates.
  const int64_t late_may_5 = 1'778'023'800'000;  // 2026-05-05 23:30 UTC
  // A part that is empty is left out together with its separator, and a time of zero or below
  // counts as no date.
  EXPECT_EQ(notes_row_detail("", "3 words", 0), "3 words");
  EXPECT_EQ(notes_row_detail("Biology", "1 word", -5), "Biology  -  1 word");
  {
    // The block ends the UTC zone before the next one is set; Tokyo then holds to the end of the
    // test.
    const ScopedTz utc("UTC");
    EXPECT_EQ(notes_row_detail("Biology", "12 words", late_may_5), "Biology  -  12 words  -  2026-05-05");
  }
  const ScopedTz tokyo("Asia/Tokyo");  // the local day
  EXPECT_EQ(notes_row_detail("", "0 words", late_may_5), "0 words  -  2026-05-06");
  // For a right-to-left line each part starts with its own U+200F mark, not just the line, so that
  // Latin letters and digits don't turn the order of the parts around.
  EXPECT_EQ(notes_row_detail("Biology", "5 words", late_may_5, true),
            "\u200FBiology  -  \u200F5 words  -  \u200F2026-05-06");
}

// The least PDF of one page and no text.
std::string textless_pdf() {
  // The place in the array gives the object number, the first being 1, and the references "2 0 R"
  // and "3 0 R" depend on it. The page has no /Contents, so there is nothing to read from it.
  const char* const objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>",
  };
  std::string out = "%PDF-1.4\n";
  // Four entries: the free entry 0 that the format asks for and one for each of the three objects.
  std::string xref = "xref\n0 4\n0000000000 65535 f \n";
  for (int i = 0; i < 3; ++i) {
    char line[24];
    // The offset is taken before the object is appended, so it points at the object's first byte;
    // for object 1 that is 9, the length of the header line. An entry must be exactly 20 bytes,
    // which is why a blank stands before the line feed.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", out.size());
    xref += line;
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // So far out holds the header and the objects only, so its size is where the table will begin
  // once the return joins them; startxref must name that byte.
  const size_t at = out.size();
  return out + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// "read" says whether the file's bytes could be had, "ok" whether they gave a note's text. An
// empty text file is ok with no text, while a PDF without text is read but not ok and carries the
// error to show.
TEST(NotesView, FilesReadAsNotes) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
    const char* text;
    const char* error;
  } rows[] = {
      {"empty.txt", "", true, "", ""},
      {"week 1.md", "\xEF\xBB\xBF# Week 1\n- cells", true, "# Week 1\n- cells", ""},
      {"grades.csv", "a,b\n1,2", true, "a,b\n1,2", ""},
      {"README", "plain", true, "plain", ""},
      {"page.html", "<html><body><p>Hello there</p></body></html>", true, "Hello there", ""},
      {"scan.pdf", textless_pdf(), false, "", "No text could be read from that file."},
  };
  for (const auto& r : rows) {
    const std::string path = dir.file(r.name);
    write_file_raw(path, r.bytes);
    const NoteFileText got = notes_read_file(path);
    EXPECT_TRUE(got.read) << r.name;
    EXPECT_EQ(got.ok, r.ok) << r.name;
    // Compared trimmed, so blanks or line ends that a reader leaves around the text don't matter
    // here.
    EXPECT_EQ(text_trim(got.text), r.text) << r.name;
    EXPECT_EQ(got.error, r.error) << r.name;
  }
  // When the bytes can't be had both flags are false, unlike the textless PDF above.
  const NoteFileText missing = notes_read_file(dir.file("not there.txt"));
  EXPECT_FALSE(missing.read);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(notes_read_file(dir.path()).read);  // a folder
}

}  // namespace
