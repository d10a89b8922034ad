// The making-progress page drawn headless: what it shows for a waiting, a
// failed, a stopped and a running overview, its buttons, the hand-over of a
// ready overview to the player page, and its Arabic texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "listen_screen_fixture.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "sound/wav.h"

namespace {

namespace fs = std::filesystem;

constexpr char kId[] = "0123456789abcdef0123456789abcdef";

// put() writes the record, while running() and st_.waiting say what this device is doing with it.
// The page works out its state from both, so a test sets them, draws with show() or clicks with
// press(), and then reads the page, the record and the queue.
class ListenProgressTest : public ListenScreenTest {
 protected:
  void SetUp() override {
    ListenScreenTest::SetUp();
    // The order gives the indexes: 0 is the dashboard and 1 is Listen.
    add_screens({"dashboard", "listen"});
    app_.current_screen = 1;
    // Page 2 is this one, 0 is the list and 3 the player page. The tests read it back to see where
    // a press led.
    st_.page = 2;
    st_.shown = kId;
    put_note();
  }
  void TearDown() override {
    // A job a press started is stopped and waited for; one made here has no worker.
    if (st_.job && !st_.job->thread.joinable()) st_.job.reset();
    overview_job_release(st_.job, 30000);
    ListenScreenTest::TearDown();
  }
  // An overview of the note; `extra` overrides its keys.
  void put(const char* status, bool scripted, json extra = json::object()) {
    // "dev" stands for this device, so a record counts as started here unless a test overrides it
    // with "laptop". Without `scripted` the lines stay empty, as they are before the conversation
    // is written.
    put_overview({{"id", kId},
                  {"title", "Cell division"},
                  {"kind", "deep"},
                  {"status", status},
                  {"started_on", "dev"},
                  {"source", {{"type", "notes"}, {"ids", {"n1"}}}},
                  {"lines", json::array()}},
                 scripted ? kListenScript : nullptr, extra);
  }
  // This name hides the base class's record(id), so the call has to be qualified.
  json record() const { return ListenScreenTest::record(kId); }
  // This overview's job, as if its worker were recording.
  void running(const char* progress) {
    // No thread is started, so the job stays as the test set it for as long as it is needed.
    // TearDown() tells it from a real one by its thread.
    st_.job = std::make_shared<OverviewJob>(kId);
    st_.job->progress = progress;
  }
  // Two frames: the steps card fits its rows from the second on.
  void show() {
    for (int i = 0; i < 2; ++i) {
      frame([&] {
        rtl_capture_frame_begin();
        // The first frame can leave the page, after a press or for a ready overview. The second
        // must not draw it again, as its record may be gone.
        if (st_.page == 2) listen_progress_draw(st_, app_);
      });
    }
  }
  void press(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  std::string screen() const { return app_.screens[app_.current_screen]->id(); }
};

TEST_F(ListenProgressTest, WhatEachOverviewShows) {
  const std::string kWaiting = "Waiting for the one before it to finish.";
  const std::string kElsewhere =
      "This one is being made on another device. It shows here when it's ready, or you can make it on this device.";
  const std::string kStopped = "It stopped before it finished, when the app was closed. Carry on to finish it.";
  const std::string kRunning =
      "This takes 2 to 4 minutes. You can leave this page: you'll get a notification when it's ready.";
  // The same unfinished status reads in three ways: running when a job here has the overview,
  // stopped when it was started here and has no job, and made elsewhere when another device
  // started it.
  struct Row {
    const char* name;
    const char* status;
    bool scripted, queued;
    const char* job;  // the job's progress when it runs here
    json extra;
    std::vector<std::string> shown, hidden;
  };
  // A failure without lines offers to try again; one with lines offers to finish the recording or
  // use the phone's voices. A voiced_groups of 2 gives "Recorded 2 of 3 parts", the 3 coming from
  // the script.
  const std::vector<Row> rows = {
      {"waiting", "waiting", false, true, nullptr, json::object(), {kWaiting, "Delete"},
       {"Carry on", "Make it here", "Cancel", "Try again", kStopped}},
      {"failed before a line", "failed", false, false, nullptr, {{"error", "The AI didn't write the conversation."}},
       {"The AI didn't write the conversation.", "Try again", "Delete"},
       {"Carry on", "Make it here", "Cancel", kStopped, kWaiting}},
      {"failed while recording", "failed", true, false, nullptr, {{"error", "Stopped."}, {"voiced_groups", 2}},
       {"Stopped.", "Recorded 2 of 3 parts", "Finish recording", "Use the phone's voices", "Delete"},
       {"Carry on", "Cancel"}},
      {"started elsewhere", "writing", false, false, nullptr, {{"started_on", "laptop"}},
       {kElsewhere, "Make it here", "Delete"}, {"Carry on", "Cancel", kStopped}},
      {"left by a closed app", "recording", true, false, nullptr, json::object(), {kStopped, "Carry on", "Delete"},
       {"Make it here", "Cancel", kElsewhere}},
      {"running here", "writing", false, false, "Writing the conversation", json::object(), {kRunning, "Cancel"},
       {"Delete", "Carry on", "Make it here", kStopped}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The queue and the job outlast a row, so they are cleared, while put() writes the record
    // anew. The job has no worker to wait for.
    st_.waiting.clear();
    st_.job.reset();
    put(row.status, row.scripted, row.extra);
    if (row.queued) st_.waiting.push_back({kId, {}});
    if (row.job) running(row.job);
    show();
    for (const std::string& t : {std::string("Making your audio"), std::string("Cell division. Deep dive"),
                                 std::string("Reading the material"), std::string("Writing the conversation"),
                                 std::string("Recording the voices"), std::string("Keep studying"),
                                 std::string("Listen")})
      EXPECT_TRUE(shown(t)) << t;
    for (const std::string& t : row.shown) EXPECT_TRUE(shown(t)) << t;
    for (const std::string& t : row.hidden) EXPECT_FALSE(shown(t)) << t;
    EXPECT_EQ(st_.page, 2);
  }
}

TEST_F(ListenProgressTest, AReadyOverviewGoesToThePlayerAndPlays) {
  // 8000 samples a second for 20 s, in step with the record's 20000 ms.
  write_file_raw(listen_audio_path(app_.data_dir, kId), tts_wav_bytes(std::vector<int16_t>(8000 * 20, 100), 8000));
  put("ready", true, {{"duration_ms", 20000}});
  // Another screen is current, so the hand-over has to bring up Listen as well as change its page.
  app_.current_screen = 0;
  show();
  EXPECT_EQ(st_.page, 3);
  EXPECT_EQ(st_.shown, kId);
  EXPECT_EQ(screen(), "listen");
  EXPECT_EQ(st_.player_overview, kId);
  // The hand-over starts the sound, whereas opening the player page on an overview loads it
  // paused.
  EXPECT_TRUE(sound_is_playing());
  EXPECT_FALSE(shown("Making your audio"));
}

TEST_F(ListenProgressTest, BackAndAMissingRecordGoToTheList) {
  put("recording", true);
  press("Listen");  // the back button (the captured text leaves out its icon)
  EXPECT_EQ(st_.page, 0);
  // Going back isn't a way to cancel: the record keeps its status.
  EXPECT_EQ(json_get_string(record(), "status"), "recording");

  // The press above left the page, so it is opened again before the record is removed.
  st_.page = 2;
  store_remove(app_.store, "audio", kId);
  show();
  EXPECT_EQ(st_.page, 0);
}

TEST_F(ListenProgressTest, KeepStudyingOpensTheDashboard) {
  put("waiting", false);
  st_.waiting.push_back({kId, {}});
  press("Keep studying");
  EXPECT_EQ(st_.page, 0);
  EXPECT_EQ(screen(), "dashboard");
  EXPECT_TRUE(listen_is_queued(st_, kId));  // leaving changes nothing of the overview
}

TEST_F(ListenProgressTest, CancelStopsTheJobHere) {
  put("recording", true);
  running("Recording the voices");
  // The test keeps its own reference, so the flag can be read even if the press makes the screen
  // let go of the job.
  const std::shared_ptr<OverviewJob> job = st_.job;
  press("Cancel");
  // Cancel asks the worker to stop through this flag. Unlike Delete, it leaves the page open and
  // the record in the store.
  EXPECT_TRUE(job->stop.load());
  EXPECT_EQ(st_.page, 2);
  EXPECT_NE(store_get(app_.store, "audio", kId), nullptr);
}

TEST_F(ListenProgressTest, DeleteRemovesTheOverviewAndItsPartialSound) {
  struct Row {
    const char* name;
    const char* status;
    bool queued;
    const char* started_on;
  };
  // States that offer Delete. A job running here offers Cancel instead, so it has no row.
  for (const Row& row : {Row{"waiting", "waiting", true, "dev"}, Row{"stopped", "recording", false, "dev"},
                         Row{"elsewhere", "writing", false, "laptop"}, Row{"failed", "failed", false, "dev"}}) {
    SCOPED_TRACE(row.name);
    // The row before ended on the list with its record deleted, so both are set up again.
    st_.page = 2;
    st_.waiting.clear();
    put(row.status, true, {{"started_on", row.started_on}});
    if (row.queued) st_.waiting.push_back({kId, {}});
    fs::create_directories(dir_.file("audio"));
    // The partial sound lies beside the finished file's path with .part added. Left behind, it
    // would have no record to belong to.
    const std::string part = listen_audio_path(app_.data_dir, kId) + ".part";
    write_file_raw(part, "part");
    press("Delete");
    EXPECT_EQ(st_.page, 0);
    EXPECT_EQ(store_get(app_.store, "audio", kId), nullptr);
    // An id left in the queue would come up for its turn without a record.
    EXPECT_FALSE(listen_is_queued(st_, kId));
    EXPECT_FALSE(fs::exists(part));
  }
}

TEST_F(ListenProgressTest, CarryOnQueuesItHereOrShowsWhyNot) {
  // Its material is gone: the gatherer's message, the record as it was.
  put("writing", false, {{"started_on", "laptop"}, {"source", {{"type", "notes"}, {"ids", {"gone"}}}}});
  // The whole record is compared, so a changed status or device would show as well.
  const json before = record();
  press("Make it here");
  const std::vector<std::string> toasts = take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].rfind("error: ", 0), 0u) << toasts[0];
  EXPECT_EQ(record(), before);
  EXPECT_FALSE(st_.job || listen_is_queued(st_, kId));

