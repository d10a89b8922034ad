// Per-frame work: autosave, daily backups, lock retries, screen switching,
// Ctrl+digit shortcuts, layout choice, safe area and keyboard inset; and the
// small App operations beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/screens.h"
#include "core/files.h"
#include "core/timeid.h"
#include "net/sync.h"
#include "support/test_support.h"
#include "ui/layout.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace fs = std::filesystem;

namespace {

// Kept outside the screens, so a test can read the numbers while the App owns the screens.
struct Counts {
  int ticks = 0;
  int draws = 0;
  int opens = 0;
};

// Records its calls through the counts pointer, which must stay valid as long as the screen is
// used. It can also hold a text field that takes the focus, or claim to be busy.
class ProbeScreen : public Screen {
 public:
  ProbeScreen(const char* id, Counts* counts, bool text_field = false, bool busy = false)
      : id_(id), counts_(counts), text_field_(text_field), busy_(busy) {}
  const char* id() const override { return id_; }
  const char* title() const override { return id_; }
  void tick(App&) override { ++counts_->ticks; }
  void draw(App&) override {
    ++counts_->draws;
    if (!text_field_) return;
    // SetKeyboardFocusHere applies to the next widget, so it comes before InputText; asking once
    // is enough, as the field then keeps the focus.
    if (!focused_) {
      ImGui::SetKeyboardFocusHere();
      focused_ = true;
    }
    ImGui::InputText("##field", buffer_, sizeof buffer_);
  }
  bool busy(App&) override { return busy_; }
  void on_open(App&) override { ++counts_->opens; }

 private:
  const char* id_;
  Counts* counts_;
  bool text_field_;
  bool busy_;
  bool focused_ = false;
  char buffer_[32] = {};
};

// A UI context without a window or back-ends, and an App on a temporary data folder.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor stores window positions, so runs don't influence
    // each other.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    // Tells ImGui that the renderer handles texture updates, so NewFrame doesn't ask for a font
    // atlas built beforehand.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    app.data_dir = dir.path();
    app.data_path = dir.file("data.json");
    app.settings_path = dir.file("settings.json");
    // Past the welcome screen and the first-run setup.
    app.settings.welcome_done = app.settings.setup_done = true;
    app_apply_style(app);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // The App's clock is passed in and is separate from ImGui's DeltaTime, so a test can jump
  // several seconds in one frame.
  void frame(double now) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    app_frame(app, now);
    ImGui::Render();
  }

  // Takes at most 11 screens and is meant for one call per test: the screens keep pointers into
  // counts, which a later resize could move. The ids are static because a screen stores only the
  // pointer.
  void add_probes(int n, bool first_has_field = false) {
    static const char* const ids[] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"};
    counts.resize(n);
    for (int i = 0; i < n; ++i)
      app.screens.push_back(std::make_unique<ProbeScreen>(ids[i], &counts[i], first_has_field && i == 0));
  }

  // Runs two frames, one with the keys down and one with them up again, so the next call counts as
  // a new press.
  void press_ctrl(ImGuiKey key, double now) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    frame(now);
    io.AddKeyEvent(key, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    frame(now + 0.02);
  }

  // Id and name are the same text, so a test can search the saved file for it. The record also
  // becomes dirty, that is, waiting to be sent by a sync.
  void edit(const char* id) {
    json record = {{"id", id}, {"name", id}};
    store_put(app.store, "decks", record);
  }

  // Counts toasts whose whole text matches, which shows both a missing message and a repeated one.
  size_t toasts_with(const std::string& text) const {
    return std::count_if(app.toasts.items.begin(), app.toasts.items.end(),
                         [&](const Toast& t) { return t.text == text; });
  }

  // The window that app_frame draws into; null until a first frame has run.
  ImGuiWindow* root() { return ImGui::FindWindowByName("##root"); }

  // Declared before app, so it is destroyed after it and the folder object outlives the App that
  // works in it.
  TempDir dir;
  std::vector<Counts> counts;  // outlives the screens of the App below
  App app;
};

// ---------------------------------------------------------------- autosave

