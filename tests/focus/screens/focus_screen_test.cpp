// The Focus screen's timer page drawn headless at a set clock: the controls'
// rows, the hard lock, the second button by the time gone, the sound switch,
// the clock's caption and the sidebar's running timer.
#include "focus/screens/focus_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/records.h"
#include "support/screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_select.h"

namespace {

// The position is kept as well as the text, so that the layout test can compare rows.
struct Drawn {
  std::string text;
  ImVec2 pos;
};
std::vector<Drawn> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2& pos, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.push_back({std::string(begin, end), pos});
}

// Another screen to be current.
class OtherScreen : public Screen {
 public:
  const char* id() const override { return "dashboard"; }
  const char* title() const override { return "Today"; }
  void draw(App&) override {}
};

// Time stands still here: neither now_ms_ nor app_time moves by itself. Tests set the timer's
// remaining or elapsed seconds directly instead of waiting.
class FocusScreenTest : public ScreenFixture<int> {
 protected:
  int64_t now_ms_ = 1'700'000'000'000;
  float width_ = 900;
  FocusScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1200, 1600);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    app_.clock = [this] { return now_ms_; };
    app_.app_time = 100;
    auto screen = std::make_unique<FocusScreen>("focus", "Focus", true);
    screen_ = screen.get();
    // The order gives the indexes used for current_screen: 0 is the Focus screen, 1 the other one.
    // Each tag is pushed along with its screen so the two lists stay in step.
    app_.screens.push_back(std::move(screen));
    app_.screen_tags.push_back(screen_tag<FocusScreen>());
    app_.screens.push_back(std::make_unique<OtherScreen>());
    app_.screen_tags.push_back(screen_tag<OtherScreen>());
    // prefs() replaces all the preferences, so the tests that set their own repeat this key.
    prefs({{"fullscreen", false}});
  }
  void TearDown() override {
    rtl_capture_hook = nullptr;
    ScreenFixture::TearDown();
  }
  FocusState& st() { return screen_->state; }
  FocusUi& ui() { return screen_->ui; }
  void prefs(json p) { app_.settings.focus_prefs = std::move(p); }
  // One frame of the app: the ticks, then the page (or `body`) at width_.
  template <class Body>
  void frame_of(Body&& body) {
    g_drawn.clear();
    // The ticks come before the page, so it draws the timer as it stands after this frame's tick.
    for (auto& s : app_.screens) s->tick(app_);
    rtl_mirror_input();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width_, 1600));
    ImGui::Begin("w", nullptr, kFixed);
    body();
    ImGui::End();
    ImGui::Render();
    rtl_mirror_draw_data(ImGui::GetDrawData());
  }
  void show() {
    frame_of([&] { focus_screen_draw(app_); });
  }
  // Returns a pointer into g_drawn, good only until the next frame clears the list; null when the
  // text isn't there. The second frame is the one searched, once the layout has settled.
  const Drawn* find(const std::string& text) {
    show();
    show();
    for (const Drawn& d : g_drawn)
      if (d.text == text || (d.text.size() > text.size() && d.text.ends_with("  " + text))) return &d;
    return nullptr;
  }
  bool shows(const std::string& text) { return find(text) != nullptr; }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // A running block of 25 minutes with `gone` seconds gone.
  void running_block(double gone) {
    // A frame runs before the start so the screen has ticked once. The time gone is then taken
    // straight off the remaining seconds: 120 gone leaves 1380 of 1500.
    show();
    focus_start(app_);
    st().remaining = st().total - gone;
  }
};

TEST_F(FocusScreenTest, ButtonsLayout) {
  struct Case {
    int count;
    float avail;
    int per_row;
    float width;
  };
  // natural 100, gap 10, least 128
  const Case cases[] = {
      {4, 700, 4, 128},  // room: each at least the least width
      {4, 430, 4, 100},  // fits at natural width only: the share
      {4, 420, 2, 205},  // wraps to two a row, sharing the row
      {3, 320, 3, 100},
      {4, 209, 1, 209},  // narrower than two and a gap: one a row, full width
  };
  // With four buttons, three gaps take 30. At 430 each gets (430 - 30) / 4 = 100, just the natural
  // width. At 420 that would be 97.5, so they wrap and share (420 - 10) / 2 = 205. Two buttons and
  // a gap need 210, so 209 leaves one a row.
  for (const Case& c : cases) {
    const FocusButtons got = focus_buttons_layout(c.count, 100, c.avail, 10, 128);
    EXPECT_EQ(got.per_row, c.per_row) << c.avail;
    EXPECT_FLOAT_EQ(got.width, c.width) << c.avail;
  }
}

