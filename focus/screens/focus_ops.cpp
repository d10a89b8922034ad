// The timer's operations on the App: what each borrows from it, and what
// each asks back (a save, notices, attention, the reflection dialog).
#include <algorithm>
#include <cstdlib>

#include "app/toasts.h"
#include "core/records.h"
#include "core/timeid.h"
#include "focus/screens/focus_screen.h"

namespace {

int64_t clock_now(App& app) { return app.clock ? app.clock() : time_now_ms(); }

}  // namespace

FocusScreen& focus_screen(App& app) {
  if (FocusScreen* screen = app_screen_of<FocusScreen>(app)) return *screen;
  std::abort();  // registered at start-up, always
}

FocusEnv focus_env(App& app) {
  FocusEnv env;
  env.store = &app.store;
  env.saved_state = app.settings.focus_state;
  env.profile = focus_profile_read(app.settings.focus_prefs);
  env.pomo_work = app.settings.pomo_work;
  env.pomo_short = app.settings.pomo_short;
  env.pomo_long = app.settings.pomo_long;
  env.pomo_long_every = app.settings.pomo_long_every;
  env.now_ms = clock_now(app);
  env.app_time = app.app_time;
  env.today = app.today;
  // The companion that closes blocked apps doesn't exist yet: none were closed.
  env.blocked_since = [](int64_t) { return 0; };
  return env;
}

void focus_env_apply(App& app, FocusEnv& env) {
  FocusScreen& screen = focus_screen(app);
  if (env.save) {
    app.settings.focus_state = focus_state_json(screen.state, env.now_ms, env.profile.mode);
    app_save_settings(app);
  }
  for (const std::string& text : env.toasts) app_show_toast(app.toasts, text, false, app.app_time);
  if (env.attention) app.raise_request = true;
  if (!env.open_reflection.empty()) focus_reflection_open(screen.ui, env.open_reflection);
  if (env.clear_site_guard_tried) screen.ui.site_guard_tried = false;
  if (env.helpers_check) focus_helpers_check(app);
}

namespace {

// Runs one timer operation with a fresh loan of the App.
template <class Op>
void with_env(App& app, Op op) {
  FocusEnv env = focus_env(app);
  op(focus_screen(app).state, env);
  focus_env_apply(app, env);
}

}  // namespace

void focus_state_save(App& app) {
  with_env(app, [](FocusState&, FocusEnv& env) { env.save = true; });
}

void focus_start(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_start(st, env); });
}

void focus_start_for_block(App& app, const std::string& subject_id, const std::string& task_id,
                           const std::string& block_id, int32_t minutes) {
  with_env(app, [&](FocusState& st, FocusEnv& env) {
    focus_start_for_block(st, env, subject_id, task_id, block_id, minutes);
  });
}

void focus_pause(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_pause(st, env); });
}

void focus_reset(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_reset(st, env); });
}

void focus_skip(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_skip(st, env); });
}

void focus_set_phase(App& app, int32_t phase) {
  with_env(app, [phase](FocusState& st, FocusEnv& env) { focus_set_phase(st, env, phase); });
}

void focus_prepare_phase(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_prepare_phase(st, env); });
}

void focus_finish_phase(App& app, bool completed) {
  with_env(app, [completed](FocusState& st, FocusEnv& env) { focus_finish_phase(st, env, completed); });
}

void focus_tick(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_tick(st, env); });
}

void focus_helpers_check(App& app) {
  FocusUi& ui = focus_screen(app).ui;
  const int64_t now = clock_now(app);
  if (now - ui.last_check < 2000 && now - ui.last_check >= 0) return;
  ui.last_check = now;
  // The background helpers (the guard, the focus sound, Do Not Disturb)
  // aren't built yet: no session needs one started.
}

void focus_reflection_open(FocusUi& ui, const std::string& session_id) {
  FocusReflection& r = ui.reflection;
  r.open = true;
  r.session_id = session_id;
  r.score = 0;
  r.note.clear();
  r.tags.clear();
  r.topic_ids.clear();
  r.topics_picked = false;
  r.task_finished = false;
}

void focus_profile_save(App& app, const FocusProfile& profile) {
  app.settings.focus_prefs = focus_profile_write(profile);
  app_save_settings(app);
}

std::string focus_manual_log_write(App& app, int32_t minutes) {
  const FocusState& st = focus_screen(app).state;
  FocusSessionLog log;
  log.subject_id = st.subject;
  log.task_id = st.task;
  log.minutes = std::clamp(minutes, 1, 600);
  log.planned = 0;
  log.mode = "manual";
  log.completed = true;
  log.started_at = clock_now(app) - static_cast<int64_t>(log.minutes) * 60000;
  log.tags = st.tags;
  const std::string id = records_save_focus_session(app.store, log, app.today);
  app_show_toast(app.toasts, "Logged " + std::to_string(log.minutes) + " min", false, app.app_time);
  return id;
}

void FocusScreen::tick(App& app) { focus_tick(app); }

bool FocusScreen::busy(App&) { return state.running; }

void FocusScreen::on_leave(App& app) {
  if (state.restored) focus_state_save(app);
}

void FocusScreen::nav_status(App& app) { focus_sidebar_widget(app); }

void FocusScreen::draw(App& app) { focus_screen_draw(app); }
