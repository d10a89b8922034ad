// The ambient sounds: synthesis, the stereo WAV file and the cache folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "focus/os_services.h"
#include "sound/ambient.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Root mean square over both channels together. The sum is kept in double because the squares of a
// long sound would overflow an int, and an empty sound gives 0 instead of a division by zero.
double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted to be comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AmbientFile, VolumeIsCutToAStepOfFiveInZeroToHundred) {
  TempDir dir;
  // This folder does not exist yet; asking for a sound has to create it.
  const std::string folder = dir.file("sounds");
  struct Case {
    int volume;
    const char* name;
    bool silent;
  };
  // The volume is clamped and then cut downwards, not rounded: 37 gives 35, and 4 gives 0 although
  // 5 is nearer. 250 becomes 100 and -1 becomes 0.
  for (const Case& c : {Case{37, "ambient-rain-35.wav", false}, Case{4, "ambient-rain-0.wav", true},
                        Case{250, "ambient-rain-100.wav", false}, Case{-1, "ambient-rain-0.wav", true}}) {
    SCOPED_TRACE(c.volume);
    const std::string path = sound_ambient_file(folder, "rain", c.volume);
    EXPECT_EQ(path, (fs::path(folder) / c.name).string());
    std::string bytes;
    ASSERT_TRUE(file_read_all(path, bytes));
    ASSERT_EQ(bytes.size(), 7056044u);
    // The first 44 bytes are the header, which is not zero even in a silent file.
    const bool silent = std::all_of(bytes.begin() + 44, bytes.end(), [](char b) { return b == 0; });
    EXPECT_EQ(silent, c.silent);
    // The cases share one folder, so this also shows that the file of the previous volume has been
    // removed.
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{c.name});
  }
}

TEST(AmbientFile, FortySecondsOfStereoAt44100) {
  TempDir dir;
  const std::string path = sound_ambient_file(dir.path(), "ocean", 50);
  std::string b;
  ASSERT_TRUE(file_read_all(path, b));
  ASSERT_EQ(b.size(), 7056044u);  // 44 + 1,764,000 frames of 4 bytes
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 7,056,044 - 8 = 7,056,036, which is the data
  // plus 36 bytes of header.
  EXPECT_EQ(le_u32(b, 4), 7056000u + 36);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le_u32(b, 16), 16u);
  EXPECT_EQ(le_u16(b, 20), 1);  // PCM
  EXPECT_EQ(le_u16(b, 22), 2);
  EXPECT_EQ(le_u32(b, 24), 44100u);
  // Bytes per second: 44,100 frames of 4 bytes, each frame being two channels of 2 bytes.
  EXPECT_EQ(le_u32(b, 28), 176400u);
  EXPECT_EQ(le_u16(b, 32), 4);
  EXPECT_EQ(le_u16(b, 34), 16);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(le_u32(b, 40), 7056000u);

  // A reader of its own agrees.
  int32_t status = -1;
  const std::string info = os_run_capture({"sox", "--i", path}, &status);
  // The status keeps its starting value when the program could not be run. The header checks above
  // have been made by then, so skipping loses just the second opinion.
  if (status == -1) GTEST_SKIP() << "sox is not installed";
  ASSERT_EQ(status, 0) << info;
  EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
  EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
  EXPECT_NE(info.find("00:00:40.00 = 1764000 samples"), std::string::npos) << info;
}

TEST(AmbientFile, ACachedFileIsKeptOnlyWhenLongerThan1000Bytes) {
  TempDir dir;
  const std::string path = dir.file("ambient-rain-35.wav");
  // 900 bytes is under the limit, so the file is taken for a broken one and made anew at full
  // size.
  write_file_raw(path, std::string(900, 'x'));
  EXPECT_EQ(sound_ambient_file(dir.path(), "rain", 35), path);
  EXPECT_EQ(fs::file_size(path), 7056044u);

  write_file_raw(path, std::string(5000, 'x'));
  // 37 is cut to 35 and so meets the cached name. Size is the whole test of a cached file: even
  // these 5000 letters are kept as they are.
  EXPECT_EQ(sound_ambient_file(dir.path(), "rain", 37), path);
  EXPECT_EQ(read_file_raw(path), std::string(5000, 'x'));
}

TEST(AmbientFile, AnotherSoundSweepsTheCachedOnesAndNothingElse) {
  TempDir dir;
  ASSERT_FALSE(sound_ambient_file(dir.path(), "rain", 50).empty());
  write_file_raw(dir.file("ambient-wind-20.wav"), std::string(2000, 'x'));
  // This name shares just the beginning with a cached sound and the next one just the ending; a
  // file needs both to be swept.
  write_file_raw(dir.file("ambient-notes.txt"), "kept");
  write_file_raw(dir.file("other.wav"), "kept");
  EXPECT_EQ(sound_ambient_file(dir.path(), "ocean", 50), dir.file("ambient-ocean-50.wav"));
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"ambient-notes.txt", "ambient-ocean-50.wav", "other.wav"}));
}

