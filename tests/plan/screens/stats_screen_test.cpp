// The Stats screen drawn headless: the texts of a new data folder, the best
// streak and today's goal, the course rows, the retention figure, the chart's
// columns in English and mirrored once in Arabic, and the Arabic texts.
#include "plan/screens/stats_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "core/records.h"
#include "core/timeid.h"
#include "support/screen_fixture.h"
#include "support/store_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_select.h"
#include "ui/theme.h"

namespace {

const int kWednesday = day_from_civil(2026, 3, 4);

class StatsScreenTest : public ScreenFixture<StudyStatsCache> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.today = kWednesday;
    app_.settings.week_start = 0;
    app_.settings.daily_goal = 60;
  }
  // Two frames: the cards fit their contents as measured the frame before.
  void show(float width = 600) {
    for (int i = 0; i < 2; ++i) {
      frame([&] {
        rtl_capture_frame_begin();
        studystats_draw(st_, app_, 1000);
      }, width);
    }
  }
  void session(const std::string& id, int day, int minutes, const std::string& subject = "") {
    put(app_.store, "sessions", id, {{"day", day}, {"minutes", minutes}, {"subject_id", subject}});
  }
  // Bounds of the vertices of that colour over every list drawn.
  static Extent drawn(ImU32 col) {
    Extent all;
    for (const ImDrawList* dl : ImGui::GetDrawData()->CmdLists) {
      const Extent e = extent_of(col, const_cast<ImDrawList*>(dl));
      all.count += e.count;
      all.x0 = std::min(all.x0, e.x0);
      all.x1 = std::max(all.x1, e.x1);
      all.y0 = std::min(all.y0, e.y0);
      all.y1 = std::max(all.y1, e.y1);
    }
    return all;
  }
};

TEST_F(StatsScreenTest, NewDataFolder) {
  show();
  EXPECT_TRUE(shown("0-day streak"));
  EXPECT_TRUE(shown("Your best is 0 days. Reach 60 minutes today to keep it."));
  EXPECT_TRUE(shown("0 min, goal met on 0 days"));
  EXPECT_TRUE(shown("No focus time this week yet."));
  EXPECT_TRUE(shown("Review some cards to see this."));
  EXPECT_TRUE(shown("The dashed line is your 60-minute daily goal."));
  EXPECT_FALSE(shown("You remember") && shown("of the cards you reviewed in the last 30 days."));
  // The flame is unlit: nothing in the flame's colour.
  EXPECT_EQ(drawn(u32(ui_theme().flame)).count, 0);
}

TEST_F(StatsScreenTest, BestStreakAndTodaysGoal) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> days;  // offset from today, minutes
    int goal;
    const char* streak;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{
           {"a day long ago", {{-30, 10}}, 60, "0-day streak", "Your best is 1 day. Reach 60 minutes today to keep it."},
           {"best below the current", {{-1, 10}, {0, 20}}, 60, "2-day streak",
            "Your best is 2 days. Reach 60 minutes today to keep it."},
           {"goal reached", {{0, 60}}, 60, "1-day streak", "Your best is 1 day. Today's goal is done."},
           {"goal 0 acts as 1", {{0, 1}}, 0, "1-day streak", "Your best is 1 day. Today's goal is done."},
           {"goal -3, no study", {}, -3, "0-day streak", "Your best is 0 days. Reach 1 minute today to keep it."},
       }) {
    app_.store = Store();
    for (const auto& [offset, minutes] : c.days) session("s" + std::to_string(offset), kWednesday + offset, minutes);
    app_.settings.daily_goal = c.goal;
    show();
    EXPECT_TRUE(shown(c.streak)) << c.name;
    EXPECT_TRUE(shown(c.line)) << c.name;
    const bool lit = drawn(u32(ui_theme().flame)).count > 0;
    EXPECT_EQ(lit, std::string(c.line).ends_with("done.")) << c.name;
  }
}