TEST_F(FrameTest, TwoEditsGiveOneSaveAfterMoreThanASecond) {
  // The wait runs from the last save, not from the last edit: at 11.0 exactly 1.0 s has passed and
  // nothing happens, at 11.01 the save starts although the second edit is only 0.41 s old.
  app.last_save_time = 10.0;
  edit("a");
  frame(10.2);
  edit("b");
  frame(10.6);
  frame(11.0);  // exactly one second: not yet
  EXPECT_FALSE(file_exists(app.data_path));
  EXPECT_TRUE(app.store.changed);

  frame(11.01);
  EXPECT_FALSE(app.store.changed);  // handed to the saver at once
  // The file is written on another thread, so it can be read only after this wait.
  app_wait_for_save(app);
  ASSERT_TRUE(file_exists(app.data_path));
  const std::string saved = read_file_raw(app.data_path);
  EXPECT_NE(saved.find("\"a\""), std::string::npos);
  EXPECT_NE(saved.find("\"b\""), std::string::npos);
  EXPECT_FALSE(app.store.changed);
  EXPECT_EQ(app.last_save_time, 11.01);

  // Nothing changed since: no further save.
  fs::remove(app.data_path);
  // The file was deleted, so any new save would show by bringing it back. Both frames are more
  // than a second after the save at 11.01, so only the lack of changes holds it off.
  frame(12.5);
  frame(14.0);
  app_wait_for_save(app);
  EXPECT_FALSE(file_exists(app.data_path));
}

TEST_F(FrameTest, SyncIsAskedForOnlyWhenRecordsWaitToBeSent) {
  struct Case {
    bool dirty;
    double expected_next_sync;
  };
  // With a dirty record the save at 20.0 pulls the next sync forward from 1000 to 22, two seconds
  // later. A store that is only marked changed is saved too, but leaves the sync time alone.
  for (const Case& c : {Case{false, 1000.0}, Case{true, 22.0}}) {
    SCOPED_TRACE(c.dirty);
    sync_state(app).next_sync_at = 1000.0;
    app.last_save_time = 0;
    app.store.dirty.clear();
    if (c.dirty) edit("x");
    else app.store.changed = true;
    frame(20.0);
    EXPECT_FALSE(app.store.changed);
    EXPECT_EQ(sync_state(app).next_sync_at, c.expected_next_sync);
  }
}

TEST_F(FrameTest, FailedSaveKeepsChangesRetriesEveryFiveSecondsWithOneToastPerStreak) {
  const std::string folder = dir.file("sub");
  app.data_path = folder + "/data.json";  // the folder is missing: the save fails
  const std::string message = "Couldn't save your data to " + app.data_path;

  edit("a");
  frame(2.0);
  app_wait_for_save(app);
  EXPECT_TRUE(app.store.changed);
  EXPECT_TRUE(app.save_failed);
  EXPECT_EQ(toasts_with(message), 1u);

  // The failed attempt was at 2.0, so the next one is due after 7.0: the saver stays idle at 4.0
  // and runs at 7.5.
  frame(4.0);  // a second later is too early for a retry
  EXPECT_TRUE(store_saver_idle(app.saver));
  frame(7.5);  // retried and failed again: no second toast
  app_wait_for_save(app);
  EXPECT_EQ(toasts_with(message), 1u);
  EXPECT_EQ(app.last_save_time, 7.5);

  // The folder exists now, but the five seconds still count from 7.5: 9.0 is too early and 12.6 is
  // late enough.
  ASSERT_TRUE(file_make_dir(folder));
  frame(9.0);
  app_wait_for_save(app);
  EXPECT_FALSE(file_exists(app.data_path));
  frame(12.6);
  app_wait_for_save(app);
  EXPECT_TRUE(file_exists(app.data_path));
  EXPECT_FALSE(app.store.changed);
  EXPECT_FALSE(app.save_failed);

  // A new failure after a success starts a new streak with its own toast.
  app.toasts.items.clear();
  fs::remove_all(folder);
  edit("b");
  // Only 1.4 s after the good save at 12.6, which shows that a success also brings back the
  // one-second interval.
  frame(14.0);
  app_wait_for_save(app);
  EXPECT_EQ(toasts_with(message), 1u);
}

