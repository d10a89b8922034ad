// WAV files: the 16-bit reader on any bytes, and the speed change of what it
// read (short results only, so that a run stays fast).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "sound/stretch.h"
#include "sound/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<int16_t> samples;
  int rate = 0;
  if (!wav_read_pcm16(bytes, samples, rate)) return 0;
  fuzz_check(rate >= 1);
  fuzz_check(samples.size() <= size / 2);
  if (samples.size() > 4096) return 0;
  for (float speed : {0.5f, 1.3f, 2.5f}) {
    const std::vector<int16_t> out = sound_time_stretch(samples, rate, speed);
    fuzz_check(out.size() <= static_cast<size_t>(static_cast<float>(samples.size()) / speed));
  }
  return 0;
}
