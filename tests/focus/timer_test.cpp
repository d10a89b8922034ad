/*
 * Runs the Focus timer's functions on a bare state, with no app or screen around them. Each call
 * goes through run(), which fills a fresh environment from the fixture's clocks, options and saved
 * state, then collects what the call asked for: a save, toasts, attention, a reflection to open.
 * Time moves only when a test moves it, by pass() while the program is open or restart_after()
 * while it is closed. Finished blocks are read back from the store as sessions. Phases are
 * numbered 0 for focus, 1 for a short break and 2 for a long one.
 */
#include "focus/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"

namespace {

constexpr int64_t kStart = 1'780'000'000'000;  // ms since 1970
// Stays the same even when a test moves now_ms_ on by days, so the day of a session is checked
// against what the environment gave.
constexpr int32_t kToday = 20600;

// One timer and what the App would hold for it: the store, the saved state
// and the options, with its clocks set by the test.
class FocusTimer : public ::testing::Test {
 protected:
  Store store_;
  FocusState st_;
  json saved_ = json::object();  // "focus_state" as last saved
  json prefs_ = json::object();  // "focus_prefs"
  int32_t every_ = 4;            // "pomo_long_every"
  int64_t now_ms_ = kStart;
  // In seconds. It starts again near zero when the program does, while now_ms_ runs on; only the
  // wall clock can measure closed time.
  double app_time_ = 100;
  std::vector<std::string> toasts_;
  int saves_ = 0;
  // Set once and never cleared by run(), so a test sees whether any call so far asked for
  // attention.
  bool attention_ = false;
  std::string reflection_;