TEST_F(FocusScreenTest, NarrowControlsStackOnePerRow) {
  show();
  float x = -1;
  std::vector<float> ys;
  frame_of([&] { focus_controls(app_, 150); });
  frame_of([&] { focus_controls(app_, 150); });
  for (const char* label : {"Start", "Reset", "Skip", "Full"}) {
    // The labels are the outer loop, so `ys` follows the order of the labels and not the order of
    // drawing. A label found twice or not at all breaks the count of four.
    for (const Drawn& d : g_drawn)
      if (d.text.ends_with(label)) {
        ys.push_back(d.pos.y);
        if (x < 0) x = d.pos.x;
      }
  }
  ASSERT_EQ(ys.size(), 4u);
  // More than a line of text lower than the one before, so no two of the buttons share a row.
  for (size_t i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1] + ImGui::GetFontSize());
}

TEST_F(FocusScreenTest, HardLockKeepsTheTimerRunning) {
  prefs({{"fullscreen", false}, {"guard", {{"enabled", true}, {"strict", true}}}});
  running_block(120);
  EXPECT_TRUE(focus_hard_lock(st(), focus_profile_read(app_.settings.focus_prefs)));
  EXPECT_TRUE(shows("Hard lock is on until this focus period ends."));
  // The buttons are still drawn and can be clicked; the clicks just must not change the running
  // state or the phase.
  for (const char* label : {"Pause", "Stop & log", "Skip"}) {
    click(label);
    EXPECT_TRUE(st().running) << label;
    EXPECT_EQ(st().phase, 0) << label;
  }
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Space, true);
  show();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Space, false);
  show();
  EXPECT_TRUE(st().running);
  // "Stop & log" was among the clicks, so an empty list shows it logged nothing either.
  EXPECT_TRUE(store_list(app_.store, "sessions").empty());
  click("Emergency stop");
  // The emergency stop doesn't end the session by itself: it leaves a pending request, which the
  // dialog then puts to the user.
  EXPECT_TRUE(ui().friction.pending);
  EXPECT_TRUE(ui().friction.stop);
  // The request opens the friction dialog over the page; going back closes it.
  EXPECT_TRUE(shows("Stop the session"));
  click("Back to focus");
  EXPECT_FALSE(ui().friction.pending);
  click("Full");
  EXPECT_TRUE(ui().fullscreen_open);
  // Without strict, the lock is off and Space pauses.
  prefs({{"fullscreen", false}, {"guard", {{"enabled", true}}}});
  // The click on "Full" above left the full view open; it is closed so that Space goes to the
  // page.
  ui().fullscreen_open = false;
  show();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Space, true);
  show();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Space, false);
  show();
  EXPECT_FALSE(st().running);
}

TEST_F(FocusScreenTest, SecondButtonByTheTimeGone) {
  // `gone` is in seconds. A countdown stores it as what is missing from remaining (61 gone is 1439
  // of 1500), a stopwatch as elapsed, with a total of 0.
  struct Case {
    bool stopwatch;
    double gone;
    FocusSecond want;
  };
  const Case cases[] = {
      {false, 0, FocusSecond::reset},       {false, 59, FocusSecond::reset},
      {false, 61, FocusSecond::stop_and_log}, {true, 59, FocusSecond::reset},
      {true, 60, FocusSecond::finish},       {true, 4000, FocusSecond::finish},
  };
  for (const Case& c : cases) {
    FocusState s;
    s.total = c.stopwatch ? 0 : 1500;
    s.remaining = c.stopwatch ? 0 : 1500 - c.gone;
    s.stopwatch = c.stopwatch;
    s.elapsed = c.stopwatch ? c.gone : 0;
    EXPECT_EQ(focus_second_button(s), c.want) << c.stopwatch << " " << c.gone;
  }
  // A break never offers Stop & log.
  FocusState brk;
  brk.phase = 1;
  brk.total = 300;
  // 290 of the break's 300 seconds are gone, far over a minute, and the button is still Reset.
  brk.remaining = 10;
  EXPECT_EQ(focus_second_button(brk), FocusSecond::reset);
}

TEST_F(FocusScreenTest, StopAndLogAfterTheFirstMinute) {
  running_block(30);
  EXPECT_TRUE(shows("Reset"));
  EXPECT_FALSE(shows("Stop & log"));
  // 90 seconds gone are logged as 1 whole minute; the half is dropped.
  st().remaining = st().total - 90;
  click("Stop & log");
  const std::vector<json*> sessions = store_list(app_.store, "sessions");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(json_get_int(*sessions[0], "minutes", 0), 1);
  // The fallback is the opposite of what is wanted, so a record without the key fails too.
  EXPECT_FALSE(json_get_bool(*sessions[0], "completed", true));
  EXPECT_FALSE(st().running);
  EXPECT_EQ(st().remaining, 1500);
  EXPECT_TRUE(ui().reflection.open);
  EXPECT_EQ(ui().reflection.session_id, json_get_string(*sessions[0], "id"));
}

