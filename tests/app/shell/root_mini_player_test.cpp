// The root's strip for the mini player: shown under the current screen while
// an overview's sound is in the player, with the content made shorter by
// the strip, and gone on the Listen player page and for other sounds.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "app/shell/screens.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/wav.h"
#include "support/test_support.h"
#include "ui/theme.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef";

// The child window of the root whose name holds `name`, when it was drawn in
// the last frame.
ImGuiWindow* drawn_child(const char* name) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    const std::string n = w->Name;
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->WasActive && n.rfind("##root/", 0) == 0 &&
        n.find(name) != std::string::npos)
      return w;
  }
  return nullptr;
}

class RootMiniPlayerTest : public testing::Test {
 protected:
  TempDir dir_;

  void SetUp() override {
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
    sound_platform_hooks() = {};
    sound_stop();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 1.0f / 60;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  }
  void TearDown() override {
    sound_stop();
    ImGui::DestroyContext();
  }
  void draw(App& app) {
    for (int i = 0; i < 2; ++i) {
      ImGui::NewFrame();
      app_draw_root(app, 0);
      ImGui::Render();
    }
  }
};

TEST_F(RootMiniPlayerTest, AStripUnderTheContentWhileTheOverviewIsLoaded) {
  App app;
  app.read_only = true;
  app.data_dir = dir_.path();
  app.settings.welcome_done = true;
  app.settings.setup_done = true;
  app_register_screens(app);
  ListenState& ls = app_find_screen<ListenScreen>(app).state;
  std::filesystem::create_directories(dir_.file("audio"));
  write_file_raw(listen_audio_path(app.data_dir, kId), tts_wav_bytes(std::vector<int16_t>(8000 * 10, 100), 8000));
  json r = {{"id", kId}, {"title", "Cell division"}, {"status", "ready"}, {"duration_ms", 10000}};
  store_put(app.store, "audio", r);

  draw(app);
  ASSERT_NE(drawn_child("content"), nullptr);
  const float full = drawn_child("content")->Size.y;
  EXPECT_EQ(drawn_child("miniplayer"), nullptr);

  ASSERT_TRUE(listen_load_into_player(ls, app, kId));
  draw(app);
  ImGuiWindow* mini = drawn_child("miniplayer");
  ASSERT_NE(mini, nullptr);
  const float em = ImGui::GetStyle().FontSizeBase, bar = 3.4f * em;
  // Sizes are whole pixels.
  EXPECT_NEAR(mini->Size.y, bar, 1.0f);
  EXPECT_NEAR(drawn_child("content")->Size.y, full - bar - ImGui::GetStyle().ItemSpacing.y, 1.0f);
  EXPECT_NEAR(mini->Pos.y, drawn_child("content")->Pos.y + drawn_child("content")->Size.y +
                               ImGui::GetStyle().ItemSpacing.y, 1.0f);

  // The player page has its own controls.
  app_open_screen(app, "listen");
  ls.page = 3;
  ls.shown = kId;
  draw(app);
  EXPECT_EQ(drawn_child("miniplayer"), nullptr);
  EXPECT_NEAR(drawn_child("content")->Size.y, full, 1.0f);

  // Read aloud in the player: no bar passing it off as the overview.
  ls.page = 0;
  const std::string other = dir_.file("read-aloud.wav");
  write_file_raw(other, tts_wav_bytes(std::vector<int16_t>(8000 * 3, 100), 8000));
  ASSERT_TRUE(sound_play_file(other, "Read aloud"));
  draw(app);
  EXPECT_EQ(drawn_child("miniplayer"), nullptr);
}

}  // namespace
