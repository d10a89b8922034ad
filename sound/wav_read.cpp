#include <climits>

#include "sound/wav.h"

namespace {

uint32_t le32(std::string_view b, uint64_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t le16(std::string_view b, uint64_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

bool wav_read_pcm16(std::string_view bytes, std::vector<int16_t>& samples, int& sample_rate) {
  samples.clear();
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return false;
  sample_rate = 0;
  if (bytes.size() < 20) return false;

  const uint64_t size = bytes.size();
  uint32_t channels = 0, bits = 0;
  uint64_t at = 12;
  while (at + 8 <= size) {
    const std::string_view id = bytes.substr(at, 4);
    const uint64_t chunk = le32(bytes, at + 4);
    const uint64_t data = at + 8;
    if (id == "fmt " && data + 16 <= size) {
      const uint16_t tag = le16(bytes, data);
      if (tag != 1 && tag != 0xFFFE) return false;
      channels = le16(bytes, data + 2);
      const uint32_t rate = le32(bytes, data + 4);
      // Rates past what an int holds are refused at "data" like a rate of 0.
      sample_rate = rate <= INT_MAX ? static_cast<int>(rate) : 0;
      bits = le16(bytes, data + 14);
    } else if (id == "data") {
      if (channels < 1 || bits != 16 || sample_rate < 1) return false;
      uint64_t length = chunk == 0 || chunk == 0xFFFFFFFFu ? size - data : chunk;
      if (length > size - data) length = size - data;
      const uint64_t frame = uint64_t{channels} * 2;
      const uint64_t count = length / frame;
      samples.resize(count);
      if (channels == 1) {
        for (uint64_t f = 0; f < count; ++f) samples[f] = static_cast<int16_t>(le16(bytes, data + 2 * f));
        return true;
      }
      for (uint64_t f = 0; f < count; ++f) {
        const uint64_t base = data + f * frame;
        int64_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += static_cast<int16_t>(le16(bytes, base + 2 * c));
        samples[f] = static_cast<int16_t>(sum / static_cast<int64_t>(channels));
      }
      return true;
    }
    at = data + chunk + (chunk & 1);
  }
  return false;
}
