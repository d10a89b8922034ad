// The exam-questions and follow-up prompts and the exam styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/material/questions.h"
#include "quiz/marking.h"
#include "support/store_fixture.h"

namespace {

// Checks the text that the exam-question and follow-up builders write for given settings, and the
// list of exam styles. An exam prompt is treated as three stretches: the lines that depend on the
// request, a fixed block of rules, and the study material. The start of the rules is the cut
// point, so the tests can compare the request's lines in full and the rules separately. The
// follow-up test works from records in a store instead, because that builder takes question ids
// and looks the questions up itself.
const std::string kRulesStart = "Rules: one clearly correct answer (or set);";

// Returns the rules from their first words through the material heading, leaving the material out.
// The prompt must contain the opening words: without them find gives npos and substr throws, which
// fails the test.
std::string rules_of(const std::string& prompt) {
  const size_t at = prompt.find(kRulesStart);
  const std::string end = "STUDY MATERIAL:\n";
  return prompt.substr(at, prompt.find(end, at) + end.size() - at);
}

TEST(QuestionPrompts, ExamDefaults) {
  ExamQuestionRequest r;
  // A count of 0 must still ask for one question, so the expected text says "about 1".
  r.count = 0;
  // Difficulty 0 names no single level and gives the "Mix easy, medium and hard" line.
  r.difficulty = 0;
  const std::string p = aigen_exam_questions_prompt(r, "Cells divide.");
  const std::string head =
      "Write about 1 high-quality exam questions from the study material below.\nQuestion kinds to use (mix them):\n"
      "- \"mcq\": single best answer, 4-5 options, \"answer\" = index of the right one\n"
      "Mix easy, medium and hard questions.\n"
      "Mix recall with understanding, application and analysis questions.\n";
  EXPECT_EQ(p.substr(0, head.size()), head);
  // Joining the rules and the material must rebuild everything after the head, so no stray text
  // can sit between the three stretches.
  EXPECT_EQ(p.substr(head.size()), rules_of(p) + "Cells divide.");
  const std::string rules = rules_of(p);
  // The byte length and the newline count stand in for the whole text of the rules. The searches
  // below then pin places where one line runs into the next, so a changed wording there means
  // updating these numbers too.
  EXPECT_EQ(rules.size(), 1001u);
  EXPECT_EQ(std::count(rules.begin(), rules.end(), '\n'), 9);
  EXPECT_NE(rules.find("\n \"questions\": [{"), std::string::npos);
  EXPECT_NE(rules.find("0,\n   \"option_explanations\""), std::string::npos);
  EXPECT_NE(rules.find("\"apply\",\n   \"tags\""), std::string::npos);
  EXPECT_NE(rules.find("one.)\n\nSTUDY MATERIAL:\n"), std::string::npos);
}

TEST(QuestionPrompts, ExamEveryChoice) {
  ExamQuestionRequest r;
  r.count = 40;
  r.kinds = {"tf", "emq"};
  // A difficulty above 3 is written as hard, the same as 3.
  r.difficulty = 7;
  r.bloom = "apply";
  r.focus = "drug side effects";
  r.style = "school";
  r.language = "Arabic";
  r.source_title = "Pharmacology";
  r.cases = 1;
  const std::string p = aigen_exam_questions_prompt(r, "M");
  // Also fixes the order of the optional lines: style, difficulty, level, focus, cases, language.
  EXPECT_EQ(p.substr(0, p.find(kRulesStart)),
            "Write about 40 high-quality exam questions from the study material below (Pharmacology).\n"
            "Question kinds to use (mix them):\n"
            "- \"tf\": a statement, \"answer\": true or false, \"reason\" = why\n"
            "- \"emq\": extended matching: \"theme\", 8-12 \"options\", and 3-5 \"stems\" [{\"text\", \"answer\": "
            "index}] that each pick one option\n"
            "Write clear school-level exam questions with simple language and no trick wording.\n"
            "Difficulty: hard.\n"
            "Cognitive level: mostly apply (Bloom's taxonomy).\n"
            "Focus: drug side effects\n"
            "Write some questions as case vignettes: put each case once in \"cases\" and let 2-3 questions refer to "
            "it with \"case\".\n"
            "Write in Arabic.\n");

  // Counts, difficulties, styles and the cases flag one at a time.
  auto with = [](auto change) {
    // Each call starts from a fresh default request, so a difference in the result comes from the
    // one field changed.
    ExamQuestionRequest q;
    change(q);
    const std::string p = aigen_exam_questions_prompt(q, "");
    return p.substr(0, p.find(kRulesStart));
  };
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test. The word after the number keeps 10 or 12 from passing as 1.
  EXPECT_EQ(with([](ExamQuestionRequest& q) { q.count = -3; }).rfind("Write about 1 high", 0), 0u);
  EXPECT_EQ(with([](ExamQuestionRequest& q) { q.count = 1; }).rfind("Write about 1 high", 0), 0u);
  EXPECT_NE(with([](ExamQuestionRequest& q) { q.difficulty = 1; }).find("Difficulty: easy.\n"), std::string::npos);
  EXPECT_NE(with([](ExamQuestionRequest& q) { q.difficulty = 2; }).find("Difficulty: medium.\n"), std::string::npos);
  EXPECT_NE(with([](ExamQuestionRequest& q) { q.difficulty = 3; }).find("Difficulty: hard.\n"), std::string::npos);
  const std::string plain = with([](ExamQuestionRequest&) {});
  // An unknown style adds no line and raises no error; the text equals that of an untouched
  // request.
  EXPECT_EQ(with([](ExamQuestionRequest& q) { q.style = "nope"; }), plain);
  // The cases line appears for 1, but a value of 2 leaves the text as it is by default.
  EXPECT_EQ(with([](ExamQuestionRequest& q) { q.cases = 2; }), plain);
  EXPECT_NE(with([](ExamQuestionRequest& q) { q.style = "usmle"; }).find("index of the right one\nWrite like USMLE:"),
            std::string::npos);
}

TEST(QuestionPrompts, Styles) {
  const std::vector<ExamStyle>& styles = aigen_exam_styles();
  // Stops the test on a wrong size, since the lines below index up to the sixth entry.
  ASSERT_EQ(styles.size(), 6u);
  EXPECT_EQ(styles[0].id, "");
  EXPECT_EQ(styles[0].label, "General");
  EXPECT_EQ(styles[0].instruction, "");
  const char* ids[] = {"", "smsb", "usmle", "plab", "school", "university"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(styles[i].id, ids[i]);
  EXPECT_EQ(styles[3].label, "PLAB / UK finals style");
  // Both calls must give the same object, so a reference taken earlier still refers to the list a
  // later call returns.
  EXPECT_EQ(&aigen_exam_styles(), &styles);
}

// The number 4 is part of this text, so it fits only calls that ask for four questions.
const char kFollowupHead[] =
    "A student got these questions wrong. Write 4 NEW questions that test the same ideas from different angles (not "
    "the same questions reworded), so they really learn them. Use single best answer questions with 4-5 options.\n"
    "Reply with ONLY JSON: {\"questions\": [{\"type\": \"mcq\", \"stem\": \"...\", \"options\": [\"...\"], "
    "\"answer\": 0, \"option_explanations\": [\"...\"], \"explanation\": \"...\", \"difficulty\": \"medium\", "
    "\"tags\": [\"...\"]}]}\n\nTHE QUESTIONS THEY GOT WRONG:\n";

TEST(QuestionPrompts, Followup) {
  Store s;
  put(s, "questions", "q1",
      {{"type", "mcq"}, {"stem", "Which valve?"}, {"options", {"Mitral", "Aortic"}}, {"answer", 1},
       {"explanation", "It sits at the root."}});
  put(s, "questions", "q2", {{"type", "short"}, {"stem", "Define osmosis."}, {"model", "Water moving"}});
  // Stored and then removed, so "gone" is an id that once existed, while "missing" was never
  // stored.
  put(s, "questions", "gone", {{"type", "short"}, {"stem", "Deleted"}, {"model", "x"}});
  store_remove(s, "questions", "gone");
  Question q1 = question_from_json(*store_get(s, "questions", "q1"));
  Question q2 = question_from_json(*store_get(s, "questions", "q2"));
  // The output follows the order of the ids, q2 before q1, and skips the two that can't be found.
  // Only q1 has an explanation, so only it gets a "Why" line.
  EXPECT_EQ(aigen_followup_prompt(s, {"q2", "gone", "missing", "q1"}, 4),
            std::string(kFollowupHead) + "- Define osmosis.\n  Answer: " + question_answer_text(q2) +
                "\n- Which valve?\n  Answer: " + question_answer_text(q1) + "\n  Why: It sits at the root.\n");
  // All deleted: the fixed text alone.
  EXPECT_EQ(aigen_followup_prompt(s, {"gone"}, 4), kFollowupHead);
}

}  // namespace
