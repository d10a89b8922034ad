// The companion run as the program's own binary, in a folder of its own.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <vector>

#include "core/files.h"
#include "focus/helpers/helpers.h"
#include "process_support.h"

using namespace helper_test;

namespace {

// Each test has its own folder for the settings, pid file, status and permits, and real processes
// act on it. The tests therefore poll those files with a time limit instead of expecting instant
// results.
class CompanionProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VIZIVUDADER_COMPANION_IDLE_MS", "200", 1);
    // companion_ensure is given only a folder, so the program it starts has to be set beforehand.
    helper_program_set(VD_PROGRAM);
  }
  // The setting belongs to the test process, so it is cleared for the tests that follow.
  void TearDown() override { helper_program_set(""); }

  Child start() { return spawn({VD_PROGRAM, "--companion", dir.path}); }
  int32_t pid_in_file() { return pid_file_read(dir.at("companion.pid")); }
  // 0 stands for a missing status or beat, so beat() > 0 tells that the companion has written its
  // status.
  int64_t beat() { return json_get_int64(companion_status_read(dir.path), "beat", 0); }
  // Waits for two passes that began after this call.
  void two_passes() {
    // The second time is read only after the first beat was seen, so one pass can't satisfy both
    // waits. A failed assertion ends just this helper, and the calling test goes on.
    const int64_t t = time_now_ms();
    ASSERT_TRUE(eventually(3000, [&] { return beat() >= t; }));
    const int64_t t2 = time_now_ms();
    ASSERT_TRUE(eventually(3000, [&] { return beat() >= t2; }));
  }
  void expect_final_status() {
    json status = companion_status_read(dir.path);
    EXPECT_TRUE(status.contains("stopped")) << status.dump();
    // The default is the opposite of what is expected, so a missing key fails as well as a wrong
    // value. The "x" for the sound works the same way.
    EXPECT_EQ(status.value("dnd", true), false);
    EXPECT_EQ(status.value("sound", std::string("x")), "");
    EXPECT_FALSE(status.contains("dnd_restore"));
    EXPECT_FALSE(file_exists(dir.at("companion.pid")));
  }

  TempDir dir;
};

// Keeps the order of the events; a status without an event array gives an empty list.
std::vector<std::string> closed_apps(const json& status) {
  std::vector<std::string> out;
  if (const json* events = json_find_member(status, "events"); events && events->is_array())
    for (const json& e : *events) out.push_back(json_get_string(e, "app"));
  return out;
}

}  // namespace

// Follows one blocked name through three states: closed, spared by a permit, and closed again
// after the permit has run out.
TEST_F(CompanionProcess, ClosesABlockedAppUnlessALivePermitSparesIt) {
  write_file(dir.at("settings.json"), settings_text(Phase::focus, {"discord"}));
  std::vector<Child> bystanders;
  // Near misses that must survive to the end: a shell, a name that merely starts like the
  // program's own, and an app that isn't on the list.
  for (const char* name : {"bash", "vizivudader-x", "slack"})
    bystanders.push_back(spawn({sleeper(dir.path, name), "600"}));
  const std::string discord = sleeper(dir.path, "discord");
  Child app = spawn({discord, "600"});
  // Read before the companion starts, so its first event can't fall before the moment counted
  // from.
  const int64_t t0 = time_now_ms();
  Child companion = start();

  // The process ends before the event can be read from the status, so the two are awaited one
  // after the other.
  EXPECT_TRUE(eventually(2500, [&] { return !app.alive(); })) << "discord not closed";
  ASSERT_TRUE(eventually(2000, [&] { return companion_events_since(dir.path, t0) == 1; }));
  json status = companion_status_read(dir.path);
  EXPECT_EQ(closed_apps(status), std::vector<std::string>{"discord"});
  EXPECT_EQ(status["blocked"], 1);
  EXPECT_EQ(status["pid"], companion.pid);
  EXPECT_LE(json_get_int64(status["events"][0], "at", 0), time_now_ms());

  // A live permit keeps the next one open.
  focus_permit_grant(dir.path, "Discord", 10);
  Child spared = spawn({discord, "600"});
  // Survival proves something only if the companion has had the chance to act, hence two full
  // passes.
  two_passes();
  EXPECT_TRUE(spared.alive());
  EXPECT_EQ(companion_events_since(dir.path, t0), 1);

  // Once expired, it is closed at the next pass.
  write_file(dir.at("focus_permits.json"), json_dump(json{{"apps", {{"discord", time_now_ms() - 1}}}}, -1));
  EXPECT_TRUE(eventually(2500, [&] { return !spared.alive(); }));
  EXPECT_TRUE(eventually(2000, [&] { return companion_events_since(dir.path, t0) == 2; }));

  for (Child& b : bystanders) EXPECT_TRUE(b.alive());
  EXPECT_TRUE(companion.alive());
  ASSERT_EQ(::kill(companion.pid, SIGTERM), 0);
  EXPECT_EQ(companion.wait_exit(1200), 0);
  expect_final_status();
  // Stopping rewrites the status but must keep both events, as they are read after the companion
  // has gone.
  EXPECT_EQ(companion_events_since(dir.path, t0), 2);
}

