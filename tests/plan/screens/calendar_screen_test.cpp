// The Calendar screen's frame: view steps, ranges and labels, the toolbar's
// new-event day, the planner's toast, the overload warning, countdown clocks
// and busy, the first draw, the tick's replanning and the badge.
#include "plan/screens/calendar_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/calexchange/tz.h"
#include "plan/prefs.h"
#include "support/calendar_screen_fixture.h"
#include "support/store_fixture.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/rtl_select.h"

namespace {

const int kWednesday = day_from_civil(2026, 3, 18);  // March 2026 begins on a Sunday

TEST(CalendarViewState, StepsOfEachView) {
  struct Case {
    const char* name;
    // 0 is Day, 1 Week, 2 Month and 3 the two weeks that begin at the anchor.
    int view;
    bool narrow;
    int direction;
    int anchor;
  };
  // A step is as long as what the view shows, so the narrow Week view moves by three days instead
  // of seven. A month step goes to the 1st of the neighbouring month, whatever day the anchor was
  // on.
  const Case cases[] = {
      {"day back", 0, false, -1, kWednesday - 1},
      {"week back", 1, false, -1, kWednesday - 7},
      {"three days back", 1, true, -1, kWednesday - 3},
      {"month back: the 1st of February", 2, false, -1, day_from_civil(2026, 2, 1)},
      {"month on: the 1st of April", 2, true, 1, day_from_civil(2026, 4, 1)},
      {"two weeks back", 3, false, -1, kWednesday - 14},
      {"two weeks on", 3, false, 1, kWednesday + 14},
  };
  for (const Case& c : cases) {
    CalendarScreenState st;
    st.view = c.view;
    st.anchor = kWednesday;
    calendar_step(st, c.direction, c.narrow);
    EXPECT_EQ(st.anchor, c.anchor) << c.name;
  }
}

TEST(CalendarViewState, RangesAndLabels) {
  struct Case {
    int view;
    bool narrow;
    // Weekdays count from Monday as 0, so 5 is Saturday and 6 Sunday.
    int week_start;
    int first, last;
    const char* label;
  };
  const int monday = day_from_civil(2026, 3, 16);
  // The wide Week view goes back from the anchor to the chosen weekday: with 5, Wednesday the 18th
  // falls in the week from Saturday the 14th. The narrow week and the two weeks begin at the
  // anchor and ignore week_start. Month gives the month's own days, without the neighbouring days
  // that fill its grid.
  const Case cases[] = {
      {0, false, 0, kWednesday, kWednesday, "Wednesday 18 March 2026"},
      {1, false, 0, monday, monday + 6, "Mon 16 Mar - Sun 22 Mar 2026"},
      // The week starts on the chosen weekday: Saturday, Sunday, Wednesday itself.
      {1, false, 5, monday - 2, monday + 4, "Sat 14 Mar - Fri 20 Mar 2026"},
      {1, false, 6, monday - 1, monday + 5, "Sun 15 Mar - Sat 21 Mar 2026"},
      {1, false, 2, kWednesday, kWednesday + 6, "Wed 18 Mar - Tue 24 Mar 2026"},
      {1, true, 5, kWednesday, kWednesday + 2, "Wed 18 Mar - Fri 20 Mar"},
      {2, false, 5, day_from_civil(2026, 3, 1), day_from_civil(2026, 3, 31), "March 2026"},
      {3, false, 6, kWednesday, kWednesday + 13, "Wed 18 Mar - Tue 31 Mar"},
  };
  for (const Case& c : cases) {
    CalendarScreenState st;
    st.view = c.view;
    st.anchor = kWednesday;
    st.week_start = c.week_start;
    const CalendarRange r = calendar_shown_range(st, c.narrow);
    EXPECT_EQ(r.first, c.first) << c.label;
    EXPECT_EQ(r.last, c.last) << c.label;
    EXPECT_EQ(calendar_range_label(st, c.narrow), c.label);
  }
  // A week across the new year is labelled with the year of its last day.
  CalendarScreenState st;
  // 30 December 2026 is a Wednesday. View and first weekday stay at their defaults, which give a
  // Monday week running to 3 January.
  st.anchor = day_from_civil(2026, 12, 30);
  EXPECT_EQ(calendar_range_label(st, false), "Mon 28 Dec - Sun 3 Jan 2027");
}

TEST(CalendarViewState, MonthGridsStartOnTheFirstWeekday) {
  struct Case {
    int anchor;
    int week_start;
    int first;
    int rows;
  };
  // The rows follow from the leading days plus the length of the month. March 2026 from a Monday
  // has six leading days, and 6 + 31 = 37 cells need six rows; from a Saturday it has one, and 32
  // cells fit into five. February 2021 from a Saturday has two, and 30 cells need five.
  const Case cases[] = {
      {day_from_civil(2026, 3, 18), 0, day_from_civil(2026, 2, 23), 6},  // begins on a Sunday
      {day_from_civil(2026, 3, 18), 6, day_from_civil(2026, 3, 1), 5},   // Sunday first: no leading days
      {day_from_civil(2026, 3, 18), 5, day_from_civil(2026, 2, 28), 5},
      {day_from_civil(2021, 2, 10), 0, day_from_civil(2021, 2, 1), 4},   // 28 days from a Monday
      {day_from_civil(2021, 2, 10), 5, day_from_civil(2021, 1, 30), 5},
  };
  for (const Case& c : cases) {
    const CalendarRange r = calendar_month_grid_range(c.anchor, c.week_start);
    EXPECT_EQ(r.first, c.first) << day_to_text(c.anchor) << " " << c.week_start;
    // The last day belongs to the range, hence the + 1; the grid must consist of whole weeks.
    EXPECT_EQ(r.last - r.first + 1, 7 * c.rows) << day_to_text(c.anchor) << " " << c.week_start;
    EXPECT_EQ(day_weekday(r.first), c.week_start);
  }
}

TEST(CalendarViewState, LayoutFollowsTheRoom) {
  // Hour labels 60 px, columns of at least 100 px: seven need 760 px, the
  // side panel 300 more.
  struct Case {
    const char* name;
    float width;
    bool narrow;
    bool compact, side;
  };
  const Case cases[] = {
      {"room for both", 1060, false, false, true},
      {"the side panel gives way first", 1059, false, false, false},
      {"seven columns exactly", 760, false, false, false},
      {"seven columns don't fit: three days", 759, false, true, false},
      {"the window's narrow layout", 1200, true, true, false},
  };
  for (const Case& c : cases) {
    // The numbers after the flag are the hour labels' width, the least column width and the side
    // panel's width. At 759 the sum 60 + 7 * 100 misses by one pixel, so the layout turns compact.
    // The window's narrow flag does the same even at 1200.
    const CalendarLayout layout = calendar_layout(c.width, c.narrow, 60, 100, 300);
    EXPECT_EQ(layout.compact, c.compact) << c.name;
    EXPECT_EQ(layout.side, c.side) << c.name;
  }
}

TEST(CalendarViewState, NewEventDay) {
  CalendarScreenState st;
  st.anchor = kWednesday - 7;
  st.view = 1;
  EXPECT_EQ(calendar_new_event_day(st, kWednesday), kWednesday);  // last week: today
  st.view = 0;
  EXPECT_EQ(calendar_new_event_day(st, kWednesday), kWednesday - 7);  // a past day in the Day view
  st.view = 2;
  st.anchor = kWednesday + 3;
  // Here the anchor lies after today and is taken as it stands, although the shown month holds
  // today as well.
  EXPECT_EQ(calendar_new_event_day(st, kWednesday), kWednesday + 3);
}

TEST(CalendarPlan, Summary) {
  struct Case {
    int blocks, minutes, unplaced;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, "Planned 0 blocks (-)"},
      {1, 45, 0, "Planned 1 block (45m)"},
      {4, 210, 2, "Planned 4 blocks (3h 30m) - 2 won't fit before their deadlines"},
  };
  for (const Case& c : cases) {
    PlanResult r;
    r.blocks_placed = c.blocks;
    r.minutes_placed = c.minutes;
    // Just the number of entries reaches the text, so the ids can all be the same.
    r.unplaced.assign(static_cast<size_t>(c.unplaced), "x");
    EXPECT_EQ(calendar_plan_summary(r), c.text);
  }
}

