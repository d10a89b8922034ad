// The looping player with a stand-in player program (fake_player.sh) that
// logs every start and its arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/ambient_player.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// This path goes into the player variable, whose value is split at spaces, so the test folder's
// own path must hold none.
const std::string kScript = std::string(VD_TEST_DIR) + "/fake_player.sh";

struct Start {
  int pid = 0;
  std::vector<std::string> args;
};

// The starts the stand-in logged, in order.
std::vector<Start> read_log(const std::string& path) {
  // A "start" line opens an entry and the "arg" lines after it belong to that entry, so the order
  // of lines in the log carries the grouping.
  std::vector<Start> starts;
  std::istringstream in(read_file_raw(path));
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 can match at the very beginning alone, which makes it a prefix test:
    // "start 4711" passes and atoi then reads 4711 from the seventh character on.
    if (line.rfind("start ", 0) == 0) {
      starts.push_back({std::atoi(line.c_str() + 6), {}});
    } else if (line.rfind("arg ", 0) == 0 && !starts.empty()) {
      starts.back().args.push_back(line.substr(4));
    }
  }
  return starts;
}

// Alive and not a zombie.
bool running(int pid) {
  // For a process that is gone the file does not open, the text stays empty and the search below
  // finds no bracket, which gives false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name stands in brackets and may itself hold spaces or brackets, so the last ')' is
  // the one that ends it.
  const size_t close = text.rfind(')');
  // The state letter comes two characters after the bracket: in "12 (sh) S 1" the bracket is at 6
  // and the S at 8. A killed child that has not been reaped shows Z there and counts as ended.
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Polls every 20 ms on a steady clock, with the limit stretched by kTimeScale. The condition is
// tested before the time, so one that comes true during the last sleep still counts.
bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kTimeScale);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Sets the environment the player reads and puts it back afterwards.
class AmbientPlayerTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from `dir`, so it must stay declared after it. Each test gets a fresh fixture and with
  // it an empty log.
  std::string log = dir.file("log.txt");
  // getenv gives null for an unset variable, and a std::string must not be built from null. An
  // unset PATH therefore comes back as an empty one.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  void SetUp() override {
    setenv("VD_FAKE_PLAYER_LOG", log.c_str(), 1);
    unsetenv("VD_FAKE_PLAYER_MODE");
    unsetenv("VIZIVUDADER_SOUND_PLAYER");
  }
  // The environment belongs to the whole process, so a variable left set here would steer the
  // tests that run after this one.
  void TearDown() override {
    unsetenv("VIZIVUDADER_SOUND_PLAYER");
    unsetenv("VD_FAKE_PLAYER_MODE");
    unsetenv("VD_FAKE_PLAYER_LOG");
    setenv("PATH", saved_path.c_str(), 1);
  }
  // A folder holding copies of the stand-in under these names, alone on PATH.
  std::string path_with(const std::vector<std::string>& names) {
    const std::string bin = dir.file("bin");
    fs::create_directories(bin);
    // copy_file carries the permissions over too, so the copies stay executable. Names from an
    // earlier call in the same test remain in the folder.
    for (const std::string& n : names) fs::copy_file(kScript, bin + "/" + n, fs::copy_options::overwrite_existing);
    // The search has to get past a relative entry first. The folder stands before the system ones,
    // so a copy wins over an installed player of the same name while ordinary commands stay
    // reachable.
    setenv("PATH", ("relative:" + bin + ":/usr/bin:/bin").c_str(), 1);
    return bin;
  }
  size_t starts() { return read_log(log).size(); }
};

TEST_F(AmbientPlayerTest, TheCommandIsTheVariablesWordsOrTheFirstPlayerOnPath) {
  // The space and the apostrophe show that the file travels as one argument, with no splitting or
  // quoting.
  const std::string file = "/tmp/a b/it's.wav";
  setenv("VIZIVUDADER_SOUND_PLAYER", "prog  -x", 1);
  EXPECT_EQ(sound_loop_command(file), (std::vector<std::string>{"prog", "-x", file}));
  EXPECT_EQ(sound_loop_player_name(), "prog");
  setenv("VIZIVUDADER_SOUND_PLAYER", "  termux-media-player   play ", 1);
  EXPECT_EQ(sound_loop_command(file), (std::vector<std::string>{"termux-media-player", "play", file}));
  EXPECT_EQ(sound_loop_player_name(), "termux-media-player");
  // Blanks alone count as a set variable without words: the command is empty, unlike the empty
  // value below, which leads to the search on PATH.
  setenv("VIZIVUDADER_SOUND_PLAYER", "   ", 1);
  EXPECT_EQ(sound_loop_command(file), std::vector<std::string>{});

  // Unset or empty: pw-play before paplay before aplay, wherever they lie.
  setenv("VIZIVUDADER_SOUND_PLAYER", "", 1);
  const std::string bin = path_with({"aplay", "paplay", "pw-play"});
  // The command holds the full path that was found, while the player name is its last part.
  EXPECT_EQ(sound_loop_command(file), (std::vector<std::string>{bin + "/pw-play", file}));
  EXPECT_EQ(sound_loop_player_name(), "pw-play");
  fs::remove(bin + "/pw-play");
  EXPECT_EQ(sound_loop_player_name(), "paplay");
  fs::remove(bin + "/paplay");
  EXPECT_EQ(sound_loop_command(file), (std::vector<std::string>{bin + "/aplay", file}));
  fs::remove(bin + "/aplay");
  // With the system folders still on PATH, a player installed on the machine could be found here.
  setenv("PATH", bin.c_str(), 1);
  EXPECT_EQ(sound_loop_command(file), std::vector<std::string>{});
  EXPECT_EQ(sound_loop_player_name(), "");
}

