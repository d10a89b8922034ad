/*
 * Runs the Settings screen's functions and pages on an App and checks what reaches settings.json,
 * which texts are shown, and how a backup is written and merged back. Most tests call one function
 * and read the outcome from the App, its files or its toasts; the page tests draw through frame()
 * and search the text it returns. Backups are put together as JSON from record(), tombstone() and
 * backup_of(), so a test picks the update times that decide which version wins. A UI context is
 * made before each test and destroyed after it, and the language, which is kept outside the App,
 * is set back to English.
 */
#include "app/shell/settings_screen.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/screens.h"
#include "net/setup.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/timeid.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"

namespace {

// An App with its data folder in a temporary folder and a UI context, so that
// the style and language changes can run.
class SettingsScreenTest : public ::testing::Test {
 protected:
  // The order matters: GetIO() needs the context, and the fonts are handed over before
  // app_apply_style() sets up the style.
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without this ImGui would write its imgui.ini into the working folder.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(900, 700);
    // ImGui asserts that the time step is above zero once frames follow one another.
    io.DeltaTime = 1.0f / 60;
    // Tells ImGui that the backend looks after textures, so a frame can begin without a font atlas
    // built beforehand; nothing is rendered here.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ImFont* font = io.Fonts->AddFontDefault();
    ui_set_fonts(font, nullptr, nullptr);
    ui_set_narrow(false);
    app.data_dir = dir.path();
    app.data_path = dir.file("data.json");
    app.settings_path = dir.file("settings.json");
    // A fixed day, because the backup's file name is made from it.
    app.today = day_from_civil(2026, 12, 15);
    app_apply_style(app);
  }
  void TearDown() override {
    // The language isn't part of the App, so an Arabic choice would otherwise carry over into the
    // next test.
    tr_set_language("en");
    ImGui::DestroyContext();
  }

  // Reads the file and not app.settings, so a change that was made in memory but never written is
  // noticed. A missing file gives a null value.
  json saved_settings() {
    std::string text;
    if (!file_read_all(app.settings_path, text)) return json();
    return json_parse_safe(text);
  }

  // One frame with `body` drawn into the window "w"; the texts it draws
  // through the UI library's widgets are returned.
  std::string frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 680));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
    // Logging starts after Begin(), so it takes in what the body draws into this window. The
    // buffer is copied before LogFinish(), which empties it.
    ImGui::LogToBuffer();
    body();
    std::string logged = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    ImGui::Render();
    return logged;
  }

  // Declared before the App, so it is destroyed after it: the folder still exists while the App
  // shuts down.
  TempDir dir;
  App app;
};

// A live record. `updated` is the time a merge compares; `fields` is taken by value, so the
// caller's object isn't changed.
json record(const std::string& id, int64_t updated, json fields = json::object()) {
  fields["id"] = id;
  fields["created_at"] = 1;
  fields["updated_at"] = updated;
  fields["deleted"] = false;
  return fields;
}

// A deleted record keeps its id and times but none of its other fields; its update time still
// takes part in a merge.
json tombstone(const std::string& id, int64_t updated) {
  return {{"id", id}, {"created_at", 1}, {"updated_at", updated}, {"deleted", true}};
}

// Groups the pairs by collection in the order given: two pairs of "subjects" become one array of
// two records. The first push_back turns the new null entry into an array.
json backup_of(const std::vector<std::pair<std::string, json>>& records) {
  json cols = json::object();
  for (const auto& [collection, rec] : records) cols[collection].push_back(rec);
  return {{"format", 1}, {"sync_cursor", 77}, {"dirty", json::array()}, {"collections", cols}};
}

// A pointer read as a bool: false for an id the store doesn't have and, as the restore test shows,
// for a deleted one too.
bool is_live(App& app, const char* collection, const char* id) { return store_get(app.store, collection, id); }

