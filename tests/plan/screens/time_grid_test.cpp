// The Calendar's time grid: lanes of overlapping items, snapping, what may be
// dragged, moving and resizing blocks and events by mouse (one occurrence of a
// repeating event, multi-day events, the end of the day), tray drops, clicks
// and the all-day row, the scroll position, and the Arabic texts.
#include "plan/screens/time_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "plan/prefs.h"
#include "plan/tasks.h"
#include "support/calendar_screen_fixture.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// 2 March 2026 is a Monday, so kMonday + n is the nth day after it in the week shown: + 3 is
// Thursday the 5th.
const int kMonday = day_from_civil(2026, 3, 2);

// Draws the grid in a real ImGui frame and drives it with queued mouse events. Pixel positions are
// read back from the grid's own cache, so a test fills the store, calls draw() once and then aims
// with at(), header() or all_day_slot(). After a change to the store the next draw() rebuilds the
// item list.
class TimeGrid : public CalendarScreenFixture {
 protected:
  int first_ = kMonday;
  int days_ = 7;
  float height_ = 1350;  // the whole day fits: nothing scrolls
  // The store generation the item cache was last built from; -1 forces a rebuild at the next
  // draw().
  int64_t filled_ = -1;
  std::string source_task_;  // offered as tray work above the grid when set

  void SetUp() override {
    CalendarScreenFixture::SetUp();
    // Larger than the 900 by 1350 window drawn below, so the whole grid lies inside the display
    // and the mouse can reach it.
    ImGui::GetIO().DisplaySize = ImVec2(1000, 1400);
    app_.today = kMonday + 2;  // Wednesday: Monday and Tuesday are past
  }

