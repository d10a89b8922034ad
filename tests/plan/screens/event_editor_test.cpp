// The "Event" popup: the rule its choices write and read back, what it
// accepts, Add, Save and Delete on the Store, events of subscribed calendars,
// and its Arabic texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "support/calendar_screen_fixture.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

// A Wednesday, weekday 2 when Monday counts as 0. The expected BYDAY values and the class records
// further down depend on it, so another date here means changing those too.
const int kWednesday = day_from_civil(2027, 1, 6);
const int kMonday = day_from_civil(2027, 1, 4);

// Each test drives the editor state kept in st_ directly and checks the records in app_.store. The
// popup itself is drawn only by draw(), press() and popup_open().
class EventEditor : public CalendarScreenFixture {
 protected:
  EventEditorState& ed() { return st_.editor; }
  json* event(const std::string& id) { return store_get(app_.store, "events", id); }
  // Stores an event and returns the id put_record gave it. The title is always "Clinic",
  // overwriting one passed in, while the day is kMonday unless the fields name another. Tests on
  // stored rules rely on that Monday.
  std::string stored_event(json fields) {
    fields["title"] = "Clinic";
    fields["day"] = fields.value("day", kMonday);
    return json_get_string(put_record("events", fields), "id", "");
  }
  void draw() {
    frame([&] { cal_event_editor(st_, app_); }, 880);
  }
  // The label is looked up inside the "Event" popup, so the popup has to be open already: call
  // draw() or popup_open() after cal_editor_new or cal_editor_edit, before the first press.
  void press(const char* label) {
    press_in("Event", label, [&] { draw(); });
  }
  // Asks inside the frame, after the editor has drawn, because ImGui resolves a popup's name
  // against the window being built. This is not a pure query: the frame it draws also acts on a
  // pending open_request.
  bool popup_open() {
    bool open = false;
    frame([&] {
      cal_event_editor(st_, app_);
      open = ImGui::IsPopupOpen("Event");
    });
    return open;
  }
};

