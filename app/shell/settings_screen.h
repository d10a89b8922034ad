// The Settings screen: the main list with its inline settings and the pages
// it opens. Every change is written into the App's settings and saved to
// "settings.json" in the same frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/screen.h"
#include "ai/local/local_ai.h"
#include "app/shell/backup.h"
#include "core/json_util.h"
#include "net/server.h"

struct App;
struct Settings;
struct TtsConfig;

// One voice test, shared by the page and its worker; the worker fills the
// fields, then sets done last.
struct VoiceTestState {
  std::atomic<bool> done{false};
  bool ok = false;
  std::vector<int16_t> samples;  // mono
  int sample_rate = 24000;
  std::string error;
};

class SettingsScreen : public Screen {
 public:
  const char* id() const override { return "settings"; }
  const char* title() const override { return "Settings"; }
  void draw(App& app) override;

  // 0 the main list, 1 to 9 a page; kept while other screens are shown.
  int page = 0;

  // The account page's password change.
  std::string new_password, new_password_again;  // secret
  bool show_password = false;
  std::string password_message;
  bool password_message_ok = false;
  // The running change (a net worker); invalid when none runs. Its reply
  // waits here until page 1 is drawn again.
  std::future<ApiReply> password_request;

  // The model whose finished download was last announced; once per model a run.
  std::string last_announced_model;

  // The voice test under way or waiting to be collected (none: empty), and
  // the line shown after it.
  std::shared_ptr<VoiceTestState> voice_test;
  std::string voice_test_message;
  bool voice_test_message_ok = false;
};

// Pages of the screen.
enum SettingsPage {
  kSettingsMain = 0,
  kSettingsAccount = 1,
  kSettingsGoal = 2,
  kSettingsFocus = 3,
  kSettingsTheme = 4,
  kSettingsTextSize = 5,
  kSettingsBackup = 6,
  kSettingsDataFolder = 7,
  kSettingsAbout = 8,
  kSettingsAdvanced = 9,
};

inline constexpr const char kProgramVersion[] = "1.21.3";

// Drawing.
void settings_screen_draw(SettingsScreen& screen, App& app);
// Page 9's voices card: the choice of voices and the voice test.
void settings_screen_voices_part(SettingsScreen& screen, App& app);
void settings_screen_voice_test_start(SettingsScreen& screen, App& app);
void settings_screen_voice_test_worker(TtsConfig config, std::shared_ptr<VoiceTestState> state);
void settings_screen_voice_test_finish(SettingsScreen& screen, App& app);
void settings_screen_main(SettingsScreen& screen, App& app);
// True when the back button was pressed (the page is then not drawn).
bool settings_screen_page_header(SettingsScreen& screen, const char* title);
void settings_screen_group_label(const char* title);
// Title and subtitle are drawn as given (callers translate them).
bool settings_screen_row(const char* id, const std::string& title, const std::string& subtitle, bool first);
void settings_screen_accent_picker(App& app);
void settings_screen_goal_page(SettingsScreen& screen, App& app);
void settings_screen_focus_page(SettingsScreen& screen, App& app);
void settings_screen_theme_page(SettingsScreen& screen, App& app);
void settings_screen_text_size_page(SettingsScreen& screen, App& app);
void settings_screen_about_page(SettingsScreen& screen, App& app);
void settings_screen_backup_page(SettingsScreen& screen, App& app);
void settings_screen_data_folder_page(SettingsScreen& screen, App& app);
// Page 1: who is signed in, sync, Google link, signing out (or, for a guest,
// the way to log in), then the password and learner profile cards while
// connected.
void settings_screen_account_page(SettingsScreen& screen, App& app);
void settings_screen_password_part(SettingsScreen& screen, App& app);
// The password card's parts: takes a finished reply into the message, and
// the button's click (checks the fields, then starts the request).
void settings_screen_take_password_reply(SettingsScreen& screen);
void settings_screen_change_password(SettingsScreen& screen, App& app);
// The request's body, on the worker: POST "/api/me/password" with 30 s.
ApiReply settings_screen_password_request(std::string server_url, std::string token, json body);

// Page 9's AI part: where AI requests go, the on-device models, the AI test.
void settings_screen_ai_page(SettingsScreen& screen, App& app);
// What the on-device section reads each frame, taken from the models folder
// and the download (a copy of its state).
struct LocalModelView {
  std::vector<ModelEntry> models;
  std::vector<bool> installed;  // one per model
  ModelDownloadState download;
  uint64_t free_space = 0;  // 0: unknown
  std::string status;
};
LocalModelView settings_local_model_view();
void settings_screen_local_model(SettingsScreen& screen, App& app);
void settings_screen_local_model_draw(SettingsScreen& screen, App& app, const LocalModelView& view);
// Byte counts as shown: "%.1f GB" from 1,000,000,000 on, else "%.0f MB".
std::string settings_size_text(uint64_t bytes);
// Room for a model of `size` bytes: more than its size and 300,000,000 more
// free, or a free space of 0 (it can't be told).
bool settings_model_fits(uint64_t free_space, uint64_t size);
// The buttons of one model; each saves "settings.json" when it changes it.
void settings_screen_use_model(App& app, const ModelEntry& model);
void settings_screen_download_model(App& app, const ModelEntry& model);
// Deletes the files; the model in use stops being chosen. False when refused.
bool settings_screen_delete_model(App& app, const ModelEntry& model);

// Row subtitles of the main list (translated).
std::string settings_screen_account_title(const Settings& s);
// "On this device only - click to sign in" ("tap" on a touch screen) or
// "Signed in, always synced".
std::string settings_screen_sync_text(const Settings& s, bool touch);
std::string settings_screen_major_text(const Settings& s);
std::string settings_screen_focus_text(const Settings& s);
std::string settings_screen_theme_text(const App& app);
std::string settings_screen_text_size_text(float font_scale);

// The changes the controls make; each saves "settings.json" at once.
// Segment 0 Saturday, 1 Sunday, 2 Monday.
int settings_screen_week_segment(const Settings& s);
void settings_screen_choose_week_start(App& app, int segment);
// Segment 0 English, 1 Arabic.
void settings_screen_choose_language(App& app, int segment);
void settings_screen_choose_accent(App& app, int preset);
void settings_screen_set_folded(App& app, bool folded);
// Theme options: 0 light, 1 dark, 2 like the system.
int settings_screen_theme_option(const App& app);
void settings_screen_choose_theme(App& app, int option);
// After a slider moved: clamps and saves, and restyles when asked.
void settings_screen_settings_changed(App& app, bool restyle);
void settings_screen_reset_text_size(App& app);

// Backups. The export path of the App's current day.
std::string settings_backup_path(App& app);
// Writes the Store there and tells the student; true when written.
bool settings_export_backup(App& app);

// Merges a backup file into the Store: newer versions win and no record that
// is live here is deleted. A file that isn't a backup, or that is no regular
// file (a folder, a device, a pipe), changes nothing. Runs to its end here.
BackupRestoreResult settings_restore_backup(App& app, const std::string& path);
// The same on a worker, for the window: a path that is refused at once gives
// ok false and the message; otherwise ok true, and the store is the worker's
// (app.data_loading) until app_frame takes the result and shows its message.
BackupRestoreResult settings_start_restore(App& app, const std::string& path);

// Copies the data folder's path to the clipboard and says so.
void settings_copy_data_path(App& app);
