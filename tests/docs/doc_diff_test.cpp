/*
 * Checks the comparison of two texts by line, by document page and by word. Results are written as
 * short strings of op and text where the exact outcome matters, while larger inputs go through a
 * helper that rebuilds both sides from the rows and recounts them. Lines are matched by a hash of
 * their words, so equal rows may differ in spacing, and the helper compares hashes there instead
 * of text.
 */
#include "docs/diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The ops of a diff as one text, "=P -Q =R +Q".
std::string ops_of(const LineDiff& d) {
  std::string out;
  for (const DiffLine& l : d.lines) {
    if (!out.empty()) out += ' ';
    out += l.op;
    out += l.text;
  }
  return out;
}

std::string segments_of(const std::vector<WordSegment>& segs) {
  std::string out;
  for (const WordSegment& s : segs) {
    if (!out.empty()) out += " | ";
    out += s.op;
    out += s.text;
  }
  return out;
}

// Builds pages that have text and no table rows; the strings are taken by value and moved in.
Document doc_of(std::vector<std::string> page_texts) {
  Document d;
  for (std::string& t : page_texts) {
    DocPage p;
    p.text = std::move(t);
    d.pages.push_back(std::move(p));
  }
  return d;
}

// The left lines come back from '=' and '-' rows, the right ones from '='
// and '+' rows, and the counters match the rows.
void expect_consistent(const LineDiff& d, const Lines& left, const Lines& right) {
  // The sides rebuilt so far. Their sizes are also the next line index expected, so a line
  // skipped, repeated or out of order fails at its row.
  Lines l, r;
  int added = 0, removed = 0, same = 0;
  for (const DiffLine& row : d.lines) {
    if (row.op != '+') {
      // A side that a row lacks has no valid index, so this guards the lookup below. ASSERT leaves
      // only this helper, and the calling test goes on.
      ASSERT_GE(row.line_a, 0);
      EXPECT_EQ(row.line_a, static_cast<int32_t>(l.size()));
      l.push_back(left[row.line_a]);
    }
    if (row.op != '-') {
      ASSERT_GE(row.line_b, 0);
      EXPECT_EQ(row.line_b, static_cast<int32_t>(r.size()));
      r.push_back(right[row.line_b]);
    }
    if (row.op == '=') {
      ++same;
      EXPECT_EQ(diff_line_hash(left[row.line_a]), diff_line_hash(right[row.line_b]));
    }
    added += row.op == '+';
    removed += row.op == '-';
  }
  EXPECT_EQ(l, left);
  EXPECT_EQ(r, right);
  EXPECT_EQ(d.added, added);
  EXPECT_EQ(d.removed, removed);
  EXPECT_EQ(d.same, same);
}

TEST(DocDiff, SplittingAtLineFeedsAndWords) {
  // Every line feed separates two parts, so three of them give four lines, the last one empty, and
  // an empty text is one empty line. Words differ: runs and outer blanks give no empty parts.
  EXPECT_EQ(text_split_at_newlines("a\n\nb\n"), (Lines{"a", "", "b", ""}));
  EXPECT_EQ(text_split_at_newlines(""), (Lines{""}));
  EXPECT_EQ(text_split_words(" the\tquick  fox "), (Lines{"the", "quick", "fox"}));
  EXPECT_TRUE(text_split_words(" \t ").empty());
}

TEST(DocDiff, LinesOfTheSameWordsAreTheSameLine) {
  const uint64_t h = diff_line_hash("the heart pumps");
  EXPECT_EQ(diff_line_hash("the  heart pumps"), h);
  EXPECT_EQ(diff_line_hash("  the\theart \r pumps \t"), h);
  EXPECT_NE(diff_line_hash("the heart  pump"), h);
  // Spacing is ignored only in its amount; whether there is a gap between two words still counts.
  EXPECT_NE(diff_line_hash("theheart pumps"), h);
  // FNV-1a from the start value over the bytes: "a" is one step.
  EXPECT_EQ(diff_line_hash("a"), (0x14650fb0739d0383ULL ^ 'a') * 0x100000001b3ULL);
}

