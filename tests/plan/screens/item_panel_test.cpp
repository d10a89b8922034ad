// The "Calendar item" panel: the block's length and logged minutes, moving a
// block to a free time, the actions by kind of item, opening related links,
// the attach form, and its Arabic texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/day_text.h"
#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_screen.h"
#include "support/calendar_screen_fixture.h"
#include "ui/charts.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the panel both by calling its functions and by pressing buttons in drawn frames, against a
// store holding one course and one task. select puts an item into st_, draw renders the panel for
// it, and press clicks a button by its label while drawing again. Results are read back from the
// store, from the toasts and from two recording lists. The platform and hand-off callbacks are
// replaced by recorders, so a test sees what would have been opened or started without leaving the
// process.
class ItemPanel : public CalendarScreenFixture {
 protected:
  Strings opened_;    // what the system was asked to open
  Strings handoffs_;  // "review <deck>", "quiz <bank>", "note <id>"

  void SetUp() override {
    CalendarScreenFixture::SetUp();
    // cal_links_form() takes no state argument and keeps its values between calls, so it is reset
    // here; otherwise a kind or label left by one test would show up in the next.
    cal_links_form() = CalLinksForm{};
    // Returning true tells the caller that the open succeeded, so the error toasts expected in
    // OpeningRelatedItems come from the checks made before this call.
    app_.platform.open_external = [this](const std::string& text) {
      opened_.push_back(text);
      return true;
    };
    // An empty deck is recorded as "review " with the trailing space, which is what the card
    // review test expects.
    app_.handoffs.start_review = [this](App&, std::string_view deck) { handoffs_.push_back("review " + std::string(deck)); };
    app_.handoffs.open_quiz = [this](App&, std::string_view bank) { handoffs_.push_back("quiz " + std::string(bank)); };
    app_.handoffs.open_note = [this](App&, std::string_view note) { handoffs_.push_back("note " + std::string(note)); };
    // The slashes are written even when a part is empty, so an event of 60 minutes without course,
    // task and block reads "focus ///60".
    app_.handoffs.focus_start_for_block = [this](App&, const std::string& course, const std::string& task,
                                                 const std::string& block, int minutes) {
      handoffs_.push_back("focus " + course + "/" + task + "/" + block + "/" + std::to_string(minutes));
    };
    put_record("subjects", {{"id", "bio"}, {"name", "Biology"}});
    put_record("tasks", {{"id", "t1"}, {"title", "Essay"}, {"subject_id", "bio"}, {"minutes", 120}});
  }
  // Times are minutes of the day, so 600 is 10:00. Each block belongs to task t1 and course bio
  // whatever its kind, and starts as planned with no minutes done.
  json block(const std::string& id, int day, int start, int end, const char* kind = "study") {
    return put_record("blocks", {{"id", id}, {"day", day}, {"start", start}, {"end", end}, {"kind", kind}, {"task_id", "t1"},
                      {"subject_id", "bio"}, {"status", "planned"}, {"minutes_done", 0}});
  }
  // Builds the item by hand instead of taking it from cal_agenda, so it is a snapshot: a later
  // change in the store does not alter it by itself. A start and end of -1 mean no time of day.
  void select(const std::string& collection, const std::string& id, int day, const char* kind, int start = -1,
              int end = -1, const char* subject = "bio") {
    AgendaItem item;
    item.collection = collection;
    item.id = id;
    item.day = day;
    item.kind = kind;
    item.title = "Item " + id;
    item.start = start;
    item.end = end;
    item.subject_id = subject;
    // Only blocks get a status here; a test that needs "done" or "missed" sets st_.selected.status
    // afterwards.
    item.status = collection == "blocks" ? "planned" : "";
    calendar_select_item(st_, item);
  }
  void draw() {
    frame([&] { cal_item_panel(st_, app_); }, 880);
  }
  // The draw goes along as a callback because an immediate-mode button can only react to a click
  // in a frame that draws it.
  void press(const char* label) {
    press_in("Calendar item", label, [&] { draw(); });
  }
  std::vector<json*> sessions() { return store_list(app_.store, "sessions"); }
};

