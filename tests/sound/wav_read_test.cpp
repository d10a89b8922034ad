/*
 * Builds WAV files byte by byte in memory and checks what wav_read_pcm16 makes of them: its
 * result, the samples and the rate. The helpers nest, numbers into chunks and chunks into a RIFF
 * wrapper, so a case can bend one part and keep the rest well formed. A table drives the first
 * test; the second feeds the output of tts_wav_bytes back through the reader and expects the same
 * samples.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/wav.h"

namespace {

// WAV numbers are little-endian, so the low byte goes first: 0x1234 becomes 34 12.
std::string u16(uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v & 0xffff)) + u16(static_cast<uint16_t>(v >> 16)); }
// Adds no pad byte after an odd body; the LIST case with "abc" appends its zero by hand.
std::string chunk(const std::string& id, const std::string& body) { return id + u32(static_cast<uint32_t>(body.size())) + body; }
// The size written need not match the body, for the cases that claim 0, FFFFFFFF or 100 bytes.
std::string chunk_sized(const std::string& id, uint32_t size, const std::string& body) { return id + u32(size) + body; }
// Byte rate and frame size follow from the other fields: 2 channels at 44100 with 16 bits give
// 176400 and 4.
std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  return chunk("fmt ", u16(tag) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
                           u16(static_cast<uint16_t>(channels * bits / 8)) + u16(bits));
}
std::string pcm(std::vector<int16_t> s) {
  std::string out;
  for (int16_t v : s) out += u16(static_cast<uint16_t>(v));
  return out;
}
// The size counts "WAVE" and the chunks but not the 8 bytes before them, hence the 4.
std::string riff(const std::string& chunks) { return "RIFF" + u32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

struct Case {
  const char* name;
  std::string bytes;
  bool ok;
  std::vector<int16_t> samples;
  int rate;  // the rate out after the call
};

TEST(WavReadPcm16, Table) {
  const std::string mono = fmt(1, 1, 24000, 16);
  const std::vector<Case> cases = {
      {"mono", riff(mono + chunk("data", pcm({1, -2, 32767, -32768}))), true, {1, -2, 32767, -32768}, 24000},
      // Averaged, truncating toward zero: (-3 + 0) / 2 = -1, (32767 + 32767) / 2.
      {"stereo averaged", riff(fmt(1, 2, 44100, 16) + chunk("data", pcm({-3, 0, 32767, 32767, 5, 6}))), true,
       {-1, 32767, 5}, 44100},
      {"extensible, three channels",
       riff(chunk("fmt ", u16(0xFFFE) + u16(3) + u32(16000) + u32(96000) + u16(6) + u16(16) + u16(22) +
                              std::string(22, '\0')) +
            chunk("data", pcm({3, 3, 4, -1, -1, -1}))),
       true, {3, -1}, 16000},
      {"data size 0 reads to the end", riff(mono + chunk_sized("data", 0, pcm({7, 8, 9}))), true, {7, 8, 9}, 24000},
      {"data size FFFFFFFF reads to the end", riff(mono + chunk_sized("data", 0xFFFFFFFFu, pcm({7, 8}))), true, {7, 8},
       24000},
      {"data size past the end stops at the end", riff(mono + chunk_sized("data", 100, pcm({7, 8}))), true, {7, 8},
       24000},
      {"partial frame dropped", riff(mono + chunk("data", pcm({4, 5}) + "x")), true, {4, 5}, 24000},
      {"empty data", riff(mono + chunk("data", "")), true, {}, 24000},
      {"odd chunk padded before data", riff(chunk("LIST", "abc") + std::string(1, '\0') + mono + chunk("data", pcm({1}))), true, {1},
       24000},
      {"data before fmt", riff(chunk("data", pcm({1, 2})) + mono), false, {}, 0},
      {"no data", riff(mono), false, {}, 24000},
      {"8-bit", riff(fmt(1, 1, 8000, 8) + chunk("data", "\x80\x80")), false, {}, 8000},
      {"24-bit", riff(fmt(1, 1, 8000, 24) + chunk("data", "abcdef")), false, {}, 8000},
      {"32-bit float", riff(fmt(3, 1, 8000, 32) + chunk("data", "abcd")), false, {}, 0},
      {"rate 0", riff(fmt(1, 1, 0, 16) + chunk("data", pcm({1}))), false, {}, 0},
      {"no channels", riff(fmt(1, 0, 8000, 16) + chunk("data", pcm({1}))), false, {}, 8000},
      {"rate past int", riff(fmt(1, 1, 0x80000000u, 16) + chunk("data", pcm({1}))), false, {}, 0},
      {"RIFF WAVE only, under 20 bytes", std::string("RIFF\4\0\0\0WAVEfmt ", 16), false, {}, 0},
      {"not RIFF", "RIFX" + std::string(40, '\0'), false, {}, -7},
      {"not WAVE", std::string("RIFF\0\0\0\0AVI ", 12) + std::string(40, '\0'), false, {}, -7},
      {"under 12 bytes", "RIFF", false, {}, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stale values go in to show what a refusal leaves behind: the samples must come out empty,
    // while the rate stays -7 for bytes that aren't RIFF WAVE and otherwise becomes 0 or the rate
    // read.
    std::vector<int16_t> samples = {99};
    int rate = -7;
    EXPECT_EQ(wav_read_pcm16(c.bytes, samples, rate), c.ok);
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(rate, c.rate);
  }
}

TEST(WavReadPcm16, ReadsWhatTheWriterWrote) {
  std::vector<int16_t> in;
  // Steps of 65 run from -32768 to 999 * 65 - 32768 = 32167, so both signs occur and int16_t holds
  // them.
  for (int i = 0; i < 1000; ++i) in.push_back(static_cast<int16_t>(i * 65 - 32768));
  std::vector<int16_t> out;
  int rate = 0;
  ASSERT_TRUE(wav_read_pcm16(tts_wav_bytes(in, 22050), out, rate));
  EXPECT_EQ(out, in);
  EXPECT_EQ(rate, 22050);
}

}  // namespace
