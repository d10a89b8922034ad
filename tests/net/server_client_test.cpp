// The server client: the typed address, the reply readers with their texts,
// and the requests as a scripted local server receives them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "net/http_fixture.h"
#include "net/server.h"
#include "net/sync.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "sync_fixture.h"

namespace {

TEST(ServerNormalizeUrl, SchemeByHost) {
  struct Case {
    const char* typed;
    const char* want;
  };
  // Several rows sit right on a boundary. 172.16 and 172.31 are the two ends of a private range,
  // so 172.15 and 172.32 must get HTTPS, as must 192.169 beside 192.168. "10.example.com" and
  // "127.0.0.1.example.com" begin like private addresses but are public names: a test on the
  // prefix alone would send their traffic unencrypted, so the host has to be judged as a whole.
  const Case cases[] = {
      {"", ""},
      {"  \t ", ""},
      {"  example.com// ", "https://example.com"},
      {"example.com/ / ", "https://example.com"},
      {"/ \t /", ""},
      {"Example.COM/sub/", "https://Example.COM/sub"},
      // A scheme as typed stays, in its letter case; so does any "://".
      {"HTTP://Example.com/", "HTTP://Example.com"},
      {"https://10.0.0.1", "https://10.0.0.1"},
      {"ftp://files.example.com", "ftp://files.example.com"},
      // This machine, the private networks and single-label names.
      {"localhost", "http://localhost"},
      {"LocalHost:8080", "http://LocalHost:8080"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"127.5.6.7", "http://127.5.6.7"},
      {"[::1]:8080", "http://[::1]:8080"},
      {"10.1.2.3", "http://10.1.2.3"},
      {"172.16.0.5", "http://172.16.0.5"},
      {"172.31.255.255:80", "http://172.31.255.255:80"},
      {"192.168.1.10:8080/", "http://192.168.1.10:8080"},
      {"homeserver", "http://homeserver"},
      {"nas:5000", "http://nas:5000"},
      // Everything else goes over HTTPS, even with a port.
      {"example.com:8443", "https://example.com:8443"},
      {"8.8.8.8", "https://8.8.8.8"},
      {"8.8.8.8:8080", "https://8.8.8.8:8080"},
      {"172.15.0.1", "https://172.15.0.1"},
      {"172.32.0.1", "https://172.32.0.1"},
      {"192.169.0.1", "https://192.169.0.1"},
      {"10.example.com", "https://10.example.com"},
      {"127.0.0.1.example.com", "https://127.0.0.1.example.com"},
      {"256.1.1.1", "https://256.1.1.1"},
      {"[2001:db8::1]:8080", "https://[2001:db8::1]:8080"},
  };
  // The typed text goes into the message because every row fails on this same line.
  for (const Case& c : cases) EXPECT_EQ(server_normalize_url(c.typed), c.want) << "typed: '" << c.typed << "'";
}

// Builds the result of a request without any network. A status outside 200 to 299 with no error
// given gets "HTTP layer text", so a reader that passed the transport's wording through, where its
// own text is expected, fails the comparison. For a 2xx status the error stays empty.
HttpResult reply(int status, const std::string& body, const std::string& error = "") {
  HttpResult r;
  r.status = status;
  r.body = body;
  r.error = error.empty() && (status < 200 || status > 299) ? "HTTP layer text" : error;
  return r;
}

// The order of preference for the text: a non-empty string under "error" in the body, then a fixed
// sentence for 401, then the bare status. An empty string or a number such as 7 counts as no text
// at all. With status 0 there was no HTTP answer, so the transport's own error is shown.
TEST(ServerReaders, ErrorTexts) {
  EXPECT_EQ(server_error_text(reply(401, R"({"error":"Token revoked."})")), "Token revoked.");
  EXPECT_EQ(server_error_text(reply(401, "nope")), "The server didn't accept your token.");
  EXPECT_EQ(server_error_text(reply(401, R"({"error":""})")), "The server didn't accept your token.");
  EXPECT_EQ(server_error_text(reply(503, R"({"error":7})")), "Server replied HTTP 503");
  EXPECT_EQ(server_error_text(reply(0, "", "Connection refused")), "Connection refused");
}

TEST(ServerReaders, AuthReply) {
  AuthReply a = server_read_auth_reply(reply(200, R"({"token":"t1"})"), "  Ana ");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.token, "t1");
  EXPECT_EQ(a.name, "Ana");  // a missing name keeps the typed one
  EXPECT_EQ(server_read_auth_reply(reply(200, R"({"token":"t1","name":""})"), "Ana").name, "Ana");
  EXPECT_EQ(server_read_auth_reply(reply(200, R"({"token":"t1","name":"ana2"})"), "Ana").name, "ana2");

