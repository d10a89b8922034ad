// The quiz start page: the options of each form and mode with their clamps,
// starting a run (and not starting one), the entry points for other screens
// and their question before replacing an unfinished run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "quiz/banks.h"
#include "quiz/screens/quiz_run.h"
#include "ui/widgets.h"

#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/quiz_screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class StartPageTest : public QuizScreenFixture {
 protected:
  void bank(const std::string& id, const std::string& name, json options = json::object()) {
    put(app_.store, "banks", id, {{"name", name}, {"options", options}});
  }
  // n questions "<bank>-<i>", the first `tagged` of them with the tag "heart".
  void questions(const std::string& bank_id, int n, int tagged = 0) {
    for (int i = 0; i < n; ++i) {
      json q = {{"bank_id", bank_id}, {"type", "mcq"}, {"stem", "Q" + std::to_string(i)},
                {"options", {"a", "b", "c"}}, {"answer", 0}};
      if (i < tagged) q["tags"] = {"heart"};
      put(app_.store, "questions", bank_id + "-" + std::to_string(i), q);
    }
  }
  QuizStartBank start_bank(const std::string& id) {
    quizui_refresh_counts(app_, st_);
    st_.start_bank = id;
    return quizui_start_bank(app_, st_);
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  void draw() {
    frame([&] { quizui_draw(app_, st_); }, 880);
  }
  void escape() {
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    draw();
  }
  // Clicks the confirm button, the first of the bottom row of the popup.
  void confirm(const char* popup) {
    draw();
    draw();  // an auto-sized popup takes its size and place in its second frame
    ImGuiWindow* w = ImGui::FindWindowByName(popup);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Active);
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    const ImVec2 at(w->Pos.x + pad.x + 10, w->Pos.y + w->Size.y - pad.y - ImGui::GetFrameHeight() / 2);
    click(at, [&] { quizui_draw(app_, st_); }, 880);
  }
};

TEST_F(StartPageTest, PracticeAndExamCountsAreHeld) {
  bank("b", "Bank");
  questions("b", 12);
  const QuizStartBank b = start_bank("b");
  ASSERT_EQ(b.counts.questions, 12);
  struct Case {
    int32_t mode, count, minutes;
    int32_t held_count, held_minutes, time_limit;
    bool full;
  };
  for (const Case& c : {Case{0, 30, 90, 12, 90, 0, true}, {0, -3, 0, 0, 0, 0, true}, {0, 5, 0, 5, 0, 0, false},
                        {1, 12, 2000, 12, 1440, 86400, true}, {1, 4, -2, 4, 0, 0, false}}) {
    st_.start_mode = c.mode;
    st_.start_count = c.count;
    st_.start_minutes = c.minutes;
    quizui_start_hold(st_, quizui_start_available(st_, b));
    EXPECT_EQ(st_.start_count, c.held_count) << c.mode << " " << c.count;
    EXPECT_EQ(st_.start_minutes, c.held_minutes) << c.mode << " " << c.minutes;
    const QuizOptions o = quizui_full_form_options(st_, b);
    EXPECT_EQ(o.kind, c.mode == 1 ? "exam" : "practice");
    EXPECT_EQ(o.exam, c.mode == 1);
    EXPECT_EQ(o.count, c.held_count);
    EXPECT_EQ(o.full, c.full) << c.count;
    EXPECT_EQ(o.time_limit, c.time_limit);
    EXPECT_EQ(o.bank_ids, Strings{"b"});
    EXPECT_EQ(o.title, "Bank");
  }
}

