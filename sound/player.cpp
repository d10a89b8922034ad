/*
 * Plays one mono sound through miniaudio, or hands operations to platform slots where those are
 * filled. Loading decodes a WAV, stretches it to the current speed into a play buffer and opens a
 * device whose callback copies samples out of that buffer; resume and pause only change flags the
 * callback reads. A speed change is stretched on a worker thread and swapped in if its generation
 * is still the newest. Buffers, position and flags are shared under the player's lock, while the
 * worker has a lock of its own for the next job. The background status at the end is separate
 * state with a third lock.
 */
#include "sound/player.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include "core/files.h"
#include "miniaudio.h"
#include "sound/stretch.h"
#include "sound/wav.h"

// Held through a unique_ptr, so handing it to the player leaves context and device at the
// addresses miniaudio was given.
struct SoundDevice {
  ma_context context;
  ma_device device;
};

namespace {

// Shares ownership of the source, so the worker can read the samples without the player's lock
// even after a load or stop has swapped in another source.
struct StretchJob {
  uint64_t generation = 0;
  std::shared_ptr<const std::vector<int16_t>> source;
  int32_t sample_rate = 0;
  float speed = 1.0f;
};

// One shared empty vector stands for "no sound", which keeps source non-null and lets its size be
// read without a check.
const std::shared_ptr<const std::vector<int16_t>>& no_samples() {
  static const auto empty = std::make_shared<const std::vector<int16_t>>();
  return empty;
}

int32_t clamp_to_int32(double v) {
  // Casting a double outside the int32_t range is undefined, so both ends are cut off first. The
  // negated comparison also catches NaN, which becomes INT32_MIN.
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The *_locked helpers run under the player's lock.
int32_t duration_ms_locked(const SoundPlayer& p) {
  if (p.sample_rate <= 0) return 0;
  // Multiplied in 64 bits: 3,000,000 samples times 1000 is already past INT32_MAX. At 24000 Hz
  // they come to 125000 ms.
  const int64_t ms = static_cast<int64_t>(p.source->size()) * 1000 / p.sample_rate;
  return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}

int32_t position_ms_locked(const SoundPlayer& p) {
  if (p.sample_rate <= 0) return 0;
  // position counts samples of the stretched buffer, and buffer_speed turns them into source
  // samples. At 24000 Hz and speed 2, index 12000 is source sample 24000, so 1000 ms.
  return clamp_to_int32(std::round(static_cast<double>(p.position) * p.buffer_speed * 1000.0 / p.sample_rate));
}

// The play-buffer index of a time of the source, ms already clamped; rounded
// to the nearest sample, so the moment reads back as the same ms at any speed.
uint64_t position_of_ms_locked(const SoundPlayer& p, int32_t ms) {
  const int64_t samples = static_cast<int64_t>(ms) * p.sample_rate / 1000;
  // The way back from position_ms_locked: at 24000 Hz and speed 1.5, 1000 ms is source sample
  // 24000 and index 16000.
  const double at = std::round(static_cast<double>(samples) / p.buffer_speed);
  const uint64_t index = at > 0 ? static_cast<uint64_t>(at) : 0;
  return std::min<uint64_t>(p.play.size(), index);
}

// Puts `play` (when given) in for `speed`, keeping the moment of the source
// that was playing, and clears finished.
void swap_play_locked(SoundPlayer& p, std::vector<int16_t>* play, float speed) {
  // Must be read before anything is swapped, since position has a meaning only with the speed its
  // buffer was made for.
  const int32_t ms = std::clamp(position_ms_locked(p), 0, duration_ms_locked(p));
  if (play) p.play.swap(*play);
  p.buffer_speed = speed;
  p.position = position_of_ms_locked(p, ms);
  p.finished = false;
}

void sound_device_callback(ma_device* device, void* output, const void*, ma_uint32 count) {
  auto* p = static_cast<SoundPlayer*>(device->pUserData);
  auto* out = static_cast<int16_t*>(output);
  size_t done = 0;
  // Only tried, so the audio thread does not wait for another thread. A miss leaves done at 0:
  // this block is silent and position stays put, so no samples are skipped.
  if (p->lock.try_lock()) {
    if (p->playing) {
      // The subtraction is unsigned and would wrap if position were past the end of the buffer.
      const uint64_t left = p->play.size() > p->position ? p->play.size() - p->position : 0;
      done = static_cast<size_t>(std::min<uint64_t>(count, left));
      if (done) std::memcpy(out, p->play.data() + p->position, done * sizeof(int16_t));
      p->position += done;
      // The end is noticed in the block that takes the last samples: with 300 left and 480 wanted,
      // 300 are copied, 180 become zeros and finished is set.
      if (p->position >= p->play.size()) {
        p->playing = false;
        p->finished = true;
      }
    }
    p->lock.unlock();
  }
  std::memset(out + done, 0, (count - done) * sizeof(int16_t));
}

// The real outputs of a desktop, or miniaudio's null output (which keeps
// time like a sound card) when VIZIVUDADER_SOUND_OUTPUT is "null".
bool open_device(SoundPlayer& p, int32_t sample_rate) {
  static const ma_backend real[] = {ma_backend_pulseaudio, ma_backend_alsa, ma_backend_jack};
  static const ma_backend null_output[] = {ma_backend_null};
  const char* choice = std::getenv("VIZIVUDADER_SOUND_OUTPUT");
  const bool use_null = choice && std::string_view(choice) == "null";
  auto device = std::make_unique<SoundDevice>();
  // The counts 1 and 3 must match the lengths of the two arrays above.
  if (ma_context_init(use_null ? null_output : real, use_null ? 1 : 3, nullptr, &device->context) != MA_SUCCESS) {
    return false;
  }
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  // The callback writes int16_t and counts frames as samples, so this has to stay 16-bit with one
  // channel.
  config.playback.format = ma_format_s16;
  config.playback.channels = 1;
  config.sampleRate = static_cast<ma_uint32>(sample_rate);
  config.dataCallback = sound_device_callback;
  // The callback gets the player's bare address, so the device has to be closed before the player
  // goes.
  config.pUserData = &p;
  if (ma_device_init(&device->context, &config, &device->device) != MA_SUCCESS) {
    // The unique_ptr would free only the memory, so the context already set up is released by
    // hand.
    ma_context_uninit(&device->context);
    return false;
  }
  p.device = std::move(device);
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.device_open = true;
  }
  ma_device_start(&p.device->device);  // its result is not examined
  return true;
}

void close_device(SoundPlayer& p) {
  if (!p.device) return;
  // The device uses the context, so it goes first. Once this returns the callback no longer runs,
  // and the memory can be freed.
  ma_device_uninit(&p.device->device);
  ma_context_uninit(&p.device->context);
  p.device.reset();
  std::lock_guard<std::mutex> hold(p.lock);
  p.device_open = false;
}

}  // namespace

