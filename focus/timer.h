// The focus timer: one phase at a time (focus, short or long break, or an
// open-ended focus that counts up), run against the clock, logged as
// "sessions" records and saved whole as "focus_state" after every change.
// Plain functions over a FocusState and what the App lends them (FocusEnv);
// main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "focus/profile.h"

struct FocusState {
  int32_t phase = 0;  // 0 focus, 1 short break, 2 long break
  bool running = false;
  double remaining = -1;  // seconds; below 0 once ended and waiting; -1: nothing prepared yet
  double total = 0;       // seconds of the current timed phase
  bool stopwatch = false;  // the focus counts up
  double elapsed = 0;      // seconds counted up
  bool restored = false;   // the restore has run in this run
  double last_tick = 0;    // app time of the last tick
  int32_t pomos = 0;       // focus blocks completed, all time
  int32_t cycle = 0;       // completed in the current automatic run
  int32_t permits = 0;     // blocked apps let through this session
  int64_t session_start = 0;  // ms since 1970
  std::string subject;
  std::string task;
  std::string block;
  std::vector<std::string> tags;  // without "#"
  std::string reflect;  // the last logged session, waiting for its reflection
  std::string mode;     // recorded with the session; empty: the profile's
  bool phase_done_pending = false;
};

// What one timer operation reads of the App, and what it asks of it back.
struct FocusEnv {
  Store* store = nullptr;
  json saved_state = json::object();  // "focus_state" as settings hold it, for the restore
  FocusProfile profile;               // read fresh from "focus_prefs"
  int32_t pomo_work = 25, pomo_short = 5, pomo_long = 15, pomo_long_every = 4;
  int64_t now_ms = 0;   // App clock
  double app_time = 0;  // seconds, the window library's timer
  int32_t today = 0;
  // Apps the companion closed since a time (ms); none when empty.
  std::function<int32_t(int64_t since_ms)> blocked_since;

  bool save = false;       // the state is to be written to "settings.json"
  bool attention = false;  // ask the window system for the student's attention
  bool helpers_check = false;
  bool clear_site_guard_tried = false;
  std::string open_reflection;  // the session whose reflection dialog opens
  std::vector<std::string> toasts;  // notices for the student, in English
};

// "Focus", "Short break", "Long break"; empty for any other phase.
const char* focus_phase_name(int32_t phase);
// Seconds rounded up (at least 0): "MM:SS" below an hour, else "H:MM:SS".
std::string focus_time_text(double seconds);
FocusMode focus_env_mode(const FocusEnv& env);
double focus_phase_seconds(const FocusEnv& env, int32_t phase);
bool focus_mode_is_open_ended(const FocusEnv& env);
// Stopwatch: elapsed 0 or less; timed: remaining not below total.
bool focus_untouched(const FocusState& st);

// The persisted form at `now_ms`; "mode" falls back to `profile_mode`.
json focus_state_json(const FocusState& st, int64_t now_ms, const std::string& profile_mode);
// Reads env.saved_state back, once per run.
void focus_state_restore(FocusState& st, FocusEnv& env);
void focus_apply_phase_length(FocusState& st, const FocusEnv& env);

void focus_start(FocusState& st, FocusEnv& env);
void focus_start_for_block(FocusState& st, FocusEnv& env, const std::string& subject_id, const std::string& task_id,
                           const std::string& block_id, int32_t minutes);
void focus_pause(FocusState& st, FocusEnv& env);
void focus_reset(FocusState& st, FocusEnv& env);
void focus_skip(FocusState& st, FocusEnv& env);
void focus_set_phase(FocusState& st, FocusEnv& env, int32_t phase);
void focus_prepare_phase(FocusState& st, FocusEnv& env);
void focus_finish_phase(FocusState& st, FocusEnv& env, bool completed);
// Stops the phase by the student's choice: a focus (timed or a stopwatch)
// is logged as stopped, with no pomo counted and no break started; a break
// ends and the focus phase waits.
void focus_stop_phase(FocusState& st, FocusEnv& env);
void focus_phase_done(FocusState& st, FocusEnv& env);
void focus_log_session(FocusState& st, FocusEnv& env, int32_t minutes, bool completed);
void focus_tick(FocusState& st, FocusEnv& env);
