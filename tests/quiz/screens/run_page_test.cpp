// The quiz run page drawn headless: the working answer and the time kept per
// question, both clocks, the hand-in and its confirmation, Stop and Leave,
// Enter in practice mode, the palette, the toolbar's actions and the page's
// Arabic texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "quiz/screens/quiz_run.h"
#include "support/quiz_fixture.h"
#include "support/rtl_hooks_reset.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/quiz_screen_fixture.h"
#include "support/ui_fixture.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

constexpr const char* kTooSlow = "error: Too slow for that one - it counts as not answered.";
constexpr const char* kTimeUp = "Time's up - your answers are handed in.";

StoredAnswer typed(const std::string& text) {
  StoredAnswer a;
  a.answered = true;
  a.texts = {text};
  return a;
}

class RunPage : public QuizScreenFixture {
 protected:

  void SetUp() override {
    QuizScreenFixture::SetUp();
    put(app_.store, "banks", "b", {{"name", "Bank"}});
    for (const char* id : {"q1", "q2", "q3"}) question(app_.store, id);
    put(app_.store, "questions", "s1",
        {{"bank_id", "b"}, {"type", "short"}, {"stem", "Which organ pumps blood?"}, {"model", "The heart"}});
  }
  static void question(Store& s, const std::string& id) {
    put(s, "questions", id,
        {{"bank_id", "b"}, {"type", "mcq"}, {"stem", "Q " + id}, {"options", {"a", "b", "c"}}, {"answer", 0}});
  }
  // A run of the questions in this order, from the App's store or the run's own.
  void start(QuizOptions o, Strings ids = {"q1", "q2", "q3"}, bool server = false) {
    o.bank_ids = {"b"};
    o.question_ids = ids;
    o.shuffle = false;
    o.shuffle_options = false;
    st_.run_server_exam = server;
    if (server) {
      for (const std::string& id : ids) question(st_.run_store, id);
      st_.run_exam_code = "EX1";
    }
    ASSERT_TRUE(quiz_start(st_.run_session, server ? st_.run_store : app_.store, o, app_.today));
    st_.bank_id = "b";
    st_.run_title = "Bank";
    st_.run_index = 0;
    st_.run_loaded = st_.run_checked = st_.run_time_up = st_.run_self_marking = false;
    st_.page = kQuizRun;
  }
  static QuizOptions exam() {
    QuizOptions o;
    o.exam = true;
    return o;
  }
  QuizItem& item(size_t i) { return st_.run_session.items[i]; }
  void draw() {
    frame([&] { quizui_draw(app_, st_); }, 880);
  }
  void key(ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    draw();
    ImGui::GetIO().AddKeyEvent(k, false);
    draw();
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  int64_t attempts() { return store_count(app_.store, "attempts"); }
};

// 20 s each: left after 15 s and shown again, 5 s are left; at 0 the answer
// kept from the first visit is replaced by a blank and the next one follows;
// on the last question the quiz is handed in.
TEST_F(RunPage, QuestionClockCountsEveryVisit) {
  QuizOptions o;
  o.seconds_each = 20;
  start(o);
  quiz_set_answer(st_.run_session, 0, choice(1));
  draw();
  EXPECT_EQ(st_.run_answer.choice, 1);  // the kept answer is the working copy
  st_.run_shown_at -= 15000;
  quizui_run_go_to(st_, 1);
  EXPECT_GE(item(0).ms, 15000);
  EXPECT_LT(item(0).ms, 17000);
  EXPECT_EQ(item(0).answer.choice, 1);

  quizui_run_go_to(st_, 0);
  draw();
  EXPECT_EQ(quizui_question_seconds_left(st_, time_now_ms()), 5);
  EXPECT_EQ(toasts(), Strings{});
  st_.run_shown_at -= 5000;
  draw();
  EXPECT_EQ(toasts(), Strings{kTooSlow});
  EXPECT_EQ(st_.run_index, 1u);
  EXPECT_FALSE(item(0).answer.answered);
  EXPECT_EQ(st_.page, kQuizRun);

  quizui_run_go_to(st_, 2);
  draw();
  st_.run_shown_at -= 20000;
  draw();
  EXPECT_EQ(toasts(), (Strings{kTooSlow, kTooSlow}));
  EXPECT_TRUE(st_.run_session.finished);
  EXPECT_EQ(st_.page, kQuizResults);
  EXPECT_EQ(attempts(), 1);
}

TEST_F(RunPage, HandInConfirmationCountsTheUnanswered) {
  start(exam());
  quiz_set_answer(st_.run_session, 0, choice(0));
  quiz_set_answer(st_.run_session, 1, choice(1));
  quizui_run_go_to(st_, 2);
  draw();
  st_.run_hand_in = true;
  draw();
  EXPECT_EQ(st_.run_message, "Hand in with 1 unanswered?");
  EXPECT_FALSE(st_.run_hand_in);
  // The working answer of the shown question counts once kept.
  st_.run_answer = choice(2);
  st_.run_hand_in = true;
  draw();
  EXPECT_EQ(st_.run_message, "Hand in your answers?");
  EXPECT_EQ(item(2).answer.choice, 2);
  EXPECT_EQ(st_.page, kQuizRun);  // waits for the confirmation
  EXPECT_FALSE(st_.run_session.finished);
}

// A local exam hands in to the self-marking pass when a written answer waits
// for the student's mark, else straight to the results.
TEST_F(RunPage, LocalExamHandIn) {
  struct Case {
    const char* written;  // the short answer; null: left blank
    bool self_marking;
  };
  for (const Case& c : {Case{"The kidney", true}, {"the heart", false}, {nullptr, false}}) {
    SCOPED_TRACE(c.written ? c.written : "(blank)");
    start(exam(), {"q1", "s1", "q2"});
    st_.review_index = 3;
    quiz_set_answer(st_.run_session, 0, choice(0));
    if (c.written) quiz_set_answer(st_.run_session, 1, typed(c.written));
    quizui_hand_in(app_, st_);
    EXPECT_EQ(st_.run_self_marking, c.self_marking);
    if (c.self_marking) {
      EXPECT_EQ(st_.run_self_index, 1u);
      EXPECT_EQ(st_.page, kQuizRun);
      EXPECT_FALSE(st_.run_session.finished);
    } else {
      EXPECT_EQ(st_.page, kQuizResults);
      EXPECT_TRUE(st_.run_session.finished);
      EXPECT_EQ(st_.review_index, -1);
      EXPECT_EQ(st_.run_result.answered, c.written ? 2 : 1);
    }
  }
}

// Stop with nothing answered goes back without storing an attempt and leaves
// no unfinished run; with one answer it finishes the quiz.
TEST_F(RunPage, PracticeStop) {
  struct Case {
    const char* bank;
    bool answer;
    int32_t page;
    int64_t attempts;
  };
  for (const Case& c : {Case{"b", false, kQuizBankPage, 0}, {"", false, kQuizBankList, 0}, {"b", true, kQuizResults, 1}}) {
    SCOPED_TRACE(std::string(c.bank) + (c.answer ? " answered" : " nothing"));
    start({});
    st_.bank_id = c.bank;
    const int64_t before = attempts();
    draw();
    if (c.answer) st_.run_answer = choice(0);
    key(ImGuiKey_Escape);
    EXPECT_EQ(st_.page, c.page);
    EXPECT_EQ(attempts() - before, c.attempts);
    EXPECT_FALSE(quizui_run_unfinished(st_));
    if (c.answer) {
      EXPECT_EQ(st_.run_result.answered, 1);
      EXPECT_EQ(st_.run_result.questions, 3);
    }
  }
}

TEST_F(RunPage, ExamLeaveAsksFirstThenDropsTheRun) {
  start(exam());
  draw();
  key(ImGuiKey_Escape);  // asks only
  EXPECT_EQ(st_.page, kQuizRun);
  EXPECT_TRUE(quizui_run_unfinished(st_));
  quizui_run_leave(app_, st_);
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_FALSE(quizui_run_unfinished(st_));
  start(exam(), {"q1"}, true);
  quizui_run_leave(app_, st_);
  EXPECT_EQ(st_.page, kQuizExams);
  EXPECT_EQ(attempts(), 0);
}

// The whole quiz's time runs out: one notice and one hand-in, in practice
// mode too; a server hand-in that can't go keeps the run and its buttons
// without handing in again every frame.
TEST_F(RunPage, TimeUpHandsInOnce) {
  struct Case {
    bool server;
    bool is_exam;
  };
  for (const Case& c : {Case{false, false}, {true, true}}) {
    SCOPED_TRACE(c.server ? "server exam" : "local practice");
    app_.toasts.items.clear();
    QuizOptions o = exam();
    o.exam = c.is_exam;
    o.time_limit = 60;
    start(o, {"q1", "q2", "q3"}, c.server);
    st_.run_session.started_ms -= 61000;
    for (int i = 0; i < 3; ++i) draw();
    const Strings t = toasts();
    EXPECT_EQ(std::count(t.begin(), t.end(), kTimeUp), 1);
    EXPECT_TRUE(st_.run_time_up);
    EXPECT_EQ(st_.page, c.server ? kQuizRun : kQuizResults);
    EXPECT_EQ(st_.run_session.finished, !c.server);
    if (c.server) {
      st_.run_hand_in = true;  // "Hand in now" still asks
      draw();
      EXPECT_EQ(st_.run_message, "Hand in with 3 unanswered?");
    }
  }
}

// Enter checks an answered question and then moves on; certainty-based
// marking takes an answer without a confidence as a guess.
TEST_F(RunPage, EnterChecksThenMovesOn) {
  QuizOptions o;
  o.confidence = true;
  o.marking.cbm = true;
  start(o);
  draw();
  key(ImGuiKey_Enter);  // nothing answered
  EXPECT_FALSE(st_.run_checked);
  st_.run_answer = choice(0);
  key(ImGuiKey_Enter);
  EXPECT_TRUE(st_.run_checked);
  EXPECT_EQ(item(0).answer.conf, 1);
  EXPECT_TRUE(item(0).marked);
  EXPECT_DOUBLE_EQ(item(0).mark.points, 1);
  key(ImGuiKey_Enter);
  EXPECT_EQ(st_.run_index, 1u);
  EXPECT_FALSE(st_.run_checked);
}

// A written answer waiting for its self-mark holds Enter; the mark given in
// the feedback block survives the move to the next question.
TEST_F(RunPage, SelfMarkHoldsNextAndIsKept) {
  start({}, {"s1", "q1"});
  draw();
  st_.run_answer = typed("The kidney");
  key(ImGuiKey_Enter);
  ASSERT_TRUE(st_.run_checked);
  EXPECT_TRUE(item(0).mark.needs_self_mark);
  key(ImGuiKey_Enter);
  EXPECT_EQ(st_.run_index, 0u);
  // "Yes", as the feedback block writes it.
  StoredAnswer yes = item(0).answer;
  yes.self = 1;
  quiz_set_answer(st_.run_session, 0, yes);
  quiz_mark_item(st_.run_session, app_.store, 0);
  key(ImGuiKey_Enter);
  EXPECT_EQ(st_.run_index, 1u);
  EXPECT_EQ(item(0).answer.self, 1);
  EXPECT_TRUE(item(0).mark.correct);
}

TEST_F(RunPage, PaletteGoesOnlyToAnotherQuestion) {
  start(exam());
  struct Case {
    size_t current;
    int button;
    int32_t result;
  };
  for (const Case& c : {Case{0, 0, -1}, {1, 0, 0}, {0, 2, 2}}) {
    ImVec2 origin;
    float step = 0;
    frame([&] {
      origin = ImGui::GetCursorScreenPos();
      step = 1.15f * ImGui::GetFrameHeight() + ui_em(0.25f);
    });
    int32_t got = -1;
    const ImVec2 at(origin.x + step * static_cast<float>(c.button) + 4, origin.y + 4);
    click(at, [&] {
      const int32_t r = quizui_run_palette(st_, c.current);
      if (r >= 0) got = r;
    });
    EXPECT_EQ(got, c.result) << "current " << c.current << ", button " << c.button;
  }
}

TEST_F(RunPage, ToolbarActions) {
  start({});
  draw();
  // A card made once; the second time the same toast and no new card.
  quizui_run_make_card(app_, st_);
  quizui_run_make_card(app_, st_);
  EXPECT_EQ(store_count(app_.store, "cardnotes"), 1);
  EXPECT_EQ(toasts(), Strings(2, "Added to the deck \"Quiz mistakes\"."));

  quizui_run_toggle_flag(st_, app_.store);
  EXPECT_TRUE(item(0).flagged);
  EXPECT_TRUE(json_get_bool(*store_get(app_.store, "questions", "q1"), "flagged", false));
  quizui_run_toggle_flag(st_, app_.store);
  EXPECT_FALSE(json_get_bool(*store_get(app_.store, "questions", "q1"), "flagged", true));

  struct Case {
    const char* id;
    const char* text;
    bool saved;
    const char* left;  // the text afterwards
  };
  for (const Case& c : {Case{"q1", "  \t", false, "  \t"}, {"gone", "typo", false, "typo"},
                        {"q1", "  Two right options ", true, ""}}) {
    std::string text = c.text;
    EXPECT_EQ(quizui_run_save_report(app_.store, c.id, text), c.saved) << c.id << " " << c.text;
    EXPECT_EQ(text, c.left);
  }
  EXPECT_EQ(json_get_string(*store_get(app_.store, "questions", "q1"), "report"), "Two right options");
}

// Every text the page draws has its Arabic entry: an exam with both clocks,
// then a checked practice answer with certainty-based marking.
TEST_F(RunPage, EveryTextHasAnArabicEntry) {
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  QuizOptions o = exam();
  o.time_limit = 600;
  o.seconds_each = 60;
  o.confidence = true;
  start(o);
  draw();
  draw();
  o = QuizOptions{};
  o.confidence = true;
  o.marking.cbm = true;
  start(o);
  draw();
  st_.run_answer = choice(0);
  draw();
  key(ImGuiKey_Enter);
  ASSERT_TRUE(st_.run_checked);
  // Student text (the stems and options "a", "b", "c"), the option letters
  // and the UI library's hidden fallback window stay as they are.
  Strings misses;
  for (const std::string& m : tr_take_misses())
    if (!std::regex_match(m, std::regex("Q q[0-9]|Bank|Debug|[A-Za-z]"))) misses.push_back(m);
  EXPECT_EQ(misses, Strings{});
}

// A heavy student's whole bank as one exam: the palette draws only the rows
// in view, so a frame stays cheap.
TEST_F(RunPage, LongExamFrameIsCheap) {
  Strings ids;
  for (int i = 0; i < 20000; ++i) {
    ids.push_back("h" + std::to_string(i));
    question(app_.store, ids.back());
  }
  start(exam(), ids);
  quizui_run_go_to(st_, 10000);
  draw();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) frame([&] { quizui_run_page(app_, st_); }, 880);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10;
  EXPECT_LT(ms, 3.0 * kTimeScale);  // about 0.6 ms; every number drawn costs 8
}

}  // namespace

namespace {

// A clock on show asks for one frame as its second ends and keeps the screen
// from counting as busy; without a clock the page asks for no frame at all.
TEST_F(RunPage, ClockAsksForAFrameEachSecondOnly) {
  app_.app_time = 100;
  start(exam());
  app_.frame_due = 0;
  draw();
  EXPECT_EQ(app_.frame_due, 0);

  QuizOptions timed = exam();
  timed.time_limit = 600;
  start(timed);
  app_.frame_due = 0;
  draw();
  EXPECT_GT(app_.frame_due, 100);
  EXPECT_LE(app_.frame_due, 101.01);
  EXPECT_FALSE(quizui_is_busy(st_));
}

}  // namespace
