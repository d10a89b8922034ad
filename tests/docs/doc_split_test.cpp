#include "docs/text_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace {

using Pieces = std::vector<std::string>;

std::string without_white_space(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (std::string_view(" \t\n\v\f\r").find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// What holds for every split: pieces within the size, trimmed, not empty,
// valid UTF-8, and nothing but white space lost.
Pieces split_checked(const std::string& text, int max) {
  const Pieces pieces = doc_split_text(text, max);
  std::string joined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), static_cast<size_t>(std::max(max, 200))) << p;
    EXPECT_FALSE(p.empty());
    EXPECT_EQ(text_trim(p), p);
    EXPECT_TRUE(utf8_is_valid(p)) << p;
    joined += p;
  }
  EXPECT_EQ(without_white_space(joined), without_white_space(text));
  return pieces;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(DocSplit, GathersParagraphsWhileTheyFit) {
  const std::string a(99, 'a'), b(99, 'b'), c(100, 'c');
  struct Case {
    const char* name;
    std::string text;
    int max;
    Pieces pieces;
  };
  const Case cases[] = {
      {"empty", "", 500, {}},
      {"only white space", " \n\n\t\n\n \r\n", 500, {}},
      {"one paragraph trimmed", "  Hello there.\n", 500, {"Hello there."}},
      {"paragraphs joined by a blank line", "One\n\n\n\n  Two \n\nThree", 500, {"One\n\nTwo\n\nThree"}},
      {"single line breaks stay", "a\nb\n\nc", 500, {"a\nb\n\nc"}},
      {"exactly the size", a + "\n\n" + b, 200, {a + "\n\n" + b}},
      {"one byte over", a + "\n\n" + c, 200, {a, c}},
      {"a size below 200 counts as 200", a + "\n\n" + b, 10, {a + "\n\n" + b}},
      {"a negative size too", a + "\n\n" + c, -1, {a, c}},
      {"next piece gathers again", a + "\n\n" + c + "\n\nd", 200, {a, c + "\n\nd"}},
  };
  for (const Case& k : cases) EXPECT_EQ(split_checked(k.text, k.max), k.pieces) << k.name;
}

TEST(DocSplit, CutsLongParagraphs) {
  // Sentence end at 150 of 200: in the last two thirds, so the cut is there.
  const std::string late = std::string(148, 'x') + ". " + repeat("word ", 30);
  // Sentence end at 40 of 200: too early, so the last blank before 200 wins.
  const std::string early = std::string(38, 'x') + ". " + repeat("wordy ", 40);
  // No blank at all: cut at the size, backed off to a character start.
  const std::string arabic = "a" + repeat("\xD8\xB9", 150);

  Pieces p = split_checked(late, 200);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], std::string(148, 'x') + ".");
  p = split_checked(early, 200);
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[0].size(), 40u + 26 * 6 - 1);  // up to the blank after the 26th "wordy"
  EXPECT_EQ(p[0].back(), 'y');
  p = split_checked(arabic, 200);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].size(), 199u);
  EXPECT_EQ(p[1].size(), 102u);

  // A long paragraph stands apart from the short ones around it.
  p = split_checked("Short one.\n\n" + late + "\n\nShort two.", 200);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], "Short one.");
  EXPECT_EQ(p[1], std::string(148, 'x') + ".");
  EXPECT_EQ(p[3], "Short two.");
}

TEST(DocSplit, BookSizedText) {
  std::string book;
  for (int i = 0; i < 400; ++i) {
    book += "Paragraph " + std::to_string(i) + ": " + repeat("The cell membrane controls what enters. ", i % 40);
    book += "\n\n";
  }
  const Pieces p = split_checked(book, 1500);
  EXPECT_GT(p.size(), 50u);
}
