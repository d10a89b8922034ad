// The one sound player over miniaudio's null output, which takes samples in
// real time like a sound card.
#include "sound/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sound/wav.h"
#include "support/test_support.h"
#include "tone.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the shared player through loading, seeking, speed changes, its end and stopping, then
// through the platform slots that can replace it, and last through the background status. Sound
// plays and stretches on other threads, so tests poll with this helper every 2 ms instead of
// expecting a result at once, and kTimeScale lengthens its limit. Positions and durations in ms
// refer to the source file, while play_length() and play_position() count samples of the buffer
// made for the current speed. All tests share one player, so the fixture resets it around each
// one.
bool wait_for(const std::function<bool()>& done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds * kTimeScale);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A new speed is prepared in the background, so the play buffer has its new length only after this
// returns true. It gives up after 20 scaled seconds.
bool stretched() {
  return wait_for([] { return !sound_speed_pending(); }, 20);
}

// The lock is needed because playback and a finished stretch can change these fields from another
// thread. The length is in samples at the current speed: ten seconds at 24000 are 240000 samples
// at speed 1 and 120000 at speed 2.
size_t play_length() {
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  return p.play.size();
}

// Counts samples in the play buffer, not ms, and so depends on the speed too.
uint64_t play_position() {
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  return p.position;
}

class SoundPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
    // The slots are emptied before the stop, so that the stop acts on the built-in player alone.
    sound_platform_hooks() = {};
    sound_stop();
    sound_set_speed(1.0f);
    // The speed outlives a stop, so it is put back to 1 here, and a test begins only once no
    // stretch is pending.
    ASSERT_TRUE(stretched());
  }
  void TearDown() override {
    // This must come before sound_stop(). The slots set in FilledSlotsTakeThePlayerOver refer to a
    // local of the test body, which is gone by now, and the stop would call one of them.
    sound_platform_hooks() = {};
    sound_stop();
  }
  std::string wav(const std::string& name, const std::vector<int16_t>& samples, int rate = 24000) {
    const std::string path = dir_.file(name);
    write_file_raw(path, tts_wav_bytes(samples, rate));
    return path;
  }
  // Loading doesn't start playback; tests call sound_resume() for that. A failed load is reported
  // here but the test goes on, since a helper that returns a value can't use ASSERT.
  std::string load(const std::string& name, double seconds) {
    const std::string path = wav(name, sine(440, seconds, 24000));
    std::string error;
    EXPECT_TRUE(sound_play_file(path, "Test", &error)) << error;
    return path;
  }
  TempDir dir_;
};

TEST_F(SoundPlayerTest, TenSecondsAtSpeedTwo) {
  // A speed set before loading applies to the load itself, so the buffer is already halved when
  // sound_play_file() returns and no wait is needed.
  sound_set_speed(2.0f);
  const std::string path = load("ten.wav", 10);
  EXPECT_TRUE(sound_has_file());
  EXPECT_EQ(sound_current_file(), path);
  EXPECT_FALSE(sound_is_playing());
  EXPECT_EQ(play_length(), 120000u);
  EXPECT_EQ(sound_duration_ms(), 10000);
  sound_seek_ms(5000);
  // Five seconds of source are 120000 samples, which at speed 2 are 60000 in the play buffer.
  EXPECT_EQ(play_position(), 60000u);
  EXPECT_EQ(sound_position_ms(), 5000);
}

TEST_F(SoundPlayerTest, SpeedsAreClampedAndKeepTheMoment) {
  load("ten.wav", 10);
  struct Row {
    float asked, kept;
    size_t length;
  };
  // Speeds are held between 0.5 and 2.5, and the length is 240000 divided by the speed kept, such
  // as 96000 at 2.5. The first row keeps 1.005 as the speed but leaves the length unchanged.
  for (const Row& r : {Row{1.005f, 1.005f, 240000}, Row{0.3f, 0.5f, 480000}, Row{3.0f, 2.5f, 96000},
                       Row{2.0f, 2.0f, 120000}, Row{1.0f, 1.0f, 240000}}) {
    SCOPED_TRACE(r.asked);
    // A moment of odd ms reads back the same after the change (a transcript
    // line starting there stays the current one).
    sound_seek_ms(3173);
    sound_set_speed(r.asked);
    ASSERT_TRUE(stretched());
    EXPECT_EQ(sound_speed(), r.kept);
    EXPECT_EQ(play_length(), r.length);
    EXPECT_EQ(sound_position_ms(), 3173);
    EXPECT_EQ(sound_duration_ms(), 10000);
  }
  // Within 0.01 of 1 the source plays unchanged.
  sound_set_speed(1.005f);
  ASSERT_TRUE(stretched());
  SoundPlayer& p = sound_player();
  // Don't call play_length() or the sound functions while holding this: play_length() takes the
  // same mutex, which can't be locked twice by one thread.
  std::lock_guard<std::mutex> hold(p.lock);
  EXPECT_EQ(p.play, *p.source);
}

