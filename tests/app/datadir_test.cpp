/*
 * Checks where the data folder is looked for, and how a lock file keeps two copies of the program
 * out of one folder. The folder comes from the environment, in a fixed order with a fallback. For
 * the lock, the system's own lock decides who may go in, while the JSON in the file gives the
 * holder's name and the time of its last sign of life. Only the text check by itself goes by the
 * age in the file. The lock tests work in temporary folders, and one uses a second process to hold
 * the lock.
 */
#include "app/datadir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/files.h"
#include "core/json_util.h"
#include "support/test_support.h"

namespace {

// Remembers one variable and puts it back at the end of the scope. Unset and empty are kept apart,
// since a plain setenv would turn an unset variable into an empty one. The old value is copied,
// because setenv may invalidate the pointer from getenv.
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
  // With no variable left to go by, the answer is a relative path, so it depends on the current
  // folder.
  unsetenv("HOME");
  EXPECT_EQ(datadir_resolve(), "VizivuDader-data");
}

TEST(LockFile, WithoutOsLocksAFreshFileMeansHeld) {
  // The time is passed in, so the limit can be checked to the second. 1700000000 minus 1699999971
  // is 29, still fresh; one second more is not. Whenever the text is not fresh, the name stays
  // empty.
  const int64_t now = 1'700'000'000;
  struct Case {
    std::string content;
    bool fresh;
    std::string holder;
  };
  const Case cases[] = {
      {R"({"at":1699999971,"program":"the other app"})", true, "the other app"},  // 29 s old
      {R"({"at":1699999970,"program":"the other app"})", false, ""},              // 30 s old
      {R"({"at":1700000100,"program":"x"})", true, "x"},                           // in the future
      {R"({"at":1699999990})", true, "Vardel Dedur"},                              // no program
      {R"({"at":1699999990.5,"program":"x"})", false, ""},                         // a fraction
      {R"({"at":-9223372036854775808,"program":"x"})", false, ""},              // ages beyond any clock
      {"not json at all", false, ""},
      {R"([1,2])", false, ""},
      // A name that could garble the message or the terminal: one line, no control characters, 80 bytes.
      {R"({"at":1699999990,"program":"a\nb\u001b[2Jc\t"})", true, "a b [2Jc"},
      {R"({"at":1699999990,"program":" \u0007 "})", true, "Vardel Dedur"},
      {R"({"at":1699999990,"program":")" + std::string(100, 'x') + R"("})", true, std::string(80, 'x') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::string holder;
    EXPECT_EQ(lock_text_fresh(c.content, now, &holder), c.fresh);
    EXPECT_EQ(holder, c.holder);
  }
}

// The operating-system lock decides; the file's content only names the holder.
TEST(LockFile, OsLockDecidesWhateverTheFileSays) {
  TempDir dir;
  const std::string lock_path = dir.file("vizivudader.lock");
  // The stamp is the current time, so by its text alone this file would look held. Nobody has the
  // lock, so it must still be granted.
  const std::string fresh = json_dump(json{{"at", static_cast<int64_t>(std::time(nullptr))}, {"program", "x"}}, -1);
  for (const std::string& content : {fresh, std::string("not json at all"), std::string()}) {
    SCOPED_TRACE(content);
    write_file_raw(lock_path, content);
    LockFile lock;
    ASSERT_TRUE(lock_acquire(lock, dir.path(), "me"));  // no process holds it
    EXPECT_EQ(lock.path, lock_path);
    json written = json_parse_safe(read_file_raw(lock_path));
    EXPECT_EQ(json_get_string(written, "program"), "me");
    EXPECT_NEAR(static_cast<double>(json_get_int64(written, "at", 0)), static_cast<double>(std::time(nullptr)), 5);
    EXPECT_EQ(read_file_raw(lock_path).find(' '), std::string::npos);  // compact

    // Held: refused, however old the file says it is.
    write_file_raw(lock_path, R"({"at":0,"program":"the laptop"})");
    LockFile other;
    std::string holder;
    EXPECT_FALSE(lock_acquire(other, dir.path(), "you", &holder));
    EXPECT_EQ(holder, "the laptop");
    EXPECT_TRUE(other.path.empty());
    EXPECT_EQ(other.fd, -1);
    write_file_raw(lock_path, "{}");
    EXPECT_FALSE(lock_acquire(other, dir.path(), "you", &holder));
    EXPECT_EQ(holder, "Vardel Dedur");
  }  // each lock goes with its LockFile
}

// A holder killed outright leaves a fresh lock file; the next copy takes it at once.
TEST(LockFile, AKilledHoldersLockIsFreeAtOnce) {
  TempDir dir;
  // The child sends one byte once it has tried for the lock. The read in the parent waits for it,
  // so the checks cannot run too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LockFile held;
    const char ok = lock_acquire(held, dir.path(), "the child") ? '1' : '0';
    // Leaves with _exit, so that the exit handlers and buffered output copied from the parent do
    // not run a second time.
    if (::write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  LockFile lock;
  std::string holder;
  EXPECT_FALSE(lock_acquire(lock, dir.path(), "me", &holder));
  EXPECT_EQ(holder, "the child");

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::string left;
  // The file left behind still looks fresh, yet the next line gets the lock, because the system
  // drops a lock with its process. The wait above makes sure the process is gone by then.
  EXPECT_TRUE(lock_text_fresh(read_file_raw(dir.file("vizivudader.lock")), std::time(nullptr), &left));
  EXPECT_TRUE(lock_acquire(lock, dir.path(), "me"));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LockFile, ReleaseRemovesTheFileOnceAndFreesTheFolder) {
  TempDir dir;
  LockFile lock;
  ASSERT_TRUE(lock_acquire(lock, dir.path(), "me"));
  EXPECT_TRUE(file_exists(dir.file("vizivudader.lock")));
  LockFile other;
  EXPECT_FALSE(lock_acquire(other, dir.path(), "you"));

  // Copied first, because the release empties the path in the record.
  std::string copy = lock.path;
  lock_release(lock);
  EXPECT_TRUE(lock.path.empty());
  EXPECT_FALSE(file_exists(copy));
  // Someone else may have made the file by now. A second release that went by the name alone would
  // delete it under them.
  write_file_raw(copy, "someone else's");
  lock_release(lock);  // not held: nothing happens
  EXPECT_TRUE(file_exists(copy));
  EXPECT_TRUE(lock_acquire(other, dir.path(), "you"));
}

TEST(LockFile, RefreshWritesOnlyWhenHeldAndFollowsAReplacedFile) {
  TempDir dir;
  LockFile idle;
  idle.program = "me";
  lock_refresh(idle);
  EXPECT_FALSE(file_exists(dir.file("vizivudader.lock")));

  LockFile held;
  ASSERT_TRUE(lock_acquire(held, dir.path(), "me"));
  // The stamp is set back to 1, so a larger number afterwards proves that the refresh wrote the
  // file.
  write_file_raw(held.path, R"({"at":1,"program":"me"})");
  lock_refresh(held);
  EXPECT_GT(json_get_int64(json_parse_safe(read_file_raw(held.path)), "at", 0), 1);

  // Removed under the holder: the refresh makes and locks a new one.
  std::filesystem::remove(held.path);
  // A lock belongs to the file, not to its name. Without a new file under the same name, another
  // copy could make and lock its own.
  lock_refresh(held);
  EXPECT_EQ(json_get_string(json_parse_safe(read_file_raw(held.path)), "program"), "me");
  LockFile other;
  EXPECT_FALSE(lock_acquire(other, dir.path(), "you"));
}