TEST(AmbientFile, AnIdNeverLeavesTheFolder) {
  TempDir dir;
  const std::string folder = dir.file("sounds");
  // Each of the six characters in "../../" becomes an underscore, so the id can no longer climb
  // out of the folder.
  const std::string path = sound_ambient_file(folder, "../../x", 50);
  EXPECT_EQ(path, (fs::path(folder) / "ambient-______x-50.wav").string());
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"sounds"});
}

TEST(AmbientFile, AnUnwritableFolderGivesNoPath) {
  TempDir dir;
  // A plain file holds the name, so the folder cannot be created and the failure comes back as an
  // empty path.
  write_file_raw(dir.file("sounds"), "a file, not a folder");
  EXPECT_EQ(sound_ambient_file(dir.file("sounds"), "rain", 50), "");
}

TEST(AmbientSynthesize, EveryKnownSoundIsMadeEquallyLoudAndAnythingElseIsSilent) {
  const double full = 0.14 * 32767;  // the loudness aimed at, before the soft limit
  for (const char* id : {"rain", "ocean", "wind", "fire", "stream", "white", "pink", "brown", "storm"}) {
    SCOPED_TRACE(id);
    const std::vector<int16_t> s = ambient_synthesize(id, 3.0, 100, 1);
    // 3 s at 44,100 frames are 132,300 frames, with two samples in each.
    ASSERT_EQ(s.size(), 2u * 132300);
    // The soft limit can only take loudness away, so up to a tenth may be missing, while above the
    // aim there is room for rounding alone.
    EXPECT_GT(rms(s), 0.9 * full);
    EXPECT_LE(rms(s), full + 1);
    const std::vector<int16_t> quarter = ambient_synthesize(id, 3.0, 25, 1);
    // A quarter of the volume gives 0.25 ^ 1.5 = 0.125 of the loudness; the tolerance is 1 % of
    // the full one.
    EXPECT_NEAR(rms(quarter), rms(s) * 0.125, 0.01 * rms(s));  // (25 %) ^ 1.5
  }
  // Ids must match exactly, including case and trailing spaces. An unknown one still gives a sound
  // of the full length, all zeros.
  for (const char* id : {"", "Rain", "thunder", "rain "}) {
    SCOPED_TRACE(id);
    for (int volume : {0, 50, 100}) {
      const std::vector<int16_t> s = ambient_synthesize(id, 1.0, volume, 1);
      ASSERT_EQ(s.size(), 2u * 44100);
      EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
    }
  }
  EXPECT_TRUE(ambient_synthesize("rain", 0.0, 100, 1).empty());
  // A negative length must be caught before it is turned into an unsigned size, where it would
  // become huge.
  EXPECT_TRUE(ambient_synthesize("rain", -2.0, 100, 1).empty());
}

TEST(AmbientSynthesize, TheSameArgumentsGiveTheSameSamples) {
  const std::vector<int16_t> a = ambient_synthesize("storm", 5.0, 60, 1);
  EXPECT_EQ(a, ambient_synthesize("storm", 5.0, 60, 1));
  // The last argument alone changes the noise; with it fixed, a sound can be made again sample for
  // sample.
  EXPECT_NE(a, ambient_synthesize("storm", 5.0, 60, 2));
  EXPECT_NE(a, ambient_synthesize("rain", 5.0, 60, 1));
}

TEST(AmbientSynthesize, TheLoopPointIsNoLargerAStepThanTheSoundTakesAnyway) {
  // Smooth sounds: across the loop point (last frame, then the first again)
  // the step is one of the sound's ordinary ones, not a jump between two
  // unrelated moments.
  for (const char* id : {"brown", "ocean", "fire"}) {
    SCOPED_TRACE(id);
    const std::vector<int16_t> s = ambient_synthesize(id, 10.0, 100, 1);
    const size_t frames = s.size() / 2;
    for (size_t c = 0; c < 2; ++c) {
      std::vector<int> steps;
      // Samples alternate between the channels, so channel c of frame i is at 2 * i + c. The
      // difference is an int and cannot overflow.
      for (size_t i = 1; i < frames; ++i) steps.push_back(std::abs(s[2 * i + c] - s[2 * (i - 1) + c]));
      std::sort(steps.begin(), steps.end());
      // 10 s give 440,999 steps, and the one at index 436,589 is taken: about one ordinary step in
      // a hundred is that large or larger.
      const int p99 = steps[steps.size() * 99 / 100];
      // The step heard when the loop restarts, from the last frame back to the first of the same
      // channel.
      const int seam = std::abs(s[c] - s[2 * (frames - 1) + c]);
      EXPECT_LE(seam, p99) << "channel " << c;
    }
  }
}

}  // namespace
