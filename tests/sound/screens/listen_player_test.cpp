// The Listen screen's player page drawn headless over miniaudio's null
// output, and asking the hosts against a fake own server for the AI and the
// voices: the header, the seek bar while an answer plays, the transcript
// following the voice and its clicks, flashcards, the missing sound, the ask
// card, the answer played and the overview resumed, the failures, and the
// Arabic texts.
#include "sound/screens/listen_player.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <utility>
#include <vector>

#include "listen_screen_fixture.h"
#include "sound/listen/listen_fixture.h"
#include "sound/listen/listen_player_model.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "ui/rtl_select.h"

namespace {

// Two overviews, so that one can be in the player while the page shows the other.
constexpr char kA[] = "0000000000000000000000000000000a";
constexpr char kB[] = "0000000000000000000000000000000b";
// Two lines in the shape of a script, host 2 first. The tests count them and look for the first
// one's text.
constexpr char kAnswer[] = R"([{"host": 2, "text": "Good question: they split."}, {"host": 1, "text": "By mitosis."}])";

std::string line_text(int i) { return "Line " + std::to_string(i) + " of the talk about cells."; }

// A test writes a record and its sound with put(), names it with open(), and draws with show(),
// which is when the page loads the sound. press() clicks a drawn text. The ticks take finished
// jobs and go from the answer back to the overview. The tests and the page use the same player
// through the sound_ functions, so a test can also change the sound under the page.
class ListenPlayerTest : public ListenScreenTest {
 protected:
  FakeServices services_;

  void SetUp() override {
    ListenScreenTest::SetUp();
    listen_app(app_, dir_.path(), services_.base());
    listen_fake_clock(st_);
    st_.first_tick_done = true;
    // Several tests compare positions in milliseconds while the sound plays, which needs normal
    // speed.
    sound_set_speed(1.0f);
  }
  void TearDown() override {
    // The server is released first, then the workers are waited for, and both come before the base
    // class tears down what a worker may still be using.
    services_.release(false);
    overview_job_release(st_.job, 30000);
    overview_job_release(st_.question_job, 30000);
    ListenScreenTest::TearDown();
  }

  // A ready overview of `lines` lines one second apart, its sound (130 s)
  // here unless `sound` is false.
  void put(const std::string& id, json extra = json::object(), int lines = 40, bool sound = true) {
    json script = json::array();
    for (int i = 0; i < lines; ++i) script.push_back({{"host", 1 + i % 2}, {"text", line_text(i)}, {"at", i * 1000}});
    json r = {{"id", id},           {"title", "Cell division"}, {"kind", "deep"},
              {"language", "en"},   {"status", "ready"},        {"voices", "ai"},
              {"duration_ms", 130000}, {"played_ms", 0},        {"lines", script},
              {"source", {{"type", "notes"}, {"ids", json::array()}}}};
    put_overview(std::move(r), nullptr, extra);
    // 8000 samples a second for 130 s, in step with duration_ms. The length doesn't follow
    // `lines`: 200 of them run past the end of the sound.
    if (sound) write_file_raw(listen_audio_path(dir_.path(), id), tts_wav_bytes(std::vector<int16_t>(8000 * 130, 100), 8000));
  }
  // Sets the state alone; the next frame drawn does the loading.
  void open(const std::string& id) {
    st_.shown = id;
    st_.page = 3;
  }
  // The capture starts over with the frame, so shown() speaks of the last frame and not of those
  // before it.
  void show() {
    frame([&] {
      rtl_capture_frame_begin();
      listen_player_draw(st_, app_);
    });
  }
  void press(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  std::string path_of(const std::string& id) const { return listen_audio_path(dir_.path(), id); }
  // ImGui makes a child window's name from its parent's name and an id, so the card is found by
  // part of its name. Null if it hasn't been drawn yet.
  static ImGuiWindow* transcript_window() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string(w->Name).find("transcript") != std::string::npos) return w;
    return nullptr;
  }
  // The centre of the drawn text, after two frames.
  ImVec2 centre_of(const std::string& text) {
    rtl_find_text("=" + text);
    show();
    show();
    ImVec2 c(0, 0);
    // EXPECT, as ASSERT can't be used in a function that returns a value. On a failure the point
    // stays (0, 0) and the test goes on.
    EXPECT_TRUE(rtl_found_text(&c)) << text;
    rtl_find_text("");
    return c;
  }
  // Presses at x0 on the seek bar and lets go at x1.
  void drag_seek_bar(float x0, float x1) {
    // The bar has no text to look for, so its place is worked out upwards from the elapsed time
    // drawn below it. The label is built from the player's position, so it must be the one the
    // page is showing.
    const ImVec2 elapsed = centre_of(listen_player_time_text(sound_position_ms()));
    const float y = elapsed.y - 8 - ImGui::GetStyle().ItemSpacing.y - 0.8f * 16;
    ImGuiIO& io = ImGui::GetIO();
    // One event for each frame: ImGui has to see the pointer over the bar before the button goes
    // down, and the move while it is held, or there is no drag.
    io.AddMousePosEvent(x0, y);
    show();
    io.AddMouseButtonEvent(0, true);
    show();
    io.AddMousePosEvent(x1, y);
    show();
    io.AddMouseButtonEvent(0, false);
    show();
  }
  // The question is filled in after the card opens, because opening empties it. A failed ASSERT
  // ends this helper and not the test, so callers check question_job themselves.
  void ask(const std::string& question) {
    press("Ask the hosts a question");
    ASSERT_TRUE(st_.ask_open);
    st_.question = question;
    press("Ask");
  }
};