  template <class Op>
  void run(Op op) {
    // A new one for each call, so requests from an earlier call cannot leak in. The options are
    // read again each time, and a change to prefs_ takes effect at the next call.
    FocusEnv env;
    env.store = &store_;
    env.saved_state = saved_;
    env.profile = focus_profile_read(prefs_);
    env.pomo_long_every = every_;
    env.now_ms = now_ms_;
    env.app_time = app_time_;
    env.today = kToday;
    op(env);
    // The state is written after the call has finished and only if it asked, so saved_ can lag
    // behind st_ between saves.
    if (env.save) {
      saved_ = focus_state_json(st_, now_ms_, env.profile.mode);
      ++saves_;
    }
    toasts_.insert(toasts_.end(), env.toasts.begin(), env.toasts.end());
    attention_ |= env.attention;
    // An empty id means no request, so the last block that asked for a reflection is remembered.
    if (!env.open_reflection.empty()) reflection_ = env.open_reflection;
  }
  void tick() {
    run([&](FocusEnv& e) { focus_tick(st_, e); });
  }
  void start() {
    run([&](FocusEnv& e) { focus_start(st_, e); });
  }
  // Both clocks move on by `seconds`, then a frame ticks.
  void pass(double seconds) {
    // However long the time, it passes as one single frame. A test that wants two phases to end
    // has to call this twice.
    app_time_ += seconds;
    now_ms_ += static_cast<int64_t>(seconds * 1000);
    tick();
  }
  // The program closes (its on-quit save) and opens again `seconds` later.
  void restart_after(double seconds) {
    saved_ = focus_state_json(st_, now_ms_, focus_profile_read(prefs_).mode);
    // The fresh state has not been restored yet, so the tick below reads saved_ back. Closed time
    // reaches just the wall clock.
    st_ = FocusState();
    now_ms_ += static_cast<int64_t>(seconds * 1000);
    app_time_ = 1;
    tick();
  }
  std::vector<json*> sessions() { return store_list(store_, "sessions"); }
  // Empties the list as it returns it, so each check sees the toasts since the one before.
  std::vector<std::string> take_toasts() { return std::exchange(toasts_, {}); }
};

TEST_F(FocusTimer, ABlockThatRunsOutIsLoggedAndTheFourthGoesToALongBreak) {
  tick();
  EXPECT_EQ(st_.phase, 0);
  EXPECT_EQ(st_.total, 1500);
  EXPECT_EQ(st_.remaining, 1500);
  start();
  EXPECT_TRUE(st_.running);
  EXPECT_EQ(st_.session_start, now_ms_);
  // Half a second short of the 1500, so nothing may be logged yet. The next second takes it to
  // 1500.5 and ends the block.
  pass(1499.5);
  EXPECT_TRUE(sessions().empty());
  pass(1);
  ASSERT_EQ(sessions().size(), 1u);
  const json& s = *sessions()[0];
  EXPECT_EQ(json_get_int(s, "minutes", 0), 25);
  EXPECT_TRUE(json_get_bool(s, "completed", false));
  EXPECT_EQ(json_get_int(s, "planned", 0), 25);
  EXPECT_EQ(json_get_string(s, "mode"), "pomodoro");
  EXPECT_EQ(json_get_int(s, "day", 0), kToday);
  // The start time is the moment of start(), not the end of the block or the time of logging.
  EXPECT_EQ(json_get_int64(s, "started_at", 0), kStart);
  EXPECT_EQ(st_.phase, 1);
  EXPECT_FALSE(st_.running);
  EXPECT_EQ(st_.remaining, 300);
  EXPECT_EQ(st_.pomos, 1);
  EXPECT_TRUE(st_.phase_done_pending);
  EXPECT_TRUE(attention_);
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Focus block done - time for a break!"});
  EXPECT_EQ(reflection_, json_get_string(s, "id"));
  EXPECT_EQ(st_.reflect, reflection_);

  // Three more blocks: the break after the fourth is long.
  for (int i = 0; i < 3; ++i) {
    // Without the automatic options each phase waits for its own start. The short break lasts 300
    // s, so 301 ends it.
    start();  // the break
    pass(301);
    EXPECT_EQ(st_.phase, 0);
    EXPECT_FALSE(st_.running);
    start();
    pass(1501);
  }
  // Breaks are not logged: four focus blocks and three breaks leave four sessions.
  EXPECT_EQ(sessions().size(), 4u);
  EXPECT_EQ(st_.pomos, 4);
  EXPECT_EQ(st_.phase, 2);
  EXPECT_EQ(st_.total, 900);
}

TEST_F(FocusTimer, LongBreakEveryZeroNeverAndThirtyAsTwenty) {
  prefs_ = {{"mode", "custom"}};
  struct Case {
    int32_t every, pomos_before, phase_after;
  };
  // The count goes up before it is tested. With 30 held to 20, 19 + 1 = 20 gives a long break, but
  // 29 + 1 = 30 is no multiple of 20 and gives a short one. Zero gives a short break even at 20.
  for (const Case& c : {Case{0, 3, 1}, {0, 19, 1}, {30, 19, 2}, {30, 29, 1}, {4, 3, 2}}) {
    every_ = c.every;
    st_ = FocusState();
    // Marks the state as restored; otherwise the timer would load the previous case's saved state
    // over the count set here.
    st_.restored = true;
    st_.pomos = c.pomos_before;
    start();
    pass(1501);
    EXPECT_EQ(st_.phase, c.phase_after) << c.every << " " << c.pomos_before;
  }
}

TEST_F(FocusTimer, StopAndLogAndSkip) {
  // Stop & log after 90 s: one minute, stopped, and a fresh block.
  start();
  pass(90);
  // The false means stopped before the end. 90 s count as one whole minute, the rest is dropped,
  // and the phase does not move on to a break.
  run([&](FocusEnv& e) { focus_finish_phase(st_, e, false); });
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(json_get_int(*sessions()[0], "minutes", 0), 1);
  EXPECT_FALSE(json_get_bool(*sessions()[0], "completed", true));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Logged 1 min"});
  EXPECT_EQ(focus_time_text(st_.remaining), "25:00");
  EXPECT_FALSE(st_.running);
  EXPECT_EQ(st_.phase, 0);
  EXPECT_EQ(st_.pomos, 0);

  // Skip after 30 s logs nothing and waits at the short break.
  start();
  pass(30);
  run([&](FocusEnv& e) { focus_skip(st_, e); });
  EXPECT_EQ(sessions().size(), 1u);
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_EQ(st_.phase, 1);
  EXPECT_FALSE(st_.running);
  EXPECT_EQ(st_.remaining, 300);
  // Skipping the break goes back to a fresh focus block.
  run([&](FocusEnv& e) { focus_skip(st_, e); });
  EXPECT_EQ(st_.phase, 0);
  EXPECT_EQ(st_.remaining, 1500);
}

TEST_F(FocusTimer, AStopByChoiceLogsAStopwatchAsStoppedToo) {
  // Finish counts a stopwatch as done; a stop does not: no pomo, no break.
  prefs_ = {{"mode", "stopwatch"}, {"auto_breaks", true}};
  start();
  pass(150);
  run([&](FocusEnv& e) { focus_stop_phase(st_, e); });
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(json_get_int(*sessions()[0], "minutes", 0), 2);
  EXPECT_FALSE(json_get_bool(*sessions()[0], "completed", true));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Logged 2 min"});
  EXPECT_EQ(st_.pomos, 0);
  EXPECT_EQ(st_.phase, 0);
  EXPECT_FALSE(st_.running);
  EXPECT_TRUE(st_.stopwatch);
  EXPECT_EQ(st_.elapsed, 0);

  // A timed block stops as Stop & log does; a break just ends.
  prefs_ = json::object();
  start();
  pass(400);
  run([&](FocusEnv& e) { focus_stop_phase(st_, e); });
  ASSERT_EQ(sessions().size(), 2u);
  EXPECT_FALSE(json_get_bool(*sessions()[1], "completed", true));
  EXPECT_EQ(st_.remaining, 1500);
  // Skips an unstarted block to reach the break without adding a session.
  run([&](FocusEnv& e) { focus_skip(st_, e); });
  start();
  ASSERT_EQ(st_.phase, 1);
  run([&](FocusEnv& e) { focus_stop_phase(st_, e); });
  EXPECT_EQ(sessions().size(), 2u);
  EXPECT_EQ(st_.phase, 0);
  EXPECT_FALSE(st_.running);
}

TEST_F(FocusTimer, AutomaticBreaksAndFocusStopAfterTheCycles) {
  prefs_ = {{"auto_breaks", true}, {"auto_focus", true}, {"cycles", 2}};
  start();
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    // Half a second past the end, whatever the phase's length, so each round ends exactly one
    // phase.
    pass(st_.remaining + 0.5);
    seen.push_back(std::to_string(st_.phase) + (st_.running ? " running" : " waiting"));
  }
  // Two cycles of focus and break make four phase ends. The last one waits although automatic
  // focus is on, and the cycle count is back at 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"1 running", "0 running", "1 running", "0 waiting"}));
  EXPECT_EQ(st_.cycle, 0);
  EXPECT_EQ(sessions().size(), 2u);
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Focus block done - your short break has started.",
                                                     "Break's over - the next focus block has started.",
                                                     "Focus block done - your short break has started.",
                                                     "Break's over - ready to focus?"}));
}

