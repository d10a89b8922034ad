// The side panel, the calendar settings and the workload dialog: what the
// settings store, the workload's bars and half-year summary, the small
// month's shading and navigation, and an Arabic entry for every text they
// draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/subjects.h"
#include "plan/day_text.h"
#include "ui/charts.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"

#include "support/calendar_screen_fixture.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Hours are cut down to a quarter hour, not rounded to the nearest: 7.9 h is 474 minutes, which is
// closer to 480 but is stored as 465, and 7.7 h (462) becomes 450.
TEST(CalendarSettings, SustainableDaySliderStoresWholeQuarterHours) {
  struct Case {
    float hours;
    int minutes;
  };
  // Only the first entry spells out Case: the list's element type is deduced from it, and the bare
  // braces after it convert to that type.
  for (const Case& c : {Case{7.9f, 465}, {8.0f, 480}, {7.75f, 465}, {7.7f, 450}, {2.0f, 120}, {14.0f, 840}}) {
    EXPECT_EQ(calendar_load_max_from_hours(c.hours), c.minutes) << c.hours;
  }
}

TEST(CalendarSettings, AddHoursMorningFirstThenAfternoons) {
  PlanPrefs p;
  using Peak = std::vector<std::pair<int32_t, int32_t>>;
  calendar_peak_add(p);
  EXPECT_EQ(p.peak, (Peak{{540, 720}}));
  calendar_peak_add(p);
  calendar_peak_add(p);
  // Further adds don't look for duplicates, so the same 16:00 to 18:00 range may stand in the list
  // twice.
  EXPECT_EQ(p.peak, (Peak{{540, 720}, {960, 1080}, {960, 1080}}));
}

TEST(CalendarSettings, SavedOnlyWhenChangedWithEveryRangeEndingAfterItsStart) {
  Store s;
  const PlanPrefs loaded = plan_prefs_load(s);
  EXPECT_FALSE(calendar_settings_store(s, loaded, loaded));
  // Loading from an empty store gives defaults without writing them, and an unchanged save leaves
  // no record either.
  EXPECT_EQ(store_count(s, "planprefs"), 0);

  PlanPrefs edited = loaded;
  // An end that isn't after its start becomes the start plus 60, capped at midnight: {600, 540}
  // turns into {600, 660}, {700, 700} into {700, 760}, and {1395, 600} would reach 1455, so it
  // ends at 1440. The result is sorted by start.
  edited.peak = {{600, 540}, {1395, 600}, {480, 540}, {700, 700}};
  edited.load_max = calendar_load_max_from_hours(7.9f);
  ASSERT_TRUE(calendar_settings_store(s, loaded, edited));
  const PlanPrefs saved = plan_prefs_load(s);
  using Peak = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(saved.peak, (Peak{{480, 540}, {600, 660}, {700, 760}, {1395, 1440}}));
  EXPECT_EQ(saved.load_max, 465);

  // Each setting of the dialog counts as a change.
  for (int field = 0; field < 6; ++field) {
    // Starting again from the saved copy leaves exactly one field different in each pass. The
    // value picked for a field must differ from the saved one, or the expectation fails.
    PlanPrefs e = saved;
    switch (field) {
      case 0: e.ramp_days = 0; break;
      case 1: e.ramp_pct = 150; break;
      case 2: e.card_reviews = false; break;
      case 3: e.learn_topics = false; break;
      case 4: e.learn_minutes = 60; break;
      case 5: e.auto_reschedule = false; break;
    }
    EXPECT_TRUE(calendar_settings_store(s, saved, e)) << field;
  }
}

TEST(CalendarWorkload, HalfYearSummaryCountsDaysAfterTodayLess182) {
  const int today = 20000;
  EXPECT_EQ(calendar_focus_recent({}, today), std::make_pair(0, 0));
  EXPECT_EQ(plan_format_minutes(0), "-");
  // The window is today and the 181 days before it, so the 500 minutes fall just outside. The rest
  // gives 30 + 0 + 45 = 75 minutes on 2 days, because a day with 0 minutes isn't counted.
  const std::map<int, int> done = {{today - 182, 500}, {today - 181, 30}, {today - 5, 0}, {today, 45}};
  EXPECT_EQ(calendar_focus_recent(done, today), std::make_pair(75, 2));
}

class SidePanelTest : public CalendarScreenFixture {
 protected:
  void SetUp() override {
    CalendarScreenFixture::SetUp();
    rtl_install_hooks();
    st_.anchor = app_.today;
  }
  template <class F>
  bool find(const std::string& text, F&& body, ImVec2* at) {
    // The text has to be set before the frame, since the match is picked up while drawing. Each
    // find() therefore draws one more frame of the body.
    rtl_find_text(text);
    frame(body);
    return rtl_found_text(at);
  }
  void panel() {
    frame([&] { calendar_side_panel(st_, app_); }, 320);
  }
  void block(int day, int minutes) {
    // The counter is shared by the tests of this class, so each call gets a fresh id and adds a
    // block instead of replacing one.
    static int n = 0;
    put(app_.store, "blocks", "b" + std::to_string(++n),
        {{"day", day}, {"start", 480}, {"end", 480 + minutes}, {"kind", "study"}});
  }
};

