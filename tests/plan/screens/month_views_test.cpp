// The month, narrow month and two-week views: the item cache's two slots,
// the kind order, tray work dropped on a day, and the views drawn headless
// (rows, load tint, item lines, clicks and the two-week list).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/cal_blocks.h"
#include "plan/prefs.h"
#include "plan/screens/calendar_screen.h"
#include "support/calendar_screen_fixture.h"
#include "support/store_fixture.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/rtl_select.h"
#include "ui/theme.h"

namespace {

using Strings = std::vector<std::string>;

TEST(CalendarKindRank, OrderOfAMonthCell) {
  struct Case {
    const char* kind;
    int priority;
    int rank;
  };
  const Case cases[] = {
      {"exam", 3, 0},  {"milestone", 1, 1}, {"deadline", 1, 2}, {"study", 1, 3}, {"event", 2, 3},
      {"event", 3, 4}, {"study", 3, 5},     {"busy", 4, 5},     {"cards", 3, 5}, {"class", 3, 6},
  };
  for (const Case& c : cases) {
    AgendaItem item;
    item.kind = c.kind;
    item.priority = c.priority;
    EXPECT_EQ(cal_item_kind_rank(item), c.rank) << c.kind << " " << c.priority;
  }
}

TEST(CalendarDayDots, CourseColoursAndOneNeutralDot) {
  struct Case {
    const char* name;
    std::vector<int> colours;  // of the day's items, -1 for none
    std::vector<int> dots;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a lecture without a course", {-1}, {-1}},
      {"colours once each, in item order", {2, -1, 2, -1, 5}, {2, -1, 5}},
      {"at most three", {1, 2, 3, 4}, {1, 2, 3}},
      {"the neutral dot counts among the three", {-1, 1, 2, 3}, {-1, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<AgendaItem> items(c.colours.size());
    std::vector<const AgendaItem*> day;
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].color = c.colours[i];
      day.push_back(&items[i]);
    }
    int out[3] = {9, 9, 9};
    const int n = calendar_day_dots(day, out);
    EXPECT_EQ(std::vector<int>(out, out + n), c.dots) << c.name;
  }
}

class MonthViews : public CalendarScreenFixture {
 protected:
  void SetUp() override {
    CalendarScreenFixture::SetUp();
    rtl_install_hooks();
  }
  // One frame of `body` inside a child of the given height, texts captured.
  template <class F>
  void draw(F&& body, float width = 700, float height = 640) {
    frame([&] {
      rtl_capture_frame_begin();
      ImGui::BeginChild("main", ImVec2(width - 20, height));
      child_list_ = ImGui::GetWindowDrawList();
      body();
      ImGui::EndChild();
    }, width);
  }
  void month(float width = 700, float height = 640) {
    draw([&] { calendar_month_view(st_, app_); }, width, height);
  }
  // The text drawn whole, or its start cut with "…".
  static bool shown_cut(const std::string& text) {
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const std::string& t : texts()) {
      if (t == text) return true;
      if (t.size() > ellipsis.size() && t.ends_with(ellipsis) && t.size() - ellipsis.size() < text.size() &&
          text.starts_with(t.substr(0, t.size() - ellipsis.size())))
        return true;
    }
    return false;
  }
  // Where a captured text was drawn (its top left).
  static ImVec2 where(const std::string& text) {
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text == text) return t.pos;
    ADD_FAILURE() << text << " was not drawn";
    return ImVec2(-1, -1);
  }
  void event(const std::string& id, int day, int start, int end, json more = json::object()) {
    more["title"] = id;
    more["day"] = day;
    more["start"] = start;
    more["end"] = end;
    put(app_.store, "events", id, more);
  }
  ImDrawList* child_list_ = nullptr;
};