TEST_F(ItemPanel, LengthsOfFocusAndLogging) {
  struct Block {
    int start, end, minutes;
  };
  // A block's length is end minus start, but at least 5: 600 to 603 is 3 minutes and gives 5, 605
  // sits exactly on the limit, and 606 gives 6.
  for (const Block& b : {Block{600, 603, 5}, {600, 605, 5}, {600, 606, 6}, {600, 690, 90}})
    EXPECT_EQ(cal_panel_block_minutes({{"start", b.start}, {"end", b.end}}), b.minutes) << b.end - b.start;
  // Without start and end the same lower limit applies.
  EXPECT_EQ(cal_panel_block_minutes(json::object()), 5);

  struct Event {
    int start, end, minutes;
  };
  // Events have a higher floor of 15, so 600 to 610 gives 15. An event without a time, or one that
  // ends when it starts, has no length to use and gets 25 rather than the floor.
  for (const Event& e : {Event{600, 610, 15}, {600, 690, 90}, {-1, -1, 25}, {600, 600, 25}}) {
    AgendaItem item;
    item.start = e.start;
    item.end = e.end;
    EXPECT_EQ(cal_panel_event_focus_minutes(item), e.minutes) << e.start << "-" << e.end;
  }
}

// The session goes on today for a block of a later day, on the block's own
// day for an earlier one; the block is done with the minutes.
TEST_F(ItemPanel, LoggingTheMinutesOfABlock) {
  struct Case {
    int day;
    int minutes;
    int logged_on;
  };
  const int today = app_.today;
  // The session's day is the smaller of the block's day and today. The three amounts differ on
  // purpose, since the loop below finds each session by its minutes.
  for (const Case& c : {Case{today + 3, 45, today}, {today - 2, 30, today - 2}, {today, 1, today}}) {
    // The id is reused, so the block that the previous round marked done is removed before a
    // planned one takes its place.
    store_remove(app_.store, "blocks", "b1");
    block("b1", c.day, 600, 660);
    select("blocks", "b1", c.day, "study");
    // Sessions of earlier rounds stay in the store, so the check is for one more than before, not
    // for a total of one.
    const size_t before = sessions().size();
    cal_panel_log_block(st_, app_, c.minutes);
    std::vector<json*> all = sessions();
    ASSERT_EQ(all.size(), before + 1);
    bool found = false;
    for (const json* session : all) {
      if (json_get_int(*session, "minutes", 0) != c.minutes) continue;
      found = true;
      EXPECT_EQ(json_get_int(*session, "day", 0), c.logged_on);
      EXPECT_EQ(json_get_string(*session, "task_id", ""), "t1");
      EXPECT_EQ(json_get_string(*session, "subject_id", ""), "bio");
      EXPECT_EQ(json_get_string(*session, "block_id", ""), "b1");
    }
    EXPECT_TRUE(found) << c.minutes;
    const json& b = *store_get(app_.store, "blocks", "b1");
    EXPECT_EQ(json_get_string(b, "status", ""), "done");
    EXPECT_EQ(json_get_int(b, "minutes_done", 0), c.minutes);
    // Comparing the whole list also proves that logging raises no second toast.
    EXPECT_EQ(take_toasts(), Strings{"Logged " + plan_format_minutes(c.minutes) + "."});
  }
}

// Through the panel: the minutes field starts at the block's length, also
// for the next block chosen while the panel is shown; the button writes the
// session and the block shows as done.
TEST_F(ItemPanel, IDidItLogsTheMinutesThroughThePanel) {
  block("b1", app_.today, 600, 690);
  block("b2", app_.today, 800, 845);
  select("blocks", "b1", app_.today, "study");
  draw();
  EXPECT_EQ(st_.log_minutes, 90);
  // Chosen without closing the panel first: if the field were filled only when the panel opens, it
  // would still hold 90 and the button would log the wrong length.
  select("blocks", "b2", app_.today, "study");
  draw();
  EXPECT_EQ(st_.log_minutes, 45);
  press("I did it - log the minutes");
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(json_get_int(*sessions()[0], "minutes", 0), 45);
  EXPECT_EQ(json_get_string(*store_get(app_.store, "blocks", "b2"), "status", ""), "done");
  // Logging from this button keeps the panel open, unlike the card review below, which closes it.
  EXPECT_TRUE(st_.has_selected);

  // The panel's next refresh shows the block as done: no skip then.
  st_.agenda_cache = cal_agenda(app_.store, app_.today, app_.today, app_.today, calendar_now_minute());
  // With b2 shown as done there should be no such button to hit, so the status must stay "done"
  // instead of turning into "skipped".
  press("Skip");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "blocks", "b2"), "status", ""), "done");
  // The counterpart on a block that is still planned: it proves that the label "Skip" is right, so
  // the check above can't pass merely because of a misspelt label.
  select("blocks", "b1", app_.today, "study");
  draw();
  press("Skip");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "blocks", "b1"), "status", ""), "skipped");
}

