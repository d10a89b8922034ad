// The exams page drawn headless against a small server: "Set it" keeps its
// window while the request can't start, a take reply asks to start and
// "Start" runs the exam under its code, a failed delete keeps the results
// card, and every text of the page has its Arabic.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "quiz/screens/exams_model.h"
#include "quiz/screens/quiz_run.h"
#include "ui/cards.h"
#include "ui/translate.h"

#include "net/http_fixture.h"
#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class ExamsPage : public QuizScreenFixture {
 protected:
  ScopedEnv env_;  // no proxy between the client and the server
  httplib::Server server_;
  std::unique_ptr<ServerRunner> runner_;
  std::mutex mutex_;
  Strings paths_;            // the paths asked for, in order
  bool close_refused_ = true;  // "exams/close" answers 403

  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    const auto answer = [this](const char* path, std::string body) {
      server_.Post(path, [this, path, body](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        if (std::string(path) == "/api/exams/close" && close_refused_) {
          res.status = 403;
          res.set_content(R"({"error":"Only the exam's setter can do that."})", "application/json");
          return;
        }
        res.set_content(body, "application/json");
      });
    };
    answer("/api/exams/create", R"({"code":"ABC","questions":2})");
    answer("/api/exams/mine", R"({"exams":[{"code":"ABC","title":"Physio","attempts":1}]})");
    answer("/api/exams/close", R"({})");
    answer("/api/exams/take",
           R"({"code":"ABC","title":"Physio final","seconds_left":600,"marking":{"negative":0.25},)"
           R"("questions":[{"id":"q1","type":"mcq","stem":"Which?","options":["x","y"]},)"
           R"({"id":"q2","type":"tf","stem":"True?"}]})");
    runner_ = std::make_unique<ServerRunner>(server_);
    app_.settings.server_url = runner_->base();
    app_.settings.token = "tok";
    put(app_.store, "banks", "b1", {{"name", "Physio"}});
    for (int i = 0; i < 3; ++i)
      put(app_.store, "questions", "b1-" + std::to_string(i),
          {{"bank_id", "b1"}, {"type", "mcq"}, {"stem", "Q" + std::to_string(i)}, {"options", {"a", "b"}},
           {"answer", 1}});
    st_.page = kQuizExams;
  }
  void TearDown() override {
    runner_.reset();
    QuizScreenFixture::TearDown();
  }

  // Another page's request, started in this very frame: not yet given up.
  std::promise<ServerReply> other_;
  bool hold_other_ = false;
  void show() {
    frame(
        [&] {
          if (hold_other_) {
            if (!st_.request.valid()) st_.request = other_.get_future();
            st_.request_tag = "other";
            st_.request_polled_frame = ImGui::GetFrameCount();
          }
          rtl_capture_frame_begin();
          exams_page(app_, st_);
        },
        900);
  }
  void press(const std::string& label) {
    click_drawn_text(label, [&] { show(); });
    show();  // a window opened by the click shows from its second frame
  }
  // Frames until the slot is free again (10 s at most).
  void settle() {
    ASSERT_TRUE(quiz_settle_request(st_, [&] { show(); })) << st_.request_tag;
    show();
  }
  Strings paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
};

TEST_F(ExamsPage, SetItKeepsTheWindowUntilTheRequestStarts) {
  st_.bank_id = "b1";
  st_.exam_form_open = true;
  st_.exam_count = 9;  // more than there are: held to 3
  st_.exam_title = "";
  show();
  show();
  ASSERT_TRUE(shown("Set an exam"));
  EXPECT_EQ(st_.exam_count, 3);

  // The slot is busy with a request that is still wanted: nothing is sent
  // and the window keeps the exam.
  hold_other_ = true;
  press("Set it");
  EXPECT_TRUE(st_.exam_form_open);
  EXPECT_TRUE(shown("Set it"));
  EXPECT_EQ(st_.request_tag, "other");
  hold_other_ = false;

  // Once it can start, the exam goes and the window closes; the toast and a
  // fresh list follow the reply.
  st_.request = std::future<ServerReply>();
  press("Set it");
  EXPECT_FALSE(st_.exam_form_open);
  settle();
  EXPECT_FALSE(shown("Set it"));
  EXPECT_EQ(take_toasts(), Strings{"Exam set. Its code is ABC (2 questions)."});
  EXPECT_EQ(paths(), (Strings{"/api/exams/create", "/api/exams/mine"}));
  EXPECT_TRUE(shown("Physio  (ABC, 1 attempts)"));
}

TEST_F(ExamsPage, WhileItsOwnRequestRunsSetItIsDisabled) {
  st_.bank_id = "b1";
  st_.exam_form_open = true;
  std::promise<ServerReply> mine;
  st_.request = mine.get_future();
  st_.request_tag = "mine";
  st_.request_polled_frame = ImGui::GetFrameCount();
  show();
  EXPECT_TRUE(shown("Talking to your server..."));
  press("Set it");
  EXPECT_TRUE(st_.exam_form_open);
  EXPECT_EQ(st_.request_tag, "mine");
  mine.set_value(ServerReply{true, json{{"exams", json::array()}}, ""});
  settle();
  EXPECT_FALSE(shown("Talking to your server..."));
  EXPECT_EQ(st_.exams_mine, json::array());
}

