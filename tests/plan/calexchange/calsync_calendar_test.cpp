/*
 * Checks how a calendar's sync is chosen by its kind, stamped on its record and summed up in one
 * sentence, and how a subscribed address is read into events. The tests put a record in
 * "calendars", run calsync_calendar on it, then compare the returned CalSyncResult with what the
 * store holds. The subscription tests fetch from a local server, which must be running before the
 * address is built because its port is part of the URL. Several of them sync one store repeatedly,
 * so each step depends on the events left by the step before.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/store.h"
#include "plan/calexchange/calsync.h"
#include "tests/net/http_fixture.h"
#include "tests/net/tls_fixture.h"

namespace {

// The arguments are positional and all ints, so a swapped pair still compiles: counts(0, 0, 0, 0,
// 2, 0, 0) sets only taken_off. The error and warnings stay empty for the caller to fill in.
CalSyncResult counts(int added, int changed, int removed, int sent, int taken_off, int edits_sent, int blocks_moved) {
  CalSyncResult r;
  r.added = added;
  r.changed = changed;
  r.removed = removed;
  r.sent = sent;
  r.taken_off = taken_off;
  r.edits_sent = edits_sent;
  r.blocks_moved = blocks_moved;
  return r;
}

// Parts with nothing to report are dropped, with two exceptions: the events part falls back to "no
// changes", and the sent part appears when either of its counts is set, so taken_off = 2 alone
// still prints "sent: 0, 2 taken off".
TEST(CalSyncSummary, Examples) {
  struct Case {
    CalSyncResult result;
    const char* want;
  };
  // The counts are nonzero on purpose: the case shows that an error replaces the whole sentence,
  // while a warning, as in the next result, doesn't alter it.
  CalSyncResult failed = counts(3, 1, 1, 2, 2, 2, 2);
  failed.error = "The calendar's address answered HTTP 404.";
  CalSyncResult warned;
  warned.warnings = {"Couldn't send \"x\": no."};
  const Case cases[] = {
      {counts(0, 0, 0, 0, 0, 0, 0), "Its events: no changes."},
      {counts(3, 0, 1, 12, 2, 1, 1),
       "Its events: 3 new, 1 removed; Vardel Dedur's sent: 12, 2 taken off; your edits sent: 1; study blocks moved "
       "there: 1."},
      {counts(0, 0, 0, 0, 2, 0, 0), "Its events: no changes; Vardel Dedur's sent: 0, 2 taken off."},
      {counts(0, 4, 0, 7, 0, 0, 0), "Its events: 4 changed; Vardel Dedur's sent: 7."},
      {counts(1, 2, 3, 0, 0, 10, 0), "Its events: 1 new, 2 changed, 3 removed; your edits sent: 10."},
      {counts(0, 0, 0, 0, 0, 0, 1234), "Its events: no changes; study blocks moved there: 1234."},
      {failed, "The calendar's address answered HTTP 404."},
      {warned, "Its events: no changes."},
  };
  for (const Case& c : cases) EXPECT_EQ(calsync_summary(c.result), c.want);
}

json calendar(const std::string& id, json fields) {
  fields["id"] = id;
  return fields;
}

void put_calendar(Store& s, const std::string& id, json fields) {
  json rec = calendar(id, std::move(fields));
  store_put(s, "calendars", rec);
}

// A missing record gives an error without creating a record to hold it. The kinds "file" and
// "feed" succeed with nothing to do and aren't stamped, so their last_sync stays 5.
TEST(CalSyncFrame, MissingFileFeedAndUnknownKinds) {
  Store s;
  CalSyncResult gone = calsync_calendar(s, "nope", "", 20000);
  EXPECT_EQ(gone.error, "That calendar isn't there any more.");
  EXPECT_EQ(calsync_summary(gone), "That calendar isn't there any more.");
  EXPECT_FALSE(store_get(s, "calendars", "nope"));

  for (const char* kind : {"file", "feed"}) {
    SCOPED_TRACE(kind);
    put_calendar(s, kind, {{"kind", kind}, {"last_sync", 5}});
    const CalSyncResult r = calsync_calendar(s, kind, "", 20000);
    EXPECT_EQ(calsync_summary(r), "Its events: no changes.");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(json_get_int64(*store_get(s, "calendars", kind), "last_sync", 0), 5);
  }

  // A record with no kind at all is treated like one with an unknown kind. Unlike "file" and
  // "feed", both do get stamped, with the error kept in last_error.
  put_calendar(s, "none", json::object());
  put_calendar(s, "odd", {{"kind", "carrier-pigeon"}, {"last_error", ""}});
  for (const char* id : {"none", "odd"}) {
    SCOPED_TRACE(id);
    const CalSyncResult r = calsync_calendar(s, id, "", 20000);
    EXPECT_EQ(r.error, "Unknown kind of calendar.");
    const json& rec = *store_get(s, "calendars", id);
    EXPECT_EQ(json_get_string(rec, "last_error"), "Unknown kind of calendar.");
    EXPECT_GT(json_get_int64(rec, "last_sync", 0), 0);
  }
}

TEST(CalSyncFrame, FinishStampsAndClearsTheError) {
  Store s;
  put_calendar(s, "c", {{"kind", "ics"}, {"last_error", "old trouble"}, {"last_sync", 1}});
  CalSyncResult r = counts(2, 0, 0, 0, 0, 0, 0);
  // The result carries no error, so the stamp overwrites "old trouble" with an empty last_error.
  // The counts come back as they were passed in.
  const CalSyncResult back = calsync_finish(s, "c", r);
  EXPECT_EQ(back.added, 2);
  const json& rec = *store_get(s, "calendars", "c");
  EXPECT_EQ(json_get_string(rec, "last_error"), "");
  EXPECT_GT(json_get_int64(rec, "last_sync", 0), 1);
  EXPECT_TRUE(s.dirty.contains("calendars/c"));
  // Gone records are not brought back by a stamp.
  store_remove(s, "calendars", "c");
  calsync_finish(s, "c", r);
  EXPECT_FALSE(store_get(s, "calendars", "c"));
}

const char* kThreeEvents =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Term dates\r\n"
    "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Term starts\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART;VALUE=DATE:20260216\r\nSUMMARY:Reading week\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:c@x\r\nDTSTART;VALUE=DATE:20260327\r\nSUMMARY:Term ends\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
// Against kThreeEvents, a@x has a new SUMMARY, b@x is the same and c@x is missing, which makes one
// changed and one removed.
const char* kTwoEvents =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Term dates\r\n"
    "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Term begins\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART;VALUE=DATE:20260216\r\nSUMMARY:Reading week\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
// A well-formed calendar without events is a valid reply and empties the subscription, whereas a
// body that isn't a calendar is an error and removes nothing.
const char* kEmpty = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

// A subscription address whose reply the test sets.
struct FeedServer {
  httplib::Server srv;
  // The handler runs on the server's threads while the test sets replies from its own, so both
  // take this lock around the status and the body.
  std::mutex mu;
  int status = 200;
  std::string body;
  std::vector<std::string> agents;
  // Declared last so that it is destroyed first: the server stops before the members its handler
  // uses go away. Being optional, it also lets a test stop the server early with reset().
  std::optional<ServerRunner> run;

  FeedServer() {
    srv.Get("/cal.ics", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      agents.push_back(req.get_header_value("User-Agent"));
      res.status = status;
      res.set_content(body, "text/calendar");
    });
    // Started only once the route is registered, so no request can arrive before there is a
    // handler for it.
    run.emplace(srv);
  }
  // The reply stays in force for every later request until the next call.
  void answer(int s, std::string b) {
    std::lock_guard<std::mutex> lock(mu);
    status = s;
    body = std::move(b);
  }
};

int64_t events_of(Store& s, const std::string& calendar_id) {
  return store_count(s, "events", [&](const json& r) { return json_get_string(r, "calendar_id") == calendar_id; });
}

TEST(CalSyncSubscription, NewChangedRemovedAndEmptied) {
  ScopedEnv env;
  FeedServer feed;
  Store s;
  // The spaces around the address show that it is trimmed before the fetch, and the empty name is
  // what lets the feed's X-WR-CALNAME be taken over.
  put_calendar(s, "sub", {{"kind", "ics"}, {"url", "  " + feed.run->url("/cal.ics") + " "}, {"name", ""}});

  feed.answer(200, kThreeEvents);
  CalSyncResult r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_EQ(calsync_summary(r), "Its events: 3 new.");
  EXPECT_EQ(events_of(s, "sub"), 3);
  EXPECT_EQ(json_get_string(*store_get(s, "calendars", "sub"), "name"), "Term dates");
  EXPECT_EQ(feed.agents.back(), "Vardel Dedur");

  feed.answer(200, kTwoEvents);
  r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_EQ(calsync_summary(r), "Its events: 1 changed, 1 removed.");

  // The two events left by the previous step go, and the sync still counts as a success with no
  // last_error.
  feed.answer(200, kEmpty);
  r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_EQ(calsync_summary(r), "Its events: 2 removed.");
  EXPECT_EQ(events_of(s, "sub"), 0);
  EXPECT_EQ(json_get_string(*store_get(s, "calendars", "sub"), "last_error"), "");
}

TEST(CalSyncSubscription, KeepsItsName) {
  ScopedEnv env;
  FeedServer feed;
  Store s;
  // A name that is already set wins over the feed's "Term dates".
  put_calendar(s, "sub", {{"kind", "ics"}, {"url", feed.run->url("/cal.ics")}, {"name", "Mine"}});
  feed.answer(200, kThreeEvents);
  calsync_calendar(s, "sub", "", 20000);
  EXPECT_EQ(json_get_string(*store_get(s, "calendars", "sub"), "name"), "Mine");

}

TEST(CalSyncSubscription, WebcalIsFetchedOverHttps) {
  ScopedEnv env;
  TlsFixture tls;
  ASSERT_TRUE(tls.srv.is_valid());
  // Has to be set before the sync, so that the client accepts the fixture's certificate as signed
  // by a known authority.
  env.set("SSL_CERT_FILE", tls.ca_file);
  tls.srv.Get("/cal.ics", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kThreeEvents, "text/calendar");
  });
  ServerRunner run(tls.srv, "https");
  Store s;
  put_calendar(s, "sub", {{"kind", "ics"}, {"url", "webcal://127.0.0.1:" + std::to_string(run.port()) + "/cal.ics"}});
  EXPECT_EQ(calsync_summary(calsync_calendar(s, "sub", "", 20000)), "Its events: 3 new.");
}

TEST(CalSyncSubscription, FailuresLeaveTheEventsAndLandInLastError) {
  ScopedEnv env;
  FeedServer feed;
  Store s;
  put_calendar(s, "sub", {{"kind", "ics"}, {"url", feed.run->url("/cal.ics")}});
  feed.answer(200, kThreeEvents);
  // Puts three events in place, which the failing syncs below must leave alone.
  calsync_calendar(s, "sub", "", 20000);

  feed.answer(404, "not here");
  CalSyncResult r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_EQ(r.error, "The calendar's address answered HTTP 404.");
  EXPECT_EQ(json_get_string(*store_get(s, "calendars", "sub"), "last_error"), r.error);

  // The status is 200 here, so the failure has to come from looking at the body. Taking it for an
  // empty calendar would delete all three events.
  feed.answer(200, "<html><body>Sign in</body></html>");
  r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_EQ(r.error, "This isn't a calendar file (no BEGIN:VCALENDAR).");
  EXPECT_EQ(events_of(s, "sub"), 3);

  // Nobody listens there any more.
  const std::string url = feed.run->url("/cal.ics");
  feed.run.reset();
  r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_FALSE(r.error.empty());
  // With no connection there is no status to quote, so the error must not be worded as an HTTP
  // answer.
  EXPECT_EQ(r.error.find("HTTP "), std::string::npos);
  EXPECT_EQ(events_of(s, "sub"), 3);

  json& rec = *store_get(s, "calendars", "sub");
  rec["url"] = "";
  // The address was changed directly in the stored record, so the store has to be told about it.
  store_touch(s, "calendars", "sub");
  r = calsync_calendar(s, "sub", "", 20000);
  EXPECT_FALSE(r.error.empty());
}

}  // namespace