// One press does three things: it hands off to the review, logs the block's full 20 minutes (600
// to 620) and closes the panel. The block lies on tomorrow, so the session goes on today.
TEST_F(ItemPanel, ReviewTheCardsDueNowLogsTheWholeBlockAtOnce) {
  block("c1", app_.today + 1, 600, 620, "cards");
  select("blocks", "c1", app_.today + 1, "cards");
  draw();
  press("Review the cards due now");
  // No deck is named, so the recorded text ends after the space.
  EXPECT_EQ(handoffs_, Strings{"review "});
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(json_get_int(*sessions()[0], "minutes", 0), 20);
  EXPECT_EQ(json_get_int(*sessions()[0], "day", 0), app_.today);
  // The session has an empty course although the block carries bio. The fallback "x" would come
  // back if the field were missing, so this also proves that the field is written.
  EXPECT_EQ(json_get_string(*sessions()[0], "subject_id", "x"), "");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "blocks", "c1"), "status", ""), "done");
  EXPECT_FALSE(st_.has_selected);
}

TEST_F(ItemPanel, MovingABlockToTheFirstFreeTime) {
  const int day = app_.today + 7;
  // A class 08:00-08:45 on that weekday; the planning buffer keeps 15 more.
  put_record("classes", {{"weekday", day_weekday(day)}, {"start", 480}, {"end", 525}, {"title", "Anatomy"}});
  block("b1", app_.today + 2, 600, 645);
  select("blocks", "b1", app_.today + 2, "study");
  cal_panel_move_block(st_, app_, day);
  const json& b = *store_get(app_.store, "blocks", "b1");
  EXPECT_EQ(json_get_int(b, "day", 0), day);
  // The class ends at 525 and the buffer adds 15, which gives 540, or 09:00. The block keeps its
  // 45 minutes and so ends at 585.
  EXPECT_EQ(json_get_int(b, "start", 0), 540);
  EXPECT_EQ(json_get_int(b, "end", 0), 585);
  // The selected item is a copy, so the move has to update its day as well as the record's.
  EXPECT_EQ(st_.selected.day, day);
  EXPECT_EQ(take_toasts(), Strings{"Moved to " + ui_day_short_text(day) + " 09:00-09:45"});

  // A day that is not a study day has no room.
  PlanPrefs prefs = plan_prefs_load(app_.store);
  // study_days is indexed by day_weekday, the same numbering that the class record uses.
  prefs.study_days[static_cast<size_t>(day_weekday(day + 1))] = false;
  plan_prefs_save(app_.store, prefs);
  cal_panel_move_block(st_, app_, day + 1);
  EXPECT_EQ(take_toasts(), Strings{"error: No free 45m that day."});
  // A refused move changes nothing: both the record and the selection stay on the day of the
  // earlier, successful move.
  EXPECT_EQ(json_get_int(*store_get(app_.store, "blocks", "b1"), "day", 0), day);
  EXPECT_EQ(st_.selected.day, day);
}

TEST_F(ItemPanel, HidesWhenItsRecordIsGoneOrClosed) {
  block("b1", app_.today, 600, 660);
  select("blocks", "b1", app_.today, "study");
  draw();
  EXPECT_TRUE(st_.has_selected);
  store_remove(app_.store, "blocks", "b1");
  draw();
  EXPECT_FALSE(st_.has_selected);
  // The panel closes silently when its record disappears; that is not reported as an error.
  EXPECT_EQ(take_toasts(), Strings{});

  // An item with neither collection nor id has no record to look up and closes the panel in the
  // same way.
  select("", "", app_.today, "study");
  draw();
  EXPECT_FALSE(st_.has_selected);
}

TEST_F(ItemPanel, DeletingABlockAsksFirst) {
  block("b1", app_.today, 600, 660);
  select("blocks", "b1", app_.today, "study");
  draw();
  // The first press only opens the question, so the record must still exist; the second press,
  // inside "delblock", removes it and closes the panel.
  press("Delete this block");
  EXPECT_NE(store_get(app_.store, "blocks", "b1"), nullptr);
  press_in("delblock", "Delete", [&] { draw(); });
  EXPECT_EQ(store_get(app_.store, "blocks", "b1"), nullptr);
  EXPECT_FALSE(st_.has_selected);
}

