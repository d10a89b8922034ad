/*
 * Checks the script runner that drives the app from text lines. A script is loaded into a
 * ScriptState, and each script_step either works off a queued event, counts down a wait or runs
 * the next line, in that order, until it returns false. The tests step it without a window or a
 * drawn frame, so the input it sends stays in ImGui's queue, where describe() turns it into short
 * strings to compare. The rest covers the answer command with its frame times, the seeded monkey
 * that inserts random lines, and the PPM writer.
 */
#include "app/shell/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "cards/sched/answer.h"
#include "cards/sched/records.h"
#include "support/test_support.h"

using ::testing::ElementsAre;

namespace {

// A screen that draws nothing and counts how often it is opened. The count belongs to the test, so
// it must outlive the last open.
class TestScreen : public Screen {
 public:
  TestScreen(const char* id, int* opened) : id_(id), opened_(opened) {}
  const char* id() const override { return id_; }
  const char* title() const override { return id_; }
  void draw(App&) override {}
  void on_open(App&) override { ++*opened_; }

 private:
  const char* id_;
  int* opened_;
};

// A UI context without a window; input events stay in its queue for inspection.
class ScriptTest : public ::testing::Test {
 protected:
  // The size matters beyond setup: the monkey draws its coordinates from it, so the exact lines
  // expected below hold for 1280 by 820.
  void SetUp() override {
    ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 820);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // No test here calls NewFrame, which would empty this queue.
  ImVector<ImGuiInputEvent>& queue() { return GImGui->InputEventsQueue; }

  // Runs steps until the script ends; gives the number of steps taken.
  int run_to_end(int limit = 1000) {
    // The step that returns false is counted too, so an empty script gives 1. The result is -1
    // when the script is still running at the limit, which keeps a runaway script from hanging the
    // test.
    for (int i = 1; i <= limit; ++i)
      if (!script_step(state, app, nullptr)) return i;
    return -1;
  }

  // Runs the one line as a fresh script's first step.
  void run_line(const std::string& line) {
    // Resets the script but not the app or ImGui's queue, so tests that compare events clear the
    // queue themselves. The line must not end the script, so "quit" can't be run this way.
    state = ScriptState{};
    state.lines = {line};
    ASSERT_TRUE(script_step(state, app, nullptr));
  }