// One thread, started at the first speed change, stretches the newest job;
// a newer job or a load or stop makes it give up the one it is on.
struct SoundStretchWorker {
  std::mutex lock;
  std::condition_variable wake;
  // Holds one job at most: a post replaces a job not yet taken, so dragging a slider does not
  // build up a queue.
  std::optional<StretchJob> next;
  bool quit = false;
  std::atomic<bool> give_up{false};
  std::thread thread;

  // An empty job is a cancel: it clears next and raises give_up, and the thread goes back to
  // waiting.
  void post(std::optional<StretchJob> job) {
    std::lock_guard<std::mutex> hold(lock);
    next = std::move(job);
    give_up = true;
    wake.notify_one();
  }

  void run(SoundPlayer& p) {
    for (;;) {
      StretchJob job;
      {
        std::unique_lock<std::mutex> hold(lock);
        // The condition is tested before sleeping, so a job posted before the thread got here is
        // not missed.
        wake.wait(hold, [&] { return quit || next.has_value(); });
        if (quit) return;
        job = std::move(*next);
        next.reset();
        // Lowered under the lock that post holds to raise it, so the signal of a later post cannot
        // be wiped out.
        give_up = false;
      }
      std::vector<int16_t> play;
      bool ok = true;
      try {
        // Runs with neither lock held, so the old buffer can keep playing during the work.
        play = sound_time_stretch(*job.source, job.sample_rate, job.speed, &give_up);
      } catch (const std::bad_alloc&) {
        ok = false;  // the old buffer plays on at its speed
      }
      if (give_up) continue;
      {
        std::lock_guard<std::mutex> hold(p.lock);
        // A load can still come in after the give_up test, so the generation decides under the
        // player's lock: a job of generation 5 changes nothing once the player is at 6.
        if (p.generation == job.generation) {
          if (ok) swap_play_locked(p, &play, job.speed);
          // Set after a failed allocation too, or sound_speed_pending would stay true.
          p.buffer_generation = job.generation;
        }
      }
      // `play` now holds the old buffer (or the stale result), freed here outside the lock.
    }
  }
};