// The save runs on the saver's thread; its outcome is taken by the autosave
// step of a later frame, without waiting.
TEST_F(FrameTest, SaveOutcomeIsTakenByALaterFrame) {
  app.data_path = dir.file("missing/data.json");
  const std::string message = "Couldn't save your data to " + app.data_path;
  edit("a");
  frame(2.0);
  EXPECT_FALSE(app.store.changed);  // handed over at once
  // Waits for the thread only. app_wait_for_save would also take the outcome, and then the toast
  // would be there before the next frame.
  store_saver_wait(app.saver);      // the save failed meanwhile
  EXPECT_EQ(toasts_with(message), 0u);
  EXPECT_FALSE(app.save_failed);
  // Too early for another save, yet the outcome is taken. The failure marks the store as changed
  // again, so the edit isn't lost.
  frame(2.1);
  EXPECT_EQ(toasts_with(message), 1u);
  EXPECT_TRUE(app.save_failed);
  EXPECT_TRUE(app.store.changed);
}

TEST_F(FrameTest, ShutdownWaitsForTheSaveInFlightThenSavesWhatIsLeft) {
  // Many records give the saver more to write, so the first save is likely to be still running
  // when the last edit and the shutdown come.
  for (int i = 0; i < 3000; ++i) edit(("deck" + std::to_string(i)).c_str());
  frame(2.0);  // a save in flight
  edit("last");
  app_shutdown(app);
  EXPECT_TRUE(store_saver_idle(app.saver));
  const std::string saved = read_file_raw(app.data_path);
  EXPECT_NE(saved.find("\"last\""), std::string::npos);
  // The file must match the whole store, so the older save may not land on top of the final one.
  EXPECT_EQ(saved, json_dump(store_to_json(app.store), 1));
  EXPECT_FALSE(app.store.changed);
}

// ---------------------------------------------------------------- daily backups
// Every case uses a day of its own.

int fresh_day() {
  static int day = 9000;
  // Gives 9010, then 9020 and so on. A day must not come twice, because the App makes one backup a
  // day per process and a later test would get none.
  return day += 10;
}

// Sorted because a directory is listed in no particular order. With the error code a missing
// folder gives an empty list instead of an exception.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sorting these names as text must also sort them by date, as the lists below are compared oldest
// first.
std::string backup_name(int day) { return "data-" + day_to_text(day) + ".json"; }

