#include <algorithm>
#include <cmath>

#include "sound/wav.h"

namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_u16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

}  // namespace

std::string tts_wav_bytes(const std::vector<int16_t>& samples, int sample_rate) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  const uint32_t rate = static_cast<uint32_t>(sample_rate);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  put_u32(out, data_bytes + 36);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // one channel
  put_u32(out, rate);
  put_u32(out, rate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  for (int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
  return out;
}

std::vector<int16_t> pcm16_resample(const std::vector<int16_t>& samples, int source_rate, int target_rate) {
  if (source_rate <= 0 || target_rate <= 0 || source_rate == target_rate) return samples;
  const size_t n = samples.size();
  if (n == 0) return {};
  const double ratio = static_cast<double>(source_rate) / static_cast<double>(target_rate);
  const size_t count = static_cast<size_t>(std::floor(static_cast<double>(n) * target_rate / source_rate));
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    const double p = static_cast<double>(i) * ratio;
    const double h = std::floor(p);
    const double g = p - h;
    const size_t a = std::min(static_cast<size_t>(h), n - 1);
    const size_t b = std::min(static_cast<size_t>(h) + 1, n - 1);
    const double v = static_cast<double>(samples[b]) * g + static_cast<double>(samples[a]) * (1.0 - g);
    out[i] = static_cast<int16_t>(std::lround(v));  // halves away from zero
  }
  return out;
}
