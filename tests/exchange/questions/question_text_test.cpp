// The number forms every question writer uses, and the line splitter the
// text readers share.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"
#include "exchange/questions/formats.h"

namespace {

TEST(QuestionText, NumbersReadBackExactly) {
  struct Case {
    double value;
    const char* shortest;
  };
  const Case cases[] = {
      {12.5, "12.5"},        {100000, "100000"},
      {0.0001, "0.0001"},    {123456789, "123456789"},
      {0.1 + 0.2, "0.30000000000000004"}, {1e20, "1e+20"},
      {-9.81, "-9.81"},      {1234567.8901234567, "1234567.8901234567"},
      {0, "0"},
  };
  for (const Case& c : cases) {
    const std::string text = quizfile_number_text(c.value);
    EXPECT_EQ(text, c.shortest);
    // Exact equality on purpose: a near match would hide a lost last digit, as 0.1 + 0.2 must come
    // back as 0.30000000000000004 and not 0.3.
    EXPECT_EQ(text_to_double(text, -1), c.value) << text;
  }
  EXPECT_EQ(quizfile_number_text15(9.81 * 1 / 100), "0.0981");
  EXPECT_EQ(quizfile_number_text15(10 - 0.5), "9.5");
  // Fifteen digits do not read back to the same double, so this form can't stand in for the one
  // above.
  EXPECT_EQ(quizfile_number_text15(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(quizfile_number_text(std::nan("")), "nan");
}

TEST(QuestionText, Lines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(quizfile_split_lines(""), Lines{});
  // Only a "\r" right before "\n" belongs to the line end, so the last "b\r" keeps its own.
  EXPECT_EQ(quizfile_split_lines("a\r\n\nb\r"), (Lines{"a", "", "b\r"}));
  EXPECT_EQ(quizfile_split_lines("a\n"), (Lines{"a"}));
  // One "\r" goes per line end, not a run of them.
  EXPECT_EQ(quizfile_split_lines("\r\r\n"), (Lines{"\r"}));
}

}  // namespace
