// The looping player: the command, the worker that keeps the program running,
// and stopping it.
#include "sound/ambient_player.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "focus/os_services.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStep = std::chrono::milliseconds(100);
constexpr const char* kTermux = "termux-media-player";

// The full path of the first executable file called `name` in an absolute
// folder of PATH; empty when there is none. Relative folders (the current
// one among them) are skipped.
std::string find_on_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "";
  size_t from = 0;
  while (from <= path.size()) {
    size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = path.substr(from, to - from);
    from = to + 1;
    if (dir.empty() || dir[0] != '/') continue;
    const std::string file = dir + "/" + name;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return file;
  }
  return std::string();
}

// The player's words without the file; empty when there is none.
std::vector<std::string> player_words() {
  std::vector<std::string> words;
  const char* env = std::getenv("VIZIVUDADER_SOUND_PLAYER");
  if (env && *env) {
    const std::string text = env;
    size_t from = 0;
    while (from < text.size()) {
      size_t to = text.find(' ', from);
      if (to == std::string::npos) to = text.size();
      if (to > from) words.push_back(text.substr(from, to - from));
      from = to + 1;
    }
    // Blanks only: the path alone is no player.
    return words;
  }
  for (const char* name : {"pw-play", "paplay", "aplay"}) {
    std::string found = find_on_path(name);
    if (!found.empty()) {
      words.push_back(std::move(found));
      break;
    }
  }
  return words;
}

// Takes the process id back from the player when it is still `own`, and ends it.
void end_own(AmbientPlayer& p, int32_t own) {
  if (own != 0 && p.pid.compare_exchange_strong(own, 0)) os_kill_process(own, 300);
}

void sleep_step() { std::this_thread::sleep_for(kStep); }

void run_worker(AmbientPlayer& p, std::vector<std::string> command, double seconds) {
  const bool termux = command[0] == kTermux && command.size() >= 2;
  int quick_exits = 0;
  while (!p.stop_requested) {
    const Clock::time_point started = Clock::now();
    const int32_t pid = os_start_process(command);
    if (pid == 0) break;
    p.pid = pid;
    // A stop that came between the check and the store didn't see this pid.
    if (p.stop_requested) {
      end_own(p, pid);
      break;
    }
    if (termux) {
      // It hands the file to a service and returns: wait out the loop, then
      // start it again.
      const int64_t steps = static_cast<int64_t>(std::floor(seconds * 10.0));
      for (int64_t i = 0; i < steps && !p.stop_requested; ++i) sleep_step();
      os_process_alive(pid);  // reaps the ended command
      int32_t own = pid;
      p.pid.compare_exchange_strong(own, 0);
      continue;
    }
    while (!p.stop_requested && os_process_alive(pid)) sleep_step();
    if (p.stop_requested) break;
    int32_t own = pid;
    p.pid.compare_exchange_strong(own, 0);
    if (Clock::now() - started < std::chrono::milliseconds(200)) {
      if (++quick_exits >= 3) break;
    } else {
      quick_exits = 0;
    }
  }
  end_own(p, p.pid.load());
  p.playing = false;
}

}  // namespace

AmbientPlayer::~AmbientPlayer() { sound_ambient_stop(*this); }

AmbientPlatform& sound_ambient_platform() {
  // Never destroyed: a player that is itself a static stops through it at exit.
  static AmbientPlatform* platform = new AmbientPlatform;
  return *platform;
}

std::vector<std::string> sound_loop_command(const std::string& path) {
  std::vector<std::string> command = player_words();
  if (!command.empty()) command.push_back(path);
  return command;
}

std::string sound_loop_player_name() {
  const char* env = std::getenv("VIZIVUDADER_SOUND_PLAYER");
  std::vector<std::string> command = sound_loop_command("x.wav");
  if (command.empty()) return std::string();
  if (env && *env) return command[0];
  const size_t slash = command[0].rfind('/');
  return slash == std::string::npos ? command[0] : command[0].substr(slash + 1);
}

bool sound_ambient_play(AmbientPlayer& p, const std::string& file, double seconds, const std::string& title,
                        std::string* error) {
  sound_ambient_stop(p);
  AmbientPlatform& platform = sound_ambient_platform();
  if (platform.in_use && platform.play) {
    p.file = file;
    const bool ok = platform.play(file, title.empty() ? std::string("Focus sound") : title, error);
    if (!ok) p.file.clear();
    p.playing = ok;
    return ok;
  }
  std::vector<std::string> command = sound_loop_command(file);
  if (command.empty()) {
    if (error) *error = "No sound player was found on this computer (pw-play, paplay, aplay...).";
    return false;
  }
  p.file = file;
  p.stop_requested = false;
  p.playing = true;
  p.worker = std::thread(run_worker, std::ref(p), std::move(command), seconds);
  return true;
}

void sound_ambient_stop(AmbientPlayer& p) {
  AmbientPlatform& platform = sound_ambient_platform();
  if (platform.in_use && platform.stop) {
    if (p.playing) platform.stop();
    p.playing = false;
    return;
  }
  p.stop_requested = true;
  const int32_t pid = p.pid.exchange(0);
  if (pid != 0) os_kill_process(pid, 300);
  if (!p.file.empty() && sound_loop_player_name() == kTermux)
    os_run_capture({"/bin/sh", "-c", "termux-media-player stop >/dev/null 2>&1"});
  if (p.worker.joinable()) p.worker.join();
  p.playing = false;
}

bool sound_ambient_is_playing(AmbientPlayer& p) {
  AmbientPlatform& platform = sound_ambient_platform();
  if (platform.in_use && platform.ended.exchange(false)) p.playing = false;
  return p.playing;
}

void sound_ambient_destroy(std::unique_ptr<AmbientPlayer>& player) {
  if (!player) return;
  sound_ambient_stop(*player);
  player.reset();
}
