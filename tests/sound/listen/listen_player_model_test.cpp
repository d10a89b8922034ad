// The player page's plain parts: time texts, the 15-second steps, the seek
// bar, the speed segment, the hosts line, the transcript's lines and current
// line, and what "Make flashcards from this" hands over.
#include "sound/listen/listen_player_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListenPlayerModel, TimesAndSteps) {
  struct Row {
    int32_t position, duration;
    const char* elapsed;
    const char* remaining;
    int32_t back, ahead;
  };
  const Row rows[] = {
      {10000, 60000, "0:10", "-0:50", 0, 25000},           // back from 10 s goes to 0
      {15000, 60000, "0:15", "-0:45", 0, 30000},           // exactly 15 s: to 0
      {15001, 60000, "0:15", "-0:44", 1, 30001},           // 15.001 s: to 0.001 s
      {50000, 60000, "0:50", "-0:10", 35000, 60000},       // ahead stops at the duration
      {59999, 60000, "0:59", "-0:00", 44999, 60000},       // under a second left
      {-300, 1, "0:00", "-0:00", 0, 1},                    // negative as 0
      {3725000, 3725500, "62:05", "-0:00", 3710000, 3725500},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.position);
    EXPECT_EQ(listen_player_time_text(r.position), r.elapsed);
    EXPECT_EQ(listen_player_remaining_text(r.position, r.duration), r.remaining);
    EXPECT_EQ(listen_player_back_target(r.position), r.back);
    EXPECT_EQ(listen_player_ahead_target(r.position, r.duration), r.ahead);
  }
}

TEST(ListenPlayerModel, SeekBarAndFraction) {
  EXPECT_EQ(listen_player_seek_target(150, 100, 200, 60000), 15000);
  EXPECT_EQ(listen_player_seek_target(50, 100, 200, 60000), 0);        // left of the bar
  EXPECT_EQ(listen_player_seek_target(400, 100, 200, 60000), 60000);   // right of it
  EXPECT_EQ(listen_player_seek_target(150, 100, 200, 0), 0);           // no sound: duration 1
  EXPECT_FLOAT_EQ(listen_player_fraction(30000, 60000), 0.5f);
  EXPECT_FLOAT_EQ(listen_player_fraction(90000, 60000), 1.0f);
  EXPECT_FLOAT_EQ(listen_player_fraction(100, 0), 1.0f);
}

TEST(ListenPlayerModel, SpeedSegment) {
  struct Row {
    float speed;
    int segment;
  };
  for (const Row& r : {Row{0.75f, 0}, Row{1.0f, 1}, Row{1.005f, 1}, Row{1.1f, 1}, Row{1.25f, 2}, Row{1.509f, 3},
                       Row{2.0f, 4}, Row{2.5f, 1}, Row{0.5f, 1}}) {
    SCOPED_TRACE(r.speed);
    EXPECT_EQ(listen_player_speed_segment(r.speed), r.segment);
  }
  EXPECT_STREQ(kListenSpeedLabels[listen_player_speed_segment(1.1f)], "1x");  // set elsewhere
}

TEST(ListenPlayerModel, HostsLine) {
  struct Row {
    json record;
    const char* style;
    bool two;
  };
  const Row rows[] = {
      {{{"kind", "brief"}}, "Brief", false},
      {{{"kind", "deep"}}, "Deep dive", true},
      {{{"kind", "debate"}, {"language", "ar"}}, "Debate", true},
      {json::object(), "Deep dive", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    const ListenHosts h = listen_player_hosts(r.record);
    const std::string language = json_get_string(r.record, "language", "en");
    EXPECT_EQ(h.style, r.style);
    EXPECT_EQ(h.host1, overview_host_name(1, language));
    EXPECT_EQ(h.host2, r.two ? overview_host_name(2, language) : "");
  }
}

TEST(ListenPlayerModel, LinesShownAndCurrentLine) {
  const std::vector<ScriptLine> own = {{1, "Hello.", false, 0}, {2, "Hi.", false, 2000}, {1, "Cells.", false, 5000}};
  const std::vector<ScriptLine> answer = {{2, "Good question.", false, 0}};
  const std::vector<ScriptLine> none;
  EXPECT_EQ(&listen_player_lines_shown(true, answer, own), &answer);
  EXPECT_EQ(&listen_player_lines_shown(true, none, own), &own);  // an answer without lines
  EXPECT_EQ(&listen_player_lines_shown(false, answer, own), &own);
  EXPECT_EQ(listen_player_current_line(own, true, 1999), 0);
  EXPECT_EQ(listen_player_current_line(own, true, 2000), 1);
  EXPECT_EQ(listen_player_current_line(own, true, 99000), 2);
  EXPECT_EQ(listen_player_current_line(own, false, 2000), -1);  // not in the player
  EXPECT_EQ(listen_player_current_line(none, true, 2000), -1);
}

TEST(ListenPlayerModel, FlashcardsTextAndDeck) {
  const std::vector<ScriptLine> own = {{1, "Cells divide.", false, 0}, {2, "By mitosis.", false, 900}};
  EXPECT_EQ(listen_player_cards_text(own), "Cells divide.\nBy mitosis.\n");
  EXPECT_EQ(listen_player_cards_text({}), "");

  Store s;
  for (const auto& [id, subject] : std::vector<std::pair<std::string, std::string>>{
           {"d1", "bio"}, {"d2", "bio"}, {"d3", "chem"}, {"d4", "bio"}, {"d0", ""}}) {
    json d = {{"id", id}, {"name", id}, {"subject_id", subject}};
    store_put(s, "decks", d);
  }
  store_remove(s, "decks", "d4");  // deleted: not live
  struct Row {
    json record;
    const char* deck;
  };
  const Row rows[] = {
      {json::object(), ""},                   // no course: no preset deck
      {{{"subject_id", ""}}, ""},             // an empty course matches no deck without one
      {{{"subject_id", "bio"}}, "d2"},        // two decks of the course: the last
      {{{"subject_id", "chem"}}, "d3"},
      {{{"subject_id", "history"}}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.record.dump());
    EXPECT_EQ(listen_player_cards_deck(s, r.record), r.deck);
  }
}

}  // namespace
