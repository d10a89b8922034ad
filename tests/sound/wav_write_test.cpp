#include <gtest/gtest.h>

#include <cstring>

#include "sound/wav.h"
#include "support/test_support.h"

namespace {

TEST(TtsWavBytes, ThreeSamplesMakeTheHeaderAndData) {
  const std::string b = tts_wav_bytes({1, -2, 32767}, 24000);
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(le_u32(b, 4), 42u);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le_u32(b, 16), 16u);
  EXPECT_EQ(le_u16(b, 20), 1);
  EXPECT_EQ(le_u16(b, 22), 1);
  EXPECT_EQ(le_u32(b, 24), 24000u);
  EXPECT_EQ(le_u32(b, 28), 48000u);
  EXPECT_EQ(le_u16(b, 32), 2);
  EXPECT_EQ(le_u16(b, 34), 16);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(le_u32(b, 40), 6u);
  EXPECT_EQ(static_cast<int16_t>(le_u16(b, 44)), 1);
  EXPECT_EQ(static_cast<int16_t>(le_u16(b, 46)), -2);
  EXPECT_EQ(static_cast<int16_t>(le_u16(b, 48)), 32767);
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
