// The companion process: closes blocked apps, plays the focus sound, asks
// for Do Not Disturb and reports in "companion.json".
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "focus/guard.h"
#include "focus/helpers/helper_proc.h"
#include "focus/helpers/helpers.h"
#include "focus/profile.h"
#include "focus/tips.h"
#include "sound/ambient.h"
#include "sound/ambient_player.h"

namespace {

// Caps only the list, as the status file is rewritten whole on each pass. After 250 closings
// `blocked` says 250 while `events` holds the latest 100.
constexpr size_t kMaxEvents = 100;
constexpr double kSoundSeconds = 40;

// State carried from pass to pass and touched by the main loop alone; the sound job works on
// copies. An idle_since of 0 means that no idle spell is being timed.
struct Companion {
  std::string data_dir;
  std::string settings_path;
  HelperDir dir;
  Settings settings;
  DndControl dnd;
  AmbientPlayer player;
  json events = json::array();
  int64_t blocked = 0;
  std::string sound;
  std::string dnd_how;
  // The focus sound: at most one job making a file.
  std::future<std::string> job;
  std::string job_key;
  std::string current_key;
  std::string current_file;
  int64_t start = 0;
  int64_t last_good_read = 0;
  int64_t idle_since = 0;
};

// Permits are read afresh on each call, so a change counts from the next pass. A missing or
// malformed file means no permits, not an end to the guarding.
void close_blocked(Companion& c, const FocusProfile& profile, int64_t now) {
  std::string text;
  json permits = json::object();
  if (file_read(helper_data_path(c.data_dir, kPermitsFile), text) == FileRead::ok) {
    permits = json_parse_safe(text, 200);
    if (!permits.is_object()) permits = json::object();
  }
  std::vector<std::string> block_list = guard_block_list(profile.guard);
  if (block_list.empty()) return;
  std::vector<ProcessEntry> to_close = guard_find_blocked(os_list_processes(), block_list, permits, now);
  for (const ProcessEntry& p : to_close) {
    if (g_helper_stop.load()) return;
    // A zombie is listed until its parent reaps it; it was closed already.
    if (!os_process_alive(p.pid)) continue;
    // The start time goes with the pid because the system may give the pid of an ended process to
    // a new one. Only a successful closing is counted and listed.
    if (!os_kill_process_started(p.pid, p.start_time, 1500)) continue;  // tried again next pass
    c.events.push_back(json{{"at", now}, {"app", p.name.empty() ? p.image : p.name}});
    ++c.blocked;
    while (c.events.size() > kMaxEvents) c.events.erase(c.events.begin());
  }
}

// Follows the whole session, breaks included, unlike the closing of programs. It acts only on a
// change of state; when enabling leaves `on` false, the next pass tries again.
void keep_dnd(Companion& c, const FocusProfile& profile, const FocusRunSummary& run) {
  if (profile.dnd && run.running) {
    if (!c.dnd.on) {
      std::string how;
      dnd_enable(c.dnd, &how);
      c.dnd_how = how;
    }
  } else if (c.dnd.on) {
    dnd_disable(c.dnd);
    c.dnd_how.clear();
  }
}

bool job_ready(const std::future<std::string>& job) {
  // valid() has to come first, as waiting on a future without a state is undefined. The zero wait
  // only polls, so the loop isn't held up.
  return job.valid() && job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Works across passes: one starts the job, a later one collects the file and plays it, and nothing
// here stops the old sound meanwhile. If the sound or volume changes during a job, its file is
// collected under the old key, and only then does the job for the new key start.
void keep_sound(Companion& c, const FocusProfile& profile, const FocusRunSummary& run) {
  const FocusSound& want = profile.sound;
  const bool should_play = want.name != "off" && run.running && (run.in_focus || want.in_breaks);
  if (!should_play) {
    if (sound_ambient_is_playing(c.player)) {
      sound_ambient_stop(c.player);
      c.sound.clear();
    }
    return;
  }
  const std::string wanted_key = want.name + "/" + std::to_string(want.volume);
  if (job_ready(c.job)) {
    // get() leaves the future invalid, which frees the slot for the next job. An empty result
    // stays under its key, so the same sound isn't attempted again on every pass.
    c.current_file = c.job.get();
    c.current_key = c.job_key;
  }
  // The sound cache keeps one file: making another sound removed ours.
  if (!c.current_file.empty() && !file_exists(c.current_file)) {
    c.current_key.clear();
    c.current_file.clear();
  }
  if (c.current_key != wanted_key && !c.job.valid()) {
    std::string folder = helper_data_path(c.data_dir, "sounds");
    std::string name = want.name;
    int volume = want.volume;
    c.job_key = wanted_key;
    c.job = std::async(std::launch::async, [folder, name, volume]() { return sound_ambient_file(folder, name, volume); });
  }
  if (c.current_key == wanted_key && !c.current_file.empty()) {
    if (sound_ambient_is_playing(c.player) && c.player.file == c.current_file) return;
    std::string error;
    if (sound_ambient_play(c.player, c.current_file, kSoundSeconds, std::string(), &error)) {
      c.sound = want.name;
    } else {
      c.sound = "no sound player found";
    }
  }
}

void write_status(Companion& c, int64_t now) {
  json status = json::object();
  status["pid"] = os_current_pid();
  status["beat"] = now;
  status["blocked"] = c.blocked;
  status["events"] = c.events;
  status["dnd"] = c.dnd.on;
  status["dnd_how"] = c.dnd_how;
  status["sound"] = c.sound;
  status["player"] = sound_loop_player_name();
  // Kept in the file while Do Not Disturb is on, so that the next companion can put the old state
  // back if this one ends without reaching finish.
  if (c.dnd.on) status["dnd_restore"] = c.dnd.saved;
  helper_dir_write(c.dir, kCompanionStatusFile, json_dump(status, -1));
}

// One pass; false ends the run.
bool pass(Companion& c, int64_t idle_limit) {
  const int64_t now = time_now_ms();
  if (settings_load(c.settings, c.settings_path)) {
    c.last_good_read = now;
  } else if (now - c.last_good_read > kHelperSettingsGraceMs) {
    return false;
  }
  const FocusProfile profile = focus_profile_read(c.settings.focus_prefs);
  const FocusRunSummary run = focus_state_peek(c.settings.focus_state, now);
  if (run.running) {
    c.idle_since = 0;
  } else {
    if (c.idle_since == 0) c.idle_since = now;
    // With a limit of 90000 ms, a pass exactly 90000 ms after the first idle one goes on, and one
    // at 90001 ends the run. A running session in between resets the count.
    if (now - c.idle_since > idle_limit) return false;
  }
  if (now - c.start > kHelperLifetimeMs) return false;
  if (run.in_focus && profile.guard.enabled) close_blocked(c, profile, now);
  keep_dnd(c, profile, run);
  keep_sound(c, profile, run);
  write_status(c, now);
  return true;
}

void finish(Companion& c) {
  if (c.job.valid()) c.job.wait();
  sound_ambient_stop(c.player);
  // Comes before the status is rewritten: with "dnd_restore" erased first, a kill in between would
  // lose the state to restore.
  dnd_disable(c.dnd);
  // A removed data folder is not made again.
  if (file_exists(c.settings_path)) {
    // Read back instead of built anew, to keep the events and counts already reported.
    json status = companion_status_read(c.data_dir);
    status.erase("dnd_restore");
    status["dnd"] = false;
    status["sound"] = "";
    status["stopped"] = time_now_ms();
    helper_dir_write(c.dir, kCompanionStatusFile, json_dump(status, -1));
  }
  helper_dir_remove_own_pid(c.dir, kCompanionPidFile);
}

}  // namespace

int companion_main(const std::string& data_dir) {
  helper_stop_install();
  Companion c;
  c.data_dir = data_dir;
  c.settings_path = helper_data_path(data_dir, "settings.json");
  // The lock, held for the whole run, makes this the only companion of the
  // folder; another one ends here touching nothing.
  if (!helper_dir_lock(c.dir, data_dir, kCompanionPidFile)) return 0;
  helper_dir_write(c.dir, kCompanionPidFile, std::to_string(os_current_pid()), 0644);
  // Must come before the first pass, which overwrites this file and may turn Do Not Disturb on
  // while a state left by an earlier run is still in force.
  json previous = companion_status_read(data_dir);
  if (const json* restore = json_find_member(previous, "dnd_restore")) dnd_restore_saved(*restore);
  c.start = time_now_ms();
  c.last_good_read = c.start;
  const int64_t idle_limit = helper_idle_limit_ms(90000);
  while (!g_helper_stop.load()) {
    if (!pass(c, idle_limit)) break;
    helper_sleep_steps(10);
  }
  finish(c);
  return 0;
}