TEST_F(StartPageTest, QuickForm) {
  bank("b", "Bank");
  bank("t", "Timed", {{"exam_minutes", 30}});
  questions("b", 12, 3);
  questions("t", 12);
  QuizStartBank b = start_bank("b");
  st_.start_exam = true;
  struct Case {
    int32_t count;
    int32_t sent;
    const char* label;
    bool full;
  };
  for (const Case& c : {Case{20, 20, "Start 12 questions", true}, {0, 0, "Start 12 questions", true},
                        {10, 10, "Start 10 questions", false}}) {
    st_.start_count = c.count;
    const QuizOptions o = quizui_quick_form_options(st_, b);
    EXPECT_EQ(quizui_quick_start_label(st_, b), c.label);
    EXPECT_EQ(o.count, c.sent);
    EXPECT_EQ(o.full, c.full) << c.count;
    EXPECT_EQ(o.kind, "exam");
    EXPECT_EQ(o.time_limit, c.count == 10 ? 900 : 1080);  // 90 s a question without bank minutes
  }
  // A topic: "Start", and not a full test.
  st_.start_count = 0;
  st_.start_topics = {"heart"};
  EXPECT_EQ(quizui_quick_start_label(st_, b), "Start");
  EXPECT_FALSE(quizui_quick_form_options(st_, b).full);
  EXPECT_EQ(quizui_quick_form_options(st_, b).tags, Strings{"heart"});
  // The bank's own minutes; none without exam mode.
  st_.start_topics.clear();
  EXPECT_EQ(quizui_quick_form_options(st_, start_bank("t")).time_limit, 1800);
  st_.start_exam = false;
  EXPECT_EQ(quizui_quick_form_options(st_, b).time_limit, 0);
  EXPECT_EQ(quizui_quick_form_options(st_, b).kind, "practice");
}

TEST_F(StartPageTest, MockReviewAndMistakes) {
  bank("b", "Bank", {{"exam_questions", 50}});
  bank("big", "Big", {{"exam_questions", 5}, {"exam_minutes", 10}, {"blueprint", {{"heart", 100}}}});
  questions("b", 30);
  questions("big", 8);
  put(app_.store, "qstate", "b-0", {{"due", app_.today - 1}, {"last_ok", false}, {"seen", 1}});
  st_.start_mode = 2;
  QuizStartBank b = start_bank("b");
  QuizOptions o = quizui_full_form_options(st_, b);
  EXPECT_EQ(o.kind, "mock");
  EXPECT_TRUE(o.exam);
  EXPECT_EQ(o.count, 30);  // only 30 there
  EXPECT_EQ(o.time_limit, 0);
  EXPECT_TRUE(o.full);
  EXPECT_EQ(o.title, "Bank - mock exam");
  o = quizui_full_form_options(st_, start_bank("big"));
  EXPECT_EQ(o.count, 5);
  EXPECT_EQ(o.time_limit, 600);
  EXPECT_FALSE(o.full);  // a blueprint
  EXPECT_EQ(o.blueprint.at("heart"), 100);

  st_.start_mode = 3;
  EXPECT_EQ(quizui_start_available(st_, b), 1);
  o = quizui_full_form_options(st_, b);
  EXPECT_EQ(o.mode, "due");
  EXPECT_EQ(o.kind, "review");
  EXPECT_EQ(o.title, "Bank - review");
  st_.start_mode = 4;
  EXPECT_EQ(quizui_start_available(st_, b), 1);
  o = quizui_full_form_options(st_, b);
  EXPECT_EQ(o.mode, "wrong");
  EXPECT_EQ(o.title, "Bank - mistakes");
}

