// AI-made questions: the prompts that ask the AI for exam questions, for
// follow-up questions on mistakes, to mark a written answer or to explain a
// practice question; the reader of the AI's marks; writing tips; questions
// made from flashcards without the AI. The reader of the AI's questions and
// the saving without near-duplicates are the question files' own
// (exchange/questions/ai_questions.h).
// Pure functions; any thread, except those that take the Store (main thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "exchange/questions/ai_questions.h"
#include "quiz/answer.h"
#include "quiz/question.h"
#include "quiz/session.h"

// ---- exam and follow-up prompts (question_prompts.cpp)
struct ExamStyle {
  std::string id;  // empty for "General"
  std::string label;
  std::string instruction;  // empty: no line
};
// The six styles the Quizzes screen offers, "General" first.
const std::vector<ExamStyle>& aigen_exam_styles();

struct ExamQuestionRequest {
  int32_t count = 10;
  std::vector<std::string> kinds;  // kind ids; empty means "mcq"
  int32_t difficulty = 0;          // 0 mixed, 1 easy, 2 medium, else hard
  std::string bloom;               // empty for a mix
  std::string focus;
  std::string style;  // an ExamStyle id
  std::string language;
  std::string source_title;
  int32_t cases = 0;  // 1 asks for shared case vignettes
};
std::string aigen_exam_questions_prompt(const ExamQuestionRequest& request, std::string_view material);
// New questions on the ideas of the questions (live ones only) the student
// got wrong.
std::string aigen_followup_prompt(Store& s, const std::vector<std::string>& question_ids, int32_t count);

// ---- questions from flashcards (card_questions.cpp)
// Questions made from the cards' notes without the AI: gaps of cloze notes,
// short answers, true/false statements and single best answers whose wrong
// options are other cards' answers. count <= 0: no limit; seed 0: a fresh one.
// A long list is read and rendered on a few threads while the caller waits.
std::vector<Question> aigen_questions_from_cards(Store& s, const std::vector<std::string>& card_ids, int32_t count,
                                                 const std::vector<std::string>& kinds, uint32_t seed);

// ---- marking, explanations and tips (marking.cpp)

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
