// The Settings pages about the student's data: backup export and restore,
// and where the data folder is.
#include <imgui.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/shell/settings_screen.h"
#include "cards/preload.h"
#include "core/store_saver.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "exchange/cards/import_dialog.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

void spaced_separator() {
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
}

}  // namespace

std::string settings_backup_path(App& app) {
  return app_exports_folder(app) + "/vizivudader-backup-" + day_to_text(app.today) + ".json";
}

bool settings_export_backup(App& app) {
  const std::string path = settings_backup_path(app);
  // The same text as "data.json", written through a temporary file.
  if (!file_write_atomic(path, json_dump(store_to_json(app.store), 1))) {
    app_show_toast(app.toasts, "Couldn't write " + path, true, app.app_time);
    return false;
  }
  app_notify_saved(app, path, "application/json");
  return true;
}

BackupRestoreResult settings_restore_backup(App& app, const std::string& path) {
  return backup_restore_into(app.store, path, app.settings.new_per_day, {});
}

BackupRestoreResult settings_start_restore(App& app, const std::string& path) {
  BackupRestoreResult refused;
  // A read-only copy would take the backup in and never save it.
  if (app.read_only) {
    refused.message = "Vardel Dedur is open elsewhere, so this copy can't keep a restore - nothing was changed.";
    return refused;
  }
  refused.message = backup_restore_refusal(path);
  if (!refused.message.empty() || app.data_loading) return refused;

  // The store is the worker's until app_frame takes the result: screens,
  // shortcuts, drops, saves and their outcomes wait (app.data_loading).
  app.data_restoring = true;
  auto work = [&store = app.store, path, new_per_day = app.settings.new_per_day](std::atomic<float>& progress) {
    // Below the window's thread, so that frames keep coming on a busy
    // machine; the reading threads it starts inherit this.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    auto loaded = std::make_unique<AppDataLoad>();
    BackupRestoreResult result;
    try {
      result = backup_restore_into(store, path, new_per_day,
                            [&progress](float f) { progress.store(f, std::memory_order_relaxed); });
      // The saver's start, taken here so that the window's thread never walks
      // the whole store.
      if (result.ok) {
        loaded->saver_snapshot = store_saver_snapshot(store);
        loaded->ok = true;
        // The Cards badge in the menu reads the queue every frame: its index
        // is built here too, not on the window's thread after the merge.
        auto preload = std::make_shared<CardsPreload>(cards_preload(store, sched_clock_now()));
        loaded->adopt_caches = [preload](Store& s) { cards_preload_adopt(s, std::move(*preload)); };
      }
    } catch (const std::exception&) {
      result.ok = false;
      result.message = "The backup couldn't be restored completely - there wasn't enough memory.";
    }
    loaded->finish = [result](App& app, AppDataLoad& done) {
      app.data_restoring = false;
      if (done.ok) store_saver_adopt(app.saver, std::move(done.saver_snapshot), app.store);
      if (done.ok && done.adopt_caches) done.adopt_caches(app.store);
      // Timed from now, when the work has ended; the count in the language's
      // own plural forms (translated here, on the window's thread).
      const std::string message = result.ok ? tr_count(result.restored, "Restored %d record from the backup",
                                                       "Restored %d records from the backup")
                                            : result.message;
      app_show_toast(app.toasts, message, !result.ok, app.app_time);
    };
    return loaded;
  };
  app_run_store_work(app, std::move(work));
  BackupRestoreResult started;
  started.ok = true;
  return started;
}

void settings_copy_data_path(App& app) {
  ImGui::SetClipboardText(app.data_dir.c_str());
  app_show_toast(app.toasts, "Copied.", false, app.app_time);
}

void settings_screen_backup_page(SettingsScreen&, App& app) {
  ui_card_begin("backup");
  ui_text("Make a backup");
  muted_wrapped("Everything - cards, quizzes, plans, notes - in one file you can keep or send.");
  static const std::string export_label = icon_label(Icon::export_backup, "Export backup");
  if (ui_primary_button(export_label.c_str())) settings_export_backup(app);

  spaced_separator();
  ui_text("Restore a backup");
  muted_wrapped("Restoring merges the backup in: newer versions win, nothing is deleted.");
  cardimport_pick_file_button(app, "restore", "Restore a backup...");

  spaced_separator();
  ui_text("Backups made for you");
  muted_wrapped(
      "Vardel Dedur keeps a copy of your data each day, for the last 7 days, in the backups folder inside Where "
      "your data is kept.");
  ui_card_end();
}

void settings_screen_data_folder_page(SettingsScreen&, App& app) {
  ui_card_begin("folder");
  muted_wrapped("Everything is saved here on this device, whether you sync or not.");
  ui_text_ex(app.data_dir.c_str(), nullptr, true);
  ImGui::Spacing();
  static const std::string copy_label = icon_label(Icon::copy, "Copy the path");
  static const std::string open_label = icon_label(Icon::folder, "Open the folder");
  if (ui_button(copy_label.c_str())) settings_copy_data_path(app);
  ImGui::SameLine();
  if (ui_ghost_button(open_label.c_str())) app_open_external(app, app.data_dir);
  ui_card_end();
}
