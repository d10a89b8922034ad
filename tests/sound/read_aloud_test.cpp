// Read aloud: the cut, the language, the worker and the current-request slot.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "sound/read_aloud.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Takes reading aloud from the cutting of the text to a finished request, mostly with a fake voice
// in place of real speech. A test hands FakeVoice::voice() to read_aloud_begin, a worker calls it
// and the call is recorded, and the test polls the request's done flag before it reads ok, error
// or the recorded calls. The slot behind read_aloud_current outlives a test, so the fixture
// empties it in TearDown. Holding a voice back fixes the order in which two requests end.
struct Call {
  std::string text;
  int speaker = 0;
  std::string language;
  std::string wav_path;
};

// A voice that records its calls and can be held until released.
struct FakeVoice {
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  std::vector<Call> calls;

  // The returned function captures this, so the FakeVoice must outlive any worker that may still
  // call it. ok and error are copied in, so each call through one returned function gives the same
  // answer.
  ReadAloudVoice voice(bool ok = true, std::string error = "") {
    return [this, ok, error](const std::string& text, int speaker, const std::string& language,
                             const std::string& wav_path, std::string& error_out) {
      std::unique_lock<std::mutex> lock(m);
      calls.push_back({text, speaker, language, wav_path});
      // The call is recorded before this wait, so a held call is already in the list. Waiting
      // gives up the mutex, which lets release() take it and clear held.
      cv.wait(lock, [this] { return !held; });
      if (!ok) error_out = error;
      return ok;
    };
  }
  void hold() {
    std::lock_guard<std::mutex> lock(m);
    held = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    held = false;
    cv.notify_all();
  }
};

