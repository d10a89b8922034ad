// The page tools' decisions: clicks and drags, the highlighter's box, the
// redaction boxes' count line and "Undo", the release that opens a note,
// and one page's range of the combined list.
#include "groups/marks_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store.h"

namespace {

// Edges come from float sums such as 0.5f - 0.002f, so they are compared within 1e-6 and not
// exactly.
void expect_rect(const MarkRect& got, const MarkRect& want, const char* what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-6) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-6) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-6) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-6) << what;
}

TEST(MarksTools, HighlighterBoxOfAClickAndOfADrag) {
  struct Case {
    float sx, sy, ex, ey;
    bool click;
    MarkRect box;
    const char* what;
  };
  // A click is a move under 0.006 on both axes; 0.007 sideways is already a drag. A drag narrower
  // than 0.002 is widened to that about its middle: 0.4 to 0.4015 has its middle at 0.40075 and
  // becomes 0.39975 to 0.40175. At a page edge the box is shifted inwards instead of being cut, so
  // it keeps its width. A missing height is left as it is.
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f, true, {0.498f, 0.496f, 0.502f, 0.504f}, "a click: 0.004 by 0.008 around it"},
      {0.5f, 0.5f, 0.5055f, 0.4945f, true, {0.498f, 0.496f, 0.502f, 0.504f}, "moved less than 0.006 both ways"},
      {0.6f, 0.7f, 0.2f, 0.3f, false, {0.2f, 0.3f, 0.6f, 0.7f}, "dragged up and to the left"},
      {0.3f, 0.5f, 0.307f, 0.5f, false, {0.3f, 0.5f, 0.307f, 0.5f}, "sideways only"},
      // Straight down: kept a highlight, 0.002 wide about the line.
      {0.4f, 0.2f, 0.4f, 0.5f, false, {0.399f, 0.2f, 0.401f, 0.5f}, "straight down"},
      {0.4f, 0.2f, 0.4015f, 0.5f, false, {0.39975f, 0.2f, 0.40175f, 0.5f}, "down, 0.0015 wide"},
      {0.0f, 0.2f, 0.0f, 0.3f, false, {0.0f, 0.2f, 0.002f, 0.3f}, "down the left edge"},
      {1.0f, 0.2f, 1.0f, 0.3f, false, {0.998f, 0.2f, 1.0f, 0.3f}, "down the right edge"},
  };
  for (const Case& c : cases) {
    const MarksDrag d = marks_tool_drag(c.sx, c.sy, c.ex, c.ey);
    EXPECT_EQ(d.click, c.click) << c.what;
    // A click's box is centred on the start point, even when the pointer moved a little before the
    // release.
    expect_rect(marks_tool_highlight_box(d, c.sx, c.sy), c.box, c.what);
  }
}

// What the widening is for: the stored mark of a straight-down drag over a
// picture stays a highlight once rounded, where the bare box was a pin.
TEST(MarksTools, StraightDownDragIsStoredAsAHighlight) {
  Store store;
  const MarksDrag d = marks_tool_drag(0.43217f, 0.1f, 0.43217f, 0.6f);
  ASSERT_FALSE(d.click);
  EXPECT_TRUE(marks_tool_is_disc({d.box}));
  const json stored = marks_add(store, "d1", "a.pdf", 0, {marks_tool_highlight_box(d, 0.43217f, 0.1f)}, "", "", 0);
  const std::vector<MarkRect> rects = marks_rects_of(stored);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FALSE(marks_tool_is_disc(rects));
  // Rounding to four decimals moves each edge by at most 0.00005 and so the width by at most
  // 0.0001, which the tolerance covers.
  EXPECT_NEAR(rects[0].x1 - rects[0].x0, 0.002f, 1.5e-4);
}

TEST(MarksTools, DiscsAreMarksWithoutWidth) {
  EXPECT_TRUE(marks_tool_is_disc({}));
  EXPECT_TRUE(marks_tool_is_disc({{0.3f, 0.4f, 0.3f, 0.4f}}));
  // Only the width decides, with a limit between 0.00009 and 0.0002; a height of 0.1 doesn't make
  // it a highlight. Two rectangles are no disc even when neither has any width.
  EXPECT_TRUE(marks_tool_is_disc({{0.3f, 0.4f, 0.30009f, 0.5f}}));
  EXPECT_FALSE(marks_tool_is_disc({{0.3f, 0.4f, 0.3002f, 0.5f}}));
  EXPECT_FALSE(marks_tool_is_disc({{0.3f, 0.4f, 0.3f, 0.4f}, {0.3f, 0.4f, 0.3f, 0.4f}}));
}

