// The Focus page's session pieces drawn headless at 14:00: the reflection
// dialog (score, note, tags, ticking off the task, topics, a vanished
// record), the manual log and today's list, and their Arabic texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "cards/sched/topics.h"
#include "core/json_util.h"
#include "core/records.h"
#include "focus/screens/focus_screen.h"
#include "support/screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

namespace {

// The store's times are in milliseconds, so hour and minute offsets are multiplied by this before
// they are added to midnight_.
constexpr int64_t kMinute = 60000;

struct Nothing {};

// Holds one app with a single Focus screen and a course "bio". Tests put session records in the
// store, set the screen's state directly, and then draw or click. Checks read either the drawn
// text or the stored record.
class FocusSessionsTest : public ScreenFixture<Nothing> {
 protected:
  // Local midnight of app_.today in ms. Session times are built as offsets from it, so an expected
  // text like 09:30 follows from 9 * 60 + 30 minutes.
  int64_t midnight_ = 0;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    midnight_ = sched_local_midnight_ms(app_.today);
    // The clock stands still at 14:00, so "now" is the same in each frame and any time counted
    // back from it is exact.
    app_.clock = [this] { return midnight_ + 14 * 60 * kMinute; };
    app_.screens.push_back(std::make_unique<FocusScreen>("focus", "Focus", true));
    app_.screen_tags.push_back(screen_tag<FocusScreen>());
    json bio = {{"id", "bio"}, {"name", "Biology"}};
    store_put(app_.store, "subjects", bio);
  }
  FocusScreen& screen() { return focus_screen(app_); }
  FocusReflection& reflection() { return screen().ui.reflection; }
  void show() {
    frame(
        [&] {
          // The capture starts again before anything is drawn, so a text that has left the screen
          // is not still found from an earlier frame. The checks that something is no longer shown
          // depend on this.
          rtl_capture_frame_begin();
          focus_reflection_dialog(app_);
          focus_today_list(app_);
          focus_manual_log(app_);
        },
        800);
  }
  // Passes show() along as the way to redraw, so the click acts on the same three pieces the
  // checks look at.
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Overwrites any "day" in the record with today and returns the stored id. A session of another
  // day has to go through store_put directly.
  std::string session(json record) {
    record["day"] = app_.today;
    return json_get_string(store_put(app_.store, "sessions", record), "id");
  }
  // A logged block waiting for its reflection, the dialog open.
  std::string reflect_on(json record) {
    const std::string id = session(std::move(record));
    // The waiting id is kept in the timer state as well as in the dialog. Saving must clear the
    // first and close the second.
    screen().state.reflect = id;
    focus_reflection_open(screen().ui, id);
    show();
    show();
    return id;
  }
  // Dereferences the lookup at once, so the id must still be in the store. Use store_get itself
  // for a record that may be gone.
  json& record(const std::string& id) { return *store_get(app_.store, "sessions", id); }
};

// Fields left untouched in the dialog stay out of the record altogether: no zero score in the
// first half, no empty note in the second.
TEST_F(FocusSessionsTest, ScoreIsWrittenOnlyWhenChosen) {
  const std::string a = reflect_on({{"minutes", 25}, {"subject_id", "bio"}, {"blocked", 2}});
  EXPECT_TRUE(shown("25 min of focus"));
  EXPECT_TRUE(shown("-  the guard closed 2 apps"));
  // Spaces at both ends are trimmed on saving, while those inside the note stay.
  reflection().note = "  chapter 3, the cell  ";
  click("Save");
  EXPECT_FALSE(record(a).contains("score"));
  EXPECT_EQ(json_get_string(record(a), "note", ""), "chapter 3, the cell");
  EXPECT_FALSE(reflection().open);
  EXPECT_TRUE(screen().state.reflect.empty());
  EXPECT_FALSE(shown("How focused were you?"));

  // One minute and one closed app check the singular forms, against 25 and 2 above.
  const std::string b = reflect_on({{"minutes", 1}, {"blocked", 1}});
  EXPECT_TRUE(shown("1 min of focus"));
  EXPECT_TRUE(shown("-  the guard closed 1 app"));
  click("3");
  EXPECT_EQ(reflection().score, 3);
  click("Save");
  EXPECT_EQ(json_get_int(record(b), "score", 0), 3);
  EXPECT_FALSE(record(b).contains("note"));
}

