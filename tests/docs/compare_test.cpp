// The rows of a version compare and the rows on show: removed lines paired
// with added ones, the pages each row keeps, one line of context around each
// change with gaps between, and two real saves of an OpenDocument text.
#include "docs/compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/doc_pages.h"
#include "docs/open.h"

namespace {

DiffLine line(char op, const std::string& text, int32_t page_a, int32_t page_b) {
  DiffLine l;
  l.op = op;
  l.text = text;
  l.page_a = page_a;
  l.page_b = page_b;
  return l;
}

// The rows as one text, "=a@0 ~B@1 +C@2".
std::string rows_of(const std::vector<CompareRow>& rows) {
  std::string out;
  for (const CompareRow& r : rows) {
    if (!out.empty()) out += ' ';
    out += r.kind + r.text + "@" + std::to_string(r.page);
  }
  return out;
}

std::string words_of(const std::vector<WordToken>& words) {
  std::string out;
  for (const WordToken& w : words) {
    if (!out.empty()) out += " | ";
    out += w.op + w.text;
  }
  return out;
}

TEST(CompareRows, RemovedLinesPairWithTheAddedOnesAfterThem) {
  DiffLines d;
  d.lines = {line('=', "intro", 0, 0),
             line('-', "the heart pumps blood", 0, -1),
             line('-', "old two", 1, -1),
             line('+', "the heart pumps oxygenated blood", -1, 0),
             line('+', "new two", -1, 1),
             line('+', "new three", -1, 2),
             line('=', "only older page", 3, -1),
             line('-', "gone", 4, -1),
             line('-', "gone too", 5, -1),
             line('+', "came", -1, 6),
             line('=', "end", 6, 7)};
  const std::vector<CompareRow> rows = compare_rows_from_lines(d);
  EXPECT_EQ(rows_of(rows),
            "=intro@0 ~the heart pumps oxygenated blood@0 ~new two@1 +new three@2 =only older page@3 "
            "~came@6 -gone too@5 =end@7");
  EXPECT_EQ(compare_changed_rows(rows), 3);
  EXPECT_EQ(words_of(rows[1].words), "=the heart pumps | +oxygenated | =blood");
  EXPECT_EQ(words_of(rows[2].words), "-old | +new | =two");
  EXPECT_TRUE(rows[3].words.empty());

  // An added line first is not paired with a removed line after it.
  d.lines = {line('+', "first", -1, 0), line('-', "second", 0, -1)};
  EXPECT_EQ(rows_of(compare_rows_from_lines(d)), "+first@0 -second@0");
}

TEST(CompareRows, LinesThatDifferOnlyInSpacingAreTheSame) {
  const Document older = doc_of_pages({"A line  with\tgaps \n\n   \nsecond line", "\t\tthird"});
  const Document newer = doc_of_pages({" A line with gaps\nsecond   line\n\n", "third"});
  const DiffLines d = marks_compare_marks(older, newer);
  EXPECT_EQ(d.added, 0);
  EXPECT_EQ(d.removed, 0);
  EXPECT_EQ(d.same, 3);
  EXPECT_EQ(compare_changed_rows(compare_rows_from_lines(d)), 0);
}

std::vector<CompareRow> rows_with_changes(int n, const std::vector<int>& changed) {
  std::vector<CompareRow> rows(static_cast<size_t>(n));
  for (int i : changed) rows[static_cast<size_t>(i)].kind = '~';
  return rows;
}

TEST(CompareShown, EachChangeWithOneLineEachSideAndGapsBetween) {
  constexpr int32_t G = kCompareGap;
  const struct {
    int rows;
    std::vector<int> changed;
    std::vector<int32_t> shown;
  } cases[] = {
      {40, {20}, {G, 19, 20, 21, G}},
      {40, {0}, {0, 1, G}},                          // no gap above the first row
      {40, {39}, {G, 38, 39}},                       // nor below the last
      {40, {10, 12}, {G, 9, 10, 11, 12, 13, G}},     // context runs join
      {40, {10, 13}, {G, 9, 10, 11, 12, 13, 14, G}},  // touching runs: no gap
      {40, {10, 14}, {G, 9, 10, 11, G, 13, 14, 15, G}},  // one row hidden between
      {1, {0}, {0}},
      {5, {}, {}},
      {0, {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compare_shown_rows(rows_with_changes(c.rows, c.changed), true), c.shown) << c.rows;

  const std::vector<int32_t> all = compare_shown_rows(rows_with_changes(4, {2}), false);
  EXPECT_EQ(all, (std::vector<int32_t>{0, 1, 2, 3}));
}

// The same essay saved twice by a word processor, its middle paragraph changed.
TEST(CompareRows, TwoSavesOfAnOdtGiveOneChangedParagraph) {
  const std::string dir = std::string(VD_TEST_DIR) + "/fixtures/";
  std::string message;
  const Document before = doc_read_file(dir + "essay-before.odt", 0, &message);
  ASSERT_EQ(message, "");
  const Document after = doc_read_file(dir + "essay-after.odt", 0, &message);
  ASSERT_EQ(message, "");
  const std::vector<CompareRow> rows = compare_rows_from_lines(marks_compare_marks(before, after));
  std::vector<const CompareRow*> changes;
  for (const CompareRow& r : rows)
    if (r.kind != '=') changes.push_back(&r);
  ASSERT_EQ(changes.size(), 1u) << rows_of(rows);
  EXPECT_EQ(changes[0]->kind, '~');
  EXPECT_EQ(changes[0]->text, "The heart pumps oxygenated blood through the arteries to every part of the body.");
  EXPECT_EQ(words_of(changes[0]->words),
            "=The heart pumps | +oxygenated | =blood through the arteries to every part of the body.");
  EXPECT_GE(rows.size(), 3u);
}

}  // namespace