  // One frame of the grid, with the items of the range as the screen's cache
  // holds them.
  void draw() {
    // The chips refer to st_.agenda_cache by index, so the list has to be rebuilt whenever the
    // store has changed or another first day is shown. days_ is not compared: a test that changes
    // it must also set filled_ to -1.
    if (filled_ != app_.store.generation || st_.cache_first != first_) {
      st_.agenda_cache = cal_agenda(app_.store, first_, first_ + days_ - 1, app_.today, calendar_now_minute());
      st_.cache_generation = app_.store.generation;
      st_.cache_first = first_;
      st_.cache_last = first_ + days_ - 1;
      st_.cache_minute = calendar_now_minute();
      filled_ = app_.store.generation;
    }
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, height_));
    ImGui::Begin("w", nullptr, kFixed);
    if (!source_task_.empty()) {
      // This button sits above the grid and pushes it down. Positions taken from at() stay right
      // as long as a frame with the button has been drawn first.
      ImGui::Button("task", ImVec2(80, 24));
      if (ImGui::BeginDragDropSource()) {
        char payload[96] = {};
        // At most 95 characters go into the 96 zeroed bytes, so the payload ends in a NUL even for
        // an overlong id.
        source_task_.copy(payload, 95);
        ImGui::SetDragDropPayload("VD_TASK", payload, sizeof payload);
        ImGui::EndDragDropSource();
      }
    }
    calendar_time_grid(st_, app_, first_, days_);
    ImGui::End();
    ImGui::Render();
  }
  // The event is queued before the frame because ImGui applies queued input in NewFrame. A test
  // therefore sees the effect of a move as soon as this returns.
  void move(ImVec2 p) {
    ImGui::GetIO().AddMousePosEvent(p.x, p.y);
    draw();
  }
  // Press and release get a frame of their own, so the grid sees the button go down and come up as
  // separate steps.
  void button(bool down) {
    ImGui::GetIO().AddMouseButtonEvent(0, down);
    draw();
  }
  void tap(ImVec2 p) {
    move(p);
    button(true);
    button(false);
  }
  // Presses at `from`, moves to `to` and lets go there.
  void drag(ImVec2 from, ImVec2 to) {
    // The pointer has to rest on the chip for a frame before the press, so that the press lands on
    // an item that is already hovered.
    move(from);
    button(true);
    // A stop halfway, 5 pixels lower than the straight line, so the drag goes through an
    // intermediate frame and moves even when both ends are close together.
    move(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2 + 5));
    move(to);
    button(false);
    // The release may have changed the store; this frame rebuilds the items and draws the grid as
    // it is afterwards.
    draw();
  }

  // Holds the geometry of the last frame drawn, so draw() must have run before this or any of the
  // position helpers below is used.
  const CalendarGridCache& grid() const { return *st_.grid; }
  // At 40 pixels an hour, minute 90 lies 60 pixels below grid_top. Minutes above 1440 give a point
  // below the midnight line, which the end-of-day cases use.
  float y_of(float minute) const { return grid().grid_top + minute * grid().hour_height / 60; }
  // The middle of a day's column at a minute.
  ImVec2 at(int day, float minute) const {
    // Thursday is day 3 of the week, so its middle lies 3.5 column widths right of grid_left. The
    // point is the middle of the whole column: with two lanes side by side it falls on the border
    // between them, so tests that drag keep the chip alone at its time.
    return ImVec2(grid().grid_left + (static_cast<float>(day - first_) + 0.5f) * grid().column_width, y_of(minute));
  }
  ImVec2 header(int day) const { return ImVec2(at(day, 0).x, grid().origin_y + 4); }
  // The middle of the all-day row's slot `row` in the day's column.
  ImVec2 all_day_slot(int day, int row) const {
    // Has to match the row height and header height the grid itself uses. Slot 2 is aimed at 2.5
    // row heights below the two header lines and their 10 pixels.
    const float r = ImGui::GetTextLineHeight() + 6;
    return ImVec2(at(day, 0).x, grid().origin_y + 2 * ImGui::GetTextLineHeight() + 10 + r * (row + 0.5f));
  }
  // The chip of the record on the day: its lane, lanes and effective end.
  const CalendarGridChip* chip(const std::string& id, int day) const {
    // The id alone is not enough: a repeating or multi-day event has one item on each day it
    // touches. The pointer goes into the grid's cache, so use it before the next draw().
    for (const CalendarGridChip& c : grid().chips) {
      const AgendaItem& item = st_.agenda_cache[static_cast<size_t>(c.item)];
      if (item.id == id && item.day == day) return &c;
    }
    return nullptr;
  }

  // Saves an event through event_save and returns the id of its record. A start of -1 makes an
  // all-day event, which is also saved as not busy.
  std::string event(const std::string& title, int day, int start, int end, const std::string& rrule = "",
                    int end_day = kNoDay, const std::string& calendar_id = "") {
    CalendarEvent ev;
    ev.title = title;
    ev.day = day;
    ev.start = start;
    ev.end = end;
    ev.end_day = end_day;
    ev.rrule = rrule;
    ev.calendar_id = calendar_id;
    ev.busy = start >= 0;
    return json_get_string(event_save(app_.store, ev), "id");
  }
  std::string block(int day, int start, int end, const std::string& status = "planned") {
    // The status is written into the json directly, after the block was created, so store_touch
    // has to report the change. The id is copied out first because the reference is not needed
    // beyond that.
    json& b = plan_block_create(app_.store, day, start, end, "", "", true, "study", {});
    b["status"] = status;
    const std::string id = json_get_string(b, "id");
    store_touch(app_.store, "blocks", id);
    return id;
  }
  // Dereferences the lookup without a check, so the record must exist; a test that removes a
  // record must not ask for it afterwards.
  json& record(const char* collection, const std::string& id) { return *store_get(app_.store, collection, id); }
  int num(const char* collection, const std::string& id, const char* key) {
    // A missing field reads as -99, which none of the expected days or minutes equals, so it shows
    // up as a failed comparison.
    return json_get_int(record(collection, id), key, -99);
  }
  // Gives the newest toast, or an empty text when there is none. An older toast can satisfy a
  // later check, so clear the list between two steps that expect the same text.
  std::string last_toast() const { return app_.toasts.items.empty() ? "" : app_.toasts.items.back().text; }
  bool last_toast_is_error() const { return !app_.toasts.items.empty() && app_.toasts.items.back().error; }
};

