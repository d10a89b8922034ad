// The Planner's Week tab: the week shown and its steps, the hours of the
// grid, the now line, the items' labels (never a cut character), a short
// block's size and tooltip, the details popup, the cache following the
// Store, the two buttons under the grid, and the Arabic texts.
#include "plan/screens/planner_week.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "plan/screens/planner_screen.h"
#include "support/named_screen.h"
#include "support/planner_screen_fixture.h"
#include "ui/charts.h"
#include "ui/icons.h"
#include "ui/pickers.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"
#include "ui/theme.h"

namespace {

using Strings = std::vector<std::string>;

// 4 March 2026. The day numbers and columns expected below are worked out from this date.
const int kWednesday = day_from_civil(2026, 3, 4);
// 28 February, the first day of the week around kWednesday when weeks start on Saturday.
const int kSaturdayBefore = kWednesday - 4;

// Weekdays count from Monday as 0, so Wednesday is 2 and a Saturday start (5) lies 4 days back.
// Values outside 0 to 6 are clamped, not wrapped: 12 becomes 6 and gives Sunday, 3 days back,
// where wrapping would give Saturday.
TEST(PlannerWeekRules, FirstDayOfTheWeek) {
  struct Case {
    int today, week_start, first;
  };
  for (const Case& c : std::vector<Case>{{kWednesday, 5, kSaturdayBefore},
                                         {kWednesday, 0, kWednesday - 2},
                                         {kWednesday, 2, kWednesday},  // starting today
                                         {kWednesday, 6, kWednesday - 3},
                                         {kWednesday, -4, kWednesday - 2},  // read as Monday
                                         {kWednesday, 12, kWednesday - 3}}) {  // read as Sunday
    EXPECT_EQ(planner_week_first_day(c.today, c.week_start), c.first) << c.week_start;
  }
}

// Start and end are minutes of the day, so 540 is 09:00.
AgendaItem timed(int start, int end) {
  AgendaItem item;
  item.start = start;
  item.end = end;
  return item;
}

// The grid shows 8 to 18 at least. The first hour is rounded down and the last one up: 435 / 60 =
// 7.25 gives 7, and 1410 / 60 = 23.5 gives 24. An item of no length at 1080 is taken to end at
// 1110, which rounds up to 19.
TEST(PlannerWeekRules, HoursWidenToTheItems) {
  struct Case {
    const char* name;
    std::vector<AgendaItem> items;
    int first, last;
  };
  // Left with its default times, which the rule reads as an all-day item.
  AgendaItem all_day;
  for (const Case& c : std::vector<Case>{
           {"empty week", {}, 8, 18},
           {"inside the day", {timed(540, 600)}, 8, 18},
           {"a class from 07:15", {timed(435, 480)}, 7, 18},
           {"an event ending 23:30", {timed(1320, 1410)}, 8, 24},
           {"an end past midnight stays at 24", {timed(1400, 1500)}, 8, 24},
           {"no length counts as 30 minutes", {timed(1080, 1080)}, 8, 19},
           {"ending on the hour", {timed(1080, 1140)}, 8, 19},
           {"all-day items don't widen", {all_day}, 8, 18},
           {"midnight", {timed(0, 30)}, 0, 18}}) {
    const PlannerWeekHours h = planner_week_hours(c.items);
    EXPECT_EQ(std::vector<int>({h.first, h.last}), std::vector<int>({c.first, c.last})) << c.name;
  }
}

// The column is today minus the week's first day, 4 for Wednesday in a week from Saturday. Both
// ends of the hours count as inside, so minutes 480 and 1080 have a line while 479 and 1081 give
// -1, as does a day outside the week.
TEST(PlannerWeekRules, NowLineOnlyInTodaysColumnInsideTheHours) {
  const PlannerWeekHours hours{8, 18};
  struct Case {
    const char* name;
    int today, minute, column;
  };
  for (const Case& c : std::vector<Case>{{"today, midday", kWednesday, 720, 4},
                                         {"the first day", kSaturdayBefore, 720, 0},
                                         {"the last day", kSaturdayBefore + 6, 720, 6},
                                         {"at the first hour", kWednesday, 480, 4},
                                         {"at the last hour", kWednesday, 1080, 4},
                                         {"before the hours", kWednesday, 479, -1},
                                         {"after the hours", kWednesday, 1081, -1},
                                         {"today in the week before", kSaturdayBefore - 1, 720, -1},
                                         {"today in the week after", kSaturdayBefore + 7, 720, -1}}) {
    EXPECT_EQ(planner_week_now_column(c.today, kSaturdayBefore, c.minute, hours), c.column) << c.name;
  }
}

TEST(PlannerWeekRules, TitleLabelNeverCutsACharacter) {
  struct Case {
    std::string title, label;
  };
  // The label takes whole characters up to two bytes, but the first character is kept even when it
  // is longer. "a" and an Arabic letter make three bytes, so only "a" stays. Some literals are
  // split because a hex escape would otherwise take a following 5, a or b as more of its digits.
  for (const Case& c : std::vector<Case>{
           {"Lab report", "La"},
           {"A", "A"},
           {"", ""},
           {"\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1", "\xD8\xAA"},  // an Arabic title: its first letter
           {"a\xD8\xAA", "a"},                                         // the second character would be cut
           {"\xE2\x82\xAC" "5", "\xE2\x82\xAC"},                       // a three-byte first character whole
           {"\xF0\x9F\x93\x9A Read", "\xF0\x9F\x93\x9A"},              // so is a four-byte one
           {"\xFF" "ab", "\xFF" "a"}}) {                               // a stray byte counts as one
    EXPECT_EQ(planner_week_title_label(c.title), c.label) << c.title;
  }
}

TEST(PlannerWeekRules, ShortItemsAreDrawnTwentyMinutesLong) {
  // Five minutes from 540 would end at 545 and is stretched to 560. An item longer than 20 minutes
  // keeps its own end.
  EXPECT_EQ(planner_week_drawn_end(timed(540, 545)), 560);
  EXPECT_EQ(planner_week_drawn_end(timed(540, 600)), 600);
}

class PlannerWeek : public PlannerScreenFixture {
 protected:
  void SetUp() override {
    PlannerScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1100, 900);
    // A fixed day instead of the real one, since the tests name weekdays, dates and columns.
    app_.today = kWednesday;
    app_.settings.week_start = 5;
    // Noon, whatever the zone: the now line stays inside the hours.
    app_.clock = [] {
      int64_t t = int64_t{kWednesday} * 86400000 + 12 * 3600000;
      // Moves the time by its distance from local noon. If the first value reads as 14:00 (840),
      // 720 - 840 = -120 minutes brings it back to 12:00.
      return t + (720 - time_minute_of_day(t)) * int64_t{60000};
    };
    rtl_install_hooks();
  }
  // Returns the frame as a callable, because the press and click helpers have to draw it
  // themselves, more than once.
  auto body() {
    return [this] {
      rtl_capture_frame_begin();
      planner_week_tab(st_, app_);
    };
  }
  void draw_tab() { draw(body()); }
  void press(const char* label) { press_in("w", label, body()); }
  // Saves through event_save and returns the new record's id. A start and end of -1 make an
  // all-day event.
  std::string event(const std::string& title, int day, int start, int end, const std::string& kind = "event") {
    CalendarEvent ev;
    ev.title = title;
    ev.kind = kind;
    ev.day = day;
    ev.start = start;
    ev.end = end;
    return json_get_string(event_save(app_.store, ev), "id");
  }
  // The child window of the hours.
  // Clicks the middle of the study block drawn in the muted colour (a block
  // without a course).
  void click_muted_block() {
    // The fill is mixed here in the same way as the tab mixes it, with a share that depends on a
    // light or dark theme. The extent covers whatever has that colour, so a test needs exactly one
    // such block in the grid for the middle to hit it.
    const ThemeColors& theme = ui_theme();
    const Extent block =
        extent_of(ui_color_u32(ui_mix(theme.surface, theme.text_muted, theme.light ? 0.16f : 0.28f)),
                  grid_window()->DrawList);
    // A failure here returns from this helper only, which is why its callers check
    // HasFatalFailure() before going on.
    ASSERT_GT(block.count, 0);
    click(ImVec2((block.x0 + block.x1) / 2, (block.y0 + block.y1) / 2), body(), 1000);
  }
  // ImGui builds a child window's name from its parent's name, its own and an ID, so the search is
  // for a part of it. The tab must have been drawn once, or there is nothing to find.
  static ImGuiWindow* grid_window() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).find("weekgrid") != std::string::npos) return w;
    return nullptr;
  }
};

