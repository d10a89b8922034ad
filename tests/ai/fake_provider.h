// Helpers of the AI client tests: a fake AI service on 127.0.0.1 that records
// every request and answers as scripted, a listener that never answers, and
// bounded waits on the job list.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/client.h"
#include "core/json_util.h"
#include "net/http_fixture.h"
#include "net/sync_fixture.h"

struct FakeRequest {
  std::string path;
  httplib::Headers headers;
  std::string body;
  json parsed() const { return json_parse_safe(body, 200); }
  std::string header(const char* name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string("(none)") : it->second;
  }
};

struct FakeAnswer {
  int status = 200;
  std::string body;
  std::string location;  // a Location header when not empty
};

// Answers POSTs to any path with the queued answers in turn, then with the
// last one again. `before_answer` runs in the handler before it answers.
class FakeProvider {
 public:
  FakeProvider() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      FakeAnswer answer;
      std::function<void()> hook;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(FakeRequest{req.path, req.headers, req.body});
        if (answers_.size() > 1) {
          answer = answers_.front();
          answers_.pop_front();
        } else if (!answers_.empty()) {
          answer = answers_.front();
        }
        hook = before_answer_;
      }
      if (hook) hook();
      res.status = answer.status;
      if (!answer.location.empty()) res.set_header("Location", answer.location);
      res.set_content(answer.body, "application/json");
    });
    runner_ = std::make_unique<ServerRunner>(server_);
  }
  void answer(int status, std::string body, std::string location = std::string()) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(FakeAnswer{status, std::move(body), std::move(location)});
  }
  void before_answer(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    before_answer_ = std::move(hook);
  }
  std::vector<FakeRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string base() const { return runner_->base(); }

 private:
  ScopedEnv env_;  // no proxy between the client and the fake
  httplib::Server server_;
  std::mutex mutex_;
  std::deque<FakeAnswer> answers_;
  std::vector<FakeRequest> requests_;
  std::function<void()> before_answer_;
  std::unique_ptr<ServerRunner> runner_;  // stopped first
};

// Takes connections into its backlog and never reads or answers them: a
// request to it waits until its read time-out.
class SilentListener {
 public:
  SilentListener() { fd_ = loopback_listen(port_); }
  ~SilentListener() { close(fd_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  ScopedEnv env_;
  int fd_ = -1;
  int port_ = 0;
};

// Polls every 5 ms for up to 10 s; true when `done` came true.
inline bool wait_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The job with that id in a snapshot; id 0 when it is not there.
inline AiJobInfo find_job(int32_t id) {
  for (const AiJobInfo& job : ai_jobs_snapshot())
    if (job.id == id) return job;
  return AiJobInfo{};
}

inline AiMessage user_says(std::string text) { return AiMessage{"user", std::move(text), {}}; }
