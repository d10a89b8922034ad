// The tray and the place-it dialog: the drag payload, an entry's second line,
// the rows drawn and their colours, starting a placement from the focused
// day, the dialog's status and button, and the toasts of placing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "plan/day_text.h"
#include "plan/timetable/classes.h"
#include "ui/charts.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"

#include "support/calendar_screen_fixture.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The payload is a fixed 96-byte buffer, so at most 95 bytes of an id survive and the last byte
// stays 0 to end the string. The 120-byte id keeps its first 95, the 95-byte one fits whole, and
// the empty one gives 96 zeros.
TEST(CalendarTaskPayload, IdCutTo95BytesAndZeroFilled) {
  const std::string long_id(120, 'x');
  for (const std::string& id : {std::string("t1"), std::string(95, 'y'), long_id, std::string()}) {
    const std::array<char, 96> p = calendar_task_payload(id);
    const size_t kept = std::min<size_t>(id.size(), 95);
    EXPECT_EQ(std::string(p.data()), id.substr(0, kept)) << id.size();
    // Checks the whole tail and not just the terminator: for "t1", bytes 2 to 95 must all be 0.
    for (size_t i = kept; i < p.size(); ++i) ASSERT_EQ(p[i], 0) << id.size() << " at " << i;
  }
}

TEST(CalendarTrayDetail, MinutesDueDayAndUrgentOrHighPriority) {
  const int today = 20000;
  struct Case {
    int minutes, due, priority;
    const char* text;
  };
  // A due day of -1 means none and adds no text. 95 minutes split into 1h 35m, while an even 60
  // drops the minutes part. Priorities 1 and 2 add a word after two spaces; 3 and 4 add nothing.
  for (const Case& c : {Case{60, -1, 3, "1h left"}, {95, today, 1, "1h 35m left, due today  Urgent"},
                        {30, today + 1, 2, "30m left, due tomorrow  High"}, {45, today - 1, 4, "45m left, due yesterday"},
                        {200, -1, 2, "3h 20m left  High"}}) {
    TrayItem item;
    item.minutes_left = c.minutes;
    item.due_day = c.due;
    item.priority = c.priority;
    EXPECT_EQ(calendar_tray_detail(item, today), c.text);
  }
}

// Draws the tray and the dialog as separate frame bodies over the same st_ and app_. A click in
// one is therefore seen by the other only when a later frame draws it.
class TrayTest : public CalendarScreenFixture {
 protected:
  void SetUp() override {
    CalendarScreenFixture::SetUp();
    rtl_install_hooks();
    st_.anchor = app_.today;
  }
  // Errors get a prefix, so comparing one list checks the texts, their order and which of them are
  // errors.
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  void tray() {
    frame([&] { calendar_tray_panel(st_, app_); });
  }
  void dialog() {
    frame([&] { calendar_place_dialog(st_, app_); });
  }
  // The popup is asked about inside the frame body, after the dialog has had its chance to open or
  // close, because ImGui looks the name up in the current window's ID scope. The call draws a
  // frame, so it can change st_ as well as report on it.
  bool dialog_open() {
    bool open = false;
    frame([&] {
      calendar_place_dialog(st_, app_);
      open = ImGui::IsPopupOpen("Place it");
    });
    return open;
  }
  // Where the text is drawn by the body in the next frame.
  template <class F>
  bool find(const std::string& text, F&& body, ImVec2* at) {
    // The text has to be named before the frame that draws it; the answer is read once that frame
    // is done.
    rtl_find_text(text);
    frame(body);
    return rtl_found_text(at);
  }
  // Opens the dialog on the task with its time, and lets it take its place.
  void open_on(const std::string& task, int day, int start, int minutes) {
    st_.place_task_id = task;
    st_.place_day = day;
    st_.place_start = start;
    st_.place_minutes = minutes;
    // This is a request that the dialog uses up when it opens, so the task, day, start and minutes
    // are set first.
    st_.place_open = true;
    dialog();
    dialog();
  }
  // Clicks "Put it there"; gives false when it isn't drawn.
  bool put_it_there() {
    // The position found in one frame is used by the click in later ones, so the dialog must
    // already have settled. open_on() draws it twice for that.
    ImVec2 at;
    if (!find("=Put it there", [&] { calendar_place_dialog(st_, app_); }, &at)) return false;
    click(at, [&] { calendar_place_dialog(st_, app_); });
    return true;
  }
  // CursorMaxPos is the lowest point the window's layout reached in its last frame. Draw a frame
  // first: the lookup gives null for a window that doesn't exist yet.
  float content_bottom() { return ImGui::FindWindowByName("w")->DC.CursorMaxPos.y; }
};

