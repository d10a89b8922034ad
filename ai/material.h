// AI-made study material: the prompts that ask the AI to mark a written
// answer or explain a practice question, the reader of the AI's mark and
// the writing tips for a question.
// Pure functions; any thread, except that the explanation prompt reads the
// Store (main thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "quiz/answer.h"
#include "quiz/question.h"
#include "quiz/session.h"

// Asks for a score from 0 to 1 and a line of feedback as JSON.
std::string aigen_marking_prompt(const Question& q, std::string_view answer);
// Reads the AI's mark: true with the score (clamped, 0.8 and above taken as
// 1, 0.2 and below as 0) and the feedback; false, both untouched, when the
// reply holds no JSON object with a numeric "score".
bool aigen_marking_reply(std::string_view reply, double& score, std::string& feedback);
// The student's request to explain the question and their answer to it,
// every option under the letter the quiz item showed it with.
std::string aigen_explain_question_prompt(Store& s, const Question& q, const QuizItem& item, const StoredAnswer& a);
// Short writing tips for the question, each a full sentence ("No
// explanation yet."); empty when none applies.
std::vector<std::string> aigen_question_tips(const Question& q);
