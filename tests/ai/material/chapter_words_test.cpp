/*
 * Checks the string helpers behind chapter detection: reading a heading line as a kind and a
 * number, knowing number words and contents titles, and cutting text into lines, words and
 * keywords. They take plain strings, so no document is built here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/material/chapters.h"

namespace {

// words counts what the heading word and its number take up, so that the rest can be read as the
// title: 2 for "Lecture 4 Kidneys", 3 where an Arabic number is two words.
struct HeadingCase {
  const char* line;
  int kind;    // -1: not a heading
  int number;
  uint64_t words;
};

TEST(ChapterWords, HeadingMatch) {
  // Digits go from 1 to 999. Roman numerals go up to 100 and must be well formed: c passes, while
  // ci, ic and iiii don't. A dotted number such as 1.2 is refused.
  const HeadingCase cases[] = {
      {"Chapter 3", 0, 3, 2},
      {"chapter 3:", 0, 3, 2},
      {"CHAPTER III", 0, 3, 2},
      {"Chapter Three", 0, 3, 2},
      {"Chap. 7", 0, 7, 2},
      {"Unit 12 - Cells", 1, 12, 2},
      {"Lecture 4 Kidneys", 5, 4, 2},
      {"Module 2", 6, 2, 2},
      {"Unit IV", 1, 4, 2},
      {"Part xcix", 2, 99, 2},
      {"Part c", 2, 100, 2},
      {"Part xlii", 2, 42, 2},
      {"Chapter 999", 0, 999, 2},
      {"\xD8\xA7\xD9\x84\xD9\x81\xD8\xB5\xD9\x84 \xD8\xA7\xD9\x84\xD8\xA3\xD9\x88\xD9\x84", 0, 1, 2},  // الفصل الأول
      {"الوحدة الثانية", 1, 2, 2},
      {"الفصل الحادي عشر", 0, 11, 3},
      {"الفصل الثاني عشر: الدم", 0, 12, 3},
      {"الباب العشرون", 3, 20, 2},
      {"الدرس ٣", 4, 3, 2},
      {"الجزء الاول", 2, 1, 2},  // alef without hamza
      {"Chapter the Third", -1, 0, 0},
      {"Chapter", -1, 0, 0},
      {"Chapter 0", -1, 0, 0},
      {"Chapter 1000", -1, 0, 0},
      {"Chapter 123456", -1, 0, 0},
      {"Part iiii", -1, 0, 0},
      {"Part ic", -1, 0, 0},
      {"Part ci", -1, 0, 0},
      {"Chapter 1.2", -1, 0, 0},
      {"Chapter 3 and then fourteen more words to make the line far too long for a heading", -1, 0, 0},
      {"Section 3", -1, 0, 0},
  };
  for (const HeadingCase& c : cases) {
    // -7 is no expected kind or number, so an output that was never set shows up.
    int kind = -7, number = -7;
    uint64_t words = 0;
    const bool ok = chapter_heading_match(c.line, kind, number, words);
    EXPECT_EQ(ok, c.kind >= 0) << c.line;
    if (!ok || c.kind < 0) continue;
    EXPECT_EQ(kind, c.kind) << c.line;
    EXPECT_EQ(number, c.number) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  int k, n;
  uint64_t w;
  // Only three words but 130 bytes: the line's length has a limit of its own.
  EXPECT_FALSE(chapter_heading_match("Chapter 3 " + std::string(120, 'x'), k, n, w));
  // 14 words still pass, 15 do not.
  EXPECT_TRUE(chapter_heading_match("Chapter 3 a b c d e f g h i j k l", k, n, w));
  EXPECT_FALSE(chapter_heading_match("Chapter 3 a b c d e f g h i j k l m", k, n, w));
}

TEST(ChapterWords, OrdinalsAndContentsTitles) {
  EXPECT_EQ(chapter_ordinal_value("twentieth"), 20);
  EXPECT_EQ(chapter_ordinal_value("one"), 1);
  EXPECT_EQ(chapter_ordinal_value("the third"), -1);
  EXPECT_EQ(chapter_ordinal_value("Three"), -1);  // callers pass folded words
  EXPECT_EQ(chapter_ordinal_value(""), -1);
  for (const char* t : {"Contents", "Contents:", "CONTENTS", "Table of Contents", "Brief Contents",
                        "فهرس المحتويات", "المحتويات", "الفهرس"})
    EXPECT_TRUE(chapter_is_contents_title(t)) << t;
  for (const char* t : {"Contents page", "Contents of volume 2", "", "Index"})
    EXPECT_FALSE(chapter_is_contents_title(t)) << t;
}

TEST(ChapterWords, LinePieces) {
  // A run of leaders and the blank on one side of it become one space, and the other blank stays,
  // hence two. Single dots as in "Fig. 3" are left alone.
  EXPECT_EQ(chapter_replace_leaders("Introduction ........ 7"), "Introduction  7");
  EXPECT_EQ(chapter_replace_leaders("7 ........ Introduction"), "7  Introduction");
  EXPECT_EQ(chapter_replace_leaders("Cells . . . . 12"), "Cells  12");
  // The literal is split because a hex escape takes in every hex digit after it, so 12 would join
  // \xA6.
  EXPECT_EQ(chapter_replace_leaders("Cells\xE2\x80\xA6" "12"), "Cells 12");
  EXPECT_EQ(chapter_replace_leaders("Blood \xC2\xB7\xC2\xB7\xC2\xB7 4"), "Blood  4");
  EXPECT_EQ(chapter_replace_leaders("Tissues ____ 9"), "Tissues  9");
  EXPECT_EQ(chapter_replace_leaders("1. See Fig. 3"), "1. See Fig. 3");
  EXPECT_EQ(chapter_replace_leaders(""), "");

  EXPECT_EQ(chapter_strip_punct("(3)."), "3");
  EXPECT_EQ(chapter_strip_punct("..."), "");
  EXPECT_EQ(chapter_strip_punct("-a-b-"), "a-b");

  // Blanks and tabs part words, a line break doesn't. chapter_text_lines keeps empty lines, even
  // the one after the last break, while chapter_first_lines skips them.
  EXPECT_EQ(chapter_split_words(" a\tb  c\r\nd "), (std::vector<std::string>{"a", "b", "c\r\nd"}));
  EXPECT_EQ(chapter_text_lines(" a \n\nb\n"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(chapter_first_lines("\n a\n\n b \nc\nd", 3), (std::vector<std::string>{"a", "b", "c"}));

  // Words under three letters and numbers are dropped, and the hyphen parts ok-ish. The last
  // argument caps the list.
  EXPECT_EQ(chapters_title_keywords("Heart FAILURE in 2024, to at ok-ish", 8),
            (std::vector<std::string>{"heart", "failure", "ish"}));
  EXPECT_EQ(chapters_title_keywords("Heart failure and more", 2), (std::vector<std::string>{"heart", "failure"}));
  EXPECT_EQ(chapters_title_keywords("الفصل الأول", 3), (std::vector<std::string>{"الفصل", "الاول"}));
  EXPECT_TRUE(chapters_title_keywords("to at 123", 3).empty());
}

}  // namespace
