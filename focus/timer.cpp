/*
 * Runs the focus timer as plain steps on a FocusState, counting a timed phase down or a stopwatch
 * up, and moving between focus blocks and breaks. Clocks, profile and saved state come in through
 * FocusEnv, and the steps answer with flags and toasts in it for the caller to carry out; only
 * finished sessions are written straight to the store. A tick that uses up a phase goes through
 * focus_phase_done to focus_finish_phase, which logs the block before choosing the next phase. The
 * app clock measures running time, while wall-clock milliseconds are used for whatever must
 * outlast the program. The saved state has to be restored before the timer moves, so starting and
 * ticking do that first.
 */
#include "focus/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/records.h"

namespace {

// Minutes of a timed length, halves away from zero.
int32_t round_minutes(double seconds) { return static_cast<int32_t>(std::lround(seconds / 60.0)); }

// Whole minutes of a stopped focus: what ran of a countdown, or what a
// stopwatch counted.
int32_t minutes_done(const FocusState& st) {
  // Part minutes are dropped, so 119 seconds count as 1 minute and anything under 60 as none.
  if (st.stopwatch) return static_cast<int32_t>(std::trunc(st.elapsed / 60.0));
  // A countdown past its end counts as 0 left, so the result can't exceed the planned length. With
  // a total of 1500 and 1380.5 left, 119.5 seconds ran, giving 1 minute.
  return static_cast<int32_t>(std::trunc(std::max(st.total - std::max(st.remaining, 0.0), 0.0) / 60.0));
}

void toast(FocusEnv& env, std::string text) { env.toasts.push_back(std::move(text)); }
void toast_logged(FocusEnv& env, int32_t minutes) { toast(env, "Logged " + std::to_string(minutes) + " min"); }

bool is_break(int32_t phase) { return phase == 1 || phase == 2; }

}  // namespace

const char* focus_phase_name(int32_t phase) {
  switch (phase) {
    case 0: return "Focus";
    case 1: return "Short break";
    case 2: return "Long break";
    default: return "";
  }
}

// Rounds up, so a countdown shows 00:00 only once nothing is left: 59.2 gives "01:00" and 3661
// gives "1:01:01". Negative, infinite and NaN input shows as zero, and the cap keeps the
// conversion to an integer in range.
std::string focus_time_text(double seconds) {
  const double up = std::ceil(seconds);
  const int64_t s = up > 0 && std::isfinite(up) ? static_cast<int64_t>(std::min(up, 9.0e15)) : 0;
  char buf[40];
  if (s < 3600)
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return buf;
}

// Looked up afresh on each call, so a change to the profile or the lengths counts from the next
// call on.
FocusMode focus_env_mode(const FocusEnv& env) {
  return focus_mode_find(env.profile.mode, env.pomo_work, env.pomo_short, env.pomo_long, env.pomo_long_every);
}

double focus_phase_seconds(const FocusEnv& env, int32_t phase) {
  const FocusMode m = focus_env_mode(env);
  switch (phase) {
    // An open-ended mode has no focus length, so 1500 seconds stand in for callers that need a
    // number. Other lengths are held to 1 to 600 minutes, which is the same 60 to 36000 seconds
    // that the restore accepts.
    case 0: return m.open_ended ? 1500.0 : std::clamp(m.focus, 1, 600) * 60.0;
    case 1: return std::clamp(m.short_break, 1, 600) * 60.0;
    case 2: return std::clamp(m.long_break, 1, 600) * 60.0;
    default: return 1500.0;
  }
}

bool focus_mode_is_open_ended(const FocusEnv& env) { return focus_env_mode(env).open_ended; }

// Tells a fresh phase from one paused part way. focus_start relies on it to begin a new session
// only for the former.
bool focus_untouched(const FocusState& st) { return st.stopwatch ? st.elapsed <= 0 : st.remaining >= st.total; }

// Puts the current phase back to its full length, losing any progress, so log a block before
// calling this. Only a focus phase can become a stopwatch, and the running flag is left to the
// caller.
void focus_apply_phase_length(FocusState& st, const FocusEnv& env) {
  if (st.phase == 0 && focus_mode_is_open_ended(env)) {
    st.stopwatch = true;
    st.elapsed = st.remaining = st.total = 0;
    return;
  }
  st.stopwatch = false;
  st.total = st.remaining = focus_phase_seconds(env, st.phase);
}