// ---------------------------------------------------------------------------
// Plain steps

TEST(TimeGridSteps, SnapsToQuarterHoursAndAddsNoEventAfterHalfPastEleven) {
  // Snapping goes to the nearest quarter: 640 / 15 is 42.67, so quarter 43, which is minute 645. A
  // new event starts on a half hour instead, and 1410 (23:30) is the latest it can start. A point
  // above the grid counts as midnight.
  const float top = 100, h = 40;
  // The inverse of what the tested functions do: minute 640 becomes 100 + 640 * 40 / 60, about
  // 526.7 pixels.
  auto y = [&](float minute) { return top + minute * h / 60; };
  struct Case {
    float minute;
    int snapped, new_start;
  };
  for (const Case& c : std::vector<Case>{{640, 645, 630},   // 10:40: the editor opens on 10:30
                                         {1430, 1425, 1410},  // 23:50: 23:30
                                         {1438, 1440, 1410},  // rounds to midnight, still 23:30
                                         {5, 0, 0},
                                         {-30, 0, 0}}) {
    EXPECT_EQ(calendar_grid_snap_minute(y(c.minute), top, h), c.snapped) << c.minute;
    EXPECT_EQ(calendar_grid_new_event_start(y(c.minute), top, h), c.new_start) << c.minute;
  }
}

// In the first case the third item starts at 630, after the first ended at 600, so it takes lane 0
// again. The second item links them into one group, so all three are two lanes wide. An end equal
// to the next start is no overlap. In the third case 700 lies past the group's last end, 660, so
// that item begins a new group with the full width.
TEST(TimeGridSteps, LanesOfOverlappingItems) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> spans;  // sorted as the grid sorts
    std::vector<std::pair<int32_t, int32_t>> lanes;  // (lane, lanes) of each
  };
  for (const Case& c : std::vector<Case>{
           {"chained overlaps share a group", {{540, 600}, {570, 660}, {630, 660}}, {{0, 2}, {1, 2}, {0, 2}}},
           {"touching items are apart", {{540, 600}, {600, 660}}, {{0, 1}, {0, 1}}},
           {"three at once", {{540, 660}, {540, 600}, {550, 570}, {700, 720}}, {{0, 3}, {1, 3}, {2, 3}, {0, 1}}},
           {"none", {}, {}}}) {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const CalendarGridLane& l : calendar_grid_lanes(c.spans)) got.emplace_back(l.lane, l.lanes);
    EXPECT_EQ(got, c.lanes) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(TimeGrid, ChipsSortAndShareLanesOfTheirDay) {
  const int thu = kMonday + 3, fri = kMonday + 4;
  const std::string a = event("A", thu, 540, 600), b = event("B", thu, 570, 660), c = event("C", thu, 630, 660);
  // The shorter one is saved first, so its place in lane 1 comes from the sort by length and not
  // from the order of saving.
  const std::string shorter = event("short", fri, 540, 570), longer = event("long", fri, 540, 660);
  // By their times these two do not overlap: 725 is before 730. They share lanes because the first
  // one's chip reaches to 735.
  const std::string tiny = event("tiny", fri, 720, 725), next = event("next", fri, 730, 780);
  draw();
  struct Want {
    std::string id;
    int day, lane, lanes, end;
  };
  for (const Want& w : std::vector<Want>{{a, thu, 0, 2, 600},
                                         {b, thu, 1, 2, 660},
                                         {c, thu, 0, 2, 660},
                                         {longer, fri, 0, 2, 660},  // the longer of equal starts first
                                         {shorter, fri, 1, 2, 570},
                                         {tiny, fri, 0, 2, 735},  // 5 minutes count as 15
                                         {next, fri, 1, 2, 780}}) {
    const CalendarGridChip* got = chip(w.id, w.day);
    ASSERT_NE(got, nullptr) << record("events", w.id)["title"];
    EXPECT_EQ(std::vector<int>({got->lane, got->lanes, got->end}), std::vector<int>({w.lane, w.lanes, w.end}))
        << record("events", w.id)["title"];
  }
}

