// The system layer against real child processes, a fake gsettings and the
// data folder's lock.
#include "focus/os_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/datadir.h"

namespace fs = std::filesystem;

namespace {

// The steady clock keeps a change of the system time out of the measured spans. The cast cuts down
// to whole milliseconds, so 1.9 ms counts as 1.
int64_t ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Polls every 10 ms. The condition is tried before the clock is looked at, so it runs at least
// once even with ms at 0, and false comes back only after a failed try past the limit.
bool wait_until(const std::function<bool()>& done, int ms = 5000) {
  const auto t0 = std::chrono::steady_clock::now();
  while (!done()) {
    if (ms_since(t0) > ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A file that doesn't exist gives an empty string and no error; calls() relies on that to tell
// that the fake gsettings never ran.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a folder of its own and ends the children it started, so a failed check leaves
// neither processes nor files behind.
struct OsServicesTest : ::testing::Test {
  fs::path dir;
  std::vector<int32_t> children;
  void SetUp() override {
    char tmpl[] = "/tmp/os_services_test_XXXXXX";
    // mkdtemp writes the folder's real name over the X's, which is why tmpl is a writable array
    // and is copied to dir only afterwards.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // A wait of 0 forces the end at once. Pids a test has already ended can stay in the list,
    // since os_kill_process treats them as gone.
    for (int32_t pid : children) os_kill_process(pid, 0);
    fs::remove_all(dir);
  }
  int32_t start(const std::vector<std::string>& args) {
    const int32_t pid = os_start_process(args);
    // ASSERT_GT can't be used in a function that returns a value. After a failed start the 0 goes
    // into the list too, and os_kill_process refuses it.
    EXPECT_GT(pid, 0);
    children.push_back(pid);
    return pid;
  }
  // A shell that ignores SIGTERM, started once it does.
  int32_t start_stubborn() {
    const std::string ready = (dir / "ready").string();
    // A second call in the same test would otherwise find the file of the first shell and return
    // before the new one has set its trap.
    fs::remove(ready);
    // The argument after the script becomes $0, here the path of the ready file. The file is made
    // after the trap is set, so its presence proves that SIGTERM is already ignored.
    const int32_t pid = start({"sh", "-c", "trap '' TERM; : > \"$0\"; while :; do sleep 0.1; done", ready});
    EXPECT_TRUE(wait_until([&] { return fs::exists(ready); }));
    return pid;
  }
};

TEST_F(OsServicesTest, ProcessNames) {
  // The rule behind the rows: drop the folder with either kind of slash, trim, lower the case and
  // cut one ".exe" from the end. A bare ".exe" stays whole, so the name doesn't become empty, and
  // "a.exe.exe" loses only the last one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Discord.exe", "discord"},   {"C:\\Tools\\My App.EXE", "my app"}, {".exe", ".exe"},
      {" Foo.exe ", "foo"},         {"/usr/bin/sleep", "sleep"},          {"a.exe.exe", "a.exe"},
  };
  for (const auto& [image, name] : cases) EXPECT_EQ(os_process_name(image), name) << image;
}

TEST_F(OsServicesTest, AChildIsListedAliveAndEndsPolitelyWithinTheWait) {
  const int32_t pid = start({"sleep", "30"});
  const auto list = os_list_processes();
  bool found = false;
  for (const ProcessEntry& e : list) {
    EXPECT_GT(e.pid, 0);
    EXPECT_NE(e.pid, os_current_pid());
    if (e.pid == pid) {
      found = true;
      EXPECT_EQ(e.name, "sleep");
      EXPECT_EQ(os_process_name(e.image), "sleep") << e.image;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(os_process_alive(pid));
  const auto t0 = std::chrono::steady_clock::now();
  // sleep ends on SIGTERM, so the call should return as soon as the child is gone. Returning only
  // after the full 1500 ms would fail the bound below.
  EXPECT_TRUE(os_kill_process(pid, 1500));
  // Well before the wait ran out (a loaded machine slows the child's end).
  EXPECT_LT(ms_since(t0), 1400);
  EXPECT_FALSE(os_process_alive(pid));
}

TEST_F(OsServicesTest, OneIgnoringTheRequestIsForcedAfterTheWaitOrAtOnceWithoutOne) {
  // With 600 the call has to take from 600 to under 3100 ms, which proves that the wait was
  // granted before the force. With 0 the bounds are 0 and 2500 ms.
  for (int32_t wait : {600, 0}) {
    const int32_t pid = start_stubborn();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(os_kill_process(pid, wait)) << wait;
    const int64_t took = ms_since(t0);
    EXPECT_GE(took, wait) << wait;
    // The forced end itself is quick; the bound leaves room for a loaded machine.
    EXPECT_LT(took, wait + 2500) << wait;
    EXPECT_FALSE(os_process_alive(pid)) << wait;
  }
}

TEST_F(OsServicesTest, KillRefusesItselfAndTreatsAnEndedPidAsGone) {
  EXPECT_FALSE(os_kill_process(os_current_pid(), 0));
  // To kill() a pid of 0 means the caller's own process group and -3 means process group 3, so
  // passing these on would hit far more than one process.
  EXPECT_FALSE(os_kill_process(0, 0));
  EXPECT_FALSE(os_kill_process(-3, 0));
  EXPECT_FALSE(os_process_alive(0));
  EXPECT_TRUE(os_process_alive(os_current_pid()));

  const int32_t pid = start({"true"});
  ASSERT_TRUE(wait_until([&] { return !os_process_alive(pid); }));  // ended and reaped
  EXPECT_TRUE(os_kill_process(pid, 100));
}

TEST_F(OsServicesTest, AProcessThatIsNotTheOneListedIsNotTouched) {
  const int32_t pid = start({"sleep", "30"});
  // Stays 0 when the child isn't in the list, and the assertion below then stops the test before
  // any kill is tried with a made-up start time.
  uint64_t started = 0;
  for (const ProcessEntry& e : os_list_processes())
    if (e.pid == pid) started = e.start_time;
  ASSERT_GT(started, 0u);
  // Another start time: the pid was reused since the listing.
  EXPECT_TRUE(os_kill_process_started(pid, started + 1, 100));
  // A signal sent by mistake needs a moment to act; without this pause the check below could still
  // find the child alive and pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(os_process_alive(pid));
  EXPECT_TRUE(os_kill_process_started(pid, started, 1500));
  EXPECT_FALSE(os_process_alive(pid));
}

TEST_F(OsServicesTest, CaptureGivesOutputAndStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int32_t status;
  };
  // Output comes back byte for byte, "\r\n" included. What goes to stderr is left out, a non-zero
  // exit code is passed on, and a command that can't start or is empty gives -1.
  const std::vector<Case> cases = {
      {{"printf", "abc"}, "abc", 0},
      {{"printf", "a b\r\n"}, "a b\r\n", 0},
      {{"sh", "-c", "echo gone >&2; exit 3"}, "", 3},
      {{"no-such-program-for-the-test"}, "", -1},
      {{}, "", -1},
  };
  for (const Case& c : cases) {
    // No case expects 42, so a status that was never written shows up as a failure.
    int32_t status = 42;
    EXPECT_EQ(os_run_capture(c.args, &status), c.out) << (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_EQ(status, c.status) << (c.args.empty() ? "(none)" : c.args.back());
  }
}

TEST_F(OsServicesTest, CaptureStopsPastTheLimitWithoutWaitingForTheCommand) {
  // Stopped reading, the command is ended: `yes` would never end by itself.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"head", "-c", "20000000", "/dev/zero"}, std::vector<std::string>{"yes"}}) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = os_run_capture(args);
    EXPECT_LT(ms_since(t0), 5000) << args[0];
    // Reading goes on until more than 16777215 bytes are held, and may overshoot by up to 8192, so
    // the size lies between 16777216 and 16785407. The 20000000 bytes asked of head are enough to
    // cross that.
    EXPECT_GE(out.size(), 16777216u) << args[0];
    EXPECT_LE(out.size(), 16777215u + 8192u) << args[0];
  }
}

TEST_F(OsServicesTest, StartingWithNothingOrAMissingProgramGivesZero) {
  EXPECT_EQ(os_start_process({}), 0);
  EXPECT_EQ(os_start_detached({}), 0);
  EXPECT_EQ(os_start_process({"no-such-program-for-the-test"}), 0);
  EXPECT_EQ(fs::path(os_program_path()).filename(), "os_services_test");
}

TEST_F(OsServicesTest, ChildrenGetTheirOwnSessionWhenDetachedAndNoDescriptorOfOurs) {
  LockFile lock;
  ASSERT_TRUE(lock_acquire(lock, dir.string(), "test"));
  // One without close-on-exec too, as a library might leave it.
  const std::string loose = (dir / "loose").string();
  // Opened without O_CLOEXEC, so a plain fork and exec would hand it to the child; the start
  // functions have to keep it back themselves.
  const int fd = ::open(loose.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);

  const std::string out = (dir / "fds").string();
  // "ls -l /proc/self/fd" shows where each open descriptor points, so an inherited file would
  // appear with its path.
  const int32_t pid = os_start_detached({"sh", "-c", "ls -l /proc/self/fd > \"$0\"", out}, "unused.log");
  ASSERT_GT(pid, 0);
  // A process that leads a session has its own pid as the session id.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_NE(::getsid(pid), ::getsid(0));
  // The listing is complete only once the shell has ended. This pid isn't in children, so TearDown
  // wouldn't end it either.
  ASSERT_TRUE(wait_until([&] { return !os_process_alive(pid); }));
  EXPECT_FALSE(fs::exists(dir / "unused.log"));

  const std::string detached = slurp(out);
  const std::string captured = os_run_capture({"ls", "-l", "/proc/self/fd"});
  // The first check makes sure there is a listing at all; an empty one would pass the two searches
  // for paths that must be absent.
  for (const std::string* listing : {&detached, &captured}) {
    EXPECT_NE(listing->find("/proc/"), std::string::npos) << *listing;  // ls's own view of the folder
    EXPECT_EQ(listing->find(lock.path), std::string::npos) << *listing;
    EXPECT_EQ(listing->find(loose), std::string::npos) << *listing;
  }
  ::close(fd);
  // Released last, because the lock has to be held while both children are started for its absence
  // from their listings to mean anything.
  lock_release(lock);
}

// ---- Do Not Disturb through a fake gsettings --------------------------------

struct DndTest : OsServicesTest {
  // PATH belongs to the whole test process. Left changed, it would point later tests at a folder
  // that TearDown has removed.
  std::string old_path;
  void SetUp() override {
    OsServicesTest::SetUp();
    if (const char* p = std::getenv("PATH")) old_path = p;
  }
  void TearDown() override {
    ::setenv("PATH", old_path.c_str(), 1);
    OsServicesTest::TearDown();
  }
  // A gsettings keeping show-banners in the file "state" and noting every
  // call in "calls"; with "readonly" present a set changes nothing, as
  // without a session bus.
  void fake_gsettings(const std::string& banners) {
    // The script finds its files beside itself through $0. For "set schema key value" the new
    // value is $4. PATH keeps /usr/bin and /bin after the fake's folder because the script itself
    // needs dirname and cat.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "gsettings") << "#!/bin/sh\n"
                                        "d=$(dirname \"$0\")\n"
                                        "echo \"$*\" >> \"$d/calls\"\n"
                                        "case \"$1\" in\n"
                                        "get) cat \"$d/state\" ;;\n"
                                        "set) [ -e \"$d/readonly\" ] || echo \"$4\" > \"$d/state\" ;;\n"
                                        "esac\n";
    // Without the execute permission the search through PATH wouldn't run the file.
    fs::permissions(bin / "gsettings", fs::perms::owner_all);
    std::ofstream(bin / "state") << banners << "\n";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  std::string state() { return slurp(dir / "bin" / "state"); }
  std::string calls() { return slurp(dir / "bin" / "calls"); }
};

TEST_F(DndTest, EnableHidesTheBannersAndDisableOrTheEndPutsThemBack) {
  fake_gsettings("true");
  {
    // The inner block ends this object's life before the last state check, so that check sees what
    // the destructor did.
    DndControl dnd;
    std::string how;
    ASSERT_TRUE(dnd_enable(dnd, &how));
    EXPECT_TRUE(dnd.on);
    EXPECT_FALSE(how.empty());
    EXPECT_EQ(how, dnd.how);
    // The value found before the change is kept under this key, the same form that
    // dnd_restore_saved takes in the next test.
    EXPECT_EQ(dnd.saved, json({{"gnome_show_banners", true}}));
    EXPECT_EQ(state(), "false\n");

    const std::string before = calls();
    std::string again;
    EXPECT_TRUE(dnd_enable(dnd, &again));
    EXPECT_EQ(again, how);
    EXPECT_EQ(calls(), before);  // already on: nothing asked

    dnd_disable(dnd);
    EXPECT_FALSE(dnd.on);
    EXPECT_TRUE(dnd.saved.is_null());
    EXPECT_EQ(state(), "true\n");

    ASSERT_TRUE(dnd_enable(dnd));
    EXPECT_EQ(state(), "false\n");
  }
  EXPECT_EQ(state(), "true\n");  // the destructor switched it back
}

TEST_F(DndTest, ASavedSettingIsPutBack) {
  fake_gsettings("false");
  // Null and an object without the gnome_show_banners key hold nothing to put back, so gsettings
  // must not be called at all.
  dnd_restore_saved(json(nullptr));
  dnd_restore_saved(json({{"other", true}}));
  EXPECT_EQ(calls(), "");
  dnd_restore_saved(json({{"gnome_show_banners", true}}));
  EXPECT_EQ(state(), "true\n");
}

TEST_F(DndTest, WithoutAWorkingGsettingsEnableGivesTheHelpText) {
  const fs::path empty = dir / "empty";
  fs::create_directories(empty);
  std::function<void()> setups[] = {
      [&] { ::setenv("PATH", empty.c_str(), 1); },  // none at all
      [&] {  // one whose setting doesn't stay
        // With "readonly" present the script still exits with 0 on a set, so the exit status
        // doesn't tell of the failure; only reading the value again shows that it is still "true".
        fake_gsettings("true");
        std::ofstream(dir / "bin" / "readonly") << "";
      },
  };
  for (auto& setup : setups) {
    setup();
    DndControl dnd;
    // A failed enable must clear an older saved value, or a later restore could apply a setting
    // that this object never changed.
    dnd.saved = json({{"stale", 1}});
    std::string how;
    EXPECT_FALSE(dnd_enable(dnd, &how));
    EXPECT_EQ(how, dnd_help_text());
    EXPECT_FALSE(dnd.on);
    EXPECT_TRUE(dnd.saved.is_null());
    dnd_disable(dnd);
    EXPECT_FALSE(dnd.on);
  }
  EXPECT_EQ(state(), "true\n");
}

}  // namespace
