// The program killed while it records an overview with AI voices: a child
// process runs the Listen state on a data folder and saves "data.json" after
// every change, the parent serves the fake voices and kills the child once two
// groups are in the partial file and the saved record; a fresh App on the
// same folder then finishes the overview from that file, and no group is
// voiced twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "listen_fixture.h"
#include "sound/listen/overview_script.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kId[] = "0123456789abcdef0123456789abcdef";

json scripted_overview() {
  std::string error;
  return {{"id", kId},
          {"title", "Cell division"},
          {"kind", "brief"},
          {"length", 0},
          {"status", "waiting"},
          {"started_on", "dev"},
          {"source", {{"type", "notes"}, {"ids", {"n1"}}}},
          {"lines", overview_script_to_json(overview_script_lines(kThreeGroups, error))}};
}

// The child: reads the fake's address from `fd`, then ticks and saves
// "data.json" after every change until it is killed.
[[noreturn]] void run_child(int fd, const std::string& dir) {
  std::string base;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') base += c;
  close(fd);
  App app;
  listen_app(app, dir, base);
  const std::string data = dir + "/data.json";
  if (base.empty() || !store_load_file(app.store, data)) _exit(3);
  ListenState ls;
  listen_fake_clock(ls);
  int64_t saved = app.store.generation;
  for (;;) {
    listen_tick(ls, app);
    if (app.store.generation != saved) {
      if (!store_save_file(app.store, data)) _exit(4);
      saved = app.store.generation;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Kills the child when the test ends early.
struct Child {
  pid_t pid = -1;
  ~Child() { kill_now(); }
  int kill_now() {
    if (pid <= 0) return -1;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

json saved_record(const std::string& data) {
  Store s;
  if (!store_load_file(s, data)) return json();
  const json* r = store_get(s, "audio", kId);
  return r ? *r : json();
}

}  // namespace

TEST(ListenRecovery, KilledWhileRecordingFinishesFromThePartialFile) {
  ScopedEnv no_proxy;  // before the fork: the child talks to 127.0.0.1 directly
  TempDir dir;
  const std::string data = dir.file("data.json");
  const std::string part = dir.file(std::string("audio/") + kId + ".wav.part");
  {
    Store s;
    json r = scripted_overview();
    store_put(s, "audio", r);
    ASSERT_TRUE(store_save_file(s, data));
  }

  // Forked before any thread of the test exists.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child child;
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    close(fds[1]);
    run_child(fds[0], dir.path());
  }
  close(fds[0]);

  FakeServices services;
  services.hold_from(2);  // the third group is slow
  const std::string line = services.base() + "\n";
  ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fds[1]);

  const auto end = Clock::now() + std::chrono::seconds(20 * kTimeScale);
  bool caught = false;
  while (!caught && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const json r = saved_record(data);
    caught = fs::exists(part) && json_get_int(r, "voiced_groups", 0) == 2 && services.held() > 0;
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << "the child ended with " << status;
  }
  ASSERT_TRUE(caught);
  const int status = child.kill_now();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  services.release(false);  // the held request answers no one
  const json left = saved_record(data);
  EXPECT_EQ(json_get_string(left, "status"), "recording");
  EXPECT_EQ(json_get_int(left, "voiced_of", 0), 3);

  // The next start: queued again at the first tick, and finished.
  {
    App app;
    listen_app(app, dir.path(), services.base());
    ASSERT_TRUE(store_load_file(app.store, data));
    ListenState ls;
    listen_fake_clock(ls);
    listen_tick(ls, app);
    ASSERT_TRUE(ls.job);
    EXPECT_EQ(ls.job->overview_id, kId);
    EXPECT_EQ(listen_status(app, kId), "recording");
    ASSERT_TRUE(tick_until_idle(ls, app));
    EXPECT_EQ(listen_status(app, kId), "ready") << json_get_string(*store_get(app.store, "audio", kId), "error");
  }
  EXPECT_FALSE(fs::exists(part));
  const std::vector<std::string> asked = services.asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[3], asked[2]);  // only the held group again
  EXPECT_EQ(services.delivered().size(), 3u);
  for (const auto& [texts, times] : services.delivered()) EXPECT_EQ(times, 1) << texts;

  // The sound equals one uninterrupted run's.
  TempDir other;
  {
    App app;
    listen_app(app, other.path(), services.base());
    json r = scripted_overview();
    store_put(app.store, "audio", r);
    ListenState ls;
    listen_fake_clock(ls);
    ASSERT_TRUE(tick_until_idle(ls, app));
    ASSERT_EQ(listen_status(app, kId), "ready");
  }
  const std::string name = std::string("audio/") + kId + ".wav";
  EXPECT_TRUE(read_file_raw(dir.file(name)) == read_file_raw(other.file(name)));
}