TEST_F(SidePanelTest, WorkloadBarColourAndTextByLoad) {
  const int today = 20000;
  struct Case {
    int study;
    int level;  // 4 danger, 3 warning, else success
    const char* text;
  };
  for (const Case& c : {Case{0, 0, "-"}, {120, 1, "2h"}, {480, 3, "8h"}, {481, 4, "8h 1m  over"}}) {
    DayLoad load;
    // The limit keeps DayLoad's default, which the bar reports as value2. Exactly 480 is still a
    // warning; 481 is the first minute that counts as over.
    load.study_minutes = c.study;
    const ChartBar bar = calendar_workload_bar(today + 1, today, load);
    EXPECT_EQ(bar.text, c.text);
    EXPECT_EQ(bar.value, static_cast<float>(c.study));
    EXPECT_EQ(bar.value2, 480.0f);
    const ImVec4 want = c.level == 4 ? ui_danger_color() : c.level == 3 ? ui_warning_color() : ui_success_color();
    // Comparing packed 8-bit channels ignores float differences too small to change the drawn
    // colour.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(bar.color), ImGui::ColorConvertFloat4ToU32(want)) << c.study;
    EXPECT_EQ(bar.label, ui_day_short_text(today + 1));
  }
  EXPECT_EQ(calendar_workload_bar(today, today, DayLoad{}).label, ui_day_short_text(today) + " (today)");
}

TEST_F(SidePanelTest, DayFillFollowsTheLoadLevel) {
  const PlanPrefs prefs = plan_prefs_load(app_.store);
  const int d = app_.today + 1;
  struct Case {
    int minutes;  // added to the day's blocks
    ImU32 fill;
  };
  const ImU32 none = 0;
  // The passes build on each other, as the blocks stay in the store: the totals run 0, 60, 240,
  // 410, 481. Adding or moving an entry shifts each total after it.
  for (const Case& c :
       {Case{0, none}, {60, ui_color_u32(ui_with_alpha(ui_success_color(), 0.15f))},
        {180, ui_color_u32(ui_with_alpha(ui_success_color(), 0.30f))},  // 240 in all: half the day
        {170, ui_color_u32(ui_with_alpha(ui_warning_color(), 0.30f))},  // 410
        {71, ui_color_u32(ui_with_alpha(ui_danger_color(), 0.30f))}}) {  // 481
    if (c.minutes > 0) block(d, c.minutes);
    EXPECT_EQ(calendar_day_load_fill(app_, prefs, d), c.fill) << c.minutes;
  }
}

TEST_F(SidePanelTest, SmallMonthArrowsMoveOnlyTheMonthAndTheFocusedDayBringsItBack) {
  ImVec2 origin;
  auto body = [&] {
    // Taken before the panel draws, this is its top left corner, from which the arrow's position
    // is worked out below.
    origin = ImGui::GetCursorScreenPos();
    calendar_side_panel(st_, app_);
  };
  frame(body, 320);
  EXPECT_EQ(ui_month_start(st_.side.month_shown), ui_month_start(app_.today));
  const float fh = ImGui::GetFrameHeight();
  click(ImVec2(origin.x + fh / 2, origin.y + fh / 2), body, 320);  // the previous month's arrow
  const int previous = ui_add_months(ui_month_start(app_.today), -1);
  EXPECT_EQ(ui_month_start(st_.side.month_shown), previous);
  EXPECT_EQ(st_.anchor, app_.today);
  // One more frame shows that drawing alone doesn't pull the month back while the focused day
  // stays the same.
  frame(body, 320);
  EXPECT_EQ(ui_month_start(st_.side.month_shown), previous);

  // A day clicked in the shown month becomes the focused day.
  ImVec2 at;
  ASSERT_TRUE(find("=15", body, &at));
  click(at, body, 320);
  // previous is the day number of the month's 1st, so the 15th is 14 days later.
  EXPECT_EQ(st_.anchor, previous + 14);

  // The views move the focused day: the small month follows.
  st_.anchor = app_.today + 70;
  frame(body, 320);
  EXPECT_EQ(ui_month_start(st_.side.month_shown), ui_month_start(app_.today + 70));
}

