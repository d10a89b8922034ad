// The main-thread half of a calendar sync run: starting it, merging what it
// hands back into the live Store field by field, its notices, a run that
// failed as a whole, and the Calendar screen's half-hourly automatic run.
// Batches are made by hand here, but for the runs against a subscription
// served by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plan/detached.h"
#include "support/calendar_screen_fixture.h"
#include "tests/net/http_fixture.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

// Takes the fields by value, so the caller's object stays as it was and can serve for another
// record.
json with_id(const std::string& id, json fields) {
  fields["id"] = id;
  return fields;
}

// Builds the shape that a batch carries twice, as before and as after. A collection that isn't
// given is an empty array, which means that the run saw no records there.
json document(json events, json calendars = json::array(), json blocks = json::array()) {
  return {{"collections", {{"events", std::move(events)}, {"calendars", std::move(calendars)}, {"blocks", std::move(blocks)}}}};
}

// Sets just the error and the number of added events; the other counts keep their defaults and
// don't show up in the notice.
CalSyncEntry entry(const std::string& id, std::string error = {}, int added = 0) {
  CalSyncEntry e{id, {}};
  e.result.error = std::move(error);
  e.result.added = added;
  return e;
}

// The fixture plays the worker's part: a test puts a future into st_.sync.task, and the code under
// test takes the batch from it on this thread. No lock is needed around the Store, because a batch
// reaches it just through these calls.
class CalSyncRun : public CalendarScreenFixture {
 protected:
  void SetUp() override {
    CalendarScreenFixture::SetUp();
    // Counted from 0, the next automatic run is due when more than 1800 seconds of app time have
    // passed.
    st_.sync.last_auto_sync = 0;  // no automatic run but where a test wants one
  }
  // Hands the batch over as a finished run would and applies it.
  void apply(CalSyncBatch batch, bool silent = false) {
    // The promise is fulfilled before its future is handed over, so the run counts as finished at
    // the first call and nothing has to be waited for.
    std::promise<CalSyncBatch> p;
    p.set_value(std::move(batch));
    st_.sync.task = p.get_future();
    st_.sync.silent = silent;
    calsync_apply_results(st_, app_);
    // A large batch is written in portions, one per call. The limit of 1000 turns a run that
    // doesn't end into a failed check instead of a hang.
    for (int i = 0; i < 1000 && calsync_running(st_); ++i) calsync_apply_results(st_, app_);
    EXPECT_FALSE(calsync_running(st_));
  }
  // Gives null when the live Store has no such record, which the tests use to check for deletion.
  const json* live(const char* collection, const char* id) { return store_get(app_.store, collection, id); }
  // Ticks until the running run was applied.
  void finish_run() {
    // The deadline keeps a stuck run from blocking the tests, and the short sleep leaves the
    // worker time to get on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (calsync_running(st_) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      calendar_tick(st_, app_);
    }
    // A fatal assertion ends just this helper, so the calling test still goes on to its next line.
    ASSERT_FALSE(calsync_running(st_));
  }
};

