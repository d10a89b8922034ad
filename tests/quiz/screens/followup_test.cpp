// New questions on a quiz's mistakes from the results page, against a fake
// AI service: the count asked for, the dialog aimed at the first mistake's
// quiz (or the screen's when that question is gone), and the failures.
#include <gtest/gtest.h>

#include <string>

#include "quiz/finish.h"
#include "quiz/screens/quiz_run.h"

#include "ai/fake_provider.h"
#include "quiz/screens/make_questions_fixture.h"
#include "support/quiz_fixture.h"

namespace {

constexpr const char* kButton = "New questions on what I missed";

// Builds the state a finished quiz leaves behind without playing one: finish() fills the session,
// the store and the result by hand, and ask() then presses the button and waits out the reply. The
// fake provider has to be set up with its answers before ask() runs.
class Followup : public MakeQuestionsScreen {
 protected:
  void SetUp() override {
    MakeQuestionsScreen::SetUp();
    // Two quizzes, so the test can tell which one the dialog aimed at: "c" holds the first
    // mistake, "b" is the one the screen is on.
    put(app_.store, "banks", "b", {{"name", "Bio"}});
    put(app_.store, "banks", "c", {{"name", "Chem"}});
  }
  // A finished quiz of `n` questions of bank "b", the first `wrong` of them
  // missed; the first question lives in bank "c".
  void finish(int n, int wrong) {
    // Items are appended below, so a second finish() in the same test would otherwise keep the
    // earlier quiz's items.
    st_.run_session = QuizSession{};
    for (int i = 0; i < n; ++i) {
      const std::string id = "q" + std::to_string(i);
      put(app_.store, "questions", id,
          {{"bank_id", i == 0 ? "c" : "b"}, {"type", "mcq"}, {"stem", "Stem " + id}, {"options", {"yes", "no"}},
           {"answer", 0}});
      QuizItem item;
      item.question_id = id;
      // With the options in stored order, choice(0) matches the stored answer 0 and choice(1)
      // misses it. finish(5, 3) therefore misses q0, q1 and q2 and gets q3 and q4 right.
      item.option_order = {0, 1};
      item.answer = choice(i < wrong ? 1 : 0);
      st_.run_session.items.push_back(item);
    }
    st_.page = kQuizResults;
    st_.bank_id = "b";
    st_.run_title = "Bio";
    st_.run_session.options.bank_ids = {"b"};
    st_.run_session.started_ms = time_now_ms() - 60000;
    quiz_finish(st_.run_result, st_.run_session, app_.store, app_.today);
  }
  // Draws until the reply has been taken from st_.followup, then returns the prompt of the latest
  // request, or "" when none reached the server. A second call in one test reads its own request,
  // since back() is the newest.
  std::string ask(FakeProvider& ai, json* body = nullptr) {
    press(kButton);
    EXPECT_TRUE(st_.followup.valid());
    draw_until([&] { return !st_.followup.valid(); });
    const std::vector<FakeRequest> seen = ai.requests();
    if (seen.empty()) return "";
    const json b = seen.back().parsed();
    if (body) *body = b;
    return json_get_string(b["messages"][0], "content");
  }
};

TEST_F(Followup, ThreeMistakesAskForThreeAndOpenTheCheckOnTheFirstMistakesQuiz) {
  FakeProvider ai;
  use_ai(ai.base());
  // The reply waits until the button has been seen disabled.
  std::promise<void> seen_disabled;
  // A plain future can't be copied, and the lambda below needs its own copy to wait on.
  std::shared_future<void> go = seen_disabled.get_future().share();
  // The wait has a limit, so the answer still goes out if the test never reaches set_value().
  ai.before_answer([go] { go.wait_for(std::chrono::seconds(10 * kTimeScale)); });
  ai.answer(200, server_says(three_questions()));
  finish(5, 3);
  ASSERT_EQ(st_.run_result.mistakes.size(), 3u);
  press(kButton);
  ASSERT_TRUE(st_.followup.valid());
  EXPECT_TRUE(shown("Writing questions..."));
  EXPECT_FALSE(shown(kButton));
  EXPECT_TRUE(quizui_is_busy(st_));
  seen_disabled.set_value();
  ASSERT_TRUE(draw_until([&] { return st_.check_open; }));
  EXPECT_FALSE(st_.followup.valid());
  // The screen's own st_.bank_id is "b", so "c" can only come from q0, the first mistake.
  EXPECT_EQ(st_.make_bank_id, "c");
  EXPECT_EQ(st_.check_batch.questions.size(), 3u);
  EXPECT_EQ(st_.check_ticks, (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_TRUE(shown("Untick anything wrong or unclear. Questions much like ones you have are skipped. Adding to: "
                    "Chem"));

  const std::vector<FakeRequest> seen = ai.requests();
  ASSERT_EQ(seen.size(), 1u);
  const json body = seen[0].parsed();
  EXPECT_EQ(body["system"], "You write accurate exam questions. Reply with JSON only.");
  EXPECT_EQ(body["max_tokens"], 6000);
  const std::string prompt = json_get_string(body["messages"][0], "content");
  // rfind from position 0 tests the start of the prompt only. The space after the 3 keeps a count
  // such as 30 from passing.
  EXPECT_EQ(prompt.rfind("A student got these questions wrong. Write 3 ", 0), 0u) << prompt.substr(0, 80);
  for (const char* stem : {"Stem q0", "Stem q1", "Stem q2"}) EXPECT_NE(prompt.find(stem), std::string::npos);
  EXPECT_EQ(prompt.find("Stem q3"), std::string::npos);
}

TEST_F(Followup, FourteenMistakesAskForTenAndAGoneQuestionAimsAtTheScreensQuiz) {
  FakeProvider ai;
  use_ai(ai.base());
  ai.answer(200, server_says(three_questions()));
  finish(14, 14);
  // Removed only after the result was built, so q0 still counts as a mistake but no longer tells
  // which quiz it was in.
  store_remove(app_.store, "questions", "q0");
  const std::string prompt = ask(ai);
  EXPECT_EQ(prompt.rfind("A student got these questions wrong. Write 10 ", 0), 0u) << prompt.substr(0, 80);
  // The limit of 10 is on the questions asked for: the last of the 14 mistakes is still in the
  // prompt.
  EXPECT_NE(prompt.find("Stem q13"), std::string::npos);
  ASSERT_TRUE(st_.check_open);
  EXPECT_EQ(st_.make_bank_id, "b");
  EXPECT_EQ(quizui_followup_count(14), 10);
  EXPECT_EQ(quizui_followup_count(3), 3);
}

TEST_F(Followup, FailuresShowTheirToastAndOpenNothing) {
  FakeProvider ai;
  use_ai(ai.base());
  // The answers are used in order, one for each ask(). This one is a successful reply with valid
  // JSON, but its only question has an empty stem, so nothing is left to check.
  ai.answer(200, server_says("{\"questions\": [{\"stem\": \"\"}]}"));
  ai.answer(401, R"({"error": "Sign in again."})");
  finish(2, 1);
  ask(ai);
  EXPECT_EQ(toasts(), Strings{"error: The AI reply had no usable questions."});
  ask(ai);
  EXPECT_EQ(toasts(), Strings{"error: AI request failed: The API key or token isn't accepted. Sign in again."});
  EXPECT_FALSE(st_.check_open);
  // Every answer right: no button, and a reply still waiting is taken.
  st_.followup = replied(AiReply{false, "", "Stopped."});
  finish(2, 0);
  EXPECT_FALSE(shown(kButton));
  EXPECT_EQ(toasts(), Strings{"error: AI request failed: Stopped."});
}

}  // namespace
