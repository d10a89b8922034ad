#include <gtest/gtest.h>

#include <cstring>

#include "sound/wav.h"

namespace {

uint32_t u32_at(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

uint16_t u16_at(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST(TtsWavBytes, ThreeSamplesMakeTheHeaderAndData) {
  const std::string b = tts_wav_bytes({1, -2, 32767}, 24000);
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(b, 4), 42u);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_at(b, 16), 16u);
  EXPECT_EQ(u16_at(b, 20), 1);
  EXPECT_EQ(u16_at(b, 22), 1);
  EXPECT_EQ(u32_at(b, 24), 24000u);
  EXPECT_EQ(u32_at(b, 28), 48000u);
  EXPECT_EQ(u16_at(b, 32), 2);
  EXPECT_EQ(u16_at(b, 34), 16);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(u32_at(b, 40), 6u);
  EXPECT_EQ(static_cast<int16_t>(u16_at(b, 44)), 1);
  EXPECT_EQ(static_cast<int16_t>(u16_at(b, 46)), -2);
  EXPECT_EQ(static_cast<int16_t>(u16_at(b, 48)), 32767);
}

TEST(Pcm16Resample, CopiesLengthsAndInterpolation) {
  const std::vector<int16_t> x = {0, 100, 200, 300};
  // Equal rates or a rate not above 0: a copy.
  EXPECT_EQ(pcm16_resample(x, 16000, 16000), x);
  EXPECT_EQ(pcm16_resample(x, 0, 16000), x);
  EXPECT_EQ(pcm16_resample(x, 16000, -1), x);
  EXPECT_TRUE(pcm16_resample({}, 16000, 24000).empty());
  // Up by 2: halves between the samples, the last one held.
  EXPECT_EQ(pcm16_resample(x, 8000, 16000), (std::vector<int16_t>{0, 50, 100, 150, 200, 250, 300, 300}));
  // Down by 2: every other sample.
  EXPECT_EQ(pcm16_resample(x, 16000, 8000), (std::vector<int16_t>{0, 200}));
  // 16000 to 24000: floor(4 * 1.5) = 6 samples; halves round away from zero.
  const std::vector<int16_t> odd = {-3, 0, 3, 6};
  EXPECT_EQ(pcm16_resample(odd, 16000, 24000), (std::vector<int16_t>{-3, -1, 1, 3, 5, 6}));
}

}  // namespace
