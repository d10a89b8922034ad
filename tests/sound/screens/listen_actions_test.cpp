// The buttons of a failed or stopped overview drawn headless: which are
// offered for which record, what pressing them does to the record and the
// waiting list, and their Arabic texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listen_screen_fixture.h"
#include "sound/screens/listen_screen.h"
#include "ui/rtl_select.h"

namespace {

// Draws the actions of an unfinished overview headless and checks what they show and what a press
// changes. put() stores a failed record, show() draws one frame of its buttons, and press() finds
// a text in what was drawn and clicks it, drawing further frames through show(). The result is
// read from the stored record, from asked_for() and from deleted_. A press may start a real job,
// so TearDown releases it before the base fixture goes.
constexpr char kId[] = "0123456789abcdef0123456789abcdef";

class ListenActionsTest : public ListenScreenTest {
 protected:
  // Set when a drawn frame reports a deletion and not cleared by later frames, so it still holds
  // after the frames a click takes.
  bool deleted_ = false;

  void SetUp() override {
    ListenScreenTest::SetUp();
    put_note();
  }
  void TearDown() override {
    // A job a press started is stopped and waited for.
    overview_job_release(st_.job, 30000);
    ListenScreenTest::TearDown();
  }
  // A failed overview; with `scripted` it holds a script.
  void put(bool scripted, json extra = json::object()) {
    // A null script pointer stands for no script. extra carries the fields a case adds, such as
    // voiced_groups.
    put_overview({{"id", kId},
                  {"title", "Cell division"},
                  {"status", "failed"},
                  {"error", "Stopped."},
                  {"source", {{"type", "notes"}, {"ids", {"n1"}}}},
                  {"lines", json::array()}},
                 scripted ? kListenScript : nullptr, extra);
  }
  // Named in full because this method hides the base's record(id).
  json record() const { return ListenScreenTest::record(kId); }
  void show(bool wide = false) {
    frame([&] {
      rtl_capture_frame_begin();
      const json r = record();
      // Delete removes the record while the click's frames are still being drawn. The is_object
      // test lets the remaining frames draw nothing instead of passing on a record that is gone.
      if (r.is_object() && listen_unfinished_actions(st_, app_, r, wide)) deleted_ = true;
    });
  }
  void press(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // The job a press started, or the waiting list's entry.
  bool asked_for() const { return (st_.job && st_.job->overview_id == kId) || listen_is_queued(st_, kId); }
};

TEST_F(ListenActionsTest, ButtonsOfEachRecord) {
  struct Row {
    const char* name;
    bool scripted;
    json extra;
    int32_t listen_voices;
    // The lists needn't cover all the buttons: a text in neither goes unchecked for that row.
    std::vector<std::string> shown, hidden;
  };
  // A stored total counts only if it can be true: 3 of 7 is shown as it stands, but with a total
  // of 0 or 2 the text reads 3 of 4.
  const std::vector<Row> rows = {
      {"no script", false, json::object(), 0, {"Try again", "Delete"},
       {"Record the voices again", "Use the phone's voices", "Finish recording"}},
      {"a script", true, json::object(), 0, {"Record the voices again", "Use the phone's voices", "Delete"},
       {"Try again", "Finish recording"}},
      {"3 of 7 voiced", true, {{"voiced_groups", 3}, {"voiced_of", 7}}, 0,
       {"Recorded 3 of 7 parts", "Finish recording", "Use the phone's voices", "Delete"},
       {"Record the voices again", "Try again"}},
      {"3 voiced of none", true, {{"voiced_groups", 3}, {"voiced_of", 0}}, 0,
       {"Recorded 3 of 4 parts", "Finish recording"}, {}},
      {"3 voiced of 2", true, {{"voiced_groups", 3}, {"voiced_of", 2}}, 0, {"Recorded 3 of 4 parts"}, {}},
      {"the phone's voices already", true, {{"use", "phone"}}, 0, {"Record the voices again", "Delete"},
       {"Use the phone's voices"}},
      {"the device's voices chosen", true, json::object(), 1, {"Record the voices again"},
       {"Use the phone's voices"}},
      {"no script, device's voices", false, json::object(), 1, {"Try again"}, {"Use the phone's voices"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app_.settings.listen_voices = row.listen_voices;
    put(row.scripted, row.extra);
    for (const bool wide : {false, true}) {
      show(wide);
      for (const std::string& t : row.shown) EXPECT_TRUE(shown(t)) << t << (wide ? " (wide)" : "");
      for (const std::string& t : row.hidden) EXPECT_FALSE(shown(t)) << t << (wide ? " (wide)" : "");
    }
  }
  // Drawing alone, over all the rows and both widths, must neither delete nor queue anything.
  EXPECT_FALSE(deleted_);
  EXPECT_FALSE(asked_for());
}

TEST_F(ListenActionsTest, TryAgainQueuesTheOverview) {
  put(false);
  press("Try again");
  EXPECT_TRUE(asked_for());
  // The new status isn't pinned to one value, as asked_for() accepts both a started job and a
  // place on the waiting list.
  EXPECT_NE(json_get_string(record(), "status"), "failed");
  EXPECT_FALSE(record().contains("error"));
  EXPECT_FALSE(deleted_);
}

TEST_F(ListenActionsTest, FinishRecordingKeepsTheVoicedGroups) {
  // "use" is set beforehand to show that finishing drops the phone's voices, while the 3 voiced
  // groups stay.
  put(true, {{"voiced_groups", 3}, {"voiced_of", 7}, {"use", "phone"}});
  press("Finish recording");
  EXPECT_TRUE(asked_for());
  EXPECT_FALSE(record().contains("use"));
  EXPECT_EQ(json_get_int(record(), "voiced_groups", 0), 3);
}

TEST_F(ListenActionsTest, PhoneVoicesRecordFromTheStart) {
  // The 5 voiced groups must leave the record with this choice, or recording would not begin at
  // the first group.
  put(true, {{"voiced_groups", 5}, {"voiced_of", 7}});
  press("Use the phone's voices");
  EXPECT_TRUE(asked_for());
  EXPECT_EQ(json_get_string(record(), "use"), "phone");
  EXPECT_FALSE(record().contains("voiced_groups"));
}

TEST_F(ListenActionsTest, DeleteReturnsTrueAndRemovesTheRecord) {
  put(true, {{"voiced_groups", 1}});
  press("Delete");
  EXPECT_TRUE(deleted_);
  EXPECT_EQ(store_get(app_.store, "audio", kId), nullptr);
  EXPECT_FALSE(asked_for());
}

TEST_F(ListenActionsTest, ArabicTexts) {
  tr_set_language("ar");
  // Misses are gathered from here on, over the four records below in both widths.
  tr_watch_misses(true);
  for (const json& extra : {json::object(), json{{"voiced_groups", 3}, {"voiced_of", 7}}}) {
    for (const bool scripted : {false, true}) {
      put(scripted, extra);
      show(false);
      show(true);
    }
  }
  // The last frame drawn is the scripted record with 3 of 7 voiced, so this text is looked for
  // there.
  EXPECT_TRUE(shown("سُجّل 3 من 7 أجزاء"));
  EXPECT_EQ(arabic_misses_except("Debug.*"), std::vector<std::string>{});
}

}  // namespace