TEST_F(ExamsPage, TakeReplyAsksToStartAndStartRunsTheExam) {
  st_.exam_code = "  ABC ";
  show();
  press("Start");
  EXPECT_EQ(st_.pending_action, (json{{"code", "ABC"}}));
  settle();
  const std::string message =
      "Start now? The clock is already running on the server. Wrong answers lose marks - leave a question blank if "
      "you'd only be guessing.";
  ASSERT_TRUE(shown(message));
  EXPECT_EQ(st_.page, kQuizExams);

  press("Start");  // the confirmation's, drawn last
  EXPECT_EQ(st_.page, kQuizRun);
  EXPECT_TRUE(st_.run_server_exam);
  EXPECT_EQ(st_.run_exam_code, "ABC");
  EXPECT_EQ(st_.run_title, "Physio final");
  EXPECT_EQ(st_.run_session.items.size(), 2u);
  EXPECT_EQ(st_.run_session.options.time_limit, 600);
  EXPECT_EQ(store_get(app_.store, "questions", "q1"), nullptr);
}

TEST_F(ExamsPage, DeleteKeepsTheCardUntilTheServerAgrees) {
  st_.exam_results = {{"title", "Physio"},
                      {"code", "ABC"},
                      {"attempts", {{{"user", "bo"}, {"pct", 80}, {"correct", 4}, {"total", 5}}}},
                      {"questions", {{{"p", 0.2}, {"stem", "Which valve?"}}}}};
  show();
  show();
  ASSERT_TRUE(shown("Delete it"));
  press("Delete it");
  ASSERT_TRUE(shown("Delete the exam and its results?"));
  press("Delete");
  settle();
  EXPECT_EQ(take_toasts(), Strings{"error: Only the exam's setter can do that."});
  EXPECT_TRUE(st_.exam_results.is_object());
  EXPECT_TRUE(shown("Physio  -  ABC"));

  close_refused_ = false;
  press("Delete it");
  press("Delete");
  settle();
  EXPECT_TRUE(st_.exam_results.is_null());
  EXPECT_FALSE(shown("Physio  -  ABC"));
  EXPECT_EQ(paths(), (Strings{"/api/exams/close", "/api/exams/close", "/api/exams/mine"}));
}

TEST_F(ExamsPage, EveryTextInArabic) {
  tr_set_language("ar");
  tr_watch_misses(true);
  const json attempts = {{{"user", "bo"},
                          {"pct", 80},
                          {"correct", 4},
                          {"total", 5},
                          {"ms", 120000},
                          {"at", 1'767'310'200'000},
                          {"late", true},
                          {"items", {{{"correct", true}, {"answer", "Aorta"}, {"explanation", "It leaves the heart"}},
                                     {{"correct", false}, {"answer", "Vein"}}}}}};
  const auto walk = [&] {
    show();
    show();
  };
  // Empty list, the take card, the window.
  st_.bank_id = "b1";
  st_.exam_form_open = true;
  walk();
  st_.exam_form_open = false;
  walk();
  // A list, the owner's results, the taker's results.
  st_.exams_mine = {{{"code", "ABC"}, {"title", "Physio"}, {"attempts", 2}, {"closed", true}},
                    {{"code", "XYZ"}, {"title", "Renal"}, {"attempts", 0}}};
  st_.exam_results = {{"title", "Physio"}, {"code", "ABC"}, {"average", 80}, {"closed", true},
                      {"attempts", attempts},
                      {"questions", {{{"p", 0.2}, {"stem", "Which valve?"}, {"discrimination", 0.01}},
                                     {{"p", 0.9}, {"stem", "Which vessel?"}}}}};
  walk();
  st_.exam_results.erase("questions");
  st_.exam_results["closed"] = false;
  walk();
  // The start confirmation with its warning.
  st_.exam_taken = {{"marking", {{"negative", 0.5}}}};
  ui_confirm_request("start_exam");
  walk();
  // The hidden window of the UI library; what the student and the server
  // wrote is drawn as it is and never looked up.
  const Strings kept = {"Debug"};
  EXPECT_EQ(tr_misses_except(kept), Strings{});
  EXPECT_TRUE(shown(tr_string(exams_start_message(st_.exam_taken))));
  tr_take_misses();  // the look-ups of measuring what was captured
  // The page's head, above what needs the server.
  frame([&] { exams_page(app_, st_); }, 900);
  EXPECT_EQ(tr_misses_except(kept), Strings{});
  // The toasts of the page, shown by the shell.
  for (const char* toast : {"Exam set. Its code is ABC (5 questions).", "That exam has no questions."})
    EXPECT_NE(tr_string(toast), toast) << toast;
}

}  // namespace