// Each control's change reaches settings.json in the same call.
TEST_F(SettingsScreenTest, EveryChangeIsSavedAtOnce) {
  // `change` acts on the App, then `key` is looked up in the saved file and compared with
  // `expected`.
  struct Case {
    const char* what;
    std::function<void(App&)> change;
    const char* key;
    json expected;
  };
  // The cases share one App and run in order, so a case may build on an earlier one: "Like my
  // phone" finds light_theme false because "Dark" came just before. The week's segments are
  // Saturday, Sunday, Monday and are saved as 5, 6, 0, so days count from Monday. An accent of 9
  // is saved as 6.
  const Case cases[] = {
      {"Monday", [](App& a) { settings_screen_choose_week_start(a, 2); }, "week_start", 0},
      {"Sunday", [](App& a) { settings_screen_choose_week_start(a, 1); }, "week_start", 6},
      {"Saturday", [](App& a) { settings_screen_choose_week_start(a, 0); }, "week_start", 5},
      {"Arabic", [](App& a) { settings_screen_choose_language(a, 1); }, "language", "ar"},
      {"English", [](App& a) { settings_screen_choose_language(a, 0); }, "language", "en"},
      {"accent", [](App& a) { settings_screen_choose_accent(a, 4); }, "accent2", 4},
      {"accent out of range", [](App& a) { settings_screen_choose_accent(a, 9); }, "accent2", 6},
      {"folded", [](App& a) { settings_screen_set_folded(a, true); }, "sidebar_folded", true},
      {"Light", [](App& a) { settings_screen_choose_theme(a, 0); }, "light_theme", true},
      {"Light stops following",
       [](App& a) {
         // Following is switched on by hand first, so the false in the file can only come from
         // choosing Light.
         a.settings.follow_system_theme = true;
         settings_screen_choose_theme(a, 0);
       },
       "follow_system_theme", false},
      {"Dark", [](App& a) { settings_screen_choose_theme(a, 1); }, "light_theme", false},
      {"Like my phone", [](App& a) { settings_screen_choose_theme(a, 2); }, "follow_system_theme", true},
      {"Like my phone keeps light_theme", [](App& a) { settings_screen_choose_theme(a, 2); }, "light_theme", false},
      {"daily goal below range",
       [](App& a) {
         // Saving also brings a value into its range: a goal of 3 minutes is written as 10.
         a.settings.daily_goal = 3;
         settings_screen_settings_changed(a, false);
       },
       "daily_goal", 10},
      {"no new cards",
       [](App& a) {
         // Zero is a real choice here, no new cards at all, and must not be raised to a minimum.
         a.settings.new_per_day = 0;
         settings_screen_settings_changed(a, false);
       },
       "new_per_day", 0},
      {"focus block",
       [](App& a) {
         a.settings.pomo_work = 50;
         settings_screen_settings_changed(a, false);
       },
       "pomo_work", 50},
      {"text size",
       [](App& a) {
         // 1.25 has an exact binary form, so the float in the settings and the number in the file
         // compare equal.
         a.settings.font_scale = 1.25f;
         settings_screen_settings_changed(a, true);
       },
       "font_scale", 1.25},
      {"back to normal", [](App& a) { settings_screen_reset_text_size(a); }, "font_scale", 1.0},
      // Saves even when the size already was normal.
      {"back to normal again", [](App& a) { settings_screen_reset_text_size(a); }, "font_scale", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = app.settings_path;
    // With the old file gone, the value read below must have been written by this very change.
    file_remove(path);
    c.change(app);
    EXPECT_EQ(saved_settings().value(c.key, json()), c.expected);
  }
  // The last language case chose English. Choosing again shows that the running translation
  // changes too, not just the saved setting.
  EXPECT_EQ(tr_language(), "en");
  settings_screen_choose_language(app, 1);
  EXPECT_EQ(tr_language(), "ar");
}

TEST_F(SettingsScreenTest, RowTexts) {
  // One Settings is changed step by step, so each expectation also depends on the fields set
  // before it.
  Settings s;
  EXPECT_EQ(settings_screen_account_title(s), "Guest");
  s.token = "t";
  s.server_url = "https://x.test";
  EXPECT_EQ(settings_screen_account_title(s), "Guest");  // connected or not
  s.account_name = "Salma";
  EXPECT_EQ(settings_screen_account_title(s), "Salma");
  EXPECT_EQ(settings_screen_sync_text(s, false), "Signed in, always synced");
  // The token alone decides this text: the name is still set, yet the row says the data is on this
  // device only. The flag swaps "click" for "tap".
  s.token.clear();
  EXPECT_EQ(settings_screen_sync_text(s, false), "On this device only - click to sign in");
  EXPECT_EQ(settings_screen_sync_text(s, true), "On this device only - tap to sign in");

  struct Major {
    const char* major;
    int degree, year;
    const char* text;
  };
  // The degree is an index from 0, with 2 as Bachelor's and 4 as PhD; -1 and 9 both lie outside
  // the list and count as not set. A year of 0 is left out, and the parts that remain are joined
  // by commas.
  for (const Major& m : {Major{"", -1, 0, "Not set"}, Major{"", 2, 0, "Bachelor's"},
                         Major{"Physics", -1, 3, "Physics, year 3"}, Major{"Physics", 4, 1, "Physics, PhD, year 1"},
                         Major{"", 0, 2, "Secondary school, year 2"}, Major{"", 9, 0, "Not set"}}) {
    s.major = m.major;
    s.degree = m.degree;
    s.study_year = m.year;
    EXPECT_EQ(settings_screen_major_text(s), m.text) << m.major << m.degree << m.year;
  }

  // The scale is rounded to whole percent first: 1.004 becomes 100 and reads "Normal", while 0.95
  // reads "95%".
  for (auto [scale, text] : {std::pair{1.004f, "Normal"}, {0.95f, "95%"}, {1.6f, "160%"}, {1.0f, "Normal"}}) {
    EXPECT_EQ(settings_screen_text_size_text(scale), text) << scale;
  }
  s.pomo_work = 25;
  s.pomo_short = 5;
  EXPECT_EQ(settings_screen_focus_text(s), "25 min focus, 5 min break");

  // The reverse of the saved values: 5, 6 and 0 give segments 0, 1 and 2. A day the control
  // doesn't offer, such as 2, is shown as Monday.
  for (auto [week_start, segment] : {std::pair{5, 0}, {6, 1}, {0, 2}, {2, 2}}) {
    s.week_start = week_start;
    EXPECT_EQ(settings_screen_week_segment(s), segment) << week_start;
  }

  // The theme row and page: "Like my phone" only while the system says.
  struct Theme {
    bool follow, light;
    int system;
    const char* text;
    int option;
  };
  // A system value of -1 means the system's theme isn't known. The first two cases ask to follow
  // but fall back to light_theme, and the third follows because the system answers 1. In the last
  // the system answers as well, but following is off.
  for (const Theme& t : {Theme{true, true, -1, "Light", 0}, Theme{true, false, -1, "Dark", 1},
                         Theme{true, true, 1, "Like my phone", 2}, Theme{false, true, 1, "Light", 0}}) {
    app.settings.follow_system_theme = t.follow;
    app.settings.light_theme = t.light;
    app.platform.system_theme = t.system;
    EXPECT_EQ(settings_screen_theme_text(app), t.text);
    EXPECT_EQ(settings_screen_theme_option(app), t.option) << t.text;
  }
}

// Pins the place in the list as well as the total: index 11 of 13. The lookup by type must return
// that same object and not another instance.
TEST_F(SettingsScreenTest, RegisteredAsTheTwelfthScreen) {
  app_register_screens(app);
  ASSERT_EQ(app.screens.size(), 13u);
  EXPECT_STREQ(app.screens[11]->id(), "settings");
  EXPECT_STREQ(app.screens[11]->title(), "Settings");
  EXPECT_EQ(&app_find_screen<SettingsScreen>(app), app.screens[11].get());
  EXPECT_TRUE(app.screens[11]->listed());
}

// The back button ends the page's frame; the main list follows.
TEST_F(SettingsScreenTest, PagesAndBackButton) {
  SettingsScreen screen;
  screen.page = kSettingsAbout;
  app.settings.device_id = "abc123def456";
  std::string text = frame([&] { screen.draw(app); });
  EXPECT_NE(text.find("About the app"), std::string::npos);
  EXPECT_NE(text.find("Vardel Dedur 1.21.3"), std::string::npos);
  EXPECT_NE(text.find("Device: abc123def456"), std::string::npos);

  // The advanced page: the AI part, then the voices part.
  screen.page = kSettingsAdvanced;
  text = frame([&] { screen.draw(app); });
  EXPECT_NE(text.find("Test AI"), std::string::npos);
  EXPECT_NE(text.find("Voices for audio overviews"), std::string::npos);
  EXPECT_NE(text.find("Test voices"), std::string::npos);
  // The placeholder for an unavailable part must not appear once both parts draw themselves.
  EXPECT_EQ(text.find("This part of Vardel Dedur is not available yet."), std::string::npos);

  screen.page = kSettingsGoal;
  ImGuiIO& io = ImGui::GetIO();
  ImVec2 back;
  // The window's position can only be asked for while the window is open, so it is noted inside
  // the body.
  frame([&] {
    screen.draw(app);
    back = ImGui::GetWindowPos();
  });
  // The back button is the page's first item.
  back = ImVec2(back.x + ImGui::GetStyle().WindowPadding.x + 5, back.y + ImGui::GetStyle().WindowPadding.y + 5);
  // The move, the press and the release go into frames of their own: ImGui has to see the pointer
  // over the button before the press, and the button acts on the release.
  io.AddMousePosEvent(back.x, back.y);
  frame([&] { screen.draw(app); });
  io.AddMouseButtonEvent(0, true);
  frame([&] { screen.draw(app); });
  io.AddMouseButtonEvent(0, false);
  text = frame([&] { screen.draw(app); });
  EXPECT_EQ(screen.page, kSettingsMain);
  EXPECT_EQ(text.find("Minutes of study a day"), std::string::npos);  // nothing of the page in that frame
  // One frame later the page is the main list, and its rows are drawn.
  text = frame([&] { screen.draw(app); });
  EXPECT_NE(text.find("Week starts on"), std::string::npos);
  EXPECT_NE(text.find("Accent colour"), std::string::npos);

  // The main list's setup row asks for the wizard again, from its first step.
  SetupWizardState& wizard = setup_wizard_state(app);
  // Set away from 0, so that the return to the first step can be seen.
  wizard.step = 2;
  // The row is found by its drawn text, which needs the hooks; they are taken out again right
  // after the click.
  rtl_install_hooks();
  click_drawn_text("Subjects, major and exam dates", [&] { frame([&] { screen.draw(app); }); });
  rtl_test_remove_hooks();
  EXPECT_TRUE(wizard.asked_for);
  EXPECT_EQ(wizard.step, 0);
}

TEST_F(SettingsScreenTest, ExportWritesTheDataFileText) {
  json card = {{"front", "Q"}, {"back", "A"}};
  const std::string card_id = json_get_string(store_put(app.store, "cards", card), "id");
  // A cursor other than the default shows below that the export carries it along.
  app.store.sync_cursor = 42;
  // The data file is written first, so that the export can be compared with it byte for byte.
  ASSERT_TRUE(store_save_file(app.store, app.data_path));
  ASSERT_TRUE(settings_export_backup(app));

  const std::string path = dir.file("exports/vizivudader-backup-2026-12-15.json");
  EXPECT_EQ(settings_backup_path(app), path);
  EXPECT_EQ(read_file_raw(path), read_file_raw(app.data_path));
  ASSERT_FALSE(app.toasts.items.empty());
  EXPECT_EQ(app.toasts.items.back().text, "Saved " + path);
  EXPECT_FALSE(app.toasts.items.back().error);

  // A second export on the same day replaces the first with the later state.
  store_patch_local(app.store, "cards", card_id, {{"front", "Q2"}});
  // Exported before the data file is saved again: the backup has to come from the store in memory,
  // as a copy of the file on disk would still hold "Q".
  ASSERT_TRUE(settings_export_backup(app));
  ASSERT_TRUE(store_save_file(app.store, app.data_path));
  EXPECT_EQ(read_file_raw(path), read_file_raw(app.data_path));
  // Counts the backup and its temporary file; 1 means that the temporary one was not left behind.
  int files = 0;
  for (const char* name : {"exports/vizivudader-backup-2026-12-15.json", "exports/vizivudader-backup-2026-12-15.json.tmp"})
    files += file_exists(dir.file(name));
  EXPECT_EQ(files, 1);
  // The backup is read by the ordinary loader of the data file, with no separate format to keep in
  // step.
  Store back;
  ASSERT_TRUE(store_load_file(back, path));
  EXPECT_EQ(back.sync_cursor, 42);
  EXPECT_EQ(json_get_string(*store_get(back, "cards", card_id), "front"), "Q2");

  // A folder in the way of the file: an error toast, no file.
  app.today += 1;
  // The next day gives a path not used so far, and a folder of that name can't be replaced by a
  // file.
  ASSERT_TRUE(file_make_dir(settings_backup_path(app)));
  EXPECT_FALSE(settings_export_backup(app));
  EXPECT_TRUE(app.toasts.items.back().error);
  EXPECT_EQ(app.toasts.items.back().text, "Couldn't write " + settings_backup_path(app));
}

// Newer versions win, older ones don't, and a tombstone in the backup never
// deletes a record that is live here.
TEST_F(SettingsScreenTest, RestoreMergesAndDeletesNothingLive) {
  // Records are put in as if they came from sync, which lets the test choose their update times.
  store_apply_remote(app.store, "subjects", record("older-here", 100, {{"name", "old"}}));
  store_apply_remote(app.store, "subjects", record("newer-here", 300, {{"name", "mine"}}));
  store_apply_remote(app.store, "subjects", record("deleted-there", 100, {{"name", "keep"}}));
  store_apply_remote(app.store, "banks", record("bank", 100));
  store_apply_remote(app.store, "questions", record("q-live", 100, {{"bank_id", "bank"}}));
  // Deleted here later than the backup's copy: its restored questions go too.
  store_apply_remote(app.store, "banks", tombstone("gone-bank", 900));
  // Putting the records in may leave marks of its own; with these cleared, the marks found later
  // belong to the restore.
  app.store.dirty.clear();
  app.store.changed = false;

  const std::string file = dir.file("backup.json");
  // older-here goes from 100 to 200 and is replaced; newer-here keeps its 300 against 200. The
  // tombstones at 500 are newer than the live records at 100 but are passed over. gone-bank stays
  // deleted, since 900 is later than 100.
  write_file_raw(file, json_dump(backup_of({
                                     {"subjects", record("older-here", 200, {{"name", "new"}})},
                                     {"subjects", record("newer-here", 200, {{"name", "theirs"}})},
                                     {"subjects", tombstone("deleted-there", 500)},
                                     {"subjects", record("only-there", 50, {{"name", "added"}})},
                                     {"banks", tombstone("bank", 500)},
                                     {"banks", record("gone-bank", 100)},
                                     {"questions", record("q-orphan", 100, {{"bank_id", "gone-bank"}})},
                                 }),
                                 1));
  const BackupRestoreResult r = settings_restore_backup(app, file);
  EXPECT_TRUE(r.ok);
  // q-orphan is counted although the sweep removes it afterwards: the number is of records merged
  // in, not of those that remain.
  EXPECT_EQ(r.restored, 3);  // older-here, only-there, q-orphan
  EXPECT_EQ(r.message, "Restored 3 records from the backup");

  EXPECT_EQ(json_get_string(*store_get(app.store, "subjects", "older-here"), "name"), "new");
  EXPECT_EQ(json_get_string(*store_get(app.store, "subjects", "newer-here"), "name"), "mine");
  EXPECT_EQ(json_get_string(*store_get(app.store, "subjects", "only-there"), "name"), "added");
  EXPECT_TRUE(is_live(app, "subjects", "deleted-there"));
  EXPECT_TRUE(is_live(app, "banks", "bank"));
  EXPECT_TRUE(is_live(app, "questions", "q-live"));
  EXPECT_FALSE(is_live(app, "banks", "gone-bank"));
  EXPECT_FALSE(is_live(app, "questions", "q-orphan"));  // swept: its bank is deleted here
  // Dirty entries are named collection/id. The restored records are marked as changed here, while
  // newer-here, which kept its own version, is not.
  EXPECT_TRUE(app.store.dirty.count("subjects/older-here"));
  EXPECT_TRUE(app.store.dirty.count("subjects/only-there"));
  EXPECT_FALSE(app.store.dirty.count("subjects/newer-here"));
  EXPECT_TRUE(app.store.changed);
  EXPECT_NE(store_get(app.store, "notetypes", "nt-basic"), nullptr);  // the built-in records are made
}

// A tombstone in the backup for a parent this device never had would make the
// orphan sweep delete a live child: then the sweep is left out.
TEST_F(SettingsScreenTest, RestoreSkipsATidyUpThatWouldDeleteALiveRecord) {
  // The task's project "p" is in no collection here, yet the task is live and has to stay so.
  store_apply_remote(app.store, "tasks", record("task", 100, {{"project_id", "p"}, {"title", "Read"}}));
  const std::string file = dir.file("backup.json");
  write_file_raw(file, json_dump(backup_of({{"projects", tombstone("p", 500)},
                                            {"questions", record("q", 100, {{"bank_id", "b"}})}}),
                                 1));
  // Both records count, the tombstone for "p" and the question. The question's bank "b" is missing
  // as well, and the question stays because no sweep is run.
  const BackupRestoreResult r = settings_restore_backup(app, file);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.restored, 2);
  EXPECT_TRUE(is_live(app, "tasks", "task"));
  EXPECT_TRUE(is_live(app, "questions", "q"));

  // A single restored record gets the singular form of the message.
  write_file_raw(file, json_dump(backup_of({{"subjects", record("s", 100)}}), 1));
  EXPECT_EQ(settings_restore_backup(app, file).message, "Restored 1 record from the backup");
}

