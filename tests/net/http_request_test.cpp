#include <gtest/gtest.h>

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

TEST(HttpRequest, RefusedAddressMakesNoRequest) {
  HttpResult r = http_get("ftp://127.0.0.1/", {}, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "URL must start with http:// or https://");
}

TEST(HttpRequest, UserAgentDefaultAndCallerOwn) {
  ScopedEnv env;
  httplib::Server srv;
  srv.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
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
    size_t count = 0;
    for (size_t p = r.body.find('['); p != std::string::npos; p = r.body.find('[', p + 1)) ++count;
    EXPECT_EQ(count, c.agents.size()) << r.body;
  }
}

TEST(HttpRequest, PostBodyErrorsAndRedirects) {
  ScopedEnv env;
  httplib::Server srv;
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

  HttpResult missing = http_get(run.url("/missing"), {}, 5);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error, "HTTP 404");
  EXPECT_EQ(missing.body, R"({"error":"no such thing"})");

  HttpResult moved = http_get(run.url("/moved"), {}, 5);
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "arrived");

  // A header value holding a line break would split the request: it stays out.
  HttpResult split = http_post(run.url("/echo"), {http_header_pair("Authorization", "a\r\nX-Injected: 1")}, "b", "", 5);
  EXPECT_EQ(split.status, 200);
  EXPECT_EQ(split.body, "text/plain||b");  // the library's own type for a body without one
}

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
    EXPECT_EQ(http_header_value(r, "x-seen-type"), c.seen);
    EXPECT_EQ(http_header_value(r, "X-TWICE"), "1");
    size_t twice = 0;
    for (const HttpHeader& h : r.headers) twice += h.name == "X-Twice";
    EXPECT_EQ(twice, 2u);
    EXPECT_EQ(http_header_value(r, "X-Absent"), "");
  }

  // The test server refuses unknown methods, so a raw listener takes the head.
  RawListener dav;
  HttpResult r = http_request("PROPFIND", "http://127.0.0.1:" + std::to_string(dav.port()) + "/cal/", {}, "", "text/xml", 5);
  EXPECT_EQ(r.status, 0);
  std::string head = dav.first_request();
  EXPECT_EQ(head.rfind("PROPFIND /cal HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Type: text/xml\r\n"), std::string::npos) << head;
}

TEST(HttpRequest, BodyCapAtOneHundredMiB) {
  ScopedEnv env;
  // One MiB block sent over and over.
  static const std::string block(1 << 20, 'z');
  httplib::Server srv;
  auto serve = [](size_t size) {
    return [size](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(size, "application/octet-stream", [](size_t, size_t length, httplib::DataSink& sink) {
        return sink.write(block.data(), std::min(length, block.size()));
      });
    };
  };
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

TEST(HttpRequest, NoReplyIsANetworkError) {
  ScopedEnv env;
  int port;
  {
    RawListener gone;  // a port that was just free, closed again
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