TEST_F(ListenPlayerTest, HeaderNamesTheCourseTheStyleAndTheHosts) {
  json subject = {{"id", "bio"}, {"name", "Biology"}};
  store_put(app_.store, "subjects", subject);
  const std::string one = overview_host_name(1, "en"), two = overview_host_name(2, "en");
  struct Row {
    json extra;
    std::vector<std::string> shown, hidden;
  };
  // No course, a known course, and a course that isn't in the store, which is left out while the
  // rest of the header stays. A brief has one host, so the second must not be named.
  const std::vector<Row> rows = {
      {{{"kind", "brief"}}, {"Brief, " + one}, {"Brief, " + one + " and " + two, "Biology"}},
      {{{"kind", "debate"}, {"subject_id", "bio"}, {"note", "AI voices couldn't be reached, so the phone's own voices read it."}},
       {"Debate, " + one + " and " + two, "Biology", "Cell division",
        "AI voices couldn't be reached, so the phone's own voices read it."},
       {}},
      {{{"subject_id", "gone"}}, {"Deep dive, " + one + " and " + two}, {"Biology"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extra.dump());
    put(kA, row.extra);
    open(kA);
    show();
    for (const std::string& t : row.shown) EXPECT_TRUE(shown(t)) << t;
    for (const std::string& t : row.hidden) EXPECT_FALSE(shown(t)) << t;
  }
  // The page loaded the overview, paused, and draws its times.
  EXPECT_EQ(st_.player_overview, kA);
  EXPECT_FALSE(sound_is_playing());
  EXPECT_TRUE(shown("0:00"));
  // The time left: 130000 ms less 0 is 130 s, or 2:10.
  EXPECT_TRUE(shown("-2:10"));
  // A record deleted while the page is open goes back to the list.
  store_remove(app_.store, "audio", kA);
  show();
  EXPECT_EQ(st_.page, 0);
}

TEST_F(ListenPlayerTest, NoSeekingWhileAnAnswerPlays) {
  put(kA);
  open(kA);
  show();
  ASSERT_EQ(st_.player_overview, kA);
  // The bar seeks the overview.
  drag_seek_bar(100, 300);
  // The bounds are wide because the exact position depends on the bar's width. They still rule out
  // a drag that did nothing.
  const int32_t dragged = sound_position_ms();
  EXPECT_GT(dragged, 30000);
  EXPECT_LT(dragged, 90000);
  // An answer plays in its place: the same drag changes nothing.
  st_.answer_path = dir_.file("audio/answer.wav");
  write_file_raw(st_.answer_path, tts_wav_bytes(std::vector<int16_t>(8000 * 20, 100), 8000));
  ASSERT_TRUE(sound_play_file(st_.answer_path, "Cell division"));
  // A resume position of 0 or more means an answer has taken the overview's place, and says where
  // to go back to; -1 means there is none. It is set by hand here, as no question was asked.
  st_.resume_position = dragged;
  show();
  EXPECT_TRUE(shown("The hosts are answering your question"));
  drag_seek_bar(100, 300);
  EXPECT_EQ(sound_position_ms(), 0);
  EXPECT_EQ(sound_current_file(), st_.answer_path);
}

TEST_F(ListenPlayerTest, TheTranscriptFollowsTheVoiceOnlyWhenAskedAndWhenTheLineChanges) {
  put(kA, json::object(), 200);
  open(kA);
  show();
  sound_seek_ms(100000);
  st_.follow_voice = false;
  // Several frames, since a scroll asked for in one frame shows in a later one.
  for (int i = 0; i < 3; ++i) show();
  ImGuiWindow* w = transcript_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(st_.last_line, 100);  // marked
  EXPECT_EQ(w->Scroll.y, 0.0f);   // not followed
  EXPECT_TRUE(shown(line_text(0)));
  EXPECT_FALSE(shown(line_text(100)));  // only the rows in view are drawn

  st_.follow_voice = true;
  st_.last_line = -1;
  for (int i = 0; i < 3; ++i) show();
  EXPECT_GT(w->Scroll.y, 0.0f);
  EXPECT_TRUE(shown(line_text(100)));
  EXPECT_FALSE(shown(line_text(0)));
  // The student scrolls away: the same line doesn't pull the card back.
  w->Scroll.y = 0;
  for (int i = 0; i < 3; ++i) show();
  EXPECT_EQ(w->Scroll.y, 0.0f);
  // The next line does.
  sound_seek_ms(101000);
  for (int i = 0; i < 3; ++i) show();
  EXPECT_GT(w->Scroll.y, 0.0f);
  EXPECT_EQ(st_.last_line, 101);
}

TEST_F(ListenPlayerTest, ClickingALineOfAnOverviewNotLoadedLoadsItAndStartsThere) {
  put(kA);
  put(kB, {{"played_ms", 20000}});
  // kA is in the player while the page shows kB, so a click that sought in whatever is loaded
  // would move the wrong overview.
  ASSERT_TRUE(listen_load_into_player(st_, app_, kA));
  open(kB);
  // Loaded at its saved 20 s, the transcript around line 20.
  press(line_text(21));
  EXPECT_EQ(st_.player_overview, kB);
  EXPECT_EQ(sound_current_file(), path_of(kB));
  EXPECT_EQ(sound_position_ms(), 21000);
  // Not while an answer plays.
  st_.answer_path = dir_.file("audio/answer.wav");
  write_file_raw(st_.answer_path, tts_wav_bytes(std::vector<int16_t>(8000 * 20, 100), 8000));
  ASSERT_TRUE(sound_play_file(st_.answer_path, "Cell division"));
  st_.resume_position = 21000;
  press(line_text(1));
  EXPECT_EQ(sound_current_file(), st_.answer_path);
  EXPECT_EQ(sound_position_ms(), 0);
}

TEST_F(ListenPlayerTest, MakeFlashcardsHandsOverTheScriptIntoTheCoursesLastDeck) {
  struct Handed {
    std::string deck, text, name;
    int calls = 0;
  } handed;
  app_.handoffs.cards_from_text = [&](App&, std::string_view deck, const std::string& text, const std::string& name) {
    // The deck arrives as a view and is copied, as it may not outlive the call. The braces are
    // evaluated before the assignment, so handed.calls is still the old count.
    handed = {std::string(deck), text, name, handed.calls + 1};
  };
  // Two decks of one course, so that taking the last can be told from taking the first.
  for (const char* id : {"d1", "d2"}) {
    json d = {{"id", id}, {"name", id}, {"subject_id", "bio"}};
    store_put(app_.store, "decks", d);
  }
  put(kA, {{"subject_id", "bio"}}, 3);
  open(kA);
  press("Make flashcards from this");
  EXPECT_EQ(handed.calls, 1);
  EXPECT_EQ(handed.deck, "d2");
  // Just the spoken words, without host names, and with a line break after each line including the
  // last.
  EXPECT_EQ(handed.text, line_text(0) + "\n" + line_text(1) + "\n" + line_text(2) + "\n");
  EXPECT_EQ(handed.name, "Cell division");
  // Without a course: no preset deck.
  put(kA, {{"subject_id", ""}}, 3);
  press("Make flashcards from this");
  EXPECT_EQ(handed.calls, 2);
  EXPECT_EQ(handed.deck, "");
}

TEST_F(ListenPlayerTest, MissingSoundIsRecordedHereWithTheVoicesOnly) {
  // The record has its lines but no sound file, so the page has nothing to load and
  // player_overview stays empty.
  put(kA, json::object(), 4, false);
  open(kA);
  show();
  EXPECT_FALSE(shown("Share the sound"));
  EXPECT_TRUE(shown(line_text(3)));  // the transcript is still there
  EXPECT_EQ(st_.player_overview, "");
  press("Make the sound here");
  ASSERT_TRUE(st_.job);
  EXPECT_EQ(st_.job->overview_id, kA);
  EXPECT_EQ(listen_status(app_, kA), "recording");  // voices only: the script is kept
  show();
  EXPECT_TRUE(shown("Recording the voices..."));
  EXPECT_FALSE(shown("Make the sound here"));
  ASSERT_TRUE(tick_until_idle(st_, app_));
  EXPECT_EQ(listen_status(app_, kA), "ready");
  show();
  EXPECT_TRUE(shown("Share the sound"));
}

TEST_F(ListenPlayerTest, TheAskCardSendsNoBlankQuestionAndCancels) {
  put(kA);
  open(kA);
  st_.question = "left over";
  press("Ask the hosts a question");
  ASSERT_TRUE(st_.ask_open);
  EXPECT_EQ(st_.question, "");  // opened empty
  EXPECT_TRUE(shown("Ask the hosts"));
  EXPECT_FALSE(shown("Ask the hosts a question"));
  st_.question = "   \t ";
  press("Ask");
  EXPECT_FALSE(st_.question_job);
  EXPECT_TRUE(st_.ask_open);
  EXPECT_FALSE(listen_ask_submit(st_, app_));  // Enter takes the same way
  // The blank question was refused before the overview's position was taken, so nothing waits to
  // be resumed.
  EXPECT_EQ(st_.resume_position, -1);
  st_.listening = true;
  press("Cancel");
  EXPECT_FALSE(st_.ask_open);
  EXPECT_FALSE(st_.listening);
}

TEST_F(ListenPlayerTest, TheAnswerPlaysAndTheOverviewCarriesOnWhereItStopped) {
  services_.script(kAnswer);
  put(kA);
  open(kA);
  show();
  // 42000 is the number to follow: asking takes it as the resume position, it is kept while the
  // answer plays, and the overview starts again from it.
  sound_seek_ms(42000);
  sound_resume();
  sound_pause();
  ask("Why do cells divide?");
  ASSERT_TRUE(st_.question_job);
  EXPECT_FALSE(st_.ask_open);
  EXPECT_EQ(st_.resume_position, 42000);
  EXPECT_FALSE(sound_is_playing());
  show();
  EXPECT_TRUE(shown("The hosts are thinking about your question..."));

  // The tick that takes the finished job also starts the answer, so the player now holds the
  // answer's file while the resume position is still set.
  ASSERT_TRUE(tick_until(st_, app_, [&] { return !st_.question_job; }));
  EXPECT_EQ(sound_current_file(), st_.answer_path);
  EXPECT_EQ(st_.answer_path, dir_.file("audio/answer.wav"));
  ASSERT_EQ(st_.answer_lines.size(), 2u);
  show();
  show();  // the card scrolls to the answer's line
  EXPECT_TRUE(shown("The hosts are answering your question"));
  EXPECT_TRUE(shown("Good question: they split."));
  EXPECT_FALSE(shown(line_text(0)));
  EXPECT_EQ(json_get_int(*store_get(app_.store, "audio", kA), "played_ms", -1), 0);  // the answer isn't saved

  // Once the answer has played to its end, a tick loads the overview again and clears the resume
  // position.
  ASSERT_TRUE(tick_until(st_, app_, [&] { return st_.resume_position < 0; }));
  EXPECT_EQ(st_.player_overview, kA);
  EXPECT_EQ(sound_current_file(), path_of(kA));
  EXPECT_TRUE(sound_is_playing());
  EXPECT_GE(sound_position_ms(), 42000);
  // The overview is already playing when this is read, so up to 2 s of it are allowed for.
  EXPECT_LT(sound_position_ms(), 44000);
  EXPECT_TRUE(st_.answer_lines.empty());
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(ListenPlayerTest, AskingTakesTheShownOverviewsOwnPosition) {
  services_.script(kAnswer);
  put(kA, {{"played_ms", 20000}});
  put(kB, {{"played_ms", 60000}});
  // Another overview in the player: the shown one is loaded at its saved place.
  ASSERT_TRUE(listen_load_into_player(st_, app_, kB));
  // Moved away from kB's saved 60 s, so the result shows which number was taken: kA's saved 20000
  // and not the player's 90000.
  sound_seek_ms(90000);
  st_.shown = kA;
  st_.question = "  Why?  ";
  ASSERT_TRUE(listen_ask_submit(st_, app_));
  EXPECT_EQ(st_.player_overview, kA);
  EXPECT_EQ(sound_current_file(), path_of(kA));
  EXPECT_EQ(st_.resume_position, 20000);
  ASSERT_TRUE(tick_until(st_, app_, [&] { return !st_.question_job; }));
  // Cuts the answer short and lets the ticks clear it before the second case.
  sound_stop();
  tick_until(st_, app_, [&] { return st_.resume_position < 0; }, 1);

  // The shown overview is the player's, but reading aloud took the player.
  ASSERT_TRUE(listen_load_into_player(st_, app_, kB));
  st_.shown = kB;
  const std::string other = dir_.file("read-aloud.wav");
  write_file_raw(other, tts_wav_bytes(std::vector<int16_t>(8000 * 10, 100), 8000));
  ASSERT_TRUE(sound_play_file(other, "Read aloud"));
  // player_overview still names kB, so the file in the player has to be checked too. Taking the
  // position as it stands would give 3000 instead of kB's saved 60000.
  sound_seek_ms(3000);
  st_.question = "Why?";
  ASSERT_TRUE(listen_ask_submit(st_, app_));
  EXPECT_EQ(sound_current_file(), path_of(kB));
  EXPECT_EQ(st_.resume_position, 60000);
}

TEST_F(ListenPlayerTest, AFailedAnswerToastsAndTheOverviewCarriesOn) {
  services_.script("not a list of lines");
  put(kA);
  open(kA);
  show();
  sound_seek_ms(42000);
  ask("Why?");
  ASSERT_TRUE(st_.question_job);
  ASSERT_TRUE(tick_until(st_, app_, [&] { return !st_.question_job; }));
  const std::vector<std::string> toasts = take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  // Just the start is compared, as a reason follows it.
  EXPECT_TRUE(toasts[0].starts_with("error: The hosts couldn't answer: ")) << toasts[0];
  EXPECT_EQ(st_.resume_position, -1);
  EXPECT_TRUE(st_.answer_lines.empty());
  EXPECT_EQ(sound_current_file(), path_of(kA));
  // It was paused when the question was asked, yet a failed answer sets it playing. An answer that
  // can't be played leaves it paused, as the next test shows.
  EXPECT_TRUE(sound_is_playing());
  EXPECT_GE(sound_position_ms(), 42000);
  show();
  show();
  EXPECT_EQ(st_.last_line, 39);  // the last line starts at 39 s
  EXPECT_TRUE(shown(line_text(39)));  // the overview's own lines
}

TEST_F(ListenPlayerTest, AnAnswerThatCantBePlayedLeavesTheOverviewPausedAndItsPositionSaved) {
  services_.script(kAnswer);
  put(kA);
  open(kA);
  show();
  sound_seek_ms(42000);
  ask("Why?");
  ASSERT_TRUE(st_.question_job);
  // The answer's file is spoilt before the poll takes it.
  std::shared_ptr<OverviewJob> job = st_.question_job;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      // Held while reading done but not during the sleep, or the worker would be kept from setting
      // it.
      std::lock_guard<std::mutex> lock(job->mutex);
      if (job->done) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  job.reset();
  // The job itself succeeded; the failure comes when the player opens this text as a sound.
  write_file_raw(st_.answer_path, "no sound");
  listen_tick(st_, app_);
  ASSERT_FALSE(st_.question_job);
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Couldn't read the sound file."});
  EXPECT_EQ(st_.resume_position, -1);
  EXPECT_TRUE(st_.answer_lines.empty());
  EXPECT_EQ(sound_current_file(), path_of(kA));
  EXPECT_FALSE(sound_is_playing());
  EXPECT_EQ(sound_position_ms(), 42000);
  // Listening on, the position is saved again.
  sound_resume();
  // Saving goes by the app's time, which is moved on by hand instead of waited for.
  app_.app_time = 6;
  listen_tick(st_, app_);
  // With a default of 0, a missing key fails here just as an old position does.
  EXPECT_GE(json_get_int(*store_get(app_.store, "audio", kA), "played_ms", 0), 42000);
}

TEST_F(ListenPlayerTest, AnotherSoundDuringTheAnswerEndsIt) {
  services_.script(kAnswer);
  put(kA);
  open(kA);
  show();
  sound_seek_ms(42000);
  ask("Why?");
  ASSERT_TRUE(tick_until(st_, app_, [&] { return !st_.question_job; }));
  ASSERT_EQ(sound_current_file(), st_.answer_path);
  // The resume position is still set, so the other sound arrives in the middle of the answer and
  // not after it.
  ASSERT_GE(st_.resume_position, 0);
  const std::string other = dir_.file("read-aloud.wav");
  write_file_raw(other, tts_wav_bytes(std::vector<int16_t>(8000 * 10, 100), 8000));
  ASSERT_TRUE(sound_play_file(other, "Read aloud"));
  // The tick sees that the player's file is no longer the answer. It drops the answer without
  // loading the overview, which would cut off the sound just started.
  listen_tick(st_, app_);
  EXPECT_EQ(st_.resume_position, -1);
  EXPECT_TRUE(st_.answer_lines.empty());
  EXPECT_EQ(sound_current_file(), other);
}

TEST_F(ListenPlayerTest, ArabicTexts) {
  services_.script(kAnswer);
  json subject = {{"id", "bio"}, {"name", "Biology"}};
  store_put(app_.store, "subjects", subject);
  put(kA, {{"subject_id", "bio"}, {"note", "AI voices couldn't be reached, so the phone's own voices read it."}});
  put(kB, {{"kind", "brief"}}, 4, false);
  tr_set_language("ar");
  tr_watch_misses(true);
  // The frames go through the missing sound, the course and note, the ask card, listening,
  // thinking and answering. A text that none of them draws isn't checked.
  open(kB);
  show();
  open(kA);
  show();
  st_.ask_open = true;
  show();
  st_.listening = true;
  show();
  st_.ask_open = false;
  st_.listening = false;
  st_.question = "Why?";
  ASSERT_TRUE(listen_ask_submit(st_, app_));
  show();
  ASSERT_TRUE(tick_until(st_, app_, [&] { return !st_.question_job; }));
  show();
  // Compared with an empty list, so a failure prints the texts that lack a translation.
  EXPECT_EQ(arabic_misses_except("Debug.*"), std::vector<std::string>{});
  // The names follow the overview's language, "en", and not the app's.
  const std::string one = overview_host_name(1, "en"), two = overview_host_name(2, "en");
  EXPECT_TRUE(shown("تعمّق، " + one + " و " + two));  // "and" translated between the hosts' own names
}

}  // namespace