TEST_F(TrayTest, EmptyTrayTellsWhatWaitsHere) {
  ImVec2 at;
  EXPECT_TRUE(find("=(0)", [&] { calendar_tray_panel(st_, app_); }, &at));
  EXPECT_TRUE(find("Work with an estimate and no time planned waits here.", [&] { calendar_tray_panel(st_, app_); },
                   &at));
}

TEST_F(TrayTest, CountsEveryEntryButShowsThirty) {
  auto tasks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "t%02d", i);
      put(app_.store, "tasks", id, {{"title", std::string("Task ") + id}, {"minutes", 30}});
    }
  };
  tasks(30);
  tray();
  const float thirty = content_bottom();
  // The ids t00 to t29 are written again and only t30 to t34 are new, which makes 35 tasks and not
  // 65.
  tasks(35);
  ImVec2 at;
  EXPECT_TRUE(find("=(35)", [&] { calendar_tray_panel(st_, app_); }, &at));
  // The same height as with 30 tasks shows that the five extra rows aren't drawn, though the
  // header and the cached list still count them.
  EXPECT_EQ(content_bottom(), thirty);
  EXPECT_EQ(calendar_tray_cached(st_, app_).size(), 35u);
}

TEST_F(TrayTest, SecondLineWarnsOnlyWhenDueTodayOrBefore) {
  const ImU32 warning = u32(ui_theme().warning);
  struct Case {
    int due;
    bool warned;
  };
  for (const Case& c : {Case{app_.today, true}, {app_.today - 2, true}, {app_.today + 1, false}, {-1, false}}) {
    // Writing the same id again replaces the task, so each round has a single entry and any
    // warning colour comes from its due day.
    put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 30}, {"due_day", c.due}});
    tray();
    EXPECT_EQ(extent_of(warning).count > 0, c.warned) << c.due;
  }
}

TEST_F(TrayTest, PlacementStartsFromTheFocusedDayOrToday) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 200}});
  TrayItem item = calendar_tray_cached(st_, app_).at(0);
  ASSERT_EQ(item.minutes_left, 200);
  struct Case {
    int view, anchor, day;
  };
  // A past anchor gives way to today in views 1 and 2, but view 0 keeps it, here three days back.
  // A future anchor is kept: view 1 at today + 9 places on that day.
  for (const Case& c : {Case{1, app_.today - 7, app_.today}, {2, app_.today - 30, app_.today},
                        {0, app_.today - 3, app_.today - 3}, {1, app_.today + 9, app_.today + 9}}) {
    st_.view = c.view;
    st_.anchor = c.anchor;
    // Cleared each round, so the check below proves that this call set it.
    st_.place_open = false;
    calendar_place_start(st_, app_, item);
    EXPECT_TRUE(st_.place_open);
    EXPECT_EQ(st_.place_task_id, "t");
    EXPECT_EQ(st_.place_day, c.day) << c.view << " " << c.anchor;
    EXPECT_EQ(st_.place_minutes, 90);  // the longest block, not the 200 left
    // Another day is searched from its start: the study window opens at 08:00.
    if (c.day != app_.today) {
      // 480 is 8 * 60. Nothing in this test takes up time that day, so the first free start is the
      // opening minute itself.
      EXPECT_EQ(st_.place_start, 480);
    }
  }
}

TEST_F(TrayTest, ClickingARowOpensThePlaceItDialog) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 40}});
  st_.view = 0;
  st_.anchor = app_.today + 2;
  ImVec2 at;
  ASSERT_TRUE(find("=Essay", [&] { calendar_tray_panel(st_, app_); }, &at));
  click(at, [&] { calendar_tray_panel(st_, app_); });
  EXPECT_TRUE(st_.place_open);
  EXPECT_EQ(st_.place_day, app_.today + 2);
  // 40 minutes is under the 90-minute block, so all the time left is offered.
  EXPECT_EQ(st_.place_minutes, 40);
  EXPECT_TRUE(dialog_open());
  // Drawing the dialog cleared the request, so this check has to come after dialog_open().
  EXPECT_FALSE(st_.place_open);
}

