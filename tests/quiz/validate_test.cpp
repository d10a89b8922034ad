/*
 * Each record is parsed from JSON text, read into a Question and checked by question_validate, so
 * the rows cover reading and checking together. The result is the message of the first problem,
 * which makes the order of the checks part of what is tested: many records have several faults and
 * the row names the one that must win.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/json_util.h"
#include "quiz/question.h"

namespace {

// Each row is a question record and the first problem it has ("" when usable).
struct Case {
  const char* record;
  const char* message;
};

// Taking the array by reference lets the compiler work out N, so rows can be added without a
// count.
template <size_t N>
void check(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    const json j = json_parse_safe(c.record);
    // A record that isn't valid JSON is a mistake in the table. The ASSERT leaves the helper at
    // that row, so the rows after it aren't checked.
    ASSERT_FALSE(j.is_discarded()) << c.record;
    EXPECT_EQ(question_validate(question_from_json(j)), c.message) << c.record;
  }
}

TEST(QuestionValidate, TheStemComesFirst) {
  // The first record has no options either, yet the missing text is reported. Whitespace counts as
  // no text, and so does a missing "stem" key. An emq may leave its main stem empty once it has
  // entries in "stems".
  const Case cases[] = {
      {R"({"type": "mcq", "stem": " \n\r\t "})", "The question has no text."},
      {R"({"type": "tf", "stem": ""})", "The question has no text."},
      {R"({"type": "short", "model": "x"})", "The question has no text."},
      {R"({"type": "emq", "stem": " \n", "options": ["a", "b", "c"]})", "The question has no text."},
      {R"({"type": "emq", "stem": "", "options": ["a", "b", "c"], "stems": [{"text": "t", "answer": 2}]})", ""},
  };
  check(cases);
}

TEST(QuestionValidate, OptionKinds) {
  // The number of options is checked first, then empty options, then the answer: ["a", " "] with
  // answer 7 is reported for its empty option. Answers count from 0, so with two options 1 is the
  // last valid one and 2 fails. A multi takes up to 12 options where an mcq takes 10, and its
  // answers needn't be sorted.
  const Case cases[] = {
      {R"({"type": "tf", "stem": "S", "answer": 1})", ""},
      {R"({"type": "tf", "stem": "S", "answer": 2})", "The answer must be True or False."},
      {R"({"type": "tfr", "stem": "S", "answer": -1})", "The answer must be True or False."},
      {R"({"type": "mcq", "stem": "S", "options": ["a","b","c","d","e","f","g","h","i","j","k"]})",
       "It can have at most 10 options."},
      {R"({"type": "mcq", "stem": "S", "options": ["a"]})", "It needs at least 2 options."},
      {R"({"type": "mcq", "stem": "S", "options": ["a", " "], "answer": 7})", "An option is empty."},
      {R"({"type": "mcq", "stem": "S", "options": ["a", "b"], "answer": -1})", "The answer isn't one of the options."},
      {R"({"type": "mcq", "stem": "S", "options": ["a", "b"], "answer": 2})", "The answer isn't one of the options."},
      {R"({"type": "mcq", "stem": "S", "options": ["a", "b"], "answer": 1})", ""},
      {R"({"type": "multi", "stem": "S", "options": ["a","b","c","d","e","f","g","h","i","j","k","l","m"]})",
       "It can have at most 12 options."},
      {R"({"type": "multi", "stem": "S", "options": ["a", "b", "c", "d"]})", "No option is marked correct."},
      {R"({"type": "multi", "stem": "S", "options": ["a", "b", "c", "d"], "answers": [0, 5]})",
       "A correct answer isn't one of the options."},
      {R"({"type": "multi", "stem": "S", "options": ["a", "b", "c", "d"], "answers": [3, 0]})", ""},
      {R"({"type": "emq", "stem": "S", "options": ["a", "b"]})", "It needs at least 3 options."},
      {R"({"type": "emq", "stem": "S", "options": ["a", "b", "c"]})", "It needs at least one stem."},
      {R"({"type": "emq", "stem": "S", "options": ["a", "b", "c"], "stems": [{"text": " ", "answer": 0}]})",
       "A stem has no text or no valid answer."},
      {R"({"type": "emq", "stem": "S", "options": ["a", "b", "c"], "stems": [{"text": "t", "answer": 3}]})",
       "A stem has no text or no valid answer."},
  };
  check(cases);
}

TEST(QuestionValidate, WrittenAndOtherKinds) {
  // A blank that starts with an empty answer is refused even if a good one follows, while an empty
  // one after "Paris" is accepted. A short question needs a model answer or keywords, not both.
  // For order questions the number of items matters, not their text.
  const Case cases[] = {
      {R"({"type": "fill", "stem": "S ___"})", "There are no blanks with answers."},
      {R"({"type": "fill", "stem": "S", "blanks": [["Paris"], [" ", "Rome"]]})", "A blank has no accepted answer."},
      {R"({"type": "fill", "stem": "S", "blanks": [["Paris"], []]})", "A blank has no accepted answer."},
      {R"({"type": "fill", "stem": "S", "blanks": [["Paris", ""]]})", ""},
      {R"({"type": "short", "stem": "S", "model": "  "})", "There's no model answer."},
      {R"({"type": "short", "stem": "S", "keywords": ["left"]})", ""},
      {R"({"type": "numeric", "stem": "S", "value": 0})", ""},
      {R"({"type": "match", "stem": "S", "pairs": [["x", "y"]]})", "It needs at least 2 pairs."},
      {R"({"type": "match", "stem": "S", "pairs": [["a", "b"], ["x", "   "]]})", "A pair is incomplete."},
      {R"({"type": "match", "stem": "S", "pairs": [["a", "b"], ["x", "y"]]})", ""},
      {R"({"type": "order", "stem": "S", "items": ["only"]})", "It needs at least 2 items."},
      {R"({"type": "order", "stem": "S", "items": ["", ""]})", ""},
  };
  check(cases);

  // The Question is built by hand because JSON has no way to write infinity or NaN.
  Question q;
  q.type = "numeric";
  q.stem = "S";
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    q.value = bad;
    EXPECT_EQ(question_validate(q), "The answer isn't a number.");
  }
  // A kind that reading never gives gets the stem check only.
  q.type = "essay";
  EXPECT_EQ(question_validate(q), "");
}

}  // namespace