TEST(DocDiff, SmallCases) {
  struct Case {
    Lines left, right;
    const char* ops;
  };
  // The expected strings also fix the choice among equally short results: for P Q R against P R Q,
  // keeping Q would be as good as keeping R. A replaced line shows its removal first. Only the
  // first entry has to name Case, which sets the element type for the rest.
  for (const Case& c : {Case{{"P", "Q", "R"}, {"P", "Q", "R"}, "=P =Q =R"},
                        {{}, {"A", "B"}, "+A +B"},
                        {{"A", "B"}, {}, "-A -B"},
                        {{"P", "Q", "R"}, {"P", "R", "Q"}, "=P -Q =R +Q"},
                        {{"A", "B", "C"}, {"A", "X", "C"}, "=A -B +X =C"},
                        {{"A", "B"}, {"C", "D"}, "-A -B +C +D"}}) {
    const LineDiff d = diff_lines(c.left, c.right);
    EXPECT_EQ(ops_of(d), c.ops);
    expect_consistent(d, c.left, c.right);
  }
}

TEST(DocDiff, DocumentsByPageWithBlankLinesLeftOutAndTableRows) {
  Document left = doc_of({"Intro\n\n  \nThe  heart", "Valves"});
  Document right = doc_of({"Intro", "The heart\nValves\nNew line"});
  DocPage table;
  table.text = "ignored";
  table.rows = {{"Organ", "Role"}, {"Heart", "pumps"}, {}};
  left.pages.push_back(table);
  // The left document already holds its own copy of the table, so this changes the right one only.
  table.rows[1][1] = "pumps blood";
  right.pages.push_back(table);

  const FlatLines flat = doc_flatten_lines(left);
  // A page with rows gives one line per row, cells joined by " | ", and its text is not used.
  // Blank text lines are dropped, but the empty table row stays as an empty line.
  EXPECT_EQ(flat.lines, (Lines{"Intro", "The  heart", "Valves", "Organ | Role", "Heart | pumps", ""}));
  EXPECT_EQ(flat.pages, (std::vector<int32_t>{0, 0, 1, 2, 2, 2}));

  const LineDiff d = doc_diff_lines(left, right);
  // The "=" at the end is that empty row, an op with no text after it.
  EXPECT_EQ(ops_of(d), "=Intro =The  heart =Valves +New line =Organ | Role -Heart | pumps +Heart | pumps blood =");
  // An equal line keeps the left text and both pages.
  EXPECT_EQ(d.lines[1].page_a, 0);
  EXPECT_EQ(d.lines[1].page_b, 1);
  // -1 stands for the side that doesn't have the line.
  EXPECT_EQ(d.lines[3].page_a, -1);
  EXPECT_EQ(d.lines[3].page_b, 1);
  EXPECT_EQ(d.lines[5].page_b, -1);
  EXPECT_EQ(d.added, 2);
  EXPECT_EQ(d.removed, 1);
  EXPECT_EQ(d.same, 5);

  // A document of blank lines flattens to no lines at all, so nothing shows as removed.
  EXPECT_EQ(ops_of(doc_diff_lines(doc_of({"\n \n"}), doc_of({"A"}))), "+A");
  EXPECT_EQ(ops_of(marks_compare_marks(doc_of({"A"}), doc_of({"\t"}))), "-A");
}

