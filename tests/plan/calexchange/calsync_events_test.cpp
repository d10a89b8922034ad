/*
 * Checks the two-way sync of a CalDAV calendar's events against a fake server: what is taken in,
 * sent, removed or left alone, and which requests that takes. The tests set up objects under /cal/
 * and records of the calendar "dav", sync, then compare the summary, the requests seen, the stored
 * events and the server's objects. A stored event remembers its last agreed state in two fields:
 * "etag" for the server's copy and "synced" for the hash of its own compared fields. A mismatch in
 * the first means a change there, in the second an edit here. Days are offsets from kToday, which
 * decides whether an event touches the sync's window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/caldav.h"
#include "plan/calexchange/calsync.h"
#include "plan/calexchange/ics.h"
#include "support/scoped_tz.h"
#include "tests/net/http_fixture.h"
#include "tests/plan/calexchange/calsync_fixture.h"

namespace {

const int kToday = kSyncToday;

std::string ymd(int day) { return ics_date_text(day); }

// One VEVENT, times in UTC.
std::string vevent(const std::string& uid, const std::string& summary, int day, const std::string& extra = "") {
  // The event runs from 10:00 to 11:00 UTC. The extra text lands just before END:VEVENT and must
  // bring its own CRLF at the end of each line.
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:" + ymd(day) + "T100000Z\r\nDTEND:" + ymd(day) +
         "T110000Z\r\nSUMMARY:" + summary + "\r\n" + extra + "END:VEVENT\r\n";
}
// Takes any number of VEVENTs joined together, which is how a series and its changed repeat end up
// in one object.
std::string vcal(const std::string& events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n" + events + "END:VCALENDAR\r\n";
}

struct Sync : FakeSync {
  Sync() : FakeSync(false) {}
  // Dereferences the lookup, so the record must exist; tests for a removed event call store_get
  // themselves.
  json& ev(const std::string& id) { return *store_get(s, "events", id); }
  std::string local(const std::string& id, json fields) {
    fields["id"] = id;
    // Records belong to the synced calendar unless the test says otherwise; an empty calendar_id
    // makes an event that is never sent.
    if (!fields.contains("calendar_id")) fields["calendar_id"] = "dav";
    store_put(s, "events", fields);
    return id;
  }
  // Leaves "synced" as it was, so the record's hash no longer matches it and the next sync sees an
  // edit made here.
  void edit(const std::string& id, const char* key, json value) {
    ev(id)[key] = std::move(value);
    store_touch(s, "events", id);
  }
};

// The id of a single event or of a series as a whole. A changed repeat passes its original day in
// place of kNoDay, so both can be stored under one UID.
std::string series_id(const std::string& uid) { return ics_event_id("dav", uid, kNoDay); }

TEST(CalSyncEventHash, FieldsAndTheirDefaults) {
  const json full = {{"title", "Lab"},       {"day", 20100},     {"start", 540},   {"end", 600},
                     {"end_day", nullptr},   {"rrule", "FREQ=WEEKLY"}, {"exdates", {20107, 20114}},
                     {"location", "B12"},    {"notes", "bring"}, {"busy", false}};
  // The hash covers ten fields joined by "|" in a fixed order. Changing that order or a default
  // would make stored "synced" values mismatch, so unedited events would look edited.
  EXPECT_EQ(calsync_event_hash(full), ics_hash_hex("Lab|20100|540|600|-1|FREQ=WEEKLY|[20107,20114]|B12|bring|0"));
  EXPECT_EQ(calsync_event_hash(json::object()), ics_hash_hex("|0|-1|-1|-1|||||1"));
  // An end_day of -1 or null hashes like a missing one, and exdates that aren't a list hash as
  // empty, so different ways of writing "nothing" don't count as an edit.
  EXPECT_EQ(calsync_event_hash({{"day", -3}, {"end_day", -1}, {"exdates", "x"}, {"busy", true}}),
            ics_hash_hex("|-3|-1|-1|-1|||||1"));
  EXPECT_EQ(calsync_event_hash({{"day", 5}, {"end_day", 7}}), ics_hash_hex("|5|-1|-1|7|||||1"));
  const std::string h = calsync_event_hash(full);
  EXPECT_EQ(h.size(), 16u);
  // Keys the sync doesn't compare leave it alone.
  json other = full;
  // An etag changes on the server without any edit here; if it were hashed, taking in a new one
  // would look like a local change.
  other["priority"] = 1;
  other["etag"] = "\"x\"";
  EXPECT_EQ(calsync_event_hash(other), h);
}

TEST(CalSyncEvents, TakenInThenAnUnchangedSyncMakesOneRequest) {
  Sync t;
  t.dav.put("/cal/a.ics", vcal(vevent("a@other", "Dentist", kToday + 3, "LOCATION:Town\r\n")));
  t.dav.put("/cal/b.ics", vcal(vevent("b@other", "Concert", kToday + 9)));
  // This UID has the form the plan uses for its own entries, so the object is passed over: three
  // objects give two events.
  t.dav.put("/cal/plan.ics", vcal(vevent("vd-class-c1@vizivudader", "Anatomy", kToday)));
  CalSyncResult r;
  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(calsync_summary(r), "Its events: 2 new.");
  const json& a = t.ev(series_id("a@other"));
  EXPECT_EQ(json_get_string(a, "title"), "Dentist");
  EXPECT_EQ(json_get_string(a, "location"), "Town");
  // T100000Z is stored as minutes after midnight: 10 * 60 = 600.
  EXPECT_EQ(json_get_int(a, "start", 0), 600);
  EXPECT_EQ(json_get_string(a, "kind"), "event");
  EXPECT_EQ(json_get_int(a, "priority", 0), 3);
  EXPECT_EQ(json_get_string(a, "href"), t.dav.base() + "/cal/a.ics");
  EXPECT_EQ(json_get_string(a, "etag"), t.dav.objects()["/cal/a.ics"].etag);
  // A freshly taken event must already be in step, or the next sync would send it straight back.
  EXPECT_EQ(json_get_string(a, "synced"), calsync_event_hash(a));
  EXPECT_EQ(store_count(t.s, "events"), 2);

  // Compared again after the second sync, to show that an unchanged event isn't rewritten in the
  // store.
  const int64_t stamp = json_get_int64(a, "updated_at", 0);
  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(calsync_summary(r), "Its events: no changes.");
  EXPECT_EQ(json_get_int64(t.ev(series_id("a@other")), "updated_at", 0), stamp);
}

// Both sides after one sync: the local title edited or not, the server's
// copy rewritten or not (with a LAST-MODIFIED relative to the record's
// "updated_at", or none).
TEST(CalSyncEvents, ChangedHereThereOrBoth) {
  struct Case {
    const char* name;
    bool local;
    bool remote;
    int modified;  // seconds after the record's updated_at; 99: no LAST-MODIFIED
    const char* title;
    const char* summary;
  };
  // A change on one side goes to the other. When both changed, the later one wins and a tie goes
  // to the server, but a server copy without LAST-MODIFIED loses to the local edit.
  const Case cases[] = {
      {"neither", false, false, 0, "Dentist", "Its events: no changes."},
      {"there", false, true, 99, "Dentist there", "Its events: 1 changed."},
      {"here", true, false, 0, "Dentist here", "Its events: no changes; your edits sent: 1."},
      {"both, no time there", true, true, 99, "Dentist here", "Its events: no changes; your edits sent: 1."},
      {"both, there later", true, true, 60, "Dentist there", "Its events: 1 changed."},
      {"both, same time", true, true, 0, "Dentist there", "Its events: 1 changed."},
      {"both, here later", true, true, -60, "Dentist here", "Its events: no changes; your edits sent: 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sync t;
    t.dav.put("/cal/a.ics", vcal(vevent("a@other", "Dentist", kToday + 3)));
    t.run();
    const std::string id = series_id("a@other");
    // A whole minute about an hour ago. At 7,230,500 ms the division gives 120, less 60 is 60, so
    // the result is 3,600,000 ms. With leftover seconds, the "same time" case would read as
    // earlier there, and the hour keeps the case of +60 seconds in the past.
    const int64_t when = (time_now_ms() / 60000 - 60) * 60000;  // LAST-MODIFIED is read to the minute
    if (c.local) t.edit(id, "title", "Dentist here");
    // Written after the edit so that this exact time is the one compared with LAST-MODIFIED. The
    // field isn't part of the hash, so setting it doesn't count as an edit.
    t.ev(id)["updated_at"] = when;
    if (c.remote) {
      // The offset is in seconds and the clock in milliseconds, so 60 becomes 60,000 ms, one
      // minute later. The marker 99 leaves the line out altogether.
      const std::string stamp =
          c.modified == 99 ? "" : "LAST-MODIFIED:" + ics_utc_stamp(when + c.modified * 1000) + "\r\n";
      t.dav.put("/cal/a.ics", vcal(vevent("a@other", "Dentist there", kToday + 3, stamp)));
    }
    CalSyncResult r;
    const std::vector<std::string> seen = t.run_seen(&r);
    EXPECT_EQ(calsync_summary(r), c.summary);
    EXPECT_EQ(json_get_string(t.ev(id), "title"), c.title);
    const bool sent = std::string(c.title) == "Dentist here";
    // A local win costs the REPORT and one PUT. When the server wins, the REPORT has already
    // brought the data and nothing more is asked.
    EXPECT_EQ(seen.size(), sent ? 2u : 1u);
    const FakeCalDav::Object there = t.dav.objects()["/cal/a.ics"];
    EXPECT_EQ(there.data.find("SUMMARY:" + std::string(c.title)) != std::string::npos, true);
    // Whichever side won, both markers must be renewed; a stale one would make the next sync find
    // a change again.
    EXPECT_EQ(json_get_string(t.ev(id), "etag"), there.etag);
    EXPECT_EQ(json_get_string(t.ev(id), "synced"), calsync_event_hash(t.ev(id)));
    // In step afterwards.
    EXPECT_EQ(t.run_seen(), std::vector<std::string>{"REPORT /cal/"});
  }
}

TEST(CalSyncEvents, NewLocalEventsGetTheSuffixUidAndMapBack) {
  Sync t;
  t.local("e1", {{"title", "Study group"}, {"day", kToday + 2}, {"start", 600}, {"end", 660}});
  t.local("far", {{"title", "Graduation"}, {"day", kToday + 730}});
  // Has no calendar, so it stays here: four local events, but only three edits sent.
  t.local("own", {{"title", "Mine"}, {"day", kToday}, {"calendar_id", ""}});
  t.local("vd-odd@vizivudader", {{"title", "Odd id"}, {"day", kToday + 1}});
  CalSyncResult r;
  const std::vector<std::string> seen = t.run_seen(&r);
  EXPECT_EQ(calsync_summary(r), "Its events: no changes; your edits sent: 3.");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], "PUT /cal/e1_local.vizivudader.ics");
  EXPECT_EQ(seen[2], "PUT /cal/far_local.vizivudader.ics");
  // Never a UID of the plan's own form, which the next sync would pass over.
  EXPECT_EQ(json_get_string(t.ev("vd-odd@vizivudader"), "uid"), "xvd-odd@vizivudader@local.vizivudader");
  // The UID is the record's id plus a fixed suffix, so a later sync can find the record again by
  // cutting the suffix off.
  EXPECT_EQ(json_get_string(t.ev("e1"), "uid"), "e1@local.vizivudader");
  EXPECT_EQ(json_get_string(t.ev("e1"), "href"), t.dav.base() + "/cal/e1_local.vizivudader.ics");
  EXPECT_NE(t.dav.objects()["/cal/e1_local.vizivudader.ics"].data.find("UID:e1@local.vizivudader"),
            std::string::npos);
  EXPECT_FALSE(store_get(t.s, "events", "own")->contains("href"));

  // The far one is outside the query's window: the fake answers it anyway.
  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(calsync_summary(r), "Its events: no changes.");
  t.dav.put("/cal/e1_local.vizivudader.ics",
            vcal(vevent("e1@local.vizivudader", "Study group moved", kToday + 2)));
  r = t.run();
  EXPECT_EQ(calsync_summary(r), "Its events: 1 changed.");
  EXPECT_EQ(json_get_string(t.ev("e1"), "title"), "Study group moved");
  // The moved event was matched to e1 through its UID. A count of five would mean it came in as a
  // second record.
  EXPECT_EQ(store_count(t.s, "events"), 4);
  EXPECT_EQ(json_get_string(t.ev("vd-odd@vizivudader"), "title"), "Odd id");
}

// Cutting the suffix off a UID may lead to a record of this calendar or to a free id, never to a
// record held elsewhere. "mine" and "sub" belong elsewhere, so the incoming events get ids made
// from calendar and UID, while "fresh" is free and is used as it stands.
TEST(CalSyncEvents, ASuffixUidNamesOnlyThisCalendarsRecords) {
  Sync t;
  t.local("mine", {{"title", "My own"}, {"day", kToday}, {"calendar_id", ""}});
  t.local("sub", {{"title", "Subscribed"}, {"day", kToday}, {"calendar_id", "other"}});
  t.dav.put("/cal/x.ics", vcal(vevent("mine@local.vizivudader", "Hijack", kToday)));
  t.dav.put("/cal/y.ics", vcal(vevent("sub@local.vizivudader", "Hijack", kToday)));
  t.dav.put("/cal/z.ics", vcal(vevent("fresh@local.vizivudader", "Arrived", kToday)));
  const CalSyncResult r = t.run();
  EXPECT_EQ(calsync_summary(r), "Its events: 3 new.");
  EXPECT_EQ(json_get_string(t.ev("mine"), "title"), "My own");
  EXPECT_EQ(json_get_string(t.ev("mine"), "calendar_id"), "");
  EXPECT_EQ(json_get_string(t.ev("sub"), "calendar_id"), "other");
  EXPECT_EQ(json_get_string(t.ev(series_id("mine@local.vizivudader")), "title"), "Hijack");
  EXPECT_EQ(json_get_string(t.ev("fresh"), "calendar_id"), "dav");
}

TEST(CalSyncEvents, APutWithoutETagIsTakenBackOnce) {
  Sync t;
  t.dav.set_put_without_etag(true);
  t.local("e1", {{"title", "Walk"}, {"day", kToday}, {"start", 600}, {"end", 660}});
  t.run();
  EXPECT_TRUE(json_get_string(t.ev("e1"), "etag").starts_with("sent-"));
  EXPECT_EQ(calsync_summary(t.run()), "Its events: 1 changed.");
  EXPECT_EQ(json_get_string(t.ev("e1"), "etag"), t.dav.objects()["/cal/e1_local.vizivudader.ics"].etag);
  EXPECT_EQ(calsync_summary(t.run()), "Its events: no changes.");
}

// An event missing from the reply is removed only if it touches the window, because for one
// outside it the silence proves nothing. "weekly" began a year ago but has no end, so it goes;
// "ended" stopped 100 days ago and "old" was a single day last year, so both stay.
TEST(CalSyncEvents, GoneThereIsRemovedWhenItTouchesTheWindow) {
  Sync t;
  const std::string old_until = ymd(kToday - 100);
  t.dav.put("/cal/soon.ics", vcal(vevent("soon", "Soon", kToday + 5)));
  t.dav.put("/cal/edited.ics", vcal(vevent("edited", "Edited", kToday + 6)));
  t.dav.put("/cal/old.ics", vcal(vevent("old", "Old", kToday - 365)));
  t.dav.put("/cal/weekly.ics", vcal(vevent("weekly", "Weekly", kToday - 365, "RRULE:FREQ=WEEKLY\r\n")));
  t.dav.put("/cal/ended.ics",
            vcal(vevent("ended", "Ended", kToday - 365, "RRULE:FREQ=WEEKLY;UNTIL=" + old_until + "\r\n")));
  EXPECT_EQ(calsync_summary(t.run()), "Its events: 5 new.");
  // An unsent edit doesn't save the record: it is removed like the others and no PUT puts it back
  // on the server.
  t.edit(series_id("edited"), "title", "Edited here");
  for (const char* p : {"/cal/soon.ics", "/cal/edited.ics", "/cal/old.ics", "/cal/weekly.ics", "/cal/ended.ics"})
    t.dav.remove(p);
  CalSyncResult r;
  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(calsync_summary(r), "Its events: 3 removed.");
  EXPECT_FALSE(store_get(t.s, "events", series_id("soon")));
  EXPECT_FALSE(store_get(t.s, "events", series_id("edited")));
  EXPECT_FALSE(store_get(t.s, "events", series_id("weekly")));
  EXPECT_TRUE(store_get(t.s, "events", series_id("old")));
  EXPECT_TRUE(store_get(t.s, "events", series_id("ended")));
}

TEST(CalSyncEvents, DeletedHereIsTakenOffUnlessOlderThanTheCalendar) {
  Sync t;
  t.dav.put("/cal/one.ics", vcal(vevent("one", "One", kToday + 1)));
  t.dav.put("/cal/series.ics", vcal(vevent("series", "Series", kToday, "RRULE:FREQ=DAILY;COUNT=5\r\n") +
                                    "BEGIN:VEVENT\r\nUID:series\r\nRECURRENCE-ID:" + ymd(kToday + 1) +
                                    "T100000Z\r\nDTSTART:" + ymd(kToday + 1) + "T150000Z\r\nDTEND:" +
                                    ymd(kToday + 1) + "T160000Z\r\nSUMMARY:Series moved\r\nEND:VEVENT\r\n"));
  t.dav.put("/cal/kept.ics", vcal(vevent("kept", "Kept", kToday + 2)));
  // Four events from three objects, since series.ics holds the series and its moved repeat.
  EXPECT_EQ(calsync_summary(t.run()), "Its events: 4 new.");
  store_remove(t.s, "events", series_id("one"));
  store_remove(t.s, "events", series_id("series"));
  store_remove(t.s, "events", series_id("kept"));
  // "kept" was deleted before this calendar was added again.
  json& cal = *store_get(t.s, "calendars", "dav");
  // Sets up the order the rule depends on. The calendar is dated a minute ahead and the deletions
  // of "one" and "series" two minutes ahead, so those are newer than the calendar and count. The
  // deletion of "kept" is older, so that event is taken in again as new.
  cal["created_at"] = time_now_ms() + 60000;
  for (const std::string& id : {series_id("one"), series_id("series")})
    t.s.collections["events"][id]["updated_at"] = time_now_ms() + 120000;
  CalSyncResult r;
  const std::vector<std::string> seen = t.run_seen(&r);
  EXPECT_EQ(calsync_summary(r), "Its events: 1 new; Vardel Dedur's sent: 0, 1 taken off.");
  // No DELETE goes out for series.ics, because it would also take away the moved repeat that is
  // stored in the same object.
  EXPECT_EQ(seen, (std::vector<std::string>{"REPORT /cal/", "DELETE /cal/one.ics"}));
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_FALSE(t.dav.objects().contains("/cal/one.ics"));
  EXPECT_TRUE(t.dav.objects().contains("/cal/series.ics"));
  EXPECT_EQ(json_get_string(t.ev(series_id("kept")), "title"), "Kept");
}

TEST(CalSyncEvents, ChangedOccurrencesStayBesideTheirSeries) {
  Sync t;
  const std::string moved = "BEGIN:VEVENT\r\nUID:s@x\r\nRECURRENCE-ID:" + ymd(kToday + 1) + "T100000Z\r\nDTSTART:" +
                            ymd(kToday + 1) + "T150000Z\r\nDTEND:" + ymd(kToday + 1) +
                            "T160000Z\r\nSUMMARY:Standup late\r\nEND:VEVENT\r\n";
  t.dav.put("/cal/s.ics", vcal(vevent("s@x", "Standup", kToday, "RRULE:FREQ=DAILY;COUNT=5\r\n") + moved));
  EXPECT_EQ(calsync_summary(t.run()), "Its events: 2 new.");
  // The id uses the repeat's original day from RECURRENCE-ID. The record has no rule of its own,
  // or the moved time, 15:00 = 900 minutes, would repeat as well.
  const json& occ = t.ev(ics_event_id("dav", "s@x", kToday + 1));
  EXPECT_EQ(json_get_string(occ, "rrule"), "");
  EXPECT_EQ(json_get_int(occ, "start", 0), 900);
  EXPECT_EQ(json_get_string(t.ev(series_id("s@x")), "rrule"), "FREQ=DAILY;COUNT=5");
  EXPECT_EQ(calsync_summary(t.run()), "Its events: no changes.");

  // The series edited here can't be written back over its changed repeat.
  t.edit(series_id("s@x"), "title", "Standup here");
  CalSyncResult r;
  // No PUT is tried: it would replace the whole object, and the changed repeat with it. The user
  // gets a warning instead.
  EXPECT_EQ(t.run_seen(&r), std::vector<std::string>{"REPORT /cal/"});
  EXPECT_EQ(r.warnings,
            std::vector<std::string>{"\"Standup here\" has changed single repeats there - edit it in that calendar."});
  EXPECT_EQ(store_count(t.s, "events"), 2);
}

// A series sent from here under a UID of its own keeps its record when a
// repeat of it is changed there: the UID then names two records.
TEST(CalSyncEvents, ASeriesKeepsItsRecordBesideItsChangedRepeats) {
  Sync t;
  // The start of 420 minutes is 07:00, which the T070000Z in RECURRENCE-ID below has to match to
  // name one of this series' repeats.
  t.local("mine", {{"title", "Run"}, {"day", kToday}, {"start", 420}, {"end", 480}, {"uid", "run@phone"},
                   {"rrule", "FREQ=DAILY;COUNT=4"}});
  EXPECT_EQ(calsync_summary(t.run()), "Its events: no changes; your edits sent: 1.");
  const std::string path = "/cal/run_phone.ics";
  std::string data = t.dav.objects()[path].data;
  const std::string repeat = "BEGIN:VEVENT\r\nUID:run@phone\r\nRECURRENCE-ID:" + ymd(kToday + 2) +
                             "T070000Z\r\nDTSTART:" + ymd(kToday + 2) + "T080000Z\r\nDTEND:" + ymd(kToday + 2) +
                             "T090000Z\r\nSUMMARY:Run late\r\nEND:VEVENT\r\n";
  // Placed before the closing line, so the object stays one calendar with two VEVENTs of the same
  // UID.
  data.insert(data.rfind("END:VCALENDAR"), repeat);
  t.dav.put(path, data);
  // The repeat is the new one. The series counts as changed because its object was rewritten, yet
  // it must stay in "mine" with its rule.
  EXPECT_EQ(calsync_summary(t.run()), "Its events: 1 new, 1 changed.");
  EXPECT_EQ(json_get_string(t.ev("mine"), "rrule"), "FREQ=DAILY;COUNT=4");
  EXPECT_EQ(json_get_string(t.ev(ics_event_id("dav", "run@phone", kToday + 2)), "title"), "Run late");
  // Run twice, so that two records sharing a UID would be caught if they kept replacing each other
  // from one sync to the next.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(calsync_summary(t.run()), "Its events: no changes.");
  EXPECT_EQ(store_count(t.s, "events"), 2);
}

TEST(CalSyncEvents, FailedPutsWarnAndAreRetried) {
  Sync t;
  t.dav.put("/cal/a.ics", vcal(vevent("a", "A", kToday)));
  t.run();
  t.local("e1", {{"title", "New"}, {"day", kToday}});
  t.edit(series_id("a"), "title", "A here");
  // Applies to every PUT until it is set back to 0, so both the edit and the new event fail.
  t.dav.set_put_status(507);
  CalSyncResult r;
  std::vector<std::string> seen = t.run_seen(&r);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0], "Couldn't send your change to \"A here\": The server answered HTTP 507.");
  EXPECT_EQ(r.warnings[1], "Couldn't add \"New\" there: The server answered HTTP 507.");
  // Without an href the event still counts as not yet sent, which is what makes the next sync try
  // it again.
  EXPECT_EQ(json_get_string(t.ev("e1"), "href"), "");
  // One REPORT and two PUTs: the first failure doesn't keep the second event from being tried.
  EXPECT_EQ(seen.size(), 3u);

  t.dav.set_put_status(0);
  r = t.run();
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.edits_sent, 2);

  // A 412 to If-Match is a warning, not a second PUT.
  t.edit(series_id("a"), "title", "A again");
  t.dav.set_put_status(412);
  seen = t.run_seen(&r);
  EXPECT_EQ(r.warnings, std::vector<std::string>{"Couldn't send your change to \"A again\": " +
                                                 std::string(kCalDavChangedThere)});
  EXPECT_EQ(seen.size(), 2u);
  // The old hash stays in place after the refusal, so the edit remains pending rather than being
  // taken for sent.
  EXPECT_NE(json_get_string(t.ev(series_id("a")), "synced"), calsync_event_hash(t.ev(series_id("a"))));
}

// With no answer to the query there is nothing to compare against, so the sync stops after that
// one request: e1 isn't sent and isn't even given a UID, and the error lands on the calendar's
// record.
TEST(CalSyncEvents, AFailedQueryTouchesNothing) {
  Sync t;
  t.local("e1", {{"title", "New"}, {"day", kToday}});
  json& cal = *store_get(t.s, "calendars", "dav");
  cal["url"] = t.dav.base() + "/missing/";
  store_touch(t.s, "calendars", "dav");
  CalSyncResult r;
  const std::vector<std::string> seen = t.run_seen(&r);
  EXPECT_EQ(r.error, "Nothing at that address (HTTP 404) - check the calendar's address.");
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(json_get_string(t.ev("e1"), "uid"), "");
  EXPECT_EQ(json_get_string(*store_get(t.s, "calendars", "dav"), "last_error"), r.error);
}

}  // namespace