TEST(MarksTools, RectsIntoReadsAsMarksRectsOf) {
  const json mark = json::parse(R"({"rects":[[0.1,0.2,0.3,0.4],[1,2,3],"x",[0,0,1,true],[0,1,0,1],[0.5,0.5,0.6,1e40]]})");
  std::vector<MarkRect> into = {{9, 9, 9, 9}};  // left over from the last mark
  marks_tool_rects_into(mark, into);
  const std::vector<MarkRect> want = marks_rects_of(mark);
  ASSERT_EQ(into.size(), want.size());
  // What is left after the faulty entries: the first, [0,1,0,1] and the one with 1e40. true is no
  // number, and 1e40 becomes infinite in a float, which still compares equal.
  ASSERT_EQ(into.size(), 3u);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(into[i].x0, want[i].x0);
    EXPECT_EQ(into[i].y1, want[i].y1);
  }
  // A mark without rectangles must empty the list too, or the boxes of the mark before would be
  // taken for its own.
  marks_tool_rects_into(json::object(), into);
  EXPECT_TRUE(into.empty());
}

TEST(MarksTools, CountLine) {
  const MarkRect b{0.1f, 0.1f, 0.2f, 0.2f};
  struct Case {
    MarksRedactionBoxes boxes;
    const char* text;
  };
  // The keys are pages. A page whose list is empty isn't counted, so the last case has 1 + 2 boxes
  // on 2 pages.
  const Case cases[] = {
      {{}, ""},
      {{{2, {}}}, ""},
      {{{0, {b}}}, "1 box on 1 page"},
      {{{4, {b, b, b}}}, "3 boxes on 1 page"},
      {{{1, {b}}, {6, {b}}}, "2 boxes on 2 pages"},
      {{{1, {b}}, {3, {}}, {6, {b, b}}}, "3 boxes on 2 pages"},
  };
  for (const Case& c : cases) EXPECT_EQ(marks_tool_count_text(c.boxes), c.text);
}

TEST(MarksTools, UndoTakesTheCurrentPagesLastBoxElseTheHighestPages) {
  const MarkRect a{0.1f, 0.1f, 0.2f, 0.2f}, b{0.3f, 0.3f, 0.4f, 0.4f};
  // a and b differ in x0, which shows that the box added last goes. The result is the page that
  // lost a box, or -1 when there was none.
  MarksRedactionBoxes boxes = {{2, {a, b}}, {7, {a, b}}};
  EXPECT_EQ(marks_tool_undo(boxes, 4), 7);  // page 4 has none
  ASSERT_EQ(boxes[7].size(), 1u);
  EXPECT_EQ(boxes[7][0].x0, a.x0);
  EXPECT_EQ(marks_tool_undo(boxes, 2), 2);
  ASSERT_EQ(boxes[2].size(), 1u);
  EXPECT_EQ(boxes[2][0].x0, a.x0);
  // A page left empty loses its entry.
  EXPECT_EQ(marks_tool_undo(boxes, 7), 7);
  EXPECT_EQ(boxes.count(7), 0u);
  // Page 7 has no entry left, so 2 is now the highest page with a box.
  EXPECT_EQ(marks_tool_undo(boxes, 0), 2);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(marks_tool_undo(boxes, 0), -1);
  // An empty entry of the current page doesn't stop it.
  boxes = {{3, {}}, {5, {a}}};
  EXPECT_EQ(marks_tool_undo(boxes, 3), 5);
}

TEST(MarksTools, ReleaseOpensTheNoteUnder4PxUpOrDown) {
  EXPECT_TRUE(marks_tool_release_opens(100, 100));
  EXPECT_TRUE(marks_tool_release_opens(100, 103));
  EXPECT_TRUE(marks_tool_release_opens(100, 96.5f));
  EXPECT_FALSE(marks_tool_release_opens(100, 104));
  EXPECT_FALSE(marks_tool_release_opens(100, 105));
  EXPECT_FALSE(marks_tool_release_opens(100, 95));
}

TEST(MarksTools, PageRangeOfAListOrderedByPage) {
  std::vector<json> list;
  for (int page : {0, 0, 2, 2, 2, 5}) list.push_back(json{{"page", page}});
  // The list has to be in page order. An entry without a page counts as page 0, so it goes in
  // front.
  list.insert(list.begin(), json{{"id", "no page: 0"}});
  using Range = std::pair<size_t, size_t>;
  EXPECT_EQ(marks_tool_page_range(list, 0), Range(0, 3));
  // Ranges run from the first index to one past the last. A page without marks gives an empty
  // range at the place where its marks would stand.
  EXPECT_EQ(marks_tool_page_range(list, 1), Range(3, 3));
  EXPECT_EQ(marks_tool_page_range(list, 2), Range(3, 6));
  EXPECT_EQ(marks_tool_page_range(list, 5), Range(6, 7));
  EXPECT_EQ(marks_tool_page_range(list, 9), Range(7, 7));
  EXPECT_EQ(marks_tool_page_range({}, 0), Range(0, 0));
}

}  // namespace
