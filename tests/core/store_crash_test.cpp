// A process killed while its background saver writes must never leave
// "data.json" missing, cut short or mixed, nor older than its last finished save.
#include "core/store.h"
#include "core/store_saver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kRecords = 50000;
constexpr int64_t kRoundSpan = 1'000'000;  // round r saves versions r * kRoundSpan and on

std::string card_id(int i) { return "card" + std::to_string(i); }

// Version v writes v into every 500th record and the cursor.
bool changes(int64_t v, int i) { return i % 500 == v % 500; }

// What record i holds in a file whose cursor is `cursor`: the last version
// of that round that changed it, else what the round started from.
int64_t expected_version(int64_t cursor, int i) {
  const int64_t first = cursor / kRoundSpan * kRoundSpan;
  const int64_t v = cursor - (cursor % 500 - i % 500 + 500) % 500;
  return cursor > 0 && v >= first ? v : 0;
}

// Child process: makes version after version, hands each to the background
// saver as the autosave does, and reports every save that finished through
// the pipe, until it is killed.
[[noreturn]] void keep_saving(Store& s, const std::string& path, int64_t first_version, bool prime, int report) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  StoreSaver saver;
  if (prime) store_saver_prime(saver, s);
  std::vector<int64_t> version_of{0};  // by save request number
  for (int64_t v = first_version; v < first_version + 100000; ++v) {
    for (int i = 0; i < kRecords; ++i) {
      if (!changes(v, i)) continue;
      if (i % 3 == 0) {
        (*store_get(s, "cards", card_id(i)))["v"] = v;
        store_touch(s, "cards", card_id(i));
      } else {
        store_patch_local(s, "cards", card_id(i), {{"v", v}});
      }
    }
    s.sync_cursor = v;
    // Now and then the saver gets the whole store, as after a load.
    if (v % 10 == 5) saver.cursor = StoreCursor{};
    version_of.push_back(v);
    store_saver_save(saver, s, path);
    StoreSaverResult result;
    if (store_saver_poll(saver, result) && result.ok) {
      const int64_t done = version_of[result.seq];
      if (::write(report, &done, sizeof done) != sizeof done) _exit(2);
    }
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

TEST(StoreCrashTest, KillDuringBackgroundSaveNeverLeavesBrokenOrOldFile) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  const std::string tmp = path + ".tmp";
  Store s;
  for (int i = 0; i < kRecords; ++i) {
    json r = {{"id", card_id(i)},
              {"front", "Question " + std::to_string(i)},
              {"back", "Some answer text that makes the file a few megabytes long"},
              {"v", 0}};
    store_put(s, "cards", r);
  }
  ASSERT_TRUE(store_save_file(s, path));

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delay_ms(0, 300);
  std::uniform_int_distribution<int> short_delay_us(0, 3000);
  const int rounds = 24;
  int64_t last_version = 0;
  int versions_seen = 0;
  int killed_mid_write = 0;
  int saves_reported = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const FileState before = state_of(path);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ChildGuard child;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(report[0]);
      keep_saving(s, path, int64_t{round} * kRoundSpan, round % 2 == 0, report[1]);
    }
    child.pid = pid;
    ::close(report[1]);

    // Rounds take turns: a random moment, during a write (the temporary file
    // exists), just after the file was replaced, and just after the child
    // saw a save finish.
    int64_t finished = 0;
    const int mode = round % 4;
    if (mode == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    } else if (mode == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
      // A write shows as the temporary file, or as the file itself being
      // rewritten in place (which is the fault this test is after).
      wait_until([&] {
        FileState now = state_of(path);
        return std::filesystem::exists(tmp) ||
               (now.inode == before.inode && (now.size != before.size || now.mtime_ns != before.mtime_ns));
      });
      std::this_thread::sleep_for(std::chrono::microseconds(short_delay_us(rng)));
    } else if (mode == 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng) / 3));
      wait_until([&] { return state_of(path).inode != before.inode; });
      std::this_thread::sleep_for(std::chrono::microseconds(short_delay_us(rng)));
    } else {
      // Some saves finish first; the kill then lands during the next ones.
      const int wanted = 1 + round % 3;
      for (int got = 0; got < wanted;) {
        pollfd ready{report[0], POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 120000), 1) << "no save finished";
        int64_t done = 0;
        ASSERT_EQ(::read(report[0], &done, sizeof done), static_cast<ssize_t>(sizeof done));
        finished = std::max(finished, done);
        ++saves_reported;
        ++got;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(short_delay_us(rng) * 10));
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
    // The newest save the child saw finish.
    int64_t done = 0;
    while (::read(report[0], &done, sizeof done) == sizeof done) {
      finished = std::max(finished, done);
      ++saves_reported;
    }
    ::close(report[0]);

    Store loaded;
    ASSERT_TRUE(store_load_file(loaded, path)) << "data.json missing or broken";
    ASSERT_EQ(store_count(loaded, "cards"), kRecords);
    const int64_t version = loaded.sync_cursor;
    ASSERT_GE(version, finished) << "a finished save is missing from the file";
    for (int i = 0; i < kRecords; ++i) {
      const json* r = store_get(loaded, "cards", card_id(i));
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(json_get_int64(*r, "v", -1), expected_version(version, i)) << "record " << i << " of another save";
    }
    ASSERT_EQ(loaded.collections["cards"].begin()->first, "card0");
    ASSERT_GE(version, last_version);
    if (version != last_version) ++versions_seen;
    last_version = version;
  }

  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  std::printf("%d rounds, %d new versions seen, %d kills during a write, %d finished saves reported, %lld s\n",
              rounds, versions_seen, killed_mid_write, saves_reported, static_cast<long long>(secs.count()));
  // The kills must have landed both between saves and inside them.
  EXPECT_GT(versions_seen, 0);
  EXPECT_GT(killed_mid_write, 0);
  EXPECT_GT(saves_reported, 0);
}
