// The speed change of 16-bit mono sound: an overlap-add time stretch with
// fixed hops. Pure; any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The source played `speed` times as fast at the same pitch: 40 ms Hann
// frames read every floor(hop * speed) samples and laid every hop (half a
// frame) samples, min(accumulator, floor(N / speed)) samples long. A copy when
// |speed - 1| < 0.01, the source is empty or the speed is not a positive
// number. When `stop` is given and becomes true, gives up early with an empty
// result.
std::vector<int16_t> sound_time_stretch(const std::vector<int16_t>& source, int sample_rate, float speed,
                                        const std::atomic<bool>* stop = nullptr);
