// The site guard run as the program's own binary, in a folder of its own,
// on a hosts file of the test's. Run as root, the tests start it as the
// nobody user (a root site guard edits only the system's file), and check
// that the system's hosts file is the same after the run.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"
#include "focus/helpers/helpers.h"
#include "focus/hosts.h"
#include "process_support.h"

using namespace helper_test;

namespace {

// start() spells out the same number for setpriv. The two must agree, or the guard would not own
// the folder it runs in.
constexpr int kNobody = 65534;

// Compares the system's file across the whole run, while the fixture does so around each of its
// tests and so points to the one at fault. GoogleTest takes ownership of the registered object and
// deletes it.
class SystemHostsUnchanged : public ::testing::Environment {
 public:
  void SetUp() override { before_ = slurp("/etc/hosts"); }
  void TearDown() override { EXPECT_EQ(slurp("/etc/hosts"), before_) << "/etc/hosts was changed"; }

 private:
  std::string before_;
};
::testing::Environment* const kHostsEnv = ::testing::AddGlobalTestEnvironment(new SystemHostsUnchanged);

const std::string kOriginal = "127.0.0.1 localhost\n::1 localhost\n";

// Tells an untouched file from one rewritten with the same text: a write through a temporary and a
// rename gives a new inode even when the bytes are equal. A missing file gives zeros and empty
// text.
struct FileStamp {
  ino_t ino = 0;
  int64_t mtime_ns = 0;
  std::string text;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp(const std::string& path) {
  struct stat st {};
  FileStamp s;
  if (::stat(path.c_str(), &st) == 0) {
    s.ino = st.st_ino;
    // Widened before multiplying: 1,700,000,000 seconds become 1.7e18 ns, which fits the int64_t
    // limit of about 9.2e18.
    s.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }
  s.text = slurp(path);
  return s;
}

bool as_root() { return ::geteuid() == 0; }

class SiteGuardProcess : public ::testing::Test {
 protected:
  SiteGuardProcess() : user(as_root() ? kNobody : -1), dir(user) {}

  void SetUp() override {
    ::setenv("VIZIVUDADER_COMPANION_IDLE_MS", "200", 1);
    // For this process's own siteguard_running call, which has to recognise the binary that
    // start() launches.
    helper_program_set(VD_PROGRAM);
    hosts = dir.at("hosts");
    write_file(hosts, kOriginal, user, 0644);
    ::setenv("VIZIVUDADER_HOSTS_FILE", hosts.c_str(), 1);
    system_hosts = slurp("/etc/hosts");
  }
  void TearDown() override {
    helper_program_set("");
    ::unsetenv("VIZIVUDADER_HOSTS_FILE");
    EXPECT_EQ(slurp("/etc/hosts"), system_hosts);
  }

  // The file is replaced by a rename, so a running guard reads either the old settings or the new
  // ones, never half of them.
  void settings(Phase phase, const std::vector<std::string>& sites) {
    write_file(dir.at("settings.json"), settings_text(phase, {}, sites), user);
  }
  // Started as the folder's owner, standard error into `err` when given.
  Child start(const std::string& err = std::string()) {
    std::vector<std::string> args;
    // setpriv changes the user and then executes the program in the same process, so Child::pid is
    // the guard's own pid and can be compared with the pid file.
    if (as_root()) args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& a : {std::string(VD_PROGRAM), std::string("--site-guard"), dir.at("settings.json"), dir.path})
      args.push_back(a);
    return spawn(args, err);
  }
  bool blocked(const std::string& host) {
    std::string text = slurp(hosts);
    return text.find(kHostsBlockStart) != std::string::npos && text.find(" " + host + "\n") != std::string::npos;
  }
  bool unblocked() { return slurp(hosts) == kOriginal; }

  // Must stay declared before dir: members are initialised in this order, and dir takes its owner
  // from user.
  int user;
  TempDir dir;
  std::string hosts;
  std::string system_hosts;
};

}  // namespace

TEST_F(SiteGuardProcess, KeepsTheBlockOnlyDuringFocusPeriods) {
  // The second entry is cleaned to example.org, which is why its m. form is awaited below; the
  // third is no host name and must leave no trace.
  settings(Phase::focus, {"example.com", "https://www.example.org/path", "not a site"});
  Child guard = start();
  ASSERT_TRUE(eventually(2500, [&] { return blocked("example.com") && blocked("m.example.org"); })) << slurp(hosts);
  EXPECT_EQ(slurp(hosts).find("not a site"), std::string::npos);
  EXPECT_TRUE(eventually(500, [&] { return pid_file_read(dir.at("siteguard.pid")) == guard.pid; }));
  EXPECT_TRUE(siteguard_running(dir.path));

  // The same sites in another order: the file is not written again.
  const FileStamp before = stamp(hosts);
  settings(Phase::focus, {"https://www.example.org/path", "example.com"});
  // A write that must not happen can't be polled for, so this waits a fixed time, close to the
  // 2500 ms allowed for changes that must appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_TRUE(stamp(hosts) == before);
  // Other sites are.
  settings(Phase::focus, {"example.net"});
  // Both halves matter: the new list replaces the old block and is not added to it.
  EXPECT_TRUE(eventually(2500, [&] { return blocked("example.net") && !blocked("example.com"); })) << slurp(hosts);

  settings(Phase::short_break, {"example.net"});
  EXPECT_TRUE(eventually(2500, [&] { return unblocked(); })) << slurp(hosts);
  settings(Phase::focus, {"example.net"});
  EXPECT_TRUE(eventually(2500, [&] { return blocked("example.net"); }));

  ASSERT_EQ(::kill(guard.pid, SIGTERM), 0);
  // An exit code of 0 shows that the guard handled the signal and ended by itself; death by
  // SIGTERM would read as 128 + 15 = 143.
  EXPECT_EQ(guard.wait_exit(1200), 0);
  EXPECT_TRUE(unblocked()) << slurp(hosts);
  EXPECT_FALSE(file_exists(dir.at("siteguard.pid")));
}

