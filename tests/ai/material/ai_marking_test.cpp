// The marking prompt and the reader of the AI's mark, the request to
// explain a practice question, and the writing tips for a question.
#include "ai/material/questions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quiz/marking.h"
#include "support/store_fixture.h"

namespace {

// Checks the text helpers around the AI's marking by comparing whole strings, so a changed space
// or line break in a prompt fails here. Three groups follow one another: the marking prompt
// together with the reader of its reply, the prompt that asks for a practice question to be
// explained, and the writing tips. Expected prompts are put together from literals plus a shared
// ending, kClosing for marking and kEnd for explaining. The explain test also needs a Store, since
// the case text is looked up by id, while the other tests pass plain values.
const char kClosing[] =
    "\nScore 1 when the answer is right (it has the key points, in any words), 0 when it's wrong or has none of "
    "them, and a number in between only when it is partly right.\nReply with ONLY JSON: {\"score\": a number from 0 "
    "to 1, \"feedback\": \"one or two sentences: what was right, what was missing\"}";

// The stem goes in untrimmed, which is why the expected text has two spaces after "Question:" and
// one before the line break. Key points are joined with "; ", and the "|" between alternative
// words is passed on as it is.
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

// The reader takes the span from the first "{" to the last "}" and parses it as JSON. That copes
// with chatter, code fences and braces inside the feedback, but two objects in one reply make a
// span that doesn't parse, so the reply is refused. Scores near the ends snap: 0.8 and up become
// 1, 0.2 and down become 0, and 0.79 stays. Numbers outside 0 to 1 end up at the nearer end, while
// a score given as a string is refused.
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
    // Both start with values no good reply gives: -1 lies outside the score range and "kept" is no
    // expected feedback. A refused reply must leave them alone, and an accepted one without usable
    // feedback must replace "kept" with an empty string.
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

// Starts with a line break of its own, and the expected texts end in one too, so a blank line
// parts the question from this request.
const char kEnd[] = "\nExplain why the correct answer is right, why mine was wrong (if it was), and give a memory hook.";

// Options and letters as the quiz item showed them.
TEST(AiMaterial, ExplainQuestionPrompt) {
  Store s;
  put(s, "cases", "c1", {{"text", "A man of 60 with chest pain."}});
  // Stored and then removed, so the id "gone" points at a deleted record rather than at one that
  // was never there.
  put(s, "cases", "gone", {{"text", "Deleted."}});
  store_remove(s, "cases", "gone");

  Question q;
  q.type = "mcq";
  q.stem = "Likely cause?";
  q.options = {"MI", "GERD", "Panic"};
  q.answer = 0;
  q.case_id = "c1";
  StoredAnswer a;
  a.answered = true;
  // An index into the stored options, not a place on the screen. Option 2 is "Panic", so it reads
  // as C in stored order and as A once the shuffled item shows it first.
  a.choice = 2;
  // Stored order.
  EXPECT_EQ(aigen_explain_question_prompt(s, q, QuizItem{}, a),
            std::string("Help me understand this practice question.\n\nCase: A man of 60 with chest pain.\n"
                        "Question: Likely cause?\nA) MI\nB) GERD\nC) Panic\nCorrect answer: ") +
                question_answer_text(q) + "\nMy answer: C\n" + kEnd);
  // Shown order: Panic, MI, GERD.
  QuizItem shuffled;
  // Each entry is the stored index shown at that place: place 0 shows stored option 2, place 1
  // option 0, place 2 option 1.
  shuffled.option_order = {2, 0, 1};
  // A copy with its options already in shown order, so that question_answer_text gives the
  // expected wording for what the student saw. "MI" moves from index 0 to 1, hence the answer of
  // 1.
  Question shown = q;
  shown.options = {"Panic", "MI", "GERD"};
  shown.answer = 1;
  EXPECT_EQ(aigen_explain_question_prompt(s, q, shuffled, a),
            std::string("Help me understand this practice question.\n\nCase: A man of 60 with chest pain.\n"
                        "Question: Likely cause?\nA) Panic\nB) MI\nC) GERD\nCorrect answer: ") +
                question_answer_text(shown) + "\nMy answer: A\n" + kEnd);

  // A deleted case; a "multi" answer of choices 0 and 1.
  q.type = "multi";
  // With the case deleted, the prompt leaves out the "Case:" line altogether instead of printing
  // an empty one.
  q.case_id = "gone";
  q.answers = {0, 2};
  // For "multi" the picks are in choices, and they come out as letters joined with a comma: 0 and
  // 1 give "A, B".
  a.choice = -1;
  a.choices = {0, 1};
  EXPECT_EQ(aigen_explain_question_prompt(s, q, QuizItem{}, a),
            std::string("Help me understand this practice question.\n\nQuestion: Likely cause?\nA) MI\nB) GERD\n"
                        "C) Panic\nCorrect answer: ") +
                question_answer_text(q) + "\nMy answer: A, B\n" + kEnd);

  // No options and no answer: neither option lines nor "My answer".
  Question text;
  text.type = "short";
  text.stem = "Define osmosis.";
  text.model = "Water moving across a membrane";
  EXPECT_EQ(aigen_explain_question_prompt(s, text, QuizItem{}, StoredAnswer{}),
            std::string("Help me understand this practice question.\n\nQuestion: Define osmosis.\nCorrect answer: ") +
                question_answer_text(text) + "\n" + kEnd);

  // A "tfr" answer: the letter, then the reason.
  Question tfr;
  tfr.type = "tfr";
  tfr.stem = "Aspirin is an NSAID.";
  tfr.options = {"True", "False"};
  tfr.answer = 0;
  StoredAnswer why;
  why.answered = true;
  why.choice = 1;
  why.texts = {"it is a steroid"};
  EXPECT_EQ(aigen_explain_question_prompt(s, tfr, QuizItem{}, why),
            std::string("Help me understand this practice question.\n\nQuestion: Aspirin is an NSAID.\n"
                        "A) True\nB) False\nCorrect answer: ") +
                question_answer_text(tfr) + "\nMy answer: B; it is a steroid\n" + kEnd);
}

// A base question whose stem and explanation raise no tips by themselves, so a test sees just what
// its own options or changes provoke. The right answer is option 0 unless told otherwise, which
// matters to the length and absolute-word checks below.
Question tip_question(std::vector<std::string> options, int32_t answer = 0) {
  Question q;
  q.stem = "Which valve sits between the left atrium and ventricle?";
  q.explanation = "The mitral valve.";
  q.options = std::move(options);
  q.answer = answer;
  return q;
}

using Tips = std::vector<std::string>;

const char kNot[] = "Negative wording (NOT) - write it in capitals so it isn't missed.";
const char kExcept[] = "Negative wording (EXCEPT) - write it in capitals so it isn't missed.";
const char kShort[] = "The question is very short - is it clear what's being asked?";
const char kLonger[] = "The right answer is much longer than the others - a clue.";
const char kTwo[] = "Only 2 options - a coin toss gets half right (use True/false instead?).";

TEST(AiMaterial, QuestionTips) {
  EXPECT_EQ(aigen_question_tips(tip_question({"Mitral", "Tricuspid", "Aortic", "Pulmonary"})), Tips{});

  // Options are compared without regard to case or outer spaces, and a closing full stop doesn't
  // hide "None of the above." Tips aren't merged: the fourth option repeats the first and earns
  // the "all of the above" tip again as well as a duplicate tip, and "mitral" repeats "Mitral".
  Question q = tip_question({" All of the above ", "None of the above.", "Mitral", "all of the above", "mitral"});
  EXPECT_EQ(aigen_question_tips(q),
            (Tips{"Uses \"all of the above\" - it can often be guessed.",
                  "Uses \"none of the above\" - it tests what's wrong, not what's right.",
                  "Uses \"all of the above\" - it can often be guessed.", "Two options are the same.",
                  "Two options are the same."}));
  // A tip comes for each option that repeats an earlier one, not for each equal pair: "A " and the
  // second "a" give two tips, though three pairs match.
  EXPECT_EQ(aigen_question_tips(tip_question({"a", "A ", "a", "b"}, 3)),
            (Tips{"Two options are the same.", "Two options are the same."}));

  // Keeps three distinct options and the explanation fixed, so that the stem and the type alone
  // decide the tips.
  auto stem_tips = [](const std::string& stem, const std::string& type = "mcq") {
    Question q = tip_question({"Mitral", "Tricuspid", "Aortic"});
    q.stem = stem;
    q.type = type;
    return aigen_question_tips(q);
  };
  EXPECT_EQ(stem_tips("Which of these is NOT a heart valve at all?"), Tips{});
  EXPECT_EQ(stem_tips("Which of these is not a heart valve at all?"), Tips{kNot});
  // A capitalised "Not" at the start raises nothing, but it doesn't end the search either: the
  // "cannot" in the next stem still brings the NOT tip.
  EXPECT_EQ(stem_tips("Not one of these is a heart valve, right?"), Tips{});
  EXPECT_EQ(stem_tips("Not one of these valves cannot close, right?"), Tips{kNot});
  // Tips follow the checker's own word order, not the stem's: "except" comes first in the
  // sentence, yet the NOT tip is listed first.
  EXPECT_EQ(stem_tips("All valves except which are not closed?"), (Tips{kNot, kExcept}));
  EXPECT_EQ(stem_tips("Which is the least common valve to fail?"),
            Tips{"Negative wording (LEAST) - write it in capitals so it isn't missed."});
  EXPECT_EQ(stem_tips(""), Tips{kShort});
  // A one-word stem is accepted for "emq", so no shortness tip appears.
  EXPECT_EQ(stem_tips("  Valve?   ", "emq"), Tips{});

  // Lengths 10, 12 and 40, then 26 against 10 and 12; two options instead.
  const std::string ten(10, 'a'), twelve(12, 'b');
  EXPECT_EQ(aigen_question_tips(tip_question({ten, twelve, std::string(40, 'c')}, 2)), Tips{kLonger});
  // Pins the limit from both sides: next to options of 10 and 12 characters, a right answer of 26
  // is reported and one of 25 isn't.
  EXPECT_EQ(aigen_question_tips(tip_question({ten, twelve, std::string(26, 'c')}, 2)), Tips{kLonger});
  EXPECT_EQ(aigen_question_tips(tip_question({ten, twelve, std::string(25, 'c')}, 2)), Tips{});
  // With two options the length tip is dropped, although 40 characters against 10 is a wide gap,
  // and the coin-toss tip stands alone. A "tf" question is spared that one too, as two options are
  // its normal form.
  EXPECT_EQ(aigen_question_tips(tip_question({ten, std::string(40, 'c')}, 1)), Tips{kTwo});
  Question tf = tip_question({"True", "False"});
  tf.type = "tf";
  EXPECT_EQ(aigen_question_tips(tf), Tips{});

  const Tips always{"An option says \"always\" - absolute words are usually wrong, which gives it away."};
  // Option 0 is the right answer here, and its "never" raises no tip; the "Always" among the wrong
  // options does. The next line has "always" inside the right answer and gets no tip either.
  EXPECT_EQ(aigen_question_tips(tip_question({"It never closes", "Always", "Mitral"})), always);
  EXPECT_EQ(aigen_question_tips(tip_question({"It is always, mostly", "Mitral", "Aortic"})), Tips{});
  EXPECT_EQ(aigen_question_tips(tip_question({"Mitral", "Aortic", "Never"})),
            Tips{"An option says \"never\" - absolute words are usually wrong, which gives it away."});

  Question bare = tip_question({"Mitral", "Tricuspid", "Aortic"});
  bare.explanation.clear();
  EXPECT_EQ(aigen_question_tips(bare), Tips{"No explanation yet."});
  // Explanations for the single options are enough to silence the tip, even while the general
  // explanation is empty.
  bare.option_expl = {"yes", "no", "no"};
  EXPECT_EQ(aigen_question_tips(bare), Tips{});
}

}  // namespace
