// The mini player drawn headless over miniaudio's null output: when the bar
// is wanted, what it shows, its play and pause toggle, and its way back to
// the player page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listen_screen_fixture.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "sound/wav.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef";

class ListenMiniPlayerTest : public ListenScreenTest {
 protected:
  ImVec2 origin_;

  void SetUp() override {
    ListenScreenTest::SetUp();
    add_screens({"dashboard", "listen"});
    app_.current_screen = 0;
    // 130 s at 8000 Hz.
    write_file_raw(listen_audio_path(app_.data_dir, kId), tts_wav_bytes(std::vector<int16_t>(8000 * 130, 100), 8000));
    put(json::object());
    ASSERT_TRUE(listen_load_into_player(st_, app_, kId));
  }
  void put(json extra) {
    put_overview({{"id", kId}, {"title", "Cell division"}, {"status", "ready"}, {"duration_ms", 130000}}, nullptr,
                 extra);
  }
  bool wanted() { return listen_mini_player_wanted(st_, app_); }
  // The bar as the shell draws it, while it is wanted.
  void show() {
    frame([&] {
      rtl_capture_frame_begin();
      origin_ = ImGui::GetCursorScreenPos();
      if (wanted()) listen_mini_player_draw(st_, app_);
    });
  }
  float bar_height() const { return ui_em(3.4f) - ui_em(0.4f); }
  // The play button's centre and a point of the open area.
  ImVec2 toggle() const { return ImVec2(origin_.x + width() - bar_height() / 2, origin_.y + bar_height() / 2); }
  ImVec2 open_area() const { return ImVec2(origin_.x + width() / 2, origin_.y + bar_height() / 2); }
  float width() const { return ImGui::FindWindowByName("w")->ContentRegionRect.GetWidth(); }
  void press(ImVec2 at) {
    click(at, [&] {
      rtl_capture_frame_begin();
      origin_ = ImGui::GetCursorScreenPos();
      if (wanted()) listen_mini_player_draw(st_, app_);
    });
  }
  const CapturedText* drawn(const std::string& start) {
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text.rfind(start, 0) == 0) return &t;
    return nullptr;
  }
};

TEST_F(ListenMiniPlayerTest, WantedWhileItsOverviewIsLoadedAndThePlayerPageIsNotShown) {
  struct Row {
    const char* name;
    size_t screen;  // 0 dashboard, 1 listen
    int32_t page;
    bool wanted;
  };
  for (const Row& row : {Row{"another screen", 0, 0, true}, Row{"another screen, player page behind", 0, 3, true},
                         Row{"the list", 1, 0, true}, Row{"the progress page", 1, 2, true},
                         Row{"the player page", 1, 3, false}}) {
    SCOPED_TRACE(row.name);
    app_.current_screen = row.screen;
    st_.page = row.page;
    EXPECT_EQ(wanted(), row.wanted);
  }
  app_.current_screen = 0;
  sound_pause();
  EXPECT_TRUE(wanted()) << "a paused overview keeps its bar";

  // Read aloud (or the voice test) takes the player: its title is not the overview's.
  const std::string other = dir_.file("read-aloud.wav");
  write_file_raw(other, tts_wav_bytes(std::vector<int16_t>(8000 * 3, 100), 8000));
  ASSERT_TRUE(sound_play_file(other, "Read aloud"));
  EXPECT_FALSE(wanted());
  show();
  EXPECT_FALSE(shown("Cell division"));
  // A host answer playing in the overview's place keeps it.
  st_.answer_path = other;
  st_.resume_position = 1000;
  EXPECT_TRUE(wanted());
  st_.resume_position = -1;

  ASSERT_TRUE(listen_load_into_player(st_, app_, kId));
  EXPECT_TRUE(wanted());
  sound_stop();
  EXPECT_FALSE(wanted()) << "no file";
  ASSERT_TRUE(listen_load_into_player(st_, app_, kId));
  store_remove(app_.store, "audio", kId);
  EXPECT_FALSE(wanted()) << "deleted";
  put(json::object());
  st_.player_overview.clear();
  EXPECT_FALSE(wanted()) << "none loaded";
}

TEST_F(ListenMiniPlayerTest, TitleAndTime) {
  int32_t position = 754321, duration = 3600000;
  sound_platform_hooks().position = [&] { return position; };
  sound_platform_hooks().duration = [&] { return duration; };
  show();
  EXPECT_TRUE(shown("12:34 / 60:00"));
  // Without a course the title starts 0.7 em from the bar's left edge.
  const CapturedText* title = drawn("Cell division");
  ASSERT_NE(title, nullptr);
  EXPECT_FLOAT_EQ(title->pos.x, origin_.x + ui_em(0.7f));
  position = -4000;
  show();
  EXPECT_TRUE(shown("0:00 / 60:00"));

  // A course's badge goes first.
  json subject = {{"id", "bio"}, {"name", "Biology"}, {"code", "BIO"}};
  store_put(app_.store, "subjects", subject);
  put({{"subject_id", "bio"}});
  show();
  EXPECT_TRUE(shown("BIO"));
  title = drawn("Cell division");
  ASSERT_NE(title, nullptr);
  EXPECT_GT(title->pos.x, origin_.x + ui_em(2.0f));

  // A long title is cut before the play button's square.
  put({{"title", std::string(300, 'w')}});
  show();
  title = drawn("www");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->text.ends_with("\xE2\x80\xA6")) << title->text;
  const float end = ui_font(1)->CalcTextSizeA(ImGui::GetFontSize(), 1e9f, 0, title->text.c_str()).x + title->pos.x;
  EXPECT_LE(end, origin_.x + width() - bar_height() - ui_em(0.3f) + 0.5f);
}

TEST_F(ListenMiniPlayerTest, TheToggleAndTheOpenArea) {
  sound_resume();
  show();
  ASSERT_TRUE(sound_is_playing());
  press(toggle());
  EXPECT_FALSE(sound_is_playing());
  EXPECT_TRUE(wanted());
  press(toggle());
  EXPECT_TRUE(sound_is_playing());
  EXPECT_EQ(app_.current_screen, 0u);

  press(open_area());
  EXPECT_EQ(app_.current_screen, 1u);
  EXPECT_EQ(st_.page, 3);
  EXPECT_EQ(st_.shown, kId);
  EXPECT_FALSE(wanted()) << "the player page has its own controls";
  st_.page = 0;  // back to the list
  EXPECT_TRUE(wanted());
}

}  // namespace