TEST_F(TimeGrid, WhatMayBeDragged) {
  put(app_.store, "calendars", "dav", {{"kind", "caldav"}});
  put(app_.store, "calendars", "file", {{"kind", "file"}});
  put(app_.store, "calendars", "sub", {{"kind", "ics"}});
  // Weekdays count from Monday as 0, so 3 puts the class on the Thursday the other items use.
  put(app_.store, "classes", "cls", {{"weekday", 3}, {"start", 480}, {"end", 540}, {"title", "Maths"}});
  const int thu = kMonday + 3;
  struct Case {
    const char* name;
    std::string id;
    bool draggable;
  };
  // The items may overlap freely because the chips are looked up by id and no mouse is used. An
  // event whose calendar record does not exist stays draggable; the ics calendar's event does not.
  const std::vector<Case> cases = {
      {"own event", event("own", thu, 600, 660), true},
      {"CalDAV event", event("dav", thu, 600, 660, "", -1, "dav"), true},
      {"file event", event("file", thu, 600, 660, "", -1, "file"), true},
      {"subscribed event", event("sub", thu, 600, 660, "", -1, "sub"), false},
      {"event of a calendar gone", event("gone", thu, 600, 660, "", -1, "nowhere"), true},
      {"planned block", block(thu, 700, 760), true},
      {"done block", block(thu, 800, 860, "done"), false},
      {"missed block", block(kMonday, 600, 660), true},
      {"class", "cls", false},
  };
  draw();
  for (const Case& c : cases) {
    // Compared as std::string because c.name is a char pointer, and == on two pointers would
    // compare addresses.
    const bool past = c.name == std::string("missed block");
    const CalendarGridChip* got = chip(c.id, past ? kMonday : thu);
    ASSERT_NE(got, nullptr) << c.name;
    EXPECT_EQ(got->draggable, c.draggable) << c.name;
  }
  // An item can outlive its record, for instance in a list built before a deletion. The check
  // looks the record up and answers false when it is gone.
  AgendaItem gone;
  gone.collection = "events";
  gone.id = "deleted";
  EXPECT_FALSE(calendar_grid_can_drag(app_.store, gone));
}

// ---------------------------------------------------------------------------
// Dragging blocks

TEST_F(TimeGrid, DraggingBlocks) {
  // The press keeps its distance from the start: grabbed at 630, a block from 600 hangs 30 minutes
  // above the pointer, so a release at 870 gives 840. A release at 1440 would give 1410-1470,
  // which is pushed back to 1380-1440. A press 2 minutes above the end takes the bottom edge and
  // changes the end alone.
  const int thu = kMonday + 3, fri = kMonday + 4;
  struct Case {
    const char* name;
    int day, start, end;
    const char* status;
    int from_minute, to_day, to_minute;  // pointer: press (at the chip's day) and release
    int day_after, start_after, end_after;
  };
  for (const Case& c : std::vector<Case>{
           {"to another day and time", thu, 600, 660, "planned", 630, fri, 870, fri, 840, 900},
           {"60 minutes to 23:30 lands at 23:00-24:00", thu, 600, 660, "planned", 630, thu, 1440, thu, 1380, 1440},
           {"bottom edge above the start leaves 15 minutes", thu, 600, 660, "planned", 658, thu, 540, thu, 600, 615},
           {"bottom edge past midnight ends at 24:00", thu, 1430, 1435, "planned", 1443, thu, 1460, thu, 1430, 1440},
           {"a done block stays", thu, 600, 660, "done", 630, thu, 870, thu, 600, 660},
           {"a missed block moves", kMonday, 600, 660, "planned", 630, thu, 870, thu, 840, 900},
       }) {
    // The 1430-1435 case is pressed at 1443: the chip is drawn taller than its 5 minutes, so its
    // bottom edge lies below the midnight line.
    const std::string id = block(c.day, c.start, c.end, c.status);
    draw();
    drag(at(c.day, static_cast<float>(c.from_minute)), at(c.to_day, static_cast<float>(c.to_minute)));
    EXPECT_EQ(std::vector<int>({num("blocks", id, "day"), num("blocks", id, "start"), num("blocks", id, "end")}),
              std::vector<int>({c.day_after, c.start_after, c.end_after}))
        << c.name;
    EXPECT_TRUE(st_.drag_id.empty() && !st_.dragging) << c.name;
    // The cases reuse the same Thursday hour. A block left behind would count as taken time and
    // would split the column into lanes, so the next press would miss its chip.
    store_remove(app_.store, "blocks", id);
  }
  // Neither a move that succeeds nor the attempt on the done block says anything.
  EXPECT_TRUE(app_.toasts.items.empty()) << last_toast();
}

