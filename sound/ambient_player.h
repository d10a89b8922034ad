// AmbientPlayer: one looping background sound, kept playing by an outside
// player program and a worker thread that starts it again when it ends. A
// player is driven from one thread; its worker is the only other one that
// touches it, and only through the atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct AmbientPlayer {
  std::thread worker;  // not joinable when idle
  std::atomic<bool> playing{false};
  std::atomic<bool> stop_requested{false};
  std::atomic<int32_t> pid{0};  // the running player program, 0 when none
  std::string file;             // the path last started

  AmbientPlayer() = default;
  AmbientPlayer(const AmbientPlayer&) = delete;
  AmbientPlayer& operator=(const AmbientPlayer&) = delete;
  ~AmbientPlayer();  // stops it
};

// Slots for a platform whose sound must go through its own media service.
// Nothing fills them here, so every player takes its own path.
struct AmbientPlatform {
  std::function<bool(const std::string& path, const std::string& title, std::string* error)> play;
  std::function<void()> stop;
  std::atomic<bool> in_use{false};
  std::atomic<bool> ended{false};  // set by the platform when its playback ended
};
AmbientPlatform& sound_ambient_platform();

// The player program and its arguments, the file last. VIZIVUDADER_SOUND_PLAYER,
// when set and not empty, is cut at blanks (no quoting) and the path added;
// otherwise the first of pw-play, paplay and aplay found on PATH, then the
// path. Empty when none is found.
std::vector<std::string> sound_loop_command(const std::string& path);
// The program's name in that command ("pw-play", or the variable's first
// word); empty when there is no player.
std::string sound_loop_player_name();

// Stops what plays, then loops the file (its length in seconds) on a worker.
// True when the worker started; whether the program really plays shows later
// in sound_ambient_is_playing. False with a reason in *error when there is
// no player program.
bool sound_ambient_play(AmbientPlayer& player, const std::string& file, double seconds,
                        const std::string& title = std::string(), std::string* error = nullptr);
// Ends the program and waits for the worker; harmless when idle.
void sound_ambient_stop(AmbientPlayer& player);
bool sound_ambient_is_playing(AmbientPlayer& player);
// Stops the player and releases it.
void sound_ambient_destroy(std::unique_ptr<AmbientPlayer>& player);