  // A 200 without a token is still a failure, since there would be nothing to sign in with. The
  // name is filled in on failure too, as the "<html>" case below checks.
  a = server_read_auth_reply(reply(200, R"({"name":"Ana"})"), "Ana");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Unexpected reply from the server.");
  a = server_read_auth_reply(reply(200, "<html>"), "Ana");
  EXPECT_EQ(a.error, "Unexpected reply from the server.");
  EXPECT_EQ(a.name, "Ana");
  // For 404 the fixed advice wins over the server's own "x", while the 401 below passes the
  // server's text on unchanged.
  EXPECT_EQ(server_read_auth_reply(reply(404, R"({"error":"x"})"), "Ana").error,
            "This server is too old for logins - update vizivudader-server, or use a token.");
  EXPECT_EQ(server_read_auth_reply(reply(401, R"({"error":"Wrong name or password."})"), "Ana").error,
            "Wrong name or password.");
}

// The info and group replies: their errors, with the token a server quotes masked.
TEST(ServerReaders, InfoAndGroupReplies) {
  // The blanks around the token matter: servers quote the bare token, so the mask has to look for
  // the trimmed form. In the 403 row below, the text starts with the token, and a search that
  // included the leading blank would miss it.
  const std::string token = " tok-secret-99 ";
  ServerInfo info = server_read_info_reply(reply(200, R"({"app":"vizivudader","user":"ana","ai":true})"), token);
  EXPECT_TRUE(info.ok);
  EXPECT_EQ(info.user, "ana");
  EXPECT_TRUE(info.ai);
  EXPECT_EQ(server_read_info_reply(reply(200, R"({"app":"other"})"), token).error,
            "That address doesn't look like a Vardel Dedur server.");
  EXPECT_EQ(server_read_info_reply(reply(401, R"({"error":"Token tok-secret-99 is unknown."})"), token).error,
            "Token *** is unknown.");

  // A group reply is good when the body is a JSON object; its content is handed on as data without
  // being interpreted.
  const ServerReply ok = server_read_group_reply(reply(200, R"({"groups":[]})"), token);
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.data.contains("groups"));
  // The first row has a good status but an array as its body, so it fails and the text names HTTP
  // 200. In the last row the transport error gets a prefix and is masked as well, because that
  // text can also contain the token.
  const std::pair<HttpResult, std::string> rows[] = {
      {reply(200, "[1]"), "Server replied HTTP 200"},
      {reply(403, R"({"error":"tok-secret-99 may not see that group."})"), "*** may not see that group."},
      {reply(404, "<html>"), "Your server doesn't know about study groups yet - update and restart it."},
      {reply(401, "{}"), "The server didn't accept your token."},
      {reply(0, "", "Refused for tok-secret-99"), "Couldn't reach the server: Refused for ***"},
  };
  for (const auto& [result, want] : rows) {
    const ServerReply r = server_read_group_reply(result, token);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, want);
  }
}