TEST(CalendarCountdown, ClockTexts) {
  const int day = kWednesday;
  // Minute 600 is 10:00 local time; the cases below are set as distances from this moment.
  const int64_t at = ics_local_to_ms(day, 600);
  struct Case {
    const char* name;
    int minute;
    int64_t now;
    const char* text;
    bool ticking;
  };
  // With 23 hours left the clock shows seconds and reports that it ticks; with 25 hours left it
  // shows days, hours and minutes and doesn't. A moment that has passed stays at zero instead of
  // going negative, and still counts as ticking.
  const Case cases[] = {
      {"23 hours ahead", 600, at - 23 * 3'600'000LL, "23:00:00", true},
      {"a second later", 600, at - 23 * 3'600'000LL + 1000, "22:59:59", true},
      {"25 hours ahead", 600, at - 25 * 3'600'000LL, "1d 1h 0m", false},
      {"three days and a bit", 600, at - (3 * 86'400'000LL + 4 * 3'600'000LL + 12 * 60'000LL), "3d 4h 12m", false},
      {"passed", 600, at + 5000, "00:00:00", true},
  };
  for (const Case& c : cases) {
    CountdownItem item;
    item.day = day;
    item.minute = c.minute;
    bool ticking = false;
    EXPECT_EQ(calendar_countdown_clock(item, c.now, &ticking), c.text) << c.name;
    EXPECT_EQ(ticking, c.ticking) << c.name;
  }
  // Without a time: the item's own text.
  CountdownItem all_day;
  all_day.day = day + 1;
  // From 10:00 to the midnight that begins the next day is 1440 - 600 = 840 minutes.
  all_day.minutes_until = 840;
  bool ticking = false;
  EXPECT_EQ(calendar_countdown_clock(all_day, at, &ticking), "tomorrow");
  EXPECT_FALSE(ticking);
}

// Tests draw with the fixture's st_ and app_, so a second draw in the same test continues from the
// state the first one left. Records go straight into the Store, as if they had been there before
// the frame.
class CalendarFrame : public CalendarScreenFixture {
 protected:
  void draw(float width = 900) {
    frame([&] { calendar_draw(st_, app_); }, width);
  }
  void exam(const std::string& id, int day, int minute) {
    put(app_.store, "subjects", id, {{"name", id}, {"exam_day", day}, {"exam_minute", minute}});
  }
  // A study block of `minutes` on the day.
  void block(const std::string& id, int day, int minutes) {
    // Marked done, so the block counts towards the day's load but can't be taken for a missed one.
    put(app_.store, "blocks", id, {{"day", day}, {"start", 480}, {"end", 480 + minutes}, {"status", "done"}});
  }
  // Loads the preferences, lowers the daily limit and saves them, so the other settings keep their
  // values. With 60 as the limit, a block of 61 minutes overloads a day and one of 60 doesn't.
  void low_limit() {
    PlanPrefs prefs = plan_prefs_load(app_.store);
    prefs.load_max = 60;
    plan_prefs_save(app_.store, prefs);
  }
};

TEST_F(CalendarFrame, FirstDrawPicksTheViewByLayout) {
  draw();
  EXPECT_EQ(st_.anchor, app_.today);
  EXPECT_EQ(st_.view, 1);  // wide: Week
  ui_set_narrow(true);
  draw();
  EXPECT_EQ(st_.view, 1);  // a later switch keeps the view

  // The view is picked once for a state, so the narrow choice needs a fresh one; st_ has already
  // made its own.
  CalendarScreenState narrow;
  frame([&] { calendar_draw(narrow, app_); }, 380);
  EXPECT_EQ(narrow.view, 2);  // narrow: Month
  // The narrow switch is not part of the screen's state and would carry over into later tests.
  ui_set_narrow(false);
}

TEST_F(CalendarFrame, CountdownSecondsMakeTheScreenBusy) {
  const int64_t at = ics_local_to_ms(app_.today + 1, 600);
  // The clock stands still at 23 hours before tomorrow's 10:00, so the Near exam shows seconds.
  // The Far exam is two days later still and shows days, which need no redraw every second.
  app_.clock = [at] { return at - 23 * 3'600'000LL; };
  exam("Far", app_.today + 3, 600);
  draw();
  EXPECT_FALSE(st_.clock_ticking);
  EXPECT_FALSE(calendar_busy(st_));
  exam("Near", app_.today + 1, 600);
  // Cleared so that the checks below see what the second draw asks for, not a value left from the
  // first.
  app_.frame_due = 0;
  draw();
  EXPECT_TRUE(st_.clock_ticking);
  EXPECT_TRUE(calendar_busy(st_));
  EXPECT_GT(app_.frame_due, app_.app_time);  // woken for the next second
  // The next second is at most one second away; the extra hundredth allows for rounding.
  EXPECT_LE(app_.frame_due, app_.app_time + 1.01);
}

TEST_F(CalendarFrame, ChipsThatDoNotFitAreDropped) {
  // The longest name has the nearest exam, so its chip comes first in the strip.
  exam("A very long course name that fills the line", app_.today + 3, -1);
  exam("Short", app_.today + 5, -1);
  exam("Tiny", app_.today + 6, -1);
  rtl_install_hooks();
  // Draws the strip alone for one frame and returns the texts that were captured, so a dropped
  // chip shows up as a missing title.
  auto titles = [&](float width) {
    frame([&] {
      rtl_capture_frame_begin();
      calendar_countdown_strip(st_, app_);
    }, width);
    std::vector<std::string> out;
    for (const CapturedText& t : rtl_captured_texts()) out.push_back(t.text);
    return out;
  };
  auto has = [](const std::vector<std::string>& texts, const char* text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // The first chip is drawn even wider than the line; the rest wait.
  const std::vector<std::string> narrow = titles(200);
  EXPECT_TRUE(has(narrow, "A very long course name that fills the line exam"));
  EXPECT_FALSE(has(narrow, "Short exam"));
  const std::vector<std::string> wide = titles(880);
  EXPECT_TRUE(has(wide, "Short exam"));
}

TEST_F(CalendarFrame, OverloadWarningNamesUpToFourDaysFromToday) {
  low_limit();
  st_.anchor = app_.today;
  st_.view = 3;  // today .. today + 13
  // Yesterday is overloaded but past. Days 7 and 9 are overloaded and in range, yet fall away
  // because the list stops after four.
  for (int d : {-1, 1, 2, 4, 5, 7, 9}) block("b" + std::to_string(d), app_.today + d, 61);
  block("light", app_.today + 3, 60);  // at the limit: not over it
  const PlanPrefs prefs = plan_prefs_load(app_.store);
  EXPECT_EQ(calendar_overload_days(st_, app_, prefs),
            (std::vector<int>{app_.today + 1, app_.today + 2, app_.today + 4, app_.today + 5}));
  st_.anchor = app_.today - 1;  // a range that holds yesterday still starts at today
  // Yesterday's 61 minutes would come first here if the range weren't cut off at today.
  EXPECT_EQ(calendar_overload_days(st_, app_, prefs).front(), app_.today + 1);
  // The text keeps to four names by itself too: five days go in and the fifth isn't named.
  EXPECT_EQ(calendar_overload_days_text({kWednesday, kWednesday + 1, kWednesday + 2, kWednesday + 3, kWednesday + 4}),
            "Wed 18 Mar, Thu 19 Mar, Fri 20 Mar, Sat 21 Mar");
}

TEST_F(CalendarFrame, BadgeCountsOverloadedDaysLeftInThisWeek) {
  low_limit();
  // This week ends on the day before the chosen first weekday.
  for (const int week_start : {0, 5, 6}) {
    app_.settings.week_start = week_start;
    // The first day of the week that holds today, so w + 6 is its last day and w + 7 already
    // belongs to the next week.
    const int w = ui_week_start(app_.today, week_start);
    const std::string k = std::to_string(week_start);
    block("yesterday" + k, app_.today - 1, 61);
    block("today" + k, app_.today, 61);
    block("last" + k, w + 6, 61);
    block("next week" + k, w + 7, 61);
    // When today is the last day of the week, both blocks fall on it and make one overloaded day;
    // otherwise there are two. Yesterday and next week don't count, although both are over the
    // limit.
    EXPECT_EQ(calendar_badge(app_), app_.today == w + 6 ? 1 : 2) << week_start;
    store_remove(app_.store, "blocks", "today" + k);
    store_remove(app_.store, "blocks", "last" + k);
    EXPECT_EQ(calendar_badge(app_), 0) << week_start;  // a change of the Store counts again
    // What is next week for one first weekday can be this week for another: if today is a
    // Saturday, the coming Monday is outside a Monday week but inside a Saturday one. Leftover
    // blocks would then upset the next round.
    store_remove(app_.store, "blocks", "yesterday" + k);
    store_remove(app_.store, "blocks", "next week" + k);
  }
}

TEST_F(CalendarFrame, PlanMyStudyTimeShowsTheResult) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 50}, {"due_day", app_.today + 5}});
  calendar_plan_study_time(app_);
  ASSERT_EQ(app_.toasts.items.size(), 1u);
  // Just the start is compared, since how the 50 minutes are divided into blocks is up to the
  // planner.
  EXPECT_TRUE(app_.toasts.items[0].text.starts_with("Planned ")) << app_.toasts.items[0].text;
  EXPECT_FALSE(app_.toasts.items[0].error);
}