TEST_F(FocusSessionsTest, TagTextBecomesLowerCaseTagsWithoutHashes) {
  struct Case {
    const char* text;
    std::vector<std::string> tags;
  };
  // Each session already has the tag "exam", which survives even an empty text. Words split at
  // spaces, commas and semicolons. "#Lab, notes;LAB" gives lab, notes and lab again, so lab is
  // kept once; words made only of hashes give nothing.
  const Case cases[] = {
      {"Reading ##reading", {"exam", "reading"}},
      {"#Lab, notes;LAB  ", {"exam", "lab", "notes"}},
      {"## # exam", {"exam"}},
      {"", {"exam"}},
  };
  for (const Case& c : cases) {
    const std::string id = session({{"minutes", 25}, {"tags", {"exam"}}});
    // Opened and saved without drawing a frame, so the text set by hand reaches the save exactly
    // as written.
    focus_reflection_open(screen().ui, id);
    reflection().tags = c.text;
    focus_reflection_save(app_);
    EXPECT_EQ(record(id)["tags"], json(c.tags)) << c.text;
  }
}

TEST_F(FocusSessionsTest, TickingTheTaskOffOrSkipping) {
  const std::string task = json_get_string(records_add_task(app_.store, "Read ch 4", "bio", app_.today, 30), "id");
  // Makes it the timer's current task too, to show that Skip leaves it chosen and that ticking it
  // off clears it.
  screen().state.task = task;
  reflect_on({{"minutes", 25}, {"task_id", task}});
  ASSERT_TRUE(shown("\"Read ch 4\" is finished"));
  click("\"Read ch 4\" is finished");
  EXPECT_TRUE(reflection().task_finished);
  click("Skip");
  EXPECT_FALSE(json_get_bool(*store_get(app_.store, "tasks", task), "done", false));
  EXPECT_EQ(screen().state.task, task);
  EXPECT_TRUE(take_toasts().empty());

  reflect_on({{"minutes", 25}, {"task_id", task}});
  EXPECT_FALSE(reflection().task_finished);  // cleared on opening
  click("\"Read ch 4\" is finished");
  click("Save");
  const json& done = *store_get(app_.store, "tasks", task);
  EXPECT_TRUE(json_get_bool(done, "done", false));
  // The default of -1 makes a missing done_day fail instead of passing for a day.
  EXPECT_EQ(json_get_int(done, "done_day", -1), app_.today);
  EXPECT_TRUE(screen().state.task.empty());
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Ticked off."});

  // A done task offers no tick.
  reflect_on({{"minutes", 25}, {"task_id", task}});
  // Proves the dialog is open, so the missing tick below is not just a missing dialog.
  EXPECT_TRUE(shown("25 min of focus"));
  EXPECT_FALSE(shown("\"Read ch 4\" is finished"));
}