TEST_F(SidePanelTest, SettingsDialogShowsWhatItsValuesSayAndSavesNothingUntouched) {
  ImGui::GetIO().DisplaySize = ImVec2(900, 1000);  // the whole dialog, each label above its field
  put(app_.store, "subjects", "c", {{"name", "Chemistry"}});
  put(app_.store, "subjects", "b", {{"name", "biology"}});
  PlanPrefs p = plan_prefs_load(app_.store);
  p.ramp_days = 0;
  p.learn_topics = false;
  plan_prefs_save(app_.store, p);
  st_.settings_open = true;
  auto body = [&] { calendar_settings_dialog(st_, app_); };
  frame(body);
  // The flag is a one-time request: the first frame takes it and clears it, and the dialog stays
  // open without it.
  EXPECT_FALSE(st_.settings_open);
  frame(body);
  // Read once the dialog is open, so the later check covers the frames drawn by the find() calls
  // between them.
  const int64_t generation = app_.store.generation;
  ImVec2 at, bio, chem;
  EXPECT_TRUE(find("=never", body, &at));
  EXPECT_FALSE(find("min each", body, &at));
  ASSERT_TRUE(find("=biology", body, &bio));
  ASSERT_TRUE(find("=Chemistry", body, &chem));
  // Subjects are sorted without regard to case; by plain byte order "Chemistry" would come before
  // "biology".
  EXPECT_LT(bio.y, chem.y);
  EXPECT_EQ(app_.store.generation, generation);

  // The open dialog picks up preferences changed in the store, so the minutes field appears
  // without reopening it.
  p.learn_topics = true;
  plan_prefs_save(app_.store, p);
  EXPECT_TRUE(find("min each", body, &at));
  ASSERT_TRUE(find("=Close", body, &at));
  click(at, body);
  bool open = true;
  // The popup is queried inside a frame, after the body, because ImGui resolves its name against
  // the current window's ID stack.
  frame([&] {
    body();
    open = ImGui::IsPopupOpen("Calendar settings");
  });
  EXPECT_FALSE(open);
}

TEST_F(SidePanelTest, ACourseSwatchSetsItsColour) {
  ImGui::GetIO().DisplaySize = ImVec2(900, 1000);  // the whole dialog, each label above its field
  put(app_.store, "subjects", "b", {{"name", "biology"}});
  st_.settings_open = true;
  auto body = [&] { calendar_settings_dialog(st_, app_); };
  frame(body);
  frame(body);
  ImVec2 name;
  ASSERT_TRUE(find("=biology", body, &name));
  // The last swatch, the palette's twelfth, sits just left of the name.
  const float side = ImGui::GetFrameHeight() * 0.8f;
  // The found position is the middle of the name, so the click goes left by half the text's width,
  // the item spacing and half a swatch.
  click(ImVec2(name.x - ImGui::CalcTextSize("biology").x / 2 - ImGui::GetStyle().ItemSpacing.x - side / 2, name.y),
        body);
  EXPECT_EQ(subject_color_index(*store_get(app_.store, "subjects", "b")), 11);
}

// Every text of the panel, the tray, the dialogs and their popups has an
// Arabic entry; titles, names and minute figures are the student's data.
TEST_F(SidePanelTest, EveryTextHasAnArabicEntry) {
  put(app_.store, "subjects", "b", {{"name", "biology"}});
  put(app_.store, "tasks", "t1", {{"title", "Essay"}, {"minutes", 95}, {"due_day", app_.today}, {"priority", 1}});
  put(app_.store, "tasks", "t2", {{"title", "Reading"}, {"minutes", 30}, {"priority", 2}, {"subject_id", "b"}});
  put(app_.store, "sessions", "s", {{"day", app_.today - 3}, {"minutes", 50}});
  block(app_.today + 1, 500);
  PlanPrefs p = plan_prefs_load(app_.store);
  p.peak = {{540, 720}};
  p.ramp_days = 0;
  plan_prefs_save(app_.store, p);

  tr_set_language("ar");
  tr_watch_misses(true);
  auto all = [&] {
    calendar_side_panel(st_, app_);
    calendar_place_dialog(st_, app_);
    calendar_settings_dialog(st_, app_);
    calendar_workload_dialog(st_, app_);
    calsync_dialog_draw(st_, app_);
  };
  // One dialog at a time, each drawn twice so that it settles, then closed.
  auto show = [&](bool* flag) {
    *flag = true;
    for (int i = 0; i < 2; ++i) frame(all, 900);
    frame(
        [&] {
          // Closing the whole popup stack first keeps one dialog from staying open under the next.
          ImGui::ClosePopupToLevel(0, true);
          all();
        },
        900);
  };
  auto open_each = [&](bool narrow) {
    ui_set_narrow(narrow);
    frame(all, 900);
    calendar_place_start(st_, app_, calendar_tray_cached(st_, app_).at(0));
    show(&st_.place_open);
    st_.place_start = -1;  // no free time
    show(&st_.place_open);
    // Tomorrow's block runs from 480 to 980, so a start at 500 falls inside it.
    st_.place_day = app_.today + 1;  // a taken time
    st_.place_start = 500;
    show(&st_.place_open);
    show(&st_.settings_open);
    show(&st_.workload_open);
    show(&st_.calendars.open_request);
  };
  open_each(false);
  open_each(true);
  // These are the data put in above and its durations, such as 95 minutes as "1h 35m" and the
  // 500-minute block as "8h 20m". "Debug" is the title of ImGui's own fallback window.
  const Strings kept = {"Debug", "Essay", "Reading", "biology", "1h 35m", "8h 20m", "50m", "30m"};
  Strings left;
  for (const std::string& m : tr_take_misses()) {
    if (std::find(kept.begin(), kept.end(), m) == kept.end()) left.push_back(m);
  }
  EXPECT_EQ(left, Strings{});
}

}  // namespace
