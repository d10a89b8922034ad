/*
 * Checks URL splitting, requests, redirects, deadlines and secret masking from net/http.h, mostly
 * against in-process servers on the loopback address. Handlers echo what reached them into the
 * reply, so the checks run on the test thread against the HttpResult. Tests that connect create a
 * ScopedEnv first, which keeps proxy variables from diverting the calls. Routes are registered
 * before ServerRunner starts. Locals are destroyed in reverse, so the server thread is joined
 * before its Server object goes and the environment comes back last. RawListener and DripServer
 * stand in where connections must be counted or a reply must be absent or slow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "net/http.h"
#include "tests/net/http_fixture.h"

namespace {

TEST(HttpSplitUrl, SplitsAndRefuses) {
  struct Case {
    const char* url;
    bool ok;
    const char* base;   // or the refusal text
    const char* path;
  };
  const Case cases[] = {
      {"  http://Example.COM:8080/a/b/?q=1&r=/x  ", true, "http://Example.COM:8080", "/a/b/?q=1&r=/x"},
      {"HTTPS://host.example/api", true, "https://host.example", "/api"},
      {"https://host.example", true, "https://host.example", ""},
      {"https://host.example/dir//", true, "https://host.example", "/dir"},
      {"ftp://host.example/file", false, "URL must start with http:// or https://", ""},
      {"host.example/file", false, "URL must start with http:// or https://", ""},
      {"http://", false, "URL must start with http:// or https://", ""},
      {"https:///x", false, "URL has no host.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The outputs start as "unchanged" so that a path expected to be empty shows it was really
    // written. After a refusal only the error text is checked, not what base and path hold.
    std::string base = "unchanged", path = "unchanged", error;
    EXPECT_EQ(http_split_url(c.url, base, path, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(base, c.base);
      EXPECT_EQ(path, c.path);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, c.base);
    }
  }
  std::string base, path;
  EXPECT_FALSE(http_split_url("ftp://x", base, path));  // no error text wanted
}

// Status 0 together with an error text is how a call without a usable reply comes back. The text
// here is the one http_split_url gives for the same scheme.
TEST(HttpRequest, RefusedAddressMakesNoRequest) {
  HttpResult r = http_get("ftp://127.0.0.1/", {}, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "URL must start with http:// or https://");
}

// A caller's "User-Agent" replaces the default, but the match depends on case: "user-agent" goes
// out beside the default and the server sees two values.
TEST(HttpRequest, UserAgentDefaultAndCallerOwn) {
  ScopedEnv env;
  httplib::Server srv;
  srv.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
    // Each value gets its own brackets, so two headers arrive as "[Low/1][...]" and the number of
    // "[" equals the number of headers received.
    std::string all;
    for (size_t i = 0; i < req.get_header_value_count("User-Agent"); ++i) all += "[" + req.get_header_value("User-Agent", "", i) + "]";
    res.set_content(all, "text/plain");
  });
  ServerRunner run(srv);
  struct Case {
    std::vector<HttpHeader> headers;
    std::vector<std::string> agents;
  };
  const Case cases[] = {
      {{}, {"[VizivuDader/1.21.3 (Windows)]"}},
      {{http_header_pair("User-Agent", "Mine/2")}, {"[Mine/2]"}},
      {{http_header_pair("user-agent", "Low/1")}, {"[Low/1]", "[VizivuDader/1.21.3 (Windows)]"}},
  };
  for (const Case& c : cases) {
    HttpResult r = http_get(run.url("/agent"), c.headers, 5);
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.headers.empty());  // only http_request keeps them
    for (const std::string& a : c.agents) EXPECT_NE(r.body.find(a), std::string::npos) << r.body;
    // Finding the expected agents would still pass if an extra one were sent, so the brackets are
    // counted as well. The order of the agents is not checked.
    size_t count = 0;
    for (size_t p = r.body.find('['); p != std::string::npos; p = r.body.find('[', p + 1)) ++count;
    EXPECT_EQ(count, c.agents.size()) << r.body;
  }
}

TEST(HttpRequest, FinalSlashGoesOutOnlyWhenKept) {
  ScopedEnv env;
  httplib::Server srv;
  // The pattern takes any path, and req.path leaves out the query, which is why "/cal/?a=1" is
  // expected back as "/cal/".
  srv.Get(".*", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.path, "text/plain"); });
  ServerRunner run(srv);
  HttpOptions keep;
  keep.keep_final_slash = true;
  struct Case {
    std::string path;
    bool keep;
    std::string sent;
  };
  // Without the option "/cal/" goes out as "/cal". With it a final slash is kept but never added
  // or doubled: "/cal//" becomes "/cal/" and "/cal" stays as it is.
  const Case cases[] = {
      {"/cal/", false, "/cal"}, {"/cal/", true, "/cal/"},   {"/cal//", true, "/cal/"},
      {"/cal", true, "/cal"},   {"/", true, "/"},           {"/cal/?a=1", true, "/cal/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult r = http_get(run.url(c.path), {}, 5, c.keep ? keep : HttpOptions{});
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, c.sent);
  }
}

TEST(HttpRequest, PostBodyErrorsAndRedirects) {
  ScopedEnv env;
  httplib::Server srv;
  // Content type, Authorization and body are joined with "|", so a header that didn't arrive shows
  // as an empty field.
  srv.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("Authorization") + "|" + req.body,
                    "text/plain");
  });
  srv.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"error":"no such thing"})", "application/json");
  });
  srv.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here"); });
  srv.Get("/here", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
  ServerRunner run(srv);

  HttpResult post = http_post(run.url("/echo"), {http_header_pair("Authorization", "Bearer t0k")}, "{\"a\":1}",
                              "application/json", 5);
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.error, "");
  EXPECT_EQ(post.body, "application/json|Bearer t0k|{\"a\":1}");

  // An error status is still a reply: status and body are handed over as received, and error holds
  // "HTTP 404" beside them.
  HttpResult missing = http_get(run.url("/missing"), {}, 5);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error, "HTTP 404");
  EXPECT_EQ(missing.body, R"({"error":"no such thing"})");

  HttpResult moved = http_get(run.url("/moved"), {}, 5);
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "arrived");

  // A header value holding a line break would split the request: it stays out.
  HttpResult split = http_post(run.url("/echo"), {http_header_pair("Authorization", "a\r\nX-Injected: 1")}, "b", "", 5);
  // The request goes through and the middle field of the echo is empty, so the header is dropped
  // whole rather than cut to "a" at the line break.
  EXPECT_EQ(split.status, 200);
  EXPECT_EQ(split.body, "text/plain||b");  // the library's own type for a body without one
}

// The caller's content type goes out whenever there is a body. Without one it depends on the
// method: PUT and PROPFIND still send it, DELETE doesn't.
TEST(HttpRequest, ContentTypeRuleAndReplyHeaders) {
  ScopedEnv env;
  httplib::Server srv;
  auto echo_type = [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Seen-Type", req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "none");
    res.set_header("X-Twice", "1");
    res.set_header("X-Twice", "2");
    res.set_content(req.method, "text/plain");
  };
  srv.Delete("/dav", echo_type);
  srv.Put("/dav", echo_type);
  ServerRunner run(srv);

  struct Case {
    const char* method;
    const char* body;
    const char* seen;
  };
  const Case cases[] = {
      {"DELETE", "", "none"},
      {"DELETE", "x", "text/xml"},
      {"PUT", "", "text/xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " body '" + c.body + "'");
    HttpResult r = http_request(c.method, run.url("/dav"), {}, c.body, "text/xml", 5);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body, c.method);
    // http_header_value ignores case in the name, gives the first value when a header repeats ("1"
    // of "1" and "2"), and gives an empty string for an absent one.
    EXPECT_EQ(http_header_value(r, "x-seen-type"), c.seen);
    EXPECT_EQ(http_header_value(r, "X-TWICE"), "1");
    // The lookup shows only the first value, so the list itself is counted to prove that both
    // X-Twice headers were kept, with their names spelled as sent.
    size_t twice = 0;
    for (const HttpHeader& h : r.headers) twice += h.name == "X-Twice";
    EXPECT_EQ(twice, 2u);
    EXPECT_EQ(http_header_value(r, "X-Absent"), "");
  }

  // The test server refuses unknown methods, so a raw listener takes the head.
  RawListener dav;
  // The listener never replies, hence status 0. It stores the head before it closes the
  // connection, so first_request() can be read without waiting once the call has returned. The
  // path "/cal/" goes out as "/cal" because the options are the defaults.
  HttpResult r = http_request("PROPFIND", "http://127.0.0.1:" + std::to_string(dav.port()) + "/cal/", {}, "", "text/xml", 5);
  EXPECT_EQ(r.status, 0);
  std::string head = dav.first_request();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check on
  // the request line.
  EXPECT_EQ(head.rfind("PROPFIND /cal HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Type: text/xml\r\n"), std::string::npos) << head;
}

TEST(HttpRequest, BodyCapAtOneHundredMiB) {
  ScopedEnv env;
  // One MiB block sent over and over.
  static const std::string block(1 << 20, 'z');
  httplib::Server srv;
  // Builds a handler that announces `size` bytes and lets the library ask for them piece by piece.
  // Each call writes at most one block, and std::min trims the last one: with 1 byte left, 1 byte
  // is written. The block is static, so the lambdas use it without a capture and no full-size body
  // is built on the server side.
  auto serve = [](size_t size) {
    return [size](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(size, "application/octet-stream", [](size_t, size_t length, httplib::DataSink& sink) {
        return sink.write(block.data(), std::min(length, block.size()));
      });
    };
  };
  // The two routes sit on either side of the limit: http_max_body bytes must arrive whole, and one
  // more byte turns the call into an error with status 0 and no partial body.
  srv.Get("/exact", serve(http_max_body));
  srv.Get("/over", serve(http_max_body + 1));
  ServerRunner run(srv);

  HttpResult exact = http_get(run.url("/exact"), {}, 30);
  EXPECT_EQ(exact.status, 200);
  EXPECT_EQ(exact.error, "");
  EXPECT_EQ(exact.body.size(), http_max_body);

  HttpResult over = http_get(run.url("/over"), {}, 30);
  EXPECT_EQ(over.status, 0);
  EXPECT_EQ(over.error, "The answer was too big (over 100 MB).");
  EXPECT_TRUE(over.body.empty());
}

// The part after "Network error: " is the HTTP library's own wording, so a library update that
// rewords it breaks these checks without any change in behaviour.
TEST(HttpRequest, NoReplyIsANetworkError) {
  ScopedEnv env;
  int port;
  {
    RawListener gone;  // a port that was just free, closed again
    // The port has to be read inside the scope, because the listener's destructor closes the
    // socket at the brace and leaves nothing to answer there.
    port = gone.port();
  }
  HttpResult r = http_get("http://127.0.0.1:" + std::to_string(port) + "/", {}, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "Network error: Could not establish connection");

  // A port the client can't read as a number is no exception for the caller.
  r = http_get("http://127.0.0.1:99999999999/", {}, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "Network error: Could not establish connection");
}

}  // namespace

namespace {

// Where a Location leads, and when two addresses are one origin.
TEST(HttpRedirectRules, TargetAndOrigin) {
  struct Target {
    const char* from;
    const char* location;
    const char* to;  // empty: leads nowhere
  };
  // A fragment is cut off, the scheme is lowercased and outer spaces are trimmed. "//b.example/z"
  // takes the scheme of the address it came from, and "/z?q" keeps its host and port 8443. Other
  // schemes, a missing host, and a space or control character inside the location lead nowhere.
  const Target targets[] = {
      {"http://a.example/x/y", "https://b.example/z?q=1#frag", "https://b.example/z?q=1"},
      {"http://a.example/x/y", "HTTP://b.example", "http://b.example"},
      {"https://a.example:8443/x", "//b.example/z", "https://b.example/z"},
      {"https://a.example:8443/x/y", "/z?q", "https://a.example:8443/z?q"},
      {"https://a.example/x/y", "z", "https://a.example/z"},
      {"https://a.example/x/y", "  /z  ", "https://a.example/z"},
      {"https://a.example/x", "#top", "https://a.example/x"},
      {"https://a.example/x", "ftp://b.example/z", ""},
      {"https://a.example/x", "javascript:alert(1)", ""},
      {"https://a.example/x", "http:/b.example", ""},
      {"https://a.example/x", "https://", ""},
      {"https://a.example/x", "/a b", ""},
      {"https://a.example/x", "/a\x01", ""},
      {"not an address", "/z", ""},
  };
  for (const Target& t : targets) EXPECT_EQ(http_redirect_target(t.from, t.location), t.to) << t.from << " + " << t.location;

  struct Origin {
    const char* a;
    const char* b;
    bool same;
  };
  // Host names compare without regard to case and ports compare as numbers, with the scheme's
  // default filled in: none equals 80 for http, and "0443" equals 443. A trailing dot, a user name
  // or a colon without a port makes the addresses differ.
  const Origin origins[] = {
      {"http://Host.Example/a", "http://host.example:80/b", true},
      {"https://host.example", "https://HOST.example:0443/", true},
      {"http://[::1]:8080/a", "http://[::1]:08080", true},
      {"http://host.example", "https://host.example", false},
      {"http://127.0.0.1:1000", "http://127.0.0.1:1001", false},
      {"http://host.example", "http://host.example.", false},
      {"http://user@host.example", "http://host.example", false},
      {"http://host.example:", "http://host.example", false},
      {"http://host.example", "ftp://host.example", false},
  };
  for (const Origin& o : origins) EXPECT_EQ(http_same_origin(o.a, o.b), o.same) << o.a << " ~ " << o.b;
}

// A server that redirects /to/<status> to `target` with that status, and
// echoes what reached /new; a second address that records any connection.
struct RedirectServers {
  httplib::Server srv;
  // Guards target_, which the test thread changes while the server thread may be reading it in the
  // redirect handler.
  std::mutex mutex;
  std::string target_ = "/new";
  RawListener other;
  // Optional so that the server can start at the end of the constructor, after the routes exist.
  // It is declared last and so destroyed first, which joins the server thread while srv, mutex and
  // target_ are still alive.
  std::optional<ServerRunner> run;
  RedirectServers() {
    // The status comes from the digits in the path, so "/to/307" answers 307. Location is set by
    // hand to send target_ exactly as given, and the body "moved" reaches a caller only when the
    // redirect isn't followed.
    auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      res.set_header("Location", target_);
      res.status = std::stoi(req.matches[1]);
      res.set_content("moved", "text/plain");
    };
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + "|" + req.get_header_value("Authorization") + "|" + req.body, "text/plain");
    };
    srv.Get(R"(/to/(\d+))", redirect);
    srv.Post(R"(/to/(\d+))", redirect);
    srv.Get("/new", echo);
    srv.Post("/new", echo);
    run.emplace(srv);
  }
  void target(std::string t) {
    std::lock_guard<std::mutex> lock(mutex);
    target_ = std::move(t);
  }
  // Same host and scheme as the redirecting server, so the port alone makes this another origin.
  std::string elsewhere() const { return "http://127.0.0.1:" + std::to_string(other.port()) + "/new"; }
};

TEST(HttpRedirect, SameOriginKeepsOrDropsAsTheStatusSays) {
  ScopedEnv env;
  RedirectServers s;
  const std::vector<HttpHeader> auth = {http_header_pair("Authorization", "Bearer t0k")};
  struct Case {
    int status;
    const char* seen;
  };
  // Many clients turn a POST into a GET on 301 and 302. Here both keep the method, body and
  // headers just as 307 and 308 do, and only 303 changes the request.
  const Case cases[] = {
      {307, "POST|Bearer t0k|{\"a\":1}"},
      {308, "POST|Bearer t0k|{\"a\":1}"},
      {301, "POST|Bearer t0k|{\"a\":1}"},
      {302, "POST|Bearer t0k|{\"a\":1}"},
      {303, "GET||"},  // a GET without the body or the caller's headers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    HttpResult r = http_post(s.run->url("/to/" + std::to_string(c.status)), auth, "{\"a\":1}", "application/json", 5);
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, c.seen);
  }
  // Written with the default port or in capitals, it is still the same place.
  s.target("HTTP://127.0.0.1:" + std::to_string(s.run->port()) + "/new");
  EXPECT_EQ(http_get(s.run->url("/to/307"), auth, 5).body, "GET|Bearer t0k|");
  EXPECT_EQ(s.other.connections(), 0);
}

TEST(HttpRedirect, CredentialsAndBodiesNeverGoElsewhere) {
  ScopedEnv env;
  RedirectServers s;
  s.target(s.elsewhere());
  // The third field marks the header as secret by hand, while the other two credential cases go
  // through http_header_pair.
  HttpHeader marked{"X-Token", "abc", true};
  struct Case {
    const char* name;
    std::string method;
    std::vector<HttpHeader> headers;
    std::string body;
    int status;
  };
  // One credential or a body is enough to stop a redirect to another origin. That holds even for
  // 303, where the follow-up would be a GET without the body.
  const Case cases[] = {
      {"token", "GET", {http_header_pair("Authorization", "Bearer t0k")}, "", 307},
      {"api key", "GET", {http_header_pair("x-api-key", "sk-123")}, "", 302},
      {"marked secret", "GET", {marked}, "", 301},
      {"body", "POST", {}, "{\"changes\":[]}", 307},
      {"body, see other", "POST", {}, "{}", 303},
      {"body, permanent", "POST", {}, "x", 308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = http_request(c.method, s.run->url("/to/" + std::to_string(c.status)), c.headers, c.body,
                                "application/json", 5);
    // The first server's own reply is withheld too: its "moved" body and its headers, Location
    // among them, don't reach the caller.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "The server sent the request somewhere else; nothing was sent there.");
    EXPECT_EQ(r.body, "");
    EXPECT_TRUE(r.headers.empty());
  }
  EXPECT_EQ(s.other.connections(), 0);

  // A plain GET may go on to another address.
  HttpResult r = http_get(s.run->url("/to/302"), {http_header_pair("Accept", "text/plain")}, 5);
  EXPECT_EQ(r.status, 0);  // the listener closes without a reply
  // The listener raises its count before it closes the connection, so the number is settled by the
  // time the client sees the close.
  EXPECT_EQ(s.other.connections(), 1);
  EXPECT_EQ(s.other.first_request().rfind("GET /new HTTP/1.1\r\n", 0), 0u) << s.other.first_request();
}

TEST(HttpRedirect, LoopEndsAtTheLibraryLimit) {
  ScopedEnv env;
  RedirectServers s;
  // The route points to itself. Each hop stays on the same origin and carries no reason to stop,
  // so only the library's redirect count ends the loop.
  s.target("/to/302");
  HttpResult r = http_get(s.run->url("/to/302"), {}, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "Network error: Maximum redirect count exceeded");
}

TEST(HttpRedirect, NotFollowedWhenTheCallerSaysSo) {
  ScopedEnv env;
  RedirectServers s;
  s.target(s.elsewhere());
  HttpOptions options;
  options.follow_redirects = false;
  // With following off, the redirect itself is the result: its status, body and Location come
  // back, and error reads "HTTP 303" for a 303. The token and body raise no refusal here, since
  // nothing is to be sent on.
  for (const int status : {301, 303, 307}) {
    SCOPED_TRACE(status);
    HttpResult r = http_request("POST", s.run->url("/to/" + std::to_string(status)),
                                {http_header_pair("Authorization", "Bearer t0k")}, "{}", "application/json", 5, options);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "moved");
    EXPECT_EQ(http_header_value(r, "location"), s.elsewhere());
    EXPECT_EQ(r.error, "HTTP " + std::to_string(status));
  }
  EXPECT_EQ(s.other.connections(), 0);
  // The default still follows.
  http_get(s.run->url("/to/302"), {}, 5);
  EXPECT_EQ(s.other.connections(), 1);
}

// A server that keeps the exchange alive one byte a second: the whole call
// ends at its deadline, with the head still coming or in the body.
TEST(HttpDeadline, DrippingServerEndsAtTheDeadline) {
  ScopedEnv env;
  struct Case {
    const char* name;
    const char* head;
    char drip;
  };
  // Each head stops at a different stage, and the drip byte fits there: it lengthens the reason
  // phrase, the X-Slow value or the body. At one byte a second the 100000-byte body would take
  // over a day.
  const Case cases[] = {
      {"status line", "HTTP/1.1 200 O", 'K'},
      {"headers", "HTTP/1.1 200 OK\r\nX-Slow: ", 'a'},
      {"body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", 'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DripServer drip(c.head, c.drip);
    const auto start = std::chrono::steady_clock::now();
    // A byte arrives about every second, so a limit on the silence between reads would not end the
    // call. HttpOptions{2} limits the call as a whole, and the error text repeats that 2.
    HttpResult r = http_post(drip.base() + "/api/sync", {http_header_pair("Authorization", "Bearer t")}, "{}",
                             "application/json", 60, HttpOptions{2});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "The server took too long to answer (over 2 s).");
    // Body bytes that arrived before the deadline are dropped, not returned as a partial answer.
    EXPECT_EQ(r.body, "");
    // The lower bound catches a call that gives up early, the upper one a call that waits on the
    // server past its deadline. Both leave some room for scheduling.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 3.0);
  }
  // A quick answer is not held up by the deadline's watch.
  httplib::Server srv;
  srv.Get("/hi", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  ServerRunner run(srv);
  const auto start = std::chrono::steady_clock::now();
  // If the call waited for its deadline watch to run out, it would take 100 seconds, far beyond
  // the half second allowed below.
  EXPECT_EQ(http_get(run.url("/hi"), {}, 5, HttpOptions{100}).body, "hi");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
}

TEST(HttpMaskSecret, LongSecretsWhereverTheyStand) {
  struct Case {
    const char* text;
    const char* secret;
    const char* want;
  };
  // Secrets under 8 characters are left alone, since masking "-" would garble ordinary text.
  // Longer ones are replaced at each place they occur, even inside a word: "xsk-12345678x" becomes
  // "x***x". Matches run from the left without overlap, so nine "a" with a secret of eight give
  // "***a".
  const Case cases[] = {
      {"The AI service is busy right now - try again", "-", "The AI service is busy right now - try again"},
      {"key abc1234 refused", "abc1234", "key abc1234 refused"},  // 7 characters: left alone
      {"Incorrect key: sk-made-up-key-123.", "sk-made-up-key-123", "Incorrect key: ***."},
      {"\"sk-12345678\" and sk-12345678", "sk-12345678", "\"***\" and ***"},
      {"Bearer tok-5678abcd", "tok-5678abcd", "Bearer ***"},
      {"api_key=sk-12345678 xsk-12345678x", "sk-12345678", "api_key=*** x***x"},
      {"aaaaaaaaa", "aaaaaaaa", "***a"},
      {"*********", "********", "****"},
      {"no secret here", "", "no secret here"},
  };
  for (const Case& c : cases) EXPECT_EQ(http_mask_secret(c.text, c.secret), c.want) << c.text;
}

}  // namespace