TEST_F(FocusSessionsTest, TopicsAreGradedAndLeaveTheList) {
  const std::string task = json_get_string(records_add_task(app_.store, "Read ch 4", "bio", app_.today, 30), "id");
  const std::string cell = json_get_string(topic_add(app_.store, "bio", "The cell", task), "id");
  const std::string gone = json_get_string(topic_add(app_.store, "bio", "Mitosis", task), "id");
  reflect_on({{"minutes", 25}, {"subject_id", "bio"}, {"task_id", task}});
  EXPECT_EQ(reflection().topic_ids.size(), 2u);
  EXPECT_TRUE(shown("HOW WELL DID YOU RECALL THESE TOPICS?"));
  EXPECT_TRUE(shown("The cell"));
  // Removed while its id is still in the open dialog's list. Grading the other topic must then
  // empty the list of both, yet write just one log entry.
  store_remove(app_.store, "topics", gone);
  click("Good");
  EXPECT_TRUE(reflection().topic_ids.empty());
  EXPECT_GE(json_get_int(*store_get(app_.store, "topics", cell), "reps", 0), 1);
  EXPECT_EQ(store_count(app_.store, "topiclog"), 1);
  EXPECT_FALSE(shown("HOW WELL DID YOU RECALL THESE TOPICS?"));
  // Grading the last topic does not end the reflection; the score and note can still be given.
  EXPECT_TRUE(reflection().open);
}

