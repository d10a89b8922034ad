// Marking written answers: the verdict line, self-marks during a run and
// after it (the stored attempt and "qstate" follow), the AI's mark against a
// fake AI service (applied to the item it was asked for), the exam's
// self-marking pass, and an Arabic entry for every text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "quiz/finish.h"
#include "quiz/screens/quiz_run.h"
#include "ui/rtl_hooks.h"

#include "ai/fake_provider.h"
#include "support/quiz_fixture.h"
#include "support/rtl_hooks_reset.h"
#include "support/store_fixture.h"
#include "support/quiz_screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(AnswerFeedbackTexts, Verdict) {
  struct Row {
    double fraction;
    bool correct;
    bool answered;
    const char* text;
  };
  const Row rows[] = {
      {1, true, true, "Correct!"},
      {0.667, false, true, "Partly right (67%)"},
      {0.125, false, true, "Partly right (13%)"},  // half away from zero
      {0.004, false, true, "Partly right (0%)"},
      {0, false, true, "Not quite"},
      {0, false, false, "Not answered"},
  };
  for (const Row& r : rows) {
    AnswerMark m;
    m.fraction = r.fraction;
    m.correct = r.correct;
    EXPECT_EQ(quizui_verdict_text(m, r.answered), r.text) << r.fraction;
  }
}

// Bank "b" with a short-answer question "s" (a model answer, so a typed
// answer that misses it waits for a self-mark) and a single-best-answer
// question "m" whose right option is 0.
class AnswerFeedback : public QuizScreenFixture {
 protected:
  ImVec2 last_min_, last_max_;

