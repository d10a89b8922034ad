// The reader's text view: its decisions over plain pages, and one headless
// draw of each kind of page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "core/text.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/reader.h"
#include "docs/screens/text_view_model.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

// A newline closes the line before it instead of starting a new one, so "a\n" is one line and "\n"
// alone is one empty line. Text without a newline at its end still gives its last piece, and empty
// text gives no lines at all.
TEST(TextSplitLines, LastPieceAndCarriageReturns) {
  struct Case {
    const char* text;
    Strings lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},  // only one empty last piece is dropped
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb", {"a\rb"}},  // only a "\r" at a line's end goes
  };
  for (const Case& c : cases) EXPECT_EQ(text_split_lines(c.text), c.lines) << '"' << c.text << '"';
}

// The walk over a prose page written as one short text per item:
// "T:<line>", "H:<heading>", "G", "P<picture>:big|small" or
// "TBL<columns>:[a|b][c|d]".
Strings walk(const std::string& text, int32_t pictures = 0) {
  Strings out;
  // The page count passed here is what picture markers are numbered against: the walk gives out
  // indexes from 0 until that many are used, and a further marker stays text.
  ProseWalk w = prose_walk_begin(text, pictures);
  ProseItem item;
  while (prose_walk_next(w, item)) {
    switch (item.kind) {
      case ProseKind::text:
        out.push_back("T:" + std::string(item.shown));
        break;
      case ProseKind::heading:
        out.push_back("H:" + std::string(item.shown));
        break;
      case ProseKind::gap:
        out.push_back("G");
        break;
      case ProseKind::picture:
        out.push_back("P" + std::to_string(item.picture) + (item.big ? ":big" : ":small"));
        break;
      case ProseKind::table: {
        // The column count is printed apart from the cells because rows keep their own lengths:
        // "TBL2:[a|b][c]" is a table two columns wide whose second row has one cell.
        std::string t = "TBL" + std::to_string(item.columns) + ":";
        for (const auto& row : item.rows) {
          t += "[";
          // The bar goes before each cell but the first, so a row without cells prints as "[]". A
          // row holding one empty cell would print the same.
          for (size_t i = 0; i < row.size(); ++i) t += (i ? "|" : "") + std::string(row[i]);
          t += "]";
        }
        out.push_back(t);
        break;
      }
    }
  }
  return out;
}