// All ten compete for one pid file. Nine must give way and exit with 0, since finding another
// companion is a normal end.
TEST_F(CompanionProcess, TenStartedAtOnceLeaveOneThatEndsOnTerm) {
  write_file(dir.at("settings.json"), settings_text(Phase::focus, {}));
  std::vector<Child> all;
  for (int i = 0; i < 10; ++i) all.push_back(start());
  int exited = 0;
  ASSERT_TRUE(eventually(5000, [&] {
    // Reset on each poll; without it, processes found dead earlier would be counted again.
    exited = 0;
    for (Child& c : all) exited += c.alive() ? 0 : 1;
    return exited == 9;
  }));
  Child* survivor = nullptr;
  for (Child& c : all) {
    if (c.alive()) {
      survivor = &c;
    } else {
      // Already known to be dead, so no waiting time is needed to collect the exit code.
      EXPECT_EQ(c.wait_exit(0), 0);
    }
  }
  ASSERT_NE(survivor, nullptr);
  // The file must name the process that is really alive, not one of the nine that left.
  ASSERT_TRUE(eventually(2000, [&] { return pid_in_file() == survivor->pid; }));
  EXPECT_TRUE(companion_running(dir.path));
  ASSERT_TRUE(eventually(2000, [&] { return beat() > 0; }));
  EXPECT_EQ(companion_status_read(dir.path)["pid"], survivor->pid);

  // A companion started while one runs changes neither file.
  const std::string pid_before = slurp(dir.at("companion.pid"));
  Child late = start();
  EXPECT_EQ(late.wait_exit(2000), 0);
  EXPECT_EQ(slurp(dir.at("companion.pid")), pid_before);

  auto t = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(survivor->pid, SIGTERM), 0);
  EXPECT_EQ(survivor->wait_exit(1200), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(1200));
  expect_final_status();
}

// No signal is sent: the companion reads the new phase itself, leaves with 0 and cleans up as it
// does on SIGTERM.
TEST_F(CompanionProcess, APausedSessionEndsIt) {
  write_file(dir.at("settings.json"), settings_text(Phase::focus, {}));
  Child companion = start();
  ASSERT_TRUE(eventually(2000, [&] { return beat() > 0; }));
  write_file(dir.at("settings.json"), settings_text(Phase::paused, {}));
  EXPECT_EQ(companion.wait_exit(4000), 0);
  expect_final_status();
}

// Missing settings are not taken as an immediate end. The companion carries on for a while, then
// leaves without writing "stopped" and without creating the settings again, though it still
// removes its pid file.
TEST_F(CompanionProcess, RemovedSettingsEndItWithoutAFinalStatus) {
  write_file(dir.at("settings.json"), settings_text(Phase::focus, {}));
  Child companion = start();
  ASSERT_TRUE(eventually(2000, [&] { return beat() > 0; }));
  ASSERT_EQ(::unlink(dir.at("settings.json").c_str()), 0);
  const auto removed = std::chrono::steady_clock::now();
  // The last settings hold for 10 s.
  EXPECT_FALSE(eventually(9000, [&] { return !companion.alive(); })) << "ended before 10 s";
  EXPECT_EQ(companion.wait_exit(4000), 0);
  // Half a second below the 10 s, to leave room for timing differences between the two processes.
  EXPECT_GE(std::chrono::steady_clock::now() - removed, std::chrono::milliseconds(9500));
  EXPECT_FALSE(companion_status_read(dir.path).contains("stopped"));
  EXPECT_FALSE(file_exists(dir.at("companion.pid")));
  EXPECT_FALSE(file_exists(dir.at("settings.json")));
}

