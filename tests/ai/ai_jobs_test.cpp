// The job list: titles, the token clamp, states and their order in the
// snapshot, trimming, stopping (also of a request that never gets an answer)
// and leaving the program while a request is still out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "ai/client.h"
#include "ai/prompts.h"
#include "fake_provider.h"

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

AiConfig on_device() {
  AiConfig c;
  c.provider = 3;
  return c;
}

// An on-device handler that acts on the last message: "fail" fails, "run"
// marks its job Running and waits at the gate, "wait" waits at the gate in
// state Waiting, "stop" stops its own job and still answers; anything else
// succeeds. It notes the largest reply it was asked for.
struct ScriptedDevice {
  Gate gate;
  std::atomic<int> max_tokens{0};
  ScriptedDevice() {
    ai_set_local_handler([this](const std::string&, const std::vector<AiMessage>& messages, int tokens, bool) {
      max_tokens = tokens;
      const std::string& what = messages.back().content;
      if (what == "fail") return AiReply{false, "", "It broke."};
      if (what == "run") ai_job_set_state(ai_current_job_id(), AiJobState::running, "Writing...");
      if (what == "run" || what == "wait") gate.wait();
      if (what == "stop") ai_job_stop(ai_current_job_id());
      return AiReply{true, "fine", ""};
    });
    ai_jobs_clear_finished();
  }
  ~ScriptedDevice() {
    gate.release();
    ai_set_local_handler(nullptr);
  }
};

// The id of the newest job once it is above `previous` (0 for an empty list).
int32_t newest_job_after(int32_t previous) {
  int32_t id = 0;
  wait_until([&] {
    for (const AiJobInfo& j : ai_jobs_snapshot()) id = std::max(id, j.id);
    return id > previous;
  });
  return id;
}

int32_t newest_job() { return newest_job_after(0); }

std::string title_of(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages) {
  ai_job_start(config, system, messages, 100);
  return find_job(newest_job()).title;
}

}  // namespace

TEST(AiJobs, NothingToSendAddsNoJob) {
  ScriptedDevice device;
  ai_job_start(on_device(), "", {user_says("hello")}, 10);
  const size_t before = ai_jobs_snapshot().size();
  const std::vector<std::vector<AiMessage>> empty_talks = {
      {},
      {{"system", "You are a tutor.", {}}},
      {{"user", "  \n", {}}, {"user", "", {{"image/png", "", "no bytes.png"}}}},
  };
  for (const auto& talk : empty_talks) {
    const AiReply r = ai_job_start(on_device(), "system", talk, 10);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Nothing to send.");
  }
  EXPECT_EQ(ai_jobs_snapshot().size(), before);
}

