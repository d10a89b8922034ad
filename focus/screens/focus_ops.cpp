// The timer's operations on the App: what each borrows from it, and what
// each asks back (a save, notices, attention, the reflection dialog).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/toasts.h"
#include "core/records.h"
#include "core/timeid.h"
#include "focus/helpers/helpers.h"
#include "focus/hosts.h"
#include "focus/os_services.h"
#include "focus/screens/focus_screen.h"

namespace {

// Connects the timer's core functions, which know only a FocusState and a FocusEnv, to the App.
// Each wrapper builds a new env from the settings, clock and store, runs one core operation on the
// screen's live state, then carries out whatever requests the operation left in the env. Applying
// an env can lead on to the helper check, which starts the background helper and, for a focus
// phase with blocked sites, the site guard. The wrappers share their names with the core functions
// and differ only in their parameters.
int64_t clock_now(App& app) { return app.clock ? app.clock() : time_now_ms(); }

}  // namespace

// Hands out the App's own screen object, so a change to its state or ui is seen by every later
// caller. Callers need no null check, since a missing screen ends the process.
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
  // The clock is read once here, and focus_env_apply saves with this same value, so an operation
  // and its save agree on the time.
  env.now_ms = clock_now(app);
  env.app_time = app.app_time;
  env.today = app.today;
  // The lambda holds its own copy of the folder path, so it doesn't refer back to the App. Without
  // a data folder the count is 0.
  env.blocked_since = [dir = app.data_dir](int64_t since_ms) {
    return dir.empty() ? 0 : companion_events_since(dir, since_ms);
  };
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
  // This has to come before the helper check below, which reads the flag and may start the site
  // guard in the same pass.
  if (env.clear_site_guard_tried) screen.ui.site_guard_tried = false;
  if (env.helpers_check) focus_helpers_check(app);
}

namespace {

// Runs one timer operation with a fresh loan of the App.
template <class Op>
void with_env(App& app, Op op) {
  // The env lives for this one call. The operation edits the state in place but only records its
  // side effects, which happen after it has returned.
  FocusEnv env = focus_env(app);
  op(focus_screen(app).state, env);
  focus_env_apply(app, env);
}

}  // namespace

void focus_state_save(App& app) {
  // The operation does nothing but ask for a save, so the state is written with the same time and
  // mode as after any other operation.
  with_env(app, [](FocusState&, FocusEnv& env) { env.save = true; });
}

void focus_start(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_start(st, env); });
}

void focus_start_for_block(App& app, const std::string& subject_id, const std::string& task_id,
                           const std::string& block_id, int32_t minutes) {
  // Capturing by reference is fine here because with_env runs the lambda before it returns.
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

void focus_stop_phase(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_stop_phase(st, env); });
}

void focus_tick(App& app) {
  with_env(app, [](FocusState& st, FocusEnv& env) { focus_tick(st, env); });
}