TEST(ProseWalk, LinesTablesHeadingsGapsAndPictures) {
  const std::string caps80(80, 'A');
  const std::string caps79(79, 'A');
  std::string wide = "|";
  // The opening bar and 64 repeats of " x |" make exactly 64 cells, one more than the 63 columns
  // that the sheet test below expects as a cap. It has no capitals, so it can't turn into a
  // heading either.
  for (int i = 0; i < 64; ++i) wide += " x |";
  struct Case {
    const char* name;
    std::string text;
    int32_t pictures;
    Strings items;
  };
  // Several rules meet here. The dashes row of a markdown table is dropped, not shown as cells. A
  // run of blank lines gives one gap, however long it is. Capitals make a heading only below 80
  // bytes, so 79 pass and 80 don't, and two letters are too few. A picture is big when it is the
  // page's only content, blank lines aside.
  const Case cases[] = {
      {"markdown table", "| Name | Age |\n|:---|---:|\n| Ann | 30 |\n| Bo | 4 |", 0,
       {"TBL2:[Name|Age][Ann|30][Bo|4]"}},
      {"table then text", "  | a | b\n|c|\nafter", 0, {"TBL2:[a|b][c]", "T:after"}},
      {"bar alone is an empty row", "| a |\n|\n", 0, {"TBL1:[a][]"}},
      {"no cells is no table", "|\n|", 0, {"T:|", "T:|"}},
      {"64 columns are plain lines", wide + "\n" + wide, 0, {"T:" + wide, "T:" + wide}},
      {"capitals", "INTRODUCTION", 0, {"H:INTRODUCTION"}},
      {"two capitals", "AB", 0, {"T:AB"}},
      {"hashes", "### Notes", 0, {"H:Notes"}},
      {"every leading hash goes", "#### TODO", 0, {"H:TODO"}},
      {"capitals with digits", "PART 2: THE END", 0, {"H:PART 2: THE END"}},
      {"a lower-case letter", "INTRODUCTIOn", 0, {"T:INTRODUCTIOn"}},
      {"80-byte capitals", caps80, 0, {"T:" + caps80}},
      {"79-byte capitals", caps79, 0, {"H:" + caps79}},
      {"indentation kept", "  indented line", 0, {"T:  indented line"}},
      {"three blank lines", "a\n\n\n\nb", 0, {"T:a", "G", "T:b"}},
      {"blank after a table", "| a |\n\n\nb", 0, {"TBL1:[a]", "G", "T:b"}},
      {"the whole page is the picture", "\n[Picture: cover.png]\n", 1, {"G", "P0:big"}},
      {"picture between paragraphs", "One.\n[Picture: a.png]\nTwo.", 1, {"T:One.", "P0:small", "T:Two."}},
      {"two pictures", "[Picture]\n[Picture: b.png]", 2, {"P0:small", "P1:small"}},
      {"no picture name left", "[Picture: a.png]\n[Picture: b.png]", 1, {"P0:small", "T:[Picture: b.png]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.text, c.pictures), c.items) << c.name;
}

TEST(ProseWalk, ItemsCarryTheirLinesBytes) {
  // Ends are exclusive and leave out the newline. "Intro" is 0 to 5, the newline sits at 5, the
  // two table lines run from 6 to 17 as one item, and "last" starts at 18.
  const std::string text = "Intro\n| a |\n| b |\nlast";
  ProseWalk w = prose_walk_begin(text, 0);
  ProseItem item;
  std::vector<std::pair<size_t, size_t>> ranges;
  while (prose_walk_next(w, item)) ranges.emplace_back(item.start, item.end);
  const std::vector<std::pair<size_t, size_t>> expected = {{0, 5}, {6, 17}, {18, 22}};
  EXPECT_EQ(ranges, expected);
}

TEST(SheetTable, ColumnTitlesRowNumbersAndCells) {
  // The first row is shorter than the second on purpose: the column count comes from the widest
  // row, 27, while titles come from the first row and need a fallback past its end.
  const std::vector<std::vector<std::string>> rows = {
      {"Name", "Age", "", "A title\tlonger than thirty bytes in all"}, std::vector<std::string>(27, "x")};
  EXPECT_EQ(sheet_column_count(rows), 27);
  const Strings titles = {sheet_column_title(rows, 0), sheet_column_title(rows, 1), sheet_column_title(rows, 2),
                          sheet_column_title(rows, 3), sheet_column_title(rows, 4), sheet_column_title(rows, 25),
                          sheet_column_title(rows, 26)};
  // An empty or absent title becomes the column's letter, and the letters start over after "Z", so
  // index 26 is "A" again. The long title has its tab turned into a space and is cut after 30
  // bytes, with "..." added.
  EXPECT_EQ(titles, (Strings{"Name", "Age", "C", "A title longer than thirty byt...", "E", "Z", "A"}));
  // Rows of 70 cells are held to 63 columns. A caller that loops over the cells must use this
  // count and not the row's own size.
  EXPECT_EQ(sheet_column_count({std::vector<std::string>(70, "x")}), 63);
  EXPECT_EQ(sheet_column_count({}), 0);
  EXPECT_EQ(sheet_column_title({}, 1), "B");
  EXPECT_EQ(sheet_row_number(1), 2);

  std::string scratch;
  const std::string long_cell(130, 'q');
  EXPECT_EQ(sheet_cell_shown("plain", kSheetCellBytes, scratch), "plain");
  EXPECT_EQ(sheet_cell_shown("a\tb\nc", kSheetCellBytes, scratch), "a b c");
  // The expected text is worked out with the same limit instead of being written out, so this
  // check still holds when kSheetCellBytes changes.
  EXPECT_EQ(sheet_cell_shown(long_cell, kSheetCellBytes, scratch), text_one_line(long_cell, kSheetCellBytes));
}

// Spaces around the line and a trailing "\r" don't reach the caption. A marker with no name, or
// only a space after the colon, gives an empty caption.
TEST(Picture, CaptionFromTheMarkerLine) {
  EXPECT_EQ(picture_caption("[Picture: images/cover.png]"), "images/cover.png");
  EXPECT_EQ(picture_caption("  [Picture: a]\r"), "a");
  EXPECT_EQ(picture_caption("[Picture]"), "");
  EXPECT_EQ(picture_caption("[Picture: ]"), "");
}

TEST(Picture, ShownSizeWithinTheLimits) {
  struct Case {
    const char* name;
    int tw, th;
    float avail, zoom;
    bool big;
    float width, height;
  };
  // The work area is 700 pixels high: a big picture up to 595, another up to 420.
  const Case cases[] = {
      {"tall and big: 85 % of the height", 1000, 2000, 600, 1, true, 297.5f, 595},
      {"tall between paragraphs: 60 %", 1000, 2000, 600, 1, false, 210, 420},
      {"small and big: its own width", 400, 100, 1000, 1, true, 400, 100},
      {"small between paragraphs: 90 %", 400, 100, 1000, 1, false, 360, 90},
      {"zoomed", 400, 100, 1000, 2, false, 720, 180},
      {"held to the width", 400, 100, 300, 2, true, 300, 75},
      {"no picture", 0, 100, 300, 1, true, 0, 0},
  };
  // Worked through for the first case: 1000 by 2000 fitted to a width of 600 would be 1200 high,
  // so the height is cut to 0.85 * 700 = 595 and the width follows as 297.5. The zoomed case is
  // 400 * 0.9 * 2 = 720 wide. A zero width gives a size of zero both ways.
  for (const Case& c : cases) {
    const PictureSize s = picture_display_size(c.tw, c.th, c.avail, c.zoom, c.big, 700);
    EXPECT_FLOAT_EQ(s.width, c.width) << c.name;
    EXPECT_FLOAT_EQ(s.height, c.height) << c.name;
  }
}

TEST(Marks, QuoteFoundWithoutRegardToCase) {
  const std::string text = "First line\nThe Quick brown fox\nlast";
  const std::vector<json> marks = {
      {{"id", "m1"}, {"page", 0}, {"quote", "  quick BROWN "}, {"color", 9}},
      {{"id", "m2"}, {"page", 1}, {"quote", "First"}, {"color", 1}},  // another page
      {{"id", "m3"}, {"page", 0}, {"quote", "gone"}, {"color", 1}},   // no longer there
      {{"id", "m4"}, {"page", 0}, {"quote", "   "}},                  // empty
      {{"id", "m5"}, {"page", 0}, {"quote", "LAST"}, {"color", -3}},
  };
  // Only m1 and m5 survive, in the order of the marks. The quote is trimmed before the search.
  // "First line\n" takes 11 bytes and "The " four more, so m1 starts at 15 and its 11 bytes end at
  // 26. Colours are clamped to 0 to 4: 9 becomes 4 and -3 becomes 0.
  const std::vector<MarkRange> r = page_mark_ranges(marks, 0, text);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].id, "m1");
  EXPECT_EQ(r[0].start, 15u);
  EXPECT_EQ(r[0].end, 26u);
  EXPECT_EQ(r[0].color, 4);
  EXPECT_TRUE(ranges_overlap(11, 30, r[0].start, r[0].end));  // the second line
  EXPECT_FALSE(ranges_overlap(0, 10, r[0].start, r[0].end));
  EXPECT_EQ(r[1].id, "m5");
  EXPECT_EQ(r[1].color, 0);
}

TEST(Search, SpansOfThePagesLastHit) {
  std::vector<SearchHit> hits(3);
  hits[0].page = 0;
  hits[1].page = 2;
  hits[1].spans = {{0, 3}};
  hits[2].page = 2;
  hits[2].spans = {{12, 4}};
  PageSpans p = page_search_spans(hits, 2, 2);
  ASSERT_NE(p.spans, nullptr);
  // The result points into the hits vector itself, so it is good only while that vector is neither
  // changed nor destroyed. Of the two hits on page 2, the later one is given.
  EXPECT_EQ(p.spans, &hits[2].spans);
  EXPECT_TRUE(p.selected);
  EXPECT_FALSE(page_search_spans(hits, 0, 2).selected);
  EXPECT_EQ(page_search_spans(hits, 0, 1).spans, nullptr);
  // Lines 0..11 and 12..20: only the second holds the span.
  EXPECT_FALSE(span_overlaps_line(*p.spans, 0, 11));
  EXPECT_TRUE(span_overlaps_line(*p.spans, 12, 20));
  // A span is a start and a length, so {12, 4} covers bytes 12 to 15. A line starting at 16 only
  // touches its end, which doesn't count as an overlap.
  EXPECT_FALSE(span_overlaps_line(*p.spans, 16, 20));
}

// One DocPage is changed and pushed three times, each push storing a copy. The line numbers 3 and
// 5 follow from a first page of two lines. The second page closes a comment that it never opens,
// so its state depends on the page before.
Document code_doc(const std::string& first_page) {
  Document doc;
  doc.language = "cpp";
  DocPage p;
  p.code = true;
  p.text = first_page;
  doc.pages.push_back(p);
  p.text = "still inside\n*/ int x = 1;\n";
  p.first_line = 3;
  doc.pages.push_back(p);
  p.text = "int y = 2;\n";
  p.first_line = 5;
  doc.pages.push_back(p);
  return doc;
}

TEST(CodeView, CommentStateCarriedFromEarlierPages) {
  const Document doc = code_doc("int a;\n/* opens here\n");
  EXPECT_FALSE(code_comment_state_before(doc, 0));
  EXPECT_TRUE(code_comment_state_before(doc, 1));
  EXPECT_FALSE(code_comment_state_before(doc, 2));
  EXPECT_FALSE(code_comment_state_before(code_doc("int a;\n"), 1));
}

// ---- headless draws
class TextView : public ScreenFixture<DocsScreenState> {
 protected:
  void draw() {
    frame([&] { reader_text_view(app_, st_); }, 800);
  }
  // The paper card of the last frame.
  static ImGuiWindow* paper_window() {
    // ImGui puts the parent's name and a slash before a child window's name, hence the search for
    // a part of it. The window exists only after a frame has drawn it.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).find("/paper_") != std::string::npos) return w;
    return nullptr;
  }
  static ImDrawList* paper() { return paper_window() ? paper_window()->DrawList : nullptr; }
  static constexpr float kEm = 16;
  TempDir dir_;
};

TEST_F(TextView, SheetDrawsThroughTheClipper) {
  DocPage p;
  p.label = "Sheet1";
  p.rows.push_back({"Name", "", "Score"});
  for (int i = 0; i < 5000; ++i) p.rows.push_back({"n" + std::to_string(i), "", std::to_string(i)});
  st_.doc.pages = {p, p};
  st_.page = 7;  // clamped to the last page
  draw();
  draw();
  EXPECT_EQ(st_.page, 1);
  ASSERT_NE(paper_window(), nullptr);
  EXPECT_GT(paper_window()->Size.x, 46 * kEm);  // a sheet takes the full width
  // Only the visible rows cost vertices: far fewer than 5000 rows would.
  ImGuiWindow* table_window = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).find("sheet") != std::string::npos) table_window = w;
  ASSERT_NE(table_window, nullptr);
  EXPECT_GT(table_window->DrawList->VtxBuffer.Size, 0);
  // Each glyph costs four vertices. The names and scores of all 5000 rows hold about 42,780
  // characters, or some 171,000 vertices, so the limit of 60,000 tells a clipped table from a full
  // one.
  EXPECT_LT(table_window->DrawList->VtxBuffer.Size, 60000);
}

