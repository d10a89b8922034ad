#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base64.h"
#include "plan/calexchange/caldav_discover.h"
#include "support/radicale.h"
#include "tests/net/http_fixture.h"
#include "tests/plan/calexchange/dav_stand_in.h"

namespace {

// "url | name | color | ctag", for whole-list comparisons.
std::vector<std::string> rows(const std::vector<CalDavCalendar>& calendars) {
  std::vector<std::string> out;
  for (const CalDavCalendar& c : calendars) out.push_back(c.url + " | " + c.name + " | " + c.color + " | " + c.ctag);
  return out;
}

std::string multistatus(const std::string& responses) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\" "
         "xmlns:cal=\"urn:ietf:params:xml:ns:caldav\" xmlns:cs=\"http://calendarserver.org/ns/\" "
         "xmlns:ic=\"http://apple.com/ns/ical/\">" +
         responses + "</d:multistatus>";
}

// One response with one successful propstat holding `props`.
std::string response(const std::string& href, const std::string& props) {
  return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
         "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

const char kCalendarType[] = "<d:resourcetype><d:collection/><cal:calendar/></d:resourcetype>";
const char kCollectionType[] = "<d:resourcetype><d:collection/></d:resourcetype>";

TEST(CalDavDiscoverRead, FirstLook) {
  struct Case {
    const char* name;
    std::string reply;
    CalDavFirstLook::Kind kind;
    const char* href;
  };
  const Case cases[] = {
      {"a calendar", multistatus(response("/cal/", kCalendarType)), CalDavFirstLook::calendar, ""},
      {"the home set wins over the principal",
       multistatus(response("/", std::string(kCollectionType) +
                                     "<d:current-user-principal><d:href>/p/</d:href></d:current-user-principal>"
                                     "<cal:calendar-home-set><d:href>  /home/ </d:href></cal:calendar-home-set>")),
       CalDavFirstLook::home, "/home/"},
      // As Radicale answers its root: the empty home set sits in a 404 propstat.
      {"a principal",
       multistatus("<d:response><d:href>/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>/alice/"
                   "</d:href></d:current-user-principal></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                   "<d:propstat><d:prop><cal:calendar-home-set/></d:prop><d:status>HTTP/1.1 404 Not Found"
                   "</d:status></d:propstat></d:response>"),
       CalDavFirstLook::principal, "/alice/"},
      {"a calendar after the first response doesn't count",
       multistatus(response("/", kCollectionType) + response("/cal/", kCalendarType)), CalDavFirstLook::nothing, ""},
      {"a calendar type in a failed propstat",
       multistatus("<d:response><d:href>/cal/</d:href><d:propstat><d:prop>" + std::string(kCalendarType) +
                   "</d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>"),
       CalDavFirstLook::nothing, ""},
      {"an empty principal href",
       multistatus(response("/", "<d:current-user-principal><d:href> </d:href></d:current-user-principal>")),
       CalDavFirstLook::nothing, ""},
      {"not XML", "Moved elsewhere", CalDavFirstLook::nothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CalDavFirstLook look = caldav_read_first_look(c.reply);
    EXPECT_EQ(look.kind, c.kind);
    if (c.kind != CalDavFirstLook::nothing) {
      EXPECT_EQ(look.href, c.href);
    }
  }
}

TEST(CalDavDiscoverRead, HomeListingAndOneCalendar) {
  const std::string listing = multistatus(
      response("/cal/", kCollectionType + std::string("<d:displayname>Home</d:displayname>")) +
      response("/cal/work/", std::string(kCalendarType) +
                                 "<d:displayname> Work </d:displayname><ic:calendar-color> #FF0000 </ic:calendar-color>"
                                 "<cs:getctag> 12 </cs:getctag>") +
      response("/cal/Personal/", kCalendarType) + response("/", kCalendarType) +
      response("https://other.example/dav/x/", kCalendarType) + response("rel/", kCalendarType) +
      response("/cal/contacts/", "<d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>"));
  EXPECT_EQ(rows(caldav_read_home(listing, "http://h.example:8080/cal/")),
            (std::vector<std::string>{
                "http://h.example:8080/cal/work/ | Work | #FF0000 | 12",
                "http://h.example:8080/cal/Personal/ | Personal |  | ",
                "http://h.example:8080/ |  |  | ",
                "https://other.example/dav/x/ | x |  | ",
                "http://h.example:8080/cal/rel/ | rel |  | ",
            }));
  EXPECT_TRUE(caldav_read_home("not xml", "http://h.example/").empty());

  const std::string one = multistatus(response("/cal/work/", std::string(kCalendarType) +
                                                                 "<cs:getctag>\"c1\"</cs:getctag>"));
  EXPECT_EQ(rows({caldav_read_calendar(one, "http://h.example/cal/work/")}),
            (std::vector<std::string>{"http://h.example/cal/work/ | Calendar |  | \"c1\""}));
  EXPECT_EQ(caldav_read_calendar("", "http://h.example/c/").name, "Calendar");

  const std::string principal = multistatus(
      response("/p/", "<cal:calendar-home-set><d:href>\n  https://h.example/home/\n</d:href></cal:calendar-home-set>"));
  EXPECT_EQ(caldav_read_home_set(principal), "https://h.example/home/");
  EXPECT_EQ(caldav_read_home_set(multistatus(response("/p/", "<cal:calendar-home-set/>"))), "");

  for (const auto& [href, name] : std::vector<std::pair<std::string, std::string>>{
           {"/cal/work/", "work"}, {"/cal/Personal", "Personal"}, {"/", ""}, {"", ""}, {"work", "work"},
           {"/a//", "a"}, {"https://h.example/x/y/", "y"}})
    EXPECT_EQ(caldav_href_name(href), name) << href;
}

// A scripted server: replies per "METHOD path" (final "/"s left out, as the
// HTTP layer sends them), used in turn, the last one again; 404 elsewhere.
struct Script {
  std::map<std::string, std::vector<std::string>> replies;
  std::map<std::string, size_t> used;
  std::mutex mutex;

  static std::string key(const std::string& request) {
    const std::string line = dav_request_line(request);
    std::string key = line.substr(0, line.rfind(' '));
    while (key.size() > 1 && key.back() == '/' && key[key.size() - 2] != ' ') key.pop_back();
    return key;
  }
  std::string answer(const std::string& request) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = replies.find(key(request));
    if (it == replies.end() || it->second.empty()) return dav_reply("404 Not Found", "");
    const size_t n = used[it->first]++;
    return it->second[std::min(n, it->second.size() - 1)];
  }
};

std::string ok(const std::string& xml) { return dav_reply("207 Multi-Status", xml); }

std::vector<std::string> request_keys(DavStandIn& server) {
  std::vector<std::string> out;
  for (const std::string& r : server.requests()) out.push_back(Script::key(r));
  return out;
}

const std::string kHomeListing = multistatus(
    response("/h/", kCollectionType) +
    response("/h/work/", std::string(kCalendarType) + "<d:displayname>Work</d:displayname>") +
    response("/h/Personal/", kCalendarType));

TEST(CalDavDiscover, FollowsTheChainAndFailsWithItsSentences) {
  ScopedEnv env;
  const std::string principal_at_root = ok(multistatus(
      response("/", "<d:current-user-principal><d:href>/p/</d:href></d:current-user-principal>")));
  const std::string principal_home = ok(multistatus(
      response("/p/", "<cal:calendar-home-set><d:href>/h/</d:href></cal:calendar-home-set>")));
  struct Case {
    const char* name;
    std::map<std::string, std::vector<std::string>> replies;
    const char* start;
    std::vector<std::string> want;  // rows(), or the one sentence
    std::vector<std::string> requests;
  };
  const std::vector<std::string> both = {"@/h/work/ | Work |  | ", "@/h/Personal/ | Personal |  | "};
  const Case cases[] = {
      {"a home set on the root skips the principal",
       {{"PROPFIND /", {ok(multistatus(response("/", "<cal:calendar-home-set><d:href>/h/</d:href>"
                                                     "</cal:calendar-home-set>")))}},
        {"PROPFIND /h", {ok(kHomeListing)}}},
       "/", both, {"PROPFIND /", "PROPFIND /h"}},
      {"principal, then its home",
       {{"PROPFIND /", {principal_at_root}}, {"PROPFIND /p", {principal_home}}, {"PROPFIND /h", {ok(kHomeListing)}}},
       "/", both, {"PROPFIND /", "PROPFIND /p", "PROPFIND /h"}},
      {"relative hrefs resolve against the address that answered",
       {{"PROPFIND /start", {dav_reply("301 Moved Permanently", "", "Location: /dav/\r\n")}},
        {"PROPFIND /dav", {ok(multistatus(response("/dav/", "<d:current-user-principal><d:href>p/</d:href>"
                                                            "</d:current-user-principal>")))}},
        {"PROPFIND /dav/p", {ok(multistatus(response("/dav/p/", "<cal:calendar-home-set><d:href>home/</d:href>"
                                                                "</cal:calendar-home-set>")))}},
        {"PROPFIND /dav/p/home", {ok(multistatus(response("one/", kCalendarType)))}}},
       "/start", {"@/dav/p/home/one/ | one |  | "},
       {"PROPFIND /start", "PROPFIND /dav", "PROPFIND /dav/p", "PROPFIND /dav/p/home"}},
      {"a calendar itself, read from the second reply",
       {{"PROPFIND /h/work", {ok(multistatus(response("/h/work/", kCalendarType))),
                              ok(multistatus(response("/h/work/", std::string(kCalendarType) +
                                                                      "<ic:calendar-color>#00FF00</ic:calendar-color>"
                                                                      "<cs:getctag>7</cs:getctag>")))}}},
       "/h/work/", {"@/h/work/ | Calendar | #00FF00 | 7"}, {"PROPFIND /h/work", "PROPFIND /h/work"}},
      {"a 404 is discovered through the well-known address",
       {{"PROPFIND /.well-known/caldav", {dav_reply("301 Moved Permanently", "", "Location: /\r\n")}},
        {"PROPFIND /", {principal_at_root}}, {"PROPFIND /p", {principal_home}}, {"PROPFIND /h", {ok(kHomeListing)}}},
       "/some/where/", both,
       {"PROPFIND /some/where", "PROPFIND /.well-known/caldav", "PROPFIND /", "PROPFIND /p", "PROPFIND /h"}},
      {"a 401 stops at once", {{"PROPFIND /dav", {dav_reply("401 Unauthorized", "")}}}, "/dav/",
       {"The user name or password was refused (for iCloud, use an app-specific password)."}, {"PROPFIND /dav"}},
      {"a 405 whose well-known address fails too", {{"PROPFIND /dav", {dav_reply("405 Method Not Allowed", "")}}},
       "/dav/", {"The server answered HTTP 405."}, {"PROPFIND /dav", "PROPFIND /.well-known/caldav"}},
      {"neither calendar, home nor principal", {{"PROPFIND /", {ok(multistatus(response("/", kCollectionType)))}}},
       "/", {kCalDavNotAnAccount}, {"PROPFIND /"}},
      {"the principal is refused",
       {{"PROPFIND /", {principal_at_root}}, {"PROPFIND /p", {dav_reply("403 Forbidden", "")}}}, "/",
       {"The server didn't allow that (HTTP 403)."}, {"PROPFIND /", "PROPFIND /p"}},
      {"the principal names no home",
       {{"PROPFIND /", {principal_at_root}}, {"PROPFIND /p", {ok(multistatus(response("/p/", kCollectionType)))}}},
       "/", {kCalDavNoHomeSet}, {"PROPFIND /", "PROPFIND /p"}},
      {"the home fails",
       {{"PROPFIND /", {principal_at_root}}, {"PROPFIND /p", {principal_home}},
        {"PROPFIND /h", {dav_reply("500 Internal Server Error", "")}}},
       "/", {"The server answered HTTP 500."}, {"PROPFIND /", "PROPFIND /p", "PROPFIND /h"}},
      {"the home holds no calendar",
       {{"PROPFIND /", {principal_at_root}}, {"PROPFIND /p", {principal_home}},
        {"PROPFIND /h", {ok(multistatus(response("/h/", kCollectionType)))}}},
       "/", {kCalDavNoCalendars}, {"PROPFIND /", "PROPFIND /p", "PROPFIND /h"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.replies = c.replies;
    DavStandIn server([&script](const std::string& request) { return script.answer(request); });
    std::vector<CalDavCalendar> found = {{"old", "old", "", ""}};
    std::string error = "unchanged";
    const bool succeeded = caldav_discover({server.url(c.start), "me", "pw"}, found, &error);
    std::vector<std::string> want = c.want;
    for (std::string& w : want)
      if (w[0] == '@') w = server.base() + w.substr(1);
    const bool should = want[0].find(" | ") != std::string::npos;
    EXPECT_EQ(succeeded, should);
    if (should) {
      EXPECT_EQ(rows(found), want);
      EXPECT_EQ(error, "unchanged");
    } else {
      EXPECT_TRUE(found.empty());
      EXPECT_EQ(error, want[0]);
    }
    EXPECT_EQ(request_keys(server), c.requests);
  }
}

TEST(CalDavDiscover, BodiesAndDepthsOnTheWire) {
  ScopedEnv env;
  Script script;
  script.replies = {
      {"PROPFIND /", {ok(multistatus(response("/", "<d:current-user-principal><d:href>/p/</d:href>"
                                                   "</d:current-user-principal>")))}},
      {"PROPFIND /p", {ok(multistatus(response("/p/", "<cal:calendar-home-set><d:href>/h/</d:href>"
                                                      "</cal:calendar-home-set>")))}},
      {"PROPFIND /h", {ok(kHomeListing)}}};
  DavStandIn server([&script](const std::string& request) { return script.answer(request); });
  std::vector<CalDavCalendar> found;
  ASSERT_TRUE(caldav_discover({server.url("/"), "me", "pw"}, found, nullptr));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const char* bodies[] = {
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:current-user-principal/><d:resourcetype/>"
      "<d:displayname/><c:calendar-home-set/></d:prop></d:propfind>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><c:calendar-home-set/></d:prop></d:propfind>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:cs=\"http://calendarserver.org/ns/\" "
      "xmlns:ic=\"http://apple.com/ns/ical/\"><d:prop><d:resourcetype/><d:displayname/>"
      "<c:supported-calendar-component-set/><cs:getctag/><ic:calendar-color/></d:prop></d:propfind>",
  };
  const char* depths[] = {"0", "0", "1"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dav_request_body(requests[i]), bodies[i]);
    EXPECT_EQ(dav_request_header(requests[i], "Depth"), depths[i]);
    EXPECT_EQ(dav_request_header(requests[i], "Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(dav_request_header(requests[i], "Authorization"), "Basic " + base64_encode("me:pw"));
  }
}

TEST(CalDavDiscover, HomeOnAnotherServerGetsNoPasswordAndItsPathsJoinIt) {
  ScopedEnv env;
  DavStandIn other(ok(multistatus(response("/h/", kCollectionType) + response("/h/work/", kCalendarType))));
  Script script;
  script.replies = {{"PROPFIND /", {ok(multistatus(response(
                        "/", "<cal:calendar-home-set><d:href>" + other.url("/h/") + "</d:href></cal:calendar-home-set>")))}}};
  DavStandIn home([&script](const std::string& request) { return script.answer(request); });
  std::vector<CalDavCalendar> found;
  ASSERT_TRUE(caldav_discover({home.url("/"), "me", "pw"}, found, nullptr));
  EXPECT_EQ(rows(found), (std::vector<std::string>{other.url("/h/work/") + " | work |  | "}));
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(dav_request_header(other.requests()[0], "Authorization"), "");
}

TEST(CalDavDiscover, WebcalIsTriedOverHttps) {
  ScopedEnv env;
  RawListener listener;
  std::vector<CalDavCalendar> found;
  std::string error;
  EXPECT_FALSE(caldav_discover({"  webcal://127.0.0.1:" + std::to_string(listener.port()) + "/dav/", "me", "pw"}, found,
                               &error));
  EXPECT_FALSE(error.empty());
  ASSERT_FALSE(listener.first_request().empty());
  EXPECT_EQ(listener.first_request()[0], 0x16);  // a TLS handshake, not a plain request
}

// Against a real server: two calendars and an address book in the test
// user's home.
TEST(CalDavDiscoverRadicale, RootUnknownAddressOneCalendarAndWrongPassword) {
  ScopedEnv env;
  Radicale server;
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string home = server.home_path();
  ASSERT_TRUE(server.make_calendar(home + "work/", "Work", "#ff0000ff")) << server.log();
  // Radicale gives an unnamed calendar its path as displayname; a blank one
  // is sent as it is, and counts as none.
  ASSERT_TRUE(server.make_calendar(home + "personal/", " ")) << server.log();
  ASSERT_EQ(server.request("MKCOL", home + "contacts/",
                           "<?xml version=\"1.0\"?><d:mkcol xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                           "<d:set><d:prop><d:resourcetype><d:collection/><card:addressbook/></d:resourcetype></d:prop>"
                           "</d:set></d:mkcol>")
                .status,
            201);

  struct Case {
    const char* name;
    std::string start;
    std::string password;
    std::vector<std::string> want;  // "url | name | color", sorted; or the one sentence
  };
  const std::vector<std::string> both = {server.url(home + "personal/") + " | personal | ",
                                         server.url(home + "work/") + " | Work | #ff0000ff"};
  const Case cases[] = {
      {"the root", server.url("/"), server.password(), both},
      {"an address answering 404", server.url("/nothing/here/"), server.password(), both},
      {"one calendar", server.url(home + "personal/"), server.password(),
       {server.url(home + "personal/") + " | Calendar | "}},
      {"a wrong password", server.url("/"), "wrong",
       {"The user name or password was refused (for iCloud, use an app-specific password)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CalDavCalendar> found;
    std::string error;
    const bool succeeded = caldav_discover({c.start, server.user(), c.password}, found, &error);
    std::vector<std::string> got;
    for (const CalDavCalendar& cal : found) {
      got.push_back(cal.url + " | " + cal.name + " | " + cal.color);
      EXPECT_FALSE(cal.ctag.empty()) << cal.url;
    }
    std::sort(got.begin(), got.end());
    if (c.want[0].find(" | ") != std::string::npos) {
      EXPECT_TRUE(succeeded) << error;
      EXPECT_EQ(got, c.want);
    } else {
      EXPECT_FALSE(succeeded);
      EXPECT_TRUE(found.empty());
      EXPECT_EQ(error, c.want[0]);
    }
  }
}

}  // namespace