TEST_F(StartPageTest, CustomMode) {
  bank("b", "Bank", {{"marking", {{"partial", true}, {"negative", 0.5}}}});
  questions("b", 12, 3);
  const QuizStartBank b = start_bank("b");
  st_.start_mode = 5;
  st_.start_topics = {"heart"};
  st_.start_kinds = {"tf", "mcq"};
  st_.start_status = 9;
  st_.start_keep_order = true;
  st_.start_seconds = 5000;
  st_.start_minutes = -1;
  struct Case {
    int32_t marking;
    bool partial, cbm, confidence;
    double negative;
  };
  for (const Case& c : {Case{0, true, false, false, 0}, {1, true, false, false, 0.25}, {2, true, true, true, 0},
                        {3, false, false, false, 0}}) {
    st_.start_marking = c.marking;
    const QuizOptions o = quizui_full_form_options(st_, b);
    EXPECT_EQ(o.marking.partial, c.partial) << c.marking;
    EXPECT_EQ(o.marking.cbm, c.cbm) << c.marking;
    EXPECT_EQ(o.marking.negative, c.negative) << c.marking;  // never the bank's
    EXPECT_EQ(o.confidence, c.confidence) << c.marking;
  }
  st_.start_count = -4;
  quizui_start_hold(st_, 12);
  EXPECT_EQ(st_.start_count, 1);  // "At most" never below 1
  EXPECT_EQ(st_.start_seconds, 3600);
  EXPECT_EQ(st_.start_minutes, 0);
  const QuizOptions o = quizui_full_form_options(st_, b);
  EXPECT_EQ(o.kind, "custom");
  EXPECT_EQ(o.mode, "due");  // the status held within its list
  EXPECT_EQ(o.kinds, (Strings{"mcq", "tf"}));
  EXPECT_EQ(o.tags, Strings{"heart"});
  EXPECT_FALSE(o.shuffle_options);
  EXPECT_EQ(o.seconds_each, 3600);
  EXPECT_EQ(o.title, "Bank - custom");

  // Drawn: "All" coming into the custom mode offers 20; the certainty-based
  // marking hides "Ask how sure I am" and the page still draws.
  st_.page = kQuizStart;
  st_.start_full_form = true;
  st_.start_count = 0;
  st_.start_marking = 2;
  draw();
  EXPECT_EQ(st_.start_count, 20);
  for (int mode = 0; mode < 6; ++mode) {
    st_.start_mode = mode;
    draw();
    EXPECT_EQ(st_.page, kQuizStart);
  }
  st_.start_full_form = false;
  ui_set_narrow(true);
  draw();
  EXPECT_EQ(st_.page, kQuizStart);
  // In Arabic, the mock exam's line and the quick form.
  tr_set_language("ar");
  EXPECT_EQ(tr_translate_text("12 questions, untimed, by the blueprint"), "12 سؤالًا، بلا وقت، حسب المخطط");
  draw();
  st_.start_full_form = true;
  st_.start_mode = 2;
  draw();
  EXPECT_EQ(st_.page, kQuizStart);
}

TEST_F(StartPageTest, BackGoesToTheBankOrTheList) {
  bank("b", "Bank");
  bank("gone", "Gone");
  questions("b", 2);
  st_.page = kQuizStart;
  st_.start_bank = "b";
  escape();
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_EQ(st_.bank_id, "b");
  // The start page of a bank deleted meanwhile: the list.
  st_.page = kQuizStart;
  st_.start_bank = "gone";
  quiz_bank_delete(app_.store, "gone");
  escape();
  EXPECT_EQ(st_.page, kQuizBankList);
  // Drawn with the bank gone: every bank.
  st_.page = kQuizStart;
  st_.start_bank = "gone";
  draw();
  EXPECT_EQ(st_.start_bank, "");
}

TEST_F(StartPageTest, StartRun) {
  bank("b", "Bank");
  bank("empty", "Empty");
  questions("b", 3);
  QuizOptions o;
  o.bank_ids = {"b"};
  o.marking.cbm = true;
  st_.review_index = 2;
  st_.exam_reply = {{"score", 1}};
  st_.run_index = 2;
  st_.run_time_up = true;
  st_.run_server_exam = true;
  ASSERT_TRUE(quizui_start_run(app_, st_, o));
  EXPECT_EQ(st_.page, kQuizRun);
  EXPECT_EQ(st_.run_title, "Quiz");
  EXPECT_EQ(st_.run_session.items.size(), 3u);
  EXPECT_TRUE(st_.run_session.options.confidence);  // certainty-based marking asks
  EXPECT_EQ(st_.run_serial, 1u);
  EXPECT_EQ(st_.review_index, -1);
  EXPECT_TRUE(st_.exam_reply.is_null());
  EXPECT_EQ(st_.run_index, 0u);
  EXPECT_FALSE(st_.run_time_up);
  EXPECT_FALSE(st_.run_server_exam);
  EXPECT_TRUE(quizui_run_unfinished(st_));

  // Nothing to draw: the run and every field stay.
  st_.run_index = 1;
  st_.page = kQuizStart;
  o.bank_ids = {"empty"};
  EXPECT_FALSE(quizui_start_run(app_, st_, o));
  EXPECT_EQ(st_.run_session.items.size(), 3u);
  EXPECT_EQ(st_.run_serial, 1u);
  EXPECT_EQ(st_.run_index, 1u);
  EXPECT_EQ(st_.page, kQuizStart);
  st_.run_session.finished = true;
  EXPECT_FALSE(quizui_run_unfinished(st_));

  // A custom filter that matches nothing starts nothing.
  st_.start_bank = "b";
  st_.start_full_form = true;
  st_.start_mode = 5;
  st_.start_kinds = {"order"};
  quizui_refresh_counts(app_, st_);
  ASSERT_FALSE(quizui_start_run(app_, st_, quizui_full_form_options(st_, quizui_start_bank(app_, st_))));
}