TEST_F(TextView, CodePageStartsInsideACommentOpenedBefore) {
  const ImU32 comment = u32(ImVec4(ui_theme().text_faint.x, ui_theme().text_faint.y, ui_theme().text_faint.z, 1));
  auto comment_vertices = [&](const std::string& first_page) {
    st_.doc = code_doc(first_page);
    for (DocPage& p : st_.doc.pages) p.label.clear();
    st_.page = 1;
    draw();
    draw();  // the paper takes its content's height from the frame before
    return extent_of(comment, paper()).count;
  };
  const int carried = comment_vertices("int a;\n/* opens here\n");
  const int plain = comment_vertices("int a;\n");
  EXPECT_GT(carried, plain);

  // A flashed line asks for the frames of its fade.
  app_.app_time = 10;
  st_.flash_line = 4;
  st_.flash_until = 12.5;
  draw();
  EXPECT_GT(app_.frame_due, 0);
}

TEST_F(TextView, ProsePageWithATableAndMissingPictures) {
  DocPage p;
  p.label = "Page 1";
  p.text =
      "INTRODUCTION\n\n| Name | Age |\n|---|---|\n| Ann | 30 |\n\n[Picture: images/cover.png]\nBetween.\n"
      "[Picture: images/bad.png]\nThe end.";
  p.pictures = {"images/cover.png", "images/bad.png"};
  st_.doc.pages = {p};
  st_.entry.path = dir_.file("book.epub");
  // The book holds one of the pictures, and it isn't a picture.
  write_file_raw(st_.entry.path, zip_write({{"images/bad.png", "not a picture at all"}}, false));
  SearchHit hit;
  hit.page = 0;
  hit.spans = {{0, 5}};
  st_.search_hits = {hit};
  st_.search_current = 0;

  rtl_install_hooks();
  // The two draws run in Arabic so that fixed texts without an entry are recorded, the picture
  // messages among them.
  tr_set_language("ar");
  tr_watch_misses(true);
  draw();
  draw();
  EXPECT_EQ(tr_misses_except({"Debug"}), Strings{});
  tr_set_language("en");

  ASSERT_NE(paper_window(), nullptr);
  EXPECT_FLOAT_EQ(paper_window()->Size.x, 46 * kEm);  // prose is never wider
  // The first line holds the selected hit: its band is drawn.
  EXPECT_GT(extent_of(IM_COL32(255, 170, 0, 70), paper()).count, 0);
  EXPECT_EQ(extent_of(IM_COL32(255, 220, 0, 45), paper()).count, 0);

  ASSERT_EQ(st_.pictures.size(), 2u);
  // The draws were in Arabic, yet the stored message is English: entries keep the untranslated
  // text, and translation happens when it is drawn.
  EXPECT_EQ(st_.pictures["images/cover.png"].error, "This picture is missing from the book.");
  EXPECT_EQ(st_.pictures["images/bad.png"].error.rfind("The picture can't be read (", 0), 0u)
      << st_.pictures["images/bad.png"].error;
  EXPECT_EQ(st_.pictures["images/bad.png"].texture.id, 0u);
  EXPECT_FALSE(st_.book_file.empty());

  // Remembered: neither the file nor the pictures are read again.
  st_.pictures["images/cover.png"].error = "kept";
  // The path now names a file that doesn't exist, and the message was replaced by hand. A second
  // read would overwrite "kept", so its survival shows that the entries are reused.
  st_.entry.path = dir_.file("gone.epub");
  draw();
  EXPECT_EQ(st_.pictures["images/cover.png"].error, "kept");
  EXPECT_EQ(st_.pictures.size(), 2u);
}

TEST_F(TextView, UnreadableBookGivesEveryPictureTheMissingMessage) {
  DocPage p;
  p.label = "Page 1";
  p.text = "[Picture: a.png]\n[Picture: b.png]";
  p.pictures = {"a.png", "b.png"};
  st_.doc.pages = {p};
  st_.entry.path = dir_.file("nothing-here.epub");
  draw();
  // A book that can't be read leaves book_file empty, and each picture still gets its own entry
  // with a message, so the page has something to draw in its place.
  EXPECT_TRUE(st_.book_file.empty());
  ASSERT_EQ(st_.pictures.size(), 2u);
  for (const auto& [name, e] : st_.pictures) EXPECT_EQ(e.error, "This picture is missing from the book.") << name;
}

TEST_F(TextView, NoPagesShowTheFirstNote) {
  st_.doc.notes = {"This file has no text."};
  // With no pages there is no last page to clamp st_.page to, so the view must not index doc.pages
  // on this path.
  draw();
  EXPECT_TRUE(st_.pictures.empty());
}

}  // namespace
