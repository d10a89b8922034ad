#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/timeid.h"
#include "plan/calexchange/caldav.h"
#include "tests/net/http_fixture.h"
#include "tests/net/tls_fixture.h"
#include "tests/plan/calexchange/dav_stand_in.h"

namespace {

TEST(CalDavAddress, NormalizeResolveOriginAndObjectNames) {
  EXPECT_EQ(caldav_normalize_url("  webcal://cal.example/a.ics \n"), "https://cal.example/a.ics");
  EXPECT_EQ(caldav_normalize_url("webcals://cal.example/a"), "https://cal.example/a");
  EXPECT_EQ(caldav_normalize_url(" WEBCAL://cal.example/a "), "WEBCAL://cal.example/a");
  EXPECT_EQ(caldav_normalize_url(" http://x.example/ "), "http://x.example/");

  EXPECT_EQ(url_origin("https://Dav.Example:8443/dav/cal/?q=1"), "https://Dav.Example:8443");
  EXPECT_EQ(url_origin("ftp://x.example/a"), "");
  EXPECT_EQ(url_origin(""), "");

  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"https://h.example:8443/dav/cal", "/other/x.ics", "https://h.example:8443/other/x.ics"},
      {"https://h.example/dav/cal", "work/", "https://h.example/dav/cal/work/"},
      {"https://h.example/dav/cal/", "work/", "https://h.example/dav/cal/work/"},
      {"https://h.example/dav/cal", "", "https://h.example/dav/cal/"},
      {"https://h.example/dav/cal", "  http://else.example/a  ", "http://else.example/a"},
      {"https://h.example/dav/cal", "https://else.example/b", "https://else.example/b"},
      {"not an address", "/x", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
    EXPECT_EQ(caldav_resolve_url(c.base, c.ref), c.want);
  }

  EXPECT_EQ(caldav_object_url("https://h.example/cal", "ev 1/2"), "https://h.example/cal/ev_1_2.ics");
  EXPECT_EQ(caldav_object_url("https://h.example/cal/", "a-b_c.D9"), "https://h.example/cal/a-b_c.D9.ics");
  EXPECT_EQ(caldav_object_url("https://h.example/cal/", "\xC3\xA9@x"), "https://h.example/cal/___x.ics");
}

TEST(CalDavAddress, UtcMidnightIncludingDaysBefore1970) {
  EXPECT_EQ(caldav_utc_midnight(0), "19700101T000000Z");
  EXPECT_EQ(caldav_utc_midnight(-1), "19691231T000000Z");
  EXPECT_EQ(caldav_utc_midnight(day_from_civil(2026, 2, 28)), "20260228T000000Z");
  EXPECT_EQ(caldav_utc_midnight(day_from_civil(1900, 3, 1)), "19000301T000000Z");
}