TEST_F(CompanionProcess, OnlyALiveCompanionHoldsThePidFile) {
  write_file(dir.at("settings.json"), settings_text(Phase::focus, {}));
  Child first = start();
  ASSERT_TRUE(eventually(2000, [&] { return pid_in_file() == first.pid; }));
  // SIGKILL can't be caught, so the companion gets no chance to remove its file. The exit code
  // below is 128 + 9 = 137.
  ASSERT_EQ(::kill(first.pid, SIGKILL), 0);
  EXPECT_EQ(first.wait_exit(2000), 128 + SIGKILL);
  EXPECT_EQ(pid_in_file(), first.pid);  // left behind
  // The number in the file is not enough; the process behind it must also exist.
  EXPECT_FALSE(companion_running(dir.path));

  Child second = start();
  EXPECT_TRUE(eventually(2000, [&] { return pid_in_file() == second.pid; }));
  EXPECT_TRUE(companion_running(dir.path));
  EXPECT_TRUE(companion_ensure(dir.path));  // already runs: nothing started
  ASSERT_EQ(::kill(second.pid, SIGTERM), 0);
  EXPECT_EQ(second.wait_exit(1200), 0);

  // A live process that is no companion doesn't count, and is taken over.
  Child other = spawn({"/bin/sleep", "600"});
  // Imitates a pid that now belongs to some other program: alive, but no companion.
  write_file(dir.at("companion.pid"), std::to_string(other.pid));
  EXPECT_FALSE(companion_running(dir.path));
  ASSERT_TRUE(companion_ensure(dir.path));
  int32_t started = 0;
  ASSERT_TRUE(eventually(3000, [&] {
    started = pid_in_file();
    // Excludes the old number and also a file that is missing or not yet readable as a pid.
    return started != other.pid && started > 0;
  }));
  EXPECT_TRUE(companion_running(dir.path));
  // Taking over the file must not harm the process it named.
  EXPECT_TRUE(other.alive());
  ASSERT_EQ(::kill(started, SIGTERM), 0);
  // companion_ensure started this one, so there is no Child to wait on and its end is polled by
  // pid.
  EXPECT_TRUE(eventually(1500, [&] { return !os_process_alive(started); }));
  EXPECT_TRUE(eventually(500, [&] { return !file_exists(dir.at("companion.pid")); }));
}

TEST_F(CompanionProcess, PlaysTheFocusSoundAndMakesItsFileAgainWhenItIsGone) {
  // Extends the usual focus settings with a sound; its name and volume both appear in the file
  // name expected below.
  json settings = json_parse_safe(settings_text(Phase::focus, {}));
  settings["focus_prefs"]["sound"] = {{"name", "rain"}, {"volume", 50}};
  write_file(dir.at("settings.json"), json_dump(settings, 2));
  // A player that holds on to its file name without a sound device.
  const std::string player = dir.at("player.sh");
  // exec replaces the shell with sleep, so the player remains a single process under the pid the
  // companion started.
  write_file(player, "#!/bin/sh\nexec sleep 600\n", -1, 0755);
  ::setenv("VIZIVUDADER_SOUND_PLAYER", player.c_str(), 1);
  // The companion must start while the variable is set; it keeps its own copy, so unsetting it
  // afterwards affects only this process.
  Child companion = start();
  ::unsetenv("VIZIVUDADER_SOUND_PLAYER");
  const std::string file = dir.at("sounds/ambient-rain-50.wav");
  // File and status are checked together, as the file may exist before the status names the sound.
  ASSERT_TRUE(eventually(8000, [&] {
    return file_exists(file) && json_get_string(companion_status_read(dir.path), "sound") == "rain";
  })) << companion_status_read(dir.path).dump();
  EXPECT_EQ(json_get_string(companion_status_read(dir.path), "player"), player);

  // The sound cache removes it when another sound is made.
  ASSERT_EQ(::unlink(file.c_str()), 0);
  // The file has to return while the same sound is still reported, without any change to the
  // settings.
  EXPECT_TRUE(eventually(8000, [&] { return file_exists(file); }));
  EXPECT_EQ(json_get_string(companion_status_read(dir.path), "sound"), "rain");

  ASSERT_EQ(::kill(companion.pid, SIGTERM), 0);
  EXPECT_EQ(companion.wait_exit(1500), 0);
  expect_final_status();
}