json focus_state_json(const FocusState& st, int64_t now_ms, const std::string& profile_mode) {
  json j = {{"phase", st.phase},
            {"running", st.running},
            {"pomos", st.pomos},
            {"subject", st.subject},
            {"mode", st.mode.empty() ? profile_mode : st.mode}};
  if (st.stopwatch) {
    j["remaining"] = 0;
    j["total"] = 0;
    j["stopwatch"] = true;
    j["elapsed"] = st.elapsed;
    // The time of this save, not of the session's start: elapsed already holds the time up to now,
    // and the restore adds what passed since.
    if (st.running) j["started_at"] = now_ms;
  } else {
    j["remaining"] = st.remaining;
    j["total"] = st.total;
    // A running countdown is stored by its end on the wall clock, so it goes on while the program
    // is closed. With 90.5 seconds left, the end is 90500 ms from now.
    if (st.running) j["ends_at"] = now_ms + static_cast<int64_t>(std::trunc(st.remaining * 1000.0));
  }
  // Empty and zero values are left out; the restore reads a missing key back as the same default.
  if (!st.task.empty()) j["task"] = st.task;
  if (!st.block.empty()) j["block"] = st.block;
  if (!st.reflect.empty()) j["reflect"] = st.reflect;
  if (!st.tags.empty()) j["tags"] = st.tags;
  if (st.cycle != 0) j["cycle"] = st.cycle;
  if (st.permits != 0) j["permits"] = st.permits;
  if (st.session_start != 0) j["session_start"] = st.session_start;
  return j;
}

// Works once per state. The flag is set before anything is read, so an empty saved state isn't
// tried again and later calls can't overwrite a live timer.
void focus_state_restore(FocusState& st, FocusEnv& env) {
  if (st.restored) return;
  st.restored = true;
  const json& s = env.saved_state;
  if (!s.is_object() || s.empty()) return;
  // Stored numbers are held to ranges the rest of the code can handle; phase, for instance, must
  // be 0, 1 or 2.
  st.phase = std::clamp(json_get_int(s, "phase", 0), 0, 2);
  st.pomos = std::clamp(json_get_int(s, "pomos", 0), 0, 100000);
  st.cycle = std::clamp(json_get_int(s, "cycle", 0), 0, 100);
  st.permits = std::clamp(json_get_int(s, "permits", 0), 0, 1000);
  st.subject = json_get_string(s, "subject");
  st.task = json_get_string(s, "task");
  st.block = json_get_string(s, "block");
  st.reflect = json_get_string(s, "reflect");
  st.mode = json_get_string(s, "mode");
  st.session_start = json_get_int64(s, "session_start", 0);
  st.tags.clear();
  if (auto it = s.find("tags"); it != s.end() && it->is_array())
    for (const json& t : *it)
      if (t.is_string()) st.tags.push_back(t.get<std::string>());
  st.running = json_get_bool(s, "running", false);
  // Without this the first tick would count from an older app time.
  st.last_tick = env.app_time;
  if (st.phase == 0 && json_get_bool(s, "stopwatch", false)) {
    st.stopwatch = true;
    st.remaining = st.total = 0;
    st.elapsed = std::clamp(json_get_double(s, "elapsed", 0), 0.0, 86400.0);
    const int64_t started_at = json_get_int64(s, "started_at", 0);
    // In doubles: a stored time near the 64-bit limits must not overflow.
    if (started_at > 0 && st.running)
      st.elapsed +=
          std::clamp(static_cast<double>(env.now_ms) - static_cast<double>(started_at), 0.0, 86'400'000.0) / 1000.0;
    return;
  }
  // The total is settled first because it is the upper limit for the remaining time.
  st.stopwatch = false;
  st.total = std::clamp(json_get_double(s, "total", focus_phase_seconds(env, st.phase)), 60.0, 36000.0);
  st.remaining = std::clamp(json_get_double(s, "remaining", st.total), 0.0, st.total);
  if (st.running) {
    const int64_t ends_at = json_get_int64(s, "ends_at", 0);
    // Capped at the total in case the wall clock was set back, but not at zero: focus_finish_phase
    // needs to see how late it is. An end 300 seconds ago gives -300, so the phase is finished
    // here and no next one starts by itself.
    st.remaining = std::min((static_cast<double>(ends_at) - static_cast<double>(env.now_ms)) / 1000.0, st.total);
    if (st.remaining <= 0) focus_phase_done(st, env);
  }
}

void focus_start(FocusState& st, FocusEnv& env) {
  focus_state_restore(st, env);
  // Gives a length to a timer whose remaining time is still negative after the restore, as when
  // there was no saved state to read.
  if (st.remaining < 0) focus_apply_phase_length(st, env);
  // Only a fresh focus block gets a new start time, mode and permit count. Resuming a paused one
  // keeps them, so it is logged as one session.
  if (st.phase == 0 && focus_untouched(st)) {
    st.session_start = env.now_ms;
    st.mode = env.profile.mode;
    st.permits = 0;
  }
  st.running = true;
  st.last_tick = env.app_time;
  env.save = true;
  env.clear_site_guard_tried = true;
  env.helpers_check = true;
}

