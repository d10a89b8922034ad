// A whole quiz without a screen: start, answer, finish, the records it leaves
// and a mistake turned into a flashcard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quiz/finish.h"
#include "quiz/mistakes.h"
#include "quiz/qstate.h"
#include "quiz/session.h"
#include "support/quiz_fixture.h"

namespace {

constexpr int kToday = 20000;

// Every question made here has the same options with index 1 as the right one, so choice(1) is
// right and choice(0) or choice(2) wrong. The last option is one that keeps its place when options
// are shuffled.
json mcq(const std::string& stem, const char* case_id = "") {
  json q = {{"type", "mcq"}, {"stem", stem}, {"options", {"Aspirin", "Heparin", "None of the above"}},
            {"answer", 1}, {"bank_id", "pharma"}, {"tags", {"cardio"}}};
  if (*case_id) q["case_id"] = case_id;
  return q;
}

// Bank "Pharma": a case study of two questions among four others.
class QuizFlow : public ::testing::Test {
 protected:
  Store s;
  QuizSession session;
  QuizResult result;

  void SetUp() override {
    put(s, "banks", "pharma", {{"name", "Pharma"}});
    put(s, "cases", "case1", {{"bank_id", "pharma"}, {"title", "Mr K"}, {"text", "A 70-year-old man with AF."}});
    put(s, "questions", "a1", mcq("Which drug first?"));
    put(s, "questions", "c1", mcq("Which anticoagulant now?", "case1"));
    put(s, "questions", "c2", mcq("Which reversal agent?", "case1"));
    put(s, "questions", "m1", mcq("Which drug is a vitamin K antagonist?"));
    // The stem is false, and index 1 is "False", so choice(1) is right here as well.
    put(s, "questions", "t1", {{"type", "tf"}, {"stem", "Heparin is given orally."}, {"answer", 1},
                               {"bank_id", "pharma"}});
    // Seven items make a single item in place worth 1/7, a fraction that shows how the stored
    // numbers are rounded.
    put(s, "questions", "o1", {{"type", "order"}, {"stem", "Order the steps."},
                               {"items", {"1", "2", "3", "4", "5", "6", "7"}}, {"bank_id", "pharma"}});
  }

  // The order of the quiz depends on the shuffle, so tests find a question by id. After a failure
  // the returned 0 only lets the caller go on.
  size_t at(const std::string& id) {
    for (size_t i = 0; i < session.items.size(); ++i) {
      if (session.items[i].question_id == id) return i;
    }
    ADD_FAILURE() << id << " not in the quiz";
    return 0;
  }
};

TEST_F(QuizFlow, StartAnswerFinishAndCardAMistake) {
  QuizOptions o;
  o.bank_ids = {"pharma"};
  o.seed = 4242;
  o.title = "Cardio drugs";
  ASSERT_TRUE(quiz_start(session, s, o, kToday));
  ASSERT_EQ(session.items.size(), 6u);
  EXPECT_EQ(at("c2"), at("c1") + 1);  // the case stays together, in its order
  EXPECT_EQ(session.items[at("c1")].option_order[2], 2);  // "None of the above" keeps its place

  // Choices name the option's index in the question record, not its shown position, so these
  // answers hold for whatever option_order the seed gives.
  quiz_set_answer(session, at("c1"), choice(1));  // right
  quiz_set_answer(session, at("c2"), choice(0));  // wrong
  // m1 is left blank.
  quiz_set_answer(session, at("a1"), choice(2));  // changed: wrong, then right
  quiz_set_answer(session, at("a1"), choice(1));
  quiz_set_answer(session, at("t1"), choice(1));  // right, flagged
  session.items[at("t1")].flagged = true;
  StoredAnswer order;
  order.answered = true;
  // Item 0 belongs in exactly one place, so naming it seven times gets one right however the items
  // were shuffled.
  order.choices = {0, 0, 0, 0, 0, 0, 0};  // one of seven in place
  quiz_set_answer(session, at("o1"), order);
  quiz_finish(result, session, s, kToday);

  // c1, a1 and t1 are fully right. Only m1 is unanswered, and it counts as a mistake below along
  // with the wrong c2 and the partly right o1.
  EXPECT_EQ(result.correct, 3);
  EXPECT_EQ(result.answered, 5);
  EXPECT_EQ(result.wrong_to_right, 1);
  EXPECT_TRUE(result.passed);
  std::vector<std::string> mistakes = result.mistakes;
  std::sort(mistakes.begin(), mistakes.end());
  EXPECT_EQ(mistakes, (std::vector<std::string>{"c2", "m1", "o1"}));

  const json* attempt = store_get(s, "attempts", result.attempt_id);
  ASSERT_NE(attempt, nullptr);
  std::vector<std::string> keys;
  // The full key list is compared, so a key added to or dropped from attempts fails here. JSON
  // objects iterate in sorted order, hence the alphabetical list.
  for (auto it = attempt->begin(); it != attempt->end(); ++it) {
    if (!record_is_meta_key(it.key())) keys.push_back(it.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"at", "bank_id", "banks", "correct", "day", "full", "items", "marking",
                                            "max", "mode", "ms", "pct", "points", "questions", "score", "title",
                                            "total"}));
  // (3 + 1/7) of 6.
  EXPECT_EQ((*attempt)["pct"], 52.4);
  // Points are kept to three decimals and pct to one: 22/7 becomes 3.143, and 52.38 becomes 52.4.
  // score counts only whole right answers, so o1 adds nothing to it.
  EXPECT_EQ((*attempt)["points"], 3.143);
  EXPECT_EQ((*attempt)["score"], 3);
  EXPECT_EQ((*attempt)["total"], 6);
  EXPECT_EQ((*attempt)["bank_id"], "pharma");
  EXPECT_EQ((*attempt)["title"], "Cardio drugs");
  EXPECT_EQ((*attempt)["mode"], "practice");
  // Entries follow the order of session.items, so at() works as an index for both.
  const json& items = (*attempt)["items"];
  EXPECT_EQ(items[at("o1")]["f"], 0.143);
  EXPECT_TRUE(items[at("a1")].contains("first"));
  EXPECT_EQ(items[at("t1")]["flag"], true);

