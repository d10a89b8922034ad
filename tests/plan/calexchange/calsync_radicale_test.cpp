// The sync against a real CalDAV server, Radicale, with raw requests to it
// as the other program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/caldav.h"
#include "plan/calexchange/calsync.h"
#include "plan/calexchange/ics.h"
#include "support/radicale.h"
#include "support/scoped_tz.h"
#include "tests/net/http_fixture.h"
#include "tests/plan/calexchange/calsync_fixture.h"

namespace {

// A fixed day in place of the clock's, so the window that the sync asks for is the same whenever
// the tests run.
const int kToday = day_from_civil(2026, 12, 21);

// An hour from 09:00 to 10:00 given as UTC instants, so the local start depends on the zone the
// test has set: in UTC it reads as 540.
std::string other_event(const std::string& uid, const std::string& summary, int day) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" + ics_date_text(day) + "T090000Z\r\nDTEND:" + ics_date_text(day) +
         "T100000Z\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Every test gets a server, a calendar and a store of its own. The calendar starts with push off,
// so only events that belong to it travel, until a test turns push on.
struct CalSyncRadicale : ::testing::Test {
  ScopedEnv env;
  Radicale server;
  std::string cal;
  Store s;

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a server that didn't start is
    // reported once with its own message.
    ASSERT_TRUE(server.ok()) << server.error();
    cal = server.home_path() + "work/";
    ASSERT_TRUE(server.make_calendar(cal, "Work")) << server.log();
    add_calendar(false);
  }
  // The id is always "dav". Event ids are derived from it, so a calendar removed and added again
  // gives its events the same ids as before.
  void add_calendar(bool push) {
    json rec = {{"id", "dav"},          {"kind", "caldav"}, {"url", server.url(cal)},
                {"user", server.user()}, {"push", push},     {"name", "Work"}};
    store_put(s, "calendars", rec);
  }
  CalSyncResult run() { return calsync_calendar(s, "dav", server.password(), kToday); }
  std::string sync() {
    const CalSyncResult r = run();
    // The first warning is only read when the expectation fails, and then there is at least one.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    return calsync_summary(r);
  }
  // The record has to exist, because store_get gives null for an unknown id and the result is
  // dereferenced here.
  json& ev(const std::string& id) { return *store_get(s, "events", id); }
};

// Takes one event of the other program and one of the student's through their whole lives. A sync
// follows each change, and its sentence must name that change and nothing else.
TEST_F(CalSyncRadicale, EditsAndDeletionsCrossBothWays) {
  ScopedTz tz("UTC");
  ASSERT_EQ(server.put(cal + "lab.ics", other_event("lab@other", "Lab", kToday + 2)).status, 201);
  EXPECT_EQ(sync(), "Its events: 1 new.");
  // Derived from the calendar and the UID, not from the content, so the same id finds the record
  // again after the other program has edited it.
  const std::string lab = ics_event_id("dav", "lab@other", kNoDay);
  EXPECT_EQ(json_get_string(ev(lab), "title"), "Lab");
  EXPECT_EQ(json_get_int(ev(lab), "start", 0), 540);

  // The same UID under the same path with a new title, which has to count as a change and not as a
  // removal and a new event.
  ASSERT_EQ(server.put(cal + "lab.ics", other_event("lab@other", "Lab moved", kToday + 2)).status, 201);
  EXPECT_EQ(sync(), "Its events: 1 changed.");
  EXPECT_EQ(json_get_string(ev(lab), "title"), "Lab moved");
  EXPECT_EQ(sync(), "Its events: no changes.");

  // Belongs to the calendar through its calendar_id, so it is sent although push is off. It has no
  // uid; the object is later found under the id with "@local.vizivudader" added.
  json mine = {{"id", "walk"}, {"calendar_id", "dav"}, {"title", "Walk"}, {"day", kToday + 1},
               {"start", 1020}, {"end", 1080}};
  store_put(s, "events", mine);
  EXPECT_EQ(sync(), "Its events: no changes; your edits sent: 1.");
  const RadicaleReply there = server.get(caldav_object_url(cal, "walk@local.vizivudader"));
  EXPECT_EQ(there.status, 200);
  EXPECT_NE(there.body.find("SUMMARY:Walk"), std::string::npos);

  ev("walk")["title"] = "Long walk";
  store_touch(s, "events", "walk");
  EXPECT_EQ(sync(), "Its events: no changes; your edits sent: 1.");
  EXPECT_NE(server.get(caldav_object_url(cal, "walk@local.vizivudader")).body.find("SUMMARY:Long walk"),
            std::string::npos);

  // The deletion here has to reach the server. It is counted as taken off, next to zero sent, and
  // the object then answers 404.
  store_remove(s, "events", "walk");
  EXPECT_EQ(sync(), "Its events: no changes; Vardel Dedur's sent: 0, 1 taken off.");
  EXPECT_EQ(server.get(caldav_object_url(cal, "walk@local.vizivudader")).status, 404);

  // The opposite direction: the object disappears on the server, and the next sync removes the
  // record here.
  ASSERT_EQ(server.del(cal + "lab.ics").status, 200);
  EXPECT_EQ(sync(), "Its events: 1 removed.");
  EXPECT_FALSE(store_get(s, "events", lab));
  EXPECT_EQ(sync(), "Its events: no changes.");
}

