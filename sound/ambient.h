// The ambient sounds: the table shown to the student, the synthesiser, the
// stereo WAV writer and the cache folder of generated files. Any thread; the
// table is shared read-only, everything else keeps its state to the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AmbientSound {
  std::string id;
  std::string name;
  std::string description;
};

// rain, ocean, wind, fire, stream, white: the order shown. Built once.
const std::vector<AmbientSound>& sound_ambient_table();
// The row with that id, or null.
const AmbientSound* sound_ambient_find(std::string_view id);

inline constexpr int kAmbientRate = 44100;
inline constexpr double kAmbientSeconds = 40.0;  // the length of every cached file

// floor(seconds x 44100) stereo frames, interleaved left first, whose end runs
// on into their start. Besides the table's ids, "pink", "brown" and "storm"
// are known; any other id is silence. Volume 0 ... 100 (clamped). The same
// arguments give the same samples on every run.
std::vector<int16_t> ambient_synthesize(std::string_view id, double seconds, int volume, int variation);

// A stereo 16-bit PCM WAV file of interleaved samples.
std::string ambient_wav_bytes(const std::vector<int16_t>& samples, int sample_rate);

// The cached "ambient-<id>-<volume>.wav" in the folder (made with its parents),
// the volume cut to a step of 5 in 0 ... 100; synthesised and written when
// missing or no longer than 1000 bytes, after every other cached sound of the
// folder is deleted. Empty when it couldn't be written. Takes seconds the
// first time: callers run it off the main thread.
std::string sound_ambient_file(const std::string& folder, std::string_view id, int volume);
