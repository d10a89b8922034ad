// The timer's operations on an App: what reaches "settings.json", the
// notices and the attention request, and a second run on the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/settings.h"
#include "core/json_util.h"
#include "core/store.h"
#include "focus/screens/focus_screen.h"

namespace {

// Epoch milliseconds. The tests start at this fixed moment, so a saved end time can be compared
// exactly: 25 minutes on is kNow + 1'500'000.
constexpr int64_t kNow = 1'780'000'000'000;

class FocusOps : public ::testing::Test {
 protected:
  std::string dir_;
  int64_t now_ms_ = kNow;

  // The folder carries the test's name and is emptied first, so a settings.json left by an earlier
  // run can't be loaded as saved state.
  void SetUp() override {
    dir_ = testing::TempDir() + "/focus_ops_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // An App on the test's settings file with its Focus screen, its clock the test's.
  std::unique_ptr<App> open_app() {
    auto app = std::make_unique<App>();
    app->settings_path = dir_ + "/settings.json";
    app->data_dir = dir_;
    app->today = 20600;
    // Reads now_ms_ through the fixture at each call, so moving now_ms_ moves the time of an App
    // that is already open.
    app->clock = [this] { return now_ms_; };
    settings_load(app->settings, app->settings_path);
    app->screens.push_back(std::make_unique<FocusScreen>("focus", "Focus", true));
    app->screen_tags.push_back(screen_tag<FocusScreen>());
    return app;
  }
  json saved_state() {
    Settings s;
    EXPECT_TRUE(settings_load(s, dir_ + "/settings.json"));
    return s.focus_state;
  }
  // Moves the app's running time and the wall clock by the same amount, then ticks once, so the
  // timer sees the whole span as a single jump.
  void pass(App& app, double seconds) {
    app.app_time += seconds;
    now_ms_ += static_cast<int64_t>(seconds * 1000);
    focus_tick(app);
  }
};

TEST_F(FocusOps, AStartIsSavedAtOnceAndResumesInTheNextRun) {
  {
    auto app = open_app();
    FocusScreen& screen = focus_screen(*app);
    // Quitting before the first frame writes nothing.
    screen.on_leave(*app);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/settings.json"));
    focus_tick(*app);
    EXPECT_FALSE(screen.busy(*app));
    focus_start(*app);
    EXPECT_TRUE(screen.busy(*app));
    const json state = saved_state();
    EXPECT_TRUE(json_get_bool(state, "running", false));
    EXPECT_EQ(json_get_int64(state, "ends_at", 0), kNow + 1'500'000);
    EXPECT_EQ(json_get_string(state, "mode"), "pomodoro");
    pass(*app, 120);
    screen.on_leave(*app);
  }
  // Eight minutes go by with no App open. With the two minutes already run, 10 of the 25 are gone
  // and 15 remain.
  now_ms_ += 8 * 60 * 1000;
  auto app = open_app();
  // The new run's app_time starts low again, so the time left can only come from the saved end
  // time and the wall clock.
  app->app_time = 3;
  focus_tick(*app);
  const FocusState& st = focus_screen(*app).state;
  EXPECT_TRUE(st.running);
  EXPECT_NEAR(st.remaining, 15 * 60, 1);
}

TEST_F(FocusOps, APhaseThatEndsAsksForAttentionAndOpensTheReflection) {
  auto app = open_app();
  focus_tick(*app);
  focus_start(*app);
  // One second past the 1500 of a focus block, so this single tick ends it.
  pass(*app, 1501);
  EXPECT_TRUE(app->raise_request);
  ASSERT_EQ(app->toasts.items.size(), 1u);
  EXPECT_EQ(app->toasts.items[0].text, "Focus block done - time for a break!");
  const FocusScreen& screen = focus_screen(*app);
  ASSERT_EQ(store_list(app->store, "sessions").size(), 1u);
  EXPECT_TRUE(screen.ui.reflection.open);
  EXPECT_EQ(screen.ui.reflection.session_id, json_get_string(*store_list(app->store, "sessions")[0], "id"));
  EXPECT_EQ(json_get_string(saved_state(), "reflect"), screen.ui.reflection.session_id);
  EXPECT_EQ(json_get_int(saved_state(), "phase", -1), 1);

  // With "reflect" off the dialog stays shut.
  app->settings.focus_prefs = {{"reflect", false}};
  // The first block left the dialog open; it is shut by hand so the last check can tell whether
  // the second block opened it.
  focus_screen(*app).ui.reflection.open = false;
  focus_skip(*app);
  focus_start(*app);
  pass(*app, 1501);
  EXPECT_FALSE(screen.ui.reflection.open);
}

}  // namespace
