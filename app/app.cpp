#include "app/app.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/timeid.h"
#include "ui/focus.h"
#include "ui/theme.h"

App::App() : clock(time_now_ms) {}

App::~App() {
  // A save still running finishes while the lock is held.
  store_saver_wait(saver);
  // Normally shutdown released the lock already; then this does nothing.
  lock_release(lock);
  while (!screens.empty()) screens.pop_back();  // last screen first
}

void app_run_store_work(App& app, std::function<std::unique_ptr<AppDataLoad>(std::atomic<float>&)> work) {
  auto promise = std::make_shared<std::promise<std::unique_ptr<AppDataLoad>>>();
  auto progress = std::make_shared<std::atomic<float>>(0.0f);
  app.data_load = promise->get_future();
  app.data_load_progress = progress;
  app.data_loading = true;
  auto run = [promise, progress, work = std::move(work), wake = app.platform.wake] {
    std::unique_ptr<AppDataLoad> result = work(*progress);
    // The frame loop wakes to take the result; waking before the result is
    // set keeps the window system untouched once shutdown has its result.
    if (wake) wake();
    promise->set_value(std::move(result));
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had: the work runs here
  }
}

bool app_is_dark(const App& app) {
  if (app.platform.system_theme >= 0 && app.settings.follow_system_theme) return app.platform.system_theme == 1;
  return !app.settings.light_theme;
}

void app_apply_style(App& app) {
  ui_apply_theme(!app_is_dark(app), app.settings.accent2);
  ImGuiStyle& style = ImGui::GetStyle();
  style.FontSizeBase = 16.0f;
  style.ScaleAllSizes(app.ui_scale);
  style.FontScaleDpi = app.ui_scale;
  style.FontScaleMain = std::clamp(app.settings.font_scale, 0.75f, 2.0f);
}

bool app_save_settings(App& app) {
  // No data folder yet (an App made by a test): nowhere to write.
  if (app.read_only || app.settings_path.empty()) return false;
  return settings_save(app.settings, app.settings_path);
}

void app_frame_due(App& app, double at) {
  if (app.frame_due <= 0 || at < app.frame_due) app.frame_due = at;
}

void app_open_screen(App& app, std::string_view id) {
  for (size_t i = 0; i < app.screens.size(); ++i) {
    if (id != app.screens[i]->id()) continue;
    size_t previous = app.current_screen;
    app.current_screen = i;
    if (i != previous) {
      app.screens[i]->on_open(app);
      ui_focus_request();
    }
    return;
  }
}

bool app_current_screen_is(const App& app, std::string_view id) {
  if (app.screens.empty() || app.current_screen >= app.screens.size()) return false;
  return id == app.screens[app.current_screen]->id();
}

void assistant_ask_and_show(App& app, const std::string& question) {
  if (app.assistant_handoff.ask_and_show)
    app.assistant_handoff.ask_and_show(app, question);
  else
    app.assistant_handoff.pending_question = question;
}

void assistant_explain_card(App& app, std::string_view front, std::string_view back) {
  if (!app.assistant_handoff.explain_card_prompt) return;
  assistant_ask_and_show(app, app.assistant_handoff.explain_card_prompt(front, back));
}