TEST_F(SettingsScreenTest, DamagedBackupChangesNothing) {
  store_apply_remote(app.store, "subjects", record("s", 100, {{"name", "Physics"}}));
  app.store.changed = false;
  // The whole store as text, so that a change to any record, or to anything else it writes out,
  // would show in the comparison.
  const std::string before = json_dump(store_to_json(app.store), 1);
  const std::string damaged = "That file isn't a Vardel Dedur backup, or it is damaged - nothing was changed.";
  struct Case {
    const char* what;
    const char* content;  // null: no file
    std::string message;
  };
  const std::string file = dir.file("backup.json");
  // The first three can't be parsed, and the next three are valid JSON of the wrong shape; all six
  // get the same message. An empty file counts as damaged, while a missing one is reported as
  // unreadable.
  const Case cases[] = {
      {"cut short", R"({"format": 1, "collections": {"subjects": [{"id": "x", "updated_at": 5)", damaged},
      {"not JSON", "hello", damaged},
      {"empty", "", damaged},
      {"an array", R"([{"id": "x"}])", damaged},
      {"no collections", R"({"format": 1, "subjects": []})", damaged},
      {"collections not an object", R"({"collections": [1, 2]})", damaged},
      {"missing file", nullptr, "Couldn't read " + file + " - nothing was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = file;
    // Removed each time, so that the case without content doesn't find the file of the case before
    // it.
    file_remove(path);
    if (c.content) write_file_raw(file, c.content);
    const BackupRestoreResult r = settings_restore_backup(app, file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.restored, 0);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(json_dump(store_to_json(app.store), 1), before);
    EXPECT_FALSE(app.store.changed);
  }
}

// On a worker the store is held until the result is taken; the notice is
// timed from then, and the saver writes the restored records.
TEST_F(SettingsScreenTest, RestoreOnAWorkerHoldsTheStoreUntilTaken) {
  const std::string file = dir.file("backup.json");
  write_file_raw(file, json_dump(backup_of({{"subjects", record("s1", 100)}, {"subjects", record("s2", 100)}}), 1));
  // The restore begins at 5 and is taken at 40, so an expiry later than 40 shows that the notice
  // wasn't timed from the start.
  app.app_time = 5;
  const BackupRestoreResult started = settings_start_restore(app, file);
  // Here ok means only that the work has begun; the count and the final message come when the
  // result is taken.
  ASSERT_TRUE(started.ok);
  EXPECT_TRUE(app.data_loading);
  EXPECT_TRUE(app.data_restoring);
  EXPECT_FALSE(settings_start_restore(app, file).ok);  // one at a time
  app.app_time = 40;
  // Waits for the worker and takes its result, which lets go of the store and puts up the notice.
  app_wait_until_loaded(app);
  EXPECT_FALSE(app.data_loading);
  EXPECT_FALSE(app.data_restoring);
  EXPECT_TRUE(is_live(app, "subjects", "s2"));
  EXPECT_TRUE(app.store.changed);
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, "Restored 2 records from the backup");
  EXPECT_GT(app.toasts.items[0].expires, 40);
  // Saving goes on in the background, so the test waits for it before it reads the file back.
  app_save_data(app);
  app_wait_for_save(app);
  Store saved;
  ASSERT_TRUE(store_load_file(saved, app.data_path));
  EXPECT_NE(store_get(saved, "subjects", "s1"), nullptr);
}