TEST(ServerReaders, ApiReply) {
  ApiReply r = server_read_json_reply(reply(200, R"({"name":"Ana"})"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(json_get_string(r.data, "name"), "Ana");
  // An array is replaced by an empty object, so callers can look up keys without checking the type
  // first. The raw text stays available in body.
  r = server_read_json_reply(reply(200, "[1,2]"));
  EXPECT_EQ(r.data, json::object());
  EXPECT_EQ(r.body, "[1,2]");
  EXPECT_EQ(server_read_json_reply(reply(403, R"({"error":"Wrong password."})")).error, "Wrong password.");
  EXPECT_EQ(server_read_json_reply(reply(403, R"({"error":""})")).error, "The server said no (403).");
  EXPECT_EQ(server_read_json_reply(reply(0, "", "Timed out")).error, "Timed out");
  // A default-built result has no error text to quote, so the reader supplies its own sentence
  // rather than leaving the error empty, which would look like success.
  HttpResult nothing;
  EXPECT_EQ(server_read_json_reply(nothing).error, "The server couldn't be reached.");
}

TEST(ServerReaders, SyncReply) {
  SyncRequest request;
  request.changes = {{"decks", {{"id", "d1"}}}};
  // Four elements go in and two come out, in order: {"col":"x"} has no record and 7 is no object,
  // so both are dropped. The last one has a record but no "col"; it is kept with an empty
  // collection name, so whoever applies the changes has to cope with that.
  SyncReply s = server_read_sync_reply(
      reply(200, R"({"cursor":42,"reset":true,"changes":[{"col":"cards","rec":{"id":"c1"}},{"col":"x"},7,)"
                 R"({"rec":{"id":"n1"}}]})"),
      request);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.cursor, 42);
  EXPECT_TRUE(s.reset);
  ASSERT_EQ(s.changes.size(), 2u);  // elements without "rec" are skipped
  EXPECT_EQ(s.changes[0].collection, "cards");
  EXPECT_EQ(s.changes[1].collection, "");
  EXPECT_EQ(json_get_string(s.changes[1].record, "id"), "n1");
  // The reply carries the changes of its request, which tells the caller exactly which records
  // this answer covers.
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0].collection, "decks");

  // A cursor that isn't a whole number from 0, or changes that are no list,
  // is no sync: the records sent stay waiting.
  for (const char* body : {R"({"cursor":"7","changes":[]})", R"({"cursor":-1,"changes":[]})",
                           R"({"cursor":1.5,"changes":[]})", R"({"cursor":7,"changes":{"col":"cards"}})"}) {
    s = server_read_sync_reply(reply(200, body), request);
    EXPECT_FALSE(s.ok) << body;
    EXPECT_EQ(s.error, "Unexpected reply from the server.") << body;
  }
  // Zero is a valid cursor, and a missing "changes" reads as an empty list. A missing cursor is
  // treated differently: the next case has well-formed changes and still fails as a whole.
  s = server_read_sync_reply(reply(200, R"({"cursor":0})"), request);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.cursor, 0);
  EXPECT_TRUE(s.changes.empty());
  EXPECT_FALSE(s.reset);

  s = server_read_sync_reply(reply(200, R"({"changes":[{"col":"cards","rec":{"id":"c1"}}]})"), request);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "Unexpected reply from the server.");
  EXPECT_EQ(server_read_sync_reply(reply(200, "[]"), request).error, "Unexpected reply from the server.");
  EXPECT_EQ(server_read_sync_reply(reply(401, ""), request).error, "The server didn't accept your token.");
}

// A local server that answers every request with the scripted reply and
// keeps what it received.
struct ServerScripted : ::testing::Test {
  struct Received {
    std::string method, path, body, authorization, content_type;
  };
  ScopedEnv env;  // no proxy from the environment
  httplib::Server server;
  std::string url;
  // Guards status, body and received: the handler runs on the server's threads while the test
  // thread changes the script and reads the log.
  std::mutex mutex;
  int status = 200;
  std::string body = "{}";
  std::vector<Received> received;
  std::optional<ServerRunner> runner;  // last: stopped before the rest goes