TEST_F(SoundPlayerTest, SeeksAreClamped) {
  load("ten.wav", 10);
  sound_seek_ms(-5);
  EXPECT_EQ(play_position(), 0u);
  EXPECT_EQ(sound_position_ms(), 0);
  // A time past the end lands exactly on the end of the buffer, and one before the start on 0.
  sound_seek_ms(999999);
  EXPECT_EQ(play_position(), play_length());
  EXPECT_EQ(sound_position_ms(), 10000);
  // At the end, resuming starts again.
  sound_resume();
  EXPECT_TRUE(sound_is_playing());
  // The position is only checked to be small, since the output has begun taking samples by the
  // time it is read.
  EXPECT_LT(sound_position_ms(), 1000);
}

TEST_F(SoundPlayerTest, TheEndSetsFinishedAndResumeRestarts) {
  load("short.wav", 0.25);
  EXPECT_FALSE(sound_finished());
  sound_resume();
  EXPECT_TRUE(sound_is_playing());
  ASSERT_TRUE(wait_for(sound_finished, 5));
  EXPECT_FALSE(sound_is_playing());
  // Reaching the end stops playback but leaves the position there, which is how the next resume
  // knows to start over.
  EXPECT_EQ(play_position(), play_length());
  sound_resume();
  EXPECT_FALSE(sound_finished());
  EXPECT_TRUE(sound_is_playing());
  EXPECT_LT(play_position(), play_length());
  sound_toggle();
  EXPECT_FALSE(sound_is_playing());
}

TEST_F(SoundPlayerTest, StopEmptiesThePlayer) {
  load("ten.wav", 10);
  sound_seek_ms(4000);
  sound_stop();
  EXPECT_FALSE(sound_has_file());
  EXPECT_EQ(sound_current_file(), "");
  EXPECT_EQ(sound_duration_ms(), 0);
  EXPECT_EQ(play_length(), 0u);
  // With nothing loaded, resume does nothing and the player doesn't claim to be playing.
  sound_resume();
  EXPECT_FALSE(sound_is_playing());
}

TEST_F(SoundPlayerTest, AFileThatCantBeReadLeavesWhatWasLoaded) {
  const std::string path = load("ten.wav", 10);
  sound_seek_ms(2000);
  const std::string not_wav = dir_.file("notes.wav");
  write_file_raw(not_wav, "just some text, long enough to look at");
  std::string eight_bit = tts_wav_bytes({1, 2, 3, 4}, 8000);
  // Byte 34 of the plain WAV header holds the bits per sample. Setting it to 8 gives a well-formed
  // header for a sample size the player doesn't take.
  eight_bit[34] = 8;  // bits per sample
  write_file_raw(dir_.file("eight.wav"), eight_bit);
  // The last entry is a folder, which can exist and still not be read as a file. All four give the
  // same message.
  for (const std::string& bad : {dir_.file("missing.wav"), not_wav, dir_.file("eight.wav"), dir_.path()}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(sound_play_file(bad, "Test", &error));
    EXPECT_EQ(error, "Couldn't read the sound file.");
    // The error pointer may be null when the caller doesn't want the message.
    EXPECT_FALSE(sound_play_file(bad, "Test", nullptr));
    // File, duration and position must all survive, so a new file has to be read in full before
    // the loaded one is replaced.
    EXPECT_EQ(sound_current_file(), path);
    EXPECT_EQ(sound_duration_ms(), 10000);
    EXPECT_EQ(sound_position_ms(), 2000);
  }
}