// Actions that other screens carry out: focusing starts a planned session
// on the Focus screen and leaves the panel; the Planner's hand-offs ask it
// for the task, project, course or the timetable and make it the current
// screen.
TEST_F(ItemPanel, ActionsByKindOfItem) {
  put_record("events", {{"id", "e1"}, {"title", "Dentist"}, {"day", app_.today}, {"start", 600}, {"end", 660}});
  put_record("projects", {{"id", "p1"}, {"title", "Thesis"}});
  put_record("classes", {{"id", "k1"}, {"weekday", day_weekday(app_.today)}, {"start", 480}, {"end", 540}});
  put_record("tasks", {{"id", "t2"}, {"title", "Part"}, {"parent_id", "t1"}});
  // Each screen is pushed together with its tag, which keeps the two lists in step by index.
  app_.screens.push_back(std::make_unique<CalendarScreen>("calendar", "Calendar", true));
  app_.screen_tags.push_back(screen_tag<CalendarScreen>());
  app_.screens.push_back(std::make_unique<PlannerScreen>("planner", "Planner", true));
  app_.screen_tags.push_back(screen_tag<PlannerScreen>());
  // A reference to the Planner's own state, so assigning to it in the loop below resets the real
  // screen and not a copy.
  PlannerScreenState& planner = *planner_state_of(app_);

  put_record("events", {{"id", "e2"}, {"title", "Lab"}, {"day", app_.today}, {"subject_id", "bio"}});
  put_record("events", {{"id", "e3"}, {"title", "Call"}, {"day", app_.today}, {"start", 600}, {"end", 605}});
  block("b1", app_.today, 600, 645);
  struct Focus {
    const char* collection;
    const char* id;
    const char* kind;
    int start, end;
    const char* button;
    const char* handoff;
  };
  // The minutes follow the rules tested at the top: 60 as it is, 5 raised to 15, no time giving
  // 25, and 45 for the block. The course comes from the event's record: e1 is selected with bio,
  // select's default, yet hands off an empty course because its record names none.
  for (const Focus& c : {Focus{"events", "e1", "event", 600, 660, "Focus on it now", "focus ///60"},
                         {"events", "e3", "event", 600, 605, "Focus on it now", "focus ///15"},
                         {"events", "e2", "event", -1, -1, "Focus on it now", "focus bio///25"},
                         {"blocks", "b1", "study", 600, 645, "Start focusing (45m)", "focus bio/t1/b1/45"}}) {
    handoffs_.clear();
    select(c.collection, c.id, app_.today, c.kind, c.start, c.end);
    draw();
    press(c.button);
    EXPECT_TRUE(take_toasts().empty()) << c.id;
    EXPECT_EQ(handoffs_, Strings{c.handoff}) << c.id;
    EXPECT_FALSE(st_.has_selected) << c.id;
  }

  struct Case {
    const char* collection;
    const char* id;
    const char* kind;
    const char* button;
    int32_t tab;
    const char* task;
    const char* course;
    const char* project;
  };
  // The "x" values are the presets from the loop body. A project clears the task but leaves the
  // course alone, a task or a course clears the other one, and the timetable touches neither.
  for (const Case& c : {Case{"tasks", "t1", "deadline", "Open the task", kPlannerTasks, "t1", "", ""},
                        {"projects", "p1", "milestone", "Open the project", kPlannerTasks, "", "x", "p1"},
                        {"subjects", "bio", "exam", "Open the course", kPlannerTasks, "", "bio", ""},
                        {"classes", "k1", "class", "The timetable", kPlannerTimetable, "x", "x", ""}}) {
    planner = PlannerScreenState{};
    // A value that no hand-off could produce, so that a field left alone ("x") can be told from
    // one that was cleared ("").
    planner.selected_task = planner.selected_course = "x";
    // Each round starts away from the Planner, otherwise the switch made by the previous case
    // would satisfy the check.
    app_.current_screen = 0;
    select(c.collection, c.id, app_.today, c.kind, 600, 660);
    draw();
    press(c.button);
    EXPECT_TRUE(take_toasts().empty()) << c.button;
    EXPECT_TRUE(app_current_screen_is(app_, "planner")) << c.button;
    // The tab is only requested here: the Planner is never drawn in this test, so the request is
    // still waiting.
    EXPECT_TRUE(planner.switch_pending) << c.button;
    EXPECT_EQ(planner.requested_tab, c.tab) << c.button;
    EXPECT_EQ(planner.selected_task, c.task) << c.button;
    EXPECT_EQ(planner.selected_course, c.course) << c.button;
    EXPECT_EQ(planner.open_project, c.project) << c.button;
  }

  // "Edit" opens the editor on the event; the panel stays.
  select("events", "e1", app_.today, "event", 600, 660);
  draw();
  press("Edit");
  EXPECT_TRUE(st_.editor.open_request);
  EXPECT_EQ(st_.editor.editing_id, "e1");
  EXPECT_TRUE(st_.has_selected);

  // "Mark it done" closes the task and its subtasks, and the panel.
  select("tasks", "t1", app_.today, "deadline");
  draw();
  press("Mark it done");
  EXPECT_TRUE(json_get_bool(*store_get(app_.store, "tasks", "t1"), "done", false));
  // t2 was never selected; its parent_id, t1, is the only thing that ties it to the press.
  EXPECT_TRUE(json_get_bool(*store_get(app_.store, "tasks", "t2"), "done", false));
  EXPECT_FALSE(st_.has_selected);
}