  // The routes are registered before the runner starts, so no request can arrive without a
  // handler. The pattern ".*" accepts any path, which means a request to a wrong path is recorded
  // and shows up in the comparison of last().path instead of getting a 404.
  void SetUp() override {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      received.push_back({req.method, req.path, req.body, req.get_header_value("Authorization"),
                          req.get_header_value("Content-Type")});
      res.status = status;
      res.set_content(body, "application/json");
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
    runner.emplace(server);
    ASSERT_GT(runner->port(), 0);
    url = runner->base();
  }
  // Status and body change under one lock, so no request gets the new status with the old body.
  // The script stays in force for all later requests until the next call.
  void answer(int s, std::string b) {
    std::lock_guard lock(mutex);
    status = s;
    body = std::move(b);
  }
  // Returns a copy, so the caller holds no reference into the vector once the lock is released.
  // With nothing received it gives empty fields, since back() on an empty vector is undefined; a
  // comparison then fails on the empty text.
  Received last() {
    std::lock_guard lock(mutex);
    return received.empty() ? Received{} : received.back();
  }
  // Takes no lock itself: last() does, and a std::mutex must not be locked twice by the same
  // thread.
  json last_body() { return json_parse_safe(last().body); }
  size_t count() {
    std::lock_guard lock(mutex);
    return received.size();
  }
};

TEST_F(ServerScripted, ProbeNeedsOurServer) {
  answer(200, R"({"app":"vizivudader","version":"2.1","registration":true,"google":"yes","user":"Ana"})");
  // The added "/ " has to be cut off before the path is appended, or the recorded path would not
  // be exactly "/api/info". An empty token sends no Authorization header at all, rather than
  // "Bearer " with nothing after it.
  ServerInfo info = server_get_info(url + "/ ", "");
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(last().path, "/api/info");
  EXPECT_EQ(last().authorization, "");
  EXPECT_EQ(info.version, "2.1");
  EXPECT_TRUE(info.registration);
  EXPECT_FALSE(info.google);  // not a boolean
  EXPECT_EQ(info.user, "Ana");

  server_get_info(url, " tok ");
  EXPECT_EQ(last().method, "GET");
  EXPECT_EQ(last().authorization, "Bearer tok");

  // A 200 does not prove that this is the right server. The first body differs from the accepted
  // one in letter case alone, so the app name is compared exactly.
  for (const char* other : {R"({"app":"Vizivudader"})", "{}", "<html>hello</html>"}) {
    answer(200, other);
    EXPECT_EQ(server_get_info(url, "").error, "That address doesn't look like a Vardel Dedur server.") << other;
  }
  // With a failing status the server's own text is shown, not the sentence about a wrong address.
  answer(500, R"({"error":"Disk full."})");
  EXPECT_EQ(server_get_info(url, "").error, "Disk full.");
}

TEST_F(ServerScripted, AccountRequests) {
  answer(200, R"({"token":"abc","name":"Ana"})");
  // Comparing the raw body pins what is sent for blank input: the invite goes out as an empty
  // string and "adult" as false, but an empty password and an empty device are left out.
  AuthReply a = server_register(url, " Ana ", "  ", "", false, "");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(last().path, "/api/register");
  EXPECT_EQ(last().content_type, "application/json");
  EXPECT_EQ(last().authorization, "");
  EXPECT_EQ(last().body, R"({"adult":false,"invite":"","name":"Ana"})");

  // Name and invite are trimmed, the password is not: blanks can be part of a password, and
  // trimming them would change what the user typed.
  server_register(url, "Ana", " inv1 ", " pw ", true, "dev");
  EXPECT_EQ(last_body(), json({{"name", "Ana"}, {"invite", "inv1"}, {"password", " pw "}, {"adult", true},
                               {"device", "dev"}}));

  server_login(url, " Ana ", " pw ");
  EXPECT_EQ(last().path, "/api/login");
  EXPECT_EQ(last_body(), json({{"name", "Ana"}, {"password", " pw "}}));

  // The same 404 is explained differently by the two calls: registering takes it as a wrong
  // address, logging in as a server without that route.
  answer(404, "Not Found");
  EXPECT_EQ(server_register(url, "Ana", "", "pw", true, "").error,
            "That address doesn't look like a Vardel Dedur server.");
  EXPECT_EQ(server_login(url, "Ana", "pw").error,
            "This server is too old for logins - update vizivudader-server, or use a token.");
  answer(401, R"({"error":"Invite code not valid."})");
  EXPECT_EQ(server_register(url, "Ana", "x", "pw", true, "").error, "Invite code not valid.");

  answer(200, "{}");
  EXPECT_TRUE(server_ping(url, " tok "));
  EXPECT_EQ(last().path, "/api/ping");
  EXPECT_EQ(last().body, "{}");
  EXPECT_EQ(last().authorization, "Bearer tok");
  EXPECT_TRUE(server_logout(url, "tok"));
  EXPECT_EQ(last().path, "/api/logout");
  // Each of the next four calls has a blank token or address and must fail before any connection
  // is made. An unchanged count proves it; the return values alone could also come from a refused
  // request.
  const size_t before = count();
  EXPECT_FALSE(server_ping(url, "  "));
  EXPECT_FALSE(server_logout("  ", "tok"));
  EXPECT_FALSE(server_sync(SyncRequest{url, " ", 5, {}}).ok);
  EXPECT_EQ(server_sync(SyncRequest{"", "tok", 5, {}}).error, "Set the server address and token in Settings.");
  EXPECT_EQ(count(), before);  // nothing was sent
  answer(401, "");
  EXPECT_FALSE(server_ping(url, "tok"));
}