TEST_F(CalSyncRun, MergesTheRunsFieldsWithTheStudentsMeanwhile) {
  // What the live Store held when the run started, as the run's before.
  const json title = with_id("title", {{"title", "Lecture"}, {"location", "Room 1"}, {"day", 20500}, {"note", "x"}});
  const json edited = with_id("edited", {{"title", "Seminar"}, {"day", 20501}});
  const json same = with_id("same", {{"title", "Same"}, {"day", 20502}});
  const json both = with_id("both", {{"title", "Old"}, {"day", 20503}});
  const json block = with_id("blk", {{"day", 20500}, {"start", 600}, {"end", 660}});
  for (const json& r : {title, edited, same, both}) put_record("events", r);
  put_record("blocks", block);
  // Deleted here and absent from the run's before, so in the run's after it looks like a new
  // record. The mark left by the deletion is what keeps it out.
  json tomb = with_id("tomb", {{"title", "Imported once"}});
  put_record("events", tomb);
  store_remove(app_.store, "events", "tomb");
  // Meanwhile the student moves the lecture and edits two more.
  for (auto [id, key, value] : {std::tuple{"title", "location", "Room 9"}, {"edited", "title", "Seminar (moved)"},
                                {"both", "title", "Mine"}, {"same", "note", "my note"}}) {
    (*store_get(app_.store, "events", id))[key] = value;
    store_touch(app_.store, "events", id);
  }
  // Read after the student's edit, so that a stamp added by the merge would show as a difference.
  const int64_t same_updated = json_get_int64(*live("events", "same"), "updated_at", 0);

  json title_after = title;
  title_after["title"] = "Lecture (new room list)";
  title_after.erase("note");  // a key the run removed stays
  // These are the copy's own stamps. Taking them over would make the merged record look older than
  // it is, so the merge has to set its own.
  title_after["updated_at"] = 1;
  title_after["_ft"] = {{"title", 1}};
  json both_after = both;
  both_after["title"] = "Theirs";
  json block_after = block;
  block_after["start"] = 720;
  // The merge compares before with after and writes just the fields that differ. The lecture thus
  // gets the run's title and keeps the student's Room 9. Where both changed the same field, as in
  // "both", the run's value wins. "same" is equal in before and after, so the student's note stays
  // untouched.
  CalSyncBatch b;
  b.before = document(json::array({title, edited, same, both}), json::array(), json::array({block}));
  b.after = document(json::array({title_after, with_id("edited", {{"deleted", true}}), same, both_after,
                                  with_id("tomb", {{"title", "Imported once"}}), with_id("fresh", {{"title", "New"}}),
                                  with_id("gone-anyway", {{"deleted", true}})}),
                     json::array(), json::array({block_after}));
  apply(std::move(b));

  const json& t = *live("events", "title");
  EXPECT_EQ(json_get_string(t, "title"), "Lecture (new room list)");
  EXPECT_EQ(json_get_string(t, "location"), "Room 9");
  EXPECT_EQ(json_get_string(t, "note"), "x");
  EXPECT_GT(json_get_int64(t, "updated_at", 0), 1);  // stamped here, not the run's
  EXPECT_FALSE(live("events", "edited"));           // deleted by the run though edited
  EXPECT_TRUE(store_was_deleted(app_.store, "events", "edited"));
  EXPECT_EQ(json_get_string(*live("events", "both"), "title"), "Theirs");
  EXPECT_EQ(json_get_string(*live("events", "same"), "note"), "my note");
  EXPECT_EQ(json_get_int64(*live("events", "same"), "updated_at", 0), same_updated);
  EXPECT_FALSE(live("events", "tomb"));  // deleted by the student: not re-created
  EXPECT_EQ(json_get_string(*live("events", "fresh"), "title"), "New");
  // The live Store didn't hold this record, so deleting it must not leave a mark behind.
  EXPECT_FALSE(store_was_deleted(app_.store, "events", "gone-anyway"));
  EXPECT_EQ(json_get_int64(*live("blocks", "blk"), "start", 0), 720);
  EXPECT_TRUE(app_.store.dirty.contains("events/title"));
  EXPECT_TRUE(app_.store.dirty.contains("events/fresh"));
}

