/*
 * Finishes quiz sessions and checks both outputs: the result handed back and the attempt record
 * put in the Store. Each test fills the session's items, calls quiz_finish, then compares the
 * totals and looks the attempt up by the id in the result. The side effects on question states and
 * flags are checked too. One session and one result serve several finishes within a test, so
 * items, options and marking are set again wherever a case depends on them.
 */
#include "quiz/finish.h"
#include "support/quiz_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

constexpr int kToday = 20000;

// The keys of a record without the Store's own ("id", "updated_at", ...).
std::vector<std::string> keys_of(const json& rec) {
  std::vector<std::string> out;
  for (auto it = rec.begin(); it != rec.end(); ++it) {
    // Skipping the Store's keys lets a test compare the exact list of fields. With the default
    // json type the keys come out sorted, so expected lists are written in alphabetical order.
    if (!record_is_meta_key(it.key())) out.push_back(it.key());
  }
  return out;
}

// Bank A (pass mark 60) with A::sub inside it; single-best-answer questions
// whose right option is 0, m1..m4 in A and s1 in A::sub.
class QuizFinishTest : public ::testing::Test {
 protected:
  Store s;
  QuizSession session;
  QuizResult r;

  void SetUp() override {
    put(s, "banks", "bA", {{"name", "A"}, {"options", {{"pass_mark", 60}}}});
    put(s, "banks", "bAs", {{"name", "A::sub"}});
    for (const char* id : {"m1", "m2", "m3", "m4"}) mcq(id, "bA");
    mcq("s1", "bAs");
    session.options.bank_ids = {"bA"};
    session.started_ms = 1;
  }

  // Putting an id that SetUp already stored gives that question a new record; the first test uses
  // this to add tags.
  void mcq(const std::string& id, const std::string& bank, json tags = json::array()) {
    put(s, "questions", id,
        {{"type", "mcq"}, {"stem", "Q " + id}, {"options", {"a", "b", "c"}}, {"answer", 0}, {"bank_id", bank},
         {"tags", tags}});
  }

  // One item per id, answered with the choice given (-1: unanswered).
  void items(const std::vector<std::pair<std::string, int>>& answers, int conf = 0) {
    session.items.clear();
    for (const auto& [id, c] : answers) {
      QuizItem item;
      item.question_id = id;
      item.ms = 1500;
      // An unanswered item keeps its default answer, and the confidence given applies to every
      // answered item of the call.
      if (c >= 0) item.answer = choice(c, conf);
      session.items.push_back(item);
    }
  }

  // Valid only after a finish that stored something, as it follows the id in the latest result.
  const json& attempt() {
    const json* rec = store_get(s, "attempts", r.attempt_id);
    EXPECT_NE(rec, nullptr);
    // Static, so the reference returned on failure doesn't dangle. EXPECT is used above because
    // ASSERT can't be used in a function that returns a value.
    static const json none = json::object();
    return rec ? *rec : none;
  }
};

TEST_F(QuizFinishTest, ThreeRightOneUnanswered) {
  mcq("m1", "bA", {"cardio", "renal"});
  mcq("m2", "bA", {"cardio"});
  items({{"m1", 0}, {"m2", 0}, {"m3", -1}, {"m4", 0}});
  session.options.title = "Week 3";
  session.options.kind = "exam";
  session.options.full = true;
  quiz_finish(r, session, s, kToday);

  EXPECT_TRUE(session.finished);
  EXPECT_EQ(r.questions, 4);
  EXPECT_EQ(r.answered, 3);
  EXPECT_EQ(r.correct, 3);
  // An unanswered question counts as a mistake, though not as answered: 3 right of 4 gives 75
  // percent, over bank A's mark of 60.
  EXPECT_EQ(r.mistakes, Ids{"m3"});
  EXPECT_DOUBLE_EQ(r.pct, 75);
  EXPECT_EQ(r.pass_mark, 60);
  EXPECT_TRUE(r.passed);
  // A question counts in full under each of its tags: m1 adds to both topics, m2 to "cardio"
  // alone.
  EXPECT_EQ(r.topics["cardio"].count, 2);
  EXPECT_DOUBLE_EQ(r.topics["cardio"].total, 2);
  EXPECT_EQ(r.topics["renal"].count, 1);
  for (const QuizItem& item : session.items) EXPECT_TRUE(item.marked);

  const json& a = attempt();
  EXPECT_EQ(keys_of(a), (std::vector<std::string>{"at", "bank_id", "banks", "correct", "day", "full", "items",
                                                  "marking", "max", "mode", "ms", "pct", "points", "questions",
                                                  "score", "title", "total"}));
  EXPECT_EQ(a["bank_id"], "bA");
  EXPECT_EQ(a["banks"], json({"bA"}));
  EXPECT_EQ(a["title"], "Week 3");
  EXPECT_EQ(a["mode"], "exam");
  EXPECT_EQ(a["full"], true);
  EXPECT_EQ(a["score"], 3);
  EXPECT_EQ(a["total"], 4);
  EXPECT_EQ(a["pct"], 75.0);
  EXPECT_EQ(a["correct"], 3);
  EXPECT_EQ(a["questions"], 4);
  EXPECT_EQ(a["day"], kToday);
  EXPECT_EQ(a["marking"], marking_to_json(session.options.marking));
  ASSERT_EQ(a["items"].size(), 4u);
  // No "first" or "flag" here: those two keys are written only for a changed answer or a flagged
  // item.
  EXPECT_EQ(keys_of(a["items"][0]), (std::vector<std::string>{"f", "ms", "p", "q", "r"}));
  EXPECT_EQ(a["items"][2]["q"], "m3");
  EXPECT_EQ(a["items"][2]["r"], answer_to_json(StoredAnswer{}));
  EXPECT_EQ(a["items"][2]["f"], 0.0);
  EXPECT_EQ(a["items"][0]["ms"], 1500);

  for (const char* id : {"m1", "m2", "m4"}) EXPECT_NE(store_get(s, "qstate", id), nullptr) << id;
  // An unanswered question gets no learning state, even though it is listed as a mistake.
  EXPECT_EQ(store_get(s, "qstate", "m3"), nullptr);
}

