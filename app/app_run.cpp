// Start-up, per-frame work and shutdown of the App.
#include <imgui.h>

#include "app/app.h"
#include "core/files.h"
#include "core/timeid.h"

namespace {

// Starts the App, runs its frames and shuts it down. app_start comes first, since it sets the
// paths and loads the store that later saves write back. A frame sets the time, looks after the
// lock at intervals, ticks the screens, draws the current one and then saves. The store's changed
// flag decides, in app_frame and app_shutdown alike, whether a save is due, and app_save_data
// clears it.
const char* const kProgramName = "the Vardel Dedur desktop app";

}  // namespace

bool app_start(App& app, const std::string& program_dir) {
  (void)program_dir;
  app.data_dir = datadir_resolve();
  if (!file_make_dir(app.data_dir)) return false;
  app.data_path = file_join(app.data_dir, "data.json");
  app.settings_path = file_join(app.data_dir, "settings.json");

  std::string holder;
  if (!lock_acquire(app.lock, app.data_dir, kProgramName, &holder)) {
    // A refused lock doesn't stop the start: the data is still loaded, and this text also keeps
    // app_frame from trying for the lock again while it stands.
    app.lock_warning = "Vardel Dedur is also open in " + holder +
                       ". Close one of them - otherwise changes made in one can be lost when the other saves.";
  }

  // A save that stopped before its rename leaves only "data.json.tmp".
  file_rescue_tmp(app.data_path);
  if (file_exists(app.data_path)) store_load_file(app.store, app.data_path);
  app.today = day_today();
  return true;
}

void app_save_data(App& app) {
  store_save_file(app.store, app.data_path);
  app.store.changed = false;
}

void app_shutdown(App& app) {
  // Before the changed check, so that what a screen puts into the store while leaving is still
  // saved.
  for (auto& screen : app.screens) screen->on_leave(app);
  if (app.store.changed) app_save_data(app);
  file_remove(app.lock.path);
}

void app_frame(App& app, double now) {
  app.app_time = now;
  app.today = day_today();

  if (app.app_time - app.last_lock_check > 5.0) {
    app.last_lock_check = app.app_time;
    if (!app.lock.path.empty()) {
      // Renews the time in the lock file; without operating-system locks, one 30 s old no longer
      // counts as held.
      lock_refresh(app.lock);
    } else if (app.lock_warning.empty() && !app.data_dir.empty()) {
      lock_acquire(app.lock, app.data_dir, kProgramName, nullptr);
    }
  }

  for (auto& screen : app.screens) screen->tick(app);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  if (app.current_screen < app.screens.size()) app.screens[app.current_screen]->draw(app);
  ImGui::End();

  // Spaces out the writes: after a save at 10.0, a change at 10.2 waits for the first frame past
  // 11.0.
  if (app.store.changed && app.app_time - app.last_save_time > 1.0) {
    app_save_data(app);
    app.last_save_time = app.app_time;
  }
  app.platform.pinch_scale = 1.0f;
}

bool app_is_busy(App& app) {
  for (auto& screen : app.screens)
    if (screen->busy(app)) return true;
  return false;
}

bool app_take_raise_request(App& app) {
  bool r = app.raise_request;
  app.raise_request = false;
  return r;
}

void app_open_screen(App& app, std::string_view id) {
  for (size_t i = 0; i < app.screens.size(); ++i) {
    if (id != app.screens[i]->id()) continue;
    size_t previous = app.current_screen;
    app.current_screen = i;
    // Reopening the current screen doesn't run on_open again, and an unknown id changes nothing.
    if (i != previous) app.screens[i]->on_open(app);
    return;
  }
}

bool app_current_screen_is(const App& app, std::string_view id) {
  if (app.screens.empty() || app.current_screen >= app.screens.size()) return false;
  return id == app.screens[app.current_screen]->id();
}