TEST_F(CalSyncRun, ManyRecordsAreWrittenOverSeveralFrames) {
  put_record("calendars", with_id("c", {{"kind", "ics"}, {"name", "Rota"}}));
  json events = json::array();
  for (int i = 0; i < 5000; ++i) events.push_back(with_id("e" + std::to_string(i), {{"title", "Shift"}, {"day", 20500}}));
  std::promise<CalSyncBatch> p;
  // The before has no events, so all 5000 count as new. They are too many for one tick, which is
  // what the test needs.
  p.set_value(CalSyncBatch{document(json::array()), document(std::move(events)), {entry("c", "", 5000)}});
  st_.sync.task = p.get_future();
  calendar_tick(st_, app_);
  const int64_t first = store_count(app_.store, "events");
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 5000);
  EXPECT_TRUE(calsync_running(st_));
  EXPECT_TRUE(calendar_busy(st_));
  calsync_start(st_, app_, {"c"}, true);  // still going: nothing starts
  // The batch has already been taken from the future, so the run is still going just because
  // records are left to write. Whether a run goes on can't be told from the future alone.
  EXPECT_FALSE(st_.sync.task.valid());
  // The notice waits until the last record is written.
  EXPECT_TRUE(take_toasts().empty());
  int frames = 1;
  while (calsync_running(st_) && frames < 10000) {
    calendar_tick(st_, app_);
    ++frames;
  }
  EXPECT_GT(frames, 1);
  EXPECT_EQ(store_count(app_.store, "events"), 5000);
  EXPECT_EQ(take_toasts(), (Strings{"Rota: Its events: 5000 new."}));
}