// A typed path to a device, a pipe without a writer or a folder is refused at
// once, by the restore and by its start on a worker alike.
TEST_F(SettingsScreenTest, RestoreRefusesWhatIsNotAFileAtOnce) {
  store_apply_remote(app.store, "subjects", record("s", 100, {{"name", "Physics"}}));
  app.store.changed = false;
  const std::string before = json_dump(store_to_json(app.store), 1);
  const std::string fifo = dir.file("pipe");
  // Opening a pipe for reading blocks until someone opens it for writing, and /dev/zero never
  // comes to an end. A restore that simply read the path would hang on either, hence the time
  // limits below.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir.path()}) {
    SCOPED_TRACE(path);
    const std::string message = path + " is a folder or a device, not a file - nothing was changed.";
    // The result is shared with the lambda, so it stays alive even if the wait gives up while the
    // call is still running.
    auto restored = std::make_shared<BackupRestoreResult>();
    ASSERT_TRUE(finishes_within(1.0, [this, path, restored] { *restored = settings_restore_backup(app, path); }));
    EXPECT_FALSE(restored->ok);
    EXPECT_EQ(restored->message, message);
    auto started = std::make_shared<BackupRestoreResult>();
    ASSERT_TRUE(finishes_within(1.0, [this, path, started] { *started = settings_start_restore(app, path); }));
    EXPECT_FALSE(started->ok);
    EXPECT_EQ(started->message, message);
    // A refusal must not leave the store held, or the App would go on waiting for a worker that
    // was never started.
    EXPECT_FALSE(app.data_loading);
    EXPECT_EQ(json_dump(store_to_json(app.store), 1), before);
    EXPECT_FALSE(app.store.changed);
  }
}

