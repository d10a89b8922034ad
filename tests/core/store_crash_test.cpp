// A process killed while it saves must never leave "data.json" missing or cut short.
#include "core/store.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "support/test_support.h"

namespace {

constexpr int kRecords = 50000;

// Writes version v into every record and the cursor, so a file that mixes two
// saves is caught.
void set_version(Store& s, int64_t v) {
  for (auto& [id, rec] : s.collections["cards"]) rec["v"] = v;
  s.sync_cursor = v;
}

// Child process: saves new versions until it is killed.
[[noreturn]] void keep_saving(Store& s, const std::string& path, int64_t first_version) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int64_t v = first_version; v < first_version + 10000; ++v) {
    set_version(s, v);
    store_save_file(s, path);
  }
  _exit(0);
}

struct FileState {
  ino_t inode = 0;
  off_t size = -1;
  int64_t mtime_ns = 0;
};

FileState state_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Makes sure no saving child outlives a failed check.
struct ChildGuard {
  pid_t pid = -1;
  ~ChildGuard() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

template <class Pred>
void wait_until(Pred done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

TEST(StoreCrashTest, KillDuringSaveNeverLeavesBrokenFile) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  const std::string tmp = path + ".tmp";
  Store s;
  for (int i = 0; i < kRecords; ++i) {
    json r = {{"id", "card" + std::to_string(i)},
              {"front", "Question " + std::to_string(i)},
              {"back", "Some answer text that makes the file a few megabytes long"}};
    store_put(s, "cards", r);
  }
  set_version(s, 0);
  ASSERT_TRUE(store_save_file(s, path));

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delay_ms(0, 300);
  std::uniform_int_distribution<int> short_delay_us(0, 3000);
  const int rounds = 24;
  int64_t last_version = 0;
  int versions_seen = 0;
  int killed_mid_write = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const FileState before = state_of(path);
    ChildGuard child;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) keep_saving(s, path, int64_t{round} * 1'000'000);
    child.pid = pid;

    // Rounds take turns: a random moment, during a write (the temporary file
    // exists) and just after a finished save (the file was replaced).
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    if (round % 3 == 1) {
      // A write shows as the temporary file, or as the file itself being
      // rewritten in place (which is the fault this test is after).
      wait_until([&] {
        FileState now = state_of(path);
        return std::filesystem::exists(tmp) ||
               (now.inode == before.inode && (now.size != before.size || now.mtime_ns != before.mtime_ns));
      });
      std::this_thread::sleep_for(std::chrono::microseconds(short_delay_us(rng)));
    } else if (round % 3 == 2) {
      wait_until([&] { return state_of(path).inode != before.inode; });
      std::this_thread::sleep_for(std::chrono::microseconds(short_delay_us(rng)));
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    child.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    if (std::filesystem::exists(tmp)) {
      ++killed_mid_write;
      std::filesystem::remove(tmp);  // so the next round sees a fresh one
    }

    Store loaded;
    ASSERT_TRUE(store_load_file(loaded, path)) << "data.json missing or broken";
    ASSERT_EQ(store_count(loaded, "cards"), kRecords);
    const int64_t version = loaded.sync_cursor;
    for (json* r : store_list(loaded, "cards")) {
      ASSERT_EQ(json_get_int64(*r, "v", -1), version) << "records of two saves mixed";
    }
    ASSERT_EQ(loaded.collections["cards"].begin()->first, "card0");
    ASSERT_GE(version, last_version);
    if (version != last_version) ++versions_seen;
    last_version = version;
  }

  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  std::printf("%d rounds, %d new versions seen, %d kills during a write, %lld s\n", rounds, versions_seen,
              killed_mid_write, static_cast<long long>(secs.count()));
  // The kills must have landed both between saves and inside them.
  EXPECT_GT(versions_seen, 0);
  EXPECT_GT(killed_mid_write, 0);
}
