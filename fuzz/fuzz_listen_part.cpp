// Partial overview sounds on any bytes: what reads as ready to carry on has
// the group count asked for, rising group ends and its samples cut to the
// last of them, and writes and reads back the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "sound/listen/overview_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int32_t groups = 0; groups <= 4; ++groups) {
    std::vector<int16_t> samples;
    std::vector<int64_t> ends;
    int rate = 0;
    if (!listen_part_read(bytes, groups, samples, rate, ends)) continue;
    fuzz_check(groups >= 1 && ends.size() == static_cast<size_t>(groups));
    for (size_t i = 1; i < ends.size(); ++i) fuzz_check(ends[i] >= ends[i - 1]);
    fuzz_check(static_cast<int64_t>(samples.size()) == ends.back());
    std::vector<int16_t> again;
    std::vector<int64_t> again_ends;
    int again_rate = 0;
    fuzz_check(listen_part_read(listen_part_bytes(samples, rate, ends), groups, again, again_rate, again_ends));
    fuzz_check(again == samples && again_ends == ends && again_rate == rate);
  }
  return 0;
}