  const json* st = store_get(s, "qstate", "c1");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ((*st)["stab"], 3.173);
  EXPECT_EQ((*st)["diff"], 5.2824);
  EXPECT_EQ((*st)["interval"], 3);
  EXPECT_EQ((*st)["due"], kToday + 3);
  EXPECT_EQ((*st)["last_ok"], true);
  EXPECT_EQ(json_get_bool(*store_get(s, "qstate", "c2"), "last_ok", true), false);
  // A blank answer is a mistake in the result but leaves no schedule, so m1 can't come due below.
  EXPECT_EQ(store_get(s, "qstate", "m1"), nullptr);
  // The flag was set only in the session; finishing the quiz carries it to the question record.
  EXPECT_EQ((*store_get(s, "questions", "t1"))["flagged"], true);

  // Counts seen from the other screens.
  EXPECT_EQ(quiz_due_count(s, {"pharma"}, kToday), 0);
  EXPECT_EQ(quiz_due_count(s, {""}, kToday + 1), 2);  // c2 and o1, answered wrongly
  // c1, a1 and t1 were right and wait three days; c2 and o1, due since the day after the quiz, are
  // still counted.
  EXPECT_EQ(quiz_due_count(s, {}, kToday + 3), 5);    // every answered question
  EXPECT_EQ(quiz_wrong_count(s, {"pharma"}), 2);      // c2, o1; t1 is flagged but right

  const std::string note_id = quiz_mistakes_to_cards(s, "c2", kToday, "");
  ASSERT_FALSE(note_id.empty());
  const json* note = store_get(s, "cardnotes", note_id);
  ASSERT_NE(note, nullptr);
  const auto tags = json_get_string_list(*note, "tags");
  EXPECT_NE(std::find(tags.begin(), tags.end(), "quiz-mistake"), tags.end());
  const auto cards = store_list(s, "cards", [&](const json& c) { return json_get_string(c, "note_id") == note_id; });
  ASSERT_EQ(cards.size(), 1u);
  const json* deck = store_get(s, "decks", json_get_string(*cards[0], "deck_id"));
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(json_get_string(*deck, "name"), "Quiz mistakes::Pharma");

  const int64_t notes = store_count(s, "cardnotes");
  // Asking again for the same mistake returns the existing note and adds no second one.
  EXPECT_EQ(quiz_mistakes_to_cards(s, "c2", kToday, ""), note_id);
  EXPECT_EQ(store_count(s, "cardnotes"), notes);
}

TEST_F(QuizFlow, APercentJustUnderThePassMarkPasses) {
  // One right and one wrong at 2e-12 off: 49.9999999999 %, pass mark 50.
  QuizOptions o;
  o.question_ids = {"c1", "c2"};
  o.seed = 7;
  o.marking.negative = 2e-12;
  ASSERT_TRUE(quiz_start(session, s, o, kToday));
  quiz_set_answer(session, at("c1"), choice(1));
  quiz_set_answer(session, at("c2"), choice(0));
  quiz_finish(result, session, s, kToday);
  // The result keeps the exact percentage, while the attempt stores it rounded to 50.0. Without
  // some slack in the comparison, a quiz shown at the pass mark would be failed.
  EXPECT_LT(result.pct, 50);
  EXPECT_GT(result.pct, 49.99999999);
  EXPECT_EQ(result.pass_mark, 50);
  EXPECT_TRUE(result.passed);
  EXPECT_EQ((*store_get(s, "attempts", result.attempt_id))["pct"], 50.0);

  // One point less 0.0002, out of two, is 49.99 %. That also rounds to 50.0 at one decimal, so
  // this failure shows that passing isn't decided on the rounded number.
  o.marking.negative = 2e-4;  // 49.99 %
  // The same session and result are used again, so starting and finishing must replace what the
  // first quiz left in them.
  ASSERT_TRUE(quiz_start(session, s, o, kToday));
  quiz_set_answer(session, at("c1"), choice(1));
  quiz_set_answer(session, at("c2"), choice(0));
  quiz_finish(result, session, s, kToday);
  EXPECT_FALSE(result.passed);
}

}  // namespace
