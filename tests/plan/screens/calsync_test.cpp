// "Other calendars": the rows the main page lists and their texts, a
// calendar's options, adding CalDAV calendars, subscribing, importing a .ics
// file (read apart, stored on the live Store), exporting to one, the
// published feed, and the dialog drawn: its pages, discovery and the user
// name lookup through futures held here, the import through its worker and
// an Arabic entry for every text.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/timeid.h"
#include "plan/calexchange/tz.h"
#include "support/calendar_screen_fixture.h"
#include "support/scoped_tz.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"

namespace {

using Strings = std::vector<std::string>;

// Two timed events and an all-day one in a calendar named "Hospital rota".
const char* const kRota =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Hospital rota\r\n"
    "BEGIN:VEVENT\r\nUID:r1@example.org\r\nDTSTART:20270104T090000\r\nDTEND:20270104T100000\r\n"
    "SUMMARY:Ward round\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:r2@example.org\r\nDTSTART:20270105T140000\r\nDTEND:20270105T150000\r\n"
    "SUMMARY:Clinic\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:r3@example.org\r\nDTSTART;VALUE=DATE:20270106\r\nSUMMARY:Study day\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// The record is taken by value, so callers can pass a braced literal while store_put still gets a
// named object to work on.
void put_to(Store& s, json record) { store_put(s, "calendars", record); }

// Joins the ids in the order store_list yields them, with a space after each one. Expected strings
// therefore end in a space, as in "e2 e4 ", and a collection with no live records gives an empty
// string.
std::string live_ids(Store& s, const char* collection) {
  std::string out;
  for (const json* r : store_list(s, collection)) out += json_get_string(*r, "id") + " ";
  return out;
}

// ---- Rows and options ----

TEST(CalsyncRows, KindTextAndSyncButtonByKind) {
  struct Case {
    json record;
    const char* kind;
    bool syncs;
  };
  // The text and the button fall back differently. A missing or unknown kind such as "webcal"
  // reads as "file" but still gets the sync button, because just the literal kind "file" takes the
  // button away. The push flag changes the text of a caldav record.
  for (const Case& c : {Case{{{"kind", "ics"}}, "subscription", true},
                        {{{"kind", "caldav"}, {"push", true}}, "two-way, with your plan", true},
                        {{{"kind", "caldav"}}, "two-way", true},
                        {{{"kind", "file"}}, "file", false},
                        {json::object(), "file", true},
                        {{{"kind", "webcal"}}, "file", true}}) {
    EXPECT_STREQ(calsync_row_kind_text(c.record), c.kind) << c.record.dump();
    EXPECT_EQ(calsync_row_syncs(c.record), c.syncs) << c.record.dump();
  }
}

TEST(CalsyncRows, StateShowsAProblemBeforeTheLastSync) {
  const ScopedTz tz("UTC");
  // Milliseconds built from days, minutes and a factor: 14 * 60 + 5 is 845 minutes into the day,
  // times 60000. The cast comes before the first multiplication because the product, about 1.8e12,
  // doesn't fit in 32 bits. The zone is pinned to UTC so that this instant reads back as 14:05.
  const int64_t at = (int64_t{day_from_civil(2027, 1, 4)} * 1440 + 14 * 60 + 5) * 60000;
  // Both fields are set here, so the result shows which wins: the error hides the sync time, and
  // its raw text moves to the tooltip.
  CalsyncRowState s = calsync_row_state({{"last_error", "HTTP 401"}, {"last_sync", at}});
  EXPECT_EQ(s.text, "problem");
  EXPECT_TRUE(s.problem);
  EXPECT_EQ(s.tooltip, "HTTP 401");
  // An empty last_error counts as no error, so a record whose error was cleared and not erased
  // goes back to showing its time.
  s = calsync_row_state({{"last_error", ""}, {"last_sync", at}});
  EXPECT_EQ(s.text, "synced 14:05");
  EXPECT_FALSE(s.problem);
  // A last_sync of 0 means the same as a missing one: no sync yet, and so no text instead of a
  // time taken from the epoch.
  EXPECT_EQ(calsync_row_state({{"last_sync", 0}}).text, "");
  EXPECT_EQ(calsync_row_state(json::object()).text, "");
}

TEST(CalsyncRows, ListsLiveCalendarsButNotTheFeed) {
  Store s;
  // The ids are stored out of order on purpose. f drops out as the feed and b as a removed record,
  // and the other two come back as "ac" although c was stored first.
  for (const char* id : {"c", "a", "f", "b"}) {
    json r = {{"id", id}, {"kind", std::string(id) == "f" ? "feed" : "file"}};
    store_put(s, "calendars", r);
  }
  store_remove(s, "calendars", "b");
  std::string ids;
  for (const json* r : calsync_listed(s)) ids += json_get_string(*r, "id");
  EXPECT_EQ(ids, "ac");
}

TEST(CalsyncOptions, RenameTrimsAndIgnoresBlankAndFlagsHaveTheirDefaults) {
  Store s;
  json r = {{"id", "c"}, {"name", "Work"}, {"kind", "caldav"}};
  store_put(s, "calendars", r);
  // The result says whether a name was stored. A name of blanks only and an unknown id both return
  // false, and the blank one must leave the earlier "Rota" in place, which is checked below.
  EXPECT_TRUE(calsync_rename(s, "c", "  Rota \n"));
  EXPECT_FALSE(calsync_rename(s, "c", "   "));
  EXPECT_FALSE(calsync_rename(s, "gone", "X"));
  json* c = store_get(s, "calendars", "c");
  EXPECT_EQ(json_get_string(*c, "name"), "Rota");
  // The record has neither field yet, so these two lines pin the defaults: a calendar keeps its
  // time busy unless told otherwise, and the plan isn't pushed unless asked for.
  EXPECT_TRUE(calsync_flag(*c, "busy"));
  EXPECT_FALSE(calsync_flag(*c, "push"));
  const int64_t before = json_get_int64(*c, "updated_at", 0);
  calsync_set_flag(s, "c", "busy", false);
  calsync_set_flag(s, "c", "push", true);
  // Fetched again after the writes, so that the checks below don't rest on a pointer taken before
  // them.
  c = store_get(s, "calendars", "c");
  EXPECT_FALSE(calsync_flag(*c, "busy"));
  EXPECT_TRUE(calsync_flag(*c, "push"));
  // Strictly greater, even though the flags are set right after the rename: a change that left the
  // stamp alone would fail here.
  EXPECT_GT(json_get_int64(*c, "updated_at", 0), before);
}

TEST(CalsyncOptions, RemovingDeletesItsEventsRecordAndPasswordOnly) {
  Store s;
  for (const char* id : {"a", "b"}) {
    json cal = {{"id", id}, {"kind", "caldav"}};
    store_put(s, "calendars", cal);
  }
  // e1 and e3 belong to a and have to go with it, while e2 and e4 don't and have to stay. The
  // first element spells out std::pair so that the braced ones after it can be deduced.
  for (const auto& [id, cal] : {std::pair{"e1", "a"}, {"e2", "b"}, {"e3", "a"}, {"e4", ""}}) {
    json ev = {{"id", id}, {"title", "x"}, {"calendar_id", cal}};
    store_put(s, "events", ev);
  }
  json secrets = {{"a", "pw-a"}, {"b", "pw-b"}};
  calsync_remove(s, secrets, "a");
  EXPECT_EQ(live_ids(s, "events"), "e2 e4 ");
  EXPECT_EQ(live_ids(s, "calendars"), "b ");
  // Compared as a whole object: a's password must be gone and b's untouched, with no empty entry
  // left behind under a.
  EXPECT_EQ(secrets, (json{{"b", "pw-b"}}));
}

TEST(CalsyncDialog, OpeningAPageResetsTheFieldsButNotTheKeptTexts) {
  OtherCalendarsDialog d;
  // Each field gets a value other than its default first, so that a reset which forgot one would
  // show. The texts under kept are meant to outlive a change of page.
  d.file_path = "/tmp/x.ics";
  d.keep_busy = false;
  d.status = "Saved";
  d.status_is_error = true;
  d.export_scope = 2;
  d.kept.name = "Rota";
  d.kept.password = "pw";
  calsync_open_page(d, 4);
  EXPECT_EQ(d.page, 4);
  EXPECT_EQ(d.file_path, "");
  EXPECT_TRUE(d.keep_busy);
  EXPECT_EQ(d.status, "");
  EXPECT_FALSE(d.status_is_error);
  EXPECT_EQ(d.export_scope, 0);
  EXPECT_EQ(d.kept.name, "Rota");
  EXPECT_EQ(d.kept.password, "pw");
}

// ---- Adding CalDAV calendars and subscribing ----

TEST(CalsyncCaldav, AddressSearchedGetsASchemeAndWebcalBecomesHttps) {
  struct Case {
    const char* typed;
    const char* searched;
  };
  // A bare address gets https, and both webcal forms turn into https. An http that was typed out
  // is kept, since a server on the local machine may offer nothing else.
  for (const Case& c : {Case{"dav.example.org/remote.php/dav", "https://dav.example.org/remote.php/dav"},
                        {"  webcal://cal.example.org/x ", "https://cal.example.org/x"},
                        {"webcals://cal.example.org", "https://cal.example.org"},
                        {"http://127.0.0.1:5232/", "http://127.0.0.1:5232/"},
                        {"https://caldav.icloud.com", "https://caldav.icloud.com"}}) {
    EXPECT_EQ(calsync_account_address(c.typed), c.searched) << c.typed;
  }
}

TEST(CalsyncCaldav, PlainHttpWarnsUnlessTheServerIsThisMachine) {
  struct Case {
    const char* typed;
    bool warned;
  };
  // The host has to be compared as a whole and not by its beginning: 127.0.0.1.example.org starts
  // like a loopback address but is an ordinary name. On the quiet side are all of 127.x.x.x, [::1]
  // and localhost in any case, also behind a user name or before a port. A bare address is quiet
  // too, because it will be searched over https.
  for (const Case& c : {Case{"http://dav.example.org/", true},
                        {" HTTP://192.168.1.20:5232/dav ", true},  // a home network still reads it
                        {"http://10.0.0.2", true},
                        {"http://127.0.0.1.example.org/", true},
                        {"http://localhost.example.org/", true},
                        {"http://[::2]/", true},
                        {"http://127.0.0.1:5232/", false},
                        {"http://127.1.2.3/", false},
                        {"http://LocalHost:8080/dav", false},
                        {"http://maya@localhost/", false},
                        {"http://[::1]:5232/", false},
                        {"https://dav.example.org/", false},
                        {"dav.example.org", false},
                        {"", false}}) {
    EXPECT_EQ(calsync_address_unencrypted(c.typed), c.warned) << c.typed;
  }
}

// A discovery reply handed over as the worker would.
std::future<DiscoveryReply> ready_reply(bool ok, const std::string& text) {
  // The future shares the promise's state, so the promise may end with this function. The value is
  // set before the future is handed out, so the first poll already finds it ready.
  std::promise<DiscoveryReply> p;
  p.set_value({ok, text});
  return p.get_future();
}

TEST(CalsyncCaldav, DiscoveryFillsTheFoundListOrTheErrorStatus) {
  OtherCalendarsDialog d;
  d.discovery = ready_reply(
      true,
      R"([{"url":"https://dav.example.org/maya/work/","name":"Work","color":"#ff0000"},{"url":"https://dav.example.org/maya/home/"}])");
  // Set to a real index first, so that the -1 expected below proves that a new list drops the old
  // choice. An index kept from an earlier list could point at a different calendar.
  d.plan_target = 1;
  ASSERT_TRUE(calsync_take_discovery(d));
  // Taking the reply uses the future up. That is what makes the second call below return false,
  // and so each reply is applied once even though the dialog polls every frame.
  EXPECT_FALSE(d.discovery.valid());
  ASSERT_EQ(d.found.size(), 2u);
  EXPECT_EQ(d.found[0].url, "https://dav.example.org/maya/work/");
  EXPECT_EQ(d.found[0].name, "Work");
  EXPECT_EQ(d.found[0].color, "#ff0000");
  // The second entry came without a name or a color. It is still listed, with an empty name, and
  // not dropped.
  EXPECT_EQ(d.found[1].name, "");
  // Everything found starts out ticked, with one flag for each entry of found; the two lists are
  // matched by index.
  EXPECT_EQ(d.chosen, (std::vector<bool>{true, true}));
  EXPECT_EQ(d.plan_target, -1);
  EXPECT_EQ(d.status, "");
  EXPECT_FALSE(calsync_take_discovery(d));

  OtherCalendarsDialog failed;
  failed.discovery = ready_reply(false, "No calendars were found at this address.");
  // A failed lookup also counts as taken and returns true. What sets it apart is the error status
  // and the empty list.
  ASSERT_TRUE(calsync_take_discovery(failed));
  EXPECT_TRUE(failed.found.empty());
  EXPECT_EQ(failed.status, "No calendars were found at this address.");
  EXPECT_TRUE(failed.status_is_error);
  // A text that isn't a list finds nothing.
  EXPECT_TRUE(calsync_found_from_json("{\"url\":\"x\"}").empty());
  // Unfinished and deeply nested text must come out as an empty list and not as an exception,
  // since the reply's text comes from outside.
  EXPECT_TRUE(calsync_found_from_json(std::string(500, '[')).empty());
}

TEST(CalsyncCaldav, AddThemStoresTheChosenWithThePasswordAndOnePlanTarget) {
  Store s;
  json secrets = {{"old", "kept"}};
  OtherCalendarsDialog d;
  d.user = "  maya ";
  // Spaces may be part of a password, so it must be stored exactly as typed, while the user name
  // above it loses its outer spaces.
  d.password = " pass word ";
  d.found = {{"https://dav.example.org/maya/a/", "Uni", "#00ff00", ""},
             {"https://dav.example.org/maya/b/", "Skipped", "", ""},
             {"https://dav.example.org/maya/c/", "Work", "#ff0000", ""}};
  d.chosen = {true, false, true};
  // The second toggle moves the target from 0 to 2 and doesn't add to it: the plan can go to one
  // calendar at a time.
  calsync_toggle_plan_target(d, 0);
  calsync_toggle_plan_target(d, 2);
  EXPECT_EQ(d.plan_target, 2);
  // The ids come back in the order of found with the unticked entries left out. The plan target
  // counts in found, so index 2 ends up as ids[1], the second calendar added.
  const std::vector<std::string> ids = calsync_add_found(s, secrets, d);
  ASSERT_EQ(ids.size(), 2u);
  const json* uni = store_get(s, "calendars", ids[0]);
  const json* work = store_get(s, "calendars", ids[1]);
  ASSERT_TRUE(uni && work);
  json own = *uni;
  // Takes out what the Store itself adds, so that the rest can be compared exactly. Any field more
  // than those listed, a password above all, then fails the test.
  for (const char* kept_by_store : {"id", "deleted", "created_at", "updated_at", "_ft"}) own.erase(kept_by_store);
  EXPECT_EQ(own, (json{{"name", "Uni"},
                       {"kind", "caldav"},
                       {"url", "https://dav.example.org/maya/a/"},
                       {"user", "maya"},
                       {"busy", true},
                       {"push", false},
                       {"color", "#00ff00"}}));
  EXPECT_EQ(json_get_string(*work, "name"), "Work");
  EXPECT_TRUE(json_get_bool(*work, "push", false));
  EXPECT_EQ(json_get_string(*work, "user"), "maya");
  // The new passwords are added beside the entry that was already there, under the ids of the new
  // records. That is how a calendar finds its password again.
  EXPECT_EQ(secrets, (json{{"old", "kept"}, {ids[0], " pass word "}, {ids[1], " pass word "}}));
  // Nothing in the Store holds the password.
  EXPECT_EQ(store_to_json(s).dump().find("pass word"), std::string::npos);

  // Clicking the plan target again clears it; nothing chosen adds nothing.
  calsync_toggle_plan_target(d, 2);
  EXPECT_EQ(d.plan_target, -1);
  d.chosen = {false, false, false};
  // The count after this call shows that neither this call nor the toggles above touched the two
  // calendars stored before.
  EXPECT_TRUE(calsync_add_found(s, secrets, d).empty());
  EXPECT_EQ(store_count(s, "calendars"), 2);
}

TEST(CalsyncSubscribe, StoresTheAddressNormalisedAndTheNameTrimmed) {
  struct Case {
    const char* address;
    const char* name;
    bool busy;
    const char* url;
    const char* stored_name;
  };
  // Unlike a CalDAV account's address, one without a scheme is stored as typed here; webcal still
  // becomes https. A name of blanks only is stored as an empty one.
  for (const Case& c :
       {Case{" webcal://cal.example.org/a.ics ", " Holidays ", true, "https://cal.example.org/a.ics", "Holidays"},
        {"cal.example.org/b.ics", "", false, "cal.example.org/b.ics", ""},
        {"https://cal.example.org/c.ics", "  ", true, "https://cal.example.org/c.ics", ""}}) {
    // A new Store for each case, so a record left by an earlier case can't answer for this one.
    Store s;
    OtherCalendarsDialog d;
    d.address = c.address;
    d.sub_name = c.name;
    d.keep_busy = c.busy;
    const json* r = store_get(s, "calendars", calsync_subscribe(s, d));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(json_get_string(*r, "kind"), "ics");
    EXPECT_EQ(json_get_string(*r, "url"), c.url) << c.address;
    // The fallback "missing" tells an empty stored name from a field that was never written.
    EXPECT_EQ(json_get_string(*r, "name", "missing"), c.stored_name) << c.address;
    // The fallback is the opposite of what is expected, so a missing busy field fails in both
    // directions.
    EXPECT_EQ(json_get_bool(*r, "busy", !c.busy), c.busy) << c.address;
    EXPECT_FALSE(r->contains("user"));
  }
}

// ---- Publishing ----

TEST(CalsyncFeed, AddressFromTheServerAndTheUserName) {
  struct Case {
    const char* server;
    const char* user;
    const char* address;
  };
  // A bare server address gets http here, not https as CalDAV addresses do. Every trailing slash
  // goes, so that the path isn't joined with a double one. Without a user name a readable
  // placeholder stands in its place.
  for (const Case& c :
       {Case{"plan.example.org:8080", "maya", "http://plan.example.org:8080/api/calendar/maya/tok.ics"},
        {" https://plan.example.org/// ", "maya", "https://plan.example.org/api/calendar/maya/tok.ics"},
        {"https://plan.example.org", "", "https://plan.example.org/api/calendar/<your user name>/tok.ics"}}) {
    EXPECT_EQ(calsync_feed_address(c.server, c.user, "tok"), c.address) << c.server;
  }
  for (const char* local : {"http://localhost:8080/api/calendar/m/t.ics", "http://127.0.0.1/api/calendar/m/t.ics",
                            "http://192.168.1.4/api/calendar/m/t.ics"})
    EXPECT_TRUE(calsync_feed_local_only(local)) << local;
  for (const char* open : {"https://plan.example.org/api/calendar/m/t.ics", "https://localhost/api/calendar/m/t.ics",
                           "http://10.0.0.1/api/calendar/m/t.ics"})
    EXPECT_FALSE(calsync_feed_local_only(open)) << open;
}

TEST(CalsyncFeed, PublishedRecordTheGreatestFeedAndANewSecret) {
  const ScopedTz tz("Europe/Berlin");
  Store s;
  // With nothing published there is no feed record, and callers have to expect a null pointer.
  EXPECT_EQ(calsync_feed(s), nullptr);
  json& made = calsync_publish(s);
  const std::string token = json_get_string(made, "token");
  // The token is the whole secret in the address: 32 lower-case hex digits, which can go into a
  // URL without escaping.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(json_get_string(made, "name"), "Vardel Dedur");
  EXPECT_EQ(json_get_string(made, "kind"), "feed");
  // The zone is stored with the feed, both as a name and as the offset of the moment. The fallback
  // -9999 is no real offset, so a missing field can't pass for 0.
  EXPECT_EQ(json_get_string(made, "tz"), tz_local_zone_name());
  EXPECT_EQ(json_get_int(made, "utc_offset", -9999), tz_local_offset_now());


  // Two feeds made on two devices: the greatest id counts, and after it the other.
  Store two;
  // The greater id is stored first, so a choice by the last one stored would give 0000 and fail.
  // The third record has the greatest id of all but isn't a feed, so the kind has to be checked
  // before the ids are compared.
  put_to(two, {{"id", "ffff"}, {"kind", "feed"}, {"token", "b"}});
  put_to(two, {{"id", "0000"}, {"kind", "feed"}, {"token", "a"}});
  put_to(two, {{"id", "zzzz"}, {"kind", "ics"}});
  ASSERT_NE(calsync_feed(two), nullptr);
  EXPECT_EQ(json_get_string(*calsync_feed(two), "id"), "ffff");
  const int64_t before = json_get_int64(*calsync_feed(two), "updated_at", 0);
  // The record keeps its id and gets another token, so the feed stays the chosen one while its old
  // address no longer matches.
  calsync_new_secret(two, "ffff");
  EXPECT_NE(json_get_string(*calsync_feed(two), "token"), "b");
  EXPECT_EQ(json_get_string(*calsync_feed(two), "token").size(), 32u);
  EXPECT_GT(json_get_int64(*calsync_feed(two), "updated_at", 0), before);
  // Removing the chosen feed brings the other one up. Stopping therefore has to be done once for
  // each feed before nothing is published.
  store_remove(two, "calendars", "ffff");
  EXPECT_EQ(json_get_string(*calsync_feed(two), "id"), "0000");
}

TEST(CalsyncFeed, UserNameLookupOneAtATimeAndNotEveryFrame) {
  OtherCalendarsKept kept;
  // Holding the promise here decides the moment at which the lookup ends. The server address is on
  // this machine, so a lookup started by mistake wouldn't leave it.
  std::promise<ServerInfo> held;
  kept.feed_lookup = held.get_future();
  calsync_feed_user_poll(kept, "http://127.0.0.1:1", "tok", 100);  // running: nothing new
  EXPECT_TRUE(kept.feed_lookup.valid());
  // The request worked but the reply names no user. That is no result, yet it must not lead to a
  // new request in the next frame.
  ServerInfo nameless;
  nameless.ok = true;
  held.set_value(nameless);
  calsync_feed_user_poll(kept, "http://127.0.0.1:1", "tok", 100);
  EXPECT_EQ(kept.feed_user, "");
  EXPECT_FALSE(kept.feed_lookup.valid());  // the next one waits
  // One unit before the wait is over, counted from the poll at 100 that took the nameless reply:
  // still no new lookup.
  calsync_feed_user_poll(kept, "http://127.0.0.1:1", "tok", 100 + kCalsyncUserRetry - 1);
  EXPECT_FALSE(kept.feed_lookup.valid());
  std::promise<ServerInfo> named;
  // Put in by hand in place of the next lookup, so the reply with a name can be tested without a
  // server.
  kept.feed_lookup = named.get_future();
  ServerInfo maya;
  maya.ok = true;
  maya.user = "maya";
  named.set_value(maya);
  calsync_feed_user_poll(kept, "http://127.0.0.1:1", "tok", 200);
  EXPECT_EQ(kept.feed_user, "maya");
  EXPECT_FALSE(kept.feed_lookup.valid());
  // Once the name is known, polling starts nothing, however much time has gone by.
  calsync_feed_user_poll(kept, "http://127.0.0.1:1", "tok", 300);  // known: no more lookups
  EXPECT_FALSE(kept.feed_lookup.valid());
}

// ---- Import ----

class CalsyncImport : public ::testing::Test {
 protected:
  TempDir dir_;
  Store store_;
  // Writes the text unchanged, line ends included, and returns the full path, so that a call can
  // stand directly inside calsync_import_read.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    write_file_raw(path, text);
    return path;
  }
};

TEST_F(CalsyncImport, FailuresSayWhyAndStoreNothing) {
  struct Case {
    std::string text;  // empty: no file
    std::string status;
  };
  const std::string missing = dir_.file("missing.ics");
  const std::string no_events = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
  // The order matters: the cases share one path, and the first needs the file not to exist yet.
  // The later ones then write it, first with text that is no calendar, then with a calendar that
  // has no events.
  for (const Case& c : {Case{"", "Couldn't read " + missing},
                        {"hello", "This isn't a calendar file (no BEGIN:VCALENDAR)."},
                        {no_events, "No events in it."}}) {
    if (!c.text.empty()) write("missing.ics", c.text);
    // The path is passed with blanks around it while the expected message has none, so it is
    // trimmed before it is used and shown.
    const CalsyncImportRead read = calsync_import_read("  " + missing + " ", true);
    // A failed read is handed on to the storing step all the same. That step has to turn the error
    // into the status and write neither a calendar nor events.
    const CalsyncStatus s = calsync_import_store(store_, read);
    EXPECT_EQ(s.text, c.status);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(store_count(store_, "calendars"), 0);
    EXPECT_EQ(store_count(store_, "events"), 0);
  }
  // A directory can't be read either.
  EXPECT_EQ(calsync_import_read(dir_.path(), true).error, "Couldn't read " + dir_.path());
}

TEST_F(CalsyncImport, StoresAFileCalendarAndItsEvents) {
  const std::string path = write("rota.ics", kRota);
  // Reading gets no Store, so it can run on a worker. The busy choice travels inside the result,
  // and the records are made in calsync_import_store.
  const CalsyncImportRead read = calsync_import_read(" " + path + "\t", false);
  const CalsyncStatus s = calsync_import_store(store_, read);
  EXPECT_EQ(s.text, "Hospital rota: 3 events added.");
  EXPECT_FALSE(s.error);
  const std::vector<json*> cals = store_list(store_, "calendars");
  ASSERT_EQ(cals.size(), 1u);
  const json& cal = *cals[0];
  EXPECT_EQ(json_get_string(cal, "name"), "Hospital rota");
  EXPECT_EQ(json_get_string(cal, "kind"), "file");
  EXPECT_EQ(json_get_string(cal, "url"), path);
  EXPECT_FALSE(json_get_bool(cal, "busy", true));
  const std::string id = json_get_string(cal, "id");
  const std::vector<json*> events = store_list(store_, "events");
  ASSERT_EQ(events.size(), 3u);
  // This link is what lets removing a calendar find its events later.
  for (const json* e : events) EXPECT_EQ(json_get_string(*e, "calendar_id"), id);

  // Without its own name the file's stem names it; the same file again is a
  // second calendar, and nothing of the first goes.
  std::string unnamed = kRota;
  // Cuts the whole property with its line end, 28 characters, so that no stray blank or half line
  // is left in the calendar. The events keep their UIDs, so the next import brings the same ones
  // again.
  unnamed.erase(unnamed.find("X-WR-CALNAME"), std::string("X-WR-CALNAME:Hospital rota\r\n").size());
  const CalsyncStatus again = calsync_import_store(store_, calsync_import_read(write("ward 4.ics", unnamed), true));
  EXPECT_EQ(again.text, "ward 4: 3 events added.");
  EXPECT_EQ(store_count(store_, "calendars"), 2);
  // 3 + 3: equal UIDs in two imported calendars are not merged, as each import belongs to its own
  // calendar record.
  EXPECT_EQ(store_count(store_, "events"), 6);
}

TEST(CalsyncImportSummary, NamesTheOwnItemsLeftOut) {
  IcsImportCounts c;
  c.added = 5;
  EXPECT_EQ(calsync_import_summary("Rota", c), "Rota: 5 events added.");
  // With nothing added, the number left out explains the 0. Above, with none left out, the
  // sentence ends after the added ones.
  c.added = 0;
  c.own = 12;
  EXPECT_EQ(calsync_import_summary("Vardel Dedur", c),
            "Vardel Dedur: 0 events added, 12 of Vardel Dedur's own left out.");
}

// ---- Export ----

TEST(CalsyncExport, OptionsFollowTheChoice) {
  struct Case {
    int scope;
    bool classes, blocks, deadlines, exams, events;
  };
  // Scope 0 takes everything, 1 the deadlines and exams, 2 the classes alone.
  for (const Case& c : {Case{0, true, true, true, true, true}, {1, false, false, true, true, false},
                        {2, true, false, false, false, false}}) {
    const IcsExportOptions o = calsync_scope_options(c.scope, 20000);
    EXPECT_EQ(o.include_classes, c.classes) << c.scope;
    EXPECT_EQ(o.include_blocks, c.blocks) << c.scope;
    EXPECT_EQ(o.include_deadlines, c.deadlines) << c.scope;
    EXPECT_EQ(o.include_exams, c.exams) << c.scope;
    EXPECT_EQ(o.include_events, c.events) << c.scope;
    // The window runs from 30 days before the given day to 180 after it: 20000 - 30 is 19970 and
    // 20000 + 180 is 20180. It is the same for every scope.
    EXPECT_EQ(o.from_day, 19970);
    EXPECT_EQ(o.to_day, 20180);
    EXPECT_EQ(o.calendar_name, "Vardel Dedur");
  }
  // Set after the loop, so the second call has to read the zone at the time of the call and not
  // keep one from before.
  const ScopedTz tz("Europe/Berlin");
  const IcsExportOptions o = calsync_scope_options(0, 20000);
  EXPECT_EQ(o.tzid, tz_local_zone_name());
  EXPECT_EQ(o.utc_offset, tz_local_offset_now());
}

TEST(CalsyncExport, PathGetsIcsUnlessItEndsSoInAnyCase) {
  struct Case {
    const char* typed;
    const char* path;
  };
  // Any other ending is kept and .ics goes after it, so plan.txt becomes plan.txt.ics. In the last
  // case the dot belongs to the folder and must not be taken for the file's ending.
  for (const Case& c : {Case{"/x/plan.ics", "/x/plan.ics"}, {" /x/Plan.ICS \n", "/x/Plan.ICS"},
                        {"/x/plan.iCs", "/x/plan.iCs"}, {"/x/plan", "/x/plan.ics"},
                        {"/x/plan.txt", "/x/plan.txt.ics"}, {"/x.d/plan", "/x.d/plan.ics"}}) {
    EXPECT_EQ(calsync_export_path(c.typed), c.path) << c.typed;
  }
  EXPECT_EQ(calsync_export_default_path("/data/exports"), "/data/exports/Vardel Dedur.ics");
}

TEST(CalsyncExport, WritesTheChosenItemsAndSaysHowMany) {
  TempDir dir;
  Store s;
  const int today = day_from_civil(2027, 1, 4);
  json anatomy = {{"name", "Anatomy"}, {"exam_day", today + 3}};
  store_put(s, "subjects", anatomy);
  // 400 days ahead lies beyond the 180 the export covers, so Botany's exam must not be written
  // although its scope is chosen. Anatomy's, 3 days ahead, is inside.
  json later = {{"name", "Botany"}, {"exam_day", today + 400}};
  store_put(s, "subjects", later);
  json task = {{"title", "Essay"}, {"due_day", today + 2}, {"done", false}};
  store_put(s, "tasks", task);
  json lab = {{"title", "Histology lab"}, {"weekday", 1}, {"start", 600}, {"end", 720}};
  store_put(s, "classes", lab);
  auto written_text = [](const std::string& path) { return read_file_raw(path); };
  std::string written;
  // Goes through the same two steps as the dialog: preparing reads the Store and gives a job, and
  // writing needs nothing but that job. The final path is kept in written, since it can differ
  // from the typed one.
  auto export_to = [&](int scope, int day, const std::string& typed) {
    const CalsyncExportJob job = calsync_export_prepare(s, scope, day, typed);
    written = job.path;
    return calsync_export_write(job);
  };

  // Anatomy's exam and the essay's deadline make 2. Botany is out of range, and the class isn't
  // part of scope 1.
  CalsyncStatus st = export_to(1, today, dir.file("plan"));
  EXPECT_EQ(written, dir.file("plan.ics"));
  EXPECT_FALSE(st.error);
  EXPECT_EQ(st.text, "Saved 2 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  std::string text = written_text(written);
  for (const char* in : {"Anatomy exam", "Due: Essay"}) EXPECT_NE(text.find(in), std::string::npos) << in;
  for (const char* out : {"Botany", "Histology"}) EXPECT_EQ(text.find(out), std::string::npos) << out;

  // Only the timetable: the class alone.
  st = export_to(2, today, dir.file("classes.ics"));
  // The window covers about 30 weeks, yet the weekly class counts as one event and not once for
  // each week.
  EXPECT_EQ(st.text, "Saved 1 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  text = written_text(written);
  EXPECT_NE(text.find("Histology lab"), std::string::npos);
  EXPECT_EQ(text.find("Anatomy"), std::string::npos);

  // Nothing in range still writes a calendar.
  st = export_to(1, today + 1000, dir.file("empty.ics"));
  // The window now starts 970 days after today, past the essay at 2, Anatomy at 3 and Botany at
  // 400. An empty export counts as a success, not an error.
  EXPECT_EQ(st.text, "Saved 0 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  EXPECT_NE(written_text(written).find("BEGIN:VCALENDAR"), std::string::npos);

  // The missing folders aren't created. The write fails, and the status names the full path so
  // that the user sees where it was meant to go.
  st = export_to(0, today, dir.file("no/such/folder/plan.ics"));
  EXPECT_TRUE(st.error);
  EXPECT_EQ(st.text, "Couldn't write " + dir.file("no/such/folder/plan.ics"));
}

// ---- The dialog drawn ----

class CalsyncDialogTest : public CalendarScreenFixture {
 protected:
  TempDir dir_;
  OtherCalendarsDialog& d() { return st_.calendars; }
  void draw() {
    frame([&] { calsync_dialog_draw(st_, app_); }, 900);
  }
  void press(const char* label) {
    press_in("Other calendars", label, [&] { draw(); });
  }
  // ImGui can say whether a popup is open just inside a frame, and it looks the name up in the
  // current window's ID stack. So the question is asked right after the dialog was drawn, in the
  // same frame.
  bool open() {
    bool shown = false;
    frame(
        [&] {
          calsync_dialog_draw(st_, app_);
          shown = ImGui::IsPopupOpen("Other calendars");
        },
        900);
    return shown;
  }
  // The request is taken up while drawing, so the first frame opens the popup and the second draws
  // it once its size is known. The page is set directly and not through calsync_open_page, so the
  // dialog's other fields are left as they were.
  void open_dialog() {
    d().open_request = true;
    d().page = 0;
    draw();
    draw();
  }
  // Frames until the worker's result has landed; a loaded machine may take seconds.
  template <class T>
  void until_taken(std::future<T>& work) {
    // The dialog takes the result while it is drawn, which leaves the future invalid; that ends
    // the loop. The limit keeps a worker that never finishes from hanging the whole run, and the
    // checks after the call fail instead.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (work.valid() && std::chrono::steady_clock::now() < end) {
      // Returns early once the result is there, so the 5 ms are a pause between frames while the
      // worker is busy.
      work.wait_for(std::chrono::milliseconds(5));
      draw();
    }
    // One more frame, so that whatever the result changed has also been drawn.
    draw();
  }
  void until_read() { until_taken(d().import_read); }
  // The hooks have to be in place before anything is drawn, because find relies on them to see the
  // texts. The data folder is a temporary one, so the default export path falls inside it.
  void SetUp() override {
    CalendarScreenFixture::SetUp();
    rtl_install_hooks();
    app_.data_dir = dir_.path();
  }
  // The text is named first, then a frame is drawn, then the hooks are asked whether and where it
  // appeared. A text counts as found just when this very frame drew it.
  bool find(const std::string& text, ImVec2* at) {
    rtl_find_text(text);
    draw();
    return rtl_found_text(at);
  }
  // Returns false without clicking when the text isn't on screen, so a caller's ASSERT_TRUE stops
  // the test there.
  bool click_text(const std::string& text) {
    ImVec2 at;
    if (!find(text, &at)) return false;
    click(at, [&] { calsync_dialog_draw(st_, app_); }, 900);
    return true;
  }
};

TEST_F(CalsyncDialogTest, MainPageListsCalendarsAndOpensEachPageAfresh) {
  EXPECT_FALSE(open());
  open_dialog();
  EXPECT_TRUE(open());
  EXPECT_FALSE(d().open_request);
  ImVec2 at;
  EXPECT_TRUE(find("=None yet. Their events show on your calendar and keep study time free.", &at));
  struct Case {
    const char* label;
    int page;
    const char* heading;
  };
  for (const Case& c : {Case{"Add a CalDAV calendar (two-way)", 1, "A CalDAV calendar"},
                        {"Subscribe to a calendar's address", 2, "Subscribe to a calendar's address"},
                        {"Publish it for Google / Outlook / Apple Calendar", 5, "Publish Vardel Dedur's calendar"}}) {
    // Leftovers from an earlier visit. Opening a page has to clear them, or an old address or list
    // would show up on a page it doesn't belong to.
    d().address = "left over";
    d().found = {{"https://x/", "Old", "", ""}};
    d().plan_target = 0;
    press(c.label);
    EXPECT_EQ(d().page, c.page) << c.label;
    EXPECT_EQ(d().address, "") << c.label;
    EXPECT_TRUE(d().found.empty()) << c.label;
    EXPECT_EQ(d().plan_target, -1) << c.label;
    EXPECT_TRUE(find(std::string("=") + c.heading, &at)) << c.label;
    ASSERT_TRUE(click_text("Back"));
    EXPECT_EQ(d().page, 0);
  }
  EXPECT_EQ(take_toasts(), Strings{});
  put_record("calendars", {{"id", "sub"}, {"kind", "ics"}, {"name", "Holidays"}});
  // The feed has a name of its own so that its absence from the list can be checked by that name
  // below.
  put_record("calendars", {{"id", "feed"}, {"kind", "feed"}, {"name", "Vardel Dedur"}});
  draw();
  EXPECT_FALSE(find("=None yet. Their events show on your calendar and keep study time free.", &at));
  EXPECT_TRUE(find("=Holidays", &at));
  EXPECT_TRUE(find("=subscription", &at));
  EXPECT_FALSE(find("=Vardel Dedur", &at));
  ASSERT_TRUE(click_text("=Sync"));
  EXPECT_EQ(take_toasts(), Strings{});

  press("Export Vardel Dedur's calendar to a .ics file");
  EXPECT_EQ(d().page, 4);
  // Opening the page clears file_path, so this default has to be filled in after the reset. It is
  // built from the data folder set in SetUp.
  EXPECT_EQ(d().file_path, dir_.path() + "/exports/Vardel Dedur.ics");
  ASSERT_TRUE(click_text("Back"));
  EXPECT_EQ(d().page, 0);
  press("Close");
  EXPECT_FALSE(open());
}

TEST_F(CalsyncDialogTest, ImportRunsOnTheWorkerAndLandsInAFrame) {
  const std::string path = dir_.file("rota.ics");
  write_file_raw(path, kRota);
  open_dialog();
  press("Import a .ics file");
  ASSERT_EQ(d().page, 3);
  d().file_path = path;
  d().keep_busy = false;
  // ImGui makes the ID from the part after ###, so the button can be found whatever its visible
  // text says.
  press("Import###import");
  until_read();
  EXPECT_EQ(d().status, "Hospital rota: 3 events added.");
  EXPECT_FALSE(d().status_is_error);
  EXPECT_EQ(store_count(app_.store, "events"), 3);
  ASSERT_EQ(calsync_listed(app_.store).size(), 1u);
  // The unticked box went from the dialog through the worker's read into the stored record; a
  // fallback of true would show it getting lost.
  EXPECT_FALSE(json_get_bool(*calsync_listed(app_.store)[0], "busy", true));
  EXPECT_EQ(d().page, 3);

  // A read still running when the page is opened anew is dropped: held
  // here, so that it lands only after the page was opened again.
  std::promise<CalsyncImportRead> held;
  d().import_read = held.get_future();
  // The held read isn't ready, so this frame must neither wait for it nor touch the status that is
  // showing.
  draw();
  EXPECT_EQ(d().status, "Hospital rota: 3 events added.");
  ASSERT_TRUE(click_text("Back"));
  press("Import a .ics file");
  ASSERT_EQ(d().page, 3);
  CalsyncImportRead late;
  late.error = "Couldn't read late.ics";
  // The read ends with an error now, after the page was opened again. It belongs to the earlier
  // visit, so its text must not appear in the empty status.
  held.set_value(late);
  until_read();
  EXPECT_EQ(d().status, "");
  // Dropping the late read must not block the next one: a new import still runs and reports its
  // own failure.
  d().file_path = dir_.file("none.ics");
  press("Import###import");
  until_read();
  EXPECT_EQ(d().status, "Couldn't read " + dir_.file("none.ics"));
  EXPECT_TRUE(d().status_is_error);
  // The one calendar is from the first import; neither the dropped read nor the failed one added
  // another.
  EXPECT_EQ(store_count(app_.store, "calendars"), 1);
}

TEST_F(CalsyncDialogTest, ExportWritesOnTheWorkerAndTellsOfTheFile) {
  put_record("subjects", {{"name", "Anatomy"}, {"exam_day", app_.today + 3}});
  open_dialog();
  press("Export Vardel Dedur's calendar to a .ics file");
  d().export_scope = 1;
  // Typed without an ending, so the toast and the file read below have to use the completed
  // plan.ics and not the text in the field.
  d().file_path = dir_.file("plan");
  press("Export###export");
  // Draws until the worker's status has been taken. The file is read after that, when the writing
  // is over.
  until_taken(d().export_write);
  EXPECT_EQ(d().status, "Saved 1 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.");
  EXPECT_FALSE(d().status_is_error);
  EXPECT_EQ(take_toasts(), Strings{"Saved " + dir_.file("plan.ics")});
  EXPECT_NE(read_file_raw(dir_.file("plan.ics")).find("Anatomy exam"), std::string::npos);
}

TEST_F(CalsyncDialogTest, CaldavPageFindsTheCalendarsAndAddsTheChosen) {
  open_dialog();
  press("Add a CalDAV calendar (two-way)");
  ASSERT_EQ(d().page, 1);
  ImVec2 at;
  EXPECT_TRUE(find("=Google and Outlook need their own sign-in for this - subscribe to them instead.", &at));
  // The warning follows the address as it is typed, before any search: it shows for the remote
  // host and goes again for the loopback one.
  d().address = "http://dav.example.org/";
  EXPECT_TRUE(find(std::string("=") + kCalsyncUnencrypted, &at));
  d().address = "http://127.0.0.1:5232/";
  EXPECT_FALSE(find(std::string("=") + kCalsyncUnencrypted, &at));
  d().address = "dav.example.org/dav";
  d().user = " maya ";
  d().password = "s3cret";
  // An old status, so the check after the press shows that starting a search replaces it.
  d().status = "earlier";
  press("Find my calendars");
  // The field itself gets the completed address, so the user sees what is really searched.
  EXPECT_EQ(d().address, "https://dav.example.org/dav");
  EXPECT_NE(d().status, "earlier");

  // A lookup held here: "Looking..." until it lands, then its sentence,
  // and the button again.
  std::promise<DiscoveryReply> failing;
  // Takes the place of whatever the press started, so this test and not the network decides when
  // and how the lookup ends.
  d().discovery = failing.get_future();
  EXPECT_TRUE(find("=Looking...", &at));
  failing.set_value({false, "The server refused the user name or password."});
  draw();
  EXPECT_FALSE(d().discovery.valid());
  EXPECT_EQ(d().status, "The server refused the user name or password.");
  EXPECT_TRUE(d().status_is_error);
  EXPECT_TRUE(find("=Find my calendars", &at));
  EXPECT_FALSE(find("=Looking...", &at));

  std::promise<DiscoveryReply> finding;
  d().discovery = finding.get_future();
  // A frame with the lookup still open; the list may appear just after the value is set below.
  draw();
  // On a closed port of this machine: the sync "Add them" starts fails at once.
  finding.set_value({true, R"([{"url":"https://127.0.0.1:1/dav/maya/uni/","name":"Uni","color":""},)"
                           R"({"url":"https://127.0.0.1:1/dav/maya/work/","name":"Work","color":"#112233"}])"});
  draw();
  ASSERT_EQ(d().found.size(), 2u);
  EXPECT_TRUE(find("=Show these calendars:", &at));
  EXPECT_TRUE(find("=Uni", &at));
  // The list takes the place of the search button, so a second search can't be started from here
  // while choosing.
  EXPECT_FALSE(find("=Find my calendars", &at));
  // The second calendar's radio (the last drawn) on, off and on again.
  for (int target : {1, -1, 1}) {
    ASSERT_TRUE(click_text("=put Vardel Dedur's plan here"));
    EXPECT_EQ(d().plan_target, target);
  }
  press("Add them");
  EXPECT_EQ(d().page, 0);
  // The stored ids are made up at run time, so the loop tells the calendars apart by name and
  // doesn't count on their order.
  const std::vector<json*> cals = calsync_listed(app_.store);
  ASSERT_EQ(cals.size(), 2u);
  int pushed = 0;
  for (const json* c : cals) {
    EXPECT_EQ(json_get_string(*c, "user"), "maya");
    // The password sits in the settings under the calendar's id and not in the record, and both
    // calendars of the account get it.
    EXPECT_EQ(json_get_string(app_.settings.calendar_secrets, json_get_string(*c, "id").c_str()), "s3cret");
    if (json_get_bool(*c, "push", false)) {
      ++pushed;
      EXPECT_EQ(json_get_string(*c, "name"), "Work");
    }
  }
  EXPECT_EQ(pushed, 1);
  // Adding starts a sync that may raise toasts of its own. How many doesn't matter here, as long
  // as none shows the password.
  for (const std::string& t : take_toasts()) EXPECT_EQ(t.find("s3cret"), std::string::npos) << t;
}

TEST_F(CalsyncDialogTest, SubscribeNeedsAnAddressAndStoresTheSubscription) {
  open_dialog();
  press("Subscribe to a calendar's address");
  ASSERT_EQ(d().page, 2);
  // Blanks alone count as no address: the click stores nothing and the page stays open, so the
  // user can go on typing.
  d().address = "   ";
  ASSERT_TRUE(click_text("=Subscribe"));
  EXPECT_EQ(store_count(app_.store, "calendars"), 0);
  EXPECT_EQ(d().page, 2);
  d().address = "webcal://cal.example.org/term.ics";
  d().keep_busy = false;
  ASSERT_TRUE(click_text("=Subscribe"));
  EXPECT_EQ(d().page, 0);
  const std::vector<json*> cals = calsync_listed(app_.store);
  ASSERT_EQ(cals.size(), 1u);
  EXPECT_EQ(json_get_string(*cals[0], "url"), "https://cal.example.org/term.ics");
  EXPECT_EQ(json_get_string(*cals[0], "name", "missing"), "");
  EXPECT_FALSE(json_get_bool(*cals[0], "busy", true));
}

TEST_F(CalsyncDialogTest, PublishPageExplainsOrShowsTheFeedsAddress) {
  const char* const kExplain =
      "=This needs your Vardel Dedur server (Settings > Your account): it serves the calendar at a secret address "
      "that Google, Outlook and Apple Calendar check every few hours. Without a server, export a .ics file instead.";
  // A feed exists already, but without a server there is no address to show. The page has to
  // explain instead of offering a link that leads nowhere.
  put_record("calendars", {{"id", "0000"}, {"kind", "feed"}, {"name", "Vardel Dedur"}, {"token", "older"}});
  open_dialog();
  press("Publish it for Google / Outlook / Apple Calendar");
  ASSERT_EQ(d().page, 5);
  ImVec2 at;
  EXPECT_TRUE(find(kExplain, &at));
  EXPECT_FALSE(find("=Copy", &at));
  EXPECT_FALSE(d().kept.feed_lookup.valid());

  // Connected to a server on this machine that nothing answers on; the
  // lookup is held here.
  app_.settings.server_url = "127.0.0.1:1/";
  app_.settings.token = "tok";
  std::promise<ServerInfo> lookup;
  // While this lookup is open the page starts none of its own, so the placeholder in the first
  // copied address doesn't depend on timing.
  d().kept.feed_lookup = lookup.get_future();
  // ffff is greater than 0000, so the page switches to this record, and the copied address has to
  // end in newer.ics.
  put_record("calendars", {{"id", "ffff"}, {"kind", "feed"}, {"name", "Vardel Dedur"}, {"token", "newer"}});
  EXPECT_FALSE(find(kExplain, &at));
  ASSERT_TRUE(click_text("=Copy"));
  EXPECT_STREQ(ImGui::GetClipboardText(), "http://127.0.0.1:1/api/calendar/<your user name>/newer.ics");
  EXPECT_EQ(take_toasts(), Strings{"Copied."});
  EXPECT_TRUE(find("=Your server's address is on this network only - Google and Outlook can't reach it.", &at));
  ServerInfo info;
  info.ok = true;
  info.user = "maya";
  lookup.set_value(info);
  draw();
  EXPECT_EQ(d().kept.feed_user, "maya");

  ASSERT_TRUE(click_text("=Make a new secret address"));
  // Read from the Store under the same id: the feed was changed and not replaced by a new record.
  const std::string token = json_get_string(*store_get(app_.store, "calendars", "ffff"), "token");
  EXPECT_NE(token, "newer");
  ASSERT_TRUE(click_text("=Copy"));
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), "http://127.0.0.1:1/api/calendar/maya/" + token + ".ics");

  // Stops the feed that is shown and no other. The older one comes up at once, so the copy below
  // has its token, and a second click is needed before nothing is published.
  ASSERT_TRUE(click_text("=Stop publishing"));
  EXPECT_EQ(store_get(app_.store, "calendars", "ffff"), nullptr);
  ASSERT_TRUE(click_text("=Copy"));
  EXPECT_STREQ(ImGui::GetClipboardText(), "http://127.0.0.1:1/api/calendar/maya/older.ics");
  ASSERT_TRUE(click_text("=Stop publishing"));
  EXPECT_EQ(calsync_feed(app_.store), nullptr);
  // With both feeds gone the page offers to publish again, and that makes a new record with a
  // token of full length.
  ASSERT_TRUE(click_text("=Publish my timetable, study blocks, deadlines and exams"));
  ASSERT_NE(calsync_feed(app_.store), nullptr);
  EXPECT_EQ(json_get_string(*calsync_feed(app_.store), "token").size(), 32u);
  take_toasts();
}

TEST_F(CalsyncDialogTest, OptionsOpenOnTheNameAndRemoveTheCalendar) {
  put_record("calendars", {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}});
  put_record("events", {{"id", "e1"}, {"title", "Meeting"}, {"calendar_id", "dav"}});
  app_.settings.calendar_secrets = {{"dav", "pw"}};
  open_dialog();
  ImVec2 at;
  ASSERT_TRUE(click_text("=..."));
  // Opening the options copies the stored name into the field, so that editing starts from it and
  // not from an empty text.
  EXPECT_EQ(d().kept.name, "Work");
  EXPECT_TRUE(find("=Put Vardel Dedur's plan in it too", &at));
  // One click is enough, with no question in between. The events and the password go in the same
  // step as the record.
  ASSERT_TRUE(click_text("=Remove it"));
  EXPECT_EQ(store_get(app_.store, "calendars", "dav"), nullptr);
  EXPECT_EQ(store_get(app_.store, "events", "e1"), nullptr);
  EXPECT_FALSE(app_.settings.calendar_secrets.contains("dav"));
}

// Every page, with a row of each kind and its options open, in Arabic.
TEST_F(CalsyncDialogTest, EveryTextHasAnArabicEntry) {
  const ScopedTz tz("UTC");
  put_record("calendars",
             {{"id", "dav"}, {"kind", "caldav"}, {"name", "Work"}, {"push", true}, {"last_sync", 1800000000000}});
  put_record("calendars", {{"id", "sub"}, {"kind", "ics"}, {"name", "Holidays"}, {"last_error", "HTTP 401"}});
  put_record("calendars", {{"id", "imp"}, {"kind", "file"}, {"name", "Rota"}});
  rtl_install_hooks();
  tr_set_language("ar");
  // From here on, texts drawn without an entry are collected. The language has to be set and the
  // watch switched on before the dialog opens, or the main page would go unchecked.
  tr_watch_misses(true);
  open_dialog();
  // The first row's options, a CalDAV calendar's: every line they have.
  ASSERT_TRUE(click_text("=..."));
  draw();
  frame(
      [&] {
        // Keeps one popup, the dialog itself, and closes the options above it. They would
        // otherwise stay open on top of the pages drawn next.
        ImGui::ClosePopupToLevel(1, true);
        calsync_dialog_draw(st_, app_);
      },
      900);
  struct Page {
    int page;
    const char* status;
    bool error;
  };
  // Page 1 with its warning, the found list and an error status; page 2.
  d().address = "http://dav.example.org/";
  // The fields and pages are set directly, because opening a page the usual way would clear them.
  // One visit to page 1 can so draw the warning, the list and the status together.
  d().found = {{"https://dav.example.org/a/", "Uni", "", ""}};
  d().chosen = {true};
  d().plan_target = 0;
  std::promise<DiscoveryReply> looking;
  // Never answered, so the text for a running search is among those checked.
  d().discovery = looking.get_future();
  for (const Page& p : {Page{1, "No events in it.", true}, {2, "", false}}) {
    d().page = p.page;
    d().status = p.status;
    d().status_is_error = p.error;
    draw();
    draw();
  }
  // Page 5 unconnected, then connected with a feed on this network.
  d().page = 5;
  draw();
  app_.settings.server_url = "http://127.0.0.1:1";
  app_.settings.token = "tok";
  std::promise<ServerInfo> lookup;
  // Held open as well, so the connected page is drawn without asking a server. It is drawn once
  // before there is a feed and again after one is added, since the two states have different
  // texts.
  d().kept.feed_lookup = lookup.get_future();
  draw();
  put_record("calendars", {{"id", "feed"}, {"kind", "feed"}, {"token", "t"}});
  draw();
  draw();
  for (const Page& p :
       {Page{3, "Rota: 5 events added, 12 of Vardel Dedur's own left out.", false},
        {3, "No events in it.", true},
        {4, "Saved 3 events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.", false}}) {
    d().page = p.page;
    d().status = p.status;
    d().status_is_error = p.error;
    draw();
    draw();
  }
  // The pattern is anchored at both ends, so it excuses whole texts and not sentences that contain
  // one of them. Apart from "Debug", these are names and an error text put in above, which are
  // data and have no entry to find.
  EXPECT_EQ(arabic_misses_except("^(Debug|Work|Holidays|Rota|HTTP 401|Uni)$"), Strings{});
}

}  // namespace