TEST_F(FocusTimer, ARestartResumesOrFinishesTheBlock) {
  start();
  pass(60);
  // 60 s before closing and 540 s closed make 600 of 1500, so 900 s are left.
  restart_after(9 * 60);
  EXPECT_TRUE(st_.running);
  EXPECT_NEAR(st_.remaining, 15 * 60, 1);
  EXPECT_TRUE(sessions().empty());

  // Closed 40 minutes: the block is logged whole, and the break waits.
  restart_after(40 * 60);
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(json_get_int(*sessions()[0], "minutes", 0), 25);
  EXPECT_EQ(json_get_int(*sessions()[0], "day", 0), kToday);
  EXPECT_EQ(st_.phase, 1);
  EXPECT_FALSE(st_.running);
  EXPECT_TRUE(st_.phase_done_pending);
  // Overdue: even automatic breaks wait.
  prefs_ = {{"auto_breaks", true}};
  // Leaves the waiting break for a new focus block, which then runs out during three closed days.
  run([&](FocusEnv& e) { focus_skip(st_, e); });
  start();
  restart_after(3 * 24 * 3600.0);
  EXPECT_EQ(sessions().size(), 2u);
  EXPECT_FALSE(st_.running);
}

TEST_F(FocusTimer, ARunningStopwatchCountsTheClosedTimeUpToADay) {
  prefs_ = {{"mode", "stopwatch"}};
  tick();
  EXPECT_TRUE(st_.stopwatch);
  start();
  pass(120);
  EXPECT_EQ(st_.elapsed, 120);
  restart_after(600);
  EXPECT_TRUE(st_.stopwatch);
  EXPECT_TRUE(st_.running);
  EXPECT_NEAR(st_.elapsed, 720, 0.01);
  // One closing adds at most 86400 s, on top of the 720 already counted.
  restart_after(5 * 86400.0);
  EXPECT_NEAR(st_.elapsed, 720 + 86400, 0.01);
  // Finish logs the counted minutes as completed, with no planned length.
  run([&](FocusEnv& e) { focus_finish_phase(st_, e, true); });
  ASSERT_EQ(sessions().size(), 1u);
  // 87120 s make 1452 minutes.
  EXPECT_EQ(json_get_int(*sessions()[0], "minutes", 0), (720 + 86400) / 60);
  EXPECT_EQ(json_get_int(*sessions()[0], "planned", -1), 0);
  EXPECT_TRUE(json_get_bool(*sessions()[0], "completed", false));
  EXPECT_EQ(st_.phase, 1);
}

