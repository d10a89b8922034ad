// Start-up, per-frame work, saving and shutdown of the App.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "ai/activity.h"
#include "ai/assistant/engine.h"
#include "ai/material/book_cards.h"
#include "ai/material/generator.h"
#include "ai/client.h"
#include "ai/local/local_ai.h"
#ifdef VD_HAVE_LOCAL_RUNNER
#include "ai/local/runner.h"
#endif
#include "app/settings.h"
#include "cards/preload.h"
#include "cards/upkeep.h"
#include "app/shell/fonts.h"
#include "app/shell/read_aloud_play.h"
#include "pdf/engine.h"
#include "sound/read_aloud.h"
#include "app/shell/screens.h"
#include "app/shell/timing.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "net/account_status.h"
#include "net/google.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "ui/charts.h"
#include "ui/clipboard_menu.h"
#include "ui/focus.h"
#include "ui/layout.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"

namespace {

const char* const kProgramName = "the Vardel Dedur desktop app";
constexpr double kSaveRetrySeconds = 5.0;

// Copies "data.json" beside itself as path + suffix + the time in ms, never
// over an existing file, and once for each state of the file: when an
// earlier start kept a copy of it as it is now (same size and modification
// time, which the copy carries), that copy stands and no other is made.
bool keep_data_copy(const std::string& path, const char* suffix) {
  std::string earlier;
  if (file_find_copy(path, path + suffix, &earlier)) {
    std::fprintf(stderr, "vizivudader: %s is unchanged since %s was kept; no other copy is made\n", path.c_str(),
                 earlier.c_str());
    return true;
  }
  return file_copy_aside(path, path + suffix + std::to_string(time_now_ms()));
}

// Whether a file that parsed whole as an object has the form the saver
// writes: "collections" first, then "dirty", "format" and "sync_cursor".
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool looks_like_data_document(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  std::string_view start(head, static_cast<size_t>(in.gcount()));
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(std::max<std::streamoff>(0, size - 256));
  std::string tail(256, '\0');
  in.read(tail.data(), 256);
  tail.resize(static_cast<size_t>(in.gcount()));
  std::string_view end = trim_blanks(tail);
  start = trim_blanks(start);
  if (start.empty() || start.front() != '{') return false;
  start = trim_blanks(start.substr(1));
  if (!start.starts_with("\"collections\"") || !end.ends_with('}')) return false;
  const size_t format = end.rfind("\"format\"");
  const size_t cursor = end.rfind("\"sync_cursor\"");
  return format != std::string_view::npos && cursor != std::string_view::npos && format < cursor;
}

// A lone "data.json.tmp" (a save that stopped before its rename) is loaded
// and moved into place when it is a whole data document; otherwise it goes
// aside under ".broken-" and the store stays empty. On the loading thread.
void load_lone_tmp(AppDataLoad& result, const std::string& path, const StoreLoadProgress& progress) {
  const std::string tmp = path + ".tmp";
  if (store_load_file(result.store, tmp, progress, 0, &result.dropped) && looks_like_data_document(tmp)) {
    result.ok = true;
    file_rescue_tmp(path);
    return;
  }
  result.store = Store{};
  result.dropped = {};
  result.ok = true;
  result.tmp_set_aside = true;
  const std::string aside = tmp + ".broken-" + std::to_string(time_now_ms());
  if (std::rename(tmp.c_str(), aside.c_str()) != 0) result.ok = false;  // then treated as unreadable
}

void start_data_load(App& app, bool lone_tmp) {
  auto load = [path = app.data_path, new_per_day = app.settings.new_per_day,
               lone_tmp](std::atomic<float>& progress) {
    std::unique_ptr<AppDataLoad> result;
    try {
      result = std::make_unique<AppDataLoad>();
      const StoreLoadProgress report = [&progress](double f) {
        progress.store(static_cast<float>(f), std::memory_order_relaxed);
      };
      if (lone_tmp) {
        load_lone_tmp(*result, path, report);
      } else {
        result->ok = store_load_file(result->store, path, report, 0, &result->dropped);
      }
      // A file that loses something at load is kept as it was before the
      // first save can write over it, which waits for this result.
      if (result->ok && result->dropped.total() > 0) result->copy_kept = keep_data_copy(path, ".damaged-");
      // A data file gets no first-run samples, so the upkeep needs nothing
      // but the store: it runs here, off the window's thread. A set-aside
      // "data.json.tmp" makes a first start, whose samples come first.
      if (result->ok && !result->tmp_set_aside) {
        records_upkeep(result->store, new_per_day);
        result->upkept = true;
      }
      if (result->ok) result->saver_snapshot = store_saver_snapshot(result->store);
      if (result->ok) {
        // The Cards screen's first frame and a first study read these; built
        // here, the UI thread takes them over with the store.
        auto preload = std::make_shared<CardsPreload>(cards_preload(result->store, sched_clock_now()));
        result->adopt_caches = [preload](Store& s) { cards_preload_adopt(s, std::move(*preload)); };
      }
    } catch (const std::exception&) {
      result.reset();  // taken for an unreadable file
    }
    // An unreadable file is copied aside here, off the window's thread.
    if (!result || !result->ok) {
      try {
        result = std::make_unique<AppDataLoad>();
        result->copy_kept = keep_data_copy(path, ".broken-");
      } catch (const std::exception&) {
        result.reset();
      }
    }
    return result;
  };
  app_run_store_work(app, std::move(load));
}

// Keeps an unreadable "data.json" as it is: a copy beside it, no save over
// it until the student changes something and no daily backup from this run.
void keep_unreadable_data(App& app, bool copy_kept) {
  app.data_save_blocked = true;
  app.data_load_failed = true;
  if (copy_kept) {
    app_show_toast(app.toasts, "Your data file couldn't be read; a copy was kept next to it.", true, app.app_time);
  } else {
    app_show_toast(app.toasts,
                   "Your data file couldn't be read, and no copy of it could be kept. It stays as it is "
                   "until you change something.",
                   true, app.app_time);
  }
}

// A "data.json" that lost records at load was copied aside by the worker;
// without that copy it is treated like an unreadable file that was not
// copied: not saved over until the student changes something, no backups.
void tell_damaged_data(App& app, bool copy_kept) {
  if (copy_kept) {
    app_show_toast(app.toasts,
                   "Some records in your data file couldn't be read and were left out; a copy of the file was "
                   "kept next to it.",
                   true, app.app_time);
    return;
  }
  app.data_save_blocked = true;
  app.data_load_failed = true;
  app_show_toast(app.toasts,
                 "Some records in your data file couldn't be read and were left out, and no copy of the file "
                 "could be kept. It stays as it is until you change something.",
                 true, app.app_time);
}

// What start-up does once the store holds "data.json".
void after_data_load(App& app, bool unreadable, bool upkept, bool copy_kept = false) {
  if (unreadable) keep_unreadable_data(app, copy_kept);
  if (app_wants_first_run_samples(app)) app_first_run_samples(app, app.today);
  if (!upkept) records_upkeep(app.store, app.settings.new_per_day);
  timing_mark("store ready");
  // The built-in records are made again at every start; they are no reason to
  // overwrite a data file that is kept as it is.
  if (app.data_save_blocked) app.store.changed = false;
}

// Takes the worker's result, which must be ready.
void take_data_load(App& app) {
  std::unique_ptr<AppDataLoad> loaded = app.data_load.get();
  app.data_loading = false;
  app.data_load_progress.reset();
  if (loaded && loaded->finish) return loaded->finish(app, *loaded);
  const bool ok = loaded && loaded->ok;
  const bool upkept = ok && loaded->upkept;
  const bool damaged = ok && loaded->dropped.total() > 0;
  // Damaged or unreadable: whether the worker kept a copy of the file.
  const bool copy_kept = loaded && loaded->copy_kept;
  const bool tmp_set_aside = ok && loaded->tmp_set_aside;
  if (ok) {
    app.store = std::move(loaded->store);
    store_saver_adopt(app.saver, std::move(loaded->saver_snapshot), app.store);
    if (loaded->adopt_caches) loaded->adopt_caches(app.store);
  }
  loaded.reset();
  if (damaged) tell_damaged_data(app, copy_kept);
  if (tmp_set_aside) {
    app.data_file_found = false;  // a first start
    app_show_toast(app.toasts, "Your data file was never finished and couldn't be read; a copy was kept next to it.",
                   true, app.app_time);
  }
  after_data_load(app, !ok, upkept, copy_kept);
}

// Zero-wait: the outcome of the last save that finished since the last look.
void take_save_result(App& app) {
  StoreSaverResult result;
  if (!store_saver_poll(app.saver, result)) return;
  if (result.ok) {
    app.save_failed = false;
    app.data_save_blocked = false;
    if (!result.after_ran) return;
    // The day's backup copy: made, or tried again after the next good save.
    const int32_t day = static_cast<int32_t>(result.after_tag);
    if (result.after_ok) {
      app.backup_day = day;
    } else if (app.backup_failed_day != day) {
      app.backup_failed_day = day;
      app_show_toast(app.toasts, "Couldn't make today's backup copy in " + app_backups_folder(app), true, app.app_time);
    }
    return;
  }
  // The changes stay marked unsaved and the autosave tries again.
  if (!app.save_failed) {
    app_show_toast(app.toasts, "Couldn't save your data to " + result.path, true, app.app_time);
  }
  app.save_failed = true;
  app.store.changed = true;
}

// "settings.json.tmp" alone: moved into place when it parses whole as an
// object, else set aside like a broken data file.
void rescue_settings_tmp(App& app) {
  if (!file_has_lone_tmp(app.settings_path)) return;
  const std::string tmp = app.settings_path + ".tmp";
  std::string text;
  if (file_read_all(tmp, text) && json_parse_safe(text, 200).is_object()) {
    file_rescue_tmp(app.settings_path);
    return;
  }
  std::rename(tmp.c_str(), (tmp + ".broken-" + std::to_string(time_now_ms())).c_str());
  app_show_toast(app.toasts, "Your settings file was never finished and couldn't be read; a copy was kept next to it.",
                 true, app.app_time);
}

// The chosen on-device model as the runner reads it on its worker: a copy of
// the Settings' "ai_local_model", refreshed by each frame.
std::mutex& chosen_model_lock() {
  static std::mutex* const m = new std::mutex;  // never freed: a request may outlive the app
  return *m;
}
std::string& chosen_model_copy() {
  static std::string* const s = new std::string;
  return *s;
}
void update_chosen_model(const std::string& id) {
  std::lock_guard<std::mutex> lock(chosen_model_lock());
  if (chosen_model_copy() != id) chosen_model_copy() = id;
}

}  // namespace

