// The Focus screen's Analytics tab drawn headless: when its figures are made
// again, the empty state, the cards' texts, the tag and mode bars, the guard
// line, the narrow layout and the Arabic texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/timeid.h"
#include "focus/screens/focus_screen.h"
#include "support/screen_fixture.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_select.h"

namespace {

struct Drawn {
  std::string text;
  ImVec2 pos;
};
std::vector<Drawn> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2& pos, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.push_back({std::string(begin, end), pos});
}

class FocusAnalyticsTabTest : public ScreenFixture<int> {
 protected:
  int64_t now_ms_ = 0;
  float width_ = 1100;
  FocusScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1200, 1600);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    // Noon today, so that hours can pass within the day.
    const int64_t t = time_now_ms();
    now_ms_ = t - int64_t{time_minute_of_day(t) - 720} * 60000;
    app_.today = day_from_ms(now_ms_);
    app_.clock = [this] { return now_ms_; };
    app_.settings.daily_goal = 60;
    auto screen = std::make_unique<FocusScreen>("focus", "Focus", true);
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    app_.screen_tags.push_back(screen_tag<FocusScreen>());
    screen_->ui.tab = 3;
  }
  void TearDown() override {
    rtl_capture_hook = nullptr;
    ui_set_narrow(false);
    ScreenFixture::TearDown();
  }
  FocusStatsView& view() { return screen_->ui.statistics; }
  void show() {
    g_drawn.clear();
    rtl_mirror_input();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width_, 1600));
    ImGui::Begin("w", nullptr, kFixed);
    focus_screen_draw(app_);
    ImGui::End();
    ImGui::Render();
    rtl_mirror_draw_data(ImGui::GetDrawData());
  }
  const Drawn* find(const std::string& text) {
    show();
    show();
    for (const Drawn& d : g_drawn)
      if (d.text == text) return &d;
    return nullptr;
  }
  bool shows(const std::string& text) { return find(text) != nullptr; }
  // A bar's label, whole or cut to its column with "…" (the test font is wide).
  bool shows_label(const std::string& text) {
    show();
    show();
    for (const Drawn& d : g_drawn) {
      if (d.text == text) return true;
      if (d.text.ends_with("…") && d.text.size() > 6 && text.starts_with(d.text.substr(0, d.text.size() - 3)))
        return true;
    }
    return false;
  }
  void course(const char* id, const char* name) {
    json subject = {{"id", id}, {"name", name}};
    store_put(app_.store, "subjects", subject);
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // A session of `minutes`, `day_back` days before today, with the fields of
  // `more`; today's ends at 11:00, earlier ones have no time.
  json& session(int minutes, int day_back = 0, json more = json::object()) {
    json s = {{"minutes", minutes},
              {"day", app_.today - day_back},
              {"at", day_back == 0 ? now_ms_ - 3600000 : 0},
              {"subject_id", ""}};
    for (auto& [k, v] : more.items()) s[k] = v;
    return store_put(app_.store, "sessions", s);
  }
};

TEST_F(FocusAnalyticsTabTest, MinutesText) {
  const std::pair<int, const char*> cases[] = {
      {0, "0 min"}, {45, "45 min"}, {59, "59 min"}, {60, "1 h 0 min"}, {120, "2 h 0 min"}, {125, "2 h 5 min"}};
  for (const auto& [minutes, text] : cases) EXPECT_EQ(focus_minutes_text(minutes), text) << minutes;
}

TEST_F(FocusAnalyticsTabTest, FiguresMadeOncePerChangeOfDataPeriodOrDay) {
  session(30);
  show();
  EXPECT_EQ(view().computed, 1);  // the first draw always computes
  EXPECT_EQ(view().analytics.days, 30);
  show();
  show();
  EXPECT_EQ(view().computed, 1);
  // Another period recomputes at once, with no record changed.
  click("A year");
  EXPECT_EQ(view().period, 365);
  EXPECT_EQ(view().analytics.days, 365);
  EXPECT_EQ(view().computed, 2);
  click("30 days");
  EXPECT_EQ(view().analytics.days, 30);
  EXPECT_EQ(view().computed, 3);
  // Time passing within the day doesn't; a change of day does.
  now_ms_ += 3 * 3600000;
  show();
  show();
  EXPECT_EQ(view().computed, 3);
  app_.today += 1;
  show();
  show();
  EXPECT_EQ(view().computed, 4);
  EXPECT_EQ(view().analytics.last_day, app_.today);
  // Any edit of the Store: once, on the next frame.
  session(20);
  show();
  EXPECT_EQ(view().computed, 5);
  show();
  EXPECT_EQ(view().computed, 5);
  // Another tab keeps the cache; coming back draws from it.
  screen_->ui.tab = 0;
  show();
  screen_->ui.tab = 3;
  show();
  EXPECT_EQ(view().computed, 5);
  // The plain step alone.
  FocusStatsView fresh;
  EXPECT_TRUE(focus_stats_refresh(fresh, app_.store, app_.today, 60, 720));
  EXPECT_FALSE(focus_stats_refresh(fresh, app_.store, app_.today, 60, 900));
  fresh.period = 7;
  EXPECT_TRUE(focus_stats_refresh(fresh, app_.store, app_.today, 60, 900));
  EXPECT_EQ(fresh.analytics.days, 7);
}