TEST_F(StartPageTest, EntryPoints) {
  bank("b", "Bank", {{"marking", {{"partial", false}, {"cbm", true}}}, {"exam_minutes", 20}});
  bank("empty", "Empty");
  questions("b", 4);
  put(app_.store, "qstate", "b-1", {{"due", app_.today - 1}, {"last_ok", false}, {"seen", 1}});

  // A practice quiz of the bank with its marking, not its time.
  st_.page = kQuizBankList;
  quizui_open_quiz(app_, st_, "empty", {});
  EXPECT_EQ(st_.page, kQuizBankList);
  EXPECT_EQ(toasts(), Strings{"That quiz has no questions yet."});
  quizui_open_quiz(app_, st_, "b", {});
  EXPECT_EQ(st_.page, kQuizRun);
  EXPECT_EQ(st_.bank_id, "b");
  const QuizOptions& o = st_.run_session.options;
  EXPECT_EQ(o.kind, "practice");
  EXPECT_TRUE(o.full);
  EXPECT_TRUE(o.marking.cbm);
  EXPECT_FALSE(o.marking.partial);
  EXPECT_EQ(o.time_limit, 0);
  EXPECT_EQ(st_.run_title, "Bank");

  struct Case {
    const char* mode;
    const char* kind;
    const char* pick;
    const char* title;
    bool full;
  };
  for (const Case& c : {Case{"review", "review", "due", "Bank - review", false},
                        {"mistakes", "mistakes", "wrong", "Bank - mistakes", false},
                        {"Review", "practice", "", "Bank", true}}) {
    const QuizOptions q = quizui_quick_mode_options(app_, "b", c.mode);
    EXPECT_EQ(q.kind, c.kind) << c.mode;
    EXPECT_EQ(q.mode, c.pick) << c.mode;
    EXPECT_EQ(q.title, c.title) << c.mode;
    EXPECT_EQ(q.full, c.full) << c.mode;
  }
  st_.run_session = QuizSession{};  // the run left
  EXPECT_FALSE(quizui_start_quick(app_, st_, "empty", "practice"));
  EXPECT_TRUE(quizui_start_quick(app_, st_, "b", "review"));
  EXPECT_EQ(st_.run_session.items.size(), 1u);
}

TEST_F(StartPageTest, AnUnfinishedRunIsNotReplacedUnasked) {
  bank("a", "A");
  bank("b", "B");
  bank("empty", "Empty");
  questions("a", 2);
  questions("b", 5);
  quizui_open_quiz(app_, st_, "a", {});
  ASSERT_TRUE(quizui_run_unfinished(st_));
  const uint64_t serial = st_.run_serial;

  // Cancelled: the run goes on.
  st_.page = kQuizBankList;
  quizui_open_quiz(app_, st_, "b", {});
  EXPECT_TRUE(st_.start_pending);
  EXPECT_EQ(st_.page, kQuizRun);
  EXPECT_EQ(st_.run_serial, serial);
  EXPECT_EQ(st_.bank_id, "a");
  draw();
  EXPECT_TRUE(ImGui::IsPopupOpen("qz_replace", ImGuiPopupFlags_AnyPopupId));
  escape();
  EXPECT_FALSE(st_.start_pending);
  EXPECT_EQ(st_.run_serial, serial);
  EXPECT_EQ(st_.page, kQuizRun);

  // Confirmed: the new quiz.
  EXPECT_TRUE(quizui_start_quick(app_, st_, "b", "practice"));
  EXPECT_TRUE(st_.start_pending);
  confirm("qz_replace");
  EXPECT_FALSE(st_.start_pending);
  EXPECT_EQ(st_.run_serial, serial + 1);
  EXPECT_EQ(st_.run_session.items.size(), 5u);
  EXPECT_EQ(st_.bank_id, "b");

  // Confirmed, but nothing to draw: the notice, and the run kept.
  quizui_open_quiz(app_, st_, "empty", {});
  confirm("qz_replace");
  EXPECT_EQ(st_.run_serial, serial + 1);
  EXPECT_EQ(st_.bank_id, "b");
  EXPECT_EQ(toasts(), Strings{"That quiz has no questions yet."});
}

}  // namespace