// Both events are stored as 10:00 to 11:30 local time, one under summer time and one under winter
// time. The server's own time query is used to check which instants were sent, independently of
// the sync's reading.
TEST_F(CalSyncRadicale, SummerAndWinterKeepTheirTimes) {
  ScopedTz tz("Europe/Berlin");
  const int summer = day_from_civil(2027, 7, 14), winter = day_from_civil(2027, 1, 13);
  for (const auto& [id, day] : {std::pair<std::string, int>{"summer", summer}, {"winter", winter}}) {
    json rec = {{"id", id}, {"calendar_id", "dav"}, {"title", id}, {"day", day}, {"start", 600}, {"end", 690}};
    store_put(s, "events", rec);
  }
  EXPECT_EQ(sync(), "Its events: no changes; your edits sent: 2.");
  // Reading the sent copies back must give the same local times, or this sync would report
  // changes.
  EXPECT_EQ(sync(), "Its events: no changes.");
  // The other program reads them as instants: 10:00 in Berlin is 08:00 UTC
  // in summer and 09:00 UTC in winter.
  const auto holds = [&](const std::string& from, const std::string& to, const std::string& id) {
    const RadicaleReply r = server.request(
        "REPORT", cal,
        "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:prop><d:getetag/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\">"
        "<c:time-range start=\"" + from + "\" end=\"" + to + "\"/></c:comp-filter></c:comp-filter></c:filter>"
        "</c:calendar-query>",
        "application/xml", "1");
    EXPECT_EQ(r.status, 207);
    return r.body.find(id + "_local") != std::string::npos;
  };
  // The end of a span is exclusive, so an event that starts at 08:00 isn't in the half hour before
  // it but is in the one after. If the winter offset were used in July, the event would start at
  // 09:00 UTC and the second query would miss it.
  EXPECT_FALSE(holds("20270714T073000Z", "20270714T080000Z", "summer"));
  EXPECT_TRUE(holds("20270714T080000Z", "20270714T083000Z", "summer"));
  // With the summer offset the event would start at 08:00 UTC and already be found in this span.
  EXPECT_FALSE(holds("20270113T083000Z", "20270113T090000Z", "winter"));
  EXPECT_TRUE(holds("20270113T090000Z", "20270113T093000Z", "winter"));
  EXPECT_EQ(json_get_int(ev("summer"), "start", 0), 600);
  EXPECT_EQ(json_get_int(ev("winter"), "start", 0), 600);
}

// The query asks for UTC days: a late evening west of UTC on the window's
// last day falls after it and isn't answered, and must not count as gone.
TEST_F(CalSyncRadicale, TheWindowsEdgeDaysAreNotTakenForGone) {
  ScopedTz tz("America/New_York");
  // "late" starts at 22:00 in New York on a January day, which is 03:00 UTC on the day after.
  // "early" starts at 00:30 on an October day, which is 04:30 UTC on the same day. They sit 400
  // days after and 60 days before today.
  for (const auto& [id, day, start] :
       {std::tuple<std::string, int, int>{"late", kToday + 400, 1320}, {"early", kToday - 60, 30}}) {
    json rec = {{"id", id}, {"calendar_id", "dav"}, {"title", id}, {"day", day}, {"start", start},
                {"end", start + 60}};
    store_put(s, "events", rec);
  }
  EXPECT_EQ(sync(), "Its events: no changes; your edits sent: 2.");
  // This is the sync that could go wrong: the events are now known to have been sent, so one that
  // is missing from the answer could be taken as deleted by the other program.
  EXPECT_EQ(sync(), "Its events: no changes.");
  EXPECT_TRUE(store_get(s, "events", "late"));
  EXPECT_TRUE(store_get(s, "events", "early"));
}