TEST_F(ItemPanel, OpeningRelatedItems) {
  put_record("decks", {{"id", "d1"}, {"name", "Bones"}});
  put_record("banks", {{"id", "q1"}, {"name", "Bones quiz"}});
  put_record("notes", {{"id", "n1"}, {"title", "Skull"}});
  struct Case {
    const char* kind;
    const char* ref;
    const char* toast;   // "" none
    const char* opened;  // "" none
    const char* handoff;
  };
  // Deck, quiz and note references are looked up first, and "gone" matches no record. For links
  // the scheme is compared without regard to case and the text is passed on unchanged; the other
  // schemes tried are refused. A file takes a plain path, while the same sort of path under the
  // kind "topic" is refused.
  for (const Case& c : {Case{"deck", "d1", "", "", "review d1"},
                        {"deck", "gone", "error: That deck was deleted.", "", ""},
                        {"bank", "q1", "", "", "quiz q1"},
                        {"bank", "gone", "error: That quiz was deleted.", "", ""},
                        {"material", "n1", "", "", "note n1"},
                        {"material", "gone", "error: That note was deleted.", "", ""},
                        {"url", "https://example.org/a", "", "https://example.org/a", ""},
                        {"url", "HTTP://example.org", "", "HTTP://example.org", ""},
                        {"url", "file:///etc/passwd", "error: That link can't be opened.", "", ""},
                        {"url", "javascript:alert(1)", "error: That link can't be opened.", "", ""},
                        {"file", "/home/me/slides.pdf", "", "/home/me/slides.pdf", ""},
                        {"topic", "/bin/sh", "error: That link can't be opened.", "", ""}}) {
    // Cleared for each case, so a hand-off from one row can't count for the next.
    opened_.clear();
    handoffs_.clear();
    cal_open_related(app_, RelatedItem{c.kind, c.ref, "label", "task"});
    const Strings said = take_toasts();
    // Tests the first character: an empty text in the table means an empty list is expected, not a
    // list holding one empty string.
    EXPECT_EQ(said, *c.toast ? Strings{c.toast} : Strings{}) << c.kind << " " << c.ref;
    EXPECT_EQ(opened_, *c.opened ? Strings{c.opened} : Strings{}) << c.kind << " " << c.ref;
    EXPECT_EQ(handoffs_, *c.handoff ? Strings{c.handoff} : Strings{}) << c.kind << " " << c.ref;
  }
}

TEST_F(ItemPanel, TheAttachFormsLinks) {
  struct Case {
    int kind;
    const char* typed;
    const char* label;
    Link link;
  };
  for (const Case& c : {Case{4, " example.org/slides ", "", {"url", "https://example.org/slides", ""}},
                        {4, "ftp://example.org/x", " Old ", {"url", "ftp://example.org/x", "Old"}},
                        {3, "  /home/me/a b.pdf \n", "", {"file", "/home/me/a b.pdf", ""}},
                        {4, "   ", "", {"url", "", ""}},
                        {1, "ignored", "Deck", {"deck", "d1", "Deck"}}}) {
    CalLinksForm form;
    form.kind = c.kind;
    form.typed = c.typed;
    form.label = c.label;
    form.deck_id = "d1";
    const Link got = cal_links_form_link(form);
    EXPECT_EQ(got.kind, c.link.kind) << c.typed;
    EXPECT_EQ(got.ref, c.link.ref) << c.typed;
    EXPECT_EQ(got.label, c.link.label) << c.typed;
  }

  // The same deck twice on a task; a new link clears what was typed.
  put_record("decks", {{"id", "d1"}, {"name", "Bones"}});
  // Set on the shared form, because cal_links_attach gets no form as an argument and reads this
  // one.
  cal_links_form().kind = 1;
  cal_links_form().deck_id = "d1";
  cal_links_form().label = "Read first";
  cal_links_attach(app_, "tasks", "t1");
  // Attaching clears the label but keeps the chosen deck, so the second call offers the same deck
  // with an empty label.
  EXPECT_TRUE(cal_links_form().label.empty());
  EXPECT_EQ(cal_links_form().deck_id, "d1");
  cal_links_attach(app_, "tasks", "t1");
  // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
  // its comma into two macro arguments.
  EXPECT_EQ(take_toasts(), (Strings{"Attached.", "Already attached."}));
  const std::vector<Link> links = task_links_read(*store_get(app_.store, "tasks", "t1"));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].ref, "d1");
  // The label of the first attachment survives, so a duplicate is recognised even when its label
  // differs and does not overwrite the stored link.
  EXPECT_EQ(links[0].label, "Read first");
}