TEST_F(ServerScripted, SyncRequestBody) {
  answer(200, R"({"cursor":9,"changes":[]})");
  // With no changes to send, the request still carries "changes" as an empty array, next to the
  // cursor to continue from.
  SyncReply s = server_sync(SyncRequest{url + "//", "tok", 41, {}});
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(s.cursor, 9);
  EXPECT_EQ(last().path, "/api/sync");
  EXPECT_EQ(last().authorization, "Bearer tok");
  EXPECT_EQ(last_body(), json({{"cursor", 41}, {"changes", json::array()}}));

  // A deleted record travels whole and in the same form as a live one. The card's text holds a
  // non-ASCII character and quotation marks, so the comparison below also covers encoding and
  // escaping.
  const json tombstone = {{"id", "c2"}, {"deleted", true}, {"updated_at", 5}};
  const json card = {{"id", "c1"}, {"front", "\xd8\xb9 \"q\""}};
  server_sync(SyncRequest{url, "tok", 0, {{"cards", card}, {"cards", tombstone}}});
  const json changes = {{{"col", "cards"}, {"rec", card}}, {{"col", "cards"}, {"rec", tombstone}}};
  EXPECT_EQ(last_body(), json({{"cursor", 0}, {"changes", changes}}));

  // A server quoting the token: the error shown for the run hides it.
  answer(401, R"({"error":"Token tok-secret-99 has expired."})");
  EXPECT_EQ(server_sync(SyncRequest{url, " tok-secret-99 ", 0, {}}).error, "Token *** has expired.");
}

