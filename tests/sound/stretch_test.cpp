#include "sound/stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tone.h"

namespace {

// The stretch as written down: two accumulators over the whole output, frame
// after frame. Slow and memory-hungry, for small inputs only.
std::vector<int16_t> stretch_by_accumulators(const std::vector<int16_t>& src, int rate, float speed) {
  if (std::fabs(speed - 1.0f) < 0.01f || src.empty()) return src;
  const size_t n = src.size();
  const size_t w = static_cast<size_t>(std::floor(rate * 0.04));
  const size_t h = w / 2;
  const size_t a = static_cast<size_t>(std::floor(static_cast<float>(h) * speed));
  const size_t frames = n / std::max<size_t>(a, 1);
  const size_t len = w + h * (frames + 1);
  std::vector<float> window(w);
  for (size_t j = 0; j < w; ++j) window[j] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(j) / static_cast<float>(w));
  std::vector<float> sum(len), weight(len);
  for (size_t i = 0; i <= frames; ++i) {
    for (size_t j = 0; j < w && i * a + j < n; ++j) {
      sum[i * h + j] += static_cast<float>(src[i * a + j]) * window[j];
      weight[i * h + j] += window[j];
    }
  }
  const size_t m = std::min(len, static_cast<size_t>(std::floor(static_cast<float>(n) / speed)));
  std::vector<int16_t> out(m);
  for (size_t k = 0; k < m; ++k) {
    const float v = weight[k] > 0.001f ? sum[k] / weight[k] : 0.0f;
    out[k] = static_cast<int16_t>(static_cast<int>(std::clamp(v, -32768.0f, 32767.0f)));
  }
  return out;
}

TEST(SoundTimeStretch, SameSamplesAsTheAccumulators) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(-32768, 32767);
  // 30 Hz: a 1-sample window; 50 and 75 Hz: 2 and 3 samples (odd, three
  // frames over a point); the usual rates.
  for (int rate : {30, 50, 75, 8000, 11025, 24000, 44100}) {
    for (size_t n : {size_t{1}, size_t{479}, size_t{5003}}) {
      std::vector<int16_t> src(n);
      for (auto& s : src) s = static_cast<int16_t>(value(rng));
      for (float speed : {0.5f, 0.77f, 1.25f, 2.0f, 2.5f}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate << " n " << n << " speed " << speed);
        EXPECT_EQ(sound_time_stretch(src, rate, speed), stretch_by_accumulators(src, rate, speed));
      }
    }
  }
}

TEST(SoundTimeStretch, LengthIsTheShorterOfAccumulatorAndSourceOverSpeed) {
  for (size_t n : {size_t{240000}, size_t{24001}, size_t{1234}}) {
    const std::vector<int16_t> src = sine(300, static_cast<double>(n) / 24000, 24000);
    ASSERT_EQ(src.size(), n);
    for (float speed : {0.5f, 1.25f, 2.0f, 2.5f}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " speed " << speed);
      const size_t a = static_cast<size_t>(std::floor(480.0f * speed));
      const size_t accumulator = 960 + 480 * (n / a + 1);
      const size_t expected = std::min(accumulator, static_cast<size_t>(std::floor(static_cast<float>(n) / speed)));
      EXPECT_EQ(sound_time_stretch(src, 24000, speed).size(), expected);
    }
  }
  // 10 s at 24000 Hz and speed 2: 120000 samples.
  EXPECT_EQ(sound_time_stretch(std::vector<int16_t>(240000, 1), 24000, 2.0f).size(), 120000u);
}

TEST(SoundTimeStretch, CopiesNearOneAndForNoSpeed) {
  const std::vector<int16_t> src = sine(440, 0.5, 24000);
  for (float speed : {1.0f, 1.005f, 0.995f, 0.0f, -1.0f, NAN, INFINITY}) {
    SCOPED_TRACE(speed);
    EXPECT_EQ(sound_time_stretch(src, 24000, speed), src);
  }
  EXPECT_TRUE(sound_time_stretch({}, 24000, 2.0f).empty());
  EXPECT_NE(sound_time_stretch(src, 24000, 1.02f), src);
}

TEST(SoundTimeStretch, A1000HzToneKeepsItsPitch) {
  // 1000 Hz is a multiple of the hop rate (24000 / 480 = 50 Hz): it stays.
  const std::vector<int16_t> src = sine(1000, 3, 24000);
  for (float speed : {0.5f, 0.75f, 1.25f, 1.5f, 2.0f}) {
    SCOPED_TRACE(speed);
    EXPECT_EQ(peak_hz(sound_time_stretch(src, 24000, speed), 24000, 500, 2000), 1000);
  }
}

TEST(SoundTimeStretch, OtherTonesMoveToTheNearestHopRateStep) {
  // Frames read every a samples and laid every h: a tone f comes out at
  // f * a / h plus the multiple of the hop rate 24000 / h that brings it
  // nearest f, so never more than 25 Hz away (440 Hz at speed 2: 430 Hz).
  const std::vector<int16_t> src = sine(440, 3, 24000);
  for (float speed : {0.5f, 0.75f, 1.25f, 1.5f, 2.0f}) {
    SCOPED_TRACE(speed);
    const double a = std::floor(480.0f * speed);
    const double moved = 440.0 * a / 480.0;
    const double expected = moved + 50.0 * std::round((440.0 - moved) / 50.0);
    const int peak = peak_hz(sound_time_stretch(src, 24000, speed), 24000, 300, 600);
    EXPECT_NEAR(peak, expected, 1.0);
    EXPECT_LE(std::abs(peak - 440), 25);
  }
  EXPECT_EQ(peak_hz(sound_time_stretch(src, 24000, 2.0f), 24000, 300, 600), 430);
}

TEST(SoundTimeStretch, GivesUpWhenAskedTo) {
  const std::vector<int16_t> src(24000 * 60, 100);
  std::atomic<bool> stop{true};
  EXPECT_TRUE(sound_time_stretch(src, 24000, 0.5f, &stop).empty());
  stop = false;
  EXPECT_EQ(sound_time_stretch(src, 24000, 0.5f, &stop).size(), src.size() * 2);
}

}  // namespace