// Events removed together with their calendar must not be treated like one the student deleted,
// whose object is taken off the server. After the calendar is added again they count as new, and
// both objects must still be there.
TEST_F(CalSyncRadicale, RemovedAndAddedAgainKeepsTheServersEvents) {
  ScopedTz tz("UTC");
  ASSERT_EQ(server.put(cal + "a.ics", other_event("a@other", "A", kToday + 1)).status, 201);
  ASSERT_EQ(server.put(cal + "b.ics", other_event("b@other", "B", kToday + 3)).status, 201);
  EXPECT_EQ(sync(), "Its events: 2 new.");
  // Removed with its events, as the dialog does, then added again.
  store_remove_where(s, "events", "calendar_id", "dav");
  store_remove(s, "calendars", "dav");
  // The student adds it again later, not within the same millisecond.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  add_calendar(false);
  EXPECT_EQ(sync(), "Its events: 2 new.");
  EXPECT_EQ(server.get(cal + "a.ics").status, 200);
  EXPECT_EQ(server.get(cal + "b.ics").status, 200);
}

// The plan's rules against a real server in a zone other than UTC. A class renamed there is put
// back, while a block moved there is moved here too.
TEST_F(CalSyncRadicale, ThePlansCopiesStayTheProgramsButABlockMayMove) {
  ScopedTz tz("Europe/Berlin");
  store_get(s, "calendars", "dav")->operator[]("push") = true;
  json subject = {{"id", "s1"}, {"name", "Anatomy"}};
  store_put(s, "subjects", subject);
  json cls = {{"id", "c1"}, {"subject_id", "s1"}, {"weekday", day_weekday(kToday)}, {"start", 540}, {"end", 630}};
  store_put(s, "classes", cls);
  json block = {{"id", "b1"}, {"subject_id", "s1"}, {"day", kToday + 1}, {"start", 600}, {"end", 660}, {"auto", true}};
  store_put(s, "blocks", block);
  // The class and the block; the subject only lends them its name.
  EXPECT_EQ(sync(), "Its events: no changes; Vardel Dedur's sent: 2.");
  EXPECT_EQ(sync(), "Its events: no changes.");

  const std::string class_path = caldav_object_url(cal, "vd-class-c1@vizivudader");
  const std::string block_path = caldav_object_url(cal, "vd-block-b1@vizivudader");
  RadicaleReply c = server.get(class_path);
  ASSERT_EQ(c.status, 200);
  // Sent with the etag just read, so the server accepts it as an edit of exactly that state.
  ASSERT_EQ(server.put(class_path, set_line(c.body, "SUMMARY", "SUMMARY:Nap"), c.etag).status, 201);
  const std::string day = ics_date_text(kToday + 2);
  RadicaleReply b = server.get(block_path);
  // In this zone the copy names the zone next to a local time, so the edit below is written in the
  // same form and 140000 means 14:00 in Berlin.
  EXPECT_NE(b.body.find("TZID=Europe/Berlin"), std::string::npos) << b.body;
  std::string moved = set_line(b.body, "DTSTART", "DTSTART;TZID=Europe/Berlin:" + day + "T140000");
  moved = set_line(moved, "DTEND", "DTEND;TZID=Europe/Berlin:" + day + "T153000");
  // Without a LAST-MODIFIED there is no time to compare with the block's own, and the move still
  // has to be taken over.
  moved = drop_line(moved, "LAST-MODIFIED");
  ASSERT_EQ(server.put(block_path, moved, b.etag).status, 201);

  // Two sent: the class with its title restored, and the block's copy written anew after its move.
  // The move itself is counted separately.
  EXPECT_EQ(sync(), "Its events: no changes; Vardel Dedur's sent: 2; study blocks moved there: 1.");
  const json& moved_block = *store_get(s, "blocks", "b1");
  EXPECT_EQ(json_get_int(moved_block, "day", 0), kToday + 2);
  EXPECT_EQ(json_get_int(moved_block, "start", 0), 840);
  EXPECT_EQ(json_get_int(moved_block, "end", 0), 930);
  EXPECT_FALSE(json_get_bool(moved_block, "auto", true));
  EXPECT_NE(server.get(class_path).body.find("SUMMARY:Anatomy"), std::string::npos);
  EXPECT_NE(server.get(block_path).body.find(day + "T140000"), std::string::npos);
  EXPECT_EQ(sync(), "Its events: no changes.");
  // Neither copy was brought in as an event at any point on the way.
  EXPECT_EQ(store_count(s, "events"), 0);
}

}  // namespace
