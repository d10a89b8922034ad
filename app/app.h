// The one application state record, passed by reference everywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/datadir.h"
#include "app/feature_states.h"
#include "app/screen.h"
#include "app/settings.h"
#include "app/toasts.h"
#include "core/store.h"
#include "core/store_saver.h"

// Values and hooks supplied by the operating system or the device.
struct AppPlatform {
  bool touch = false;
  float pinch_scale = 1.0f;
  float pinch_x = 0, pinch_y = 0;
  bool pinch_active = false;
  float keyboard_height = 0;
  float safe_left = 0, safe_top = 0, safe_right = 0, safe_bottom = 0;
  std::function<void()> pick_document;
  std::function<void()> pick_folder;
  std::function<bool(const std::string&)> open_external;
  int32_t system_theme = -1;  // 1 dark, 0 light, -1 not reported
  std::string machine_id;
  std::function<void(const std::string& path, const std::string& media_type)> file_saved;
  std::function<void(const std::string& source, const std::string& target, const std::string& title)>
      share_audio;
  std::function<void(bool)> set_fullscreen;
  // Wakes the frame loop from its wait; callable from any thread.
  std::function<void()> wake;
};

struct App;

// "data.json" as a worker read it at start.
struct AppDataLoad {
  bool ok = false;
  bool upkept = false;  // the store upkeep ran on the worker already
  StoreLoadDrops dropped;  // what the load left out
  bool copy_kept = false;  // left something out, or unreadable: the file was copied aside
  Store store;
  StoreSaverHandoff saver_snapshot;  // the saver's start, taken on the worker
  // Hands what the worker built for `store` (the Cards screen's indexes) to
  // the UI thread's caches once the store is the App's; may be empty.
  std::function<void(Store&)> adopt_caches;
  // A lone "data.json.tmp" that couldn't be read whole was set aside; the
  // store is empty (a first start).
  bool tmp_set_aside = false;
  // Set by other work on the App's own store (a backup restore): taking the
  // result runs this instead of putting `store` in place.
  std::function<void(App&, AppDataLoad&)> finish;
};

struct App {
  float ui_scale = 1.0f;
  AppPlatform platform;
  Store store;
  Settings settings;
  std::string data_dir;
  int32_t today = 0;
  double app_time = 0;
  double frame_due = 0;  // app_time by which a page wants its next frame; 0 none (see app_frame_due)
  std::function<int64_t()> clock;
  Toasts toasts;
  std::shared_ptr<SyncState> sync;  // made by sync_state on first use
  std::shared_ptr<GoogleSignInState> google;        // made by google_sign_in on first use
  std::shared_ptr<AccountStatus> account_status;    // made by account_status on first use
  std::shared_ptr<AssistantState> assistant;  // made by assistant_state on first use
  AssistantHandoff assistant_handoff;
  ScreenHandoffs handoffs;
  std::shared_ptr<PluginRegistry> plugins;  // made by the Cards screen on first use
  std::shared_ptr<AigenState> aigen;          // made by aigen_state on first use
  std::shared_ptr<BookCardsRun> book_cards;   // made by bookcards_run on first use
  ImportDialogState import_dialog;
  std::shared_ptr<WelcomeState> welcome;        // made by welcome_state on first use
  std::shared_ptr<SetupWizardState> setup_wizard;  // made by setup_wizard_state on first use
  std::vector<std::unique_ptr<Screen>> screens;
  std::vector<ScreenTag> screen_tags;
  size_t current_screen = 0;
  std::string data_path;
  std::string settings_path;
  double last_save_time = 0;
  LockFile lock;
  std::string lock_warning;
  double last_lock_check = 0;
  bool raise_request = false;
  // An unreadable "data.json" that couldn't be copied aside is not
  // overwritten until the student changes something.
  bool data_save_blocked = false;
  bool save_failed = false;  // the last save failed; the autosave retries
  // While "data.json" is read on a worker, screens, shortcuts, dropped files
  // and saves wait; the store stays untouched until the result is taken.
  bool data_loading = false;
  std::future<std::unique_ptr<AppDataLoad>> data_load;
  std::shared_ptr<std::atomic<float>> data_load_progress;  // 0..1, set by the worker
  // A backup restore holds the store the same way (data_loading is set too).
  bool data_restoring = false;
  // A large sync reply is merged into the store the same way.
  bool data_syncing = false;
  // So is the Cards screen's database check.
  bool data_checking = false;
  // And so is a card or question import (the import dialog's or the Cards
  // screen's).
  bool data_importing = false;
  // A card export reads it the same way.
  bool data_exporting = false;
  // "data.json" couldn't be read: this run's store takes no daily backup.
  bool data_load_failed = false;
  // "data.json" was there at start: no first-run samples, whatever it held.
  bool data_file_found = false;
  // Another copy of the program holds the data folder: this one writes
  // neither data, settings nor backups to it for the rest of the run.
  bool read_only = false;
  int32_t backup_day = 0;         // the day whose backup copy exists
  int32_t backup_failed_day = 0;  // the day whose failed copy was reported
  // Writes "data.json" on its own thread (app_save_data hands over to it).
  StoreSaver saver;

  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
};

// Hands the store to work on a worker thread (data_loading is set; screens,
// shortcuts, drops and saves wait) and wakes the frame loop when it is done;
// app_frame takes the result. `progress` (0..1) is drawn meanwhile.
void app_run_store_work(App& app, std::function<std::unique_ptr<AppDataLoad>(std::atomic<float>& progress)> work);

// Hands the Store's changes to the saver, which writes "data.json" in the
// background and then makes the day's backup; returns at once. The autosave
// step of the frame loop takes the outcome.
void app_save_data(App& app);
// Where the daily copies of "data.json" go.
std::string app_backups_folder(const App& app);
// Removes the temporary files of daily copies that never finished
// ("data-<day>.json.tmp", left by a process that was killed while copying):
// they are no backups. Only the holder of the lock may call it.
void app_remove_unfinished_backups(const std::string& backups_folder);

bool app_save_settings(App& app);
void app_apply_style(App& app);
bool app_is_dark(const App& app);

// Asks for a frame by `at` (app_time) even when nothing else happens, as a
// clock on show does; the earliest ask of a frame wins.
void app_frame_due(App& app, double at);

// The one registered screen of a class; null when there is none.
template <class T>
T* app_screen_of(App& app) {
  for (size_t i = 0; i < app.screen_tags.size() && i < app.screens.size(); ++i)
    if (app.screen_tags[i] == screen_tag<T>()) return static_cast<T*>(app.screens[i].get());
  return nullptr;
}

// Makes the first screen with this id current; on_open runs on a real change.
void app_open_screen(App& app, std::string_view id);
bool app_current_screen_is(const App& app, std::string_view id);
// Hands a question to the "Ask the AI" assistant and opens its screen when it
// takes it. Without the assistant's screen the question is kept in
// assistant_handoff.pending_question for it.
void assistant_ask_and_show(App& app, const std::string& question);
// Asks the assistant to explain a flashcard from its two sides (without
// highlight markers), through assistant_ask_and_show.
void assistant_explain_card(App& app, std::string_view front, std::string_view back);

// Opening things with the system and telling about saved files.
void app_open_external(App& app, const std::string& text);
void app_notify_saved(App& app, const std::string& path, const std::string& media_type);
std::string app_exports_folder(App& app);
// The system file dialogs; false when none could be shown (then callers ask
// for a typed path).
bool app_file_dialog(bool pick_folder, const std::string& title, std::string& path);
bool app_choose_document(App& app, std::string& path);
bool app_choose_folder(App& app, std::string& path);