TEST(CalDavAddress, PasswordGoesOnlyToTheAccountsServers) {
  const CalDavAccount account{"https://caldav.mail.example/dav/", "me", "secret-password"};
  struct Case {
    const char* url;
    bool may;
  };
  const Case cases[] = {
      {"https://caldav.mail.example/dav/cal/x.ics", true},
      {"https://CALDAV.mail.example:443/other", true},
      {"https://p12-caldav.mail.example/dav", true},   // a sibling host
      {"https://mail.example/", true},
      {"http://caldav.mail.example/dav", false},       // never from https to http
      {"http://p12-caldav.mail.example/dav", false},
      {"https://caldav.mail.example:8443/dav", true},  // sibling rule: same last two labels
      {"https://evil.example/dav", false},
      {"https://mail.example.evil.test/", false},
      {"https://xmail.example/", false},
      {"ftp://caldav.mail.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(caldav_password_may_go(account, c.url, account.url), c.may);
  }
  // Numeric addresses and http accounts: the origin only.
  const CalDavAccount local{"http://127.0.0.1:8080/", "me", "pw"};
  EXPECT_TRUE(caldav_password_may_go(local, "http://127.0.0.1:8080/dav", local.url));
  EXPECT_FALSE(caldav_password_may_go(local, "http://127.0.0.1:8081/dav", local.url));
  EXPECT_FALSE(caldav_password_may_go(local, "https://10.0.0.1/dav", local.url));
  // Without an account address the call's first address is the origin.
  const CalDavAccount bare{"", "me", "pw"};
  EXPECT_TRUE(caldav_password_may_go(bare, "http://127.0.0.1:9/a", "http://127.0.0.1:9/b"));
  EXPECT_FALSE(caldav_password_may_go(bare, "http://127.0.0.1:10/a", "http://127.0.0.1:9/b"));
}

TEST(CalDavErrorText, EverySentence) {
  struct Case {
    int status;
    const char* error;
    const char* want;
  };
  const Case cases[] = {
      {0, "", "Couldn't reach the server."},
      {0, "Too many redirects.", "Too many redirects."},
      {0, "Couldn't connect to the server.", "Couldn't connect to the server."},
      {401, "HTTP 401", "The user name or password was refused (for iCloud, use an app-specific password)."},
      {403, "HTTP 403", "The server didn't allow that (HTTP 403)."},
      {404, "HTTP 404", "Nothing at that address (HTTP 404) - check the calendar's address."},
      {200, "", "The server answered HTTP 200."},
      {500, "HTTP 500", "The server answered HTTP 500."},
  };
  for (const Case& c : cases) {
    HttpResult r;
    r.status = c.status;
    r.error = c.error;
    EXPECT_EQ(caldav_error_text(r), c.want) << c.status;
  }
}

TEST(CalDavReport, BodyByteForByte) {
  const int first = day_from_civil(2026, 12, 21), last = day_from_civil(2026, 12, 27);
  EXPECT_EQ(caldav_report_body(first, last),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/><c:calendar-data/></d:prop>"
            "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\">"
            "<c:time-range start=\"20261221T000000Z\" end=\"20261228T000000Z\"/></c:comp-filter>"
            "</c:comp-filter></c:filter></c:calendar-query>");
  // The day after the last one crosses a year end.
  EXPECT_NE(caldav_report_body(first, day_from_civil(2026, 12, 31)).find("end=\"20270101T000000Z\""),
            std::string::npos);
}

// What the stand-in saw of one request.
struct Seen {
  std::string method, path, auth, agent, depth, type, body, if_match, if_none_match;
};

struct StandIn {
  httplib::Server srv;
  std::mutex mutex;
  std::vector<Seen> seen;
  void record(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back({req.method, req.path, req.get_header_value("Authorization"), req.get_header_value("User-Agent"),
                    req.get_header_value("Depth"), req.get_header_value("Content-Type"), req.body,
                    req.get_header_value("If-Match"), req.get_header_value("If-None-Match")});
  }
  std::vector<Seen> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
};

TEST(CalDavRequest, HeadersAndLogin) {
  ScopedEnv env;
  StandIn s;
  s.srv.Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    res.set_content("ok", "text/plain");
  });
  ServerRunner run(s.srv);
  const std::vector<HttpHeader> extra = {http_header_pair("Prefer", "return-minimal")};
  HttpResult r = caldav_request({run.base(), "", ""}, "GET", run.url("/x"), "", "", extra);
  EXPECT_EQ(r.status, 200);
  r = caldav_request({run.base(), "", "pw"}, "GET", run.url("/x"), "", "0", {});
  EXPECT_EQ(r.status, 200);
  const auto seen = s.all();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].auth, "");
  EXPECT_EQ(seen[0].agent, "Vardel Dedur");
  EXPECT_EQ(seen[0].depth, "");
  EXPECT_EQ(seen[1].auth, "Basic " + base64_encode(":pw"));
  EXPECT_EQ(seen[1].depth, "0");
}

