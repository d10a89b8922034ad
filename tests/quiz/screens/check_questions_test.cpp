// "Check the new questions": what each kind shows (an extended-matching
// question's stems with their letters), a failed or empty reply leaving the
// batch on show, and adding with the count, the skipped ones and a new quiz.
#include <gtest/gtest.h>

#include <string>

#include "core/timeid.h"
#include "quiz/question.h"

#include "quiz/screens/make_questions_fixture.h"

namespace {

// The answer is an index into the options, counted from 0. Callers that need another kind change
// the type afterwards.
Question mcq(const std::string& stem, std::vector<std::string> options, int32_t answer) {
  Question q;
  q.stem = stem;
  q.options = std::move(options);
  q.answer = answer;
  q.explanation = "Because.";
  return q;
}

// Opens the dialog by setting the page state directly, with no request made: a test fills the
// batch with show(), and a reply, where one is needed, is put in make_reply for the next frame to
// take.
class CheckDialog : public MakeQuestionsScreen {
 protected:
  void SetUp() override {
    MakeQuestionsScreen::SetUp();
    put(app_.store, "banks", "b", {{"name", "Haematology"}});
    st_.page = kQuizBankList;
  }
  // Starts from a fresh batch, so messages of an earlier one don't linger. The ticks run parallel
  // to the questions by index, so there must be one for each; all start ticked.
  void show(std::vector<Question> qs) {
    st_.check_batch = QuestionBatch{};
    st_.check_batch.questions = std::move(qs);
    st_.check_ticks.assign(st_.check_batch.questions.size(), 1);
    st_.check_open = true;
  }
};

TEST_F(CheckDialog, EachKindShowsItsRightAnswer) {
  Question emq;
  emq.type = "emq";
  emq.stem = "For each description, choose the best option.";
  emq.options = {"Iron", "B12", "Folate"};
  // Each stem holds its text and the index of its option: 0 shows as "A" and 2 as "C".
  emq.stems = {{"Small pale cells", 0}, {"Neural tube defects", 2}};
  Question multi = mcq("Which are anaemias?", {"Iron deficiency", "Gout", "Thalassaemia"}, 0);
  multi.type = "multi";
  multi.answers = {0, 2};
  Question tf = mcq("Iron is absorbed in the duodenum.", {"True", "False"}, 0);
  tf.type = "tf";
  // One question of each kind, all ticked, which gives the 4 on the Add button.
  show({emq, mcq("Which cell carries oxygen?", {"Platelet", "Red cell"}, 1), multi, tf});
  st_.make_bank_id = "b";
  const std::string check = "  \xEE\x81\xB0";  // two blanks and U+E070
  for (const std::string& text :
       Strings{"Untick anything wrong or unclear. Questions much like ones you have are skipped. Adding to: "
               "Haematology",
               "A) Iron", "C) Folate", "1) Small pale cells: A", "2) Neural tube defects: C", "A) Platelet",
               "B) Gout", "Answer: A) True", "Add 4 questions"})
    EXPECT_TRUE(shown(text)) << text;
  // The right options carry the mark; an extended-matching question's
  // options none of their own.
  for (const char* right : {"B) Red cell", "A) Iron deficiency", "C) Thalassaemia"})
    EXPECT_TRUE(shown(right + check, false)) << right;
  for (const char* plain : {"A) Iron", "C) Folate", "A) Platelet", "B) Gout"})
    EXPECT_FALSE(shown(plain + check, false)) << plain;
  // A true/false question shows its answer in one line, "Answer: A) True", in place of a list of
  // options.
  EXPECT_FALSE(shown("A) True"));
}

TEST_F(CheckDialog, AFailedOrEmptyReplyLeavesTheBatchOnShow) {
  show({mcq("Which cell carries oxygen?", {"Platelet", "Red cell"}, 1)});
  // Unticked on purpose: a batch that was rebuilt would come back ticked, so a 0 that is still
  // there proves it was left alone.
  st_.check_ticks[0] = 0;
  st_.make_reply = replied(AiReply{false, "", "Couldn't reach the AI."});
  draw();
  // The reply is taken once and its future given up, so the toast isn't repeated in later frames.
  EXPECT_FALSE(st_.make_reply.valid());
  EXPECT_EQ(toasts(), Strings{"error: AI request failed: Couldn't reach the AI."});
  // Well-formed JSON without a question counts as a failure too, and must not empty the dialog.
  st_.make_reply = replied(AiReply{true, "{\"questions\": []}", ""});
  draw();
  EXPECT_EQ(toasts(), Strings{"error: The AI reply had no usable questions."});
  EXPECT_TRUE(st_.check_open);
  ASSERT_EQ(st_.check_batch.questions.size(), 1u);
  EXPECT_EQ(st_.check_ticks, std::vector<uint8_t>{0});
  // Nothing ticked: Add is disabled.
  press("Add 0 questions");
  EXPECT_TRUE(st_.check_open);
  EXPECT_TRUE(questions_of("b").empty());
  // A good reply replaces the batch and ticks every question.
  st_.make_source_title = "Blood";
  st_.make_reply = replied(AiReply{true, three_questions(), ""});
  draw();
  ASSERT_EQ(st_.check_batch.questions.size(), 3u);
  // The ticks grow from one to three along with the questions, and the earlier 0 doesn't carry
  // over.
  EXPECT_EQ(st_.check_ticks, (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(st_.check_batch.questions[2].source, "Blood");
}

TEST_F(CheckDialog, AddingSkipsNearCopiesAndMakesANewQuizWhenNoneIsChosen) {
  // The same question goes into the quiz and into the new batch, so one of the two is skipped.
  const Question there = mcq("Which cell carries oxygen around the body?", {"Platelet", "Red cell"}, 1);
  json rec = question_to_json(there);
  rec["bank_id"] = "b";
  store_put(app_.store, "questions", rec);
  st_.make_bank_id = "b";
  show({there, mcq("Which cell fights infection?", {"Platelet", "White cell"}, 1)});
  press("Add 2 questions");
  EXPECT_EQ(toasts(), Strings{"Added 1 questions (1 were too like ones you have)"});
  // The one that was there and the one added; the near copy brings no third.
  EXPECT_EQ(questions_of("b").size(), 2u);
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_EQ(st_.bank_id, "b");

  // No quiz and no title: a quiz named by today's date; the plural stays.
  st_.make_bank_id.clear();
  st_.make_source_title.clear();
  show({mcq("Which cell makes antibodies?", {"Plasma cell", "Platelet"}, 0)});
  EXPECT_TRUE(shown("Untick anything wrong or unclear. Questions much like ones you have are skipped. Adding to: "
                    "a new quiz"));
  press("Add 1 questions");
  EXPECT_EQ(toasts(), Strings{"Added 1 questions"});
  // Built from the app's own day, not the system clock, so a run across midnight gives the same
  // name.
  const std::string name = "AI questions " + day_to_text(app_.today);
  EXPECT_EQ(quizui_bank_name(app_, st_.bank_id), name);
  EXPECT_EQ(questions_of(st_.bank_id).size(), 1u);
}

}  // namespace

namespace {

TEST_F(CheckDialog, EveryTextHasAnArabicEntry) {
  Question emq;
  emq.type = "emq";
  emq.stem = "Pick one.";
  emq.options = {"Iron", "B12"};
  emq.stems = {{"Small pale cells", 0}};
  Question tf = mcq("Iron is absorbed in the duodenum.", {"True", "False"}, 0);
  tf.type = "tf";
  show({emq, tf, mcq("All of the above?", {"x", "x"}, 0)});
  // Set after show(), which would have cleared it with the old batch.
  st_.check_batch.messages = {"Left out a question (Give at least two options.): Which cell?"};
  tr_set_language("ar");
  tr_watch_misses(true);
  draw();
  draw();
  // The quiz's name is the student's own text, so it needs no Arabic entry.
  EXPECT_EQ(arabic_misses_except("Debug|Haematology"), Strings{});
}

}  // namespace