TEST_F(CalSyncRun, OnlyTheAppliedCollectionsAndNothingForAnUntouchedRun) {
  put_record("tasks", with_id("t", {{"title", "Essay"}}));
  put_record("calendars", with_id("c", {{"kind", "ics"}, {"name", "Rota"}, {"last_sync", 5}}));
  // An unchanged generation shows that nothing at all was written, not even the same values again.
  const int64_t generation = app_.store.generation;
  CalSyncBatch b;
  json doc = document(json::array({with_id("e", {{"title", "Same"}})}),
                      json::array({with_id("c", {{"kind", "ics"}, {"name", "Rota"}, {"last_sync", 5}})}));
  // Before and after are equal, so there is nothing to apply. The event isn't created although the
  // live Store lacks it, because the comparison is between the two copies and not with the live
  // Store.
  b.before = doc;
  b.after = doc;
  // Tasks differ between the copies, but they aren't among the collections that are merged, so the
  // live title stays.
  b.before["collections"]["tasks"] = json::array({with_id("t", {{"title", "Essay"}})});
  b.after["collections"]["tasks"] = json::array({with_id("t", {{"title", "Changed on the copy"}})});
  apply(std::move(b), true);
  EXPECT_EQ(app_.store.generation, generation);
  EXPECT_EQ(json_get_string(*live("tasks", "t"), "title"), "Essay");
  EXPECT_FALSE(live("events", "e"));
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(CalSyncRun, NoticesPerCalendarInOrder) {
  put_record("calendars", with_id("a", {{"name", "Hospital rota"}}));
  put_record("calendars", with_id("b", {{"name", "Term dates"}}));
  // This calendar exists without a name, so its notice begins with the bare colon. One that is
  // gone from the Store is called "A calendar" instead.
  put_record("calendars", with_id("nameless", json::object()));
  struct Case {
    const char* name;
    std::vector<CalSyncEntry> results;
    bool silent;
    Strings want;
  };
  // Calendars that went well share one notice with a line for each, in the order of the results
  // and not of the ids. An error gets a notice of its own, and a silent run shows nothing but
  // errors.
  const Case cases[] = {
      {"two calendars, one notice in the run's order",
       {entry("b", "", 1), entry("a")},
       false,
       {"Term dates: Its events: 1 new.\nHospital rota: Its events: no changes."}},
      {"an error on the first gets its own notice",
       {entry("a", "The calendar's address answered HTTP 401."), entry("b", "", 2)},
       false,
       {"error: Hospital rota: The calendar's address answered HTTP 401.", "Term dates: Its events: 2 new."}},
      {"silent: errors only",
       {entry("a", "Couldn't reach it."), entry("b", "", 2)},
       true,
       {"error: Hospital rota: Couldn't reach it."}},
      {"silent and fine: nothing", {entry("b", "", 2)}, true, {}},
      {"a calendar deleted meanwhile, one without a name",
       {entry("deleted", "That calendar isn't there any more."), entry("nameless")},
       false,
       {"error: A calendar: That calendar isn't there any more.", ": Its events: no changes."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalSyncBatch b;
    b.results = c.results;
    apply(std::move(b), c.silent);
    EXPECT_EQ(take_toasts(), c.want);
  }
}

TEST_F(CalSyncRun, ACalendarDeletedDuringTheRunIsNotBroughtBack) {
  const json before = with_id("c", {{"kind", "ics"}, {"name", "Rota"}, {"last_sync", 5}});
  put_record("calendars", before);
  store_remove(app_.store, "calendars", "c");
  // The run changed last_sync from 5 to 9 on its copy. That difference alone must not create the
  // calendar again in the live Store.
  json after = before;
  after["last_sync"] = 9;
  CalSyncBatch b;
  b.before = document(json::array(), json::array({before}));
  b.after = document(json::array({with_id("ev", {{"calendar_id", "c"}, {"title", "Shift"}})}), json::array({after}));
  b.results = {entry("c", "", 1)};
  apply(std::move(b));
  EXPECT_FALSE(live("calendars", "c"));
  EXPECT_EQ(take_toasts(), (Strings{"A calendar: Its events: 1 new."}));
}

TEST_F(CalSyncRun, ARunThatFailedAsAWholeChangesNothing) {
  put_record("calendars", with_id("c", {{"kind", "ics"}, {"name", "Rota"}}));
  const int64_t generation = app_.store.generation;
  // The exception travels through the future and comes out when the tick asks for the result.
  // There it has to become a notice instead of ending the program.
  st_.sync.task = plan_start_detached<CalSyncBatch>([]() -> CalSyncBatch { throw std::runtime_error("worn out"); });
  // Waiting makes the result ready without taking it out, so the single tick below is enough.
  st_.sync.task.wait();
  calendar_tick(st_, app_);
  EXPECT_FALSE(calsync_running(st_));
  EXPECT_EQ(app_.store.generation, generation);
  const Strings toasts = take_toasts();
  EXPECT_EQ(toasts, (Strings{"error: The calendar sync stopped on an unexpected error; nothing was changed."}));
  tr_set_language("ar");
  // Cuts off the seven characters of "error: ", which take_toasts puts before the text of an
  // error.
  for (const std::string& text : {toasts[0].substr(7), std::string("Couldn't start the search for calendars.")}) {
    const std::string* arabic = tr_lookup(text.data(), text.data() + text.size());
    EXPECT_TRUE(arabic && *arabic != text) << text;
  }
  // The language holds for the whole program, so it is put back for the tests that follow.
  tr_set_language("en");
}

// In Arabic every part of a line but the calendar's own name (and the
// program's name, and "HTTP") is translated, whatever the counts.
TEST(CalSyncNoticeLine, EnglishIsTheSummaryAndArabicLeavesNoEnglishWord) {
  // The counts come in the order of the assignments below, and all seven must be given because
  // they are read by index.
  const auto result = [](std::vector<int> n, std::string error = "") {
    CalSyncResult r;
    r.added = n[0], r.changed = n[1], r.removed = n[2], r.sent = n[3], r.taken_off = n[4], r.edits_sent = n[5];
    r.blocks_moved = n[6];
    r.error = std::move(error);
    return r;
  };
  // Arabic words one, two, three to ten, and larger numbers differently, so the counts include 1,
  // 2, 3, 4 and 12 as well as nothing at all and errors.
  const CalSyncResult cases[] = {
      result({0, 0, 0, 0, 0, 0, 0}),
      result({3, 0, 1, 12, 2, 1, 1}),
      result({0, 0, 0, 0, 2, 0, 0}),
      result({1, 4, 2, 0, 0, 0, 0}),
      result({0, 0, 0, 0, 0, 0, 0}, "Couldn't reach it."),
      result({2, 0, 0, 0, 0, 0, 0}, "The calendar's address answered HTTP 404."),
      result({0, 0, 0, 0, 0, 0, 0}, "That calendar isn't there any more."),
  };
  // Counted as events, not as the cards' "new".
  tr_set_language("ar");
  // One new event and two changed ones: Arabic says both with the noun's own form, without a
  // figure.
  EXPECT_EQ(calsync_notice_line("Term", result({1, 2, 0, 0, 0, 0, 0})), "Term: أحداثه: حدث جديد، حدثان معدّلان.");
  tr_set_language("en");
  for (const CalSyncResult& r : cases) {
    SCOPED_TRACE(calsync_summary(r));
    EXPECT_EQ(calsync_notice_line("Term", r), "Term: " + calsync_summary(r));
    // Arabic is switched on for this one call, because the comparison at the top of the next round
    // expects English.
    tr_set_language("ar");
    std::string rest = calsync_notice_line("Term", r);
    tr_set_language("en");
    ASSERT_EQ(rest.rfind("Term: ", 0), 0u);
    // Drops the calendar's name with its colon and space, six characters that would otherwise
    // count as English letters.
    rest = rest.substr(6);
    for (const char* kept : {"Vardel Dedur", "HTTP"})
      for (size_t at = rest.find(kept); at != std::string::npos; at = rest.find(kept)) rest.erase(at, strlen(kept));
    // Arabic letters are bytes above 127 in UTF-8, which isalpha doesn't count in the C locale, so
    // what it finds is left-over English. The cast is needed because a negative char is not a
    // valid argument to isalpha.
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }), 0)
        << rest;
  }
}