TEST_F(TimeGrid, ABlockMovedOrResizedOntoTakenTimeStaysWithTheConflictToast) {
  const int thu = kMonday + 3;
  const std::string id = block(thu, 600, 660);
  event("Lab", thu, 720, 780);
  draw();
  // Grabbed at 630 and released at 750, the block would become 720-780, exactly the time of Lab.
  drag(at(thu, 630), at(thu, 750));
  EXPECT_EQ(num("blocks", id, "start"), 600);
  EXPECT_EQ(last_toast(), "That time is taken: Lab 12:00-13:00");
  EXPECT_TRUE(last_toast_is_error());
  // Both refusals give the same text, so without this the second check would pass on the first
  // toast.
  app_.toasts.items.clear();
  // This press takes the bottom edge, so the block would run from 600 to 750 and reach 30 minutes
  // into Lab.
  drag(at(thu, 658), at(thu, 750));
  EXPECT_EQ(num("blocks", id, "end"), 660);
  EXPECT_EQ(last_toast(), "That time is taken: Lab 12:00-13:00");
}

TEST_F(TimeGrid, ABlockDeletedWhileDraggedLeavesNoDragBehind) {
  const int thu = kMonday + 3;
  const std::string id = block(thu, 600, 660);
  draw();
  move(at(thu, 630));
  button(true);
  move(at(thu, 750));
  ASSERT_TRUE(st_.dragging);
  // Removed while the button is still down. The next frame rebuilds the items without the block,
  // so the drag has to end although no chip is left to receive the release.
  store_remove(app_.store, "blocks", id);
  move(at(thu, 760));
  button(false);
  EXPECT_TRUE(st_.drag_id.empty());
  EXPECT_FALSE(st_.dragging);
}

// ---------------------------------------------------------------------------
// Dragging events

TEST_F(TimeGrid, DraggingOneOccurrenceOfAWeeklyEventMovesThatOneOnly) {
  const int thu = kMonday + 3, sat = kMonday + 5;
  // The series starts two weeks earlier, so the Thursday shown is its third occurrence and not the
  // day in the record.
  const std::string id = event("Seminar", thu - 14, 600, 660, "FREQ=WEEKLY");
  draw();
  drag(at(thu, 630), at(sat, 870));

  // The series keeps its first day and times; the dragged day is taken out as an exdate. Expanding
  // from a week before to a week after therefore gives those two days without the one between.
  const CalendarEvent series = event_from_json(record("events", id));
  EXPECT_EQ(series.exdates, std::vector<int>{thu});
  EXPECT_EQ(std::vector<int>({series.day, series.start, series.end}), std::vector<int>({thu - 14, 600, 660}));
  EXPECT_EQ(event_expand_days(series.rrule, series.day, thu - 7, thu + 7, series.exdates),
            std::vector<int>({thu - 7, thu + 7}));
  std::vector<CalendarEvent> others;
  // The moved occurrence is a record of its own with a new id, found as the event that is not the
  // series.
  for (const json* r : store_list(app_.store, "events")) {
    if (json_get_string(*r, "id") != id) others.push_back(event_from_json(*r));
  }
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].title, "Seminar");
  EXPECT_EQ(std::vector<int>({others[0].day, others[0].start, others[0].end, others[0].end_day}),
            std::vector<int>({sat, 840, 900, kNoDay}));
  // Without rule, exdates and uid the copy is a one-time event that no longer depends on the
  // series.
  EXPECT_TRUE(others[0].rrule.empty() && others[0].exdates.empty() && others[0].uid.empty());
  EXPECT_EQ(last_toast(), "Moved this one only - the others stay where they are.");
  EXPECT_FALSE(last_toast_is_error());
}

