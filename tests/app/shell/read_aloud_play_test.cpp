// Read aloud in the shell: the selection's button starts it, and a frame
// takes the finished request to play it or to show its error.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/read_aloud_play.h"
#include "sound/read_aloud.h"
#include "support/test_support.h"
#include "ui/layout.h"
#include "ui/rtl_select.h"

namespace fs = std::filesystem;

namespace {

// Polls the flag every 2 ms, since the voice finishes outside the test's control. Gives up after
// 60 seconds times kTimeScale and returns false, so a request that hangs fails its test instead of
// blocking the run.
bool wait_done(const ReadAloudRequest& r) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60 * kTimeScale);
  while (!r.done.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A voice that answers at once with the given result.
ReadAloudVoice answering(bool ok, std::string error = "") {
  // Both values are captured by copy, because the voice can be called after answering() has
  // returned.
  return [ok, error](const std::string&, int, const std::string&, const std::string&, std::string& error_out) {
    error_out = error;
    return ok;
  };
}

// A fake player that notes the paths it is given and answers with a preset result. The function
// from play() holds a pointer to this object, so the object must outlive it.
struct Played {
  std::vector<std::string> paths;
  bool ok = true;
  std::string error;
  ReadAloudPlay play() {
    return [this](App&, const std::string& path, std::string& error_out) {
      // Noted before the result is returned, so a refused file still counts as an attempt to play.
      paths.push_back(path);
      error_out = error;
      return ok;
    };
  }
};

class ReadAloudShell : public ::testing::Test {
 protected:
  void SetUp() override { app.data_dir = dir.path(); }
  // The current request lives outside the fixture, so one left over would show up in the next
  // test. It is waited for before it is taken, and this runs before the temp folder is removed, so
  // a voice still at work keeps its folder.
  void TearDown() override {
    if (auto r = read_aloud_current()) {
      wait_done(*r);
      read_aloud_take_finished();
    }
  }
  std::vector<std::string> toasts(bool error) const {
    std::vector<std::string> out;
    for (const Toast& t : app.toasts.items)
      if (t.error == error) out.push_back(t.text);
    return out;
  }
  std::string wav_path() const { return dir.path() + "/audio/read-aloud.wav"; }

  TempDir dir;
  App app;
};

using Texts = std::vector<std::string>;

TEST_F(ReadAloudShell, TakingAFinishedRequestPlaysItOrShowsItsError) {
  // One row pairs what the voice answers with what the player answers. When spoken is false,
  // played has no effect, because the player must not be called at all.
  struct Case {
    const char* name;
    bool spoken;
    std::string voice_error;
    bool played;
    std::string player_error;
    Texts errors;
  };
  const Case cases[] = {
      {"plays", true, "", true, "", {}},
      {"player refuses", true, "", false, "Couldn't read the sound file.", {"Couldn't read the sound file."}},
      {"player refuses silently", true, "", false, "", {"The phone's voice couldn't read that."}},
      {"voice failed", false, "The computer's voice couldn't read that.", true, "",
       {"The computer's voice couldn't read that."}},
      {"voice failed silently", false, "", true, "", {"The phone's voice couldn't read that."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one App, so toasts from the row before would be counted again.
    app.toasts.items.clear();
    Played player;
    player.ok = c.played;
    player.error = c.player_error;
    auto request = read_aloud_begin(app.data_dir, "Read me", answering(c.spoken, c.voice_error));
    // The take leaves an unfinished request in its slot, so without this wait the checks below
    // would depend on timing.
    ASSERT_TRUE(wait_done(*request));
    app_take_read_aloud(app, player.play());
    EXPECT_EQ(read_aloud_current(), nullptr);
    // The player gets the file when the voice succeeded, even if it then refuses it. A failed
    // voice must not reach the player.
    EXPECT_EQ(player.paths, c.spoken ? Texts{wav_path()} : Texts{});
    EXPECT_EQ(toasts(true), c.errors);
    app_take_read_aloud(app, player.play());  // taken once only
    EXPECT_EQ(player.paths.size(), c.spoken ? 1u : 0u);
  }
}

TEST_F(ReadAloudShell, OnlyTheNewestRequestPlays) {
  std::mutex m;
  // Locked before the request begins, so the first voice blocks on its lock_guard until the unlock
  // further down, however the threads are scheduled.
  m.lock();  // holds the first request's voice
  auto held = [&m](const std::string&, int, const std::string&, const std::string&, std::string&) {
    std::lock_guard<std::mutex> lock(m);
    return true;
  };
  Played player;
  auto first = read_aloud_begin(app.data_dir, "first", held);
  app_take_read_aloud(app, player.play());  // not done: stays
  EXPECT_EQ(read_aloud_current(), first);

  // Takes over the slot while the first voice is still blocked. The handle in first is what lets
  // the test wait for the replaced request later.
  auto second = read_aloud_begin(app.data_dir, "second", answering(true));
  ASSERT_TRUE(wait_done(*second));
  app_take_read_aloud(app, player.play());
  EXPECT_EQ(player.paths.size(), 1u);

  // Lets the replaced request finish late, when the newer one has already been played and taken.
  // The next take must find nothing to play.
  m.unlock();
  ASSERT_TRUE(wait_done(*first));
  app_take_read_aloud(app, player.play());
  EXPECT_EQ(player.paths.size(), 1u);  // the replaced one never plays
  EXPECT_TRUE(app.toasts.items.empty());
}

// With the device's own voice: the information toast at once, and the WAV
// file for the frame to play.
TEST_F(ReadAloudShell, StartSpeaksIntoTheDataFolder) {
  read_aloud_start(app, "Cells are the units of life.");
  EXPECT_EQ(toasts(false), Texts{"Reading it aloud..."});
  EXPECT_TRUE(toasts(true).empty());
  auto request = read_aloud_current();
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(wait_done(*request));
  ASSERT_TRUE(request->ok) << request->error;
  EXPECT_TRUE(app_is_busy(app));  // until a frame takes it
  Played player;
  app_take_read_aloud(app, player.play());
  EXPECT_EQ(player.paths, Texts{wav_path()});
  // A plain WAV header is 44 bytes, so a larger file holds sound data as well.
  EXPECT_GT(fs::file_size(wav_path()), 44u);
}

// The start-up fills the selection's "Read aloud" button; each frame takes
// a finished request out of the slot.
class ReadAloudStarted : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    // With trickling on, ImGui may spread queued mouse events over several frames. Off, the events
    // queued before a frame are applied in that frame, which click() counts on.
    io.ConfigInputTrickleEventQueue = false;
    setenv("VIZIVUDADER_DATA_DIR", root.file("data").c_str(), 1);
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);  // the frame plays what it takes
  }
  // The request is finished and taken first, while the data folder still exists. The button's
  // action is also held outside the fixture, so it is cleared before the next test.
  void TearDown() override {
    if (auto r = read_aloud_current()) {
      wait_done(*r);
      read_aloud_take_finished();
    }
    rtl_set_read_aloud_action(nullptr);
    unsetenv("VIZIVUDADER_DATA_DIR");
    ImGui::DestroyContext();
  }
  // A frame that draws one selectable run and the selection overlay.
  void selection_frame() {
    // The order matters: the capture is reset, the window adds its run, and the selection then
    // works on what this frame captured, before Render closes the frame.
    rtl_capture_frame_begin();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBringToFrontOnFocus);
    rtl_capture_add(ImGui::GetWindowDrawList(), ImVec4(100, 300, 180, 316), "Osmosis");
    ImGui::End();
    rtl_text_selection(false);
    ImGui::Render();
  }
  // Move, press and release get a frame each, so ImGui knows what is under the mouse before the
  // press and sees the button held before it is let go.
  void click(int button, ImVec2 p) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(p.x, p.y);
    selection_frame();
    io.AddMouseButtonEvent(button, true);
    selection_frame();
    io.AddMouseButtonEvent(button, false);
    selection_frame();
  }
  void app_frame_once(App& app) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    app_frame(app, 1.0);
    ImGui::Render();
  }
  TempDir root;
  TempDir program;
};