void focus_start_for_block(FocusState& st, FocusEnv& env, const std::string& subject_id, const std::string& task_id,
                           const std::string& block_id, int32_t minutes) {
  focus_state_restore(st, env);
  // A focus under way is logged as stopped before the fields below are replaced, since the log
  // reads its course, task and block from the state.
  if (st.phase == 0 && st.running) focus_finish_phase(st, env, false);
  st.subject = subject_id;
  st.task = task_id;
  st.block = block_id;
  st.phase = 0;
  // A planned block is a countdown even when the profile's mode is open-ended; 25 minutes give
  // 1500 seconds, and 0 is raised to one minute.
  st.stopwatch = false;
  st.total = st.remaining = std::clamp(minutes, 1, 600) * 60.0;
  st.session_start = env.now_ms;
  st.mode = "planned";
  st.permits = 0;
  st.running = true;
  st.last_tick = env.app_time;
  env.save = true;
  env.helpers_check = true;
}

// Keeps the time reached, and focus_tick leaves a part-used phase alone, so focus_start can go on
// from there.
void focus_pause(FocusState& st, FocusEnv& env) {
  st.running = false;
  env.save = true;
}

// Goes back to the full length of the same phase without logging what ran.
void focus_reset(FocusState& st, FocusEnv& env) {
  st.running = false;
  focus_apply_phase_length(st, env);
  env.save = true;
}

// A break ended early: back to a stopped first focus block.
static void end_break(FocusState& st, FocusEnv& env) {
  st.running = false;
  st.phase = 0;
  // Breaking off a break also ends the chain of blocks that focus_finish_phase counts for starting
  // by itself.
  st.cycle = 0;
  focus_apply_phase_length(st, env);
  env.save = true;
}

void focus_skip(FocusState& st, FocusEnv& env) {
  if (is_break(st.phase)) {
    end_break(st, env);
    return;
  }
  // Taken before the phase and total change below. Less than a full minute is neither logged nor
  // announced, and a skipped block doesn't raise pomos or cycle.
  const int32_t minutes = minutes_done(st);
  if (minutes > 0) {
    focus_log_session(st, env, minutes, false);
    toast_logged(env, minutes);
  }
  st.phase = 1;
  st.running = false;
  st.stopwatch = false;
  st.total = st.remaining = focus_phase_seconds(env, 1);
  env.save = true;
}

// Ignored while the timer runs, so a change of phase can't throw away a block under way.
void focus_set_phase(FocusState& st, FocusEnv& env, int32_t phase) {
  if (st.running) return;
  st.phase = std::clamp(phase, 0, 2);
  focus_apply_phase_length(st, env);
  env.save = true;
}

void focus_prepare_phase(FocusState& st, FocusEnv& env) { focus_apply_phase_length(st, env); }

// A focus block logged as stopped: its toast, and the timer stopped on a
// fresh focus block.
static void stopped_logged(FocusState& st, FocusEnv& env, int32_t minutes) {
  // Zero minutes were not logged either, so nothing is announced.
  if (minutes > 0) toast_logged(env, minutes);
  st.running = false;
  st.phase = 0;
  focus_apply_phase_length(st, env);
}

void focus_finish_phase(FocusState& st, FocusEnv& env, bool completed) {
  const FocusMode mode = focus_env_mode(env);
  // Ended more than a minute before it was handled (the computer slept, the
  // program was closed): nothing starts by itself.
  const bool overdue = st.running && !st.stopwatch && st.remaining < -60;
  // A break logs nothing. The next focus starts by itself only with auto_focus on, a timed mode
  // and blocks left in the chain: with cycles at 4, it does so after the first three breaks, and
  // after the fourth the count returns to 0.
  if (is_break(st.phase)) {
    st.phase = 0;
    const bool go_on =
        env.profile.auto_focus && !overdue && st.cycle < env.profile.cycles && !mode.open_ended;
    if (!go_on) st.cycle = 0;
    focus_apply_phase_length(st, env);
    st.running = go_on;
    if (go_on) {
      // This start doesn't pass through focus_start, so the session's start and mode are set here.
      st.session_start = env.now_ms;
      st.mode = env.profile.mode;
    }
    st.last_tick = env.app_time;
    env.save = true;
    return;
  }
  int32_t minutes = 0;
  bool done = completed;
  // A stopwatch has no set end, so finishing it counts as completed whatever the caller passed.
  if (st.stopwatch) {
    minutes = minutes_done(st);
    done = true;
  } else if (completed) {
    // A completed countdown is credited with its planned length, not the time measured by ticks;
    // 1500 seconds give 25 minutes.
    minutes = round_minutes(st.total);
  } else {
    minutes = minutes_done(st);
  }
  // Must come before the phase and length change, because the log still reads the old block's
  // total and stopwatch flag.
  focus_log_session(st, env, minutes, done);
  if (done) {
    ++st.pomos;
    ++st.cycle;
    const int32_t every = mode.long_break_every;
    // Uses the count just raised: with every at 4, blocks 4 and 8 lead to a long break. Values
    // above 20 act as 20, and below 1 there are only short breaks.
    st.phase = every >= 1 && st.pomos % std::min(every, 20) == 0 ? 2 : 1;
    focus_apply_phase_length(st, env);
    st.running = !overdue && env.profile.auto_breaks;
  } else {
    stopped_logged(st, env, minutes);
  }
  st.last_tick = env.app_time;
  env.save = true;
}