// A multi-day event moves by the distance from its real start. One from Tuesday 1320 to Wednesday
// 120 lasts 240 minutes; pressed on Wednesday at 60, it is held 180 minutes after its start.
// Released at 600 it runs 420-660 on Wednesday and no longer needs an end_day. In the weekly case
// the press is on Tuesday, but the exdate is Monday, the day the occurrence starts. The 5-minute
// event goes from 838 to the quarter at 840.
TEST_F(TimeGrid, DraggingEvents) {
  const int mon = kMonday, tue = kMonday + 1, wed = kMonday + 2, thu = kMonday + 3, fri = kMonday + 4;
  constexpr int N = kNoDay;
  struct Case {
    const char* name;
    int day, start, end, end_day;
    const char* rrule;
    int from_day, from_minute, to_day, to_minute;
    // The record afterwards, or with a rule the moved copy: day, start, end, end_day.
    std::vector<int> after;
    std::vector<int> exdates;
  };
  for (const Case& c : std::vector<Case>{
           {"a one-time event moves", thu, 600, 660, N, "", thu, 630, fri, 870, {fri, 840, 900, N}, {}},
           {"a 5-minute event keeps its length", thu, 600, 605, N, "", thu, 602, thu, 840, {thu, 840, 845, N}, {}},
           {"the bottom edge sets the end", thu, 600, 660, N, "", thu, 658, thu, 720, {thu, 600, 720, N}, {}},
           {"a multi-day event dragged onto one day", tue, 1320, 120, wed, "", wed, 60, wed, 600, {wed, 420, 660, N}, {}},
           {"a multi-day event moves by the dragged day's offset", tue, 1320, 120, thu, "", wed, 600, fri, 600,
            {thu, 1320, 120, kMonday + 5}, {}},
           {"a multi-day event's last day resized keeps its days", tue, 1320, 120, thu, "", thu, 118, thu, 240,
            {tue, 1320, 240, thu}, {}},
           {"one occurrence of a repeating multi-day event", mon - 7, 1200, 600, tue - 7, "FREQ=WEEKLY", tue, 300,
            thu, 300, {wed, 1200, 600, thu}, {mon}},
       }) {
    app_.store = Store();
    // A new store may count its generations from the same number again, so comparing generations
    // could keep the previous case's items.
    filled_ = -1;
    const std::string id = event(c.name, c.day, c.start, c.end, c.rrule, c.end_day);
    draw();
    drag(at(c.from_day, static_cast<float>(c.from_minute)), at(c.to_day, static_cast<float>(c.to_minute)));
    CalendarEvent got = event_from_json(record("events", id));
    // The rule is a char pointer; this asks whether its text is non-empty. With a rule the
    // original record is checked first, and then got is replaced by the moved copy, found as
    // whichever of the two records has another id.
    if (*c.rrule) {
      EXPECT_EQ(got.exdates, c.exdates) << c.name;
      EXPECT_EQ(got.day, c.day) << c.name;
      const std::vector<json*> all = store_list(app_.store, "events");
      ASSERT_EQ(all.size(), 2u) << c.name;
      got = event_from_json(*all[json_get_string(*all[0], "id") == id ? 1 : 0]);
    }
    EXPECT_EQ(std::vector<int>({got.day, got.start, got.end, got.end_day}), c.after) << c.name;
    // An event that ends on its own day stores null as end_day, not the number of kNoDay.
    if (!*c.rrule && got.end_day == N) EXPECT_TRUE(record("events", id)["end_day"].is_null()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Clicks, the all-day row and the headers

TEST_F(TimeGrid, ClicksSelectItemsAndOpenDays) {
  const int thu = kMonday + 3;
  put(app_.store, "classes", "cls", {{"weekday", 3}, {"start", 480}, {"end", 540}, {"title", "Maths"}});
  const std::string id = block(thu, 600, 660);
  draw();
  // Press and release on the same spot select the block; the check on its start makes sure the
  // click did not count as a move.
  tap(at(thu, 630));
  EXPECT_TRUE(st_.has_selected);
  EXPECT_EQ(st_.selected.id, id);
  EXPECT_EQ(num("blocks", id, "start"), 600);

  // A class cannot be dragged but can still be selected.
  tap(at(thu, 500));
  EXPECT_EQ(st_.selected.id, "cls");

  tap(header(kMonday + 5));
  EXPECT_EQ(st_.view, 0);
  EXPECT_EQ(st_.anchor, kMonday + 5);
}

TEST_F(TimeGrid, AllDayRowShowsFourRowsAtMost) {
  const int thu = kMonday + 3, fri = kMonday + 4;
  std::vector<std::string> thursday, friday;
  // Six items do not fit the four slots, so Thursday shows three and a line for the other 6 - 3 =
  // 3. Friday's four fit exactly and need no such line.
  for (int i = 0; i < 6; ++i) thursday.push_back(event("thu " + std::to_string(i), thu, -1, -1));
  for (int i = 0; i < 4; ++i) friday.push_back(event("fri " + std::to_string(i), fri, -1, -1));
  draw();
  // Counts the items of the fullest day, not the rows that are drawn.
  EXPECT_EQ(grid().all_day_most, 6u);

  // all_day holds indexes into the item cache for each column, so the expected title follows the
  // grid's own order instead of the order of saving.
  auto title_at = [&](int day, size_t row) {
    return st_.agenda_cache[static_cast<size_t>(grid().all_day[static_cast<size_t>(day - first_)][row])].title;
  };
  tap(all_day_slot(thu, 2));
  ASSERT_TRUE(st_.has_selected);
  EXPECT_EQ(st_.selected.title, title_at(thu, 2));
  // The same slot that holds Thursday's "more" line is an ordinary item here, and selecting it
  // leaves the view as it was.
  tap(all_day_slot(fri, 3));
  EXPECT_EQ(st_.selected.title, title_at(fri, 3));
  EXPECT_EQ(st_.view, 1);
  tap(all_day_slot(thu, 3));  // "+3 more"
  EXPECT_EQ(st_.view, 0);
  EXPECT_EQ(st_.anchor, thu);
}

// ---------------------------------------------------------------------------
// Tray drops

TEST_F(TimeGrid, TrayWorkIsPlannedWhereItIsDropped) {
  PlanPrefs prefs = plan_prefs_load(app_.store);
  prefs.max_block = 90;
  plan_prefs_save(app_.store, prefs);
  TaskDraft long_one;
  long_one.title = "Essay";
  long_one.minutes = 200;
  const std::string essay = json_get_string(task_create(app_.store, long_one), "id");
  TaskDraft short_one;
  short_one.title = "Email";
  short_one.minutes = 10;
  const std::string email = json_get_string(task_create(app_.store, short_one), "id");
  // The 200 minutes are cut to the preferred maximum of 90, and the 10 are raised to 15. A task
  // that is not in the store counts as 60.
  EXPECT_EQ(calendar_grid_drop_minutes(app_.store, essay, prefs), 90);
  EXPECT_EQ(calendar_grid_drop_minutes(app_.store, email, prefs), 15);
  EXPECT_EQ(calendar_grid_drop_minutes(app_.store, "gone", prefs), 60);

  const int thu = kMonday + 3;
  source_task_ = essay;
  // Has to come before at() is used, since the task button now shifts the grid down.
  draw();
  move(ImVec2(40, 20));
  button(true);
  // The first move takes the drag out of the button, the second brings it to the drop point. The
  // block starts where the pointer is: 540, plus the 90 minutes of the task, is 630.
  move(at(thu, 520));
  move(at(thu, 540));
  button(false);
  draw();
  const std::vector<json*> blocks = plan_blocks_on_day(app_.store, thu);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(json_get_string(*blocks[0], "task_id"), essay);
  EXPECT_EQ(std::vector<int>({num("blocks", json_get_string(*blocks[0], "id"), "start"),
                              num("blocks", json_get_string(*blocks[0], "id"), "end")}),
            std::vector<int>({540, 630}));
  EXPECT_EQ(last_toast(), "On the calendar: Thu 5 Mar 09:00-10:30");
  EXPECT_FALSE(last_toast_is_error());

  source_task_ = email;  // onto the block just made
  move(ImVec2(40, 20));
  button(true);
  // Released at 600, inside the 540-630 block, the 15 minutes find no room, so the count of blocks
  // must stay at one.
  move(at(thu, 580));
  move(at(thu, 600));
  button(false);
  EXPECT_EQ(plan_blocks_on_day(app_.store, thu).size(), 1u);
  EXPECT_EQ(last_toast().rfind("That time is taken: ", 0), 0u) << last_toast();
  EXPECT_TRUE(last_toast_is_error());
}

// ---------------------------------------------------------------------------
// Scrolling

ImGuiWindow* hours_window() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string(w->Name).find("/hours_") != std::string::npos) return w;
  }
  return nullptr;
}