TEST_F(ReadAloudStarted, TheSelectionsButtonReadsAndAFrameTakesTheResult) {
  App app;
  ASSERT_TRUE(app_start(app, program.path()));
  app_wait_until_loaded(app);
  // Start-up may leave toasts of its own. Clearing them makes the count of one below stand for the
  // button's toast.
  app.toasts.items.clear();

  click(1, ImVec2(120, 308));  // selects the run
  ASSERT_TRUE(rtl_selection_active());
  // The bar is found by its window name, and the click is worked out from its right edge. With the
  // bar at x 100, 300 wide and a padding of 8, the click lands at 100 + 300 - 8 - 6 = 386, just
  // inside the last button.
  ImGuiWindow* bar = ImGui::FindWindowByName("##textsel_bar");
  ASSERT_NE(bar, nullptr);
  // "Read aloud" is the bar's last button.
  click(0, ImVec2(bar->Pos.x + bar->Size.x - ImGui::GetStyle().WindowPadding.x - 6, bar->DC.CursorStartPos.y + 4));
  ASSERT_EQ(app.toasts.items.size(), 1u);
  EXPECT_EQ(app.toasts.items[0].text, "Reading it aloud...");
  auto request = read_aloud_current();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->wav_path, app.data_dir + "/audio/read-aloud.wav");
  ASSERT_TRUE(wait_done(*request));
  EXPECT_TRUE(request->ok) << request->error;

  // One ordinary app frame is enough to empty the slot, with no direct call to the take function.
  app_frame_once(app);
  EXPECT_EQ(read_aloud_current(), nullptr);
  app_shutdown(app);
}

}  // namespace
