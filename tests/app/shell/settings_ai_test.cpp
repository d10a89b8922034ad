// Page 9's AI part drawn headless: the size rule, the on-device section in
// each state of a model (from a made-up view, or from a small catalogue and
// models folder of the test's own), and the choice it saves.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/local/local_ai.h"
#include "app/app.h"
#include "app/shell/settings_screen.h"
#include "core/files.h"
#include "core/json_util.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/translate.h"

namespace {

std::vector<std::string> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// Two small models, "alpha" (5 + 3 bytes, reads pictures) and "beta" (4
// bytes), in a catalogue file read on first use of the catalogue.
TempDir& catalogue_dir() {
  static TempDir dir;
  return dir;
}

json catalogue_entry(const char* id, const char* name, const char* file, int size, const char* projector,
                     int projector_size) {
  return {{"id", id},
          {"name", name},
          {"description", "A test model."},
          {"licence", "Test licence."},
          {"model_file", file},
          {"model_url", "http://127.0.0.1:1/none"},
          {"model_sha256", std::string(64, '0')},
          {"model_size", size},
          {"projector_file", projector},
          {"projector_url", projector[0] ? "http://127.0.0.1:1/none" : ""},
          {"projector_sha256", projector[0] ? std::string(64, '0') : ""},
          {"projector_size", projector_size},
          {"context_length", 4096}};
}

class SettingsAiTest : public ScreenFixture<int> {
 protected:
  SettingsScreen screen_;
  TempDir data_;

  static void SetUpTestSuite() {
    const json list = json::array({catalogue_entry("alpha", "Alpha", "alpha.gguf", 5, "alpha-proj.gguf", 3),
                                   catalogue_entry("beta", "Beta", "beta.gguf", 4, "", 0)});
    const std::string path = catalogue_dir().file("catalogue.json");
    ASSERT_TRUE(file_write_atomic(path, list.dump()));
    setenv("VIZIVUDADER_MODEL_CATALOGUE", path.c_str(), 1);
  }

  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(900, 1600);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    app_.read_only = false;
    app_.data_dir = data_.path();
    app_.settings_path = data_.file("settings.json");
    app_.settings.ai_provider = 3;
    app_.app_time = 100;
    models_ = data_.file("models");
    localai_init_models_dir(models_);
  }
  void TearDown() override {
    rtl_capture_hook = nullptr;
    ScreenFixture::TearDown();
  }

  void put_file(const char* name, size_t size) {
    ASSERT_TRUE(file_write_atomic(file_join(models_, name), std::string(size, 'x')));
  }
  json saved_settings() {
    std::string text;
    if (!file_read_all(app_.settings_path, text)) return json();
    return json_parse_safe(text);
  }

  // The page as the screen draws it, or the section over a made-up view.
  void show() {
    g_drawn.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 1600));
    ImGui::Begin("w", nullptr, kFixed);
    if (view_) {
      settings_screen_local_model_draw(screen_, app_, *view_);
    } else {
      settings_screen_ai_page(screen_, app_);
    }
    ImGui::End();
    ImGui::Render();
  }
  bool shows(const std::string& text) {
    show();
    show();
    for (const std::string& d : g_drawn)
      if (d == text) return true;
    return false;
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }

  // One model of 2.5 GB with a 0.9 GB projector, not in the catalogue, so
  // that a click on "Download" starts nothing.
  static LocalModelView big_model_view(uint64_t free_space) {
    LocalModelView view;
    ModelEntry m;
    m.id = "big";
    m.name = "Big";
    m.model = {"big.gguf", "", "", 2'500'000'000};
    m.projector = {"big-proj.gguf", "", "", 900'000'000};
    view.models = {m};
    view.installed = {false};
    view.free_space = free_space;
    return view;
  }

  std::string models_;
  const LocalModelView* view_ = nullptr;
};