TEST(AiJobs, TitlesAndSources) {
  ScriptedDevice device;
  AiConfig titled = on_device();
  titled.title = "Reading a photo";
  CardPromptOptions cards;
  cards.count = 5;
  struct Row {
    AiConfig config;
    std::string system;
    std::vector<AiMessage> messages;
    std::string want;
  };
  const Row rows[] = {
      {titled, "", {user_says(ai_prompt_flashcards("x", cards))}, "Reading a photo"},
      // The revision-notes prompt says its notes can become flashcards.
      {on_device(), "", {user_says(ai_prompt_revision_notes("Cells divide.", 200))}, "Summarising"},
      {on_device(), "", {user_says(ai_prompt_flashcards("The timetable of the week.", cards))}, "Making flashcards"},
      {on_device(), "", {user_says(ai_prompt_cards_short("Cells divide.", 3))}, "Making flashcards"},
      {on_device(), "", {user_says(ai_prompt_mcq("Cells divide.", 4))}, "Writing questions"},
      {on_device(), "You mark students' answers.", {user_says("Answer: 4")}, "Marking an answer"},
      {on_device(), "", {user_says("Read this timetable.")}, "Reading a timetable"},
      {on_device(), "", {user_says("Reply only with: ready to help you study")}, "Testing the AI"},
      {on_device(), ai_prompt_tutor_system(), {user_says("Why is the sky blue?")}, "Chat: Why is the sky blue?"},
      {on_device(), "", {user_says(std::string(60, 'q'))}, "Chat: " + std::string(50, 'q') + "..."},
      {on_device(), "", {{"user", "", {{"image/png", "PNG", "p.png"}}}}, "Chat"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(title_of(r.config, r.system, r.messages), r.want);
  }
  EXPECT_EQ(find_job(newest_job()).source, "On this device");
  // The sources of the other providers; these fail at once, without a request.
  AiConfig c;
  const std::pair<int32_t, const char*> sources[] = {
      {0, "Your Vardel Dedur server"}, {1, "Claude API"}, {-5, "Your Vardel Dedur server"}};
  for (const auto& [provider, want] : sources) {
    c.provider = provider;
    ai_job_start(c, "", {user_says("hi")}, 10);
    EXPECT_EQ(find_job(newest_job()).source, want);
  }
}

TEST(AiJobs, LargestReplyIsClamped) {
  ScriptedDevice device;
  const std::pair<int, int> rows[] = {{0, 1}, {-3, 1}, {100000, 64000}, {500, 500}};
  for (const auto& [asked, sent] : rows) {
    ai_job_start(on_device(), "", {user_says("hi")}, asked);
    EXPECT_EQ(device.max_tokens.load(), sent) << asked;
  }
}

TEST(AiJobs, StatesAndSnapshotOrder) {
  ScriptedDevice device;
  EXPECT_EQ(ai_current_job_id(), 0);
  ai_job_progress("ignored outside a job");

  const double before = ai_clock_seconds();
  ai_job_start(on_device(), "", {user_says("done")}, 10);
  const int32_t done = newest_job();
  auto running = std::async(std::launch::async, [] { return ai_job_start(on_device(), "", {user_says("run")}, 10); });
  const int32_t run = newest_job_after(done);
  ASSERT_TRUE(wait_until([&] { return find_job(run).state == AiJobState::running; }));
  const AiReply failed_reply = ai_job_start(on_device(), "", {user_says("fail")}, 10);
  const int32_t failed = newest_job_after(run);
  auto waiting = std::async(std::launch::async, [] { return ai_job_start(on_device(), "", {user_says("wait")}, 10); });
  const int32_t wait = newest_job_after(failed);

  const std::vector<AiJobInfo> jobs = ai_jobs_snapshot();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].id, wait);
  EXPECT_EQ(jobs[1].id, run);
  EXPECT_EQ(jobs[2].id, failed);
  EXPECT_EQ(jobs[3].id, done);
  EXPECT_EQ(jobs[0].state, AiJobState::waiting);
  EXPECT_EQ(jobs[0].ended, 0);
  EXPECT_EQ(jobs[1].detail, "Writing...");
  EXPECT_EQ(failed_reply.error, "It broke.");
  EXPECT_EQ(jobs[2].state, AiJobState::failed);
  EXPECT_EQ(jobs[2].detail, "It broke.");
  EXPECT_EQ(jobs[3].state, AiJobState::done);
  EXPECT_EQ(jobs[3].detail, "");
  EXPECT_GE(jobs[3].started, before);
  EXPECT_GE(jobs[3].ended, jobs[3].started);
  EXPECT_EQ(done + 1, run);

  // An unknown id changes nothing; clearing keeps the active jobs in order.
  ai_job_stop(wait + 1000);
  ai_job_set_state(wait + 1000, AiJobState::done, "x");
  EXPECT_FALSE(ai_job_stop_requested(wait + 1000));
  ai_jobs_clear_finished();
  std::vector<AiJobInfo> active = ai_jobs_snapshot();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].id, wait);
  EXPECT_EQ(active[1].id, run);
  EXPECT_FALSE(active[0].stop);
  EXPECT_EQ(ai_jobs_count_active(), 2);
  ai_jobs_clear_finished();
  EXPECT_EQ(ai_jobs_snapshot().size(), 2u);

  device.gate.release();
  EXPECT_TRUE(running.get().ok);
  EXPECT_TRUE(waiting.get().ok);
  EXPECT_EQ(ai_jobs_count_active(), 0);
}

