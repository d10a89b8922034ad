// Helper-process tests: temporary data folders, settings with a focus
// session, and the program itself started as child processes. Test thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "core/timeid.h"

extern char** environ;

namespace helper_test {

namespace fs = std::filesystem;

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder of its own, owned by `uid` (-1: this user).
struct TempDir {
  std::string path;
  explicit TempDir(int uid = -1) {
    std::string tmpl = (fs::temp_directory_path() / "vd-helper-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    if (uid >= 0) EXPECT_EQ(::chown(path.c_str(), uid, uid), 0);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string at(const std::string& name) const { return path + "/" + name; }
};

// Writes `text` through a temporary and a rename, owned by `uid` when given.
inline void write_file(const std::string& path, const std::string& text, int uid = -1, mode_t mode = 0600) {
  const std::string tmp = path + ".test-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ASSERT_EQ(::chmod(tmp.c_str(), mode), 0);
  if (uid >= 0) ASSERT_EQ(::chown(tmp.c_str(), uid, uid), 0);
  ASSERT_EQ(::rename(tmp.c_str(), path.c_str()), 0);
}

enum class Phase { focus, short_break, paused };

// settings.json with a countdown ten minutes from its end in `phase` and
// the guard on over `apps` and `sites` (no categories, so nothing else of
// the machine's is closed).
inline std::string settings_text(Phase phase, const std::vector<std::string>& apps,
                                 const std::vector<std::string>& sites = {}) {
  json state = {{"running", phase != Phase::paused},
                {"phase", phase == Phase::short_break ? 1 : 0},
                {"stopwatch", false},
                {"ends_at", time_now_ms() + 600000}};
  json prefs = {{"dnd", false},
                {"sound", {{"name", "off"}}},
                {"guard",
                 {{"enabled", true}, {"mode", "block"}, {"categories", json::array()}, {"apps", apps},
                  {"sites", sites}}}};
  return json_dump(json{{"focus_state", state}, {"focus_prefs", prefs}}, 2);
}

// A child process; ended with SIGKILL and reaped when still running at the
// end of the test.
struct Child {
  pid_t pid = 0;
  int status = -1;
  bool reaped = false;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& o) noexcept : pid(o.pid), status(o.status), reaped(o.reaped) { o.pid = 0; }
  ~Child() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Running; reaps it once it has ended.
  bool alive() {
    if (pid <= 0 || reaped) return false;
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      reaped = true;
      status = st;
      return false;
    }
    return true;
  }
  // The exit code once it ended within `ms`; -1 when still running, 128 +
  // the signal when one ended it.
  int wait_exit(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (alive()) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts args[0] (a path) with this process's environment; standard error
// goes to `stderr_file` when given, else /dev/null.
inline Child spawn(const std::vector<std::string>& args, const std::string& stderr_file = std::string()) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.empty() ? "/dev/null" : stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0666);
  Child c;
  EXPECT_EQ(::posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ), 0) << args[0];
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

// True once `ok` holds, polling every 20 ms for at most `ms`.
inline bool eventually(int ms, const std::function<bool()>& ok) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (ok()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A copy of sleep under `name` in `dir`, so the process list names it so.
inline std::string sleeper(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  std::error_code ec;
  fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace helper_test