TEST_F(TimeGrid, OpensHalfAnHourAboveTheDayAndKeepsTheStudentsScroll) {
  height_ = 600;
  event("early", kMonday + 3, 360, 420);  // 06:00, before the study window's 08:00
  draw();
  // A scroll position set in one frame shows in the next one, so each change here is followed by
  // two frames.
  draw();
  ImGuiWindow* hours = hours_window();
  ASSERT_NE(hours, nullptr);
  const float h = grid().hour_height;
  // The event at 360 is 6 hours down, and half an hour less is 5.5 hour heights.
  EXPECT_NEAR(hours->Scroll.y, 5.5f * h, 1);  // whole pixels
  ImGui::SetScrollY(hours, 2 * h);
  draw();
  draw();
  EXPECT_NEAR(hours->Scroll.y, 2 * h, 1);
  // draw() sees another first day and rebuilds the items. The new range starts from its own
  // position, 8 - 0.5 = 7.5 hours, instead of keeping the 2 hours scrolled to before.
  first_ += 7;  // a week without items: the study window's start
  draw();
  draw();
  EXPECT_NEAR(hours->Scroll.y, 7.5f * h, 1);
}

// ---------------------------------------------------------------------------
// Arabic

TEST_F(TimeGrid, EveryTextHasAnArabicEntry) {
  const int thu = kMonday + 3;
  put(app_.store, "calendars", "dav", {{"kind", "caldav"}, {"name", "Uni"}});
  const std::string ev = event("Talk", thu, 600, 720, "", -1, "dav");
  record("events", ev)["location"] = "Hall";
  store_touch(app_.store, "events", ev);
  block(thu, 800, 900, "done");
  block(thu, 900, 960, "skipped");
  block(kMonday, 600, 700);  // missed
  for (int i = 0; i < 6; ++i) event("Trip", thu, -1, -1);
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  // From here on frames are drawn with the pointer on a header, an all-day item, an event and a
  // missed block, so that the texts that appear on hovering are looked up too.
  draw();
  move(header(thu));
  draw();
  move(all_day_slot(thu, 0));
  draw();
  move(at(thu, 650));
  draw();
  move(at(kMonday, 650));
  draw();
  // The pointer is on the missed 600-700 block at 650. Moved to 850 it would cover 800-900,
  // exactly the done block, which brings up the text for taken time while dragging.
  button(true);
  move(at(thu, 850));  // over the done block: "taken"
  draw();
  button(false);
  // These are the titles, names and places entered above, alone or joined with times, and a window
  // name. They have no translation, so they are left out of the misses.
  const Strings kept = {"Debug", "Talk", "Hall", "Uni", "Trip", "10:00-12:00  Hall", "10:00  Hall"};
  EXPECT_EQ(tr_misses_except(kept), Strings{});
}

}  // namespace