SoundPlayer::SoundPlayer() : source(no_samples()) {}

SoundPlayer::~SoundPlayer() {
  // The callback is ended first, then the worker is joined, because both use members that are
  // destroyed after this body.
  close_device(*this);
  if (worker) {
    {
      std::lock_guard<std::mutex> hold(worker->lock);
      worker->quit = true;
      worker->give_up = true;
      worker->wake.notify_one();
    }
    worker->thread.join();
  }
}

SoundPlayer& sound_player() {
  static SoundPlayer player;
  return player;
}

SoundPlatformHooks& sound_platform_hooks() {
  static SoundPlatformHooks hooks;
  return hooks;
}

namespace {

void cancel_stretch(SoundPlayer& p) {
  // There is no worker until a speed change has needed stretching.
  if (p.worker) p.worker->post(std::nullopt);
}

}  // namespace

bool sound_play_file(const std::string& path, const std::string& title, std::string* error) {
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.play) {
    if (!hooks.play(path, title)) {
      if (error) *error = "Couldn't play that sound.";
      return false;
    }
    p.current_file = path;
    if (hooks.set_speed) hooks.set_speed(p.speed);
    return true;
  }

  std::vector<int16_t> samples;
  std::vector<int16_t> play;
  int rate = 0;
  bool read = false;
  // Decoding and stretching go into locals, so a file that can't be read leaves the sound already
  // loaded untouched. The stretch runs on the calling thread, so this call lasts as long as it
  // does.
  try {
    std::string bytes;
    read = file_read_all(path, bytes) && wav_read_pcm16(bytes, samples, rate);
    if (read) play = sound_time_stretch(samples, rate, p.speed);
  } catch (const std::bad_alloc&) {
    read = false;
  }
  if (!read) {
    if (error) *error = "Couldn't read the sound file.";
    return false;
  }

  // The device is opened for one sample rate and the new file may have another, so it is closed
  // and opened anew for each load.
  close_device(p);
  cancel_stretch(p);
  auto source = std::make_shared<const std::vector<int16_t>>(std::move(samples));
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.source.swap(source);
    p.play.swap(play);
    p.sample_rate = rate;
    p.buffer_speed = p.speed;
    p.position = 0;
    p.playing = false;
    p.finished = false;
    // The new generation invalidates a job still running for the old source; making both equal
    // means that nothing is pending.
    p.buffer_generation = ++p.generation;
  }
  // The old buffers are freed here, outside the lock.
  source.reset();
  // Swapping with an empty temporary releases the memory now, where clear() would keep the
  // capacity.
  std::vector<int16_t>().swap(play);

  if (!open_device(p, rate)) {
    if (error) *error = "No sound output found on this computer.";
    return false;
  }
  p.current_file = path;
  return true;
}

void sound_resume() {
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.resume) {
    hooks.resume();
    return;
  }
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  // Resuming at the end starts again from the beginning.
  if (p.position >= p.play.size()) p.position = 0;
  p.playing = !p.play.empty();
  p.finished = false;
}

void sound_pause() {
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.pause) {
    hooks.pause();
    return;
  }
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  p.playing = false;
}

void sound_toggle() {
  if (sound_is_playing()) {
    sound_pause();
  } else {
    sound_resume();
  }
}

bool sound_is_playing() {
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.is_playing) return !p.current_file.empty() && hooks.is_playing();
  std::lock_guard<std::mutex> hold(p.lock);
  return p.playing;
}

bool sound_has_file() { return !sound_player().current_file.empty(); }

std::string sound_current_file() { return sound_player().current_file; }

int32_t sound_duration_ms() {
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.duration) return p.current_file.empty() ? 0 : hooks.duration();
  std::lock_guard<std::mutex> hold(p.lock);
  return duration_ms_locked(p);
}

int32_t sound_position_ms() {
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.position) return p.current_file.empty() ? 0 : hooks.position();
  std::lock_guard<std::mutex> hold(p.lock);
  return position_ms_locked(p);
}

