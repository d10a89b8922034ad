// The marking prompt and the reader of the AI's mark, the request to
// explain a practice question, and the writing tips for a question.
#include "ai/material/questions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/store_fixture.h"

namespace {

const char kClosing[] =
    "\nScore 1 when the answer is right (it has the key points, in any words), 0 when it's wrong or has none of "
    "them, and a number in between only when it is partly right.\nReply with ONLY JSON: {\"score\": a number from 0 "
    "to 1, \"feedback\": \"one or two sentences: what was right, what was missing\"}";

TEST(AiMaterial, MarkingPrompt) {
  Question q;
  q.type = "short";
  q.stem = " What does ATP store? ";
  q.model = "Energy";
  q.keywords = {"energy|power", "phosphate bonds"};
  EXPECT_EQ(aigen_marking_prompt(q, "energy, in bonds"),
            std::string("Mark a student's short answer fairly, like an examiner. Question:  What does ATP store? "
                        "\nModel answer: Energy\nKey points: energy|power; phosphate bonds\nStudent's answer: "
                        "energy, in bonds") +
                kClosing);
  // No key points: no line for them; an empty answer keeps its line.
  q.keywords.clear();
  EXPECT_EQ(aigen_marking_prompt(q, ""),
            std::string("Mark a student's short answer fairly, like an examiner. Question:  What does ATP store? "
                        "\nModel answer: Energy\nStudent's answer: ") +
                kClosing);
}

TEST(AiMaterial, MarkingReply) {
  struct Case {
    const char* reply;
    bool ok;
    double score;
    const char* feedback;
  };
  const Case cases[] = {
      {R"({"score": 0.85, "feedback": "Good."})", true, 1, "Good."},
      {R"({"score": 0.8})", true, 1, ""},
      {R"({"score": 0.79, "feedback": "Most of it."})", true, 0.79, "Most of it."},
      {R"({"score": 0.2})", true, 0, ""},
      {R"({"score": 0.15})", true, 0, ""},
      {R"({"score": 1.7})", true, 1, ""},
      {R"({"score": -0.3})", true, 0, ""},
      {R"({"score": 1, "feedback": 5})", true, 1, ""},
      {"Sure.\n```json\n{\"score\": 0.5, \"feedback\": \"Half {right}.\"}\n```\nHope it helps.", true, 0.5,
       "Half {right}."},
      {R"({"score": "0.9", "feedback": "x"})", false, 0, ""},
      {R"({"feedback": "no score"})", false, 0, ""},
      {"} then {\"score\": 1", false, 0, ""},
      {"no json here", false, 0, ""},
      {"", false, 0, ""},
      {"[{\"score\": 1}]", true, 1, ""},  // the span inside the brackets
      {"{\"score\": 1} or {\"score\": 0}", false, 0, ""},
      {"{\"score\": 1", false, 0, ""},
  };
  for (const Case& c : cases) {
    double score = -1;
    std::string feedback = "kept";
    EXPECT_EQ(aigen_marking_reply(c.reply, score, feedback), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(score, c.score) << c.reply;
      EXPECT_EQ(feedback, c.feedback) << c.reply;
    } else {
      EXPECT_EQ(score, -1) << c.reply;
      EXPECT_EQ(feedback, "kept") << c.reply;
    }
  }
}

const char kEnd[] = "\nExplain why the correct answer is right, why mine was wrong (if it was), and give a memory hook.";

// Every option and answer under the letter the quiz item showed it with.
TEST(AiMaterial, ExplainQuestionPrompt) {
  Store s;
  put(s, "cases", "c1", {{"text", "A man of 60 with chest pain."}});
  put(s, "cases", "gone", {{"text", "Deleted."}});
  store_remove(s, "cases", "gone");

  Question q;
  q.type = "mcq";
  q.stem = "Likely cause?";
  q.options = {"MI", "GERD", "Panic"};
  q.answer = 0;
  q.case_id = "c1";
  QuizItem shuffled;
  shuffled.option_order = {2, 0, 1};  // Panic, MI, GERD
  StoredAnswer a;
  a.answered = true;
  a.choice = 2;
  EXPECT_EQ(aigen_explain_question_prompt(s, q, shuffled, a),
            std::string("Help me understand this practice question.\n\nCase: A man of 60 with chest pain.\n"
                        "Question: Likely cause?\nA) Panic\nB) MI\nC) GERD\nCorrect answer: B) MI\n"
                        "My answer: A) Panic\n") +
                kEnd);

  // A deleted case; a "multi" answer, both lists in the order shown.
  q.type = "multi";
  q.case_id = "gone";
  q.answers = {0, 2};
  a.choice = -1;
  a.choices = {0, 1};
  EXPECT_EQ(aigen_explain_question_prompt(s, q, shuffled, a),
            std::string("Help me understand this practice question.\n\nQuestion: Likely cause?\nA) Panic\nB) MI\n"
                        "C) GERD\nCorrect answer: A) Panic; B) MI\nMy answer: B) MI; C) GERD\n") +
                kEnd);

  // No options and no answer: neither option lines nor "My answer".
  Question text;
  text.type = "short";
  text.stem = "Define osmosis.";
  text.model = "Water moving across a membrane";
  EXPECT_EQ(aigen_explain_question_prompt(s, text, QuizItem{}, StoredAnswer{}),
            std::string("Help me understand this practice question.\n\nQuestion: Define osmosis.\n"
                        "Correct answer: Water moving across a membrane\n") +
                kEnd);

  // A "tfr" answer: words, not letters, then the reason.
  Question tfr;
  tfr.type = "tfr";
  tfr.stem = "Aspirin is an NSAID.";
  tfr.options = {"True", "False"};
  tfr.answer = 0;
  QuizItem plain;
  plain.option_order = {0, 1};
  StoredAnswer why;
  why.answered = true;
  why.choice = 1;
  why.texts = {"it is a steroid"};
  EXPECT_EQ(aigen_explain_question_prompt(s, tfr, plain, why),
            std::string("Help me understand this practice question.\n\nQuestion: Aspirin is an NSAID.\n"
                        "Correct answer: True\nMy answer: False - it is a steroid\n") +
                kEnd);
}

// Each tip on a question that shows it, and none on a well-written one.
TEST(AiMaterial, QuestionTips) {
  auto mcq = [](std::vector<std::string> options, int32_t answer = 0) {
    Question q;
    q.stem = "Which valve sits between the left atrium and ventricle?";
    q.explanation = "The mitral valve.";
    q.options = std::move(options);
    q.answer = answer;
    return q;
  };
  const Question good = mcq({"Mitral", "Tricuspid", "Aortic", "Pulmonary"});
  EXPECT_EQ(aigen_question_tips(good), std::vector<std::string>{});

  struct Case {
    const char* name;
    Question q;
    const char* tip;
  };
  Question negative = good;
  negative.stem = "Which of these is NOT a heart valve?";
  Question tf;
  tf.type = "tf";
  tf.stem = "The mitral valve ALWAYS has two cusps.";
  tf.explanation = "It does.";
  tf.options = {"True", "False"};
  Question short_stem = good;
  short_stem.stem = "Valve?";
  Question bare = good;
  bare.explanation = "  ";
  Question multi = mcq({"Mitral", "Mitral"});
  multi.type = "multi";
  const Case cases[] = {
      {"absolute option", mcq({"Mitral", "Never the aortic", "Aortic", "Pulmonary"}),
       "Words like \"always\" and \"never\" often give the answer away."},
      {"absolute statement", tf, "Words like \"always\" and \"never\" often give the answer away."},
      {"negative", negative, "Negative wording (\"not\", \"except\") is easy to misread; ask it the positive way if you can."},
      {"two options", mcq({"Mitral", "Aortic"}), "Only two options: add a few believable wrong ones."},
      {"all of the above", mcq({"Mitral", "Aortic", "All of the above."}),
       "\"All of the above\" is easy to guess; write a real option instead."},
      {"none of the above", mcq({"Mitral", "Aortic", " none of these"}),
       "\"None of the above\" doesn't show what the student knows; write a real option instead."},
      {"long answer", mcq({"Mitral, between the left atrium and ventricle", "Aortic", "Tricuspid"}),
       "The right answer is much longer than the others, which gives it away."},
      {"equal options", mcq({"Mitral", "Aortic", "mitral "}), "Two options are the same."},
      {"equal options, multi", multi, "Two options are the same."},
      {"very short", short_stem, "The question is very short; does it say enough?"},
      {"no explanation", bare, "No explanation yet."},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> tips = aigen_question_tips(c.q);
    EXPECT_NE(std::find(tips.begin(), tips.end(), c.tip), tips.end()) << c.name;
  }
  // Whole words only, and a long answer that is not the right one gives no tip.
  EXPECT_EQ(aigen_question_tips(mcq({"Mitral", "Nevertheless", "Knot", "Aortic"})), std::vector<std::string>{});
  EXPECT_EQ(aigen_question_tips(mcq({"Mitral, between the left atrium and ventricle", "Aortic", "Tricuspid"}, 1)),
            std::vector<std::string>{});
}

}  // namespace
