// The device's own voices through espeak-ng, checked against the espeak-ng
// command as a peer, and the speech-input slots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "sound/system_voice.h"
#include "sound/wav.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// What a 16-bit PCM mono reader needs of a WAV file, read by walking its
// chunks; ok only when every field a reader checks holds.
struct WavInfo {
  bool ok = false;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

WavInfo wav_info(const std::string& b) {
  WavInfo info;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return info;
  if (le_u32(b, 4) != b.size() - 8) return info;
  bool fmt_ok = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = le_u32(b, at + 4);
    const size_t data = at + 8;
    if (data + size > b.size()) return info;
    if (id == "fmt ") {
      if (size < 16) return info;
      const uint16_t tag = le_u16(b, data), channels = le_u16(b, data + 2), bits = le_u16(b, data + 14);
      info.rate = le_u32(b, data + 4);
      fmt_ok = tag == 1 && channels == 1 && bits == 16 && info.rate > 0 && le_u32(b, data + 8) == info.rate * 2 &&
               le_u16(b, data + 12) == 2;
    } else if (id == "data") {
      if (!fmt_ok || size % 2 != 0) return info;
      for (size_t i = 0; i < size; i += 2) info.samples.push_back(static_cast<int16_t>(le_u16(b, data + i)));
      info.ok = true;
      return info;
    }
    at = data + size + (size & 1);
  }
  return info;
}

bool any_sound(const std::vector<int16_t>& samples) {
  for (int16_t s : samples)
    if (s > 500 || s < -500) return true;
  return false;
}

struct Spoken {
  bool ok = false;
  std::string error;
  WavInfo wav;
};

Spoken speak(const std::string& text, int speaker, const std::string& language, const std::string& wav_path) {
  Spoken s;
  s.ok = system_voice_to_wav(text, speaker, language, wav_path, s.error);
  if (s.ok) s.wav = wav_info(read_file_raw(wav_path));
  return s;
}

const char* const kEnglish = "The mitochondria make most of the energy a cell uses.";
const char* const kArabic = "تنتج الميتوكوندريا معظم الطاقة التي تستخدمها الخلية.";

TEST(SystemVoice, VoicesAreAvailable) { EXPECT_TRUE(tts_system_voices_available()); }

// Our WAV and the espeak-ng command's for the same text and voice: both
// readable, at the same rate and of about the same length.
TEST(SystemVoice, EnglishAndArabicMatchTheCommandsWav) {
  struct Case {
    const char* language;
    const char* text;
  };
  for (const Case& c : {Case{"en", kEnglish}, Case{"ar", kArabic}}) {
    SCOPED_TRACE(c.language);
    TempDir dir;
    const std::string wav = dir.file("read-aloud.wav");
    const Spoken ours = speak(c.text, 1, c.language, wav);
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_TRUE(ours.wav.ok);
    EXPECT_TRUE(any_sound(ours.wav.samples));
    EXPECT_FALSE(fs::exists(wav + ".txt"));  // the text beside it is gone again

    write_file_raw(dir.file("peer.txt"), c.text);
    const std::string command = std::string("espeak-ng -v ") + c.language + " -w " + dir.file("peer.wav") + " -f " +
                                dir.file("peer.txt") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const WavInfo peer = wav_info(read_file_raw(dir.file("peer.wav")));
    ASSERT_TRUE(peer.ok);
    EXPECT_EQ(ours.wav.rate, peer.rate);
    // The program's own reader takes both files as they are.
    for (const auto& [path, info] : {std::pair{wav, &ours.wav}, std::pair{dir.file("peer.wav"), &peer}}) {
      std::vector<int16_t> samples;
      int rate = 0;
      ASSERT_TRUE(wav_read_pcm16(read_file_raw(path), samples, rate)) << path;
      EXPECT_EQ(rate, static_cast<int>(info->rate));
      EXPECT_EQ(samples, info->samples);
    }
    const double ratio = double(ours.wav.samples.size()) / double(peer.samples.size());
    EXPECT_GT(ratio, 1 / 1.5);
    EXPECT_LT(ratio, 1.5);
  }
}

// The median pitch in Hz of the voiced 40 ms frames (autocorrelation peak
// between 70 and 400 Hz), 0 when none is voiced.
double median_pitch(const std::vector<int16_t>& s, int rate) {
  const size_t w = size_t(rate) * 40 / 1000, max_lag = size_t(rate) / 70;
  std::vector<double> pitches;
  for (size_t at = 0; at + w + max_lag < s.size(); at += w) {
    double energy = 0;
    for (size_t i = 0; i < w; ++i) energy += double(s[at + i]) * s[at + i];
    if (energy / double(w) < 1e6) continue;  // quiet
    size_t best = 0;
    double best_c = 0;
    for (size_t lag = size_t(rate) / 400; lag <= max_lag; ++lag) {
      double c = 0;
      for (size_t i = 0; i < w; ++i) c += double(s[at + i]) * s[at + i + lag];
      if (c > best_c) best_c = c, best = lag;
    }
    if (best_c > 0.5 * energy) pitches.push_back(double(rate) / double(best));
  }
  if (pitches.empty()) return 0;
  std::sort(pitches.begin(), pitches.end());
  return pitches[pitches.size() / 2];
}

double length_ratio(const Spoken& a, const Spoken& b) {
  return double(a.wav.samples.size()) / double(b.wav.samples.size());
}

