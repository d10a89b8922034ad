// The worker halves of the calendar jobs: a collection of a store document
// indexed, what the main thread hands a run, the run over two calendars
// against a subscription served here, and the discovery reply.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plan/calexchange/calsync_jobs.h"
#include "tests/net/http_fixture.h"
#include "tests/plan/calexchange/dav_stand_in.h"

namespace {

using Strings = std::vector<std::string>;

// The index is walked in its own order and compared with a fixed list, so the test holds the order
// by id as well as the contents. Documents of the wrong shape are expected to give an empty index,
// not an error.
TEST(CalSyncIndex, RecordsByIdOrNothing) {
  struct Case {
    const char* name;
    json document;
    std::vector<std::pair<std::string, std::string>> want;  // id, "title"
  };
  // Written with b before a, so that the expected a, b can only come from the index's ordering and
  // not from the document's.
  const json two = json::array({{{"id", "b"}, {"title", "B"}}, {{"id", "a"}, {"title", "A"}}});
  const Case cases[] = {
      {"not an object", json::array(), {}},
      {"no collections", {{"events", two}}, {}},
      {"collections not an object", {{"collections", two}}, {}},
      {"no such collection", {{"collections", {{"blocks", two}}}}, {}},
      {"the records by id", {{"collections", {{"events", two}}}}, {{"a", "A"}, {"b", "B"}}},
      {"a later record replaces an earlier one",
       {{"collections", {{"events", json::array({{{"id", "a"}, {"title", "old"}}, {{"id", "a"}, {"title", "new"}}})}}}},
       {{"a", "new"}}},
      {"without an id: under the empty id",
       {{"collections", {{"events", json::array({{{"title", "none"}}, 7})}}}},
       {{"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = calsync_index_collection(c.document, "events");
    std::vector<std::pair<std::string, std::string>> got;
    // A record without a title reads as empty text. In the last case both the titled record and
    // the bare 7 fall under the empty id. The 7 comes later and replaces the first, which is why
    // the expected title is empty and not "none".
    for (const auto& [id, record] : index) got.emplace_back(id, json_get_string(*record, "title"));
    EXPECT_EQ(got, c.want);
  }
}

json record(const std::string& id, json fields) {
  fields["id"] = id;
  return fields;
}

// Follows one store through both steps on the way to a run: calsync_handoff picks out what is
// needed from the live store, and calsync_request then builds the run's own store from that. Ten
// collections go in, one record each, and seven come out: cards, revlog and notes stay behind.
TEST(CalSyncHandoff, OnlyTheRunsCollectionsAndTextPasswords) {
  Store live;
  for (const char* collection :
       {"calendars", "events", "blocks", "classes", "tasks", "projects", "subjects", "cards", "revlog", "notes"}) {
    json r = record(std::string(collection) + "-1", {{"title", collection}});
    store_put(live, collection, r);
  }
  // Stored and then removed, so that the run's store has to know of the deletion too. Without that
  // mark a run could not tell an event deleted here from one it has never seen.
  json gone = record("gone", {{"title", "x"}});
  store_put(live, "events", gone);
  store_remove(live, "events", "gone");
  // A record changed in place and remembered, as the screens do.
  json* e = store_get(live, "events", "events-1");
  (*e)["title"] = "changed";
  store_touch(live, "events", "events-1");

  // One password for each way an entry can fail to count: b is a number, c is null, d is asked for
  // but has no entry, and "other" has one but isn't asked for. Only a is left.
  const json secrets = {{"a", "pass a"}, {"b", 5}, {"c", nullptr}, {"other", "not asked"}};
  const CalSyncHandoff h = calsync_handoff(live, secrets, {"a", "b", "c", "d"}, 20500);
  // The handoff carries no store yet; calsync_request below is what fills it in.
  EXPECT_EQ(h.request.store, nullptr);
  EXPECT_EQ(h.request.calendar_ids, (Strings{"a", "b", "c", "d"}));
  EXPECT_EQ(h.request.passwords, (std::map<std::string, std::string>{{"a", "pass a"}}));
  EXPECT_EQ(h.request.today, 20500);
  // Secrets that are no object at all, or whose entry is itself an object, give no password and no
  // exception.
  EXPECT_TRUE(calsync_handoff(live, json::array({"a"}), {"a"}, 0).request.passwords.empty());
  EXPECT_TRUE(calsync_handoff(live, json::object({{"a", json::object()}}), {"a"}, 0).request.passwords.empty());

  const CalSyncRequest r = calsync_request(h);
  ASSERT_NE(r.store, nullptr);
  Strings names;
  for (const auto& [name, c] : r.store->collections) names.push_back(name);
  EXPECT_EQ(names, (Strings{"blocks", "calendars", "classes", "events", "projects", "subjects", "tasks"}));
  for (const std::string& name : names) {
    const StoreCollection& mine = r.store->collections.at(name);
    const StoreCollection& theirs = live.collections.at(name);
    // With equal sizes, finding each live id in the copy also proves that the copy holds nothing
    // extra. The assertion stops the test before the lookups by id.
    ASSERT_EQ(mine.size(), theirs.size()) << name;
    for (const auto& [id, slot] : theirs) EXPECT_EQ(static_cast<const json&>(mine.at(id)), slot) << id;
  }
  EXPECT_EQ(json_get_string(*store_get(*r.store, "events", "events-1"), "title"), "changed");
  EXPECT_TRUE(store_was_deleted(*r.store, "events", "gone"));
  // The worker's stamps come after the live store's.
  json n = record("new", {});
  // Strictly later: a stamp equal to the live store's last one would leave the order of the two
  // changes open.
  EXPECT_GT(json_get_int64(store_put(*r.store, "events", n), "updated_at", 0), live.last_updated);
}

// Two all-day events with different UIDs, which make up the two counted as added in the first sync
// of the job test.
const char* kTwoEvents =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Term dates\r\n"
    "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Term starts\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART;VALUE=DATE:20260216\r\nSUMMARY:Reading week\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// The route has to be in place before the server starts answering, so the runner is optional and
// is only created at the end of the constructor. It is declared after the server and is therefore
// destroyed before it.
struct FeedServer {
  httplib::Server srv;
  std::optional<ServerRunner> run;
  FeedServer() {
    srv.Get("/cal.ics", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kTwoEvents, "text/calendar");
    });
    run.emplace(srv);
  }
};

// Takes a batch through the whole chain of handoff, request and job. Results come in the order the
// calendars were asked for, a repeated calendar gets a result for each time, and the changes are
// handed back as two documents, the records before and after.
TEST(CalSyncJob, CalendarsInTurnOnOneCopyAndOnlyTheirChangesHandedBack) {
  ScopedEnv env;
  FeedServer feed;
  Store live;
  json sub = record("sub", {{"kind", "ics"}, {"name", "Term dates"}, {"url", feed.run->url("/cal.ics")}});
  // A kind the sync doesn't know. It gets an error in its own place among the results, and the
  // calendar after it is still synced.
  json odd = record("odd", {{"kind", "carrier-pigeon"}, {"name", "Odd"}});
  // An event without a calendar_id. It goes into the run's copy but no calendar changes it, so it
  // must show up in neither document handed back.
  json untouched = record("mine", {{"title", "My own"}, {"day", 20400}});
  json block = record("blk", {{"day", 20400}, {"start", 600}, {"end", 660}});
  store_put(live, "calendars", sub);
  store_put(live, "calendars", odd);
  store_put(live, "events", untouched);
  store_put(live, "blocks", block);

  // The subscription twice: its second sync sees the events of the first.
  const CalSyncBatch b = calsync_job(calsync_request(calsync_handoff(live, json::object(), {"sub", "odd", "sub"}, 20500)));
  ASSERT_EQ(b.results.size(), 3u);
  EXPECT_EQ(b.results[0].calendar_id, "sub");
  EXPECT_EQ(b.results[0].result.error, "");
  EXPECT_EQ(b.results[0].result.added, 2);
  EXPECT_EQ(b.results[1].calendar_id, "odd");
  EXPECT_EQ(b.results[1].result.error, "Unknown kind of calendar.");
  EXPECT_EQ(b.results[2].calendar_id, "sub");
  // Had each calendar been given a fresh copy, this would report two new events again.
  EXPECT_EQ(calsync_summary(b.results[2].result), "Its events: no changes.");

  // Handed back: the new events and the stamped calendars; not what no
  // calendar changed, nor the collections the main thread doesn't apply.
  auto ids = [](const json& doc, const char* collection) {
    Strings out;
    for (const auto& [id, r] : calsync_index_collection(doc, collection)) out.push_back(id);
    return out;
  };
  // In id order, not in the order of the run, and "sub" is there once although it ran twice. "odd"
  // is handed back even though its sync ended in an error.
  EXPECT_EQ(ids(b.before, "calendars"), (Strings{"odd", "sub"}));
  EXPECT_EQ(ids(b.after, "calendars"), (Strings{"odd", "sub"}));
  EXPECT_TRUE(ids(b.before, "events").empty());
  // The feed's two events are missing from the document before and present in the one after, which
  // is how an added record shows.
  EXPECT_EQ(ids(b.after, "events").size(), 2u);
  EXPECT_TRUE(ids(b.after, "blocks").empty());
  // The index is empty for a missing collection just as for an empty one, so the number of
  // collections is checked separately.
  EXPECT_EQ(b.after["collections"].size(), 3u);
  for (const auto& [id, e] : calsync_index_collection(b.after, "events"))
    EXPECT_EQ(json_get_string(*e, "calendar_id"), "sub");
  // The live store is not the run's.
  EXPECT_EQ(store_count(live, "events"), 1);
}

// A direct call to caldav_discover supplies the expected sentence. The job and its started form
// must then pass on that same sentence, so the test needn't know the wording.
TEST(CalSyncDiscovery, AFailureCarriesTheSentence) {
  ScopedEnv env;
  httplib::Server srv;
  srv.set_error_handler([](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  ServerRunner run(srv);
  const CalDavAccount account{run.url("/dav/"), "ann", "secret"};
  std::vector<CalDavCalendar> found;
  std::string sentence;
  ASSERT_FALSE(caldav_discover(account, found, &sentence));
  ASSERT_FALSE(sentence.empty());

  const DiscoveryReply direct = caldav_discovery_job(account);
  EXPECT_FALSE(direct.ok);
  EXPECT_EQ(direct.text, sentence);
  std::future<DiscoveryReply> pending = caldav_discovery_start(account);
  // The time limit keeps a stuck job from hanging the tests. A future that only runs when asked
  // for its value would report "deferred" here and fail, so the job has to be running by itself.
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const DiscoveryReply later = pending.get();
  EXPECT_FALSE(later.ok);
  EXPECT_EQ(later.text, sentence);
  EXPECT_EQ(later.text.find("secret"), std::string::npos);
}

TEST(CalSyncDiscovery, TheCalendarsFoundAsCompactJson) {
  ScopedEnv env;
  // The quotes in the name test the escaping in the JSON, and the ctag is there to be left out of
  // the reply.
  const std::string calendar =
      "<d:resourcetype><d:collection/><cal:calendar/></d:resourcetype><d:displayname>Work \"A\"</d:displayname>"
      "<ic:calendar-color>#FF0000</ic:calendar-color><cs:getctag>12</cs:getctag>";
  // Gives the same answer to whatever is asked, so the test doesn't depend on how many requests a
  // discovery makes.
  DavStandIn server(dav_reply(
      "207 Multi-Status",
      "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:cal=\"urn:ietf:params:xml:ns:caldav\" "
      "xmlns:cs=\"http://calendarserver.org/ns/\" xmlns:ic=\"http://apple.com/ns/ical/\"><d:response><d:href>/cal/work/"
      "</d:href><d:propstat><d:prop>" +
          calendar + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>"));
  const CalDavAccount account{server.url("/cal/work/"), "ann", "secret"};
  std::vector<CalDavCalendar> found;
  ASSERT_TRUE(caldav_discover(account, found));
  ASSERT_EQ(found.size(), 1u);

  const DiscoveryReply reply = caldav_discovery_job(account);
  EXPECT_TRUE(reply.ok);
  const json list = json::parse(reply.text);
  EXPECT_EQ(reply.text, json_dump(list, -1));  // compact
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 1u);
  // The address is compared with what caldav_discover found, since the port is only known at run
  // time.
  EXPECT_EQ(list[0], (json{{"url", found[0].url}, {"name", "Work \"A\""}, {"color", "#FF0000"}}));
  EXPECT_EQ(list[0].size(), 3u);  // no ctag
}

}  // namespace