TEST_F(FocusTimer, StartForABlock) {
  struct Case {
    int32_t minutes;
    double seconds;
  };
  // Minutes are held to 1 through 600: 0 and -5 give 60 s, and 900 gives 36000 s.
  for (const Case& c : {Case{0, 60}, {-5, 60}, {45, 2700}, {900, 36000}}) {
    run([&](FocusEnv& e) { focus_start_for_block(st_, e, "s1", "t1", "", c.minutes); });
    EXPECT_EQ(st_.total, c.seconds) << c.minutes;
    EXPECT_EQ(st_.remaining, c.seconds) << c.minutes;
    EXPECT_EQ(st_.mode, "planned");
    EXPECT_TRUE(st_.running);
    run([&](FocusEnv& e) { focus_pause(st_, e); });
  }
  EXPECT_TRUE(sessions().empty());  // paused blocks are replaced unlogged

  // Over a running block: that one is logged first with its own block.
  json block = {{"day", kToday}, {"status", "planned"}};
  const std::string b1 = json_get_string(store_put(store_, "blocks", block), "id");
  run([&](FocusEnv& e) { focus_start_for_block(st_, e, "s1", "t1", b1, 30); });
  // Ten of the 30 minutes. That is enough to log the block and mark it done when the next one
  // takes over.
  pass(600);
  run([&](FocusEnv& e) { focus_start_for_block(st_, e, "s2", "", "", 50); });
  ASSERT_EQ(sessions().size(), 1u);
  const json& s = *sessions()[0];
  EXPECT_EQ(json_get_string(s, "block_id"), b1);
  EXPECT_EQ(json_get_int(s, "minutes", 0), 10);
  EXPECT_EQ(json_get_string(s, "mode"), "planned");
  EXPECT_EQ(json_get_string(*store_get(store_, "blocks", b1), "status"), "done");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"The study block is marked done.", "Logged 10 min"}));
  EXPECT_EQ(st_.subject, "s2");
  // The new start came without a block id, so the link to b1 must not carry over to the s2
  // session.
  EXPECT_TRUE(st_.block.empty());
  EXPECT_EQ(st_.total, 3000);
}