TEST_F(EventEditor, EachRepeatChoiceWritesItsRule) {
  // Guards the expected BYDAY=WE below: if weekday numbering changed, this fails first and shows
  // the reason.
  ASSERT_EQ(day_weekday(kWednesday), 2);
  const int jan31 = day_from_civil(2027, 1, 31);
  struct Case {
    int choice;
    int day;
    int until;
    const char* custom;
    const char* rule;
  };
  // An until of -1 means none. Choices 0 and 7 ignore the until day: with jan31 set, the first
  // still gives an empty rule and the last gives only its trimmed custom text. Weekly rules take
  // BYDAY from the event's day, so kWednesday + 2 gives FR. Only the first entry names Case, which
  // is enough to give the braced list its type.
  for (const Case& c : {Case{0, kWednesday, jan31, "", ""},
                        {1, kWednesday, -1, "", "FREQ=DAILY"},
                        {1, kWednesday, jan31, "", "FREQ=DAILY;UNTIL=20270131"},
                        {2, kWednesday, -1, "", "FREQ=WEEKLY;BYDAY=WE"},
                        {2, kWednesday + 2, -1, "", "FREQ=WEEKLY;BYDAY=FR"},
                        {3, kMonday, -1, "", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO"},
                        {4, kWednesday, jan31, "", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20270131"},
                        {5, kWednesday, -1, "", "FREQ=MONTHLY"},
                        {6, kWednesday, -1, "", "FREQ=YEARLY"},
                        {7, kWednesday, jan31, "  FREQ=DAILY;COUNT=5 ", "FREQ=DAILY;COUNT=5"}}) {
    cal_editor_new(st_, app_, c.day, -1, -1);
    ed().repeat_choice = c.choice;
    ed().until_day = c.until;
    ed().custom_rule = c.custom;
    EXPECT_EQ(cal_editor_rule_text(ed()), c.rule) << c.choice;
  }
}

// The reverse of the test above: a stored rule is matched to a preset, or falls to choice 7 with
// its text untouched. custom_rule stays empty for presets.
TEST_F(EventEditor, StoredRulesOpenOnTheirChoice) {
  struct Case {
    const char* stored;
    int choice;
    int until;  // -1 none
    const char* custom;
  };
  const int jan31 = day_from_civil(2027, 1, 31);
  // The events lie on kMonday, so BYDAY=MO opens as choice 2 while BYDAY=TU becomes custom. The
  // order of the parts doesn't matter, as UNTIL before BYDAY shows, but lower case or an "RRULE:"
  // prefix makes the rule custom.
  for (const Case& c : {Case{"", 0, -1, ""},
                        {"FREQ=DAILY;UNTIL=20270131", 1, jan31, ""},
                        {"FREQ=DAILY;UNTIL=20270131T235959Z", 1, jan31, ""},  // the time is dropped
                        {"FREQ=WEEKLY;UNTIL=20270131;BYDAY=MO", 2, jan31, ""},
                        {"FREQ=DAILY;UNTIL=18990101", 1, -1, ""},           // no date: no until day
                        // Before 1970 the until field can't hold it: kept as typed.
                        {"FREQ=DAILY;UNTIL=19691231", 7, -1, "FREQ=DAILY;UNTIL=19691231"},
                        {"FREQ=DAILY;UNTIL=2027", 1, -1, ""},               // too short
                        {"FREQ=WEEKLY;BYDAY=MO", 2, -1, ""},
                        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO", 3, -1, ""},
                        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", 4, -1, ""},
                        {"FREQ=MONTHLY", 5, -1, ""},
                        {"FREQ=YEARLY", 6, -1, ""},
                        // Another weekday than the event's stays as stored.
                        {"FREQ=WEEKLY;BYDAY=TU", 7, -1, "FREQ=WEEKLY;BYDAY=TU"},
                        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;UNTIL=20270131", 7, -1,
                         "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;UNTIL=20270131"},
                        {"FREQ=DAILY;COUNT=5", 7, -1, "FREQ=DAILY;COUNT=5"},
                        {"RRULE:FREQ=DAILY", 7, -1, "RRULE:FREQ=DAILY"},
                        {"freq=daily", 7, -1, "freq=daily"}}) {
    const std::string id = stored_event({{"rrule", c.stored}, {"start", 600}, {"end", 660}});
    cal_editor_edit(st_, app_, id);
    EXPECT_TRUE(ed().open_request) << c.stored;
    EXPECT_EQ(ed().editing_id, id);
    EXPECT_EQ(ed().repeat_choice, c.choice) << c.stored;
    EXPECT_EQ(ed().until_day, c.until) << c.stored;
    EXPECT_EQ(ed().custom_rule, c.custom) << c.stored;
  }
}

// Saving only a changed title keeps the stored rule text as it was; a changed
// choice, day or until day writes the rule afresh.
TEST_F(EventEditor, SavingRewritesTheRuleOnlyWhenItsChoicesChanged) {
  struct Case {
    const char* stored;
    // Not -1, since that is a real value here: it clears the until day, as in the
    // FREQ=DAILY;UNTIL=20270131 case, which is saved as plain FREQ=DAILY.
    int new_until;  // -2: leave it
    int new_day;    // -1: leave it
    const char* saved;
  };
  const int feb28 = day_from_civil(2027, 2, 28);
  // The first three rules would read differently if written afresh, so they show that the text is
  // kept. In the fourth, the new until day rebuilds the rule and the T235959Z part goes. In the
  // last, choice 2 stays but the day moves from Monday to Wednesday, turning MO into WE.
  for (const Case& c : {Case{"FREQ=WEEKLY;BYDAY=TU", -2, -1, "FREQ=WEEKLY;BYDAY=TU"},
                        {"FREQ=DAILY;UNTIL=20270131T235959Z", -2, -1, "FREQ=DAILY;UNTIL=20270131T235959Z"},
                        {"RRULE:FREQ=WEEKLY;BYDAY=MO", -2, -1, "RRULE:FREQ=WEEKLY;BYDAY=MO"},
                        {"FREQ=DAILY;UNTIL=20270131T235959Z", feb28, -1, "FREQ=DAILY;UNTIL=20270228"},
                        {"FREQ=DAILY;UNTIL=20270131", -1, -1, "FREQ=DAILY"},
                        {"FREQ=WEEKLY;BYDAY=MO", -2, kWednesday, "FREQ=WEEKLY;BYDAY=WE"}}) {
    const std::string id =
        stored_event({{"rrule", c.stored}, {"start", 600}, {"end", 660}, {"caldav_href", "/cal/1.ics"}});
    cal_editor_edit(st_, app_, id);
    ed().edited.title = "Clinic shift";
    if (c.new_until != -2) ed().until_day = c.new_until;
    if (c.new_day >= 0) ed().edited.day = c.new_day;
    cal_editor_save(st_, app_);
    const json& saved = *event(id);
    EXPECT_EQ(json_get_string(saved, "rrule", ""), c.saved) << c.stored;
    EXPECT_EQ(json_get_string(saved, "title", ""), "Clinic shift");
    EXPECT_EQ(json_get_string(saved, "caldav_href", ""), "/cal/1.ics");  // other keys are kept
  }
  // Checked once after the loop, so it covers all six saves: changing an existing event gives no
  // message.
  EXPECT_EQ(take_toasts(), Strings{});
}

TEST_F(EventEditor, WhatItAccepts) {
  struct Case {
    const char* title;
    bool all_day;
    int start, end;
    int choice;
    const char* custom;
    // 1000 stands for none because -1 is needed as an offset, meaning the day before the event.
    int until;  // relative to the event's day; 1000 none
    bool ok;
  };
  // Times must run forward unless the event is all-day. An empty custom rule is accepted, but
  // FREQ=HOURLY is not. A preset may end on the event's own day (offset 0) but not the day before
  // (offset -1).
  for (const Case& c : {Case{"Dentist", false, 600, 660, 0, "", 1000, true},
                        {"   ", false, 600, 660, 0, "", 1000, false},
                        {"Dentist", false, 660, 600, 0, "", 1000, false},
                        {"Dentist", false, -1, 600, 0, "", 1000, false},
                        {"Dentist", true, 660, 600, 0, "", 1000, true},  // hidden times don't count
                        {"Dentist", false, 600, 660, 7, "", 1000, true},
                        {"Dentist", false, 600, 660, 7, "FREQ=HOURLY", 1000, false},
                        {"Dentist", false, 600, 660, 1, "", -1, false},
                        {"Dentist", false, 600, 660, 1, "", 0, true},
                        {"Dentist", false, 600, 660, 7, "FREQ=DAILY", -1, true}}) {  // until belongs to presets
    cal_editor_new(st_, app_, kWednesday, c.start, c.end);
    ed().edited.title = c.title;
    // Set apart from the times, so an all-day event can still hold 660 to 600 in its hidden
    // fields.
    ed().all_day = c.all_day;
    ed().edited.start = c.start;
    ed().edited.end = c.end;
    ed().repeat_choice = c.choice;
    ed().custom_rule = c.custom;
    ed().until_day = c.until == 1000 ? -1 : kWednesday + c.until;
    EXPECT_EQ(cal_editor_acceptable(ed()), c.ok) << c.title << " " << c.start << "-" << c.end << " " << c.custom;
  }
}

TEST_F(EventEditor, ChoosingAKindAdjustsThePriority) {
  struct Case {
    int priority;
    int kind;  // index into event_kinds()
    int after;
  };
  // A kind can only lower the number: kind 1 takes priority 4 to 2 but leaves 1 alone. Kind 0
  // changes nothing, whether the priority is 4 or 2.
  for (const Case& c : {Case{3, 3, 1}, {4, 1, 2}, {3, 2, 2}, {1, 1, 1}, {4, 0, 4}, {2, 0, 2}}) {
    cal_editor_new(st_, app_, kWednesday, -1, -1);
    // Set after cal_editor_new, so the case doesn't depend on the priority a new event starts
    // with.
    ed().edited.priority = c.priority;
    cal_editor_choose_kind(ed(), c.kind);
    EXPECT_EQ(ed().edited.kind, event_kinds()[static_cast<size_t>(c.kind)]);
    EXPECT_EQ(ed().edited.priority, c.after) << c.priority << " " << c.kind;
  }
}

TEST_F(EventEditor, AddingStoresTheEventAndTellsOfOverlaps) {
  // An all-day event: -1 times and not busy, whatever the hidden fields hold.
  cal_editor_new(st_, app_, kWednesday, -1, -1);
  EXPECT_TRUE(ed().all_day);
  // Without times the editor still fills in 540 and 600, hidden while all_day is on. The save must
  // write -1 instead of these.
  EXPECT_EQ(ed().edited.start, 540);
  EXPECT_EQ(ed().edited.end, 600);
  ed().edited.title = "  Open day ";
  ed().edited.busy = true;
  cal_editor_save(st_, app_);
  std::vector<json*> events = store_list(app_.store, "events");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json_get_string(*events[0], "title", ""), "Open day");
  // The fallback 0 differs from the expected -1, so a missing key fails too. The busy check below
  // uses true for the same reason.
  EXPECT_EQ(json_get_int(*events[0], "start", 0), -1);
  EXPECT_EQ(json_get_int(*events[0], "end", 0), -1);
  EXPECT_FALSE(json_get_bool(*events[0], "busy", true));
  EXPECT_EQ(take_toasts(), Strings{"Added: Open day"});

  // Timed and busy over two classes and an event of the same title.
  put_record("classes", {{"weekday", 2}, {"start", 600}, {"end", 690}, {"title", "Anatomy"}});
  put_record("classes", {{"weekday", 2}, {"start", 650}, {"end", 720}, {"title", "Histology"}});
  put_record("events", {{"title", "Lab"}, {"day", kWednesday}, {"start", 600}, {"end", 615}});
  struct Case {
    int start, end;
    const char* toast;
  };
  // 620-700 meets Anatomy (600-690) and Histology (650-720), so 2. 540-620 meets Anatomy, and also
  // the stored Lab at 600-615, which isn't counted because it shares the title, so 1. 720-780 only
  // touches Histology's end, which is no overlap. The all-day "Open day" doesn't count either.
  for (const Case& c : {Case{620, 700, "error: It overlaps 2 other things that day."},
                        {540, 620, "error: It overlaps 1 other thing that day."},
                        {720, 780, nullptr}}) {
    app_.toasts.items.clear();
    cal_editor_new(st_, app_, kWednesday, c.start, c.end);
    ed().edited.title = "Lab";
    cal_editor_save(st_, app_);
    Strings expected{"Added: Lab"};
    if (c.toast) expected.push_back(c.toast);
    EXPECT_EQ(take_toasts(), expected) << c.start;
  }
}