// Points may go below zero, but score and percentage stop at 0: four wrong at 0.25 off give -1
// points and a score of 0. Certainty-based marking counts 3 as the most per question, so three
// right and one wrong when sure give 9 - 6 = 3 of 12, or 25 percent. When unsure, 2 + 2 - 2 = 2 of
// 9 is stored as 22.2.
TEST_F(QuizFinishTest, NegativeAndCertaintyBasedTotals) {
  struct Case {
    const char* name;
    MarkingOptions marking;
    std::vector<std::pair<std::string, int>> answers;
    int conf;
    double points, max;
    int score, total;
    double pct;
  } cases[] = {
      {"all wrong, 0.25 off", {true, 0.25, false}, {{"m1", 1}, {"m2", 2}, {"m3", 1}, {"m4", 1}}, 0, -1, 4, 0, 4, 0},
      {"unanswered loses nothing", {true, 0.25, false}, {{"m1", 1}, {"m2", -1}}, 0, -0.25, 2, 0, 2, 0},
      {"sure: right +3, wrong -6", {true, 0, true}, {{"m1", 0}, {"m2", 0}, {"m3", 0}, {"m4", 1}}, 3, 3, 12, 3, 12, 25},
      {"unsure: right +2, wrong -2", {true, 0, true}, {{"m1", 0}, {"m2", 0}, {"m3", 1}}, 2, 2, 9, 2, 9, 22.2},
  };
  for (const Case& c : cases) {
    session.options.marking = c.marking;
    items(c.answers, c.conf);
    quiz_finish(r, session, s, kToday);
    EXPECT_DOUBLE_EQ(r.points, c.points) << c.name;
    EXPECT_DOUBLE_EQ(r.max, c.max) << c.name;
    const json& a = attempt();
    EXPECT_EQ(a["points"], c.points) << c.name;
    EXPECT_EQ(a["max"], c.max) << c.name;
    EXPECT_EQ(a["score"], c.score) << c.name;
    EXPECT_EQ(a["total"], c.total) << c.name;
    EXPECT_EQ(a["pct"], c.pct) << c.name;
  }
}

// If all questions come from one bank, the attempt belongs to it. With several, it belongs to the
// bank asked for if there was exactly one, otherwise to none (""). The pass mark follows that
// choice: 60 from A, and 50 for A::sub, which sets none, or for no bank. "banks" lists where the
// questions live in each case.
TEST_F(QuizFinishTest, TheAttemptsBank) {
  struct Case {
    const char* name;
    Ids bank_ids;
    std::vector<std::pair<std::string, int>> answers;
    const char* bank_id;
    json banks;
    int pass_mark;
  } cases[] = {
      {"one bank", {}, {{"s1", 0}}, "bAs", {"bAs"}, 50},
      {"two banks, one asked for", {"bA"}, {{"m1", 0}, {"s1", 0}}, "bA", {"bA", "bAs"}, 60},
      {"two banks, none asked for", {}, {{"m1", 0}, {"s1", 0}}, "", {"bA", "bAs"}, 50},
      {"two banks, two asked for", {"bA", "bAs"}, {{"m1", 0}, {"s1", 0}}, "", {"bA", "bAs"}, 50},
  };
  for (const Case& c : cases) {
    session.options.bank_ids = c.bank_ids;
    items(c.answers);
    quiz_finish(r, session, s, kToday);
    EXPECT_EQ(attempt()["bank_id"], c.bank_id) << c.name;
    EXPECT_EQ(attempt()["banks"], c.banks) << c.name;
    EXPECT_EQ(r.pass_mark, c.pass_mark) << c.name;
  }
}