TEST_F(ServerScripted, GoogleSignIn) {
  // A ticket must be exactly 64 characters long: the replies with 63 and 65 below are refused
  // although their address is good.
  const std::string ticket(64, 'a');
  answer(200, json_dump({{"url", "https://accounts.google.com/o/oauth2?x=1"}, {"ticket", ticket}}, -1));
  GoogleBeginReply g = server_google_begin(url, "", "login");
  EXPECT_TRUE(g.ok) << g.error;
  EXPECT_EQ(last().path, "/api/google/begin");
  EXPECT_EQ(last().body, R"({"mode":"login"})");
  EXPECT_EQ(last().authorization, "");
  server_google_begin(url, "tok", "link");
  EXPECT_EQ(last().authorization, "Bearer tok");

  // Each reply breaks one rule: ticket length, host, scheme, or being an object at all. The third
  // host merely begins with accounts.google.com, so the check has to run to the end of the host
  // name; comparing a prefix would accept it.
  for (const json& bad : {json({{"url", "https://accounts.google.com/o"}, {"ticket", std::string(63, 'a')}}),
                          json({{"url", "https://accounts.google.com/o"}, {"ticket", std::string(65, 'a')}}),
                          json({{"url", "https://accounts.google.com.evil.example/o"}, {"ticket", ticket}}),
                          json({{"url", "http://accounts.google.com/o"}, {"ticket", ticket}}),
                          json::array()}) {
    answer(200, json_dump(bad, -1));
    g = server_google_begin(url, "", "login");
    EXPECT_FALSE(g.ok) << json_dump(bad, -1);
    EXPECT_EQ(g.error, "Unexpected reply from the server.");
  }

  // A 503 counts as offline whatever its body says: the "done" and the token in it are ignored, so
  // a failing server cannot complete a sign-in. A 200 that is not JSON is treated the same way.
  answer(503, R"({"status":"done","token":"t"})");
  GooglePollReply p = server_google_poll(url, ticket);
  EXPECT_EQ(last().body, json_dump({{"ticket", ticket}}, -1));
  EXPECT_EQ(p.status, "offline");
  EXPECT_EQ(p.token, "");
  answer(200, "not json");
  EXPECT_EQ(server_google_poll(url, ticket).status, "offline");
  // Below the 5xx range the "status" in the body decides even when the HTTP status is an error, so
  // the 400 yields "expired". The 403 further down has no such field and becomes "error", with the
  // text built from the HTTP status; its token does not count as success.
  answer(400, R"({"status":"expired","error":"Start again."})");
  p = server_google_poll(url, ticket);
  EXPECT_EQ(p.status, "expired");
  EXPECT_EQ(p.error, "Start again.");
  answer(200, R"({"status":"done","token":"t","name":"Ana","email":"ana@example.com"})");
  p = server_google_poll(url, ticket);
  EXPECT_EQ(p.status, "done");
  EXPECT_EQ(p.email, "ana@example.com");
  answer(403, R"({"token":"t"})");
  p = server_google_poll(url, ticket);
  EXPECT_EQ(p.status, "error");
  EXPECT_EQ(p.error, "Server replied HTTP 403");

  // The reply has no name, so the trimmed typed one is used, just as for a login. The empty device
  // is left out of the request.
  answer(200, R"({"token":"t"})");
  AuthReply f = server_google_finish(url, ticket, " Ana ", true, "");
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.name, "Ana");
  EXPECT_EQ(last().path, "/api/google/finish");
  EXPECT_EQ(last_body(), json({{"ticket", ticket}, {"name", "Ana"}, {"adult", true}}));
}

TEST_F(ServerScripted, GroupAndGenericCalls) {
  answer(200, R"({"groups":[]})");
  // Typed without a scheme: the group call normalises the address itself.
  ServerReply r = server_group_call(url.substr(7), " tok ", "groups/list", {{"a", 1}}, 5);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, json({{"groups", json::array()}}));
  EXPECT_EQ(last().path, "/api/groups/list");
  EXPECT_EQ(last().body, R"({"a":1})");
  EXPECT_EQ(last().authorization, "Bearer tok");

  struct Case {
    int status;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {200, "[1]", "Server replied HTTP 200"},
      {404, "", "Your server doesn't know about study groups yet - update and restart it."},
      {401, "", "The server didn't accept your token."},
      {401, R"({"error":"Not a member."})", "Not a member."},
      {502, "Bad gateway", "Server replied HTTP 502"},
  };
  for (const Case& c : cases) {
    answer(c.status, c.body);
    r = server_group_call(url, "tok", "groups/list", json::object(), 5);
    EXPECT_FALSE(r.ok);
    // On failure the data is null, unlike a generic JSON reply, which gives an empty object; look
    // at ok before reading keys.
    EXPECT_TRUE(r.data.is_null());
    EXPECT_EQ(r.error, c.error) << c.status << " " << c.body;
  }
  EXPECT_EQ(server_group_call("", "tok", "groups/list", json::object(), 5).error,
            "Connect to your Vardel Dedur server first (Settings > Your account).");
  // A refused address is a failure before any request.
  EXPECT_EQ(server_group_call("ftp://files", "tok", "groups/list", json::object(), 5).error,
            "Couldn't reach the server: URL must start with http:// or https://");

  answer(200, R"({"name":"Ana"})");
  // This call takes the full path with its leading "/api", whereas the group call above is given
  // "groups/list" and adds the rest itself.
  ApiReply a = server_get_json(url + "/", "tok", "/api/me", 5);
  EXPECT_EQ(last().method, "GET");
  EXPECT_EQ(last().path, "/api/me");
  EXPECT_EQ(last().authorization, "Bearer tok");
  EXPECT_EQ(json_get_string(a.data, "name"), "Ana");
  answer(400, R"({"error":"Too short."})");
  a = server_post_json(url, "tok", "/api/me/password", {{"password", "x"}}, 5);
  EXPECT_EQ(last().method, "POST");
  EXPECT_EQ(last().body, R"({"password":"x"})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.error, "Too short.");
}

