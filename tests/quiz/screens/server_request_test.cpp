// The Quizzes screen's one server request at a time, against a small server
// on 127.0.0.1: replies by tag, the notices of failures, one start a frame,
// and a request nobody polls any more giving way to the next.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "quiz/screens/quiz_run.h"

#include "net/http_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

// Threads of this process now.
size_t thread_count() {
  std::error_code ec;
  size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

using Strings = std::vector<std::string>;

class ServerRequestTest : public Gui {
 protected:
  ScopedEnv env_;  // no proxy between the client and the server
  httplib::Server server_;
  std::atomic<bool> release_{false};
  std::unique_ptr<ServerRunner> runner_;
  App app_;
  QuizScreenState st_;

  size_t threads_before_ = 0;

  void SetUp() override {
    Gui::SetUp();
    threads_before_ = thread_count();
    server_.Post("/api/groups/list", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"groups":[]})", "application/json");
    });
    server_.Post("/api/groups/array", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[1,2]", "application/json");
    });
    // Answers only once the test lets it (or after 5 s).
    server_.Post("/api/groups/slow", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 500 && !release_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("{}", "application/json");
    });
    runner_ = std::make_unique<ServerRunner>(server_);
    app_.settings.server_url = runner_->base();
    app_.settings.token = "tok";
  }
  void TearDown() override {
    release_ = true;
    runner_.reset();
    // A request left behind runs on a detached thread: let it end before
    // the test does, so that it never outlives what it reads.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (thread_count() > threads_before_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Gui::TearDown();
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  bool start(const char* tag, const char* path) {
    return quizui_server_request(app_, st_, tag, path, json{{"x", 1}});
  }
  // Frames polling the tag until its reply is taken (10 s at most).
  bool wait_for(const char* tag, ServerReply& reply) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool got = false;
    while (!got && std::chrono::steady_clock::now() < until) {
      frame([&] { got = quizui_server_poll(app_, st_, tag, reply); });
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }
};

TEST_F(ServerRequestTest, RepliesByTag) {
  ServerReply reply;
  frame([&] {
    EXPECT_TRUE(start("list", "groups/list"));
    EXPECT_FALSE(start("other", "groups/list"));  // the first start of the frame wins
  });
  EXPECT_TRUE(quizui_is_busy(st_));
  EXPECT_TRUE(wait_for("list", reply));
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.data.contains("groups"));
  EXPECT_FALSE(st_.request.valid());
  EXPECT_EQ(st_.request_tag, "");
  EXPECT_EQ(toasts(), Strings{});

  // 200 with a body that isn't an object: an error, shown once.
  frame([&] { EXPECT_TRUE(start("array", "groups/array")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  frame([&] { EXPECT_FALSE(quizui_server_poll(app_, st_, "list", reply)); });  // not its tag
  EXPECT_TRUE(st_.request.valid());
  EXPECT_EQ(st_.request_tag, "array");
  bool restarted = false;
  bool got = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!got && std::chrono::steady_clock::now() < until) {
    frame([&] {
      got = quizui_server_poll(app_, st_, "array", reply);
      if (got) restarted = start("list", "groups/list");  // the same frame
    });
  }
  ASSERT_TRUE(got);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "Server replied HTTP 200");
  EXPECT_EQ(toasts(), Strings{"error: Server replied HTTP 200"});
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(wait_for("list", reply));
}

TEST_F(ServerRequestTest, NotConnected) {
  app_.settings.token = "  ";
  frame([&] { EXPECT_FALSE(start("list", "groups/list")); });
  EXPECT_FALSE(st_.request.valid());
  EXPECT_EQ(toasts(), Strings{"error: Dedur groups and set exams go through your Vardel Dedur server - log in first "
                              "(Settings > Your account)."});
}

TEST_F(ServerRequestTest, AnAbandonedRequestGivesWay) {
  ServerReply reply;
  frame([&] { EXPECT_TRUE(start("slow", "groups/slow")); });
  // Polled in the frame before: still wanted, so the next start waits.
  frame([&] { EXPECT_FALSE(quizui_server_poll(app_, st_, "slow", reply)); });
  frame([&] { EXPECT_FALSE(start("list", "groups/list")); });
  EXPECT_EQ(st_.request_tag, "slow");
  // A frame without its poll: the page that asked is gone.
  frame([] {});
  frame([&] { EXPECT_TRUE(start("list", "groups/list")); });
  EXPECT_EQ(st_.request_tag, "list");
  EXPECT_TRUE(wait_for("list", reply));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(toasts(), Strings{});
}

}  // namespace