void sound_seek_ms(int32_t ms) {
  // Done before locking, because sound_duration_ms takes the same lock and a std::mutex can't be
  // locked twice by one thread. With max outermost, a negative duration from a slot still gives 0.
  ms = std::max(std::min(ms, sound_duration_ms()), 0);
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.seek) {
    hooks.seek(ms);
    return;
  }
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  p.position = position_of_ms_locked(p, ms);
  p.finished = false;
}

void sound_set_speed(float speed) {
  // std::clamp would pass NaN through, since its comparisons with NaN are false.
  if (std::isnan(speed)) speed = 1.0f;
  speed = std::clamp(speed, 0.5f, 2.5f);
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  p.speed = speed;
  if (hooks.set_speed) {
    hooks.set_speed(speed);
    return;
  }
  StretchJob job;
  bool at_once = false;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    const bool pending = p.buffer_generation != p.generation;
    // Already on its way (a slider dragged over frames asks again each frame).
    if (pending && p.pending_speed == speed) return;
    if (p.source->empty() || p.buffer_speed == speed) {
      // Nothing to stretch, or the buffer playing is made for this speed:
      // the same moment, at once.
      std::vector<int16_t> none;
      swap_play_locked(p, p.source->empty() ? &none : nullptr, speed);
      // Also covers going back: at 1.0 with 1.5 still being stretched, asking for 1.0 makes that
      // job stale and leaves nothing pending.
      p.buffer_generation = ++p.generation;
      at_once = true;
    } else {
      job.generation = ++p.generation;
      job.source = p.source;
      job.sample_rate = p.sample_rate;
      job.speed = speed;
    }
  }
  // Posting waits until the player's lock is released, so the two locks are not held together and
  // cannot deadlock.
  if (at_once) {
    cancel_stretch(p);
    return;
  }
  p.pending_speed = speed;
  if (!p.worker) {
    p.worker = std::make_unique<SoundStretchWorker>();
    SoundStretchWorker* worker = p.worker.get();
    worker->thread = std::thread([worker, &p] { worker->run(p); });
  }
  p.worker->post(std::move(job));
}

float sound_speed() { return sound_player().speed; }

bool sound_speed_pending() {
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  return p.buffer_generation != p.generation;
}

void sound_stop() {
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (hooks.stop) hooks.stop();
  close_device(p);
  cancel_stretch(p);
  auto source = no_samples();
  std::vector<int16_t> play;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.source.swap(source);
    p.play.swap(play);
    p.playing = false;
    p.buffer_generation = ++p.generation;
  }
  p.current_file.clear();
}

bool sound_finished() {
  SoundPlayer& p = sound_player();
  const SoundPlatformHooks& hooks = sound_platform_hooks();
  if (!hooks.position) {
    std::lock_guard<std::mutex> hold(p.lock);
    return p.finished;
  }
  if (p.current_file.empty()) return false;
  bool playing = false;
  if (hooks.is_playing) {
    playing = hooks.is_playing();
  } else {
    std::lock_guard<std::mutex> hold(p.lock);
    playing = p.playing;
  }
  if (playing) return false;
  const int32_t duration = sound_duration_ms();
  if (duration <= 0) return false;
  // Without the callback's finished flag the end is judged by position: of 10000 ms, standing
  // still at 9800 counts as finished, at 9600 it does not.
  return sound_position_ms() >= duration - 300;
}

namespace {

// Its lock is apart from the player's, so a status update can't cost the audio callback a block.
struct BackgroundShared {
  std::mutex lock;
  BackgroundStatus status;
};

BackgroundShared& background() {
  static BackgroundShared shared;
  return shared;
}

}  // namespace

void background_status_set(const std::string& text, int32_t progress) {
  BackgroundShared& b = background();
  std::lock_guard<std::mutex> hold(b.lock);
  b.status.text = text;
  b.status.progress = progress;
  b.status.active = !text.empty();
}

void background_notice_set(const std::string& title, const std::string& text) {
  BackgroundShared& b = background();
  std::lock_guard<std::mutex> hold(b.lock);
  b.status.notice_title = title;
  b.status.notice_text = text;
}

BackgroundStatus background_status_read() {
  BackgroundShared& b = background();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.status;
}