TEST_F(FrameTest, BackupsKeepSevenDatedCopies) {
  struct Case {
    const char* name;
    int day;
    std::vector<std::string> before;  // files in "backups" before the save
    bool today_exists;
    std::vector<std::string> after;
  };
  const int d1 = fresh_day(), d2 = fresh_day(), d3 = fresh_day(), d4 = fresh_day(), d5 = fresh_day();
  // For example, dated(d, 0, 6) gives the seven names from d-6 up to d itself.
  auto dated = [](int day, int from, int to) {  // day-from .. day-to, oldest first
    std::vector<std::string> v;
    for (int i = to; i >= from; --i) v.push_back(backup_name(day - i));
    return v;
  };
  // Sorts again after adding, so the result has the same order as names_in.
  auto plus = [](std::vector<std::string> v, std::vector<std::string> more) {
    v.insert(v.end(), more.begin(), more.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  // Seven names stay, today's included. Eight older copies and today's make nine, so two go, while
  // notes.txt isn't counted. "data-notes.txt" is counted, and as letters sort after digits it
  // passes for the newest: with seven older copies and today's there are nine again, and d4-7 and
  // d4-6 go.
  const Case cases[] = {
      {"first backup", d1, {}, false, {backup_name(d1)}},
      {"eight older copies: the two oldest go", d2, plus(dated(d2, 1, 8), {"notes.txt"}), false,
       plus(dated(d2, 0, 6), {"notes.txt"})},
      {"today's copy exists: nothing copied or removed", d3, dated(d3, 0, 8), true, dated(d3, 0, 8)},
      {"another data- file counts and sorts by name", d4, plus(dated(d4, 1, 7), {"data-notes.txt"}), false,
       plus(dated(d4, 0, 5), {"data-notes.txt"})},
      // Left by copies cut short: they are no backups, push none out and go.
      {"unfinished copies don't count", d5,
       plus(dated(d5, 1, 7), {backup_name(d5) + ".tmp", backup_name(d5 - 9) + ".tmp"}), false, dated(d5, 0, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    app.data_dir = folder.path();
    app.data_path = folder.file("data.json");
    const std::string backups = folder.file("backups");
    ASSERT_TRUE(file_make_dir(backups));
    // Each old file holds its own name, so a copy left alone can be told from one written anew.
    for (const std::string& name : c.before) write_file_raw(backups + "/" + name, "old " + name);
    edit(c.name);
    app.today = c.day;
    // Saves at once, without the wait of the autosave in app_frame.
    app_save_data(app);
    app_wait_for_save(app);
  app_wait_for_save(app);

    EXPECT_THAT(names_in(backups), ElementsAreArray(c.after));
    const std::string today_copy = backups + "/" + backup_name(c.day);
    // An existing copy of the day keeps its old content; a new one must equal the data file just
    // saved.
    if (c.today_exists) EXPECT_EQ(read_file_raw(today_copy), "old " + backup_name(c.day));
    else EXPECT_EQ(read_file_raw(today_copy), read_file_raw(app.data_path));
  }
}

TEST_F(FrameTest, OneBackupAttemptPerDayPerProcess) {
  const int day = fresh_day();
  app.today = day;
  // An explicit save writes the file even without an edit, and the backup comes with it.
  app_save_data(app);
  app_wait_for_save(app);
  ASSERT_TRUE(file_exists(dir.file("backups/" + backup_name(day))));

  // Same day, another folder: no second attempt in this process.
  TempDir other;
  app.data_dir = other.path();
  app.data_path = other.file("data.json");
  app_save_data(app);
  app_wait_for_save(app);
  // The save itself works in the new folder, so the missing "backups" is due to the day's attempt
  // being used up.
  EXPECT_TRUE(file_exists(app.data_path));
  EXPECT_FALSE(file_exists(other.file("backups")));

  // A day below 1 never makes a backup.
  app.today = 0;
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_FALSE(file_exists(other.file("backups")));
}

TEST_F(FrameTest, FailedSaveMakesNoBackupAndKeepsTheDaysAttempt) {
  const int day = fresh_day();
  app.today = day;
  app.data_path = dir.file("missing/data.json");
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_FALSE(file_exists(dir.file("backups")));

  // Same day, now with a path that works: the backup is still made, so the failed save didn't use
  // up the attempt.
  app.data_path = dir.file("data.json");
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_EQ(read_file_raw(dir.file("backups/" + backup_name(day))), read_file_raw(app.data_path));
}

TEST_F(FrameTest, FailedBackupCopyLeavesNoFileAndIsTriedAfterTheNextGoodSave) {
  // Writing to /dev/full fails as on a full disk. The device isn't found on every system, hence
  // the skip.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  const int day = fresh_day();
  app.today = day;
  const std::string backups = dir.file("backups");
  ASSERT_TRUE(file_make_dir(backups));
  // One more than the seven that are kept, so removing old copies after a failed copy would show
  // as a shorter list.
  for (int i = 1; i <= 8; ++i) write_file_raw(backups + "/" + backup_name(day - i), "old");
  const std::string target = backups + "/" + backup_name(day);
  const std::string message = "Couldn't make today's backup copy in " + backups;

  // The copy's temporary file leads to a full disk, twice.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The link has to be made anew each round, because the App removes the temporary file after
    // the failure; were it still there, create_symlink would throw.
    fs::create_symlink("/dev/full", target + ".tmp");
    edit(attempt == 0 ? "first" : "second");
    app_save_data(app);
    app_wait_for_save(app);
    // The data file itself is saved in both rounds; only the backup copy fails.
    EXPECT_NE(read_file_raw(app.data_path).find(attempt == 0 ? "first" : "second"), std::string::npos);
    EXPECT_THAT(names_in(backups), ElementsAreArray([&] {  // nothing new, nothing pushed out
      std::vector<std::string> v;
      for (int i = 8; i >= 1; --i) v.push_back(backup_name(day - i));
      return v;
    }()));
    EXPECT_EQ(toasts_with(message), 1u);  // told once
    EXPECT_TRUE(app.toasts.items.back().error);
  }

  // The disk has room again: the next save makes the copy and keeps seven.
  edit("third");
  app_save_data(app);
  app_wait_for_save(app);
  // With today's copy there are nine files, so the two oldest go now that the copy has succeeded.
  EXPECT_EQ(read_file_raw(target), read_file_raw(app.data_path));
  EXPECT_EQ(names_in(backups).size(), 7u);
  EXPECT_EQ(toasts_with(message), 1u);

  // A copy made: later saves of the day leave the folder alone.
  fs::remove(target);
  // The copy was deleted by hand just before. It would come back if a successful backup didn't end
  // the attempts for this day.
  edit("fourth");
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_FALSE(file_exists(target));
}

TEST_F(FrameTest, ReadOnlyRunWritesNoDataAndNoSettings) {
  app.read_only = true;
  app.today = fresh_day();
  edit("a");
  // Makes an autosave due at 3.0, so that only the read-only flag can hold it back. The explicit
  // save after it must write nothing either.
  app.last_save_time = 0;
  frame(3.0);
  app_save_data(app);
  app_wait_for_save(app);
  EXPECT_FALSE(app_save_settings(app));
  EXPECT_TRUE(names_in(dir.path()).empty());
  // Past the five seconds after which a normal run takes the lock.
  frame(6.0);  // and takes no lock
  EXPECT_TRUE(app.lock.path.empty());
}

// ---------------------------------------------------------------- lock

TEST_F(FrameTest, LockIsTriedAfterFiveSecondsAndAWarningShowsOnce) {
  const std::string lock_path = dir.file("vizivudader.lock");
  app.lock_warning = "held elsewhere";
  // Showing the warning also empties lock_warning, which is why later frames don't repeat it.
  frame(1.0);
  EXPECT_EQ(toasts_with("held elsewhere"), 1u);
  EXPECT_TRUE(app.toasts.items.back().error);
  EXPECT_TRUE(app.lock_warning.empty());
  // Exactly five seconds isn't enough; the lock is taken at 5.1.
  frame(5.0);
  EXPECT_FALSE(file_exists(lock_path));
  EXPECT_EQ(toasts_with("held elsewhere"), 1u);

  frame(5.1);
  EXPECT_EQ(app.lock.path, lock_path);
  EXPECT_NE(read_file_raw(lock_path).find("the Vardel Dedur desktop app"), std::string::npos);

  // Held: refreshed every 5 s (the file is written again).
  fs::remove(lock_path);
  // 3.9 s after the lock was taken nothing is written; at 10.2, after 5.1 s, the deleted file is
  // back.
  frame(9.0);
  EXPECT_FALSE(file_exists(lock_path));
  frame(10.2);
  EXPECT_TRUE(file_exists(lock_path));
}

// ---------------------------------------------------------------- screens

TEST_F(FrameTest, OpenScreenCallsOnOpenOnlyOnARealChange) {
  add_probes(3);
  app_open_screen(app, "s3");
  // The screen is already open, so this second call must not reach on_open.
  app_open_screen(app, "s3");
  EXPECT_EQ(app.current_screen, 2u);
  EXPECT_EQ(counts[2].opens, 1);
  EXPECT_TRUE(app_current_screen_is(app, "s3"));
  EXPECT_FALSE(app_current_screen_is(app, "s1"));

  app_open_screen(app, "nope");
  app_open_screen(app, "s");  // ids match exactly, not by prefix
  EXPECT_EQ(app.current_screen, 2u);
  EXPECT_EQ(counts[0].opens + counts[1].opens, 0);

  app_open_screen(app, "s1");
  EXPECT_EQ(counts[0].opens, 1);

  // An index past the three screens matches no id instead of being used to read the list. An App
  // without screens behaves the same, and opening one there leaves the index at 0.
  app.current_screen = 7;
  EXPECT_FALSE(app_current_screen_is(app, "s1"));
  App empty;
  EXPECT_FALSE(app_current_screen_is(empty, "s1"));
  app_open_screen(empty, "s1");
  EXPECT_EQ(empty.current_screen, 0u);
}

TEST_F(FrameTest, EveryScreenTicksButOnlyTheCurrentOneDraws) {
  add_probes(3);
  app_open_screen(app, "s2");
  // Two frames, so that a tick or draw happening only once would show in the counts.
  frame(1.0);
  frame(1.1);
  EXPECT_EQ(counts[0].ticks, 2);
  EXPECT_EQ(counts[1].ticks, 2);
  EXPECT_EQ(counts[2].ticks, 2);
  EXPECT_EQ(counts[0].draws, 0);
  EXPECT_EQ(counts[1].draws, 2);
  EXPECT_EQ(counts[2].draws, 0);
}

TEST_F(FrameTest, CtrlDigitOpensTheFirstNineScreens) {
  add_probes(11);
  struct Case {
    ImGuiKey key;
    size_t expected;
  };
  double t = 1.0;
  // The order matters: Ctrl+0 is expected to do nothing, so the index stays at the 8 left by
  // Ctrl+9.
  for (const Case& c : {Case{ImGuiKey_3, 2}, Case{ImGuiKey_1, 0}, Case{ImGuiKey_9, 8}, Case{ImGuiKey_0, 8}}) {
    SCOPED_TRACE(ImGui::GetKeyName(c.key));
    press_ctrl(c.key, t);
    t += 0.1;
    EXPECT_EQ(app.current_screen, c.expected);
  }
  // The digit alone does nothing.
  ImGuiIO& io = ImGui::GetIO();
  // Without Ctrl; had it counted as the shortcut, screen 1 would have opened.
  io.AddKeyEvent(ImGuiKey_2, true);
  frame(t);
  io.AddKeyEvent(ImGuiKey_2, false);
  frame(t + 0.02);
  EXPECT_EQ(app.current_screen, 8u);
}

TEST_F(FrameTest, CtrlDigitBeyondTheScreenCountDoesNothing) {
  add_probes(2);
  press_ctrl(ImGuiKey_3, 1.0);
  EXPECT_EQ(app.current_screen, 0u);
  press_ctrl(ImGuiKey_2, 1.1);
  EXPECT_EQ(app.current_screen, 1u);
}

TEST_F(FrameTest, CtrlDigitIsIgnoredWhileATextFieldIsActive) {
  add_probes(3, /*first_has_field=*/true);
  double t = 1.0;
  // Focus asked for in one frame takes effect in a later one, and WantTextInput follows after
  // that, so up to five frames are allowed.
  for (int i = 0; i < 5 && !ImGui::GetIO().WantTextInput; ++i, t += 0.02) frame(t);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  press_ctrl(ImGuiKey_3, t);
  EXPECT_EQ(app.current_screen, 0u);
}

// ---------------------------------------------------------------- layout

TEST_F(FrameTest, CompactLayoutRule) {
  // Two rules make the layout compact. On touch, the short side divided by the scale must be under
  // 600: 700 / 1.25 = 560, and 280 / 0.5 = 560, where the real scale of 0.3 would give 933. On any
  // device, a work width under 48 font sizes does it: 800 - 40 = 760, less than 768.
  struct Case {
    const char* name;
    bool touch;
    ImVec2 display;
    float scale;
    float safe_left;
    bool compact;
  };
  // 48 font sizes are 768 px at scale 1.
  const Case cases[] = {
      {"touch 1000x700 at 1.25: 560 < 600", true, {1000, 700}, 1.25f, 0, true},
      {"touch 1000x700 at 1.0: wide enough", true, {1000, 700}, 1.0f, 0, false},
      {"touch: the scale counts as at least 0.5", true, {280, 280}, 0.3f, 0, true},
      {"no touch: the short side doesn't matter", false, {1000, 500}, 1.25f, 0, false},
      {"work width under 48 font sizes", false, {760, 800}, 1.0f, 0, true},
      {"work width of 48 font sizes", false, {768, 800}, 1.0f, 0, false},
      {"the safe area narrows the work width", false, {800, 800}, 1.0f, 40, true},
  };
  double t = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.platform.touch = c.touch;
    app.platform.safe_left = c.safe_left;
    app.ui_scale = c.scale;
    // The scale was changed directly in the App, so the style has to be applied again before the
    // frame.
    app_apply_style(app);
    ImGui::GetIO().DisplaySize = c.display;
    frame(t += 0.1);
    EXPECT_EQ(ui_is_narrow(), c.compact);
    EXPECT_EQ(ui_is_touch(), c.touch);
  }
}

TEST_F(FrameTest, SafeAreaMovesTheWorkAreaInTheSameFrame) {
  struct Case {
    float left, top, right, bottom;
    ImVec2 padding, pos, size;
  };
  // Width is 1280 - 40 - 10 = 1230 and height 800 - 30 - 12 = 758. The padding follows only the
  // left and top sides and doesn't drop below ImGui's default of 3; right and bottom only shrink
  // the window.
  const Case cases[] = {
      {40, 0, 10, 0, {40, 3}, {40, 0}, {1230, 800}},
      {0, 30, 0, 12, {3, 30}, {0, 30}, {1280, 758}},
      {0, 0, 0, 0, {3, 3}, {0, 0}, {1280, 800}},
  };
  double t = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left + c.top * 10);
    app.platform.safe_left = c.left;
    app.platform.safe_top = c.top;
    app.platform.safe_right = c.right;
    app.platform.safe_bottom = c.bottom;
    for (int i = 0; i < 2; ++i) {  // the first frame already, and no build-up over frames
      frame(t += 0.1);
      EXPECT_EQ(ImGui::GetStyle().DisplaySafeAreaPadding.x, c.padding.x);
      EXPECT_EQ(ImGui::GetStyle().DisplaySafeAreaPadding.y, c.padding.y);
      ASSERT_NE(root(), nullptr);
      EXPECT_EQ(root()->Pos.x, c.pos.x);
      EXPECT_EQ(root()->Pos.y, c.pos.y);
      EXPECT_EQ(root()->Size.x, c.size.x);
      EXPECT_EQ(root()->Size.y, c.size.y);
    }
  }
}

