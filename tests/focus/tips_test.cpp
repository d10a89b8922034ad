// Break ideas and the run summary the helper processes read from the saved
// focus state.
#include "focus/tips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// In ms, the unit of "ends_at"; the summary's seconds_left is in seconds.
constexpr int64_t kNow = 1'760'000'000'000;

TEST(FocusBreakTips, TenInOrderChosenByCompletedBlocks) {
  const auto& tips = focus_break_tips();
  ASSERT_EQ(tips.size(), 10u);
  EXPECT_EQ(tips[0], "Stand up and stretch - arms up, then touch your toes.");
  EXPECT_EQ(tips[2], "Look at something at least 6 metres away for 20 seconds - your eyes have been working close up.");
  EXPECT_EQ(tips[9], "Have a small healthy snack.");

  EXPECT_EQ(focus_break_tip(3), "Walk around the room, or to the window and back.");
  // Addresses are compared to show that the tip is a reference into the list itself. The count
  // wraps round by tens, so 13 gives tips[3].
  EXPECT_EQ(&focus_break_tip(3), &tips[3]);
  EXPECT_EQ(&focus_break_tip(10), &tips[0]);
  EXPECT_EQ(&focus_break_tip(13), &tips[3]);
  EXPECT_EQ(&focus_break_tip(0), &tips[0]);
  // Negative counts take the first tip; a plain remainder would give a negative index.
  EXPECT_EQ(&focus_break_tip(-7), &tips[0]);
  EXPECT_EQ(&focus_break_tip(std::numeric_limits<int64_t>::min()), &tips[0]);
  // The largest int64_t ends in the digit 7, hence tips[7].
  EXPECT_EQ(&focus_break_tip(std::numeric_limits<int64_t>::max()), &tips[7]);
}

TEST(FocusStatePeek, NotAnObjectOrEmpty) {
  // The array holds a valid running state to show that only an object at the top counts. The
  // discarded value is what the JSON library returns for text it could not parse without throwing.
  for (const json& v : {json::object(), json(), json::array({json{{"running", true}}}), json(true),
                        json(json::value_t::discarded)}) {
    SCOPED_TRACE(v.type_name());
    const FocusRunSummary s = focus_state_peek(v, kNow);
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.in_focus);
    EXPECT_FALSE(s.stopwatch);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.ends_at, 0);
    EXPECT_EQ(s.seconds_left, 0);
  }
}

TEST(FocusStatePeek, Cases) {
  struct Row {
    const char* name;
    json state;
    bool running, in_focus;
    int phase;
    double seconds_left;
  };
  // A timed run counts as running until its end is 2 s past: 1.5 s still does, 2 s does not. Its
  // seconds_left goes negative and is given even when overdue, but is 0 when stopped or for a
  // stopwatch. Phases are held to 0 through 2, so 7 gives 2 and -1 gives 0; 1.9 is cut to 1 and
  // text counts as 0. A running phase 0 alone is in_focus.
  const Row rows[] = {
      {"90 s left", {{"running", true}, {"ends_at", kNow + 90000}}, true, true, 0, 90},
      {"1.5 s past", {{"running", true}, {"ends_at", kNow - 1500}}, true, true, 0, -1.5},
      {"2 s past", {{"running", true}, {"ends_at", kNow - 2000}}, false, false, 0, -2},
      {"long past", {{"running", true}, {"phase", 1}, {"ends_at", kNow - 3600000}}, false, false, 1, -3600},
      {"no end", {{"running", true}, {"ends_at", 0}}, false, false, 0, -kNow / 1000.0},
      {"end missing", {{"running", true}}, false, false, 0, -kNow / 1000.0},
      {"stopped", {{"running", false}, {"ends_at", kNow + 60000}}, false, false, 0, 0},
      {"running not a bool", {{"running", 1}, {"ends_at", kNow + 60000}}, false, false, 0, 0},
      {"stopwatch", {{"running", true}, {"stopwatch", true}}, true, true, 0, 0},
      {"stopwatch stale end", {{"running", true}, {"stopwatch", true}, {"ends_at", kNow - 99000}}, true, true, 0, 0},
      {"stopwatch stopped", {{"running", false}, {"stopwatch", true}}, false, false, 0, 0},
      {"long break", {{"running", true}, {"phase", 2}, {"ends_at", kNow + 1000}}, true, false, 2, 1},
      {"phase 7", {{"running", true}, {"phase", 7}, {"ends_at", kNow + 1000}}, true, false, 2, 1},
      {"phase -1", {{"running", true}, {"phase", -1}, {"ends_at", kNow + 1000}}, true, true, 0, 1},
      {"phase float", {{"running", true}, {"phase", 1.9}, {"ends_at", kNow + 1000}}, true, false, 1, 1},
      {"phase text", {{"running", true}, {"phase", "2"}, {"ends_at", kNow + 1000}}, true, true, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FocusRunSummary s = focus_state_peek(r.state, kNow);
    EXPECT_EQ(s.running, r.running);
    EXPECT_EQ(s.in_focus, r.in_focus);
    EXPECT_EQ(s.phase, r.phase);
    EXPECT_DOUBLE_EQ(s.seconds_left, r.seconds_left);
    // Passed on as saved, even where a stopwatch ignores it.
    EXPECT_EQ(s.ends_at, json_get_int64(r.state, "ends_at", 0));
    EXPECT_EQ(s.stopwatch, json_get_bool(r.state, "stopwatch", false));
  }
}

TEST(FocusStatePeek, ExtremeEndsDoNotOverflow) {
  const int64_t lo = std::numeric_limits<int64_t>::min();
  const int64_t hi = std::numeric_limits<int64_t>::max();
  // Taking kNow from the smallest value does not fit in int64_t; a wrapped result would turn
  // positive and look like a run with time left.
  FocusRunSummary s = focus_state_peek({{"running", true}, {"ends_at", lo}}, kNow);
  EXPECT_FALSE(s.running);
  EXPECT_LT(s.seconds_left, 0);
  // The negative now pushes the difference past the upper limit in the same way.
  s = focus_state_peek({{"running", true}, {"ends_at", hi}}, -kNow);
  EXPECT_TRUE(s.running);
  EXPECT_GT(s.seconds_left, 0);
}

}  // namespace
