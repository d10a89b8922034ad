// The right answer as the student saw the question: option letters by the
// shown position for every kind that has options.
#include "quiz/shown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Question kind(const char* type) {
  Question q;
  q.type = type;
  q.options = {"Paris", "London", "Rome"};
  q.answer = 0;
  q.answers = {2, 0};
  q.stems = {{"First", 0}, {"Second", 2}};
  q.pairs = {{"a", "1"}, {"b", "2"}};
  q.items = {"x", "y"};
  q.model = "Because.";
  return q;
}

TEST(QuizShown, RightAnswerUnderTheShownLetters) {
  QuizItem shuffled;
  shuffled.option_order = {1, 2, 0};  // London, Rome, Paris
  QuizItem missing;
  missing.option_order = {1, 2};  // Paris not shown
  struct Case {
    const char* name;
    Question q;
    QuizItem item;
    const char* text;
  };
  Question numeric = kind("numeric");
  numeric.value = 72;
  numeric.unit = "bpm";
  Question tf_false = kind("tf");
  tf_false.answer = 1;
  const Case cases[] = {
      {"mcq", kind("mcq"), shuffled, "C) Paris"},
      {"mcq not shown", kind("mcq"), missing, "?) Paris"},
      {"multi in shown order", kind("multi"), shuffled, "B) Rome; C) Paris"},
      {"emq per stem", kind("emq"), shuffled, "1. C) Paris; 2. B) Rome"},
      {"tf in words", tf_false, shuffled, "False"},
      {"tfr with the reason", kind("tfr"), shuffled, "True - Because."},
      {"match", kind("match"), shuffled, "a -> 1; b -> 2"},
      {"order", kind("order"), shuffled, "x -> y"},
      {"numeric", numeric, shuffled, "72 bpm"},
  };
  for (const Case& c : cases) EXPECT_EQ(quiz_shown_right_answer(c.q, c.item), c.text) << c.name;

  const std::pair<int32_t, const char*> letters[] = {{1, "A"}, {2, "B"}, {0, "C"}, {3, "?"}, {-1, "?"}};
  for (const auto& [option, letter] : letters) EXPECT_EQ(quiz_shown_letter(shuffled, option), letter) << option;
  EXPECT_EQ(quiz_shown_position_letter(30), "Z");
}

}  // namespace