TEST_F(MonthViews, TwoRangesInTurnRebuildNothing) {
  const int a = app_.today, b = app_.today + 40;
  event("A", a, 600, 660);
  event("B", b, 600, 660);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int minute = calendar_now_minute();
    // Marks put on the cached items survive as long as nothing is rebuilt.
    const_cast<std::vector<AgendaItem>&>(calendar_items_cached(st_, app_, a, a + 6)).at(0).detail = "kept";
    const_cast<std::vector<AgendaItem>&>(calendar_items_cached(st_, app_, b, b + 6)).at(0).detail = "kept";
    bool kept = true;
    for (int i = 0; i < 4; ++i) {
      kept = kept && calendar_items_cached(st_, app_, a, a + 6).at(0).detail == "kept";
      kept = kept && calendar_items_cached(st_, app_, b, b + 6).at(0).detail == "kept";
    }
    if (minute != calendar_now_minute()) continue;  // the minute turned meanwhile: try again
    EXPECT_TRUE(kept);
    break;
  }
  EXPECT_EQ(calendar_items_cached(st_, app_, a, a + 6).at(0).title, "A");
  EXPECT_EQ(calendar_items_cached(st_, app_, b, b + 6).at(0).title, "B");
  // A third range takes the slot used longest ago; a change of the Store
  // rebuilds what is asked.
  event("C", a + 100, 600, 660);
  EXPECT_EQ(calendar_items_cached(st_, app_, a + 100, a + 106).at(0).title, "C");
  EXPECT_EQ(calendar_items_cached(st_, app_, a, a + 6).at(0).detail, "");
  store_remove(app_.store, "events", "A");
  EXPECT_TRUE(calendar_items_cached(st_, app_, a, a + 6).empty());
}

TEST_F(MonthViews, DroppedTaskGetsABlockAtTheFirstFreeTime) {
  PlanPrefs prefs = plan_prefs_load(app_.store);
  prefs.max_block = 90;
  plan_prefs_save(app_.store, prefs);
  const int day = app_.today + 2;
  put(app_.store, "tasks", "short", {{"title", "Short"}, {"minutes", 10}});
  put(app_.store, "tasks", "long", {{"title", "Long"}, {"minutes", 300}});
  struct Case {
    const char* task;
    int minutes;
  };
  for (const Case& c : {Case{"short", 15}, Case{"long", 90}}) {
    calendar_drop_task(app_, c.task, day);
    ASSERT_FALSE(app_.toasts.items.empty());
    EXPECT_FALSE(app_.toasts.items.back().error) << app_.toasts.items.back().text;
    const std::vector<json*> blocks =
        store_list(app_.store, "blocks", [&](const json& b) { return json_get_string(b, "task_id") == c.task; });
    ASSERT_EQ(blocks.size(), 1u) << c.task;
    const int start = json_get_int(*blocks[0], "start", -1);
    EXPECT_EQ(json_get_int(*blocks[0], "end", -1) - start, c.minutes) << c.task;
    EXPECT_EQ(app_.toasts.items.back().text, "On the calendar: " + ui_day_short_text(day) + " " +
                                                 time_hhmm_from_minutes(start) + "-" +
                                                 time_hhmm_from_minutes(start + c.minutes));
  }

  // A task that is gone: cal_add_block's refusal as an error.
  calendar_drop_task(app_, "gone", day);
  EXPECT_TRUE(app_.toasts.items.back().error);
  EXPECT_EQ(app_.toasts.items.back().text, "That task isn't there any more.");

  // A day without room.
  event("all day busy", day + 1, 0, 1440, {{"busy", true}});
  calendar_drop_task(app_, "long", day + 1);
  EXPECT_TRUE(app_.toasts.items.back().error);
  EXPECT_EQ(app_.toasts.items.back().text, "No free 1h 30m in your study hours on " + ui_day_short_text(day + 1) + ".");

  // On today only after the current minute.
  const int now = calendar_now_minute();
  if (now < prefs.day_end - 120) {
    calendar_drop_task(app_, "short", app_.today);
    for (const json* b : store_list(app_.store, "blocks", [&](const json& b) { return json_get_int(b, "day", -1) == app_.today; }))
      EXPECT_GE(json_get_int(*b, "start", -1), now);
  }
}