TEST_F(EventEditor, SaveOfAGoneEventAndDelete) {
  const std::string id = stored_event({{"start", 600}, {"end", 660}});
  cal_editor_edit(st_, app_, id);
  // The event vanishes while its editor is open. Saving must not bring it back.
  store_remove(app_.store, "events", id);
  cal_editor_save(st_, app_);
  EXPECT_EQ(event(id), nullptr);
  EXPECT_EQ(store_count(app_.store, "events"), 0);

  // The earlier edit may have left open_request set, so a fresh state is needed for the check
  // below to say anything about the missing id.
  st_.editor = EventEditorState{};
  cal_editor_edit(st_, app_, "missing");
  EXPECT_FALSE(ed().open_request);

  const std::string series = stored_event({{"rrule", "FREQ=DAILY"}});
  st_.has_selected = true;
  cal_editor_edit(st_, app_, series);
  cal_editor_delete(st_, app_);
  EXPECT_EQ(event(series), nullptr);
  // Deleting also drops the selection, which would otherwise refer to an event that no longer
  // exists.
  EXPECT_FALSE(st_.has_selected);
}

// Events of a subscribed calendar come back at every sync: they are shown,
// never saved or deleted here. Other calendars' events are the student's.
TEST_F(EventEditor, EventsOfSubscribedCalendarsAreReadOnly) {
  put_record("calendars", {{"id", "sub"}, {"kind", "ics"}, {"name", "Holidays"}});
  put_record("calendars", {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}});
  put_record("calendars", {{"id", "imp"}, {"kind", "file"}, {"name", "Imported"}});
  struct Case {
    const char* calendar;
    bool read_only;
  };
  // The calendar's kind decides: only "ics" is read-only. An event with no calendar, or whose
  // calendar_id matches no record, can be edited.
  for (const Case& c : {Case{"sub", true}, {"dav", false}, {"imp", false}, {"", false}, {"gone", false}}) {
    const std::string id = stored_event({{"calendar_id", c.calendar}});
    cal_editor_edit(st_, app_, id);
    EXPECT_EQ(ed().read_only, c.read_only) << c.calendar;
    ed().edited.title = "Changed";
    st_.has_selected = true;
    cal_editor_save(st_, app_);
    cal_editor_delete(st_, app_);
    // Save and delete both ran, so an editable event is gone by now and a read-only one is still
    // there with its old title and the selection kept.
    EXPECT_EQ(event(id) != nullptr, c.read_only) << c.calendar;
    if (c.read_only) {
      EXPECT_EQ(json_get_string(*event(id), "title", ""), "Clinic");
      EXPECT_TRUE(st_.has_selected);
    }
  }
}