TEST_F(SoundPlayerTest, ASpeedChangeNeverStopsTheSoundNorWaits) {
  // Twenty minutes: stretching them to half speed takes a good part of a second.
  const std::string path = wav("long.wav", std::vector<int16_t>(24000 * 60 * 20, 1000));
  ASSERT_TRUE(sound_play_file(path, "Long", nullptr));
  sound_resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int32_t before = sound_position_ms();
  const auto asked = Clock::now();
  // The call must return quickly, because the stretching is done elsewhere. The new speed is
  // reported at once, while the old buffer keeps playing.
  sound_set_speed(0.5f);
  const double call_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  EXPECT_LT(call_ms, 16.0 * kTimeScale);
  EXPECT_TRUE(sound_speed_pending());
  EXPECT_EQ(sound_speed(), 0.5f);
  // Asking again for the same speed doesn't start over.
  sound_set_speed(0.5f);
  EXPECT_TRUE(sound_is_playing());
  ASSERT_TRUE(stretched());
  const double waited_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  const int32_t after = sound_position_ms();
  // The old buffer played on at its speed while the new one was made, and the
  // new one took over at the same moment of the source.
  EXPECT_GE(after - before, waited_ms * 0.5 - 60);
  // How much source was played depends on when the switch came. At full speed throughout it is the
  // whole wait and at half speed half of it, each with 60 ms to spare: a wait of 800 ms allows 340
  // to 860.
  EXPECT_LE(after - before, waited_ms + 60);
  // At half speed each source sample needs two, so 28,800,000 become 57,600,000.
  EXPECT_EQ(play_length(), 24000u * 60 * 20 * 2);
  EXPECT_TRUE(sound_is_playing());
}

TEST_F(SoundPlayerTest, ALoadOrStopDropsAStretchUnderWay) {
  const std::string long_path = wav("long.wav", std::vector<int16_t>(24000 * 60 * 5, 1000));
  const std::string short_path = wav("short.wav", sine(440, 1, 24000));
  ASSERT_TRUE(sound_play_file(long_path, "Long", nullptr));
  sound_set_speed(0.5f);
  // The load comes while the five-minute file is still being stretched. The short file is
  // stretched to 48000 samples within the call, at the speed of 0.5 already set, so nothing is
  // pending afterwards.
  ASSERT_TRUE(sound_play_file(short_path, "Short", nullptr));
  EXPECT_FALSE(sound_speed_pending());
  EXPECT_EQ(play_length(), 48000u);
  // Gives the abandoned stretch time to finish. If its result were still accepted, the long buffer
  // would replace the short one and the length would change.
  std::this_thread::sleep_for(std::chrono::milliseconds(300 * kTimeScale));
  EXPECT_EQ(play_length(), 48000u);

  ASSERT_TRUE(sound_play_file(long_path, "Long", nullptr));
  // The speed was still 0.5 from above, so this starts a new stretch for the stop to cancel.
  sound_set_speed(2.0f);
  sound_stop();
  EXPECT_FALSE(sound_speed_pending());
  std::this_thread::sleep_for(std::chrono::milliseconds(300 * kTimeScale));
  EXPECT_EQ(play_length(), 0u);
  EXPECT_EQ(sound_duration_ms(), 0);
}

TEST_F(SoundPlayerTest, StereoPlaysAsTheAverageOfItsChannels) {
  std::string bytes = tts_wav_bytes({100, 300, -5, 2}, 12000);  // two frames once read as stereo
  // Byte 22 of the header is the channel count. Only this is changed, so the same four samples are
  // read as the pairs 100, 300 and -5, 2.
  bytes[22] = 2;                                                 // channels
  write_file_raw(dir_.file("stereo.wav"), bytes);
  ASSERT_TRUE(sound_play_file(dir_.file("stereo.wav"), "Stereo", nullptr));
  SoundPlayer& p = sound_player();
  std::lock_guard<std::mutex> hold(p.lock);
  // The averages are 200 and -1.5, and the second is cut toward zero to -1.
  EXPECT_EQ(p.play, (std::vector<int16_t>{200, -1}));
  EXPECT_EQ(p.sample_rate, 12000);
}

// Commands sent to the slots are logged in calls in order, and the other fields are the answers
// the slots give back, which the test changes as it goes.
struct HookCalls {
  std::vector<std::string> calls;
  bool play_ok = true, playing = false;
  int32_t position = 0, duration = 0;
};

