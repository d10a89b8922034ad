// Helpers of the Listen state tests: a fake own server on 127.0.0.1 that
// writes a script at "/api/ai/chat" and voices groups at every other path
// (each group's sound made from its text, so two runs give the same samples),
// an App pointed at it, a fake clock for the jobs, and bounded ticking.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/base64.h"
#include "core/json_util.h"
#include "core/store.h"
#include "net/http_fixture.h"
#include "sound/listen/listen_state.h"
#include "sound/wav.h"
#include "support/test_support.h"

inline constexpr int32_t kVoiceRate = 24000;

// Three voicing groups (pause lines end a group); host 2 speaks in the first.
inline constexpr const char kThreeGroups[] = R"([{"host": 1, "text": "Today: cells."},
  {"host": 2, "text": "What splits a cell in two?", "pause": true},
  {"host": 1, "text": "Mitosis does.", "pause": true},
  {"host": 1, "text": "That is all for today."}])";

// A group's sound: its length and tone follow from the texts it voices.
inline std::vector<int16_t> group_sound(const std::string& texts) {
  unsigned seed = 7;
  for (const unsigned char c : texts) seed = seed * 31 + c;
  std::vector<int16_t> out(1200 + seed % 1200);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>((seed + i * 13) % 20000);
  return out;
}

class FakeServices {
 public:
  FakeServices() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/ai/chat") return chat(res);
      voice(req, res);
    });
    runner_ = std::make_unique<ServerRunner>(server_);
  }
  ~FakeServices() {
    release(false);
    runner_.reset();
  }
  std::string base() const { return runner_->base(); }

  void script(std::string lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(lines);
  }
  // The voice request of that number (from 0) answers this instead of sound.
  void voice_fails(int index, int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    fails_[index] = {status, std::move(body)};
  }
  // Voice requests from that number on wait for `release`.
  void hold_from(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_from_ = index;
  }
  // Lets the held requests go: answered as planned, or refused.
  void release(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_from_ = 1 << 30;
    abandon_ = !answer;
    gate_.notify_all();
  }
  int held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  // The texts of each voice request, joined, in order.
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }
  // How often each group's sound was given.
  std::map<std::string, int> delivered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }

 private:
  void chat(httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    res.set_content(json_dump({{"text", script_}}, -1), "application/json");
  }
  void voice(const httplib::Request& req, httplib::Response& res) {
    std::string texts;
    const json body = json_parse_safe(req.body, 50);
    if (body.is_object() && body.contains("lines") && body["lines"].is_array())
      for (const json& line : body["lines"]) texts += json_get_string(line, "text") + "|";
    std::unique_lock<std::mutex> lock(mutex_);
    const int index = static_cast<int>(asked_.size());
    asked_.push_back(texts);
    if (index >= hold_from_) {
      ++held_;
      gate_.wait(lock, [&] { return index < hold_from_; });
      if (abandon_) {
        res.status = 503;
        res.set_content(R"({"error": "Gone."})", "application/json");
        return;
      }
    }
    const auto fail = fails_.find(index);
    if (fail != fails_.end()) {
      res.status = fail->second.first;
      res.set_content(fail->second.second, "application/json");
      return;
    }
    ++delivered_[texts];
    lock.unlock();
    res.set_content(json_dump({{"audio", base64_encode(tts_wav_bytes(group_sound(texts), kVoiceRate))}}, -1),
                    "application/json");
  }

  ScopedEnv env_;  // no proxy between the client and the fake
  httplib::Server server_;
  std::mutex mutex_;
  std::condition_variable gate_;
  std::string script_ = kThreeGroups;
  std::map<int, std::pair<int, std::string>> fails_;
  int hold_from_ = 1 << 30;
  bool abandon_ = false;
  int held_ = 0;
  std::vector<std::string> asked_;
  std::map<std::string, int> delivered_;
  std::unique_ptr<ServerRunner> runner_;  // stopped first
};

// A clock that the jobs' sleeping moves on, so the 21-s spacing costs nothing.
inline void listen_fake_clock(ListenState& ls) {
  auto now_ms = std::make_shared<std::atomic<int64_t>>(1000000);
  ls.job_clock = [now_ms] { return static_cast<double>(now_ms->load()) / 1000.0; };
  ls.job_sleep = [now_ms](int32_t ms) { now_ms->fetch_add(ms); };
}

// A read-only App on `dir`, its AI and voices on the own server at `base`.
inline void listen_app(App& app, const std::string& dir, const std::string& base) {
  app.data_dir = dir;
  app.read_only = true;
  app.settings.device_id = "dev";
  app.settings.server_url = base;
  app.settings.token = "tok";
  app.settings.ai_provider = 0;
  app.settings.tts_provider = 0;
  app.settings.listen_voices = 0;
}

// Ticks until `done` (checked after each tick) or the time is up.
template <class Done>
bool tick_until(ListenState& ls, App& app, Done&& done, double seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kTimeScale);
  do {
    listen_tick(ls, app);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Ticks until no overview job runs or waits.
inline bool tick_until_idle(ListenState& ls, App& app, double seconds = 30) {
  return tick_until(ls, app, [&] { return !ls.job && ls.waiting.empty(); }, seconds);
}

inline std::string listen_status(App& app, const std::string& id) {
  const json* rec = store_get(app.store, "audio", id);
  return rec ? json_get_string(*rec, "status") : std::string("(gone)");
}