// Through the popup: "Every week" on a Wednesday, then Add; Cancel changes
// nothing; Delete removes the series.
TEST_F(EventEditor, ThePopupAddsCancelsAndDeletes) {
  cal_editor_new(st_, app_, kWednesday, 600, 660);
  // This frame opens the popup and uses up the request, which is why open_request is false on the
  // next line.
  EXPECT_TRUE(popup_open());
  EXPECT_FALSE(ed().open_request);
  ed().edited.title = "Study group";
  ed().repeat_choice = 2;
  press("Add");
  EXPECT_FALSE(popup_open());
  std::vector<json*> events = store_list(app_.store, "events");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json_get_string(*events[0], "rrule", ""), "FREQ=WEEKLY;BYDAY=WE");
  EXPECT_EQ(json_get_int(*events[0], "start", 0), 600);
  EXPECT_TRUE(json_get_bool(*events[0], "busy", false));
  const std::string id = json_get_string(*events[0], "id", "");

  // A disabled Add does nothing.
  cal_editor_new(st_, app_, kWednesday, 600, 660);
  draw();
  press("Add");
  EXPECT_TRUE(popup_open());
  press("Cancel");
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(store_count(app_.store, "events"), 1);

  cal_editor_edit(st_, app_, id);
  draw();
  // Typed into the editor's own copy: Cancel leaves the stored title as "Study group".
  ed().edited.title = "Renamed";
  press("Cancel");
  EXPECT_EQ(json_get_string(*event(id), "title", ""), "Study group");
  cal_editor_edit(st_, app_, id);
  draw();
  press("Delete");
  EXPECT_EQ(event(id), nullptr);
  EXPECT_FALSE(popup_open());
}