TEST_F(FrameTest, KeyboardShortensTheRootWindow) {
  struct Case {
    float keyboard;
    float height;
  };
  // The keyboard height includes the bottom safe area, so that part counts once: 780 - (300 - 20)
  // = 500. A keyboard of 10 lies within the safe area and changes nothing. At 700 only 100 would
  // be left, so the lower limit of 30 % applies, 234.
  app.platform.safe_bottom = 20;  // work height 780
  double t = 1.0;
  for (const Case& c : {Case{300, 500}, Case{10, 780}, Case{0, 780}, Case{700, 0.3f * 780}}) {
    SCOPED_TRACE(c.keyboard);
    app.platform.keyboard_height = c.keyboard;
    frame(t += 0.1);
    ASSERT_NE(root(), nullptr);
    EXPECT_FLOAT_EQ(root()->Size.y, c.height);
  }
}

TEST_F(FrameTest, PinchScaleIsResetEachFrame) {
  // A pinch value is good for one frame; afterwards the scale is back at 1, which means no change.
  app.platform.pinch_scale = 1.7f;
  frame(1.0);
  EXPECT_EQ(app.platform.pinch_scale, 1.0f);
}

// ---------------------------------------------------------------- App operations

TEST_F(FrameTest, BusyWhileSyncingToastingOrAScreenIsBusy) {
  EXPECT_FALSE(app_is_busy(app));
  sync_state(app).running = true;
  EXPECT_TRUE(app_is_busy(app));
  sync_state(app).running = false;
  app_show_toast(app.toasts, "hi", false, 0);
  EXPECT_TRUE(app_is_busy(app));
  app.toasts.items.clear();
  // The screens point to this local, so they are cleared before the test returns, while the App
  // lives on in the fixture.
  Counts c;
  app.screens.push_back(std::make_unique<ProbeScreen>("idle", &c));
  EXPECT_FALSE(app_is_busy(app));
  // The second screen isn't the current one, yet its being busy is enough to make the whole App
  // busy.
  app.screens.push_back(std::make_unique<ProbeScreen>("busy", &c, false, true));
  EXPECT_TRUE(app_is_busy(app));
  app.screens.clear();
}