TEST_F(FocusSessionsTest, VanishedRecordClosesTheDialogSilently) {
  const std::string id = reflect_on({{"minutes", 25}});
  ASSERT_TRUE(shown("How focused were you?"));
  store_remove(app_.store, "sessions", id);
  // Nothing but drawing tells the dialog that its record is gone. The second frame then shows the
  // page without it.
  show();
  show();
  EXPECT_FALSE(reflection().open);
  EXPECT_FALSE(shown("How focused were you?"));
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(FocusSessionsTest, ManualLogLeavesTheTimerAlone) {
  // A timer in mid-run with every kind of choice set, so that any field the manual log disturbed
  // would show in the comparison below.
  FocusState& st = screen().state;
  st.subject = "bio";
  st.task = "t1";
  st.tags = {"reading"};
  st.running = true;
  st.total = st.remaining = 1500;
  st.session_start = midnight_ + 13 * 60 * kMinute;
  st.reflect = "earlier";
  // Taken with the same fixed clock and mode as the later copy, so a difference can only come from
  // the state.
  const json before = focus_state_json(st, app_.clock(), "pomodoro");
  screen().ui.manual_minutes = 45;
  show();
  click("Log");
  const std::vector<json*> logged = store_list(app_.store, "sessions");
  ASSERT_EQ(logged.size(), 1u);
  const json& r = *logged.front();
  // The start is counted back from now: 14:00 less 45 minutes is 13:15.
  EXPECT_EQ(json_get_int64(r, "started_at", 0), midnight_ + (13 * 60 + 15) * kMinute);
  EXPECT_EQ(json_get_int(r, "minutes", 0), 45);
  EXPECT_EQ(json_get_string(r, "mode", ""), "manual");
  EXPECT_TRUE(json_get_bool(r, "completed", false));
  // A default of -1 tells a stored 0 from a missing field.
  EXPECT_EQ(json_get_int(r, "planned", -1), 0);
  EXPECT_EQ(json_get_string(r, "subject_id", ""), "bio");
  EXPECT_EQ(json_get_string(r, "task_id", ""), "t1");
  EXPECT_EQ(r["tags"], json({"reading"}));
  EXPECT_FALSE(r.contains("block_id"));
  EXPECT_EQ(focus_state_json(st, app_.clock(), "pomodoro"), before);
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Logged 45 min"});
}

TEST_F(FocusSessionsTest, ManualMinutesHeldTo1Through600) {
  struct Case {
    int typed, kept;
  };
  // Drawing the log corrects the value in place: 0 and -20 become 1, 601 becomes 600, and 45
  // stays.
  for (const Case c : {Case{0, 1}, Case{-20, 1}, Case{601, 600}, Case{100000, 600}, Case{45, 45}}) {
    screen().ui.manual_minutes = c.typed;
    show();
    EXPECT_EQ(screen().ui.manual_minutes, c.kept) << c.typed;
  }
}

TEST_F(FocusSessionsTest, TodaysListInClockOrder) {
  app_.settings.daily_goal = 60;
  show();
  show();  // the card fits its content a frame late
  EXPECT_TRUE(shown("No sessions yet today."));
  EXPECT_TRUE(shown("0 / 60 min"));

  // Stored before the 08:00 session on purpose, so the order of the list must come from "at" and
  // not from insertion.
  session({{"minutes", 25}, {"subject_id", "bio"}, {"score", 4}, {"at", midnight_ + 9 * 60 * kMinute + 30 * kMinute}});
  session({{"minutes", 10}, {"at", midnight_ + 8 * 60 * kMinute}});
  session({{"minutes", 0}, {"at", midnight_ + 10 * 60 * kMinute}});
  // One minute more than a day holds. Like the session of 0 minutes, it is neither listed nor
  // counted, which leaves 25 + 10 = 35.
  session({{"minutes", 1441}, {"at", midnight_ + 11 * 60 * kMinute}});
  // Goes round session(), which would have moved it to today.
  json yesterday = {{"minutes", 30}, {"day", app_.today - 1}, {"at", midnight_ - 60 * kMinute}};
  store_put(app_.store, "sessions", yesterday);
  show();
  EXPECT_FALSE(shown("No sessions yet today."));
  EXPECT_TRUE(shown("35 / 60 min"));
  std::vector<std::string> lines;
  // Keeps the session lines and drops the goal text, which also has " min" but is told apart by
  // its " / ".
  for (const std::string& t : texts())
    if (t.find(" min") != std::string::npos && t.find(" / ") == std::string::npos) lines.push_back(t);
  EXPECT_EQ(lines, (std::vector<std::string>{"08:00  10 min", "09:30  25 min  -  Biology  -  ****"}));

  // A course renamed and a score given show at once.
  json renamed = {{"id", "bio"}, {"name", "Biology II"}};
  // The same id replaces the course. Sessions hold just the id, so old lines take the new name as
  // well.
  store_put(app_.store, "subjects", renamed);
  const std::string late = session({{"minutes", 5}, {"subject_id", "bio"}, {"at", midnight_ + 13 * 60 * kMinute}});
  // Above the five-star scale; the line shows five stars. The write goes through a reference, so
  // store_touch has to report the change.
  record(late)["score"] = 9;
  store_touch(app_.store, "sessions", late);
  show();
  EXPECT_TRUE(shown("13:00  5 min  -  Biology II  -  *****"));
  EXPECT_TRUE(shown("09:30  25 min  -  Biology II  -  ****"));
}

TEST_F(FocusSessionsTest, ArabicTexts) {
  const std::string task = json_get_string(records_add_task(app_.store, "Read ch 4", "bio", app_.today, 30), "id");
  topic_add(app_.store, "bio", "The cell", task);
  session({{"minutes", 25}, {"subject_id", "bio"}, {"score", 4}, {"at", midnight_ + 9 * 60 * kMinute}});
  reflect_on({{"minutes", 25}, {"subject_id", "bio"}, {"task_id", task}, {"blocked", 3}});
  // Switched with the dialog already open, so texts prepared before the switch are covered too.
  tr_set_language("ar");
  tr_watch_misses(true);
  show();
  show();
  show();
  EXPECT_TRUE(shown("-  أغلق الحارس 3 تطبيقات"));
  EXPECT_TRUE(shown("«Read ch 4» أُنجزت"));
  EXPECT_TRUE(shown("09:00  25 د  -  Biology  -  ****"));
  // No toast is raised here, so the two toast texts are looked up directly.
  EXPECT_EQ(tr_string("Logged 45 min"), "سُجّلت 45 د");
  EXPECT_EQ(tr_string("Ticked off."), "أُنجزت.");
  // The course, topic and task names are the user's own words and stay as typed; any other text
  // without a translation fails the test.
  EXPECT_EQ(arabic_misses_except("Debug.*|The cell|Biology|Read ch 4"), std::vector<std::string>{});
}

}  // namespace
