#include "app/datadir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/files.h"
#include "core/json_util.h"
#include "support/test_support.h"

namespace {

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) old_ = v;
  }
  ~EnvGuard() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(DataDir, ResolveOrder) {
  EnvGuard a("VIZIVUDADER_DATA_DIR"), b("XDG_DATA_HOME"), c("HOME");
  setenv("VIZIVUDADER_DATA_DIR", "/x/data", 1);
  setenv("XDG_DATA_HOME", "/xdg", 1);
  setenv("HOME", "/home/s", 1);
  EXPECT_EQ(datadir_resolve(), "/x/data");
  setenv("VIZIVUDADER_DATA_DIR", "", 1);  // empty counts as unset
  EXPECT_EQ(datadir_resolve(), "/xdg/VizivuDader");
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(datadir_resolve(), "/home/s/.local/share/VizivuDader");
  unsetenv("HOME");
  EXPECT_EQ(datadir_resolve(), "VizivuDader-data");
}

TEST(LockFile, FreshnessDecidesWhoHoldsIt) {
  TempDir dir;
  const std::string lock_path = dir.file("vizivudader.lock");
  const int64_t now = 1'700'000'000;
  struct Case {
    std::string content;
    bool taken;
    std::string holder;
  };
  const Case cases[] = {
      {R"({"at":1699999971,"program":"the other app"})", false, "the other app"},  // 29 s old
      {R"({"at":1699999970,"program":"the other app"})", true, ""},                // 30 s old
      {R"({"at":1700000100,"program":"x"})", false, "x"},                           // in the future
      {R"({"at":1699999990})", false, "Vardel Dedur"},                              // no program
      {R"({"at":1699999990.5,"program":"x"})", true, ""},                           // a fraction
      {R"({"at":-9223372036854775808,"program":"x"})", true, ""},                // ages beyond any clock
      {"not json at all", true, ""},
      {R"([1,2])", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write_file_raw(lock_path, c.content);
    LockFile lock;
    std::string holder;
    EXPECT_EQ(lock_acquire_at(lock, dir.path(), "me", &holder, now), c.taken);
    if (c.taken) {
      EXPECT_EQ(lock.path, lock_path);
      json written = json_parse_safe(read_file_raw(lock_path));
      EXPECT_EQ(json_get_string(written, "program"), "me");
      EXPECT_NEAR(static_cast<double>(json_get_int64(written, "at", 0)), static_cast<double>(std::time(nullptr)), 5);
      EXPECT_EQ(read_file_raw(lock_path).find(' '), std::string::npos);  // compact
    } else {
      EXPECT_TRUE(lock.path.empty());
      EXPECT_EQ(holder, c.holder);
      EXPECT_EQ(read_file_raw(lock_path), c.content);
    }
  }
}

TEST(LockFile, NoFileTakesItAndReleaseRemovesOnce) {
  TempDir dir;
  LockFile lock;
  ASSERT_TRUE(lock_acquire(lock, dir.path(), "me"));
  EXPECT_TRUE(file_exists(dir.file("vizivudader.lock")));
  // A second program on the same folder now finds a fresh lock.
  LockFile other;
  std::string holder;
  EXPECT_FALSE(lock_acquire(other, dir.path(), "you", &holder));
  EXPECT_EQ(holder, "me");

  std::string copy = lock.path;
  file_remove(lock.path);
  EXPECT_TRUE(lock.path.empty());
  EXPECT_FALSE(file_exists(copy));
  write_file_raw(copy, "someone else's");
  file_remove(lock.path);  // empty text: nothing happens
  EXPECT_TRUE(file_exists(copy));
}

TEST(LockFile, RefreshWritesOnlyWhenHeld) {
  TempDir dir;
  LockFile idle;
  idle.program = "me";
  lock_refresh(idle);
  EXPECT_FALSE(file_exists(dir.file("vizivudader.lock")));

  LockFile held;
  ASSERT_TRUE(lock_acquire(held, dir.path(), "me"));
  write_file_raw(held.path, R"({"at":1,"program":"me"})");
  lock_refresh(held);
  EXPECT_GT(json_get_int64(json_parse_safe(read_file_raw(held.path)), "at", 0), 1);
}
