// A quiz item's texts as the student saw them: every option letter is the
// letter of the position the item showed the option at (its option_order),
// never the option's stored index. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/answer.h"
#include "quiz/question.h"
#include "quiz/session.h"

// "A" for the first shown position, up to "Z" (positions clamped to 0..25).
std::string quiz_shown_position_letter(int32_t position);
// The letter the item shows the option under; "?" when it doesn't show it.
std::string quiz_shown_letter(const QuizItem& item, int32_t option);
// "B) Paris": the option under its shown letter; "-" when no option has
// that index.
std::string quiz_shown_option(const Question& q, const QuizItem& item, int32_t option);
// The student's answer: "C) Paris", "A) x; C) y" (in shown order), "True",
// "a -> 2; b -> 1", "(not answered)".
std::string quiz_shown_answer(const Question& q, const QuizItem& item, const StoredAnswer& a);
// The right answer in the same form: options under their shown letters
// (multi in shown order, emq per stem "1. B) x"), true/false as "True" or
// "False" (and the model reason for "tfr"); the typed, matching and
// ordering kinds as question_answer_text gives them.
std::string quiz_shown_right_answer(const Question& q, const QuizItem& item);

// The parts with the separator between them.
std::string quiz_join(const std::vector<std::string>& parts, std::string_view separator);