// Gives the full path of the first match, or an empty string. With PATH
// "/usr/local/bin::/usr/bin/" and the name "sudo" it tries /usr/local/bin/sudo, skips the empty
// part, then tries /usr/bin/sudo. A name with a slash is refused, as it would reach outside the
// listed folders.
std::string focus_find_on_path(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    // With no colon left, substr(0, npos) takes the whole rest, so the last part is searched
    // before the loop ends.
    const std::string_view dir = rest.substr(0, colon);
    // An empty part is the current folder, which is never searched here.
    if (!dir.empty()) {
      std::string file(dir);
      if (file.back() != '/') file += '/';
      file += name;
      struct stat info {};
      // A folder can pass the X_OK test too, so the regular-file test is what rules it out. stat
      // follows links, so a link to a program counts.
      if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0)
        return file;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

namespace {

constexpr const char* kNoSiteGuard = "Websites aren't blocked this session: that needs administrator rights.";

// Starts the site guard once: directly when the hosts file can be written,
// else through pkexec (which asks for the password) or a sudo that needs
// none. Argument vectors only: no shell sees the paths.
void start_site_guard(App& app, FocusUi& ui) {
  const std::string program = helper_program();
  if (program.empty()) {
    ui.status_line = kNoSiteGuard;
    return;
  }
  const std::string settings_file = app.data_dir + "/settings.json";
  const std::vector<std::string> tail = {program, "--site-guard", settings_file, app.data_dir};
  if (hosts_file_writable()) {
    // A result of 0 is taken as a failed start, here and in the branches below.
    if (os_start_detached(tail) == 0) ui.status_line = kNoSiteGuard;
    return;
  }
  // sudo is looked for only where pkexec isn't found.
  if (const std::string pkexec = focus_find_on_path("pkexec"); !pkexec.empty()) {
    std::vector<std::string> args = {pkexec};
    args.insert(args.end(), tail.begin(), tail.end());
    if (os_start_detached(args) != 0) {
      app_show_toast(app.toasts, "Blocking websites needs your password - the system will ask.", false,
                     app.app_time);
      return;
    }
  } else if (const std::string sudo = focus_find_on_path("sudo"); !sudo.empty()) {
    // The status starts as a failure, so a run that never sets it isn't taken for success. With -n
    // sudo fails instead of asking for a password, which nobody could type here.
    int32_t status = -1;
    os_run_capture({sudo, "-n", "true"}, &status);
    if (status == 0) {
      std::vector<std::string> args = {sudo, "-n"};
      args.insert(args.end(), tail.begin(), tail.end());
      if (os_start_detached(args) != 0) return;
    }
  }
  ui.status_line = kNoSiteGuard;
}

}  // namespace

void focus_helpers_check(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusUi& ui = screen.ui;
  const int64_t now = clock_now(app);
  // At most one check every two seconds. With the last check at 10000, a call at 11500 returns and
  // one at 12000 goes on. A negative difference means the clock was set back; without that test
  // the checks would stop until it caught up.
  if (now - ui.last_check < 2000 && now - ui.last_check >= 0) return;
  ui.last_check = now;
  const FocusState& st = screen.state;
  if (!st.running || app.data_dir.empty()) return;
  const FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  // With the guard, Do Not Disturb and sound all off, there is no reason to start the helper.
  if (!profile.guard.enabled && !profile.dnd && profile.sound.name == "off") return;
  if (!companion_running(app.data_dir) && !companion_ensure(app.data_dir))
    ui.status_line = "Couldn't start the background helper (guard, sound, Do Not Disturb).";
  if (profile.guard.enabled && !profile.guard.sites.empty() && st.phase == 0 && !ui.site_guard_tried &&
      !siteguard_running(app.data_dir)) {
    // Set before the attempt, so that a failed start or a refused password isn't followed by
    // another prompt two seconds later. An operation can clear it through clear_site_guard_tried.
    ui.site_guard_tried = true;
    start_site_guard(app, ui);
  }
}

void focus_reflection_open(FocusUi& ui, const std::string& session_id) {
  // Every answer is reset, so nothing from an earlier session is carried into this one.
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
  // The session is taken to end now: 25 minutes puts its start 1,500,000 ms back. The clamped
  // value is used, so the start and the logged length agree.
  log.started_at = clock_now(app) - static_cast<int64_t>(log.minutes) * 60000;
  log.tags = st.tags;
  const std::string id = records_save_focus_session(app.store, log, app.today);
  app_show_toast(app.toasts, "Logged " + std::to_string(log.minutes) + " min", false, app.app_time);
  return id;
}

void FocusScreen::tick(App& app) { focus_tick(app); }

bool FocusScreen::busy(App&) { return state.running; }

void FocusScreen::on_leave(App& app) {
  // Until the state is restored, saving would replace the stored timer with this screen's initial
  // one.
  if (state.restored) focus_state_save(app);
  focus_preview_stop(focus_preview());  // the process ends without static destructors
}

void FocusScreen::nav_status(App& app) { focus_sidebar_widget(app); }

void FocusScreen::draw(App& app) { focus_screen_draw(app); }