TEST_F(FrameTest, RaiseRequestIsTakenOnce) {
  app.raise_request = true;
  // Reading the request also clears it, so a second caller gets false.
  EXPECT_TRUE(app_take_raise_request(app));
  EXPECT_FALSE(app_take_raise_request(app));
}

TEST_F(FrameTest, OpenExternalRefusesOddTextsAndOnlyPretendsInScriptMode) {
  // Script mode: nothing is really opened, whatever the outcome of the test.
  struct ScriptMode {
    // Set and removed by an object, so the variable is gone again even when an ASSERT ends the
    // test early.
    ScriptMode() { setenv("VIZIVUDADER_SCRIPT", "script.txt", 1); }
    ~ScriptMode() { unsetenv("VIZIVUDADER_SCRIPT"); }
  } script_mode;
  struct Case {
    std::string text;
    std::string toast;
    bool error;
  };
  // Refused are an empty text, a leading dash and line breaks anywhere. A dash further in, as in
  // "x-y", is fine.
  const Case cases[] = {
      {"", "Couldn't open ", true},
      {"-x", "Couldn't open -x", true},
      {"https://a.example/\nb", "Couldn't open https://a.example/\nb", true},
      {"file.pdf\r", "Couldn't open file.pdf\r", true},
      {"https://a.example/x-y", "Would open https://a.example/x-y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    app.toasts.items.clear();
    app_open_external(app, c.text);
    ASSERT_EQ(app.toasts.items.size(), 1u);
    EXPECT_EQ(app.toasts.items[0].text, c.toast);
    EXPECT_EQ(app.toasts.items[0].error, c.error);
  }
}

TEST_F(FrameTest, OpenExternalUsesThePlatformHookFirst) {
  std::vector<std::string> asked;
  bool answer = true;
  // The hook's return value tells whether opening worked: true shows no toast, false gives the
  // same error toast as a refused text.
  app.platform.open_external = [&](const std::string& text) {
    asked.push_back(text);
    return answer;
  };
  app_open_external(app, "-x");  // the hook decides, even for texts refused otherwise
  EXPECT_TRUE(app.toasts.items.empty());
  answer = false;
  app_open_external(app, "b.pdf");
  EXPECT_THAT(asked, ElementsAre("-x", "b.pdf"));
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, "Couldn't open b.pdf");
  EXPECT_TRUE(app.toasts.items[0].error);
}