TEST(CalDavRequest, FourRedirectsSucceedAndAFifthIsTooMany) {
  ScopedEnv env;
  StandIn s;
  s.srv.Get(R"(/r(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    const int n = std::stoi(req.matches[1]);
    const int stop = std::stoi(req.get_param_value("stop"));
    if (n < stop) res.set_redirect("/r" + std::to_string(n + 1) + "?stop=" + std::to_string(stop), n % 2 ? 307 : 302);
    else res.set_content("end", "text/plain");
  });
  ServerRunner run(s.srv);
  const CalDavAccount account{run.base(), "me", "pw"};
  std::string final_url = "unchanged";
  HttpResult r = caldav_request(account, "GET", run.url("/r0?stop=4"), "", "", {}, &final_url);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "end");
  EXPECT_EQ(final_url, run.url("/r4?stop=4"));
  EXPECT_EQ(s.all().size(), 5u);

  final_url = "unchanged";
  r = caldav_request(account, "GET", run.url("/r0?stop=5"), "", "", {}, &final_url);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.body, "");
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(r.error, "Too many redirects.");
  EXPECT_EQ(caldav_error_text(r), "Too many redirects.");
  EXPECT_EQ(final_url, "unchanged");
  EXPECT_EQ(s.all().size(), 10u);  // five more, none after the fifth
}

TEST(CalDavRequest, RedirectToAnotherPortCarriesNoAuthorization) {
  ScopedEnv env;
  StandIn home, other;
  other.srv.Get("/land", [&](const httplib::Request& req, httplib::Response& res) {
    other.record(req);
    res.set_content("landed", "text/plain");
  });
  ServerRunner other_run(other.srv);
  home.srv.Get("/start", [&](const httplib::Request& req, httplib::Response& res) {
    home.record(req);
    res.set_redirect(other_run.url("/land"), 302);
  });
  ServerRunner home_run(home.srv);
  const CalDavAccount account{home_run.base() + "/", "me", "secret-password"};
  std::string final_url;
  const HttpResult r = caldav_request(account, "GET", home_run.url("/start"), "", "", {}, &final_url);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(final_url, other_run.url("/land"));
  ASSERT_EQ(home.all().size(), 1u);
  EXPECT_EQ(home.all()[0].auth, "Basic " + base64_encode("me:secret-password"));
  ASSERT_EQ(other.all().size(), 1u);
  EXPECT_EQ(other.all()[0].auth, "");
  EXPECT_EQ(other.all()[0].agent, "Vardel Dedur");
}

TEST(CalDavRequest, NothingGoesFromHttpsToHttp) {
  ScopedEnv env;
  TlsFixture tls;
  ASSERT_TRUE(tls.srv.is_valid());
  env.set("SSL_CERT_FILE", tls.ca_file);
  RawListener plain;
  const std::string down = "http://127.0.0.1:" + std::to_string(plain.port()) + "/cal/";
  tls.srv.Get("/cal/", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(down, 301); });
  ServerRunner run(tls.srv, "https");
  std::string final_url = "unchanged";
  const HttpResult r = caldav_request({run.url("/"), "me", "pw"}, "GET", run.url("/cal/"), "", "", {}, &final_url);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, kHttpRedirectRefused);
  EXPECT_EQ(final_url, "unchanged");
  EXPECT_EQ(plain.connections(), 0);
}

