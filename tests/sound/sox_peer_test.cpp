// sox (installed by the set-up) as the other side: WAV files it writes read
// as it reads them, ours read by it, and its own time stretch beside ours.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/files.h"
#include "sound/stretch.h"
#include "sound/wav.h"
#include "support/test_support.h"
#include "tone.h"

namespace {

// Joins byte pairs low byte first, whatever the host's byte order. The unsigned char casts keep a
// low byte above 0x7F from sign-extending over the high one: 0x34 0xFF becomes 0xFF34, which is
// -204. An odd last byte is dropped.
std::vector<int16_t> le_samples(const std::string& raw) {
  std::vector<int16_t> out(raw.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(static_cast<unsigned char>(raw[2 * i]) | static_cast<unsigned char>(raw[2 * i + 1]) << 8);
  }
  return out;
}

// sox's own reading of a 16-bit file: every channel, interleaved.
std::vector<int16_t> sox_samples(const std::string& path) {
  std::string raw;
  // The options pin the headerless layout that le_samples expects. EXPECT rather than ASSERT,
  // since a fatal assertion can't return from a function that gives back a value.
  EXPECT_EQ(run_shell("sox '" + path + "' -t raw -L -e signed-integer -b 16 -", &raw), 0) << path;
  return le_samples(raw);
}

bool read_ours(const std::string& path, std::vector<int16_t>& samples, int& rate) {
  std::string bytes;
  return file_read_all(path, bytes) && wav_read_pcm16(bytes, samples, rate);
}

class SoxPeer : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing sox shows as a failure,
  // not a skip.
  void SetUp() override { ASSERT_EQ(run_shell("command -v sox"), 0) << "sox is part of the set-up"; }
  TempDir dir_;
};

TEST_F(SoxPeer, FilesItWritesReadAsTheAverageOfTheirChannels) {
  struct Row {
    const char* name;
    const char* format;  // sox's output options
    int channels, rate;
    bool ok;
  };
  const Row rows[] = {
      {"mono", "-r 22050 -c 1 -b 16 -e signed-integer", 1, 22050, true},
      {"stereo", "-r 44100 -c 2 -b 16 -e signed-integer", 2, 44100, true},
      {"extensible", "-r 16000 -c 3 -b 16 -e signed-integer", 3, 16000, true},
      {"8-bit", "-r 8000 -c 1 -b 8 -e unsigned-integer", 1, 8000, false},
      {"24-bit", "-r 8000 -c 1 -b 24 -e signed-integer", 1, 8000, false},
      {"float", "-r 8000 -c 1 -b 32 -e floating-point", 1, 8000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir_.file(std::string(r.name) + ".wav");
    // -D turns off dither, which would add noise to the samples. The sines differ so that an
    // average can be told from a single channel.
    ASSERT_EQ(run_shell(std::string("sox -D -n ") + r.format + " '" + path + "' synth 0.3 sine 440 sine 660 sine 880"), 0);
    const std::string bytes = read_file_raw(path);
    if (r.channels > 2) {
      // Bytes 20 and 21 hold the format tag, low byte first; 0xFFFE marks an extensible header.
      // Without this check the row could pass on a plain PCM header.
      ASSERT_EQ(bytes.substr(20, 2), std::string("\xFE\xFF", 2)) << "sox wrote no extensible header";
    }
    std::vector<int16_t> ours;
    int rate = 0;
    ASSERT_EQ(read_ours(path, ours, rate), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(rate, r.rate);
    const std::vector<int16_t> theirs = sox_samples(path);
    // Ours holds one sample per frame, theirs one per channel: 0.3 s of stereo at 44100 Hz is
    // 13230 against 26460. The loop's indexing relies on this.
    ASSERT_EQ(theirs.size(), ours.size() * r.channels);
    for (size_t f = 0; f < ours.size(); ++f) {
      int sum = 0;
      for (int c = 0; c < r.channels; ++c) sum += theirs[f * r.channels + c];
      // Integer division drops the fraction toward zero, so a sum of -7 over two channels must
      // read as -3, not -4.
      ASSERT_EQ(ours[f], sum / r.channels) << "frame " << f;
    }
  }
}

TEST_F(SoxPeer, ReadsTheFilesWeWrite) {
  const std::vector<int16_t> samples = sine(440, 0.5, 24000);
  const std::string path = dir_.file("ours.wav");
  write_file_raw(path, tts_wav_bytes(samples, 24000));
  std::string out;
  // Half a second at 24000 Hz gives the 12000 samples expected of -s.
  for (const auto& [option, expected] : std::vector<std::pair<std::string, std::string>>{
           {"-r", "24000\n"}, {"-c", "1\n"}, {"-b", "16\n"}, {"-s", "12000\n"}, {"-e", "Signed Integer PCM\n"}}) {
    ASSERT_EQ(run_shell("sox --i " + option + " '" + path + "'", &out), 0) << option;
    EXPECT_EQ(out, expected) << option;
  }
  EXPECT_EQ(sox_samples(path), samples);
}

TEST_F(SoxPeer, ItsTempoBesideOurStretch) {
  const std::vector<int16_t> tone = sine(440, 3, 24000);
  const std::string in = dir_.file("tone.wav");
  write_file_raw(in, tts_wav_bytes(tone, 24000));
  for (float speed : {0.5f, 2.0f}) {
    SCOPED_TRACE(speed);
    const std::string out = dir_.file("tempo.wav");
    ASSERT_EQ(run_shell("sox '" + in + "' '" + out + "' tempo " + std::to_string(speed)), 0);
    std::vector<int16_t> theirs;
    int rate = 0;
    ASSERT_TRUE(read_ours(out, theirs, rate));
    ASSERT_EQ(rate, 24000);
    const std::vector<int16_t> ours = sound_time_stretch(tone, 24000, speed);
    const int our_peak = peak_hz(ours, 24000, 300, 600), their_peak = peak_hz(theirs, 24000, 300, 600);
    std::printf("speed %.1f: ours %zu samples, peak %d Hz; sox tempo %zu samples, peak %d Hz\n", speed, ours.size(),
                our_peak, theirs.size(), their_peak);
    // 72000 samples become 144000 at speed 0.5 and 36000 at 2, both long enough for the full
    // second peak_hz needs.
    EXPECT_EQ(ours.size(), static_cast<size_t>(tone.size() / speed));
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), theirs.size() * 0.02);
    // Our stretch may shift a tone by up to half its 50 Hz hop rate; at speed 2, 440 Hz comes out
    // at 430.
    EXPECT_LE(std::abs(our_peak - 440), 25);
    EXPECT_LE(std::abs(their_peak - 440), 25);
  }
}

}  // namespace