TEST_F(PlannerWeek, WeekStartingOnSaturdayShowsThisWeekFromTheSaturdayBefore) {
  draw_tab();
  EXPECT_EQ(st_.shown_week_start, kSaturdayBefore);
  EXPECT_TRUE(shown("This week"));
  const Strings t = texts();
  // The day headers, Saturday to Friday, with their days of the month.
  std::vector<size_t> places;
  // A name that wasn't drawn gets t.size() as its place. With the places in order, the last one
  // being smaller than t.size() proves that all seven were found.
  for (const char* name : {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"})
    places.push_back(static_cast<size_t>(std::find(t.begin(), t.end(), name) - t.begin()));
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
  EXPECT_LT(places.back(), t.size());
  // The week crosses the end of February, which has 28 days in 2026.
  for (const char* number : {"28", "1", "2", "3", "4", "5", "6"}) EXPECT_TRUE(shown(number)) << number;
}

TEST_F(PlannerWeek, EarlierAndLaterStepByWeeksAndThisWeekReturns) {
  draw_tab();
  // Two steps back and one forward leave the week before this one, which tests both directions.
  press(icon(Icon::back));  // "Earlier"
  press(icon(Icon::back));
  press(icon(Icon::forward));  // "Later"
  const int shown_week = kSaturdayBefore - 7;
  EXPECT_EQ(st_.shown_week_start, shown_week);
  EXPECT_TRUE(shown(ui_day_short_text(shown_week) + " - " + ui_day_short_text(shown_week + 6)));
  const Strings t = texts();
  // The heading also reads "This week" while the current week is shown. Here the dates have taken
  // its place.
  EXPECT_EQ(std::count(t.begin(), t.end(), "This week"), 1);  // the button only
  press("This week");
  EXPECT_EQ(st_.shown_week_start, kSaturdayBefore);
  draw_tab();
  // Back in the current week, the heading is words again and the range of dates is gone.
  EXPECT_TRUE(shown("This week"));
  EXPECT_FALSE(shown(ui_day_short_text(shown_week) + " - " + ui_day_short_text(shown_week + 6)));
}

TEST_F(PlannerWeek, AnEmptyWeekShowsEightToSixAndSaysSo) {
  draw_tab();
  for (const char* hour : {"08", "09", "12", "17"}) EXPECT_TRUE(shown(hour)) << hour;
  EXPECT_FALSE(shown("07"));
  EXPECT_FALSE(shown("18"));  // its line closes the grid without a label
  EXPECT_TRUE(shown("Nothing planned this week yet."));
}

TEST_F(PlannerWeek, AnEarlyClassAndALateEventWidenTheHours) {
  // The class is stored by weekday rather than by date, and 435 is 07:15, so the grid has to begin
  // at 7. The event ends at 23:30, which takes it to 24.
  put_record("classes", {{"weekday", day_weekday(kWednesday)}, {"start", 435}, {"end", 480}, {"title", "Histology"}});
  event("Concert", kWednesday + 1, 1320, 1410);
  draw_tab();
  // ImGui measures a window's content from the frame before, so ContentSize is right only after a
  // second frame.
  draw_tab();
  EXPECT_TRUE(shown("07"));
  EXPECT_FALSE(shown("06"));
  // The grid runs on to midnight: 17 hours (its bottom scrolls out of view).
  EXPECT_NEAR(grid_window()->ContentSize.y, 17 * ui_em(2.6f) + 4, 0.5f);
  EXPECT_FALSE(shown("Nothing planned this week yet."));
}

TEST_F(PlannerWeek, AFiveMinuteBlockIsDrawnTwentyMinutesTallWithItsTimes) {
  event("Quick call", kWednesday, 540, 545);
  draw_tab();
  const ThemeColors& theme = ui_theme();
  // The fill of an item without a course. It is the only one in the grid, so the extent below is
  // that of this block alone.
  const ImU32 fill = ui_color_u32(ui_mix(theme.surface, theme.text_muted, theme.light ? 0.16f : 0.28f));
  const Extent block = extent_of(fill, grid_window()->DrawList);
  ASSERT_GT(block.count, 0);
  // An hour is ui_em(2.6f) tall, so 20 minutes take a third of it, less 2 pixels.
  EXPECT_NEAR(block.height(), 20.0f / 60 * ui_em(2.6f) - 2, 0.01f);
  // The tooltip shows the item's own start and the end it is drawn to.
  ImGui::GetIO().AddMousePosEvent((block.x0 + block.x1) / 2, (block.y0 + block.y1) / 2);
  // The first frame takes in the queued mouse position, and the second gives the tooltip time to
  // be drawn.
  draw_tab();
  draw_tab();
  EXPECT_TRUE(shown("Quick call\n09:00-09:20")) << ::testing::PrintToString(texts());
}

TEST_F(PlannerWeek, LabelsAreTheCourseCodeOrTheTitlesStartAndExamsAreOutlined) {
  // The course has a code, so its block shows "ANAT" in full. The two-byte cut is only for titles.
  put_record("subjects", {{"id", "anat"}, {"name", "Anatomy"}, {"code", "ANAT"}, {"color", 2}});
  json& block = plan_block_create(app_.store, kWednesday, 600, 660, "", "anat", false, "study", {});
  (void)block;
  event("Lab report due", kWednesday + 1, 600, 660);
  event("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1", kWednesday + 1, 720, 780);
  event("Holiday", kWednesday, -1, -1);
  // Two hours long, which leaves room for the word "Exam" beside the short title.
  event("Viva", kWednesday + 2, 600, 720, "exam");
  draw_tab();
  EXPECT_TRUE(shown("ANAT"));
  EXPECT_TRUE(shown("La"));
  EXPECT_TRUE(shown("\xD8\xAA"));
  EXPECT_TRUE(shown("Ho"));  // in the all-day strip
  EXPECT_TRUE(shown("Vi"));
  EXPECT_TRUE(shown("Exam"));  // a tall exam block says what it is
  EXPECT_FALSE(shown("Lab report due"));
}

TEST_F(PlannerWeek, AClickedItemShowsItsDetailsAndOpensTheCalendar) {
  // The button at the end switches screens by name, so both the screen it leaves and the one it
  // opens have to be there.
  app_.screens.push_back(std::make_unique<NamedScreen>("planner"));
  app_.screens.push_back(std::make_unique<NamedScreen>("calendar"));
  CalendarEvent ev;
  ev.title = "Study group";
  ev.day = kWednesday;
  ev.start = 600;
  // Five minutes long, so the details give the end as it is drawn, 10:20, and not 10:05.
  ev.end = 605;
  ev.location = "Room 4";
  event_save(app_.store, ev);
  draw_tab();
  click_muted_block();
  if (HasFatalFailure()) return;
  draw_tab();
  EXPECT_TRUE(shown("Study group"));
  EXPECT_TRUE(shown(ui_day_long_text(kWednesday) + ", 10:00-10:20"));
  // The popup is a window of its own. Its name is needed because press_in() looks for the button
  // in the window it is given, not in "w".
  ImGuiWindow* popup = ImGui::GetCurrentContext()->OpenPopupStack.empty()
                           ? nullptr
                           : ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  press_in(popup->Name, icon_label(Icon::calendars, "Open in Calendar").c_str(), body());
  EXPECT_TRUE(app_current_screen_is(app_, "calendar"));
  // Going to the calendar also closes the details, so they don't stay open over the other screen.
  EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
}

TEST_F(PlannerWeek, TheWeekFollowsTheStoreAndTheWeekShown) {
  draw_tab();
  EXPECT_TRUE(shown("Nothing planned this week yet."));
  // Nothing tells the tab about the new event. The next frame has to notice the change in the
  // store by itself.
  event("Seminar", kWednesday, 600, 660);
  draw_tab();
  EXPECT_TRUE(shown("Se"));
  // The store stays the same here and only the week changes, so the cached items must depend on
  // the week shown as well.
  st_.shown_week_start += 7;
  draw_tab();
  EXPECT_FALSE(shown("Se"));
  EXPECT_TRUE(shown("Nothing planned this week yet."));
}

TEST_F(PlannerWeek, ButtonsAskTheAssistantAndGoToTheQuickAddBox) {
  draw_tab();
  press(icon_label(Icon::assistant, "Plan with AI").c_str());
  EXPECT_EQ(app_.assistant_handoff.pending_question,
            "Plan my study for this week around my classes, tasks and exams. Show me the blocks you'd add before "
            "adding them.");
  // Starts from a different tab, so that kPlannerTasks below can only come from the button.
  st_.requested_tab = kPlannerPlan;
  press(icon_label(Icon::add, "Add").c_str());
  EXPECT_EQ(st_.requested_tab, kPlannerTasks);
  EXPECT_TRUE(st_.switch_pending);
}

TEST_F(PlannerWeek, EveryTextHasAnArabicEntry) {
  put_record("subjects", {{"id", "anat"}, {"name", "Anatomy"}, {"color", 1}, {"exam_day", kWednesday + 1}});
  put_record("classes", {{"weekday", day_weekday(kWednesday)}, {"start", 480}, {"end", 570}, {"subject_id", "anat"}});
  plan_block_create(app_.store, kWednesday, 600, 660, "", "anat", true, "study", {});
  // The one timed item without a course, which makes it the block that click_muted_block() finds.
  event("Study group", kWednesday + 2, 900, 960);
  event("Holiday", kWednesday, -1, -1);
  tr_set_language("ar");
  tr_watch_misses(true);
  draw_tab();
  draw_tab();
  click_muted_block();
  if (HasFatalFailure()) return;
  draw_tab();
  // (Before any captured text is measured, which looks the labels up.)
  EXPECT_EQ(arabic_misses_except("Debug|Study group"), Strings{});
  EXPECT_TRUE(shown(ui_day_long_text(kWednesday + 2) + "\xD8\x8C 15:00-16:00"));  // the Arabic comma
  press(icon(Icon::back));
  // The shown() call above has looked up the short labels too, so pieces of the student's titles
  // such as "Ho" and "St" join the exceptions.
  EXPECT_EQ(arabic_misses_except("Debug|Study group|Ho|AN|St"), Strings{});
}

}  // namespace