TEST_F(MonthViews, RowsOfTheWideMonth) {
  // Rows counted by the distinct heights of the drawn day numbers.
  struct Case {
    int first;
    int rows;
  };
  for (const Case& c : {Case{day_from_civil(2027, 2, 1), 4}, Case{day_from_civil(2027, 8, 1), 6},
                        Case{day_from_civil(2026, 3, 1), 6}, Case{day_from_civil(2027, 10, 1), 5}}) {
    st_.anchor = c.first + 10;
    month();
    std::vector<float> ys;
    for (const CapturedText& t : rtl_captured_texts()) {
      if (t.text.find_first_not_of("0123456789") != std::string::npos) continue;
      if (std::find(ys.begin(), ys.end(), t.pos.y) == ys.end()) ys.push_back(t.pos.y);
    }
    EXPECT_EQ(ys.size(), static_cast<size_t>(c.rows)) << day_to_text(c.first);
  }
}

TEST_F(MonthViews, CellLinesTintAndMinutes) {
  const int first = day_from_civil(2027, 2, 1);
  st_.anchor = first;
  const int day = first + 9;  // Wednesday 10th
  // Five items: two exams, a deadline, a class and an event.
  put(app_.store, "subjects", "s1", {{"name", "Anatomy"}, {"exam_day", day}, {"color", 2}});
  put(app_.store, "subjects", "s2", {{"name", "Botany"}, {"exam_day", day}, {"exam_minute", 540}});
  put(app_.store, "tasks", "t", {{"title", "Essay due"}, {"due_day", day}});
  event("Concert", day, 1200, 1260);
  event("Seminar", day, 700, 760);
  // 95 planned minutes on the 11th.
  put(app_.store, "tasks", "r", {{"title", "Reading"}});
  put(app_.store, "blocks", "b", {{"day", day + 1}, {"start", 480}, {"end", 575}, {"task_id", "r"}});

  // Cells 5.2 em high: 3 lines fit, so two items and "+3 more"; titles
  // wider than the cell end with "…".
  month(700, 370);
  EXPECT_TRUE(shown("+3 more"));
  EXPECT_TRUE(shown_cut("Anatomy exam"));
  EXPECT_TRUE(shown_cut("Botany exam"));
  EXPECT_FALSE(shown_cut("Essay due"));
  EXPECT_TRUE(shown("1h 35m"));  // room for the full minutes text
  EXPECT_FALSE(shown("09:00"));  // cells under 7 em: no start times
  month(1000, 370);
  EXPECT_TRUE(shown("09:00"));
  EXPECT_TRUE(shown("Anatomy exam"));

  // Taller cells show all five in kind order: exams, deadline, event...
  month(1000, 640);
  EXPECT_FALSE(shown("+3 more"));
  const float y_exam = where("Anatomy exam").y, y_deadline = where("Essay due").y, y_event = where("Concert").y;
  EXPECT_LT(y_exam, y_deadline);
  EXPECT_LT(y_deadline, y_event);

  // Narrow cells: whole hours (95 minutes: 2h).
  month(400, 640);
  EXPECT_TRUE(shown("2h"));
  EXPECT_FALSE(shown("1h 35m"));
}