TEST_F(SettingsScreenTest, ReadOnlyCopyRefusesARestoreItCouldNotSave) {
  const std::string path = dir.file("backup.json");
  // The file is a proper backup, so the refusal can only be due to the read-only copy.
  ASSERT_TRUE(file_write_atomic(path, json_dump(store_to_json(app.store), 1)));
  app.read_only = true;
  const BackupRestoreResult started = settings_start_restore(app, path);
  EXPECT_FALSE(started.ok);
  EXPECT_EQ(started.message,
            "Vardel Dedur is open elsewhere, so this copy can't keep a restore - nothing was changed.");
  // Refused before any work starts, so the store isn't held.
  EXPECT_FALSE(app.data_loading);
}

// The restore control is the import dialog's pick-file button under its
// heading (the dialog's tests press it).
TEST_F(SettingsScreenTest, BackupPageRestoresThroughTheImportDialog) {
  SettingsScreen screen;
  screen.page = kSettingsBackup;
  const std::string text = frame([&] { screen.draw(app); });
  // The line break tells the heading from the button, whose text goes on with dots. The log
  // follows the drawing order, so the smaller position is the one drawn first.
  const size_t heading = text.find("Restore a backup\n"), button = text.find("Restore a backup...");
  EXPECT_NE(heading, std::string::npos);
  EXPECT_NE(text.find("Restoring merges the backup in: newer versions win, nothing is deleted."), std::string::npos);
  ASSERT_NE(button, std::string::npos);
  EXPECT_LT(heading, button);
}