// The library's output varies a little from call to call, so voices are told
// apart by pitch and length, not by their samples.
TEST(SystemVoice, LanguageAndSpeakerChooseTheVoice) {
  TempDir dir;
  struct Case {
    const char* language;
    const char* text;
  };
  for (const Case& c : {Case{"en", kEnglish}, Case{"ar", kArabic}}) {
    SCOPED_TRACE(c.language);
    const Spoken one = speak(c.text, 1, c.language, dir.file("one.wav"));
    const Spoken two = speak(c.text, 2, c.language, dir.file("two.wav"));
    const Spoken one_again = speak(c.text, 1, c.language, dir.file("again.wav"));
    ASSERT_TRUE(one.ok && two.ok && one_again.ok);
    EXPECT_NE(one.wav.samples, two.wav.samples);
    const double pitch_one = median_pitch(one.wav.samples, int(one.wav.rate));
    const double pitch_two = median_pitch(two.wav.samples, int(two.wav.rate));
    EXPECT_GT(pitch_one, 60);
    EXPECT_GT(pitch_two, pitch_one * 1.5);  // the second host sounds apart
    // Speaker 2 left the voice as it was for the next call.
    EXPECT_NEAR(median_pitch(one_again.wav.samples, int(one_again.wav.rate)), pitch_one, pitch_one * 0.1);
    EXPECT_NEAR(length_ratio(one_again, one), 1.0, 0.02);
  }
  // Any other language speaks English; the English voice spells Arabic out.
  const Spoken en = speak(kEnglish, 1, "en", dir.file("en.wav"));
  const Spoken other = speak(kEnglish, 1, "de", dir.file("de.wav"));
  const Spoken ar = speak(kArabic, 1, "ar", dir.file("ar.wav"));
  const Spoken ar_in_en = speak(kArabic, 1, "en", dir.file("ar-en.wav"));
  ASSERT_TRUE(en.ok && other.ok && ar.ok && ar_in_en.ok);
  EXPECT_NEAR(length_ratio(other, en), 1.0, 0.02);
  EXPECT_GT(length_ratio(ar_in_en, ar), 1.3);
}

// The library keeps its state in globals: calls from several threads at once
// each get their own text and voice, as if made one after the other.
TEST(SystemVoice, CallsFromSeveralThreadsAtOnce) {
  TempDir dir;
  struct Job {
    std::string text;
    int speaker;
    const char* language;
  };
  const std::vector<Job> jobs = {{kEnglish, 1, "en"},
                                 {"Photosynthesis turns light into sugar in the leaves.", 2, "en"},
                                 {kArabic, 1, "ar"},
                                 {kArabic, 2, "ar"}};
  std::vector<Spoken> alone, together(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i)
    alone.push_back(speak(jobs[i].text, jobs[i].speaker, jobs[i].language, dir.file("alone" + std::to_string(i))));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i)
    threads.emplace_back([&, i] {
      together[i] = speak(jobs[i].text, jobs[i].speaker, jobs[i].language, dir.file("together" + std::to_string(i)));
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(alone[i].ok && together[i].ok) << together[i].error;
    ASSERT_TRUE(together[i].wav.ok);
    EXPECT_NEAR(length_ratio(together[i], alone[i]), 1.0, 0.02);
    const double pitch = median_pitch(alone[i].wav.samples, int(alone[i].wav.rate));
    EXPECT_NEAR(median_pitch(together[i].wav.samples, int(together[i].wav.rate)), pitch, pitch * 0.1);
  }
}

TEST(SystemVoice, FailuresLeaveNoOldWavBehind) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string wav_path;
    const char* error;
  };
  // The text file can't be written where a folder takes its name.
  const std::string blocked = dir.file("blocked.wav");
  write_file_raw(blocked, "an older recording");
  fs::create_directories(blocked + ".txt/inside");
  // A folder (not empty) where the WAV should go: spoken, but not written.
  const std::string folder = dir.file("folder.wav");
  fs::create_directories(folder + "/inside");
  const Case cases[] = {
      {"missing folder", dir.file("missing/read-aloud.wav"), "Couldn't write a temporary file."},
      {"text file blocked", blocked, "Couldn't write a temporary file."},
      {"wav path is a folder", folder, "The computer's voice couldn't read that."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(system_voice_to_wav(kEnglish, 1, "en", c.wav_path, error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fs::is_regular_file(c.wav_path));
  }
  EXPECT_FALSE(fs::exists(folder + ".txt"));
}

TEST(SystemVoice, UnreadableFolderIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir dir;
  fs::create_directories(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0500);
  std::string error;
  EXPECT_FALSE(system_voice_to_wav(kEnglish, 1, "en", dir.file("locked/read-aloud.wav"), error));
  EXPECT_EQ(error, "Couldn't write a temporary file.");
  ::chmod(dir.file("locked").c_str(), 0700);
}

TEST(SpeechInput, SlotsEmptyOrFilled) {
  std::string text = "unchanged";
  EXPECT_FALSE(speech_input_available());
  speech_input_start("en");  // nothing to call
  EXPECT_FALSE(speech_input_poll(text));

  std::vector<std::string> started;
  std::vector<std::string> answers = {"", "\x01", "What is ATP?"};
  speech_input_hooks().start = [&](const std::string& language) { started.push_back(language); };
  speech_input_hooks().take = [&] {
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  EXPECT_TRUE(speech_input_available());
  speech_input_start("ar");
  EXPECT_EQ(started, std::vector<std::string>{"ar"});
  EXPECT_FALSE(speech_input_poll(text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(speech_input_poll(text));
  EXPECT_EQ(text, "\x01");
  EXPECT_TRUE(speech_input_poll(text));
  EXPECT_EQ(text, "What is ATP?");
  speech_input_hooks() = SpeechInputHooks{};
}

}  // namespace