TEST_F(SoundPlayerTest, FilledSlotsTakeThePlayerOver) {
  HookCalls h;
  SoundPlatformHooks& hooks = sound_platform_hooks();
  hooks.play = [&](const std::string& path, const std::string& title) {
    h.calls.push_back("play " + title);
    return h.play_ok;
  };
  hooks.resume = [&] { h.calls.push_back("resume"); };
  hooks.pause = [&] { h.calls.push_back("pause"); };
  hooks.stop = [&] { h.calls.push_back("stop"); };
  hooks.seek = [&](int32_t ms) { h.calls.push_back("seek " + std::to_string(ms)); };
  hooks.position = [&] { return h.position; };
  hooks.duration = [&] { return h.duration; };
  hooks.is_playing = [&] { return h.playing; };
  hooks.set_speed = [&](float s) { h.calls.push_back("speed " + std::to_string(s)); };

  // Nothing loaded: the slots aren't asked.
  h.position = 500;
  h.duration = 1000;
  h.playing = true;
  EXPECT_EQ(sound_position_ms(), 0);
  EXPECT_EQ(sound_duration_ms(), 0);
  EXPECT_FALSE(sound_is_playing());
  EXPECT_FALSE(sound_finished());

  std::string error;
  // A slot that refuses the sound leaves the player with no file. Its message differs from the one
  // for an unreadable file, as the slot and not the WAV reader decides here, and the path needn't
  // exist.
  h.play_ok = false;
  EXPECT_FALSE(sound_play_file("/nowhere.wav", "Read aloud", &error));
  EXPECT_EQ(error, "Couldn't play that sound.");
  EXPECT_FALSE(sound_has_file());
  h.play_ok = true;
  // The slot gets the clamped speed even with nothing loaded.
  sound_set_speed(3.0f);
  EXPECT_EQ(sound_speed(), 2.5f);
  EXPECT_TRUE(sound_play_file("/nowhere.wav", "Read aloud", &error));
  EXPECT_EQ(sound_current_file(), "/nowhere.wav");
  EXPECT_EQ(sound_position_ms(), 500);
  EXPECT_EQ(sound_duration_ms(), 1000);
  sound_seek_ms(-5);
  sound_seek_ms(4000);
  sound_toggle();  // playing: pauses
  h.playing = false;
  sound_toggle();
  sound_pause();
  sound_resume();
  // The log shows the order of calls. The refused play sends no speed after it, while the accepted
  // one is followed by the current speed again. The seeks arrive already clamped to 0 and to the
  // slot's duration of 1000, and the two toggles become pause and then resume, following what the
  // is_playing slot answers.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"play Read aloud", "speed 2.500000", "play Read aloud",
                                                "speed 2.500000", "seek 0", "seek 1000", "pause", "resume", "pause",
                                                "resume"}));

  // Finished by the slots: not playing, and within 300 ms of the end.
  struct Row {
    bool playing;
    int32_t position, duration;
    bool finished;
  };
  // With a duration of 1000, position 700 is just within the last 300 ms and 699 is not. A
  // duration of 0 or -1 never counts as finished, although 0 and 5 would pass the same
  // subtraction.
  for (const Row& r : {Row{false, 700, 1000, true}, Row{false, 699, 1000, false}, Row{true, 1000, 1000, false},
                       Row{false, 0, 0, false}, Row{false, 5, -1, false}}) {
    h.playing = r.playing;
    h.position = r.position;
    h.duration = r.duration;
    EXPECT_EQ(sound_finished(), r.finished) << r.position << "/" << r.duration;
  }

  // Stop tells the slot and empties the player all the same.
  h.calls.clear();
  sound_stop();
  EXPECT_EQ(h.calls, (std::vector<std::string>{"stop"}));
  EXPECT_FALSE(sound_has_file());
}

// The first two checks expect the starting state, so nothing earlier in the same process may have
// set a status.
TEST(BackgroundStatus, StatusAndNotice) {
  EXPECT_EQ(background_status_read().progress, -1);
  EXPECT_FALSE(background_status_read().active);
  background_status_set("Writing the script", 40);
  BackgroundStatus s = background_status_read();
  EXPECT_EQ(s.text, "Writing the script");
  EXPECT_EQ(s.progress, 40);
  EXPECT_TRUE(s.active);
  // An empty text is what ends the active state.
  background_status_set("", -1);
  EXPECT_FALSE(background_status_read().active);
  // The notice has its own fields and can be set while no job is active.
  background_notice_set("Ready to listen", "Cell biology");
  s = background_status_read();
  EXPECT_EQ(s.notice_title, "Ready to listen");
  EXPECT_EQ(s.notice_text, "Cell biology");
}

}  // namespace