TEST(DocDiff, LongVersionsAreSplitOnUniqueLines) {
  // 1000 lines each, no common first or last line: the unique lines anchor.
  Lines left, right;
  for (int i = 0; i < 1000; ++i) {
    left.push_back("line " + std::to_string(i));
    right.push_back(i % 100 == 50 ? "changed " + std::to_string(i) : "line " + std::to_string(i));
  }
  left.front() = "old first";
  right.back() = "new last";
  LineDiff d = diff_lines(left, right);
  expect_consistent(d, left, right);
  // Ten lines changed inside (50, 150 up to 950), plus the first line, altered on the left, and
  // the last, altered on the right: 12 on each side, which leaves 988 equal.
  EXPECT_EQ(d.removed, 12);
  EXPECT_EQ(d.added, 12);
  EXPECT_EQ(d.same, 988);

  // No line occurs once on each side: all removed, then all added, though
  // lines repeat on both sides.
  Lines a, b;
  for (int i = 0; i < 1000; ++i) {
    a.push_back(i % 2 ? "x" : "y");
    // "x" is on both sides but many times, and the ends differ too: "y" to "x" on the left, "z" to
    // "z" on the right.
    b.push_back(i % 3 ? "x" : "z");
  }
  d = diff_lines(a, b);
  expect_consistent(d, a, b);
  EXPECT_EQ(d.removed, 1000);
  EXPECT_EQ(d.added, 1000);
  EXPECT_EQ(d.lines[999].op, '-');
  EXPECT_EQ(d.lines[1000].op, '+');
}

TEST(DocDiff, RandomEditsGiveBackBothSides) {
  // A fixed seed, with plain remainders instead of library distributions, gives the same rounds on
  // every platform, so a failing round can be run again.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(rng() % (round < 150 ? 40 : 1500));
    Lines left;
    // Every third round draws from six words only, so lines repeat heavily; in the others nearly
    // all are unique. Rounds from 150 on may have up to 1499 lines instead of 39.
    for (int i = 0; i < n; ++i) left.push_back("w" + std::to_string(rng() % (round % 3 ? 1000000 : 6)));
    Lines right = left;
    const int edits = static_cast<int>(rng() % 12);
    for (int e = 0; e < edits; ++e) {
      // Edits may have emptied the right side, and a remainder by zero must not happen; inserting
      // at 0 still works then.
      const size_t at = right.empty() ? 0 : rng() % right.size();
      switch (rng() % 3) {
        case 0: right.insert(right.begin() + at, "new" + std::to_string(rng() % 50)); break;
        case 1:
          if (!right.empty()) right.erase(right.begin() + at);
          break;
        default:
          if (!right.empty()) right[at] += " changed";
      }
    }
    SCOPED_TRACE(round);
    expect_consistent(diff_lines(left, right), left, right);
  }
}

TEST(DocDiff, WordDiff) {
  struct Case {
    const char* old_text;
    const char* new_text;
    const char* segments;
  };
  // Neighbouring words with the same op form one segment joined by single spaces, so "a  b"
  // against "a\tb" is one equal "a b". Two empty texts give no segments.
  for (const Case& c : {Case{"the quick fox", "the slow fox", "=the | -quick | +slow | =fox"},
                        {"a b", "a b c", "=a b | +c"},
                        {"a  b", "a\tb", "=a b"},
                        {"", "", ""},
                        {"", "x y", "+x y"}})
    EXPECT_EQ(segments_of(text_diff_words(c.old_text, c.new_text)), c.segments) << c.old_text;

  // 600 words each (360,000 pairs): the whole texts, as passed.
  std::string old_text, new_text;
  for (int i = 0; i < 600; ++i) {
    // The double spaces show that the text comes back untouched: words split and joined again
    // would have single ones.
    old_text += "o" + std::to_string(i) + "  ";
    new_text += "n" + std::to_string(i) + " ";
  }
  const std::vector<WordToken> big = marks_diff_texts(old_text, new_text);
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0].op, '-');
  EXPECT_EQ(big[0].text, old_text);
  EXPECT_EQ(big[1].op, '+');
  EXPECT_EQ(big[1].text, new_text);
  // 500 by 500 words (250,000) are still compared.
  EXPECT_GT(text_diff_words(old_text.substr(0, old_text.find("o500")), new_text.substr(0, new_text.find("n500"))).size(),
            0u);
}

}  // namespace
