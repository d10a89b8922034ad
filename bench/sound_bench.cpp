// A 20-minute 24 kHz file: read from its bytes under 100 ms, loaded under 400 ms, stretched to half speed under 1 s, beside copying its samples; a speed change never blocks its caller over a frame (16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/files.h"
#include "sound/player.h"
#include "sound/stretch.h"
#include "sound/wav.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 24000;
constexpr size_t kSamples = size_t{kRate} * 60 * 20;

// Speech-like enough: a tone that changes every tenth of a second.
const std::vector<int16_t>& samples() {
  static const std::vector<int16_t> s = [] {
    std::vector<int16_t> out(kSamples);
    uint32_t x = 1;
    for (size_t i = 0; i < out.size(); ++i) {
      if (i % 2400 == 0) x = x * 1664525u + 1013904223u;
      out[i] = static_cast<int16_t>(((i * (200 + (x >> 24))) % 240) * 100 - 12000);
    }
    return out;
  }();
  return s;
}

const std::string& wav_bytes() {
  static const std::string b = tts_wav_bytes(samples(), kRate);
  return b;
}

const std::string& wav_path() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "vd-sound-bench.wav").string();
    file_write_atomic(p, wav_bytes());
    return p;
  }();
  return path;
}

void BM_CopySamples(benchmark::State& state) {
  std::vector<int16_t> copy(kSamples);
  for (auto _ : state) {
    std::memcpy(copy.data(), samples().data(), kSamples * sizeof(int16_t));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopySamples)->Unit(benchmark::kMillisecond);

void BM_ReadWav(benchmark::State& state) {
  const std::string& bytes = wav_bytes();
  std::vector<int16_t> out;
  int rate = 0;
  for (auto _ : state) {
    if (!wav_read_pcm16(bytes, out, rate)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ReadWav)->Unit(benchmark::kMillisecond);

// The speed in hundredths.
void BM_Stretch(benchmark::State& state) {
  const float speed = static_cast<float>(state.range(0)) / 100.0f;
  for (auto _ : state) {
    std::vector<int16_t> out = sound_time_stretch(samples(), kRate, speed);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Stretch)->Arg(50)->Arg(125)->Arg(200)->Unit(benchmark::kMillisecond);

// sound_play_file at speed 1: the file read, decoded, copied into the play
// buffer and the (null) output opened.
void BM_LoadFile(benchmark::State& state) {
  setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
  const std::string& path = wav_path();
  sound_set_speed(1.0f);
  for (auto _ : state) {
    if (!sound_play_file(path, "Bench", nullptr)) state.SkipWithError("not loaded");
  }
  sound_stop();
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

// Speed changes while the file plays: the time each call keeps its caller
// (the frame), and the time until the new buffer plays.
void BM_SpeedChange(benchmark::State& state) {
  setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
  sound_set_speed(1.0f);
  if (!sound_play_file(wav_path(), "Bench", nullptr)) {
    state.SkipWithError("not loaded");
    return;
  }
  sound_resume();
  double longest_call = 0, ready_total = 0;
  int turn = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    sound_set_speed(turn++ % 2 ? 2.0f : 0.5f);
    const double call_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    longest_call = std::max(longest_call, call_ms);
    state.SetIterationTime(call_ms / 1000);
    while (sound_speed_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ready_total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  sound_stop();
  state.counters["longest_call_ms"] = longest_call;
  state.counters["until_playing_ms"] = ready_total / static_cast<double>(state.iterations());
  if (longest_call > 16) state.SkipWithError("a speed change kept its caller over a frame");
}
BENCHMARK(BM_SpeedChange)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
