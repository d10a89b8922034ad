// The mini player's plain parts: its time text, and which files in the sound
// player count as the loaded overview.
#include "sound/listen/mini_player.h"

#include <gtest/gtest.h>

#include <string>

#include "sound/listen/overview_record.h"

namespace {

TEST(MiniPlayerTest, TimeText) {
  struct Row {
    int32_t position, duration;
    const char* text;
  };
  for (const Row& row : {Row{754321, 3600000, "12:34 / 60:00"}, Row{-1, 3600000, "0:00 / 60:00"},
                         Row{-250000, -5, "0:00 / 0:00"}, Row{0, 0, "0:00 / 0:00"}, Row{59999, 60000, "0:59 / 1:00"},
                         Row{6000000, 7261000, "100:00 / 121:01"}}) {
    EXPECT_EQ(mini_player_time_text(row.position, row.duration), row.text) << row.position;
  }
}

TEST(MiniPlayerTest, HoldsOnlyTheOverviewsSoundOrItsAnswer) {
  const std::string data = "/data", id = "0123456789abcdef0123456789abcdef";
  ListenState ls;
  ls.player_overview = id;
  ls.answer_path = data + "/audio/answer.wav";
  const std::string sound = listen_audio_path(data, id);
  ASSERT_FALSE(sound.empty());
  EXPECT_TRUE(mini_player_holds_overview(ls, data, sound));
  EXPECT_FALSE(mini_player_holds_overview(ls, data, data + "/read-aloud.wav"));   // read aloud
  EXPECT_FALSE(mini_player_holds_overview(ls, data, "/tmp/voice-test.wav"));      // the voice test
  EXPECT_FALSE(mini_player_holds_overview(ls, data, ""));
  EXPECT_FALSE(mini_player_holds_overview(ls, data, ls.answer_path));  // an old answer, nothing to go back to
  ls.resume_position = 4000;                                           // the hosts answer in its place
  EXPECT_TRUE(mini_player_holds_overview(ls, data, ls.answer_path));
  ls.player_overview.clear();
  EXPECT_FALSE(mini_player_holds_overview(ls, data, sound));
  ls.player_overview = "../../etc/x";  // not a record's id: no sound of its own
  EXPECT_FALSE(mini_player_holds_overview(ls, data, data + "/audio/../../etc/x.wav"));
}

}  // namespace
