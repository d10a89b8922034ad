// Handing the Store to the saver, with the day's backup copy after it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "core/timeid.h"

namespace fs = std::filesystem;

namespace {

bool is_unfinished_backup(const std::string& name) {
  return name.rfind("data-", 0) == 0 && name.ends_with(".json.tmp");
}

// After a save that worked, on the saver's thread: today's copy of the data
// file, then at most 7 dated copies kept. True when today's copy exists.
bool make_daily_backup(const std::string& folder, const std::string& data_path, int32_t today) {
  std::error_code ec;
  if (!file_make_dir(folder)) return false;
  const std::string target = file_join(folder, "data-" + day_to_text(today) + ".json");
  if (fs::exists(target, ec)) return true;
  if (ec || !file_copy_atomic(data_path, target)) return false;

  std::vector<fs::path> backups;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("data-", 0) != 0) continue;
    std::error_code rm;
    // The temporary file of a copy that never finished is no backup.
    if (is_unfinished_backup(name)) fs::remove(it->path(), rm);
    else backups.push_back(it->path());
  }
  std::sort(backups.begin(), backups.end());
  for (size_t i = 0; backups.size() - i >= 8; ++i) fs::remove(backups[i], ec);
  return true;
}

}  // namespace

std::string app_backups_folder(const App& app) { return file_join(app.data_dir, "backups"); }

void app_remove_unfinished_backups(const std::string& backups_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(backups_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rm;
    if (is_unfinished_backup(it->path().filename().string())) fs::remove(it->path(), rm);
  }
}

void app_save_data(App& app) {
  if (app.read_only || app.data_loading || (app.data_save_blocked && !app.store.changed)) return;
  // The day's copy waits for a save that works; a store whose file couldn't
  // be read takes none.
  std::function<bool()> after_save;
  if (!app.data_load_failed && app.today >= 1 && app.backup_day != app.today) {
    after_save = [folder = app_backups_folder(app), data_path = app.data_path, today = app.today] {
      return make_daily_backup(folder, data_path, today);
    };
  }
  store_saver_save(app.saver, app.store, app.data_path, std::move(after_save), app.today);
  app.store.changed = false;  // handed over; a failed save marks it again
}