TEST_F(CalendarFrame, TickReplansOnceAMinuteOfAppTime) {
  // A task and a block of yesterday that was planned for it and not done, which is what a replan
  // looks for.
  auto missed = [&](const std::string& id) {
    put(app_.store, "tasks", "t" + id, {{"title", "Essay " + id}, {"minutes", 60}});
    put(app_.store, "blocks", id,
        {{"day", app_.today - 1}, {"start", 600}, {"end", 660}, {"task_id", "t" + id}, {"status", "planned"}});
  };
  missed("a");
  app_.app_time = 5;
  calendar_tick(st_, app_);
  EXPECT_EQ(st_.anchor, app_.today);
  ASSERT_EQ(app_.toasts.items.size(), 1u);  // on the very first tick
  EXPECT_TRUE(app_.toasts.items[0].text.starts_with("After 1 missed block")) << app_.toasts.items[0].text;
  EXPECT_TRUE(json_get_bool(*store_get(app_.store, "blocks", "a"), "settled", false));
  // The same tick also takes the time for the automatic calendar sync.
  EXPECT_EQ(st_.sync.last_auto_sync, 5);

  missed("b");
  // 55 seconds after the replan at 5, so the new missed block has to wait; at 66 it is 61 seconds
  // and the replan runs.
  app_.app_time = 60;
  calendar_tick(st_, app_);
  EXPECT_EQ(app_.toasts.items.size(), 1u);  // not a minute yet
  app_.app_time = 66;
  calendar_tick(st_, app_);
  EXPECT_EQ(app_.toasts.items.size(), 2u);

  // Off: nothing is replanned.
  PlanPrefs prefs = plan_prefs_load(app_.store);
  prefs.auto_reschedule = false;
  plan_prefs_save(app_.store, prefs);
  missed("c");
  // 134 seconds after the last replan, so the waiting time can't be the reason that nothing
  // happens.
  app_.app_time = 200;
  calendar_tick(st_, app_);
  EXPECT_EQ(app_.toasts.items.size(), 2u);
  EXPECT_FALSE(json_get_bool(*store_get(app_.store, "blocks", "c"), "settled", false));
}

// Every text of the frame has an Arabic entry; course names and the clock
// figures stay as they are.
TEST_F(CalendarFrame, EveryTextHasAnArabicEntry) {
  // With the low limit the block of 61 minutes below overloads today, which brings the warning's
  // text into the frame. One exam has a time and one has none, for both kinds of countdown text.
  low_limit();
  exam("Anatomy", app_.today + 2, -1);
  exam("Biology", app_.today + 1, 600);
  block("over", app_.today, 61);
  st_.view = 0;
  rtl_install_hooks();
  tr_set_language("ar");
  // From here on texts without an entry are collected. The draws differ in width, view and layout
  // to bring out texts that a single frame wouldn't show.
  tr_watch_misses(true);
  draw();
  draw();
  st_.view = 1;
  draw(1400);
  ui_set_narrow(true);
  draw(380);
  ui_set_narrow(false);
  std::vector<std::string> left;
  for (const std::string& m : tr_take_misses()) {
    // Course names are the student's own words and have no entry, so texts that begin with one are
    // let through.
    if (m.starts_with("Anatomy") || m.starts_with("Biology") || m == "Debug") continue;
    left.push_back(m);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