bool app_start(App& app, const std::string& program_dir) {
  ui_set_clipboard_notice_action([&app](const std::string& message) {
    app_show_toast(app.toasts, message, true, app.app_time);
  });
  rtl_set_read_aloud_action([&app](const std::string& text) { read_aloud_start(app, text); });
  app.data_dir = datadir_resolve();
  if (!file_make_dir(app.data_dir)) return false;
  // A folder made by an older version, or by hand, may be open to others.
  datadir_make_private(app.data_dir);
  app.data_path = file_join(app.data_dir, "data.json");
  app.settings_path = file_join(app.data_dir, "settings.json");

  std::string holder;
  if (!lock_acquire(app.lock, app.data_dir, kProgramName, &holder)) {
    app.lock_warning = "Vardel Dedur is also open in " + holder +
                       ". Close one of them - otherwise changes made in one can be lost when the other saves.";
    app.read_only = true;
    std::fprintf(stderr, "vizivudader: %s is open in %s; this copy opens it read-only\n", app.data_dir.c_str(),
                 holder.c_str());
  }

  if (!app.read_only) {
    rescue_settings_tmp(app);
    app_remove_unfinished_backups(app_backups_folder(app));
  }
  // A settings file that can't be read is copied aside before the defaults
  // can be saved over it.
  const SettingsLoad settings_read = settings_load_keeping(app.settings, app.settings_path, time_now_ms());
  if (settings_read == SettingsLoad::reset_kept) {
    app_show_toast(app.toasts,
                   "Your settings file couldn't be read, so your settings were reset; a copy of it was kept next to "
                   "it.",
                   true, app.app_time);
  } else if (settings_read == SettingsLoad::reset_not_kept) {
    app_show_toast(app.toasts,
                   "Your settings file couldn't be read, so your settings were reset, and no copy of it could be kept.",
                   true, app.app_time);
  }
  if (text_trim(app.settings.server_url).empty()) app.settings.server_url = settings_default_server_url();
  if (app.settings.ai_provider == 1 || app.settings.ai_provider == 2) app.settings.ai_provider = 0;
  app.settings.ai_key.clear();
  app.settings.ai_base_url.clear();
  app.settings.tts_provider = 0;
  app.settings.tts_key.clear();
  app.settings.tts_base_url.clear();
  app.settings.tts_model.clear();
  tr_set_language(app.settings.language);
  if (app.settings.device_id.empty()) {
    app.settings.device_id = id_new().substr(0, 12);
    // An unreadable file without a copy isn't replaced before it must be.
    if (settings_read != SettingsLoad::reset_not_kept) app_save_settings(app);
  }

  // The assistant's chat; a read-only run reads it and never writes it.
  assistant_load_chat(assistant_state(app), file_join(app.data_dir, "chat.json"), !app.read_only);
  localai_init_models_dir(file_join(app.data_dir, "models"));
  update_chosen_model(app.settings.ai_local_model);
#ifdef VD_HAVE_LOCAL_RUNNER
  localai_install_hooks([] {
    std::lock_guard<std::mutex> lock(chosen_model_lock());
    return chosen_model_copy();
  });
#endif

  // A save that stopped before its rename leaves only "data.json.tmp".
  const bool lone_tmp = !app.read_only && file_has_lone_tmp(app.data_path);
  const bool has_data = lone_tmp || file_exists(app.data_path);
  app.data_file_found = has_data;
  if (has_data) start_data_load(app, lone_tmp);
  app.today = day_today();

  ImFont* regular = app_load_font(program_dir, "IBMPlexSansArabic-Medium.ttf", "NotoSansArabic-Medium.ttf");
  ImFont* semibold = nullptr;
  ImFont* bold = nullptr;
  if (regular) {
    semibold = app_load_font(program_dir, "IBMPlexSansArabic-SemiBold.ttf", "NotoSansArabic-Bold.ttf");
    bold = app_load_font(program_dir, "IBMPlexSansArabic-Bold.ttf", "NotoSansArabic-Bold.ttf");
  } else {
    regular = ImGui::GetIO().Fonts->AddFontDefault();
  }
  ImGui::GetIO().FontDefault = regular;
  ui_set_fonts(regular, semibold, bold);

  app_apply_style(app);
  PdfEngine& pdf = pdf_engine();
  pdf.texture_create = [](const unsigned char* rgba, int width, int height, int stride) {
    const Texture t = app_texture_create(rgba, width, height, stride);
    return PdfTexture{t.id, t.width, t.height};
  };
  pdf.texture_release = [](PdfTexture& texture) {
    Texture t{texture.id, texture.width, texture.height};
    app_texture_release(t);
    texture = PdfTexture{};
  };
  pdf.wake = app.platform.wake;
  pdf_engine_load(pdf, program_dir);
  if (!has_data) after_data_load(app, false, false);
  app_register_screens(app);
  ui_focus_request();  // the first screen's
  return true;
}