TEST(SettingsAiSizes, SizesAndRoom) {
  for (auto [bytes, text] : {std::pair<uint64_t, const char*>{3'400'000'000, "3.4 GB"},
                             {950'000'000, "950 MB"},
                             {1'000'000'000, "1.0 GB"},
                             {999'999'999, "1000 MB"},
                             {3'600'000'000, "3.6 GB"},
                             {0, "0 MB"}}) {
    EXPECT_EQ(settings_size_text(bytes), text) << bytes;
  }
  ModelEntry m;
  m.model.size = 2'500'000'000;
  m.projector = {"p.gguf", "", "", 900'000'000};
  EXPECT_EQ(settings_size_text(localai_model_download_size(m)), "3.4 GB");

  struct Room {
    uint64_t free_space, size;
    bool fits;
  };
  for (const Room& r : {Room{0, 3'400'000'000, true}, Room{3'600'000'000, 3'400'000'000, false},
                        Room{3'700'000'000, 3'400'000'000, false}, Room{3'700'000'001, 3'400'000'000, true}}) {
    EXPECT_EQ(settings_model_fits(r.free_space, r.size), r.fits) << r.free_space;
  }
}

// Too little room: the button is drawn but takes no click, and the warning
// says how much is free; an unknown free space offers the download.
TEST_F(SettingsAiTest, DownloadNeedsRoomUnlessTheFreeSpaceIsUnknown) {
  const LocalModelView tight = big_model_view(3'600'000'000);
  view_ = &tight;
  EXPECT_TRUE(shows("Download (3.4 GB)"));
  EXPECT_TRUE(shows("Not enough free space: 3.6 GB free."));
  EXPECT_FALSE(shows("Best over Wi-Fi. It's checked when it's done, then works with no internet."));
  click("Download (3.4 GB)");
  EXPECT_EQ(app_.settings.ai_local_model, "");

  const LocalModelView unknown = big_model_view(0);
  view_ = &unknown;
  EXPECT_TRUE(shows("Best over Wi-Fi. It's checked when it's done, then works with no internet."));
  click("Download (3.4 GB)");
  // The first download chooses its model at once.
  EXPECT_EQ(app_.settings.ai_local_model, "big");
  EXPECT_EQ(json_get_string(saved_settings(), "ai_local_model"), "big");
}

// While a download runs: its progress and "Stop", no other download, and no
// deletion of an installed model.
TEST_F(SettingsAiTest, ARunningDownloadHoldsTheOtherButtons) {
  put_file("beta.gguf", 4);
  LocalModelView view = settings_local_model_view();
  ASSERT_EQ(view.models.size(), 2u);
  EXPECT_EQ(view.installed, (std::vector<bool>{false, true}));
  view.download.model_id = "big";
  view.download.running = true;
  view.download.done = 1'200'000'000;
  view.download.total = 3'400'000'000;
  view.download.status = "Downloading";
  const LocalModelView big = big_model_view(0);
  view.models.push_back(big.models[0]);
  view.installed.push_back(false);
  view_ = &view;
  EXPECT_TRUE(shows("Downloading  1.2 GB / 3.4 GB"));
  EXPECT_TRUE(shows("Stop"));
  EXPECT_TRUE(shows("You can keep using the app; if it stops, it carries on from where it was."));
  click("Download (0 MB)");  // alpha's 8 bytes, the first
  EXPECT_EQ(app_.settings.ai_local_model, "");
  click("Delete");
  EXPECT_TRUE(file_exists(file_join(models_, "beta.gguf")));
  EXPECT_TRUE(take_toasts().empty());
}

// Use, then delete: the model in use is no longer chosen; deleting another
// leaves the choice.
TEST_F(SettingsAiTest, UseAndDelete) {
  put_file("alpha.gguf", 5);
  EXPECT_FALSE(shows("Use this one"));  // its projector is missing
  put_file("alpha-proj.gguf", 3);
  EXPECT_TRUE(shows("Reads pictures"));
  click("Use this one");
  EXPECT_EQ(app_.settings.ai_local_model, "alpha");
  EXPECT_EQ(json_get_string(saved_settings(), "ai_local_model"), "alpha");
  EXPECT_TRUE(shows("In use"));
  EXPECT_FALSE(shows("Use this one"));
  put_file("beta.gguf", 4);

  ModelEntry beta = *localai_find_model("beta");
  EXPECT_TRUE(settings_screen_delete_model(app_, beta));
  EXPECT_EQ(app_.settings.ai_local_model, "alpha");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Deleted Beta."}));
  EXPECT_FALSE(file_exists(file_join(models_, "beta.gguf")));

  click("Delete");  // alpha's, the one left
  EXPECT_EQ(app_.settings.ai_local_model, "");
  EXPECT_EQ(json_get_string(saved_settings(), "ai_local_model", "x"), "");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Deleted Alpha."}));
  EXPECT_FALSE(file_exists(file_join(models_, "alpha-proj.gguf")));
  EXPECT_TRUE(shows("Download (0 MB)"));
}

// A finished download is announced once a run; its error shows in its place.
TEST_F(SettingsAiTest, ReadyOnceAndErrors) {
  LocalModelView view = settings_local_model_view();
  view.download.model_id = "beta";
  view.download.finished_ok = true;
  view_ = &view;
  show();
  show();
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Beta is ready - the AI now works with no internet."}));
  show();
  EXPECT_TRUE(take_toasts().empty());

  view.download.finished_ok = false;
  view.download.error = "The downloaded file is damaged (its check didn't match) - try again.";
  EXPECT_TRUE(shows("The downloaded file is damaged (its check didn't match) - try again."));
  view.download.running = true;  // a new run of it has no error yet
  EXPECT_FALSE(shows("The downloaded file is damaged (its check didn't match) - try again."));
}

TEST_F(SettingsAiTest, TheProviderChoiceIsSaved) {
  app_.settings.ai_provider = 0;
  EXPECT_TRUE(shows("Uses your account from Settings > Your account."));
  click("On this device");
  EXPECT_EQ(app_.settings.ai_provider, 3);
  EXPECT_EQ(json_get_int(saved_settings(), "ai_provider", -1), 3);
  EXPECT_FALSE(shows("Uses your account from Settings > Your account."));
  EXPECT_TRUE(shows("Download (0 MB)"));
  EXPECT_TRUE(shows("Test AI"));
}

// Everything the page draws has its Arabic.
TEST_F(SettingsAiTest, ArabicOfThePage) {
  put_file("beta.gguf", 4);
  tr_set_language("ar");
  tr_watch_misses(true);
  app_.settings.ai_local_model = "beta";
  const LocalModelView tight = big_model_view(3'600'000'000);
  for (int provider : {0, 3}) {
    app_.settings.ai_provider = provider;
    show();
    show();
  }
  view_ = &tight;
  show();
  show();
  LocalModelView running = settings_local_model_view();
  running.download = {"alpha", true, 2, 8, "Checking", "", false};
  view_ = &running;
  show();
  show();
  running.download = {"alpha", false, 2, 8, "", "The download came out the wrong size - try again.", false};
  show();
  show();
  EXPECT_EQ(arabic_misses_except("Alpha|Beta|Big|A test model\\.|Test licence\\.|Debug.*"),
            std::vector<std::string>{});
}

}  // namespace