TEST(CalDavPut, NewObjectOverwritesAfter412AndSeeOtherRepeatsThePut) {
  ScopedEnv env;
  StandIn s;
  s.srv.Put(R"(/cal/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    if (req.path == "/cal/moved.ics") return res.set_redirect("/cal/new.ics", 303);
    if (req.get_header_value("If-None-Match") == "*") {
      res.status = 412;
      return;
    }
    res.status = 201;
    res.set_header("ETag", "\"e2\"");
  });
  ServerRunner run(s.srv);
  const CalDavAccount account{run.url("/cal/"), "me", "pw"};
  std::string etag, error;
  EXPECT_TRUE(caldav_put(account, run.url("/cal/a.ics"), "BEGIN:VCALENDAR\r\n", "", etag, &error));
  EXPECT_EQ(etag, "\"e2\"");
  auto seen = s.all();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].if_none_match, "*");
  EXPECT_EQ(seen[0].type, "text/calendar; charset=utf-8");
  EXPECT_EQ(seen[1].if_none_match, "");
  EXPECT_EQ(seen[1].if_match, "");
  EXPECT_EQ(seen[1].body, "BEGIN:VCALENDAR\r\n");

  // A 303 repeats the PUT with its body at the new address (here: the 412 and its repeat).
  EXPECT_TRUE(caldav_put(account, run.url("/cal/moved.ics"), "BODY", "", etag, &error));
  seen = s.all();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[3].method, "PUT");
  EXPECT_EQ(seen[3].path, "/cal/new.ics");
  EXPECT_EQ(seen[3].body, "BODY");
  EXPECT_EQ(seen[3].auth, "Basic " + base64_encode("me:pw"));
}

TEST(CalDavPut, ChangedThereIsNotOverwrittenAndOtherServersGetNothing) {
  ScopedEnv env;
  StandIn s;
  s.srv.Put("/cal/a.ics", [&](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    res.status = req.get_header_value("If-Match") == "\"old\"" ? 412 : 403;
  });
  s.srv.Delete("/cal/a.ics", [&](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    res.status = 412;
  });
  ServerRunner run(s.srv);
  const CalDavAccount account{run.url("/cal/"), "me", "pw"};
  std::string etag = "stale", error;
  EXPECT_FALSE(caldav_put(account, run.url("/cal/a.ics"), "X", "\"old\"", etag, &error));
  EXPECT_EQ(error, kCalDavChangedThere);
  EXPECT_EQ(etag, "");
  EXPECT_FALSE(caldav_delete(account, run.url("/cal/a.ics"), "\"old\"", &error));
  EXPECT_EQ(error, kCalDavChangedThere);
  EXPECT_EQ(s.all().size(), 2u);  // neither was sent again blind

  EXPECT_FALSE(caldav_put(account, run.url("/cal/a.ics"), "X", "\"new\"", etag, &error));
  EXPECT_EQ(error, "The server didn't allow that (HTTP 403).");

  // An href on another port of the same machine: not sent at all.
  RawListener elsewhere;
  const std::string there = "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/cal/a.ics";
  EXPECT_FALSE(caldav_put(account, there, "X", "\"e\"", etag, &error));
  EXPECT_EQ(error, kCalDavOtherServer);
  EXPECT_FALSE(caldav_delete(account, there, "\"e\"", &error));
  EXPECT_EQ(error, kCalDavOtherServer);
  EXPECT_EQ(elsewhere.connections(), 0);
}

TEST(CalDavDelete, GoneCountsAsSuccess) {
  ScopedEnv env;
  StandIn s;
  s.srv.Delete(R"(/cal/(\d+)\.ics)", [&](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    res.status = std::stoi(req.matches[1]);
  });
  ServerRunner run(s.srv);
  const CalDavAccount account{run.url("/cal/"), "me", "pw"};
  for (const int status : {204, 404, 410}) EXPECT_TRUE(caldav_delete(account, run.url("/cal/" + std::to_string(status) + ".ics"), "", nullptr)) << status;
  std::string error;
  EXPECT_FALSE(caldav_delete(account, run.url("/cal/500.ics"), "\"e\"", &error));
  EXPECT_EQ(error, "The server answered HTTP 500.");
  const auto seen = s.all();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].if_match, "");
  EXPECT_EQ(seen[0].type, "");
  EXPECT_EQ(seen[3].if_match, "\"e\"");
}

