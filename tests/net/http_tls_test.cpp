// HTTPS trust and proxies. Certificates are made here with OpenSSL: a CA
// and a server certificate for 127.0.0.1 and localhost signed by it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "net/http.h"
#include "support/test_support.h"
#include "tests/net/http_fixture.h"
#include "tests/net/tls_fixture.h"

namespace {

// Puts one GET through six settings of the two CA variables, then tries a trusted and an untrusted
// http_download, which must fail with the same words as http_get.
TEST(HttpTls, TrustComesFromTheEnvironment) {
  TlsFixture tls;
  ASSERT_TRUE(tls.srv.is_valid());
  ServerRunner run(tls.srv, "https");
  write_file_raw(tls.dir.file("junk.pem"), "not a certificate");

  // A nullptr leaves the variable unset, while "" sets it to an empty value; the fourth row needs
  // that difference.
  struct Case {
    const char* ssl_cert_file;  // nullptr: unset
    const char* vd_ca_file;
    int status;
    const char* error;
  };
  // The table keeps only c_str() pointers, so these strings must be named and outlive the loop; a
  // temporary here would leave the rows dangling.
  const std::string ca = tls.ca_file, missing = tls.dir.file("missing.pem"), junk = tls.dir.file("junk.pem");
  // SSL_CERT_FILE comes first, and an empty one counts as unset. The fifth row pairs a missing
  // file with a good VIZIVUDADER_CA_FILE and still expects the loading error: a bad first choice
  // is reported, not passed over for the second.
  const Case cases[] = {
      {nullptr, nullptr, 0, "Network error: SSL server verification failed"},
      {ca.c_str(), nullptr, 200, ""},
      {nullptr, ca.c_str(), 200, ""},
      {"", ca.c_str(), 200, ""},
      {missing.c_str(), ca.c_str(), 0, "Network error: SSL certificate loading failed"},
      {junk.c_str(), nullptr, 0, "Network error: SSL certificate loading failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ssl_cert_file ? c.ssl_cert_file : "(unset)") + " / " + (c.vd_ca_file ? c.vd_ca_file : "(unset)"));
    // Made anew for each row, because a nullptr row sets nothing and relies on the values of the
    // row before being gone.
    ScopedEnv env;
    if (c.ssl_cert_file) env.set("SSL_CERT_FILE", c.ssl_cert_file);
    if (c.vd_ca_file) env.set("VIZIVUDADER_CA_FILE", c.vd_ca_file);
    HttpResult r = http_get(run.url("/hi"), {}, 5);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    if (c.status == 200) {
      EXPECT_EQ(r.body, "hello");
    }
  }

  ScopedEnv env;
  env.set("SSL_CERT_FILE", ca);
  DownloadResult d = http_download(run.url("/hi"), tls.dir.file("hi.txt"), nullptr);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(read_file_raw(tls.dir.file("hi.txt")), "hello");
  // The same process now loses its CA. The second download must fail, so the setting has to be
  // read for each request and not kept from the one that worked.
  env.unset("SSL_CERT_FILE");
  d = http_download(run.url("/hi"), tls.dir.file("hi2.txt"), nullptr);
  EXPECT_EQ(d.error, "Network error: SSL server verification failed");
}

// From https nothing goes on to plain http, not even a GET without
// credentials; a redirect within the TLS server still works.
TEST(HttpTls, NeverRedirectedDownToPlainHttp) {
  TlsFixture tls;
  // Stands where the redirects point; its connection count shows whether anything was sent there,
  // which the error text alone could not.
  RawListener plain;
  const std::string away = "http://127.0.0.1:" + std::to_string(plain.port()) + "/hi";
  // The handlers hold `away` by reference. It is declared before `run`, so it is destroyed after
  // the runner. The POST answers 307, which asks a client to repeat the method and body, so
  // following it would send the changes on.
  tls.srv.Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(away, 302); });
  tls.srv.Post("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(away, 307); });
  tls.srv.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hi", 301); });
  ServerRunner run(tls.srv, "https");
  ScopedEnv env;
  env.set("SSL_CERT_FILE", tls.ca_file);

  const std::string refused = "The server sent the request somewhere else; nothing was sent there.";
  HttpResult r = http_get(run.url("/away"), {}, 5);
  // A refused redirect counts as no answer at all: the status is 0, not the 302 that the server
  // sent.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, refused);
  r = http_post(run.url("/away"), {http_header_pair("Authorization", "Bearer t0k")}, "{\"changes\":[]}",
                "application/json", 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, refused);
  DownloadResult d = http_download(run.url("/away"), tls.dir.file("away.bin"), nullptr);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, refused);
  // Checked once after all three calls, so it covers the GET, the POST with its token and the
  // download.
  EXPECT_EQ(plain.connections(), 0);