  App app;
  ScriptState state;
};

// Short descriptions of the queued events, for comparing sequences.
std::vector<std::string> describe(const ImVector<ImGuiInputEvent>& q) {
  std::vector<std::string> out;
  for (const ImGuiInputEvent& e : q) {
    char buf[64];
    switch (e.Type) {
      case ImGuiInputEventType_MousePos:
        std::snprintf(buf, sizeof buf, "pos %g %g", e.MousePos.PosX, e.MousePos.PosY);
        break;
      case ImGuiInputEventType_MouseButton:
        std::snprintf(buf, sizeof buf, "button %d %s", e.MouseButton.Button, e.MouseButton.Down ? "down" : "up");
        break;
      case ImGuiInputEventType_MouseWheel:
        std::snprintf(buf, sizeof buf, "wheel %g %g", e.MouseWheel.WheelX, e.MouseWheel.WheelY);
        break;
      case ImGuiInputEventType_Key:
        // The Ctrl modifier is a key code of its own in ImGui, separate from the left and right
        // Ctrl keys, so it gets a short name here.
        std::snprintf(buf, sizeof buf, "%s %s", e.Key.Key == ImGuiMod_Ctrl ? "Ctrl" : ImGui::GetKeyName(e.Key.Key),
                      e.Key.Down ? "down" : "up");
        break;
      case ImGuiInputEventType_Text:
        // Written in hex, so "a" shows as 61 and م as 645.
        std::snprintf(buf, sizeof buf, "char %X", e.Text.Char);
        break;
      default:
        std::snprintf(buf, sizeof buf, "other");
    }
    out.emplace_back(buf);
  }
  return out;
}

TEST_F(ScriptTest, LoadSplitsSkipsAndStrips) {
  TempDir dir;
  const std::string path = dir.file("script.txt");
  // One file with the awkward cases together: a comment, a line holding just a carriage return, an
  // empty line, both kinds of line ending, a leading space that must be kept, a line of 5000
  // characters that no small buffer could hold, and a last line without an ending.
  write_file_raw(path, "# a comment\n\r\n\nframes 2\r\n lead\n#x\n" + std::string(5000, 'a') + "\r\nlast");
  ASSERT_TRUE(script_load(state, path));
  EXPECT_THAT(state.lines, ElementsAre("frames 2", " lead", std::string(5000, 'a'), "last"));
  EXPECT_EQ(state.position, 0u);
  EXPECT_EQ(state.wait, 0);

  ScriptState missing;
  EXPECT_FALSE(script_load(missing, dir.file("none.txt")));

  // A byte-order mark before the first line is no part of it.
  write_file_raw(path, "\xEF\xBB\xBF" "frames 2\n# x");
  ScriptState marked;
  ASSERT_TRUE(script_load(marked, path));
  EXPECT_THAT(marked.lines, ElementsAre("frames 2"));
}

TEST_F(ScriptTest, ScriptOfOnlyCommentsEndsAtFirstStep) {
  TempDir dir;
  const std::string path = dir.file("script.txt");
  write_file_raw(path, "# one\n\n# two\r\n");
  ASSERT_TRUE(script_load(state, path));
  EXPECT_TRUE(state.lines.empty());
  // With no lines left after loading, the very first step returns false.
  EXPECT_EQ(run_to_end(), 1);
}

TEST_F(ScriptTest, WaitAfterEachCommand) {
  // The wait left after the line's own step. A bad argument doesn't always mean no wait: "move x"
  // gives 0, while "size x" and "pinch x" wait as usual. For "type" it is the length in bytes plus
  // 2, so "abc" gives 5 and م, two bytes in UTF-8, gives 4. Names are matched exactly, so " frames
  // 4" and "Frames 4" do nothing.
  struct Case {
    const char* line;
    int32_t wait;
  };
  const Case cases[] = {
      {"frames 4", 4},        {"frames -3", -3},      {"frames x", 0},         {"frames", 0},
      {"pinch 1 2 3", 2},     {"pinch x", 2},         {"size 800 600", 3},     {"size x", 3},
      {"open nowhere", 3},    {"shot /tmp/x.ppm", 0}, {"move 1 2", 2},         {"move x", 0},
      {"click 1 2", 3},       {"click 1", 0},         {"rclick 1 2", 3},       {"dclick 1 2", 3},
      {"down 1 2", 2},        {"up 1 2", 2},          {"up", 0},               {"drag 0 0 9 9", 3},
      {"drag 0 0 9", 0},      {"type abc", 5},        {"type م", 4},           {"type", 2},
      {"key Enter", 2},       {"key nothing", 2},     {"wheel 1.5", 2},        {"wheel x", 0},
      {"monkey", 0},          {"drop /no/such.csv", 0}, {"bogus 1 2", 0},      {" frames 4", 0},
      {"Frames 4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    run_line(c.line);
    EXPECT_EQ(state.wait, c.wait);
  }
}

TEST_F(ScriptTest, EventsRunBeforeWaitAndWaitBeforeNextLine) {
  state.lines = {"click 10 20", "quit"};
  // 1 line, 5 queued events, 3 wait frames, then "quit".
  EXPECT_EQ(run_to_end(), 10);
  // The position is sent by the line's own step and the buttons by later ones. The runner's
  // internal waits send nothing, so they don't show here.
  EXPECT_THAT(describe(queue()), ElementsAre("pos 10 20", "button 0 down", "button 0 up"));

  state = ScriptState{};
  state.lines = {"frames 0", "frames -3", "frames 2"};
  EXPECT_EQ(run_to_end(), 6);  // three lines, two wait frames, the end
}

TEST_F(ScriptTest, MouseCommandEventSequences) {
  // Clearing the queue also makes ImGui forget a press that was queued but not yet processed, so
  // each run starts with the buttons up.
  auto run_all = [&](const std::string& line) {
    queue().clear();
    state = ScriptState{};
    state.lines = {line};
    run_to_end();
    return describe(queue());
  };
  EXPECT_THAT(run_all("rclick 5 6"), ElementsAre("pos 5 6", "button 1 down", "button 1 up"));
  EXPECT_THAT(run_all("dclick 7 8"),
              ElementsAre("pos 7 8", "button 0 down", "button 0 up", "button 0 down", "button 0 up"));
  EXPECT_THAT(run_all("down 1 2"), ElementsAre("pos 1 2", "button 0 down"));
  EXPECT_THAT(run_all("up 3 4"), ElementsAre("pos 3 4"));  // already up: ImGui drops the event
  queue().clear();
  state = ScriptState{};
  // Both lines in one script, so the press is still in the queue when the release comes. ImGui
  // then sees a change and keeps it, unlike in the run above.
  state.lines = {"down 1 2", "up 3 4"};
  run_to_end();
  EXPECT_THAT(describe(queue()), ElementsAre("pos 1 2", "button 0 down", "pos 3 4", "button 0 up"));
  // The position arrives in whole pixels, so 9.5 becomes 9.
  EXPECT_THAT(run_all("move 9.5 4"), ElementsAre("pos 9 4"));
  EXPECT_THAT(run_all("wheel -2.5"), ElementsAre("wheel 0 -2.5"));

  std::vector<std::string> drag = run_all("drag 0 0 120 240");
  std::vector<std::string> expected = {"pos 0 0", "button 0 down"};
  // A drag moves in 12 equal steps: 120 / 12 = 10 across and 240 / 12 = 20 down, and the twelfth
  // lands exactly on the target.
  for (int i = 1; i <= 12; ++i) expected.push_back("pos " + std::to_string(i * 10) + " " + std::to_string(i * 20));
  expected.push_back("button 0 up");
  EXPECT_EQ(drag, expected);
}

TEST_F(ScriptTest, ClickAndDragQueueTheirInternalEvents) {
  run_line("click 1 2");
  // What the step leaves for later steps, one event each. The waits keep the move, the press and
  // the release in separate frames.
  EXPECT_THAT(state.events, ElementsAre("wait", "wait", "press 0", "wait", "release 0"));
  run_line("drag 0 0 12 6");
  // Four events up to the press and its wait, 12 positions and two to let go make 18. The first
  // position is 12 / 12 = 1 across and 6 / 12 = 0.5 down.
  ASSERT_EQ(state.events.size(), 18u);
  EXPECT_EQ(state.events[2], "btn 1");
  EXPECT_EQ(state.events[4], "pos 1.000000 0.500000");
  EXPECT_EQ(state.events[15], "pos 12.000000 6.000000");
  EXPECT_EQ(state.events[16], "wait");
  EXPECT_EQ(state.events[17], "btn 0");
}

TEST_F(ScriptTest, KeyNamesAndCtrl) {
  // A leading "Ctrl" is taken off and the rest is looked up as a key name, with Ctrl pressed first
  // and released last. Names are case-sensitive: "z" sends nothing, and "Ctrlz" sends just the
  // Ctrl key.
  struct Case {
    const char* line;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"key CtrlZ", {"Ctrl down", "Z down", "Z up", "Ctrl up"}},
      {"key Ctrl", {"Ctrl down", "Ctrl up"}},
      {"key z", {}},
      {"key", {}},
      {"key CtrlEnter", {"Ctrl down", "Enter down", "Enter up", "Ctrl up"}},
      {"key Down", {"DownArrow down", "DownArrow up"}},
      {"key PageUp", {"PageUp down", "PageUp up"}},
      {"key F1", {"F1 down", "F1 up"}},
      {"key 5", {"5 down", "5 up"}},
      {"key I", {"I down", "I up"}},
      {"key Ctrlz", {"Ctrl down", "Ctrl up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    queue().clear();
    run_line(c.line);
    EXPECT_EQ(describe(queue()), c.events);
    // The wait is the same when the name is unknown and nothing was sent.
    EXPECT_EQ(state.wait, 2);
  }
}

TEST_F(ScriptTest, TypeSendsTheWholeArgument) {
  // Everything after the command's space is typed, inner spaces included, with one event per
  // character and not per byte: م takes two bytes but gives a single event.
  run_line("type a b");
  EXPECT_THAT(describe(queue()), ElementsAre("char 61", "char 20", "char 62"));
  EXPECT_EQ(state.wait, 5);
  queue().clear();
  run_line("type م");
  EXPECT_THAT(describe(queue()), ElementsAre("char 645"));
  EXPECT_EQ(state.wait, 4);
}

TEST_F(ScriptTest, PinchSetsAndClears) {
  run_line("pinch 100 200 1.5");
  EXPECT_TRUE(app.platform.pinch_active);
  EXPECT_FLOAT_EQ(app.platform.pinch_scale, 1.5f);
  EXPECT_FLOAT_EQ(app.platform.pinch_x, 100);
  EXPECT_FLOAT_EQ(app.platform.pinch_y, 200);
  // Two numbers without a scale end the pinch. The flag sits in the app, which run_line doesn't
  // reset, so this really clears what the first line set.
  run_line("pinch 100 200");
  EXPECT_FALSE(app.platform.pinch_active);
}

TEST_F(ScriptTest, OpenSwitchesScreens) {
  int opened_a = 0, opened_b = 0;
  app.screens.push_back(std::make_unique<TestScreen>("a", &opened_a));
  app.screens.push_back(std::make_unique<TestScreen>("b", &opened_b));
  run_line("open b");
  EXPECT_EQ(app.current_screen, 1u);
  EXPECT_EQ(opened_b, 1);
  // An unknown id leaves the current screen as it is.
  run_line("open missing");
  EXPECT_EQ(app.current_screen, 1u);
  run_line("open a");
  EXPECT_EQ(app.current_screen, 0u);
  EXPECT_EQ(opened_a, 1);
}

TEST_F(ScriptTest, QuitEndsTheRun) {
  int opened = 0;
  app.screens.push_back(std::make_unique<TestScreen>("a", &opened));
  app.screens.push_back(std::make_unique<TestScreen>("b", &opened));
  state.lines = {"quit", "open b"};
  EXPECT_FALSE(script_step(state, app, nullptr));
  EXPECT_EQ(app.current_screen, 0u);
  // The quit line has been read, and the line after it hasn't run.
  EXPECT_EQ(state.position, 1u);
}

// Three reviews due yesterday: the answers go one a step through a session over
// every deck, with the cycling grades and this device's count, until no card
// is left; the frame times start with the command's own step, so that the
// step of the first answer (which starts the session) is measured too.
TEST_F(ScriptTest, AnswerGivesOneAnswerAStepUntilNoCardIsLeft) {
  // Read once, so that every record and the daystats id below use the same day.
  const SchedClock now = sched_clock_now();
  app.settings.device_id = "dev1";
  json deck = {{"id", "d"}, {"name", "Deck"}};
  store_put(app.store, "decks", deck);
  for (const char* id : {"r1", "r2", "r3"}) {
    // A card in review whose dates fit together: last seen 6 days ago with an interval of 5, so it
    // was due yesterday.
    json card = {{"id", id}, {"deck_id", "d"}, {"state", 2}, {"due", now.today - 1}, {"interval", 5},
                 {"ease", 2.5}, {"reps", 3}, {"stab", 5.0}, {"diff", 5.0}, {"first_day", now.today - 30},
                 {"last_review", now.today - 6}};
    store_put(app.store, "cards", card);
  }
  // Asks for more answers than there are cards, so the command has to stop early and drop the
  // remaining two.
  state.lines = {"answer 5", "quit"};
  std::vector<size_t> logged;
  while (script_step(state, app, nullptr)) logged.push_back(store_count(app.store, "revlog"));
  // The count after each step: 0 for the command's own step, then one more for each of three
  // answers, then 3 again when no card is left. With the quit step that makes six, the number of
  // frame times checked below.
  EXPECT_THAT(logged, ElementsAre(0u, 1u, 2u, 3u, 3u));
  // A multiset compares the grades without relying on the order in which the store lists them.
  std::multiset<int64_t> grades;
  for (json* r : store_list(app.store, "revlog")) grades.insert(json_get_int64(*r, "grade", -1));
  EXPECT_THAT(grades, ElementsAre(2, 3, 3));  // logged 1 again .. 4 easy
  const json* day = store_get(app.store, "daystats", sched_daystats_id(now.today, "dev1"));
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(json_get_int64(*day, "reviews", 0), 3);
  EXPECT_EQ(state.frame_times.size(), 6u);
  EXPECT_EQ(state.answers_left, 0);
}

TEST(ScriptFrameGaps, CountMaxAndNearestRankP99) {
  // Times are in seconds and results in milliseconds, and n times give n - 1 gaps. The row with
  // three gaps has 10, 20 and 70 ms: the nearest rank is 0.99 * 3 = 2.97, rounded up to 3, so p99
  // is the largest gap, 70.
  struct Case {
    const char* name;
    std::vector<double> times;
    size_t count;
    double max_ms, p99_ms;
  };
  std::vector<double> hundred_gaps{0.0};
  // A hundred gaps of 10 ms, except the 40th of 500 ms. The p99 rank is 99 of 100, which is just
  // below the slow one, so p99 stays at 10 while the maximum is 500.
  for (int i = 1; i <= 100; ++i) hundred_gaps.push_back(hundred_gaps.back() + (i == 40 ? 0.5 : 0.010));
  const Case cases[] = {
      {"no frame", {}, 0, 0, 0},
      {"one frame", {3.0}, 0, 0, 0},
      {"three gaps", {1.0, 1.010, 1.030, 1.100}, 3, 70, 70},
      {"one slow frame in a hundred", hundred_gaps, 100, 500, 10},
  };
  for (const Case& c : cases) {
    const FrameGaps g = script_frame_gaps(c.times);
    EXPECT_EQ(g.count, c.count) << c.name;
    EXPECT_NEAR(g.max_ms, c.max_ms, 1e-6) << c.name;
    EXPECT_NEAR(g.p99_ms, c.p99_ms, 1e-6) << c.name;
  }
}

TEST_F(ScriptTest, MonkeyInsertsEchoedBatchThatRunsNext) {
  int opened = 0;
  app.screens.push_back(std::make_unique<TestScreen>("home", &opened));
  app.screens.push_back(std::make_unique<TestScreen>("cards", &opened));
  // The line before the command shows that the batch goes in right after the monkey's own line,
  // and "open cards" after "quit" shows where the run ends.
  state.lines = {"frames 0", "monkey 5 42", "quit", "open cards"};
  ::testing::internal::CaptureStderr();
  int steps = run_to_end();
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_GT(steps, 0);

  // Four lines plus a batch of five. The batch takes positions 2 to 6, with batch_end one past it
  // at 7, where "quit" has moved to.
  ASSERT_EQ(state.lines.size(), 9u);
  EXPECT_EQ(state.lines[1], "monkey 5 42");
  EXPECT_EQ(state.lines[7], "quit");
  EXPECT_EQ(state.batch_start, 2u);
  EXPECT_EQ(state.batch_end, 7u);
  EXPECT_EQ(state.position, 8u);  // ended on "quit"
  std::string expected;
  for (size_t i = 1; i <= 5; ++i) expected += "MONKEY " + std::to_string(i) + ": " + state.lines[1 + i] + "\n";
  EXPECT_EQ(err, expected);

  // Seeded generator with bit-masked draws: the same lines on every machine.
  EXPECT_THAT(std::vector<std::string>(state.lines.begin() + 2, state.lines.begin() + 7),
              ElementsAre("type 2026-02-30", "key Ctrl5", "open home", "key End", "open home"));

  // Same seed, same window size: the same batch.
  ScriptState again;
  again.lines = {"x"};
  // Puts the next line to run behind the one dummy line, so the batch is inserted at 1 and ends
  // before 6.
  again.position = 1;
  script_monkey(again, app, nullptr, 5, 42);
  EXPECT_EQ(std::vector<std::string>(again.lines.begin() + 1, again.lines.end()),
            std::vector<std::string>(state.lines.begin() + 2, state.lines.begin() + 7));
  EXPECT_EQ(again.batch_start, 1u);
  EXPECT_EQ(again.batch_end, 6u);
}

TEST_F(ScriptTest, MonkeyWithoutScreensResizesInsteadAndUsesTheNewSize) {
  ScriptState s;
  script_monkey(s, app, nullptr, 12, 42);
  // The same seed as in the test above, but with no screen to open the third line is a "size" in
  // place of "open home", and the lines after it differ from there on. The clicks fit the latest
  // size: 130 149 lies inside 340 by 480, and 1184 459 needs the later 1920 by 1080.
  EXPECT_THAT(s.lines, ElementsAre("type 2026-02-30", "key Ctrl5", "size 340 480", "key 3", "frames 8", "click 130 149",
                                   "type Anatomy", "size 1920 1080", "click 805 385", "key CtrlEnter", "click 1184 459",
                                   "type a\\b"));
}

TEST_F(ScriptTest, MonkeyWithoutArgumentsInsertsNothing) {
  state.lines = {"monkey", "frames 1"};
  // The step goes on as usual and leaves an empty batch, with start equal to end.
  EXPECT_TRUE(script_step(state, app, nullptr));
  EXPECT_EQ(state.lines.size(), 2u);
  EXPECT_EQ(state.batch_start, state.batch_end);
}

TEST_F(ScriptTest, MonkeyLinesStayInsideTheWindowAndFollowSizeChanges) {
  ScriptState big;
  script_monkey(big, app, nullptr, 2000, 7);  // no screens: "open" turns into "size"
  ASSERT_EQ(big.lines.size(), 2000u);
  // Starts from the fixture's window and follows each "size" line, since the lines after it must
  // fit the new size and not the old one.
  int w = 1280, h = 820;
  // One bit for each kind of line that was checked: size 1, drag 2, click 4, wheel 8, frames 16.
  int kinds = 0;
  for (const std::string& line : big.lines) {
    SCOPED_TRACE(line);
    int a = -1, b = -1, c = -1, d = -1;
    EXPECT_NE(line.rfind("open ", 0), 0u);
    if (std::sscanf(line.c_str(), "size %d %d", &a, &b) == 2) {
      w = a, h = b;
      kinds |= 1;
    } else if (std::sscanf(line.c_str(), "drag %d %d %d %d", &a, &b, &c, &d) == 4) {
      // The upper bounds are exclusive: in a window 340 wide, the last valid x is 339.
      EXPECT_TRUE(a >= 0 && a < w && c >= 0 && c < w && b >= 0 && b < h && d >= 0 && d < h);
      kinds |= 2;
    } else if (std::sscanf(line.c_str(), "%*s %d %d", &a, &b) == 2 && line.find("click") != std::string::npos) {
      EXPECT_TRUE(a >= 0 && a < w && b >= 0 && b < h);
      kinds |= 4;
    } else if (std::sscanf(line.c_str(), "wheel %d", &a) == 1) {
      EXPECT_TRUE(a >= -6 && a <= 6);
      kinds |= 8;
    } else if (std::sscanf(line.c_str(), "frames %d", &a) == 1) {
      EXPECT_TRUE(a >= 1 && a <= 8);
      kinds |= 16;
    }
  }
  // 1 + 2 + 4 + 8 + 16 = 31, so every branch above ran at least once and no range check passed for
  // lack of lines.
  EXPECT_EQ(kinds, 31);
}

TEST(ScriptPpm, WritesHeaderAndRowsTopFirst) {
  TempDir dir;
  const std::string path = dir.file("shot.ppm");
  // Two rows of two pixels, bottom row first as the framebuffer gives them.
  const unsigned char pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The writer turns the rows over, as PPM puts the top one first: bytes 7 to 12 come before 1 to
  // 6, while the order within a row stays the same.
  ASSERT_TRUE(script_write_ppm(path, 2, 2, pixels));
  EXPECT_EQ(read_file_raw(path), std::string("P6\n2 2\n255\n") + std::string("\x07\x08\x09\x0a\x0b\x0c", 6) +
                                     std::string("\x01\x02\x03\x04\x05\x06", 6));

  std::vector<unsigned char> big(1280 * 820 * 3, 0x7f);
  ASSERT_TRUE(script_write_ppm(path, 1280, 820, big.data()));
  std::string file = read_file_raw(path);
  // The header is 3 + 9 + 4 = 16 bytes, and the pixels are 1280 * 820 * 3 = 3148800. The 0x7f
  // filling holds no line breaks, so the size is the check that nothing was cut short.
  EXPECT_EQ(file.size(), 16u + 3148800u);
  EXPECT_EQ(file.substr(0, 16), "P6\n1280 820\n255\n");

  // Folders that don't exist aren't created: the write fails and says so.
  EXPECT_FALSE(script_write_ppm(dir.file("no/such/folder/shot.ppm"), 2, 2, pixels));
}

}  // namespace