TEST_F(StatsScreenTest, WeekLineAndRows) {
  put(app_.store, "subjects", "bio", {{"name", "Biology"}});
  put(app_.store, "subjects", "gone", {{"name", "Gone"}});
  store_remove(app_.store, "subjects", "gone");
  session("a", kWednesday - 2, 150, "bio");
  session("b", kWednesday, 20);
  session("c", kWednesday - 1, 30, "gone");
  session("d", kWednesday, 0, "zero");
  show();
  EXPECT_TRUE(shown("3 h 20 min, goal met on 1 day"));
  EXPECT_TRUE(shown("Biology"));
  EXPECT_TRUE(shown("150 min"));
  EXPECT_TRUE(shown("30 min"));
  EXPECT_TRUE(shown("20 min"));
  EXPECT_TRUE(shown("0 min"));
  int no_course = 0;
  for (const std::string& t : texts()) no_course += t == "No course";
  EXPECT_EQ(no_course, 3);  // the deleted course, none, and the unknown id
  EXPECT_FALSE(shown("Gone"));
  EXPECT_FALSE(shown("No focus time this week yet."));
}

TEST_F(StatsScreenTest, RetentionFigure) {
  // 173 passed of 200 review answers: 86.5%.
  const SchedClock now = sched_clock_now();
  app_.today = now.today;
  for (int i = 0; i < 200; ++i) {
    ReviewLogEntry e;
    e.card = "c" + std::to_string(i);
    e.at = now.now_ms - 1000;
    e.day = now.today;
    e.grade = i < 173 ? 3 : 1;
    e.state = kCardReview;
    e.kind = kRevlogReview;
    put(app_.store, "revlog", "r" + std::to_string(i), sched_revlog_entry_to_json(e));
  }
  show();
  EXPECT_TRUE(shown("You remember"));
  EXPECT_TRUE(shown("87%"));
  EXPECT_TRUE(shown("of the cards you reviewed in the last 30 days."));
  EXPECT_FALSE(shown("Review some cards to see this."));
}

TEST_F(StatsScreenTest, FirstDayOfTheWeekLeftInEnglishRightInArabic) {
  // 30 minutes on the week's first day: the one bar in the faint colour.
  // Monday with "week_start" 0; Sunday with 6.
  for (int week_start : {0, 6}) {
    app_.settings.week_start = week_start;
    const int first = week_start == 0 ? kWednesday - 2 : kWednesday - 3;
    app_.store = Store();
    session("a", first, 30);
    const ImU32 faint = u32(ui_theme().text_faint);
    tr_set_language("en");
    show();
    show();
    const Extent en = drawn(faint);
    ASSERT_GT(en.count, 0);
    const float display = ImGui::GetIO().DisplaySize.x;
    EXPECT_LT(en.x1, 600.0f / 5) << week_start;  // the leftmost column
    // The first label is the first day's.
    const std::vector<std::string> t = texts();
    EXPECT_NE(std::find(t.begin(), t.end(), week_start == 0 ? "Mon" : "Sun"), t.end());

    tr_set_language("ar");
    rtl_mirror_input();  // where the shell turns the mirror on
    show();
    rtl_mirror_draw_data(ImGui::GetDrawData());
    const Extent ar = drawn(faint);
    ASSERT_EQ(ar.count, en.count);
    // Mirrored once: at the right edge, the same size.
    EXPECT_NEAR(ar.x0, display - en.x1, 0.01f) << week_start;
    EXPECT_NEAR(ar.x1, display - en.x0, 0.01f) << week_start;
    EXPECT_NEAR(ar.height(), en.height(), 0.01f);
    tr_set_language("en");
  }
}

TEST_F(StatsScreenTest, ArabicTexts) {
  put(app_.store, "subjects", "bio", {{"name", "Biology"}});
  session("a", kWednesday - 2, 75, "bio");
  session("b", kWednesday, 45);
  tr_set_language("ar");
  tr_watch_misses(true);
  show();
  show(360);
  put(app_.store, "daystats", "d", {{"day", kWednesday}, {"reviews", 3}});
  app_.settings.daily_goal = 1;
  show();
  EXPECT_EQ(arabic_misses_except("Biology|Debug|B|BI|BIO"), std::vector<std::string>{});
}

}  // namespace