TEST_F(FocusAnalyticsTabTest, PeriodSegments) {
  const std::pair<int, int> cases[] = {{7, 0}, {30, 1}, {90, 2}, {365, 3}, {14, 1}, {0, 1}};
  for (const auto& [period, segment] : cases) EXPECT_EQ(focus_stats_segment(period), segment) << period;
  for (int s = 0; s < 4; ++s) EXPECT_EQ(focus_stats_segment(focus_stats_period(s)), s);
}

TEST_F(FocusAnalyticsTabTest, PlannedBlocksWithoutMinutesShowOnlyTheEmptyState) {
  for (int i = 1; i <= 3; ++i) {
    json block = {{"day", app_.today - i}, {"start", 600}, {"end", 660}, {"status", "planned"}};
    store_put(app_.store, "blocks", block);
  }
  // A session of more than a day's minutes counts nowhere.
  session(2000);
  EXPECT_TRUE(shows("No focus time yet"));
  EXPECT_TRUE(shows("Finished focus blocks and time you log by hand show up here."));
  EXPECT_EQ(view().analytics.blocks, 3);
  for (const char* text : {"Focused", "Minutes a day", "By course (planned / done)", "By hour of the day"})
    EXPECT_FALSE(shows(text)) << text;
}

TEST_F(FocusAnalyticsTabTest, CardTextsByStreak) {
  // One day of study, today: the note stays plural, the streak singular.
  const std::string first = json_get_string(session(125), "id");
  EXPECT_TRUE(shows("2 h 5 min"));
  EXPECT_TRUE(shows("1 days studied"));
  EXPECT_TRUE(shows("1 day"));
  EXPECT_TRUE(shows("longest 1"));
  EXPECT_TRUE(shows("-"));  // neither outcomes nor scores
  EXPECT_TRUE(shows("0 rated"));
  EXPECT_TRUE(shows("today"));
  // Study three days back only: no streak.
  store_remove(app_.store, "sessions", first);
  session(45, 3, {{"mode", "pomodoro"}, {"completed", true}, {"score", 4}});
  session(15, 3, {{"mode", "pomodoro"}, {"completed", false}, {"score", 5}});
  EXPECT_TRUE(shows("1 h 0 min"));
  EXPECT_TRUE(shows("0 days"));
  EXPECT_TRUE(shows("50%"));
  EXPECT_TRUE(shows("1 stopped early"));
  EXPECT_TRUE(shows("4.5 / 5"));
  EXPECT_TRUE(shows("2 rated"));
  EXPECT_TRUE(shows("Goal 60 min a day: met on 1 days. 60 min on an average study day; 3% of days had some focus."));
}

TEST_F(FocusAnalyticsTabTest, FigureCardsOneRowWideTwoByTwoNarrow) {
  session(30);
  const float wide_first = find("Focused")->pos.y;
  EXPECT_FLOAT_EQ(find("Focus score")->pos.y, wide_first);
  ui_set_narrow(true);
  width_ = 380;
  const Drawn focused = *find("Focused");
  EXPECT_FLOAT_EQ(find("Streak")->pos.y, focused.pos.y);
  const Drawn completed = *find("Completed");
  EXPECT_GT(completed.pos.y, focused.pos.y + ImGui::GetFontSize());
  // (a label too wide beside its icon goes under it)
  const float score = find("Focus score")->pos.y;
  EXPECT_GE(score, completed.pos.y);
  EXPECT_LT(score, completed.pos.y + 3 * ImGui::GetFontSize());
}

TEST_F(FocusAnalyticsTabTest, TwelveTagsMakeEightBars) {
  for (int i = 0; i < 12; ++i) session(10 + i, 0, {{"tags", {"t" + std::to_string(i)}}});
  show();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(shows("#t" + std::to_string(i)), i >= 4) << i;
  EXPECT_FALSE(shows("Add #tags to sessions to see them here."));
}