void app_wait_until_loaded(App& app) {
  if (!app.data_loading) return;
  app.data_load.wait();
  take_data_load(app);
}

bool app_wants_first_run_samples(App& app) {
  return !app.data_file_found && store_count(app.store, "decks") == 0 && store_count(app.store, "banks") == 0 &&
         store_count(app.store, "notes") == 0 && app.store.sync_cursor == 0 && app.settings.token.empty();
}

void app_wait_for_save(App& app) {
  store_saver_wait(app.saver);
  take_save_result(app);
}

void app_shutdown(App& app) {
  // A model download stops at its next piece; its partial file stays.
  localai_stop_download_at_exit();
  // Nothing waits on the network: results still on their way are dropped,
  // and every AI request in flight is stopped and left behind.
  ai_jobs_stop_all();
  if (app.sync) sync_abandon_threads(*app.sync);
  if (app.google) account_google_abandon_threads(*app.google);
  if (app.welcome) welcome_abandon_probe_thread(*app.welcome);
  if (app.aigen) aigen_abandon_thread(*app.aigen);
  if (app.book_cards) bookcards_abandon_thread(*app.book_cards);
  if (app.assistant) {
    assistant_abandon_threads(*app.assistant);
    assistant_wait_for_save(*app.assistant);  // a chat write in flight, on the local disk
  }
  // A read still running finishes first (its thread must not outlive the
  // program); its store is never saved: app_save_data skips while loading.
  // A restore, a sync merge, a database check or an import worked on the
  // App's own store (an export read it): it is taken and saved.
  if (app.data_loading) app.data_load.wait();
  if (app.data_restoring || app.data_syncing || app.data_checking || app.data_importing || app.data_exporting)
    take_data_load(app);
  pdf_engine_shutdown(pdf_engine());
  for (auto& screen : app.screens) screen->on_leave(app);
  app_wait_for_save(app);  // the save in flight
  app_save_data(app);      // and what is left
  app_wait_for_save(app);
  app_save_settings(app);
  lock_release(app.lock);
}

