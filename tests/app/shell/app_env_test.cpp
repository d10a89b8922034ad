/*
 * Checks how environment texts, the display scale and the command line become start-up settings,
 * with missing or malformed input falling back to a default.
 */
#include "app/shell/app_env.h"

#include <gtest/gtest.h>

TEST(AppEnv, TouchMode) {
  // Only null, an empty text and exactly "0" mean off; the text isn't read as a number or a word.
  EXPECT_FALSE(app_touch_from_env(nullptr));
  EXPECT_FALSE(app_touch_from_env(""));
  EXPECT_FALSE(app_touch_from_env("0"));
  EXPECT_TRUE(app_touch_from_env("00"));
  EXPECT_TRUE(app_touch_from_env("1"));
  EXPECT_TRUE(app_touch_from_env("false"));
}

TEST(AppEnv, SafeArea) {
  AppPlatform p;
  // The order is left, top, right, bottom, and sides left out stay 0.
  app_parse_safe_area("10,20", p);
  EXPECT_EQ(p.safe_left, 10);
  EXPECT_EQ(p.safe_top, 20);
  EXPECT_EQ(p.safe_right, 0);
  EXPECT_EQ(p.safe_bottom, 0);
  AppPlatform q;
  app_parse_safe_area("1.5,2,3,4", q);
  EXPECT_FLOAT_EQ(q.safe_left, 1.5f);
  EXPECT_EQ(q.safe_bottom, 4);
  AppPlatform r;
  app_parse_safe_area(nullptr, r);
  app_parse_safe_area("junk", r);
  EXPECT_EQ(r.safe_left, 0);
}

TEST(AppEnv, MachineIdTrimsOnlyTheEnd) {
  EXPECT_EQ(app_trim_machine_id("ab cd \r\n"), "ab cd");
  EXPECT_EQ(app_trim_machine_id(" x"), " x");
  EXPECT_EQ(app_trim_machine_id("\n\n"), "");
}

TEST(AppEnv, WindowSizeFollowsScale) {
  int w = 0, h = 0;
  // The base size is 1280 x 820, so 1.5 gives 1920 x 1230; a scale of zero or less counts as 1.
  app_window_size(1.5f, w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1230);
  app_window_size(0.0f, w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 820);
  app_window_size(-2.0f, w, h);
  EXPECT_EQ(w, 1280);
}

TEST(AppEnv, CommandLineModes) {
  struct Case {
    std::vector<const char*> args;
    AppMode mode;
  };
  const Case cases[] = {
      {{"vd"}, AppMode::Window},
      {{"vd", "--companion"}, AppMode::Window},
      {{"vd", "--companion", "/data"}, AppMode::Companion},
      {{"vd", "--companion", "/data", "extra"}, AppMode::Companion},
      {{"vd", "--site-guard", "/data"}, AppMode::Window},
      {{"vd", "--site-guard", "/data", "/file"}, AppMode::SiteGuard},
      {{"vd", "--other", "/data", "/file"}, AppMode::Window},
      {{"vd", "x", "--companion", "/data"}, AppMode::Window},
  };
  // The flag must be the first argument and have enough values after it, one for --companion and
  // two for --site-guard; otherwise the normal window opens.
  for (const Case& c : cases) {
    EXPECT_EQ(app_mode_from_args(static_cast<int>(c.args.size()), c.args.data()), c.mode) << c.args.size();
  }
}