TEST_F(FrameTest, SavedNoticeExportsFolderAndPickers) {
  app_notify_saved(app, "/x/notes.pdf", "application/pdf");
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, "Saved /x/notes.pdf");
  EXPECT_FALSE(app.toasts.items[0].error);

  std::vector<std::string> saved;
  // With this hook set, path and type go to the platform and no toast is added, so the count below
  // stays at 1.
  app.platform.file_saved = [&](const std::string& path, const std::string& type) { saved = {path, type}; };
  app_notify_saved(app, "/x/a.png", "image/png");
  EXPECT_THAT(saved, ElementsAre("/x/a.png", "image/png"));
  EXPECT_EQ(app.toasts.items.size(), 1u);

  // The call also creates the folder, which the next line relies on.
  EXPECT_EQ(app_exports_folder(app), dir.path() + "/exports");
  EXPECT_TRUE(fs::is_directory(dir.file("exports")));

  // No picker is set here. Both functions then return false and empty the path, so a caller can't
  // go on with an old value.
  std::string path = "left over";
  EXPECT_FALSE(app_choose_document(app, path));
  EXPECT_EQ(path, "");
  path = "left over";
  EXPECT_FALSE(app_choose_folder(app, path));
  EXPECT_EQ(path, "");
}

}  // namespace