TEST_F(SettingsScreenTest, DataFolderPage) {
  // A long path with non-ASCII letters.
  app.data_dir = "/home/طالب/" + std::string(200, 'x') + "/Vardel Dedur";
  SettingsScreen screen;
  screen.page = kSettingsDataFolder;
  frame([&] { screen.draw(app); });
  const std::string text = frame([&] { screen.draw(app); });  // sizes settle in the second frame
  EXPECT_NE(text.find("Where your data is kept"), std::string::npos);
  EXPECT_NE(text.find("Everything is saved here on this device, whether you sync or not."), std::string::npos);
  // The log holds the path in one piece, although it is wrapped on the screen.
  EXPECT_NE(text.find(app.data_dir), std::string::npos);
  EXPECT_NE(text.find("Copy the path"), std::string::npos);
  EXPECT_NE(text.find("Open the folder"), std::string::npos);
  // The path wraps instead of running past the card.
  int cards = 0;
  // The cards are child windows of "w". Content wider than its card would mean that the path
  // wasn't wrapped.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->ParentWindow || std::string(w->ParentWindow->Name) != "w") continue;
    ++cards;
    EXPECT_LE(w->ContentSize.x, w->Size.x) << w->Name;
  }
  // Makes sure that the loop did measure a card; with none found, its check would pass without
  // testing anything.
  EXPECT_EQ(cards, 1);

  settings_copy_data_path(app);
  // The whole path is copied, non-ASCII letters included, not its wrapped form.
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), app.data_dir);
  EXPECT_EQ(app.toasts.items.back().text, "Copied.");
}

}  // namespace