  void SetUp() override {
    QuizScreenFixture::SetUp();
    put(app_.store, "banks", "b", {{"name", "Bank"}});
    put(app_.store, "questions", "s",
        {{"bank_id", "b"}, {"type", "short"}, {"stem", "What does ATP store?"}, {"model", "Energy"}});
    put(app_.store, "questions", "m",
        {{"bank_id", "b"}, {"type", "mcq"}, {"stem", "Pick"}, {"options", {"a", "b", "c"}}, {"answer", 0}});
    st_.run_serial = 7;
  }
  // A run of the given questions in this order; each "s" answered "ATP",
  // each "m" with option 1; checked (marked) as the run page does.
  void run(const Strings& ids, bool exam = false) {
    st_.run_session = QuizSession{};
    st_.run_session.options.exam = exam;
    st_.run_session.options.bank_ids = {"b"};
    st_.run_session.started_ms = time_now_ms();
    for (const std::string& id : ids) {
      QuizItem item;
      item.question_id = id;
      item.option_order = {0, 1, 2};
      StoredAnswer a;
      a.answered = true;
      if (id == "s") {
        a.texts = {"ATP"};
      } else {
        a.choice = 1;
      }
      item.answer = a;
      item.first_answer = a;
      st_.run_session.items.push_back(item);
    }
    for (size_t i = 0; i < ids.size(); ++i) quiz_mark_item(st_.run_session, app_.store, i);
    st_.run_index = 0;
    st_.run_answer = st_.run_session.items[0].answer;
    st_.run_loaded = true;
    st_.run_checked = true;
  }
  QuizItem& item(size_t i) { return st_.run_session.items[i]; }
  // One frame of the feedback of the shown item; the last item's rectangle is kept.
  void draw() {
    frame([&] {
      const QuizItem& shown = item(st_.run_index);
      const Question q = quiz_item_question(st_.run_session, app_.store, st_.run_index);
      quizui_answer_feedback(app_, st_, app_.store, q, shown);
      last_min_ = ImGui::GetItemRectMin();
      last_max_ = ImGui::GetItemRectMax();
    });
  }
  // Draws the waiting item's controls and clicks the last one, "Let the AI mark it".
  void ask_the_ai() {
    draw();
    click(ImVec2((last_min_.x + last_max_.x) / 2, (last_min_.y + last_max_.y) / 2), [&] {
      const Question q = quiz_item_question(st_.run_session, app_.store, st_.run_index);
      quizui_answer_feedback(app_, st_, app_.store, q, item(st_.run_index));
    });
    ASSERT_TRUE(st_.run_marking_job.valid());
  }
  // Waits for the AI's reply and takes it, as a frame would.
  void take_reply() {
    ASSERT_TRUE(wait_until([&] {
      return st_.run_marking_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    quizui_poll_ai_mark(app_, st_);
    EXPECT_FALSE(st_.run_marking_job.valid());
  }
  void use_ai(const FakeProvider& ai) {
    app_.settings.ai_provider = 0;
    app_.settings.server_url = ai.base();
    app_.settings.token = "made-up-token-42";
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
};

TEST_F(AnswerFeedback, SelfMarkDuringARunMarksAgainWithoutCountingAsAChange) {
  run({"s", "m"});
  ASSERT_TRUE(item(0).mark.needs_self_mark);
  quizui_apply_self_mark(app_, st_, app_.store, 0, 1);
  EXPECT_EQ(item(0).answer.self, 1);
  EXPECT_TRUE(item(0).mark.correct);
  EXPECT_FALSE(item(0).changed);
  // The shown working answer follows, so moving on keeps the mark.
  EXPECT_EQ(st_.run_answer.self, 1);
  EXPECT_TRUE(store_list(app_.store, "attempts").empty());

  quizui_apply_self_mark(app_, st_, app_.store, 0, 0);
  EXPECT_EQ(item(0).answer.self, 0);
  EXPECT_FALSE(item(0).mark.correct);
  EXPECT_FALSE(item(0).changed);
  // Another item than the shown one leaves the working answer alone.
  run({"m", "s"});
  quizui_apply_self_mark(app_, st_, app_.store, 1, 1);
  EXPECT_EQ(st_.run_answer.self, -1);
  EXPECT_EQ(item(1).answer.self, 1);
}

TEST_F(AnswerFeedback, SelfMarkAfterTheRunUpdatesTheStoredAttempt) {
  // The same run self-marked before finishing, for comparison.
  run({"s", "m"});
  quizui_apply_self_mark(app_, st_, app_.store, 0, 1);
  QuizResult before;
  quiz_finish(before, st_.run_session, app_.store, app_.today);
  const json want = *store_get(app_.store, "attempts", before.attempt_id);
  const json qstate_after_one = *store_get(app_.store, "qstate", "s");
  store_remove(app_.store, "qstate", "s");

  // Finished with the short answer waiting, then self-marked in the review.
  run({"s", "m"});
  quiz_finish(st_.run_result, st_.run_session, app_.store, app_.today);
  ASSERT_TRUE(item(0).mark.needs_self_mark);
  EXPECT_EQ(st_.run_result.correct, 0);
  EXPECT_EQ(st_.run_result.mistakes, (Strings{"s", "m"}));
  quizui_apply_self_mark(app_, st_, app_.store, 0, 1);

  const json& got = *store_get(app_.store, "attempts", st_.run_result.attempt_id);
  for (const char* key : {"items", "score", "points", "pct", "correct", "total", "max", "questions"})
    EXPECT_EQ(got[key], want[key]) << key;
  EXPECT_EQ(got["items"][0]["r"]["self"], 1);
  EXPECT_EQ(got["items"][0]["f"], 1.0);
  EXPECT_EQ(st_.run_result.correct, 1);
  EXPECT_EQ(st_.run_result.mistakes, Strings{"m"});
  EXPECT_DOUBLE_EQ(st_.run_result.pct, before.pct);
  EXPECT_EQ(st_.run_result.passed, before.passed);
  // "qstate" took the new mark as one more answer.
  const json& qs = *store_get(app_.store, "qstate", "s");
  EXPECT_EQ(qs["reps"], 2);
  EXPECT_EQ(qs["last_ok"], true);
  EXPECT_EQ(qstate_after_one["last_ok"], true);

  // A question deleted since: nothing changes.
  store_remove(app_.store, "questions", "s");
  quizui_apply_self_mark(app_, st_, app_.store, 0, 0);
  EXPECT_EQ(item(0).answer.self, 1);
  EXPECT_EQ(store_get(app_.store, "attempts", st_.run_result.attempt_id)->at("correct"), 1);
}

TEST_F(AnswerFeedback, TheAiMarksTheItemAskedFor) {
  FakeProvider ai;
  use_ai(ai);
  ai.answer(200, R"({"text": "Here: {\"score\": 0.85, \"feedback\": \"Good.\"}"})");
  ai.answer(200, R"({"text": "{\"score\": 0.49, \"feedback\": \"Missing energy.\"}"})");
  run({"s", "s", "m"});
  ask_the_ai();
  take_reply();
  EXPECT_EQ(st_.run_message, "AI: 100% - Good.");
  EXPECT_EQ(item(0).answer.self, 1);
  EXPECT_TRUE(item(0).mark.correct);
  // The request: the marking system text, the prompt with the typed text, 2000 tokens.
  const std::vector<FakeRequest> seen = ai.requests();
  ASSERT_EQ(seen.size(), 1u);
  const json body = seen[0].parsed();
  EXPECT_EQ(body["system"], "You mark students' answers fairly. Reply with JSON only.");
  EXPECT_EQ(body["max_tokens"], 2000);
  const std::string prompt = body["messages"][0]["content"];
  EXPECT_NE(prompt.find("Question: What does ATP store?\nModel answer: Energy\nStudent's answer: ATP\n"),
            std::string::npos);

  // Asked on item 1, the run moves to item 2 before the reply lands.
  st_.run_message.clear();
  st_.run_index = 1;
  ask_the_ai();
  EXPECT_EQ(st_.run_marking_index, 1u);
  EXPECT_EQ(st_.run_marking_serial, 7u);
  const StoredAnswer third = item(2).answer;
  st_.run_index = 2;
  st_.run_answer = third;
  take_reply();
  EXPECT_EQ(item(1).answer.self, 0);
  EXPECT_FALSE(item(1).mark.needs_self_mark && item(1).answer.self < 0);
  EXPECT_EQ(answer_to_json(item(2).answer), answer_to_json(third));
  EXPECT_EQ(st_.run_answer.self, -1);
  EXPECT_EQ(st_.run_message, "");
  EXPECT_EQ(toasts(), Strings{});
}

TEST_F(AnswerFeedback, AnUnreadableOrFailedMarkLeavesTheItemWaiting) {
  FakeProvider ai;
  use_ai(ai);
  ai.answer(200, R"({"text": "{\"score\": \"high\"}"})");
  ai.answer(401, R"({"error": "Sign in again."})");
  run({"s"});
  ask_the_ai();
  take_reply();
  ask_the_ai();
  take_reply();
  EXPECT_EQ(toasts(), (Strings{"error: The AI's mark couldn't be read.",
                               "error: AI request failed: The API key or token isn't accepted. Sign in again."}));
  EXPECT_EQ(item(0).answer.self, -1);
  EXPECT_TRUE(item(0).mark.needs_self_mark);
  EXPECT_EQ(st_.run_message, "");
}

TEST_F(AnswerFeedback, AMarkForARunNoLongerShownIsDropped) {
  FakeProvider ai;
  use_ai(ai);
  ai.answer(200, R"({"text": "{\"score\": 1, \"feedback\": \"Fine.\"}"})");
  run({"s"});
  ask_the_ai();
  st_.run_serial = 8;  // a new run started
  run({"s"});
  take_reply();
  EXPECT_EQ(item(0).answer.self, -1);
  EXPECT_EQ(st_.run_message, "");
  EXPECT_EQ(toasts(), Strings{});
}

TEST_F(AnswerFeedback, ExamSelfMarkingPassGoesThroughTheWaitingItemsThenFinishes) {
  run({"m", "s", "m", "m", "s"}, true);
  st_.run_index = 4;
  st_.run_self_marking = true;
  st_.run_self_index = 0;
  st_.page = kQuizRun;
  st_.run_message = "left from before";
  frame([&] { quizui_self_marking_page(app_, st_); });
  EXPECT_EQ(st_.run_self_index, 1u);  // question 2
  EXPECT_EQ(st_.run_message, "");
  quizui_apply_self_mark(app_, st_, app_.store, 1, 1);
  frame([&] { quizui_self_marking_page(app_, st_); });
  EXPECT_EQ(st_.run_self_index, 4u);  // question 5
  EXPECT_EQ(st_.run_index, 4u);       // put back after the controls
  quizui_apply_self_mark(app_, st_, app_.store, 4, 0);
  frame([&] { quizui_self_marking_page(app_, st_); });
  EXPECT_FALSE(st_.run_self_marking);
  EXPECT_EQ(st_.page, kQuizResults);
  EXPECT_TRUE(st_.run_session.finished);
  EXPECT_EQ(st_.run_result.correct, 1);
  ASSERT_NE(store_get(app_.store, "attempts", st_.run_result.attempt_id), nullptr);
}

// Every text of the feedback, the self-marking controls and page has an
// Arabic entry; the question's own texts and the UI library's hidden
// fallback window stay.
TEST_F(AnswerFeedback, EveryTextHasAnArabicEntry) {
  put(app_.store, "questions", "m",
      {{"bank_id", "b"}, {"type", "multi"}, {"stem", "Pick"}, {"options", {"a", "b", "c"}}, {"answers", {0, 2}},
       {"option_expl", {"because", "", ""}}, {"explanation", "why so"}, {"source", "book"}});
  put(app_.store, "questions", "n",
      {{"bank_id", "b"}, {"type", "numeric"}, {"stem", "N"}, {"value", 5}, {"unit", "kg"}});
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  run({"s", "m", "n", "s"}, true);
  item(2).answer.texts = {"5 g"};
  quiz_mark_item(st_.run_session, app_.store, 2);
  item(3).answer.answered = false;
  quiz_mark_item(st_.run_session, app_.store, 3);
  st_.run_message = "AI: 40% - Partly.";
  for (size_t i = 0; i < 4; ++i) {
    st_.run_index = i;
    draw();
  }
  st_.run_marking_job = std::promise<AiReply>().get_future();  // pending: "Marking..."
  st_.run_index = 0;
  draw();
  st_.run_marking_job = {};
  st_.run_self_marking = true;
  st_.run_self_index = 0;
  frame([&] { quizui_self_marking_page(app_, st_); });
  const Strings kept = {"Debug", "Energy", "ATP", "What does ATP store?", "because", "why so", "book", "a) a",
                        "b) b",   "c) c", "5 kg", "Partly.", "A)", "B)", "C)"};
  Strings left;
  for (const std::string& m : tr_take_misses()) {
    if (std::find(kept.begin(), kept.end(), m) == kept.end()) left.push_back(m);
  }
  EXPECT_EQ(left, Strings{});
}

}  // namespace