  // With its script: queued on this device and started.
  put("recording", true);
  press("Carry on");
  // The press may start the job at once or leave it in the queue; both count as carrying on. A
  // started job has a real worker, which TearDown() stops and waits for.
  EXPECT_TRUE((st_.job && st_.job->overview_id == kId) || listen_is_queued(st_, kId));
  EXPECT_EQ(json_get_string(record(), "started_on"), "dev");
  EXPECT_EQ(st_.page, 2);
}

TEST_F(ListenProgressTest, ArabicTexts) {
  tr_set_language("ar");
  // Misses are gathered over the frames below and read once at the end, so each state has to be
  // drawn in between.
  tr_watch_misses(true);
  put("waiting", false);
  st_.waiting.push_back({kId, {}});
  show();
  // Off the queue, so that the record's own status decides what is drawn next.
  st_.waiting.clear();
  // Each style has its own name to translate.
  for (const char* kind : {"deep", "brief", "debate", "quiz"}) {
    put("recording", true, {{"kind", kind}});
    show();
  }
  put("writing", false, {{"started_on", "laptop"}});
  show();
  put("failed", true, {{"error", "Stopped."}});
  show();
  // put() leaves the job alone, so the record written next is drawn as running here.
  running("Recording the voices");
  put("writing", false);
  show();
  EXPECT_TRUE(shown("Cell division. تعمّق"));  // the student's title as it is
  EXPECT_EQ(arabic_misses_except("Debug.*"), std::vector<std::string>{});
}

}  // namespace