// Every text the panel draws has its Arabic entry: a planned and a done
// block with related links, a repeating event, a task, a class and a project.
TEST_F(ItemPanel, EveryTextHasAnArabicEntry) {
  put_record("calendars", {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}});
  put_record("events", {{"id", "e1"}, {"title", "Dentist"}, {"day", app_.today}, {"start", 600},
                                   {"end", 660}, {"rrule", "FREQ=WEEKLY;INTERVAL=2"}, {"notes", "Bring the card"}});
  put_record("projects", {{"id", "p1"}, {"title", "Thesis"}});
  put_record("classes", {{"id", "k1"}, {"weekday", day_weekday(app_.today)}, {"start", 480}, {"end", 540}});
  put_record("decks", {{"id", "d1"}, {"name", "Bones"}});
  block("b1", app_.today, 600, 690);
  block("b2", app_.today, 800, 845);
  // Makes b2 really done in the store, with its 45 minutes, so that the record agrees with the
  // "done" status set on the selection below.
  plan_block_set_status(app_.store, "b2", "done", 45);
  task_link_add(app_.store, "tasks", "t1", {"deck", "d1", ""});
  task_link_add(app_.store, "blocks", "b1", {"url", "https://example.org", "Slides"});
  task_link_add(app_.store, "projects", "p1", {"file", "/home/me/plan.pdf", ""});
  // Points to a note that does not exist, so the course's related items include one whose target
  // can't be found.
  task_syllabus_set(app_.store, "bio", {"material", "gone", ""});
  rtl_install_hooks();
  tr_set_language("ar");
  // Watching starts after the records are in place and the language is set, just before the first
  // frame.
  tr_watch_misses(true);
  struct Case {
    const char* collection;
    const char* id;
    const char* kind;
    const char* status;
    int start;
  };
  for (const Case& c : {Case{"blocks", "b1", "study", "planned", 600},
                        {"blocks", "b2", "study", "done", 800},
                        {"blocks", "b1", "study", "missed", 600},
                        {"blocks", "b1", "study", "skipped", 600},
                        {"events", "e1", "event", "", 600},
                        {"tasks", "t1", "deadline", "open", -1},
                        {"projects", "p1", "milestone", "", -1},
                        {"classes", "k1", "class", "", 480},
                        {"subjects", "bio", "exam", "", -1}}) {
    // A start of -1 keeps the end at -1 too; adding 45 would give 44 and turn an item without a
    // time into a timed one.
    select(c.collection, c.id, app_.today, c.kind, c.start, c.start < 0 ? -1 : c.start + 45);
    // Overrides what select wrote, since it only knows "planned" and the empty status. This lets
    // b1 be drawn as planned, missed and skipped without changing its record.
    st_.selected.status = c.status;
    st_.selected.detail = "Room 4";
    st_.selected.calendar = "Work";
    draw();
    draw();
  }
  // Goes through the form's kinds 0 to 4, because the inputs it offers depend on the kind chosen.
  for (int kind = 0; kind < 5; ++kind) {
    cal_links_form().kind = kind;
    frame([&] { cal_links_editor(app_, "tasks", "t1"); });
  }
  // The loop above ended on a course, so a block is selected again to reach the delete question;
  // the draw after the press brings up that question's own texts.
  select("blocks", "b1", app_.today, "study", 600, 690);
  draw();
  press("Delete this block");
  draw();
  // Student data, the course's name and the UI library's hidden window stay.
  EXPECT_EQ(arabic_misses_except("Debug|Item .*|Biology|Bring the card|Essay|Dentist"), Strings{});
}

}  // namespace