TEST_F(TrayTest, PutItTherePlacesTheBlockAndCloses) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 120}, {"subject_id", "bio"}});
  const int day = app_.today + 3;
  open_on("t", day, 600, 45);
  ASSERT_TRUE(put_it_there());
  const std::vector<json*> blocks = store_list(app_.store, "blocks");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(json_get_int(*blocks[0], "day", 0), day);
  EXPECT_EQ(json_get_int(*blocks[0], "start", 0), 600);
  // 600 + 45: the length comes from the dialog's minutes, not from the task's 120.
  EXPECT_EQ(json_get_int(*blocks[0], "end", 0), 645);
  EXPECT_EQ(json_get_string(*blocks[0], "task_id"), "t");
  EXPECT_EQ(toasts(), Strings{"On the calendar: " + ui_day_short_text(day) + " 10:00-10:45"});
  EXPECT_FALSE(dialog_open());
}

TEST_F(TrayTest, StatusLineHoldsTheButtonBack) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 120}});
  put(app_.store, "tasks", "o", {{"title", "Other"}});
  const int day = app_.today + 3;
  put(app_.store, "blocks", "b", {{"day", day}, {"start", 630}, {"end", 700}, {"task_id", "o"}, {"kind", "study"}});
  ImVec2 at;
  // A time that overlaps the block: "Taken" and nothing placed.
  open_on("t", day, 600, 60);
  EXPECT_TRUE(find("Taken: ", [&] { calendar_place_dialog(st_, app_); }, &at));
  // The button is still drawn while the time is taken, so the click really lands and the unchanged
  // block count shows it was ignored.
  ASSERT_TRUE(put_it_there());
  EXPECT_EQ(store_count(app_.store, "blocks"), 1);
  EXPECT_TRUE(dialog_open());
  // Touching it is free.
  st_.place_minutes = 30;
  EXPECT_FALSE(find("Taken: ", [&] { calendar_place_dialog(st_, app_); }, &at));
  // No start: the warning, and the button does nothing.
  st_.place_start = -1;
  EXPECT_TRUE(find("No free time that day - pick a time.", [&] { calendar_place_dialog(st_, app_); }, &at));
  ASSERT_TRUE(put_it_there());
  EXPECT_EQ(store_count(app_.store, "blocks"), 1);
  // The dialog held both clicks back before any placing was tried, so not even an error toast
  // appears.
  EXPECT_EQ(toasts(), Strings{});
}

TEST_F(TrayTest, RefusalStaysOpenAndADeletedTaskClosesIt) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}, {"minutes", 120}});
  // 1430 + 60 is 1490, beyond the 1440 minutes of a day. This is refused when placing, with a
  // toast, and the dialog stays open for another try.
  open_on("t", app_.today + 1, 1430, 60);  // past the end of the day
  ASSERT_TRUE(put_it_there());
  EXPECT_EQ(toasts(), Strings{"error: The block has to fit in the day."});
  EXPECT_TRUE(dialog_open());
  store_remove(app_.store, "tasks", "t");
  EXPECT_FALSE(dialog_open());
  // Closing for the deleted task is silent: the one toast is still the earlier refusal.
  EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(TrayTest, PlacingATaskShowsHowItWent) {
  put(app_.store, "tasks", "t", {{"title", "Essay"}});
  const int day = app_.today + 1;
  // 1380 + 60 is exactly 1440, which still fits and is written as 24:00. The task has no estimate,
  // and that doesn't stop it from being placed.
  EXPECT_TRUE(calendar_place_task(app_, "t", day, 1380, 60));
  EXPECT_FALSE(calendar_place_task(app_, "gone", day, 600, 60));
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(toasts(), (Strings{"On the calendar: " + ui_day_short_text(day) + " 23:00-24:00",
                               "error: That task isn't there any more."}));
}

}  // namespace