// Polls every 2 ms and returns false on a timeout instead of failing the test itself, so the tests
// wrap it in ASSERT_TRUE before they read the results. kTimeScale stretches the limit.
bool wait_done(const ReadAloudRequest& r, double seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kTimeScale);
  while (!r.done.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ReadAloud : public ::testing::Test {
 protected:
  void TearDown() override {
    // Leave the slot empty for the next test.
    if (auto r = read_aloud_current()) {
      // A request that isn't done stays in the slot, so it is waited for before the take. This
      // also runs before dir and fake are destroyed, which a running worker still uses.
      wait_done(*r);
      read_aloud_take_finished();
    }
  }
  TempDir dir;
  FakeVoice fake;
};

TEST(ReadAloudText, CutKeepsWholeCharactersUpTo4000Bytes) {
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x93\x9A", alef = "\xD8\xA7";
  // Two bytes a letter: the loop ends at 5000 bytes, and byte 4000 falls between two letters.
  std::string arabic;
  while (arabic.size() < 5000) arabic += alef;
  struct Case {
    const char* name;
    std::string text;
    // Bytes left after the cut. After 3999 letters a two-byte letter would end at 4001, so 3999
    // stay; after 3998 it ends at exactly 4000 and is kept.
    size_t kept;
  };
  const Case cases[] = {
      {"short", "Read me", 7},
      {"exactly 4000", std::string(4000, 'a'), 4000},
      {"10,000 bytes", std::string(10000, 'a'), 4000},
      {"two-byte letter across the cut", std::string(3999, 'a') + e_acute + "b", 3999},
      {"two-byte letter ending at the cut", std::string(3998, 'a') + e_acute + "b", 4000},
      {"three-byte sign across the cut", std::string(3998, 'a') + euro + "b", 3998},
      {"four-byte sign across the cut", std::string(3997, 'a') + emoji + "b", 3997},
      {"Arabic letters only", arabic, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cut = read_aloud_cut(c.text);
    EXPECT_EQ(cut.size(), c.kept);
    EXPECT_EQ(cut, c.text.substr(0, c.kept));
    EXPECT_TRUE(utf8_is_valid(cut));
  }
}

TEST(ReadAloudText, ArabicByAnyLeadByteOfItsLetters) {
  EXPECT_FALSE(read_aloud_is_arabic("Cell biology, chapter 2"));
  // These letters take several bytes too, so a byte above 0x7F alone must not count as Arabic.
  EXPECT_FALSE(read_aloud_is_arabic("caf\xC3\xA9 \xE2\x82\xAC"));
  EXPECT_TRUE(read_aloud_is_arabic("The word \xD8\xAE\xD9\x84\xD9\x8A\xD8\xA9 means cell"));
  EXPECT_TRUE(read_aloud_is_arabic("\xD9\x85"));  // a lone U+0645
}

TEST_F(ReadAloud, SpeaksTheCutTextWithSpeakerOneIntoTheAudioFolder) {
  struct Case {
    const char* name;
    std::string text;
    // npos makes substr return the whole text, for the case short enough not to be cut.
    size_t spoken;
    const char* language;
  };
  std::string long_arabic = std::string(3999, 'a') + "\xD8\xA7";  // the Arabic letter is cut off, "ar" stays
  const Case cases[] = {
      {"10,000 bytes", std::string(10000, 'x'), 4000, "en"},
      {"Arabic past the cut", long_arabic, 3999, "ar"},
      {"one Arabic letter among English", "Mitochondria \xD9\x85 energy", std::string::npos, "ar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake keeps its calls between cases; without this the count of 1 below would fail from
    // the second case on.
    fake.calls.clear();
    auto request = read_aloud_begin(dir.path(), c.text, fake.voice());
    EXPECT_EQ(read_aloud_current(), request);
    ASSERT_TRUE(wait_done(*request));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].text, c.text.substr(0, c.spoken));
    EXPECT_EQ(fake.calls[0].speaker, 1);
    EXPECT_EQ(fake.calls[0].language, c.language);
    EXPECT_EQ(fake.calls[0].wav_path, dir.path() + "/audio/read-aloud.wav");
    EXPECT_EQ(request->wav_path, fake.calls[0].wav_path);
    EXPECT_TRUE(request->ok);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/audio"));
    EXPECT_EQ(read_aloud_take_finished(), request);
    EXPECT_EQ(read_aloud_current(), nullptr);
  }
}

TEST_F(ReadAloud, FailureKeepsTheVoicesMessage) {
  auto request = read_aloud_begin(dir.path(), "Read me", fake.voice(false, "Couldn't write a temporary file."));
  ASSERT_TRUE(wait_done(*request));
  EXPECT_FALSE(request->ok);
  EXPECT_EQ(request->error, "Couldn't write a temporary file.");
}

// Only the newest request is taken: an older one that ends later, or ends
// first, is dropped with the slot; its worker still runs to its end.
TEST_F(ReadAloud, AReplacedRequestIsNeverTaken) {
  // The first request needs a voice of its own, since hold() blocks whatever goes through that
  // fake. slow is local, so the first worker must end before the test does.
  FakeVoice slow;
  slow.hold();
  auto first = read_aloud_begin(dir.path(), "first", slow.voice());
  EXPECT_EQ(read_aloud_take_finished(), nullptr);  // not done yet: stays in the slot
  EXPECT_EQ(read_aloud_current(), first);

  auto second = read_aloud_begin(dir.path(), "second", fake.voice());
  EXPECT_EQ(read_aloud_current(), second);
  ASSERT_TRUE(wait_done(*second));
  EXPECT_EQ(read_aloud_take_finished(), second);

  slow.release();
  ASSERT_TRUE(wait_done(*first));
  EXPECT_TRUE(first->ok);
  EXPECT_EQ(read_aloud_take_finished(), nullptr);

  // Replaced after it was done, before a frame took it.
  auto third = read_aloud_begin(dir.path(), "third", fake.voice());
  ASSERT_TRUE(wait_done(*third));
  // Held before the fourth begins, so that the null below can't come from a quick finish: the
  // finished third went with the slot.
  fake.hold();
  auto fourth = read_aloud_begin(dir.path(), "fourth", fake.voice());
  EXPECT_EQ(read_aloud_take_finished(), nullptr);
  fake.release();
  ASSERT_TRUE(wait_done(*fourth));
  EXPECT_EQ(read_aloud_take_finished(), fourth);
}

// With the device's own voice: a WAV file of sound at the request's path.
TEST_F(ReadAloud, TheSystemVoiceWritesTheWav) {
  auto request = read_aloud_begin(dir.path(), "Read this sentence aloud, please.");
  ASSERT_TRUE(wait_done(*request, 60));
  ASSERT_TRUE(request->ok) << request->error;
  const std::string wav = read_file_raw(request->wav_path);
  ASSERT_GT(wav.size(), 44u + 2000u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Bytes 4 to 7 hold the size of the RIFF chunk, so the WAVE mark starts at 8.
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  EXPECT_FALSE(fs::exists(request->wav_path + ".txt"));
}

}  // namespace