TEST_F(CalSyncRun, TheToolbarSaysSyncingWhileARunGoes) {
  rtl_install_hooks();
  const auto shown = [&](const char* text) {
    ImVec2 at;
    // The text to look for has to be set before the frame, since the search happens while the
    // toolbar is drawn.
    rtl_find_text(text);
    frame([&] { calendar_toolbar(st_, app_); }, 1400);
    return rtl_found_text(&at);
  };
  // As long as the promise has no value the run stays unfinished, so the label can be checked at
  // leisure.
  std::promise<CalSyncBatch> held;
  st_.sync.task = held.get_future();
  EXPECT_TRUE(shown("=Other calendars (syncing...)"));
  held.set_value(CalSyncBatch{});
  calendar_tick(st_, app_);
  EXPECT_FALSE(calsync_running(st_));
  EXPECT_TRUE(shown("=Other calendars"));
  EXPECT_FALSE(shown("=Other calendars (syncing...)"));
}

TEST_F(CalSyncRun, StartDoesNothingForNoCalendarsOrWhileOneRuns) {
  put_record("calendars", with_id("c", {{"kind", "file"}, {"name", "Rota"}}));
  calsync_start(st_, app_, {}, true);
  EXPECT_FALSE(calsync_running(st_));
  // The call asked for a silent run. That the flag is still false shows that it returned before
  // changing any state.
  EXPECT_FALSE(st_.sync.silent);

  std::promise<CalSyncBatch> held;
  st_.sync.task = held.get_future();
  calsync_start(st_, app_, {"c"}, true);
  EXPECT_FALSE(st_.sync.silent);
  EXPECT_TRUE(calendar_busy(st_));
  // The notice carries the held batch's own text, which proves that the refused start didn't
  // replace the future.
  held.set_value(CalSyncBatch{{}, {}, {entry("c", "still the held one")}});
  calendar_tick(st_, app_);
  EXPECT_EQ(take_toasts(), (Strings{"error: Rota: still the held one"}));
  EXPECT_FALSE(calendar_busy(st_));
}

// Two all-day events with different UIDs, by which the second sync can recognise them. The
// iCalendar format ends its lines with CR LF.
const char* kTerm =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Term dates\r\n"
    "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Term starts\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART;VALUE=DATE:20260216\r\nSUMMARY:Reading week\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