// Polls every 5 ms; false when `done` is still false after `seconds`.
bool wait_until_true(const std::function<bool()>& done, double seconds) {
  // The steady clock keeps the limit right when the system time is changed. The condition is
  // tested before the clock, so one that already holds returns true even with a limit of 0
  // seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A sync server whose /api/sync redirects to `location` with `status`, and
// whose /api/sync/here answers as a sync does; a second address records any
// connection.
struct SyncRedirect {
  httplib::Server srv;
  RawListener other;
  std::mutex mutex;
  int status = 307;
  std::string location;
  std::string here_seen;
  // Declared last so that it is destroyed first: the handlers use the mutex and the strings above,
  // which must outlive the running server.
  std::optional<ServerRunner> run;
  SyncRedirect() {
    location = "http://127.0.0.1:" + std::to_string(other.port()) + "/api/sync";
    srv.Post("/api/sync", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.status = status;
      res.set_header("Location", location);
      // The redirect carries a complete sync answer with cursor 99. A client that read this body
      // instead of treating the status as a redirect would report success and 99, and the test
      // would notice.
      res.set_content(R"({"cursor":99,"changes":[]})", "application/json");
    });
    srv.Post("/api/sync/here", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // Header and body are joined into one string, so a single comparison shows that both
      // survived the redirect.
      here_seen = req.get_header_value("Authorization") + "|" + req.body;
      res.set_content(R"({"cursor":9,"changes":[]})", "application/json");
    });
    run.emplace(srv);
  }
  void set(int s, std::string to) {
    std::lock_guard lock(mutex);
    status = s;
    location = std::move(to);
  }
};