  r = http_get(run.url("/moved"), {http_header_pair("Authorization", "Bearer t0k")}, 5);
  EXPECT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(r.body, "hello");
}

TEST(HttpProxy, ConnectGoesThroughTheProxyWithBasicAuth) {
  ScopedEnv env;
  // One listener for each variable, so the counts tell which variable a request went by.
  RawListener proxy, other;
  env.set("https_proxy", "http://user:pw@127.0.0.1:" + std::to_string(proxy.port()) + "/");
  env.set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(other.port()));
  // Names under .invalid don't resolve, so this request gets somewhere only if the client leaves
  // the look-up to the proxy. No tunnel comes of it, hence status 0; what matters is the head the
  // proxy received.
  HttpResult r = http_get("https://example.invalid/api/info", {}, 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error.rfind("Network error: ", 0), 0u) << r.error;
  std::string head = proxy.first_request();
  // rfind(text, 0) == 0 means "starts with". The URL names no port, so 443 has to come from the
  // https default.
  EXPECT_EQ(head.rfind("CONNECT example.invalid:443 HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n"), std::string::npos) << head;  // user:pw
  EXPECT_EQ(other.connections(), 0);

  // The upper-case name wins; plain HTTP takes the plain-HTTP variable.
  env.set("HTTPS_PROXY", "127.0.0.1:" + std::to_string(other.port()));
  http_get("https://example.invalid/", {}, 5);
  EXPECT_EQ(other.connections(), 1);
  // HTTP_PROXY names `other` too, so its count goes to 2 while `proxy` stays at the 1 from the
  // first request.
  http_get("http://example.invalid/", {}, 5);
  EXPECT_EQ(other.connections(), 2);
  EXPECT_EQ(proxy.connections(), 1);
}

TEST(HttpProxy, CasesThatGoDirect) {
  RawListener proxy, target;
  const std::string proxy_text = "http://u:p@127.0.0.1:" + std::to_string(proxy.port());
  const std::string port = std::to_string(target.port());
  // The rows in order: the variable of the other scheme, a proxy value without a port, and a
  // loopback host under https and under http. In each the proxy setting must be left unused.
  struct Case {
    const char* var;
    std::string proxy;
    std::string url;
  };
  // 2130706433 is 127.0.0.1 written as one number: a loopback address the
  // localhost rule doesn't catch, reached with no name look-up.
  const Case cases[] = {
      {"HTTP_PROXY", proxy_text, "https://2130706433:" + port + "/"},
      {"https_proxy", "http://127.0.0.1/", "https://2130706433:" + port + "/"},
      {"https_proxy", proxy_text, "https://127.0.0.1:" + port + "/"},
      {"http_proxy", proxy_text, "http://127.0.0.1:" + port + "/"},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.var) + "=" + c.proxy + " " + c.url);
    ScopedEnv env;
    env.set(c.var, c.proxy);
    HttpResult r = http_get(c.url, {}, 5);
    EXPECT_EQ(r.status, 0);
    // The listener counts over the whole test, so row one expects 1 and row four expects 4. A
    // request that never reached the target, or connected twice, fails its own row.
    EXPECT_EQ(target.connections(), ++expected);
    EXPECT_EQ(proxy.connections(), 0);
  }
}

}  // namespace