TEST_F(QuizFinishTest, DeletedQuestionsAreLeftOut) {
  items({{"m1", 1}, {"m2", 0}});
  // m1 was answered wrong, so counting it would show up as a second question, a mistake and a new
  // state.
  store_remove(s, "questions", "m1");
  quiz_finish(r, session, s, kToday);
  EXPECT_EQ(r.questions, 1);
  EXPECT_TRUE(r.mistakes.empty());
  EXPECT_EQ(attempt()["items"].size(), 1u);
  EXPECT_EQ(store_get(s, "qstate", "m1"), nullptr);

  // With every question gone nothing is stored.
  store_remove(s, "questions", "m2");
  // The result still holds the first finish's values, so this also checks that they are cleared.
  // The one attempt counted below is from that first finish.
  quiz_finish(r, session, s, kToday);
  EXPECT_EQ(r.questions, 0);
  EXPECT_TRUE(r.attempt_id.empty());
  EXPECT_EQ(r.pct, 0);
  EXPECT_EQ(store_count(s, "attempts"), 1);
  EXPECT_TRUE(session.finished);
}

TEST_F(QuizFinishTest, ChangedAnswersAndFlags) {
  // m1: right then wrong; m2: wrong then right; m3: wrong twice; m4 unchanged.
  items({{"m1", -1}, {"m2", -1}, {"m3", -1}, {"m4", -1}});
  // Option 0 is right, so the pairs read 0 to 2, 1 to 0, 1 to 2 and 0 to 0. The items start
  // unanswered, which makes the first call below set the first answer and the second call the
  // final one.
  const int firsts[] = {0, 1, 1, 0}, lasts[] = {2, 0, 2, 0};
  for (size_t i = 0; i < 4; ++i) {
    quiz_set_answer(session, i, choice(firsts[i]));
    quiz_set_answer(session, i, choice(lasts[i]));
  }
  session.items[1].flagged = true;
  session.items[2].flagged = true;
  json& m3 = *store_get(s, "questions", "m3");
  m3["flagged"] = true;
  // A marker value: had the finish written the flag again, the Store would have replaced this time
  // stamp.
  m3["updated_at"] = 5;
  quiz_finish(r, session, s, kToday);

  EXPECT_EQ(r.right_to_wrong, 1);
  EXPECT_EQ(r.wrong_to_right, 1);
  EXPECT_EQ(r.wrong_to_wrong, 1);
  const json& items_json = attempt()["items"];
  EXPECT_EQ(items_json[0]["first"], answer_to_json(choice(0)));
  EXPECT_EQ(items_json[0]["r"], answer_to_json(choice(2)));
  // Giving the same answer twice is no change, so no first answer is stored for m4.
  EXPECT_FALSE(items_json[3].contains("first"));
  EXPECT_EQ(items_json[1]["flag"], true);
  EXPECT_FALSE(items_json[0].contains("flag"));
  EXPECT_EQ((*store_get(s, "questions", "m2"))["flagged"], true);
  EXPECT_EQ((*store_get(s, "questions", "m3"))["updated_at"], 5);  // already flagged: not touched
}

TEST_F(QuizFinishTest, RoundingAndThePassMark) {
  // An ordering question of 7 items with the first in place: 1/7 of it.
  put(s, "questions", "o1",
      {{"type", "order"}, {"stem", "Order"}, {"items", {"1", "2", "3", "4", "5", "6", "7"}}, {"bank_id", "bA"}});
  items({{"o1", -1}});
  session.items[0].answer.answered = true;
  // Only the first slot holds its own index, so one of seven is in place: 1/7 = 0.142857, stored
  // with three decimals as 0.143.
  session.items[0].answer.choices = {0, 0, 0, 0, 0, 0, 0};
  quiz_finish(r, session, s, kToday);
  EXPECT_EQ(attempt()["items"][0]["f"], 0.143);
  EXPECT_EQ(attempt()["items"][0]["p"], 0.143);

  items({{"m1", 0}, {"m2", 0}, {"m3", 1}});
  quiz_finish(r, session, s, kToday);
  // Percentages keep one decimal: 2 of 3 is 66.666..., stored as 66.7.
  EXPECT_EQ(attempt()["pct"], 66.7);

  // One right and one wrong under a tiny negative mark, in bank A::sub (pass mark 50).
  mcq("s2", "bAs");
  session.options.bank_ids = {"bAs"};
  struct Case {
    double negative;
    bool passed;
  } cases[] = {{2e-12, true}, {2e-4, false}, {0, true}};
  // The score is (1 - negative) / 2. With 2e-12 it misses 50 percent by about 1e-10, which is
  // forgiven as rounding noise. With 2e-4 it is 49.99 and fails, although one decimal would show
  // 50.0, so the verdict must not use the rounded percentage.
  for (const Case& c : cases) {
    session.options.marking.negative = c.negative;
    items({{"s1", 0}, {"s2", 1}});
    quiz_finish(r, session, s, kToday);
    EXPECT_EQ(r.pass_mark, 50);
    EXPECT_EQ(r.passed, c.passed) << r.pct;
  }
}

}  // namespace
