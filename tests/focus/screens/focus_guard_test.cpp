// The guard tab's plain steps (the list editor's add, the friction dialog's
// rule and actions, the recently closed apps) and the start of the helper
// processes by a running session, with the real program as the helper and
// fake pkexec and sudo that only write down how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/settings.h"
#include "app/toasts.h"
#include "core/json_util.h"
#include "core/records.h"
#include "core/store.h"
#include "core/timeid.h"
#include "focus/helpers/helpers.h"
#include "focus/os_services.h"
#include "focus/screens/focus_screen.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits up to `ms` for `done`.
template <class F>
bool eventually(F done, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// An App on a data folder of the test's own with its Focus screen, the
// program file as the helpers' program, the hosts file out of reach and a
// PATH of the test's choosing.
class FocusGuard : public ::testing::Test {
 protected:
  std::string root_, dir_, bin_, old_path_;
  int64_t offset_ms_ = 0;  // added to the real clock: the helpers read the real one
  std::unique_ptr<App> app_;

  void SetUp() override {
    root_ = testing::TempDir() + "/focus_guard_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    // A folder name a shell would split and a quote would end.
    dir_ = root_ + "/it's my data";
    bin_ = root_ + "/bin";
    fs::create_directories(dir_);
    fs::create_directories(bin_);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin_.c_str(), 1);
    setenv("VIZIVUDADER_HOSTS_FILE", (root_ + "/no-such-folder/hosts").c_str(), 1);
    setenv("VIZIVUDADER_COMPANION_IDLE_MS", "200", 1);
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
    helper_program_set(VD_PROGRAM_FILE);
    app_ = std::make_unique<App>();
    app_->settings_path = dir_ + "/settings.json";
    app_->data_dir = dir_;
    app_->today = day_today();
    app_->clock = [this] { return time_now_ms() + offset_ms_; };
    settings_load(app_->settings, app_->settings_path);
    app_->screens.push_back(std::make_unique<FocusScreen>("focus", "Focus", true));
    app_->screen_tags.push_back(screen_tag<FocusScreen>());
  }

  void TearDown() override {
    // The session ends, so the helpers end by themselves; any left is ended.
    FocusScreen& screen = focus_screen(*app_);
    if (screen.state.running) focus_pause(*app_);
    if (!eventually([&] { return !companion_running(dir_); }, 5000)) {
      const int32_t pid = pid_file_read(helper_data_path(dir_, "companion.pid"));
      if (pid > 0) os_kill_process(pid, 1000);
    }
    setenv("PATH", old_path_.c_str(), 1);
    // A companion that was still starting may write its pid file while the
    // folder goes: it ends by itself soon after, and the removal is tried
    // again.
    std::error_code failed;
    for (int i = 0; i < 50; ++i) {
      fs::remove_all(root_, failed);
      if (!failed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(failed) << failed.message();
  }

  // A fake program on PATH that writes its arguments, one a line, to
  // <name>.args and exits with `status`.
  void fake(const std::string& name, int status) {
    const std::string file = bin_ + "/" + name;
    write_file(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + root_ + "/" + name + ".args'\nexit " +
                         std::to_string(status) + "\n");
    ::chmod(file.c_str(), 0755);
  }
  std::string args_of(const std::string& name) { return read_file(root_ + "/" + name + ".args"); }
  bool called(const std::string& name) { return fs::exists(root_ + "/" + name + ".args"); }

  void prefs(const json& value) {
    FocusProfile profile = focus_profile_read(value);
    focus_profile_save(*app_, profile);
  }
  // The guard on with a site and nothing to close.
  json guard_with_sites() {
    return {{"guard", {{"enabled", true}, {"categories", json::array()}, {"sites", {"youtube.com"}}}}};
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_->toasts.items) out.push_back(t.text);
    return out;
  }
  // The next check, two seconds on.
  void next_check() {
    offset_ms_ += 2000;
    focus_helpers_check(*app_);
  }
  FocusUi& ui() { return focus_screen(*app_).ui; }
};

TEST_F(FocusGuard, ListEditorAddsCleanNamesOnce) {
  struct Row {
    const char* typed;
    bool sites;
    std::vector<std::string> list;  // after the add
    const char* left;               // in the field after it
  };
  const std::vector<std::string> steam = {"steam"};
  const Row rows[] = {
      {"Steam ", false, steam, ""},
      {"STEAM", false, steam, ""},
      {"   ", false, steam, "   "},
      {"youtube.com/watch?v=1", true, {"steam", "youtube.com"}, ""},
      {"https://www.YouTube.com:443/x", true, {"steam", "youtube.com"}, ""},
      {"not a host!", true, {"steam", "youtube.com"}, ""},
  };
  std::vector<std::string> list;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    std::string input = row.typed;
    const size_t before = list.size();
    EXPECT_EQ(focus_guard_list_add(list, input, row.sites), row.list.size() > before);
    EXPECT_EQ(list, row.list);
    EXPECT_EQ(input, row.left);
  }
}