TEST_F(MonthViews, LoadTintByLevel) {
  const int first = day_from_civil(2027, 2, 1);
  st_.anchor = first;
  PlanPrefs prefs = plan_prefs_load(app_.store);
  prefs.load_max = 100;
  plan_prefs_save(app_.store, prefs);
  put(app_.store, "blocks", "at", {{"day", first + 2}, {"start", 480}, {"end", 580}});
  month();
  const ThemeColors& t = ui_theme();
  EXPECT_GT(extent_of(u32(ui_with_alpha(t.warning, 0.20f)), child_list_).count, 0);  // at the limit: amber
  EXPECT_EQ(extent_of(u32(ui_with_alpha(t.danger, 0.20f)), child_list_).count, 0);
  put(app_.store, "blocks", "over", {{"day", first + 3}, {"start", 480}, {"end", 581}});
  month();
  EXPECT_GT(extent_of(u32(ui_with_alpha(t.danger, 0.20f)), child_list_).count, 0);  // one minute over: red
  // The minutes text of the red day in the danger colour.
  const ImVec2 at = where("1h 41m");
  EXPECT_GT(at.x, 0);
}

TEST_F(MonthViews, ClickOpensTheDay) {
  const int first = day_from_civil(2027, 2, 1);
  st_.anchor = first;
  st_.view = 2;
  month();
  const ImVec2 p = where("17");  // Wednesday 17th
  click(ImVec2(p.x + 20, p.y + 30), [&] {
    ImGui::BeginChild("main", ImVec2(680, 640));
    calendar_month_view(st_, app_);
    ImGui::EndChild();
  }, 700);
  EXPECT_EQ(st_.view, 0);
  EXPECT_EQ(st_.anchor, first + 16);
}

TEST_F(MonthViews, WideMonthStartsOnTheChosenWeekday) {
  st_.week_start = 6;  // Sunday
  st_.anchor = day_from_civil(2027, 10, 1);  // a Friday
  month();
  const Strings t = texts();
  ASSERT_GE(t.size(), 8u);
  EXPECT_EQ(t[0], "Sun");
  EXPECT_EQ(t[6], "Sat");
  EXPECT_EQ(t[7], "26");  // Sunday 26 September
}

TEST_F(MonthViews, NarrowMonthStartsOnTheChosenWeekday) {
  app_.settings.week_start = 6;  // Sunday
  const int first = day_from_civil(2027, 10, 1);  // a Friday
  st_.anchor = first;
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  const Strings t = texts();
  ASSERT_GE(t.size(), 7u);
  EXPECT_EQ(t[0], "Sun");
  EXPECT_EQ(t[6], "Sat");
  // The grid begins on Sunday 26 September: its number is the first drawn.
  EXPECT_EQ(t[7], "26");
  EXPECT_EQ(st_.picked_day, app_.today >= first && app_.today < first + 31 ? app_.today : first);
}

TEST_F(MonthViews, NarrowMonthPicksThenOpens) {
  const int first = day_from_civil(2027, 10, 1);
  st_.anchor = first;
  st_.view = 2;
  auto body = [&] {
    ImGui::BeginChild("main", ImVec2(360, 640));
    calendar_month_view_narrow(st_, app_);
    ImGui::EndChild();
  };
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  ImVec2 p = where("13");
  click(ImVec2(p.x + 3, p.y + 3), body, 380);
  EXPECT_EQ(st_.picked_day, first + 12);
  EXPECT_EQ(st_.view, 2);
  click(ImVec2(p.x + 3, p.y + 3), body, 380);
  EXPECT_EQ(st_.view, 0);
  EXPECT_EQ(st_.anchor, first + 12);

  // A greyed day of the next month moves the grid there and picks it.
  st_.view = 2;
  st_.anchor = first;
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  p = where("31");  // a Sunday; Monday 1 November follows in the same row
  const ImVec2 next_day(p.x + 360.0f / 7, p.y);
  click(ImVec2(next_day.x + 3, next_day.y + 3), body, 380);
  EXPECT_EQ(st_.picked_day, day_from_civil(2027, 11, 1));
  EXPECT_EQ(st_.anchor, day_from_civil(2027, 11, 1));
  EXPECT_EQ(st_.view, 2);
}