TEST(CalDavReport, ReadsObjectsWithDataFromA207) {
  ScopedEnv env;
  const std::string multistatus =
      "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
      "<d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop><d:getetag> \"e1\" </d:getetag>"
      "<c:calendar-data>BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n</c:calendar-data></d:prop>"
      "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
      "<d:response><d:href>b.ics</d:href><d:propstat><d:prop><c:calendar-data>  BEGIN:VCALENDAR  </c:calendar-data>"
      "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
      "<d:response><d:href>/cal/blank.ics</d:href><d:propstat><d:prop><d:getetag>\"e3\"</d:getetag>"
      "<c:calendar-data> \r\n </c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
      "<d:response><d:href>/cal/gone.ics</d:href><d:propstat><d:prop><c:calendar-data>BEGIN:VCALENDAR"
      "</c:calendar-data></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>"
      "</d:multistatus>";
  DavStandIn server(dav_reply("207 Multi-Status", multistatus));
  const CalDavAccount account{server.url("/"), "me", "pw"};
  std::vector<CalDavObject> objects = {{"old", "", ""}};
  std::string error = "unchanged";
  const int first = day_from_civil(2026, 12, 21), last = day_from_civil(2026, 12, 27);
  ASSERT_TRUE(caldav_report_events(account, server.url("/cal"), first, last, objects, &error));
  EXPECT_EQ(error, "unchanged");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].href, server.url("/cal/a.ics"));
  EXPECT_EQ(objects[0].etag, "\"e1\"");
  EXPECT_EQ(objects[0].data, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(objects[1].href, server.url("/cal/b.ics"));
  EXPECT_EQ(objects[1].etag, "");
  EXPECT_EQ(objects[1].data, "  BEGIN:VCALENDAR  ");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& req = requests[0];
  EXPECT_EQ(req.rfind("REPORT /cal HTTP/1.1\r\n", 0), 0u) << req;
  EXPECT_NE(req.find("\r\nDepth: 1\r\n"), std::string::npos);
  EXPECT_NE(req.find("\r\nContent-Type: application/xml; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(req.find("\r\nAuthorization: Basic " + base64_encode("me:pw") + "\r\n"), std::string::npos);
  EXPECT_EQ(req.substr(req.find("\r\n\r\n") + 4), caldav_report_body(first, last));
}

TEST(CalDavReport, AnythingButA207FailsWithItsSentence) {
  ScopedEnv env;
  struct Case {
    const char* status;
    const char* body;
    const char* sentence;
  };
  const Case cases[] = {
      {"200 OK", "<d:multistatus/>", "The server answered HTTP 200."},
      {"401 Unauthorized", "", "The user name or password was refused (for iCloud, use an app-specific password)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    DavStandIn server(dav_reply(c.status, c.body));
    std::vector<CalDavObject> objects = {{"old", "", ""}};
    std::string error;
    EXPECT_FALSE(caldav_report_events({server.url("/"), "me", "pw"}, server.url("/cal/"), 0, 6, objects, &error));
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(error, c.sentence);
  }
  // A 207 whose body is not XML is an empty list.
  DavStandIn junk(dav_reply("207 Multi-Status", "not xml at all"));
  std::vector<CalDavObject> objects;
  EXPECT_TRUE(caldav_report_events({junk.url("/"), "", ""}, junk.url("/cal/"), 0, 6, objects, nullptr));
  EXPECT_TRUE(objects.empty());
}

TEST(CalDavRequest, PasswordNeverInTheErrorText) {
  ScopedEnv env;
  // A refused port: the network error must not carry the login.
  RawListener closed;
  const std::string url = "http://me:secret-password@127.0.0.1:1/";
  const HttpResult r = caldav_request({url, "me", "secret-password"}, "GET", url, "", "", {});
  EXPECT_EQ(r.error.find("secret-password"), std::string::npos) << r.error;
  EXPECT_EQ(caldav_error_text(r).find("secret-password"), std::string::npos);
  EXPECT_EQ(r.error.find(base64_encode("me:secret-password")), std::string::npos);
}

}  // namespace