TEST_F(CalSyncRun, ASubscriptionSyncedTwiceWritesOnlyItsStampTheSecondTime) {
  ScopedEnv env;
  httplib::Server srv;
  srv.Get("/term.ics", [](const httplib::Request&, httplib::Response& res) { res.set_content(kTerm, "text/calendar"); });
  // The route is registered before the server starts, so the first request already finds it.
  ServerRunner run(srv);
  put_record("calendars", with_id("sub", {{"kind", "ics"}, {"name", "Term dates"}, {"url", run.url("/term.ics")}}));

  calsync_start(st_, app_, {"sub"}, false);
  EXPECT_TRUE(calsync_running(st_));
  finish_run();
  EXPECT_EQ(take_toasts(), (Strings{"Term dates: Its events: 2 new."}));
  EXPECT_EQ(store_count(app_.store, "events"), 2);
  const int64_t stamped = json_get_int64(*live("calendars", "sub"), "last_sync", 0);
  EXPECT_GT(stamped, 0);

  std::vector<json> events;
  for (const json* e : store_list(app_.store, "events")) events.push_back(*e);
  // Emptied so that afterwards the set holds just what the second run wrote.
  app_.store.dirty.clear();
  // Lets the clock move on by at least a millisecond, so that the second stamp can be greater than
  // the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  calsync_start(st_, app_, {"sub"}, false);
  finish_run();
  EXPECT_EQ(take_toasts(), (Strings{"Term dates: Its events: no changes."}));
  EXPECT_EQ(app_.store.dirty, (std::set<std::string, std::less<>>{"calendars/sub"}));
  size_t i = 0;
  // The events are compared whole, stamps included, so rewriting one with the same content would
  // show as well.
  for (const json* e : store_list(app_.store, "events")) EXPECT_EQ(*e, events[i++]);
  EXPECT_GT(json_get_int64(*live("calendars", "sub"), "last_sync", 0), stamped);
}

TEST_F(CalSyncRun, AutomaticRunOnTheFirstFrameThenEveryHalfHour) {
  // Nothing to sync: the time is taken all the same.
  st_.sync.last_auto_sync = -1e9;
  app_.app_time = 3;
  calendar_tick(st_, app_);
  EXPECT_FALSE(calsync_running(st_));
  // The time is taken even when there is nothing to sync, so the next look comes half an hour
  // later and not on the next frame.
  EXPECT_EQ(st_.sync.last_auto_sync, 3);

  st_.sync.last_auto_sync = -1e9;  // as at start-up
  // Nothing listens on port 1: both fail at once, each with its own notice.
  for (const char* id : {"sub", "dav"})
    put_record("calendars", with_id(id, {{"kind", std::string(id) == "sub" ? "ics" : "caldav"},
                                         {"name", std::string("Name ") + id},
                                         {"url", "http://127.0.0.1:1/x"}}));
  // A calendar read from a file has no address to ask; it adds no notice to the two below.
  put_record("calendars", with_id("file", {{"kind", "file"}, {"name", "Name file"}}));
  app_.app_time = 10;
  calendar_tick(st_, app_);
  EXPECT_TRUE(calsync_running(st_));
  EXPECT_TRUE(st_.sync.silent);
  EXPECT_EQ(st_.sync.last_auto_sync, 10);
  finish_run();
  Strings toasts = take_toasts();
  ASSERT_EQ(toasts.size(), 2u);  // errors only, in id order
  EXPECT_TRUE(toasts[0].starts_with("error: Name dav: ")) << toasts[0];
  EXPECT_TRUE(toasts[1].starts_with("error: Name sub: ")) << toasts[1];

  // Exactly 1800 seconds after the run at 10, which isn't enough yet; half a second more starts
  // the next one.
  app_.app_time = 1810;
  calendar_tick(st_, app_);
  EXPECT_FALSE(calsync_running(st_));
  app_.app_time = 1810.5;
  calendar_tick(st_, app_);
  EXPECT_TRUE(calsync_running(st_));
  EXPECT_EQ(st_.sync.last_auto_sync, 1810.5);
  finish_run();
  EXPECT_EQ(take_toasts().size(), 2u);
}

}  // namespace
