/*
 * Runs the sync against the fake CalDAV server to see what a calendar receives of the student's
 * own plan and what it may change in it. A test typically syncs once to get the copies onto the
 * server, edits a copy or the store as another program or the student would, and syncs again. It
 * then reads the summary sentence, the requests in their order, and the objects or records left.
 * Store and server live as long as the test's Plan, so each sync builds on the one before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/calsync.h"
#include "plan/calexchange/ics.h"
#include "support/scoped_tz.h"
#include "tests/net/http_fixture.h"
#include "tests/plan/calexchange/calsync_fixture.h"

namespace {

// Has to be the day that FakeSync passes to the sync, since the days of the plan and of the copies
// are counted from it. It is a Monday, and the class is put on that same weekday.
const int kToday = kSyncToday;

// A plan with one of each kind sent here: a weekly class from 9:00 to 10:30, an automatic study
// block tomorrow from 10:00 to 11:00, and an own event on a day three days on. The subject isn't
// sent itself but gives the class its title. The event has no calendar_id, which sets it apart
// from the calendar's own events.
struct Plan : FakeSync {
  explicit Plan(bool push = true) : FakeSync(push) {
    add("subjects", {{"id", "s1"}, {"name", "Anatomy"}});
    add("classes",
        {{"id", "c1"}, {"subject_id", "s1"}, {"weekday", day_weekday(kToday)}, {"start", 540}, {"end", 630}});
    add("blocks",
        {{"id", "b1"}, {"subject_id", "s1"}, {"day", kToday + 1}, {"start", 600}, {"end", 660}, {"auto", true}});
    add("events", {{"id", "ev1"}, {"title", "Open day"}, {"day", kToday + 3}, {"uid", "open-day@school"}});
  }
  void add(const char* coll, json rec) { store_put(s, coll, rec); }
  // A name the server doesn't have reads as empty text, so a search in it finds nothing and the
  // expectation fails.
  std::string object(const std::string& name) { return dav.objects()["/cal/" + name].data; }
};

// With push off the calendar is still read, hence the one REPORT, but nothing of the plan is
// written to it.
TEST(CalSyncPlan, OffSendsNothing) {
  Plan t(false);
  CalSyncResult r;
  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(calsync_summary(r), "Its events: no changes.");
}

TEST(CalSyncPlan, SentOnceUnderThePlansUidsThenLeftAlone) {
  Plan t;
  CalSyncResult r;
  std::vector<std::string> seen = t.run_seen(&r);
  EXPECT_EQ(calsync_summary(r), "Its events: no changes; Vardel Dedur's sent: 3.");
  // The object's name is the UID with "@" turned into "_": vd-class-c1@vizivudader is stored as
  // vd-class-c1_vizivudader.ics.
  EXPECT_EQ(seen, (std::vector<std::string>{"REPORT /cal/", "PUT /cal/vd-class-c1_vizivudader.ics",
                                            "PUT /cal/vd-block-b1_vizivudader.ics",
                                            "PUT /cal/vd-event-ev1_vizivudader.ics"}));
  // The own event's own UID stays its own; the calendar knows it by the plan's.
  EXPECT_NE(t.object("vd-event-ev1_vizivudader.ics").find("UID:vd-event-ev1@vizivudader"), std::string::npos);
  EXPECT_EQ(json_get_string(*store_get(t.s, "events", "ev1"), "uid"), "open-day@school");

  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(calsync_summary(r), "Its events: no changes.");
  // The second REPORT can bring back the three copies. They must be known as the plan's own, or
  // they would be added here as events and the count would rise above one.
  EXPECT_EQ(store_count(t.s, "events"), 1);
}

TEST(CalSyncPlan, ARetitledClassIsPutBack) {
  Plan t;
  t.run();
  const std::string name = "/cal/vd-class-c1_vizivudader.ics";
  // Only the title is edited; the copy's hash line stays as it was. The sync therefore has to
  // notice that the copy no longer fits the plan even though its hash line is unaltered.
  t.dav.put(name, set_line(t.object("vd-class-c1_vizivudader.ics"), "SUMMARY", "SUMMARY:Skipped anatomy"));
  CalSyncResult r;
  EXPECT_EQ(t.run_seen(&r), (std::vector<std::string>{"REPORT /cal/", "PUT " + name}));
  EXPECT_EQ(calsync_summary(r), "Its events: no changes; Vardel Dedur's sent: 1.");
  EXPECT_NE(t.object("vd-class-c1_vizivudader.ics").find("SUMMARY:Anatomy\r\n"), std::string::npos);
}

// The block's copy moved to the next day, 14:00 to 15:30; taken over unless
// the block changed here after the copy did.
TEST(CalSyncPlan, ABlockMovedThereMovesHere) {
  for (const bool changed_here : {false, true}) {
    SCOPED_TRACE(changed_here ? "changed here later" : "moved there");
    Plan t;
    t.run();
    const std::string day = ics_date_text(kToday + 2);
    std::string data = t.object("vd-block-b1_vizivudader.ics");
    data = set_line(data, "DTSTART", "DTSTART:" + day + "T140000Z");
    data = set_line(data, "DTEND", "DTEND:" + day + "T153000Z");
    // Ten minutes ago, cut to a whole minute: the stamp in the calendar text has no milliseconds,
    // so a finer time would not survive being written and read. The block's own time is then set
    // one minute to either side of it.
    const int64_t moved_at = (time_now_ms() / 60000 - 10) * 60000;
    data = set_line(data, "LAST-MODIFIED", "LAST-MODIFIED:" + ics_utc_stamp(moved_at));
    t.dav.put("/cal/vd-block-b1_vizivudader.ics", data);
    json& block = *store_get(t.s, "blocks", "b1");
    // Set directly and without store_touch, so the block keeps exactly this time for the
    // comparison with the copy's LAST-MODIFIED.
    block["updated_at"] = changed_here ? moved_at + 60000 : moved_at - 60000;
    const CalSyncResult r = t.run();
    const json& b = *store_get(t.s, "blocks", "b1");
    const std::string back = t.object("vd-block-b1_vizivudader.ics");
    if (changed_here) {
      EXPECT_EQ(calsync_summary(r), "Its events: no changes; Vardel Dedur's sent: 1.");
      EXPECT_EQ(json_get_int(b, "day", 0), kToday + 1);
      EXPECT_EQ(json_get_int(b, "start", 0), 600);
      // The default is the opposite of what is expected, here and in the other branch, so a
      // missing "auto" would fail the test.
      EXPECT_TRUE(json_get_bool(b, "auto", false));
      EXPECT_NE(back.find(ics_date_text(kToday + 1) + "T100000"), std::string::npos) << back;
    } else {
      // Taking over the move also sends the block's copy again, so it counts once as moved and
      // once as sent. The sync after that finds nothing to do, which shows that the two sides have
      // settled.
      EXPECT_EQ(calsync_summary(r), "Its events: no changes; Vardel Dedur's sent: 1; study blocks moved there: 1.");
      EXPECT_EQ(json_get_int(b, "day", 0), kToday + 2);
      // 14:00 is 14 * 60 = 840 minutes and 15:30 is 930.
      EXPECT_EQ(json_get_int(b, "start", 0), 840);
      EXPECT_EQ(json_get_int(b, "end", 0), 930);
      EXPECT_FALSE(json_get_bool(b, "auto", true));
      EXPECT_NE(back.find(day + "T140000"), std::string::npos) << back;
      EXPECT_EQ(calsync_summary(t.run()), "Its events: no changes.");
    }
  }
}

// The copy's content is otherwise still right, but without the hash it is written anew. Nothing is
// read back from it into the plan.
TEST(CalSyncPlan, ACopyWithoutItsHashIsSentAgain) {
  Plan t;
  t.run();
  const std::string name = "/cal/vd-class-c1_vizivudader.ics";
  t.dav.put(name, drop_line(t.object("vd-class-c1_vizivudader.ics"), "X-VIZIVUDADER-HASH"));
  CalSyncResult r;
  EXPECT_EQ(t.run_seen(&r), (std::vector<std::string>{"REPORT /cal/", "PUT " + name}));
  EXPECT_EQ(r.sent, 1);
  EXPECT_EQ(r.blocks_moved, 0);
}

TEST(CalSyncPlan, SixFailuresStopTheSendingAndLaterCopiesStay) {
  Plan t;
  t.run();  // class, block and own event are there
  for (int i = 0; i < 8; ++i)
    t.add("tasks", {{"id", "t" + std::to_string(i)}, {"title", "Essay " + std::to_string(i)}, {"due_day", kToday + 5}});
  // Set only after the first sync, so that the three copies exist before the server begins to
  // refuse.
  t.dav.set_put_status(507);
  CalSyncResult r;
  const std::vector<std::string> seen = t.run_seen(&r);
  ASSERT_EQ(r.warnings.size(), 6u);
  EXPECT_EQ(r.warnings[0], "Couldn't send \"Due: Essay 0\": The server answered HTTP 507.");
  // One REPORT and six PUTs: of the eight new tasks the last two are not even tried.
  EXPECT_EQ(seen.size(), 7u);
  for (const std::string& req : seen) EXPECT_EQ(req.rfind("DELETE", 0), std::string::npos) << req;
  EXPECT_EQ(t.dav.objects().size(), 3u);
}

// Tells apart four objects that the plan doesn't account for: the removed block's copy and a
// weekly class without an end are deleted, while a single day 30 days back and a lone changed
// repeat are left on the server.
TEST(CalSyncPlan, WhatThePlanNoLongerHasIsTakenOff) {
  Plan t;
  t.run();
  // The UIDs have the form the plan uses but name records the store doesn't have. The extra text
  // goes inside the event, which is how the weekly rule gets in.
  const auto own_copy = [](const std::string& uid, int day, const std::string& extra = "") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART;VALUE=DATE:" +
           ics_date_text(day) + "\r\nSUMMARY:Old\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  t.dav.put("/cal/old.ics", own_copy("vd-task-old@vizivudader", kToday - 30));
  t.dav.put("/cal/weekly.ics", own_copy("vd-class-gone@vizivudader", kToday - 30, "RRULE:FREQ=WEEKLY\r\n"));
  // A changed repeat of a copy alone is neither used nor taken off.
  t.dav.put("/cal/repeat.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:vd-class-x@vizivudader\r\n"
                               "RECURRENCE-ID;VALUE=DATE:" + ics_date_text(kToday) + "\r\nDTSTART;VALUE=DATE:" +
                               ics_date_text(kToday) + "\r\nSUMMARY:Moved\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  store_remove(t.s, "blocks", "b1");
  CalSyncResult r;
  const std::vector<std::string> seen = t.run_seen(&r);
  EXPECT_EQ(calsync_summary(r), "Its events: no changes; Vardel Dedur's sent: 0, 2 taken off.");
  EXPECT_EQ(seen, (std::vector<std::string>{"REPORT /cal/", "DELETE /cal/vd-block-b1_vizivudader.ics",
                                            "DELETE /cal/weekly.ics"}));
  EXPECT_TRUE(t.dav.objects().contains("/cal/old.ics"));
  EXPECT_TRUE(t.dav.objects().contains("/cal/repeat.ics"));
  // None of the objects put there by hand may come in as an event either; only the plan's own is
  // left.
  EXPECT_EQ(store_count(t.s, "events"), 1);
}

}  // namespace