TEST_F(FocusScreenTest, StopwatchFinishFromAMinute) {
  prefs({{"fullscreen", false}, {"mode", "stopwatch"}});
  show();
  focus_start(app_);
  st().elapsed = 59;
  EXPECT_FALSE(shows("Finish"));
  st().elapsed = 60;
  click("Finish");
  const std::vector<json*> sessions = store_list(app_.store, "sessions");
  ASSERT_EQ(sessions.size(), 1u);
  // Unlike "Stop & log", finishing a stopwatch counts as a completed session, and the timer moves
  // on to the break with one pomodoro counted.
  EXPECT_TRUE(json_get_bool(*sessions[0], "completed", false));
  EXPECT_EQ(st().phase, 1);
  EXPECT_EQ(st().pomos, 1);
}

TEST_F(FocusScreenTest, SoundCheckboxBringsBackTheSound) {
  prefs({{"fullscreen", false}, {"sound", {{"name", "ocean"}}}});
  EXPECT_TRUE(shows("Ocean waves sounds while focusing"));
  click("Ocean waves sounds while focusing");
  EXPECT_EQ(focus_profile_read(app_.settings.focus_prefs).sound.name, "off");
  // The setting now says "off", so the name in the label can't come from there; it comes from the
  // sound the page remembers.
  EXPECT_TRUE(shows("Ocean waves sounds while focusing"));
  click("Ocean waves sounds while focusing");
  EXPECT_EQ(focus_profile_read(app_.settings.focus_prefs).sound.name, "ocean");
  // Off from the start shows the remembered sound, Rain at first.
  prefs({{"fullscreen", false}, {"sound", {{"name", "off"}}}});
  // Set by hand, since the clicks above left "ocean" as the remembered sound.
  ui().remembered_sound = "rain";
  EXPECT_TRUE(shows("Rain sounds while focusing"));
}

TEST_F(FocusScreenTest, SidebarTimerOnlyElsewhereAndRunning) {
  // Returns the first text the widget draws, or an empty string when it draws none.
  auto sidebar = [&] {
    frame_of([&] { focus_sidebar_widget(app_); });
    for (const Drawn& d : g_drawn)
      if (d.text != "Debug") return d.text;  // the UI library's hidden window
    return std::string();
  };
  show();
  app_.current_screen = 1;
  EXPECT_EQ(sidebar(), "");  // not running
  focus_start(app_);
  EXPECT_EQ(sidebar(), "   Focus 25:00");
  app_.current_screen = 0;
  EXPECT_EQ(sidebar(), "");  // the Focus screen itself
  app_.current_screen = 1;
  focus_pause(app_);
  EXPECT_EQ(sidebar(), "");
}

TEST_F(FocusScreenTest, ClockCaption) {
  show();
  EXPECT_TRUE(shows("of 25 minutes"));
  running_block(120);
  EXPECT_TRUE(shows("of 25 minutes"));
  focus_pause(app_);
  EXPECT_TRUE(shows("of 25 minutes - paused"));
  FocusState s;
  // `running` keeps its default here. A stopwatch with 10 seconds on it reads as paused, while the
  // full 900 of 900 below reads as not yet started and gets no suffix.
  s.stopwatch = true;
  s.elapsed = 10;
  EXPECT_EQ(focus_clock_caption(s), "Focus (counting up) - paused");
  s.phase = 2;
  s.stopwatch = false;
  s.total = s.remaining = 900;
  EXPECT_EQ(focus_clock_caption(s), "Long break");
  s.phase = 0;
  // 60 seconds give the singular "minute".
  s.total = s.remaining = 60;
  EXPECT_EQ(focus_clock_caption(s), "of 1 minute");
}

TEST_F(FocusScreenTest, TagsTypedAndArabicTexts) {
  // The leading signs are stripped and the case lowered, so the second "reading" is a duplicate
  // and is dropped. The lone "#" has nothing left and adds no tag.
  focus_tags_add(st(), "#Reading ##practice reading #");
  EXPECT_EQ(st().tags, (std::vector<std::string>{"reading", "practice"}));
  tr_set_language("ar");
  tr_watch_misses(true);
  show();
  show();
  // Opened so that the texts in the details are drawn and checked as well.
  ui().details_open = true;
  show();
  show();
  // The tags are the user's own words and have no translation, so they are left out of the misses.
  EXPECT_EQ(arabic_misses_except("Debug|#reading|#practice"), std::vector<std::string>{});
}

}  // namespace