TEST_F(FocusAnalyticsTabTest, ManualSessionsShowAsLoggedByHandOutsideCompleted) {
  session(30, 0, {{"mode", "manual"}, {"completed", true}});
  session(25, 0, {{"mode", "pomodoro"}, {"completed", false}});
  session(10, 0, {{"mode", "planned"}});
  session(5, 0, {{"mode", "odd"}});
  EXPECT_TRUE(shows_label("Logged by hand"));
  EXPECT_TRUE(shows("Pomodoro 25/5"));
  EXPECT_TRUE(shows_label("Planned blocks"));
  EXPECT_TRUE(shows("odd"));
  EXPECT_TRUE(shows("0%"));  // the stopped block alone decides
  EXPECT_TRUE(shows("1 stopped early"));
  EXPECT_TRUE(shows("Add #tags to sessions to see them here."));
  // More time by hand changes nothing on the card.
  session(90, 0, {{"mode", "manual"}, {"completed", true}});
  EXPECT_TRUE(shows("0%"));
  EXPECT_EQ(view().analytics.outcome_sessions, 1);
}

TEST_F(FocusAnalyticsTabTest, GuardAndBlockLines) {
  session(30);
  show();
  for (const Drawn& d : g_drawn) {
    EXPECT_EQ(d.text.find("The guard closed"), std::string::npos) << d.text;
    EXPECT_EQ(d.text.find("Planned blocks:"), std::string::npos) << d.text;
  }
  session(20, 0, {{"blocked", 1}, {"permits", 0}});
  EXPECT_TRUE(shows("The guard closed 1 app; 0 opened anyway after the pause."));
  session(20, 0, {{"blocked", 2}, {"permits", -3}});
  EXPECT_TRUE(shows("The guard closed 3 apps; 0 opened anyway after the pause."));
  json done = {{"day", app_.today - 1}, {"start", 600}, {"end", 660}, {"status", "done"}};
  json missed = {{"day", app_.today - 1}, {"start", 700}, {"end", 760}, {"status", "planned"}};
  json skipped = {{"day", app_.today - 2}, {"start", 700}, {"end", 760}, {"status", "skipped"}};
  for (json* b : {&done, &missed, &skipped}) store_put(app_.store, "blocks", *b);
  EXPECT_TRUE(shows("Planned blocks: 1 done, 2 missed (33% kept)."));
}

TEST_F(FocusAnalyticsTabTest, CourseBarsAndTheirTooltip) {
  course("s1", "Physiology");
  session(125, 0, {{"subject_id", "s1"}});
  session(10, 0, {{"subject_id", "gone"}});
  json block = {{"day", app_.today - 1}, {"start", 600}, {"end", 780}, {"status", "done"}, {"subject_id", "s1"}};
  store_put(app_.store, "blocks", block);
  EXPECT_TRUE(shows("Physiology"));
  EXPECT_TRUE(shows("No course"));
  // The bar's tooltip: studied of planned.
  const Drawn label = *find("Physiology");
  ImGui::GetIO().AddMousePosEvent(label.pos.x + ImGui::GetFontSize() * 9, label.pos.y + 4);
  EXPECT_TRUE(shows("2 h 5 min of 3 h 0 min"));
}

TEST_F(FocusAnalyticsTabTest, ArabicTextsAllTranslated) {
  course("s1", "Physiology");
  session(125, 0,
          {{"subject_id", "s1"}, {"mode", "pomodoro"}, {"completed", true}, {"score", 4}, {"tags", {"exam"}},
           {"blocked", 1}});
  session(50, 0, {{"mode", "manual"}, {"completed", true}, {"score", 5}});
  session(40, 1, {{"mode", "planned"}});
  for (const char* mode : {"deep", "ultradian", "custom", "stopwatch"}) session(5, 2, {{"mode", mode}});
  json block = {{"day", app_.today - 1}, {"start", 600}, {"end", 660}, {"status", "done"}};
  store_put(app_.store, "blocks", block);
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int period : {7, 30, 90, 365}) {
    view().period = period;
    show();
    show();
  }
  ui_set_narrow(true);
  width_ = 380;
  show();
  show();
  EXPECT_EQ(arabic_misses_except("Debug|Physiology|#exam"), std::vector<std::string>{});
  // Arabic weekday names don't fit a narrow week's columns: their initials do.
  EXPECT_TRUE(shows("\xD9\x86"));  // Monday's
  EXPECT_FALSE(shows(tr_string("Mon")));
  // A bar's tooltip, and the empty state.
  EXPECT_EQ(tr_string("2 h 5 min of 3 h 0 min"), "2 س 5 د من 3 س 0 د");
  EXPECT_EQ(tr_string("45 min of 1 h 0 min"), "45 د من 1 س 0 د");
  app_.store = Store();
  show();
  show();
  EXPECT_EQ(arabic_misses_except("Debug"), std::vector<std::string>{});
}

}  // namespace