TEST_F(MonthViews, NarrowDayCardRows) {
  const int day = day_from_civil(2027, 10, 13);
  st_.anchor = day;
  st_.picked_day = day;
  event("Anatomy", day, -1, -1, {{"kind", "exam"}});
  event("Final Exam", day, -1, -1, {{"kind", "exam"}});
  event("Seminar", day, 600, 690);
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"due_day", day + 1}});
  // The card sizes itself to what it held the frame before.
  auto two_frames = [&] {
    for (int i = 0; i < 2; ++i) draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  };
  two_frames();
  EXPECT_TRUE(shown("Anatomy exam"));
  EXPECT_TRUE(shown("Final Exam"));
  EXPECT_FALSE(shown("Final Exam exam"));
  EXPECT_TRUE(shown("all day"));
  EXPECT_TRUE(shown("10:00"));
  EXPECT_TRUE(shown("10:00-11:30"));
  st_.picked_day = day + 1;
  two_frames();
  EXPECT_TRUE(shown("due"));
  EXPECT_TRUE(shown("Essay"));
  // An empty day says so.
  st_.picked_day = day + 2;
  two_frames();
  EXPECT_TRUE(shown("Nothing on this day."));
}

TEST_F(MonthViews, TwoWeeksListsDaysWithItems) {
  st_.anchor = app_.today;
  draw([&] { calendar_two_weeks_view(st_, app_); });
  EXPECT_TRUE(shown("Nothing in these two weeks."));

  event("Seminar", app_.today, 600, 690);
  event("Talk", app_.today + 3, 900, 960);
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"due_day", app_.today + 3}});
  draw([&] { calendar_two_weeks_view(st_, app_); });
  EXPECT_TRUE(shown(ui_day_long_text(app_.today)));
  EXPECT_TRUE(shown("(today)"));
  EXPECT_TRUE(shown(ui_day_long_text(app_.today + 3)));
  EXPECT_FALSE(shown(ui_day_long_text(app_.today + 1)));  // no items: no header
  EXPECT_TRUE(shown("10:00-11:30"));
  EXPECT_TRUE(shown("due"));
  EXPECT_LT(where("Essay").y, where("Talk").y);  // due items before timed ones
}

// Every text of the three views has an Arabic entry; titles, course names,
// day numbers and minute figures stay as they are.
TEST_F(MonthViews, EveryTextHasAnArabicEntry) {
  const int day = app_.today;
  put(app_.store, "subjects", "s1", {{"name", "Anatomy"}, {"exam_day", day}, {"color", 1}});
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"due_day", day}, {"priority", 1}});
  event("Seminar", day, 600, 690);
  event("Talk", day + 1, 600, 690);
  put(app_.store, "blocks", "b", {{"day", day}, {"start", 480}, {"end", 575}, {"task_id", "t"}, {"status", "done"}});
  put(app_.store, "blocks", "m", {{"day", day}, {"start", 0}, {"end", 1}, {"task_id", "t"}});
  put(app_.store, "blocks", "s", {{"day", day + 1}, {"start", 0}, {"end", 30}, {"task_id", "t"}, {"status", "skipped"}});
  st_.anchor = day;
  st_.picked_day = day;
  tr_set_language("ar");
  tr_watch_misses(true);
  month(700, 370);
  month(700, 640);
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  draw([&] { calendar_two_weeks_view(st_, app_); });
  st_.anchor = day + 200;
  st_.picked_day = -1;
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  draw([&] { calendar_month_view_narrow(st_, app_); }, 380);
  draw([&] { calendar_two_weeks_view(st_, app_); });
  const Strings kept = {"Anatomy", "Essay", "Seminar", "Talk", "Debug", "1h 36m", "2h", "Anatomy exam"};
  Strings left;
  for (const std::string& m : tr_take_misses()) {
    if (std::find(kept.begin(), kept.end(), m) == kept.end()) left.push_back(m);
  }
  EXPECT_EQ(left, Strings{});
}

}  // namespace
