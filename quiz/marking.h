// Marking one answer against its question, lenient comparison of typed
// texts and numbers, and the right answer as one line of text. Pure
// functions, any thread; number reading does not depend on the locale.
#pragma once

#include <string>
#include <string_view>

#include "quiz/answer.h"
#include "quiz/question.h"

struct AnswerMark {
  double fraction = 0;  // 0..1
  double points = 0;    // after negative or certainty-based marking
  double max = 1;       // 3 under certainty-based marking
  bool correct = false;  // fraction >= 0.999
  bool needs_self_mark = false;
  std::string feedback;  // "2 of 3 right, 1 wrong ticked"; often empty
};

AnswerMark answer_mark(const Question& q, const StoredAnswer& a, const MarkingOptions& m);
// Typed text first: the length and digit rules look at the accepted text.
bool answer_text_matches(std::string_view typed, std::string_view accepted);
std::string answer_normalize_text(std::string_view text);
// Arabic-Indic digits, the Arabic decimal separator and a lone decimal comma
// are read; false when no finite number starts the text. rest gets the
// trimmed text after the number.
bool answer_parse_number(std::string_view text, double* value, std::string* rest = nullptr);

std::string question_answer_text(const Question& q);
// "C) Lymphoma"; "?" for an index out of range.
std::string question_option_text(const Question& q, int index);