TEST_F(SiteGuardProcess, ASecondSiteGuardTouchesNothing) {
  settings(Phase::focus, {"example.com"});
  Child first = start();
  ASSERT_TRUE(eventually(2500, [&] { return blocked("example.com"); }));
  // Both files must be in place before the stamps are taken, or a late write by the first guard
  // would look like one by the second.
  ASSERT_TRUE(eventually(500, [&] { return pid_file_read(dir.at("siteguard.pid")) == first.pid; }));
  const FileStamp hosts_before = stamp(hosts);
  const FileStamp pid_before = stamp(dir.at("siteguard.pid"));
  Child second = start();
  EXPECT_EQ(second.wait_exit(2000), 0);
  EXPECT_TRUE(stamp(hosts) == hosts_before);
  EXPECT_TRUE(stamp(dir.at("siteguard.pid")) == pid_before);
  EXPECT_TRUE(first.alive());
  ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
  EXPECT_EQ(first.wait_exit(1200), 0);
  EXPECT_TRUE(unblocked());
}

TEST_F(SiteGuardProcess, WithoutRightsItSaysSoAndTriesAgain) {
  if (!as_root()) GTEST_SKIP() << "needs a file of another user";
  // A root-owned file in a root-owned folder: nobody can change either.
  TempDir system_dir;
  // mkdtemp makes the folder private to its owner; opening it lets the nobody user read the file
  // but not replace it.
  ASSERT_EQ(::chmod(system_dir.path.c_str(), 0755), 0);
  const std::string locked = system_dir.at("hosts");
  write_file(locked, kOriginal, -1, 0644);
  ::setenv("VIZIVUDADER_HOSTS_FILE", locked.c_str(), 1);
  settings(Phase::focus, {"example.com"});
  // The child opens this file before setpriv gives up root, so it can lie in root's folder.
  const std::string err = system_dir.at("stderr");
  Child guard = start(err);
  const std::string line = "Can't change " + locked + " (it needs administrator rights).\n";
  EXPECT_TRUE(eventually(5000, [&] {
    std::string text = slurp(err);
    size_t first = text.find(line);
    // Searching again from just past the first match finds a second message, which proves another
    // attempt and not just one report.
    return first != std::string::npos && text.find(line, first + 1) != std::string::npos;
  })) << slurp(err);
  EXPECT_TRUE(guard.alive());
  ASSERT_EQ(::kill(guard.pid, SIGTERM), 0);
  EXPECT_EQ(guard.wait_exit(1200), 0);
  EXPECT_EQ(slurp(locked), kOriginal);
}

TEST_F(SiteGuardProcess, ARootSiteGuardIgnoresTheVariable) {
  if (!as_root()) GTEST_SKIP() << "needs root";
  // A root guard works on the system's file, so a block already in there might be taken off by the
  // run.
  if (slurp("/etc/hosts").find(kHostsBlockStart) != std::string::npos) GTEST_SKIP() << "/etc/hosts holds a block";
  // A non-root guard would take this block off as it ends.
  const std::string with_block = hosts_with_block(kOriginal, {"example.com"});
  write_file(hosts, with_block, -1, 0644);
  // Paused, so that no site should be blocked in the system's file and the guard has nothing to
  // stay for.
  settings(Phase::paused, {"example.com"});
  Child guard = spawn({VD_PROGRAM, "--site-guard", dir.at("settings.json"), dir.path});
  EXPECT_EQ(guard.wait_exit(5000), 0);  // the idle limit
  EXPECT_EQ(slurp(hosts), with_block);
  EXPECT_FALSE(file_exists(dir.at("siteguard.pid")));

  // The lock file it left, root's own, doesn't keep the student's guard out.
  settings(Phase::focus, {"example.com"});
  Child user_guard = start();
  // blocked() would hold from the start, as the test wrote that block itself; the pid file is what
  // shows this guard at work.
  EXPECT_TRUE(eventually(2500, [&] { return pid_file_read(dir.at("siteguard.pid")) == user_guard.pid; }));
  EXPECT_TRUE(user_guard.alive());
  ASSERT_EQ(::kill(user_guard.pid, SIGTERM), 0);
  EXPECT_EQ(user_guard.wait_exit(1200), 0);
  EXPECT_TRUE(unblocked()) << slurp(hosts);
}