TEST(AiJobs, TrimsToThirtyFinishedJobsKeepingActiveOnes) {
  ScriptedDevice device;
  for (int i = 0; i < 10; ++i) ai_job_start(on_device(), "", {user_says("done")}, 10);
  const int32_t first = newest_job() - 9;
  auto held = std::async(std::launch::async, [] { return ai_job_start(on_device(), "", {user_says("wait")}, 10); });
  const int32_t active = newest_job_after(first + 9);
  for (int i = 0; i < 21; ++i) ai_job_start(on_device(), "", {user_says("done")}, 10);
  EXPECT_EQ(ai_jobs_snapshot().size(), 32u);  // 31 finished: trimmed only when the next job starts

  auto next = std::async(std::launch::async, [] { return ai_job_start(on_device(), "", {user_says("wait")}, 10); });
  const int32_t last = newest_job_after(active + 21);
  const std::vector<AiJobInfo> jobs = ai_jobs_snapshot();
  ASSERT_EQ(jobs.size(), 32u);  // 2 active and 30 finished
  EXPECT_EQ(jobs[0].id, last);
  EXPECT_EQ(jobs[1].id, active);
  EXPECT_EQ(jobs[2].id, active + 21);
  EXPECT_EQ(jobs.back().id, first + 1);  // the oldest finished job went
  device.gate.release();
  held.get();
  next.get();
}

TEST(AiJobs, StopWhileTheReplyArrivesEndsStopped) {
  ScriptedDevice device;
  AiReply r = ai_job_start(on_device(), "", {user_says("stop")}, 10);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.error, "Stopped.");
  AiJobInfo job = find_job(newest_job());
  EXPECT_EQ(job.state, AiJobState::stopped);
  EXPECT_EQ(job.detail, "");

  // Over the network: the stop comes just before the server's answer.
  FakeProvider server;
  server.answer(200, R"({"text": "too late"})");
  server.before_answer([] { ai_jobs_stop_all(); });
  AiConfig own;
  own.server_url = server.base();
  own.token = "tok-made-up";
  r = ai_job_start(own, "", {user_says("hello")}, 10);
  EXPECT_EQ(r.error, "Stopped.");
  EXPECT_EQ(find_job(newest_job()).state, AiJobState::stopped);
}

// A provider that never answers: the waiting caller is let go within about
// 100 ms of the stop, and the worker is left behind.
TEST(AiJobs, StopLetsGoOfARequestThatNeverEnds) {
  ai_jobs_clear_finished();
  SilentListener silent;
  for (const bool all : {false, true}) {
    AiConfig own;
    own.server_url = silent.base();
    own.token = "tok-made-up";
    const int32_t previous = newest_job_after(-1);
    auto reply = std::async(std::launch::async, [own] { return ai_job_start(own, "", {user_says("hello")}, 10); });
    const int32_t id = newest_job_after(previous);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(find_job(id).state, AiJobState::running);
    const auto stopped_at = Clock::now();
    if (all) ai_jobs_stop_all();
    else ai_job_stop(id);
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_LT(ms_since(stopped_at), 200);
    EXPECT_EQ(reply.get().error, "Stopped.");
    const AiJobInfo job = find_job(id);
    EXPECT_EQ(job.state, AiJobState::stopped);
    EXPECT_TRUE(job.stop);
    EXPECT_GT(job.ended, 0);
  }
}

// The program stops its jobs at exit and does not wait for their workers.
TEST(AiJobsDeathTest, ExitWithARequestInFlightDoesNotHang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto started = Clock::now();
  EXPECT_EXIT(
      {
        SilentListener silent;
        AiConfig own;
        own.server_url = silent.base();
        own.token = "tok-made-up";
        std::thread caller([own] { ai_job_start(own, "", {user_says("hello")}, 10); });
        wait_until([] { return ai_jobs_count_active() == 1; });
        ai_jobs_stop_all();
        caller.join();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_LT(ms_since(started), 5000);
}