TEST_F(EventEditor, EveryTextHasAnArabicEntry) {
  put_record("calendars", {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}});
  put_record("calendars", {{"id", "sub"}, {"kind", "ics"}, {"name", "Holidays"}});
  put_record("subjects", {{"id", "bio"}, {"name", "Biology"}});
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  struct Case {
    int choice;
    const char* custom;
    int start, end;
  };
  // Each case brings up different texts: a weekly event ending before it starts, a custom rule
  // that isn't accepted, and a monthly all-day event. The until day before the event adds its own
  // problem for the presets.
  for (const Case& c : {Case{2, "", 600, 540}, {7, "FREQ=HOURLY", 600, 660}, {5, "", -1, -1}}) {
    cal_editor_new(st_, app_, kWednesday, c.start, c.end);
    ed().repeat_choice = c.choice;
    ed().custom_rule = c.custom;
    ed().until_day = kWednesday - 1;
    draw();
    // The first frame opens the popup, the second draws it already open, so texts from both are
    // looked up.
    draw();
    // Buttons are still found by their English label while the language is Arabic.
    press("Cancel");
  }
  // No preset writes INTERVAL=3, so this opens as a custom rule, and its "ics" calendar makes it
  // read-only: a state the loop above doesn't reach.
  const std::string id = stored_event({{"rrule", "FREQ=WEEKLY;INTERVAL=3"}, {"calendar_id", "sub"}});
  cal_editor_edit(st_, app_, id);
  draw();
  draw();
  // Clinic, Holidays and Biology come from the records stored here, not from the program's own
  // texts, so they need no Arabic entry.
  EXPECT_EQ(arabic_misses_except("Debug|Clinic|Holidays|Biology"), Strings{});
}

}  // namespace