namespace {

TEST(HttpProxy, NoProxyMatching) {
  struct Case {
    const char* list;
    const char* host;
    bool direct;
  };
  // An entry covers the host itself and the names below it, with or without a leading "." or "*.".
  // The match has to begin at a dot, so "notinternal" is not under "internal". Case, blanks,
  // ports, brackets and a final dot don't count, and an entry with nothing left, such as ".",
  // matches no host.
  const Case cases[] = {
      {"localhost,.internal", "sub.internal", true},
      {"localhost,.internal", "internal", true},
      {"localhost,internal", "a.b.internal", true},
      {"localhost,.internal", "notinternal", false},
      {"localhost,.internal", "internal.example", false},
      {" Example.COM:8080 , ", "www.example.com", true},
      {"*.example.com", "example.com", true},
      {"*", "anything.at.all", true},
      {"a.example,*", "b.example", true},
      {"[::1]:80,10.0.0.1", "::1", true},
      {"10.0.0.1", "10.0.0.10", false},
      {"", "host", false},
      {" , ,", "host", false},
      {".", "host", false},
      {"host.", "HOST", true},
  };
  for (const Case& c : cases) EXPECT_EQ(http_no_proxy_match(c.list, c.host), c.direct) << c.list << " / " << c.host;
}

TEST(HttpProxy, NoProxySendsThoseHostsDirect) {
  RawListener proxy, target;
  const std::string proxy_text = "http://127.0.0.1:" + std::to_string(proxy.port());
  const std::string port = std::to_string(target.port());
  for (const char* var : {"NO_PROXY", "no_proxy"}) {
    SCOPED_TRACE(var);
    ScopedEnv env;
    env.set("HTTP_PROXY", proxy_text);
    env.set("HTTPS_PROXY", proxy_text);
    env.set(var, std::string("localhost,.internal, 2130706433:") + port);
    // Both passes share the listeners, so each pass compares with the counts it started from.
    const int proxied_before = proxy.connections(), direct_before = target.connections();
    // 127.0.0.1 written as one number: reached direct only through the list.
    http_get("http://2130706433:" + port + "/", {}, 5);
    http_get("https://2130706433:" + port + "/", {}, 5);
    EXPECT_EQ(target.connections(), direct_before + 2);
    // Whether these names can be reached is not checked, only that the proxy saw nothing of them.
    http_get("http://sub.internal/", {}, 5);
    http_get("https://internal/", {}, 5);
    EXPECT_EQ(proxy.connections(), proxied_before);
    // The counter-check: a host outside the list does reach the proxy, so the quiet before it came
    // from the list and not from a proxy setting that had no effect.
    http_get("http://other.invalid/x", {}, 5);
    EXPECT_EQ(proxy.connections(), proxied_before + 1);
  }
  // A proxy is sent the whole URL in the request line, here with port 80 written out, instead of
  // only the path.
  EXPECT_EQ(proxy.first_request().rfind("GET http://other.invalid:80/x HTTP/1.1\r\n", 0), 0u) << proxy.first_request();

  ScopedEnv env;
  env.set("HTTP_PROXY", proxy_text);
  env.set("no_proxy", "*");
  const int before = proxy.connections();
  http_get("http://2130706433:" + port + "/", {}, 5);
  EXPECT_EQ(proxy.connections(), before);
}

TEST(HttpProxy, UnreachableProxySaysSo) {
  int closed;
  {
    // The listener lives just long enough to be given a port. Once it is gone nothing listens
    // there, so connecting fails at once without any name look-up.
    RawListener gone;
    closed = gone.port();
  }
  const std::string proxy_text = "http://127.0.0.1:" + std::to_string(closed);
  ScopedEnv env;
  env.set("http_proxy", proxy_text);
  env.set("https_proxy", proxy_text);
  for (const char* url : {"http://example.invalid/", "https://example.invalid/"}) {
    HttpResult r = http_get(url, {}, 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "Network error: Proxy connection failed") << url;
  }
  TempDir dir;
  EXPECT_EQ(http_download("http://example.invalid/f", dir.file("f"), nullptr).error,
            "Network error: Proxy connection failed");
  // Without a proxy the same failure is the server's.
  env.unset("http_proxy");
  // The same closed port, now as the target itself: the wording must change with the part that
  // failed.
  EXPECT_EQ(http_get("http://127.0.0.1:" + std::to_string(closed) + "/", {}, 5).error,
            "Network error: Could not establish connection");
}

}  // namespace