TEST_F(FocusTimer, TheSavedFormAndItsRestore) {
  // Keeps the tags and subject set below from being replaced by a restore at the first call.
  st_.restored = true;
  st_.tags = {"reading"};
  st_.subject = "s1";
  start();
  pass(100);
  // The call does nothing but ask for a save, which makes run() write the state as it stands.
  run([&](FocusEnv& e) { e.save = true; });
  // 100 of 1500 s are used, so the end lies 1400 s ahead. A running block is saved by its end
  // time, which stays right while the program is closed.
  EXPECT_EQ(saved_["ends_at"], now_ms_ + 1400 * 1000);
  EXPECT_EQ(saved_["mode"], "pomodoro");
  EXPECT_EQ(saved_["tags"], json::array({"reading"}));
  EXPECT_EQ(saved_["session_start"], kStart);
  // Values at their defaults are left out of the saved form; readers must take a missing key as
  // empty, zero or false.
  EXPECT_FALSE(saved_.contains("task"));
  EXPECT_FALSE(saved_.contains("cycle"));
  EXPECT_FALSE(saved_.contains("stopwatch"));

  struct Case {
    json state;
    double total, remaining;
    int32_t phase;
  };
  // The total is held to 60 through 36000 s and the remaining time to the total: 900 of 600
  // becomes 600. A phase of 7 becomes 2. Missing or wrongly typed values fall back to the
  // defaults, so phase 1 alone gets its 300 s.
  for (const Case& c : {Case{{{"total", 30}, {"remaining", 10}}, 60, 10, 0},
                        {{{"total", 600}, {"remaining", 900}}, 600, 600, 0},
                        {{{"phase", 7}, {"total", 1e9}}, 36000, 36000, 2},
                        {{{"phase", "x"}, {"total", "y"}}, 1500, 1500, 0},
                        {{{"phase", 1}}, 300, 300, 1}}) {
    saved_ = c.state;
    st_ = FocusState();
    run([&](FocusEnv& e) { focus_state_restore(st_, e); });
    EXPECT_EQ(st_.total, c.total) << c.state.dump();
    EXPECT_EQ(st_.remaining, c.remaining) << c.state.dump();
    EXPECT_EQ(st_.phase, c.phase) << c.state.dump();
  }
  // Not an object, or empty: the fresh state; the restore runs once only.
  for (const json& bad : {json(), json(3), json::array({1}), json::object()}) {
    saved_ = bad;
    st_ = FocusState();
    tick();
    EXPECT_TRUE(st_.restored);
    EXPECT_EQ(st_.remaining, 1500) << bad.dump();
    // A good state put there after the first tick must be ignored; a second restore would bring
    // phase 2.
    saved_ = {{"phase", 2}};
    tick();
    EXPECT_EQ(st_.phase, 0);
  }
}

TEST_F(FocusTimer, TimeTextAndPhaseNames) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Part seconds round up, so a running block shows 00:00 only at its end. 1499.01 becomes 1500
  // and reads 25:00, while 3599.5 becomes a full hour and gains the hour digit. Negative times
  // show as zero.
  for (const Case& c : {Case{59.2, "01:00"}, {3600, "1:00:00"}, {0, "00:00"}, {-5, "00:00"}, {1499.01, "25:00"},
                        {3599.5, "1:00:00"}, {36000, "10:00:00"}})
    EXPECT_EQ(focus_time_text(c.seconds), c.text) << c.seconds;
  EXPECT_STREQ(focus_phase_name(0), "Focus");
  EXPECT_STREQ(focus_phase_name(2), "Long break");
  // An unknown phase gives an empty string and not null.
  EXPECT_STREQ(focus_phase_name(3), "");
}

TEST_F(FocusTimer, AnIdleTimerFollowsTheOptions) {
  tick();
  EXPECT_EQ(st_.total, 1500);
  prefs_ = {{"mode", "deep"}};
  tick();
  EXPECT_EQ(st_.total, 3000);
  prefs_ = {{"mode", "stopwatch"}};
  tick();
  EXPECT_TRUE(st_.stopwatch);
  // A paused block keeps its length.
  prefs_ = {{"mode", "deep"}};
  tick();
  start();
  pass(10);
  // Ten seconds are used, so the paused block is no longer idle and must keep its 3000 s when the
  // options go back to 1500.
  run([&](FocusEnv& e) { focus_pause(st_, e); });
  prefs_ = json::object();
  tick();
  EXPECT_EQ(st_.total, 3000);
  EXPECT_NEAR(st_.remaining, 2990, 1e-6);
}

}  // namespace