TEST_F(AmbientPlayerTest, WithoutAPlayerNothingStartsAndStopReturnsAtOnce) {
  path_with({});
  setenv("PATH", dir.file("bin").c_str(), 1);
  AmbientPlayer p;
  const auto t0 = std::chrono::steady_clock::now();
  // Stopping a player that never played has no worker to wait for, hence the tight limit.
  sound_ambient_stop(p);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50 * kTimeScale));
  std::string error;
  EXPECT_FALSE(sound_ambient_play(p, dir.file("x.wav"), 40, "", &error));
  EXPECT_EQ(error, "No sound player was found on this computer (pw-play, paplay, aplay...).");
  EXPECT_FALSE(sound_ambient_is_playing(p));
  // Destroying a joinable std::thread ends the whole process, so a refused play must leave none
  // behind.
  EXPECT_FALSE(p.worker.joinable());
}

TEST_F(AmbientPlayerTest, TheProgramGetsItsOptionAndTheFileAndStopEndsIt) {
  setenv("VIZIVUDADER_SOUND_PLAYER", (kScript + "  -x").c_str(), 1);
  const std::string file = dir.file("it's here.wav");
  AmbientPlayer p;
  ASSERT_TRUE(sound_ambient_play(p, file, 40, ""));
  // Play can return before the script has written its log, so the start is waited for.
  ASSERT_TRUE(wait_until([&] { return starts() == 1; }, 5));
  const Start s = read_log(log)[0];
  EXPECT_EQ(s.args, (std::vector<std::string>{"-x", file}));  // with the program, three
  ASSERT_TRUE(wait_until([&] { return running(s.pid); }, 5));
  EXPECT_TRUE(sound_ambient_is_playing(p));
  EXPECT_EQ(p.file, file);

  sound_ambient_stop(p);
  // Checked without waiting: by the time stop returns, the program must already have ended.
  EXPECT_FALSE(running(s.pid));
  EXPECT_FALSE(sound_ambient_is_playing(p));
  EXPECT_EQ(p.pid, 0);
  EXPECT_EQ(p.file, file);  // kept
  EXPECT_EQ(starts(), 1u);
}

TEST_F(AmbientPlayerTest, APlayerThatExitsAtOnceIsStartedThreeTimesThenGivenUp) {
  setenv("VIZIVUDADER_SOUND_PLAYER", kScript.c_str(), 1);
  setenv("VD_FAKE_PLAYER_MODE", "exit", 1);
  AmbientPlayer p;
  ASSERT_TRUE(sound_ambient_play(p, dir.file("x.wav"), 40, ""));
  ASSERT_TRUE(wait_until([&] { return !sound_ambient_is_playing(p); }, 5));
  // Leaves time for a fourth start to show up in the log, which the count alone would miss.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(starts(), 3u);
  EXPECT_FALSE(sound_ambient_is_playing(p));
  // A thread that has finished by itself stays joinable until it is joined, so stop still has work
  // to do after the player has given up.
  sound_ambient_stop(p);
  EXPECT_FALSE(p.worker.joinable());
}

TEST_F(AmbientPlayerTest, APlayerThatEndsAfterAWhileIsStartedAgainAndAgain) {
  setenv("VIZIVUDADER_SOUND_PLAYER", kScript.c_str(), 1);
  setenv("VD_FAKE_PLAYER_MODE", "short", 1);
  AmbientPlayer p;
  ASSERT_TRUE(sound_ambient_play(p, dir.file("x.wav"), 40, ""));
  // Five starts are more than the three allowed to a player that exits at once, so a run of some
  // length must not count towards that limit.
  ASSERT_TRUE(wait_until([&] { return starts() >= 5; }, 10));
  EXPECT_TRUE(sound_ambient_is_playing(p));
  sound_ambient_stop(p);
  const size_t after_stop = starts();
  // A restart that was already under way when stop was called would appear during this pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(starts(), after_stop);
  for (const Start& s : read_log(log)) EXPECT_FALSE(running(s.pid));
}