TEST_F(FocusGuard, FrictionAllowsTheActionByModeWaitAndSentence) {
  const std::string sentence = kFrictionSentence;
  struct Row {
    const char* mode;
    bool stop;
    std::string typed;
    double waited;
    bool allowed;
  };
  const Row rows[] = {
      {"none", false, sentence, 500, false},
      {"wait", false, "", 4.9, false},
      {"wait", false, "", 5, true},
      {"breathe", false, "", 5, true},
      {"type", false, sentence.substr(0, sentence.size() - 1), 500, false},
      {"type", false, "  " + sentence + " \t", 0, true},
      {"type", false, "i am choosing to break my focus right now.", 0, false},
      // A stop needs both the sentence and the wait, whatever the mode.
      {"none", true, sentence, 4, false},
      {"none", true, sentence, 5, true},
      {"wait", true, "", 500, false},
      {"type", true, sentence, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.mode) + (row.stop ? " stop " : " open ") + row.typed);
    FocusProfile profile;
    profile.guard.friction = row.mode;
    profile.guard.friction_seconds = 1;  // held to 5
    FocusFriction f;
    focus_friction_request(f, row.stop, "steam", 100);
    f.typed = row.typed;
    EXPECT_EQ(focus_friction_allowed(f, profile, 100 + row.waited), row.allowed);
  }
  // The wait is "friction_seconds" from the request; a new request starts it again.
  FocusProfile profile;
  profile.guard.friction = "wait";
  profile.guard.friction_seconds = 30;
  FocusFriction f;
  focus_friction_request(f, false, "steam", 10);
  EXPECT_FALSE(focus_friction_allowed(f, profile, 39.9));
  EXPECT_TRUE(focus_friction_allowed(f, profile, 40));
  f.typed = "x";
  focus_friction_request(f, true, "steam", 40);
  EXPECT_TRUE(f.pending && f.stop && f.app.empty() && f.typed.empty());
  EXPECT_FALSE(focus_friction_allowed(f, profile, 41));
}

TEST_F(FocusGuard, OpenItAnywayWritesThePermitAndCountsIt) {
  prefs({{"guard", {{"enabled", true}, {"permit_minutes", 0}, {"categories", json::array()}}}});
  focus_start(*app_);
  FocusScreen& screen = focus_screen(*app_);
  focus_friction_request(screen.ui.friction, false, "steam", app_->app_time);
  const int64_t before = time_now_ms();
  focus_friction_open(*app_);
  const json permits = json_parse_safe(read_file(dir_ + "/focus_permits.json"));
  const int64_t until = json_get_int64(permits["apps"], "steam", 0);
  // "permit_minutes" 0 reads as the profile's least, and a permit is a minute at least.
  EXPECT_GE(until, before + 60000);
  EXPECT_LE(until, time_now_ms() + 60 * 60000);
  EXPECT_FALSE(screen.ui.friction.pending);
  EXPECT_EQ(screen.state.permits, 1);
  EXPECT_EQ(json_get_int(app_->settings.focus_state, "permits", 0), 1);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].rfind("Steam may open for ", 0), 0u) << toasts()[0];
}

TEST_F(FocusGuard, StopTheSessionEndsAStopwatchAsStoppedAndTheHardLock) {
  prefs({{"mode", "stopwatch"}, {"guard", {{"enabled", true}, {"strict", true}, {"categories", json::array()}}}});
  focus_start(*app_);
  FocusScreen& screen = focus_screen(*app_);
  ASSERT_TRUE(screen.state.stopwatch);
  screen.state.elapsed = 185;
  ASSERT_TRUE(focus_hard_lock(screen.state, focus_profile_read(app_->settings.focus_prefs)));
  focus_friction_request(screen.ui.friction, true, "", app_->app_time);
  focus_friction_stop(*app_);
  EXPECT_FALSE(screen.ui.friction.pending);
  EXPECT_FALSE(screen.state.running);
  EXPECT_EQ(screen.state.pomos, 0);
  EXPECT_EQ(screen.state.phase, 0);
  Settings saved;
  ASSERT_TRUE(settings_load(saved, dir_ + "/settings.json"));
  EXPECT_FALSE(focus_profile_read(saved.focus_prefs).guard.strict);
  const std::vector<json*> sessions = store_list(app_->store, "sessions");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(json_get_int(*sessions[0], "minutes", 0), 3);
  EXPECT_FALSE(json_get_bool(*sessions[0], "completed", true));
  const std::vector<std::string> told = toasts();
  EXPECT_NE(std::find(told.begin(), told.end(),
                      "Stopped. The hard lock is off now - switch it on again in the guard's settings."),
            told.end());
}

TEST_F(FocusGuard, RecentlyClosedShowsTheLastFiveNewestFirst) {
  json events = json::array();
  for (int i = 0; i < 12; ++i) events.push_back({{"at", int64_t{1'780'000'000'000} + i * 60000}, {"app", "app-" + std::to_string(i)}});
  events.push_back("not an event");
  const std::vector<std::string> lines = focus_guard_recent_lines({{"events", events}}, 5);
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const int n = 11 - i;
    EXPECT_EQ(lines[i], time_hhmm_from_ms(int64_t{1'780'000'000'000} + n * 60000) + "  App " + std::to_string(n));
  }
  EXPECT_TRUE(focus_guard_recent_lines(json::object(), 5).empty());
  EXPECT_TRUE(focus_guard_recent_lines({{"events", "x"}}, 5).empty());
}

