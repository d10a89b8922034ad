// The one sound player of the process, its nine platform slots, and the
// background status beside it. Every function here: main thread only, before
// or after a file is loaded. The audio device's callback and the speed
// worker share the player's buffers under its lock (the callback only tries it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Slots a platform layer may fill to play through its own media player; all
// empty at start, and then every operation takes its built-in path.
struct SoundPlatformHooks {
  std::function<bool(const std::string& path, const std::string& title)> play;
  std::function<void()> resume;
  std::function<void()> pause;
  std::function<void()> stop;
  std::function<void(int32_t ms)> seek;  // already clamped
  std::function<int32_t()> position;     // ms
  std::function<int32_t()> duration;     // ms
  std::function<bool()> is_playing;
  std::function<void(float speed)> set_speed;  // already clamped
};
SoundPlatformHooks& sound_platform_hooks();

struct SoundDevice;         // the playback device and its context
struct SoundStretchWorker;  // the thread that stretches for a new speed

struct SoundPlayer {
  // Under `lock`:
  std::mutex lock;
  std::shared_ptr<const std::vector<int16_t>> source;  // mono, at sample_rate; never null
  std::vector<int16_t> play;                           // the source stretched for buffer_speed
  int32_t sample_rate = 24000;
  uint64_t position = 0;  // next sample of `play` to output
  bool playing = false;
  bool finished = false;  // set by the callback at the end of `play`
  bool device_open = false;
  float buffer_speed = 1.0f;       // the speed `play` was made for
  uint64_t generation = 0;         // a new one for every load, stop and speed change
  uint64_t buffer_generation = 0;  // the generation `play` is up to date with
  // Main thread only:
  std::string current_file;
  float speed = 1.0f;  // the speed asked for; kept across files
  float pending_speed = 0.0f;
  std::unique_ptr<SoundDevice> device;
  std::unique_ptr<SoundStretchWorker> worker;

  SoundPlayer();
  ~SoundPlayer();
};
// The one instance.
SoundPlayer& sound_player();

// Reads, decodes and stretches a WAV file; on success it is loaded at
// position 0, paused ("Couldn't read the sound file.", "No sound output found
// on this computer.", "Couldn't play that sound." otherwise).
bool sound_play_file(const std::string& path, const std::string& title, std::string* error = nullptr);
void sound_resume();
void sound_pause();
void sound_toggle();
bool sound_is_playing();
bool sound_has_file();
std::string sound_current_file();
int32_t sound_duration_ms();  // at normal speed
int32_t sound_position_ms();  // a time of the source
void sound_seek_ms(int32_t ms);
// Clamped to 0.5 ... 2.5. The play buffer is stretched anew on the speed
// worker while the old one keeps playing, then swapped in at the same moment
// of the source; the call never waits for it.
void sound_set_speed(float speed);
float sound_speed();
// True while a speed change is still being stretched (a frame may poll it).
bool sound_speed_pending();
void sound_stop();
bool sound_finished();

// What a platform layer may show while the program works in the background.
struct BackgroundStatus {
  std::string text;
  int32_t progress = -1;  // -1: none
  bool active = false;    // cleared by an empty text
  std::string notice_title;
  std::string notice_text;
};
void background_status_set(const std::string& text, int32_t progress);
void background_notice_set(const std::string& title, const std::string& text);
BackgroundStatus background_status_read();