TEST(ServerSyncRedirect, ElsewhereIsAnErrorAndNothingGoesThere) {
  ScopedEnv env;
  SyncRedirect server;
  const json card = {{"id", "c1"}, {"front", "q"}};
  // 307 and 308 ask for the same method and body to be repeated, while clients often turn the
  // other three into a GET. Every one must be refused. The target differs from the server in its
  // port alone, so the same host on another port already counts as elsewhere.
  for (int status : {307, 308, 301, 302, 303}) {
    SCOPED_TRACE(status);
    server.set(status, "http://127.0.0.1:" + std::to_string(server.other.port()) + "/api/sync");
    SyncReply s = server_sync(SyncRequest{server.run->base(), "tok", 41, {{"cards", card}}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "The server sent the request somewhere else; nothing was sent there.");
    // Neither the 41 that was sent nor the 99 from the redirect's body may appear here.
    EXPECT_EQ(s.cursor, 0);
    EXPECT_TRUE(s.changes.empty());
  }
  // Counted over all five rounds: there was not even a connection, so neither the token nor the
  // card can have left.
  EXPECT_EQ(server.other.connections(), 0);

  // On the same server the sync goes on, token and body with it.
  server.set(307, "/api/sync/here");
  SyncReply s = server_sync(SyncRequest{server.run->base(), "tok", 41, {}});
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(s.cursor, 9);
  EXPECT_EQ(server.here_seen, R"(Bearer tok|{"changes":[],"cursor":41})");

  // A run answered so keeps its dirty records and its cursor.
  server.set(307, "http://127.0.0.1:" + std::to_string(server.other.port()) + "/api/sync");
  App app;
  put(app.store, "subjects", "s1");
  app.store.sync_cursor = 5;
  const size_t dirty = store_dirty_changes(app.store).size();
  // Without at least one dirty record, the comparison after the run would hold trivially and prove
  // nothing.
  ASSERT_GT(dirty, 0u);
  sync_connect(app, server.run->base(), "tok");
  sync_now(app, false);
  ASSERT_TRUE(sync_settle(app));
  EXPECT_TRUE(sync_state(app).offline);
  EXPECT_EQ(store_dirty_changes(app.store).size(), dirty);
  EXPECT_EQ(app.store.sync_cursor, 5);
  EXPECT_EQ(server.other.connections(), 0);
}

// A server that sends one byte a second: the sync ends at its deadline as a
// failure, and quitting meanwhile waits for nothing.
TEST(ServerSyncDeadline, DrippingServerFailsInTimeAndQuitDoesNotWait) {
  ScopedEnv env;
  EXPECT_EQ(SyncRequest{}.deadline_s, 120);
  // The head promises 1000 bytes, which at this pace would take over a quarter of an hour. Because
  // something keeps arriving, a timeout on silence would not end the request; it takes a limit on
  // the total time.
  auto drip = std::make_unique<DripServer>("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{", ' ');
  SyncRequest request{drip->base(), "tok", 3, {}};
  request.deadline_s = 2;
  const auto start = std::chrono::steady_clock::now();
  SyncReply s = server_sync(request);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "The server took too long to answer (over 2 s).");
  // The deadline is 2 s, so this leaves one second for scheduling delays on a busy machine.
  EXPECT_LT(seconds, 3.0);

  // A run of the App fails at its deadline too, and the next one starts on
  // the schedule after a failure.
  auto app = std::make_unique<App>();
  sync_connect(*app, drip->base(), "tok");
  SyncState& sync = sync_state(*app);
  EXPECT_EQ(sync.run_deadline_s, 120);
  sync.run_deadline_s = 2;
  // The app's clock is set by hand, so the retry schedule below is tested without really waiting
  // for it.
  app->app_time = 50;
  sync_now(*app, false);
  ASSERT_TRUE(sync_settle(*app, 5.0));
  EXPECT_TRUE(sync.offline);
  EXPECT_EQ(sync.last_error, "The server took too long to answer (over 2 s).");
  // One connection from the direct call above and one from this run: a run that hits its deadline
  // does not try again by itself.
  EXPECT_EQ(drip->connections(), 2);
  // Takes the regular schedule out of play, so that retry_at alone decides. Half a second before
  // it the tick starts nothing; at exactly that time it does, so the limit is inclusive.
  sync.next_sync_at = 0;
  app->app_time = sync.retry_at - 0.5;
  sync_tick(*app);
  EXPECT_FALSE(sync.running);
  app->app_time = sync.retry_at;
  sync_tick(*app);
  EXPECT_TRUE(sync.running);

  sync.run_deadline_s = 120;
  // Waits until the third request has reached the server. Otherwise the quit below might happen
  // before the worker is inside a request, and there would be nothing to abandon.
  ASSERT_TRUE(wait_until_true([&] { return drip->connections() == 3; }, 5.0));
  // The threads are given up before the App is destroyed, and both steps together must fit in one
  // second although the server is still dripping.
  EXPECT_TRUE(finishes_within(1.0, [&] {
    sync_abandon_threads(sync_state(*app));
    app.reset();
  }));
  // The abandoned run ends once the server goes away.
  drip.reset();
  // Waiting for the count to reach zero keeps the abandoned worker from running on into later
  // tests.
  EXPECT_TRUE(wait_until_true([] { return sync_workers_running() == 0; }, 10.0));
}

}  // namespace