TEST_F(FocusGuard, NothingStartsWithoutGuardSoundOrDoNotDisturb) {
  fake("pkexec", 0);
  prefs({{"guard", {{"enabled", false}, {"sites", {"youtube.com"}}}}});
  focus_start(*app_);
  next_check();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(fs::exists(dir_ + "/companion.pid"));
  EXPECT_FALSE(called("pkexec"));
  EXPECT_TRUE(ui().status_line.empty());
}

TEST_F(FocusGuard, ASoundAloneStartsOnlyTheCompanionWithoutHoldingTheFrame) {
  fake("pkexec", 0);
  prefs({{"guard", {{"enabled", false}, {"sites", {"youtube.com"}}}}});
  focus_start(*app_);
  // The sound switched on while the timer runs: the next check starts the
  // companion and returns without waiting for it.
  prefs({{"sound", {{"name", "rain"}}}, {"guard", {{"enabled", false}, {"sites", {"youtube.com"}}}}});
  const auto t0 = std::chrono::steady_clock::now();
  next_check();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(16 * kTimeScale));
  EXPECT_TRUE(eventually([&] { return fs::exists(dir_ + "/companion.pid"); }, 5000));
  EXPECT_TRUE(eventually([&] { return companion_running(dir_); }, 3000));
  EXPECT_FALSE(called("pkexec"));
  EXPECT_TRUE(ui().status_line.empty());
}

TEST_F(FocusGuard, NoSiteGuardInABreak) {
  fake("pkexec", 0);
  prefs(guard_with_sites());
  focus_set_phase(*app_, 1);
  focus_start(*app_);
  next_check();
  EXPECT_FALSE(called("pkexec"));
  EXPECT_FALSE(ui().site_guard_tried);
  EXPECT_TRUE(eventually([&] { return companion_running(dir_); }, 5000));
}

TEST_F(FocusGuard, PkexecIsAskedOnceASessionWithTheExactArguments) {
  fake("pkexec", 0);
  fake("sudo", 0);
  prefs(guard_with_sites());
  focus_start(*app_);
  ASSERT_TRUE(eventually([&] { return called("pkexec"); }, 3000));
  const std::string expected =
      std::string(VD_PROGRAM_FILE) + "\n--site-guard\n" + dir_ + "/settings.json\n" + dir_ + "\n";
  EXPECT_TRUE(eventually([&] { return args_of("pkexec") == expected; }, 3000)) << args_of("pkexec");
  EXPECT_EQ(toasts(), std::vector<std::string>{"Blocking websites needs your password - the system will ask."});
  EXPECT_TRUE(ui().status_line.empty());
  EXPECT_FALSE(called("sudo"));

  // The student said no: the site guard never came up, and isn't asked for again.
  next_check();
  next_check();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(args_of("pkexec"), expected);
  // The next session asks again; a planned block within it doesn't.
  focus_pause(*app_);
  focus_reset(*app_);
  offset_ms_ += 2000;
  focus_start(*app_);
  EXPECT_TRUE(eventually([&] { return args_of("pkexec") == expected + expected; }, 3000)) << args_of("pkexec");
  offset_ms_ += 2000;
  focus_start_for_block(*app_, "", "", "", 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(args_of("pkexec"), expected + expected);
}

TEST_F(FocusGuard, SudoWithoutAPasswordOrNothingToAskWith) {
  // sudo that needs no password: its own check, then the site guard, no toast.
  fake("sudo", 0);
  prefs(guard_with_sites());
  focus_start(*app_);
  const std::string program = VD_PROGRAM_FILE;
  const std::string expected =
      "-n\ntrue\n-n\n" + program + "\n--site-guard\n" + dir_ + "/settings.json\n" + dir_ + "\n";
  EXPECT_TRUE(eventually([&] { return args_of("sudo") == expected; }, 3000)) << args_of("sudo");
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(ui().status_line.empty());

  // sudo that wants a password, and then neither: the status line, no prompt.
  for (bool with_sudo : {true, false}) {
    SCOPED_TRACE(with_sudo);
    fs::remove(bin_ + "/sudo");
    fs::remove(root_ + "/sudo.args");
    if (with_sudo) fake("sudo", 1);
    ui().status_line.clear();
    focus_pause(*app_);
    focus_reset(*app_);
    offset_ms_ += 2000;
    focus_start(*app_);
    EXPECT_EQ(ui().status_line, "Websites aren't blocked this session: that needs administrator rights.");
    EXPECT_EQ(called("sudo"), with_sudo);
    if (with_sudo) {
      EXPECT_EQ(args_of("sudo"), "-n\ntrue\n");
    }
    EXPECT_TRUE(toasts().empty());
  }
}

}  // namespace