bool app_is_busy(App& app) {
  if (app.data_loading || sync_account_busy(sync_state(app))) return true;
  if (!app.toasts.items.empty()) return true;
  if (read_aloud_current()) return true;  // its result is taken by a frame
  if (app.assistant && assistant_busy(*app.assistant)) return true;
  if (localai_download_running() || localai_busy()) return true;
  for (auto& screen : app.screens)
    if (screen->busy(app)) return true;
  return assistant_count_active_jobs() > 0;
}

bool app_take_raise_request(App& app) {
  bool r = app.raise_request;
  app.raise_request = false;
  return r;
}

void app_nav_shortcuts(App& app) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.WantTextInput || app.screens.empty()) return;
  const size_t n = std::min<size_t>(8, app.screens.size() - 1);
  for (size_t i = 0; i <= n; ++i) {
    if (ImGui::IsKeyPressed(static_cast<ImGuiKey>(ImGuiKey_1 + i), false)) {
      app_open_screen(app, app.screens[i]->id());
      ui_focus_request();  // also when that screen is on show already
    }
  }
}

void app_frame(App& app, double now) {
  pdf_pump(pdf_engine());
  tr_trim_cache();
  rtl_capture_frame_begin();
  app.app_time = now;
  app.frame_due = 0;
  app.import_dialog.frame_drop_handler = nullptr;
  app.import_dialog.frame_folder_handler = nullptr;
  app.import_dialog.screen_drop_handler = nullptr;
  app.today = day_today();
  update_chosen_model(app.settings.ai_local_model);

  if (app.app_time - app.last_lock_check > 5.0) {
    app.last_lock_check = app.app_time;
    if (!app.lock.path.empty()) {
      lock_refresh(app.lock);
    } else if (app.lock_warning.empty() && !app.data_dir.empty() && !app.read_only) {
      lock_acquire(app.lock, app.data_dir, kProgramName, nullptr);
    }
  }
  if (!app.lock_warning.empty()) {
    app_show_toast(app.toasts, app.lock_warning, true, app.app_time);
    app.lock_warning.clear();
  }

  if (app.data_loading && app.data_load.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    take_data_load(app);
  }
  if (!app.data_loading) {
    aigen_item_result(aigen_state(app), app);
    bookcards_tick(bookcards_run(app), app);
    sync_tick(app);
    account_google_flow(app);
    account_status_tick(app);
    assistant_poll(app);
    for (auto& screen : app.screens) screen->tick(app);
  }

  // Safe area.
  ImGuiViewportP* vp = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport());
  const AppPlatform& pf = app.platform;
  // The insets locked for this frame (NewFrame sets them afresh), so the
  // work area of this very frame leaves the unsafe edges out.
  vp->WorkInsetMin.x += pf.safe_left;
  vp->WorkInsetMin.y += pf.safe_top;
  vp->WorkInsetMax.x += pf.safe_right;
  vp->WorkInsetMax.y += pf.safe_bottom;
  vp->UpdateWorkRect();
  ImGui::GetStyle().DisplaySafeAreaPadding =
      ImVec2(std::max({3.0f, pf.safe_left, pf.safe_right}), std::max({3.0f, pf.safe_top, pf.safe_bottom}));

  // Layout.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  bool narrow;
  if (pf.touch && std::min(display.x, display.y) / std::max(app.ui_scale, 0.5f) < 600.0f) {
    narrow = true;
  } else {
    narrow = vp->WorkSize.x < 48.0f * ImGui::GetFontSize();
  }
  ui_set_narrow(narrow);
  ui_set_touch(pf.touch);
  ui_set_first_weekday(app.settings.week_start);
  if (pf.touch) ui_touch_scroll_frame();

  const float keyboard = std::max(0.0f, pf.keyboard_height - pf.safe_bottom);
  ui_set_keyboard_inset(keyboard);
  if (app.data_loading) {
    app_draw_loading(app);
  } else {
    app_nav_shortcuts(app);
    if (assistant_take_activity_request()) app_open_screen(app, "ai_activity");
    app_draw_root(app, keyboard);
  }
  ui_keep_field_visible(keyboard);

  toasts_draw(app.toasts, app.app_time);
  rtl_text_selection(ui_is_touch());
  app_take_read_aloud(app);

  if (!app.data_loading) take_save_result(app);
  const double wait = app.save_failed ? kSaveRetrySeconds : 1.0;
  if (!app.data_loading && app.store.changed && app.app_time - app.last_save_time > wait) {
    app_save_data(app);
    app.last_save_time = app.app_time;
    if (!app.store.dirty.empty()) sync_schedule_soon(sync_state(app), app.app_time, 2.0);
  }
  app.platform.pinch_scale = 1.0f;
}