// Unlike focus_finish_phase, this records a stopwatch as not completed and leads back to a stopped
// focus block instead of a break.
void focus_stop_phase(FocusState& st, FocusEnv& env) {
  if (is_break(st.phase)) {
    end_break(st, env);
    st.last_tick = env.app_time;
    return;
  }
  const int32_t minutes = minutes_done(st);
  focus_log_session(st, env, minutes, false);
  stopped_logged(st, env, minutes);
  st.last_tick = env.app_time;
  env.save = true;
}

void focus_phase_done(FocusState& st, FocusEnv& env) {
  // Kept because focus_finish_phase replaces the phase; afterwards the state describes what comes
  // next, and its running flag tells whether that has started.
  const int32_t ended = st.phase;
  focus_finish_phase(st, env, true);
  env.attention = true;
  const bool after_break = is_break(ended);
  if (st.running) {
    if (after_break)
      toast(env, "Break's over - the next focus block has started.");
    else if (st.phase == 2)
      toast(env, "Focus block done - your long break has started.");
    else
      toast(env, "Focus block done - your short break has started.");
  } else {
    // Set only when nothing started by itself, so the student is asked how to go on.
    st.phase_done_pending = true;
    toast(env, after_break ? "Break's over - ready to focus?" : "Focus block done - time for a break!");
  }
  if (!after_break && !st.reflect.empty() && env.profile.reflect) env.open_reflection = st.reflect;
}

// Writes the session and remembers its id in reflect. With no minutes or no store it changes
// nothing, so the block and permits stay with the state.
void focus_log_session(FocusState& st, FocusEnv& env, int32_t minutes, bool completed) {
  if (minutes <= 0 || !env.store) return;
  FocusSessionLog log;
  log.subject_id = st.subject;
  log.task_id = st.task;
  log.block_id = st.block;
  log.minutes = minutes;
  // A stopwatch plans nothing and is logged with 0.
  log.planned = st.stopwatch ? 0 : round_minutes(st.total);
  log.mode = st.mode.empty() ? env.profile.mode : st.mode;
  log.completed = completed;
  // A missing start, or one in the future, is worked out from the length: 25 minutes put it
  // 1500000 ms before now. The blocked count below depends on this value.
  log.started_at = st.session_start < 1 || st.session_start > env.now_ms
                       ? env.now_ms - static_cast<int64_t>(minutes) * 60000
                       : st.session_start;
  log.tags = st.tags;
  log.blocked = env.blocked_since ? env.blocked_since(log.started_at) : 0;
  log.permits = st.permits;
  st.reflect = records_save_focus_session(*env.store, log, env.today);
  if (!st.block.empty()) toast(env, "The study block is marked done.");
  // Cleared after being copied to the log, so the next session neither marks the same block again
  // nor inherits its permits.
  st.block.clear();
  st.permits = 0;
}

// Called every frame. Running, it adds the app time passed since the last tick; stopped, it only
// keeps an unused phase in step with the options.
void focus_tick(FocusState& st, FocusEnv& env) {
  focus_state_restore(st, env);
  if (st.remaining < 0) focus_apply_phase_length(st, env);
  const double now = env.app_time;
  if (st.running) {
    const double dt = now - st.last_tick;
    st.last_tick = now;
    // An app clock that stood still or went back adds nothing.
    if (dt > 0) {
      if (st.stopwatch)
        st.elapsed += dt;
      else
        st.remaining -= dt;
    }
    if (!st.stopwatch && st.remaining <= 0) focus_phase_done(st, env);
    env.helpers_check = true;
    return;
  }
  // Moved on while stopped too, so idle time isn't counted later.
  st.last_tick = now;
  // Exact comparison works because both values are set from the same number.
  const bool untouched = st.stopwatch ? st.elapsed <= 0 : st.remaining == st.total;
  if (!untouched) return;
  bool agree;
  // If the options change from 25 to 50 minutes, an unused 1500-second focus no longer agrees and
  // is set to 3000. A switch between timed and open-ended is noticed the same way.
  if (st.phase == 0)
    agree = st.stopwatch == focus_mode_is_open_ended(env) &&
            (st.stopwatch || st.total == focus_phase_seconds(env, 0));
  else
    agree = !st.stopwatch && st.total == focus_phase_seconds(env, st.phase);
  if (!agree) focus_apply_phase_length(st, env);
}