TEST_F(AmbientPlayerTest, TwoPlaysLeaveOneProgramRunning) {
  setenv("VIZIVUDADER_SOUND_PLAYER", kScript.c_str(), 1);
  // Held by pointer because destroy takes the owner itself and leaves it null.
  auto p = std::make_unique<AmbientPlayer>();
  ASSERT_TRUE(sound_ambient_play(*p, dir.file("a.wav"), 40, ""));
  ASSERT_TRUE(wait_until([&] { return starts() == 1; }, 5));
  ASSERT_TRUE(sound_ambient_play(*p, dir.file("b.wav"), 40, ""));
  ASSERT_TRUE(wait_until([&] { return starts() == 2; }, 5));
  const std::vector<Start> s = read_log(log);
  EXPECT_EQ(s[1].args, std::vector<std::string>{dir.file("b.wav")});
  // The second play must end the first program, or two sounds would run over each other.
  EXPECT_FALSE(running(s[0].pid));
  ASSERT_TRUE(wait_until([&] { return running(s[1].pid); }, 5));
  EXPECT_TRUE(sound_ambient_is_playing(*p));

  sound_ambient_destroy(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(running(s[1].pid));
  EXPECT_EQ(starts(), 2u);
}

TEST_F(AmbientPlayerTest, TermuxIsStartedAgainAfterEachLoopAndToldToStop) {
  // The Termux player hands the file over and returns at once: it is not
  // watched but started again once the file's length has passed.
  path_with({"termux-media-player"});
  setenv("VIZIVUDADER_SOUND_PLAYER", "termux-media-player play", 1);
  // The same instant exit makes an ordinary player give up after three starts; here a fourth is
  // expected.
  setenv("VD_FAKE_PLAYER_MODE", "exit", 1);
  AmbientPlayer p;
  const std::string file = dir.file("x.wav");
  // The file counts as 0.3 s long, so the fourth start is due after about 0.9 s.
  ASSERT_TRUE(sound_ambient_play(p, file, 0.3, ""));
  ASSERT_TRUE(wait_until([&] { return starts() >= 4; }, 10));
  EXPECT_TRUE(sound_ambient_is_playing(p));
  sound_ambient_stop(p);
  const std::vector<Start> s = read_log(log);
  // Leaves out the last entry, which is the call made by stop. Writing i + 1 on the left avoids
  // the wrap of size() - 1 on an empty log.
  for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_EQ(s[i].args, (std::vector<std::string>{"play", file}));
  EXPECT_EQ(s.back().args, std::vector<std::string>{"stop"});
  EXPECT_FALSE(sound_ambient_is_playing(p));
}

TEST_F(AmbientPlayerTest, APlatformPlayerTakesOverWhenInUse) {
  AmbientPlatform& platform = sound_ambient_platform();
  std::vector<std::string> calls;
  bool accept = true;
  // The callbacks hold references to locals of this test, while the platform object outlives it,
  // so they are cleared at the end.
  platform.play = [&](const std::string& path, const std::string& title, std::string*) {
    calls.push_back("play " + path + " " + title);
    return accept;
  };
  platform.stop = [&] { calls.push_back("stop"); };
  platform.in_use = true;
  AmbientPlayer p;
  EXPECT_TRUE(sound_ambient_play(p, "a.wav", 40, ""));
  EXPECT_TRUE(sound_ambient_is_playing(p));
  // The flag is consumed by the query: is_playing answers false once and lowers it again, ready
  // for the next play.
  platform.ended = true;
  EXPECT_FALSE(sound_ambient_is_playing(p));
  EXPECT_FALSE(platform.ended);
  accept = false;
  EXPECT_FALSE(sound_ambient_play(p, "b.wav", 40, "Rain"));
  // A refused play also clears the name of the file played before it.
  EXPECT_EQ(p.file, "");
  accept = true;
  EXPECT_TRUE(sound_ambient_play(p, "c.wav", 40, ""));
  sound_ambient_stop(p);
  sound_ambient_stop(p);
  // An empty title becomes "Focus sound". Neither the ended sound nor the refused one leads to a
  // stop, and the second stop in a row is not passed on.
  EXPECT_EQ(calls, (std::vector<std::string>{"play a.wav Focus sound", "play b.wav Rain", "play c.wav Focus sound", "stop"}));
  platform.in_use = false;
  platform.play = nullptr;
  platform.stop = nullptr;
  EXPECT_EQ(starts(), 0u);
}

}  // namespace
