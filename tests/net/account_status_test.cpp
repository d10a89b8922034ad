// The account status from "/api/me": filled, emptied by a 401, kept through
// failures, asked again after a change of account; the learner profile read
// from it and saved to the server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/json_util.h"
#include "net/account_status.h"
#include "net/standin/standin.h"
#include "net/worker.h"
#include "support/test_support.h"
#include "sync_fixture.h"

namespace {

// "/api/me" answers with `status` and {"name": the token asked with,
// "google_on": true}; a token that starts with "wait-" waits at the gate.
// "/api/me/profile" takes the body and answers with `save_status`.
struct MeServer {
  TinyServer server;
  std::mutex mutex;
  std::vector<std::string> asked;  // tokens of the "/api/me" requests
  std::vector<std::string> saved;  // bodies posted to "/api/me/profile"
  std::atomic<int> status{200};
  std::atomic<int> save_status{200};
  Gate gate;

  MeServer() {
    server.http.Get("/api/me", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string token = req.get_header_value("Authorization").substr(7);
      {
        std::lock_guard lock(mutex);
        asked.push_back(token);
      }
      if (token.rfind("wait-", 0) == 0) gate.wait();
      res.status = status.load();
      res.set_content(json_dump(json{{"name", token}, {"google_on", true}, {"google", "a@b.c"}}, -1),
                      "application/json");
    });
    server.http.Post("/api/me/profile", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        saved.push_back(req.body);
      }
      res.status = save_status.load();
      res.set_content(res.status == 200 ? "{}" : R"({"error": "No profiles today."})", "application/json");
    });
    server.start();
  }
  ~MeServer() {
    gate.release();
    server.stop();
  }
  std::vector<std::string> asked_tokens() {
    std::lock_guard lock(mutex);
    return asked;
  }
  std::vector<std::string> saved_bodies() {
    std::lock_guard lock(mutex);
    return saved;
  }
};

class AccountStatusTest : public ::testing::Test {
 protected:
  MeServer server;
  App app;
  AccountStatus& st = account_status(app);

  void connect(const std::string& token) {
    app.settings.server_url = server.server.url();
    app.settings.token = token;
  }
  // Ticks (with a short real sleep) until no request runs; false on time-out.
  bool settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kTimeScale);
    while (std::chrono::steady_clock::now() < end) {
      account_status_tick(app);
      if (!st.request.valid() && !st.profile.save.valid()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The next periodic refresh, due now.
  void refresh_due() {
    app.app_time = st.next_refresh;
    ASSERT_TRUE(settle());
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
};

TEST_F(AccountStatusTest, RepliesFillEmptyOrKeepTheStatus) {
  connect("tok-a");
  ASSERT_TRUE(settle());
  EXPECT_EQ(json_get_string(st.me, "name"), "tok-a");
  EXPECT_TRUE(account_status_google_on(st));
  EXPECT_EQ(account_status_google(st), "a@b.c");

  // A server error and an unreachable server leave it as it was.
  server.status = 500;
  refresh_due();
  EXPECT_EQ(json_get_string(st.me, "name"), "tok-a");
  app.settings.server_url = "http://127.0.0.1:1";
  refresh_due();
  EXPECT_EQ(json_get_string(st.me, "name"), "tok-a");

  // A token the server no longer takes empties it.
  app.settings.server_url = server.server.url();
  server.status = 401;
  refresh_due();
  EXPECT_EQ(st.me, json::object());
  EXPECT_FALSE(account_status_google_on(st));
  EXPECT_EQ(server.asked_tokens().size(), 3u);
}

TEST_F(AccountStatusTest, NothingIsAskedWhileNotConnected) {
  st.me = {{"name", "kept"}};
  st.status_token = "";
  app.app_time = 10;
  ASSERT_TRUE(settle());
  EXPECT_TRUE(server.asked_tokens().empty());
  EXPECT_EQ(json_get_string(st.me, "name"), "kept");
  // Connecting asks at once, whatever the schedule says.
  app.app_time = 11;
  connect("tok-a");
  account_status_tick(app);
  EXPECT_TRUE(st.request.valid());
  EXPECT_EQ(st.next_refresh, 611);
}

// A reply asked with the earlier account's token never fills the status of
// the account signed in meanwhile: it is dropped and the status asked again.
TEST_F(AccountStatusTest, AReplyForTheEarlierAccountIsDroppedAndAskedAgain) {
  connect("wait-a");
  account_status_tick(app);
  ASSERT_TRUE(st.request.valid());
  for (int i = 0; i < 1000 && server.asked_tokens().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  app.settings.token = "tok-b";
  account_status_tick(app);  // the change of token can't ask yet: one runs
  server.gate.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(json_get_string(st.me, "name"), "tok-b");
  EXPECT_EQ(server.asked_tokens(), (std::vector<std::string>{"wait-a", "tok-b"}));

  // The profile editor then loads the new account's profile, not the old one's.
  st.me["profile"] = {{"level", "beginner"}};
  account_profile_load(st.profile, st.me);
  EXPECT_EQ(st.profile.level, 0);
}

TEST(AccountStatusModel, TheReadingOfOneReply) {
  struct Case {
    const char* what;
    int status;
    json data;
    json expected;
  };
  const json before = {{"name", "before"}};
  const Case cases[] = {
      {"200", 200, {{"name", "x"}}, {{"name", "x"}}},
      {"204 without a body", 204, json::object(), json::object()},
      {"200 with an array", 200, json::array({1}), json::object()},
      {"401", 401, {{"error", "no"}}, json::object()},
      {"403", 403, {{"name", "x"}}, before},
      {"500", 500, json::object(), before},
      {"no reply", 0, json::object(), before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json me = before;
    ApiReply reply;
    reply.status = c.status;
    reply.data = c.data;
    account_status_take_reply(me, reply);
    EXPECT_EQ(me, c.expected);
  }
}

TEST(AccountStatusModel, TheProfileIsLoadedOncePerAccount) {
  struct Case {
    const char* what;
    json me;
    int level, style, lang;
    std::string hard;
    bool loaded;
  };
  const Case cases[] = {
      {"all three",
       {{"profile", {{"level", "advanced"}, {"style", "detailed"}, {"lang", "en"}, {"hard", "limits"}}}},
       2, 1, 1, "limits", true},
      {"beginner in Arabic", {{"profile", {{"level", "beginner"}, {"lang", "ar"}}}}, 0, 0, 0, "", true},
      {"Average", {{"profile", {{"level", "Average"}}}}, 1, 0, 2, "", true},
      {"ADVANCED", {{"profile", {{"level", "ADVANCED"}}}}, 1, 0, 2, "", true},
      {"AR", {{"profile", {{"lang", "AR"}}}}, 1, 0, 2, "", true},
      {"not an object", {{"profile", "advanced"}}, 1, 0, 2, "", true},
      {"wrong kinds", {{"profile", {{"level", 2}, {"hard", 5}}}}, 1, 0, 2, "", true},
      {"no profile: the choices stay", {{"name", "x"}}, 2, 1, 0, "kept", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LearnerProfile p;
    p.level = 2;
    p.style = 1;
    p.lang = 0;
    p.hard = "kept";
    account_profile_load(p, c.me);
    EXPECT_EQ(p.level, c.level);
    EXPECT_EQ(p.style, c.style);
    EXPECT_EQ(p.lang, c.lang);
    EXPECT_EQ(p.hard, c.hard);
    EXPECT_EQ(p.loaded, c.loaded);
    // Once loaded, a later status changes nothing until the account changes.
    account_profile_load(p, {{"profile", {{"level", "beginner"}, {"hard", "later"}}}});
    EXPECT_EQ(p.hard, c.loaded ? c.hard : "later");
  }
}

TEST_F(AccountStatusTest, SavePostsTheSixKeysAndSaysSo) {
  connect("tok-a");
  ASSERT_TRUE(settle());
  app.settings.major = "Physics";
  st.profile.level = 2;
  st.profile.style = 1;
  st.profile.lang = 0;
  st.profile.hard = "  integrals \n";
  account_profile_save(app);
  ASSERT_TRUE(st.profile.save.valid());
  account_profile_save(app);  // one at a time
  ASSERT_TRUE(settle());
  ASSERT_EQ(server.saved_bodies(),
            std::vector<std::string>{R"({"hard":"integrals","lang":"ar","level":"advanced","major":"Physics",)"
                                     R"("style":"detailed","year":0})"});
  EXPECT_EQ(toasts(), std::vector<std::string>{"Saved: the AI will fit its questions and explanations to you."});
  // The status is asked again after a good save.
  EXPECT_EQ(server.asked_tokens().size(), 2u);

  // A refusal shows the server's words; the choices stay for another try.
  app.toasts.items.clear();
  server.save_status = 400;
  account_profile_save(app);
  ASSERT_TRUE(settle());
  EXPECT_EQ(toasts(), std::vector<std::string>{"error: No profiles today."});
  EXPECT_EQ(st.profile.level, 2);
  EXPECT_EQ(st.profile.hard, "  integrals \n");
}

TEST(AccountStatusModel, TheBodyCarriesTheSettingsYear) {
  Settings s;
  s.study_year = 3;
  LearnerProfile p;
  EXPECT_EQ(json_dump(account_profile_body(p, s), -1),
            R"({"hard":"","lang":"mix","level":"average","major":"","style":"short","year":3})");
}

// The stand-in keeps what was saved and hands it back with the status.
TEST(AccountStatusStandin, ASavedProfileComesBackWithTheStatus) {
  Standin standin;
  ASSERT_TRUE(standin_start(standin));
  const ApiReply reg = server_post_json(standin.url, "", "/api/register", {{"name", "mona"}, {"password", "pw"}}, 10);
  ASSERT_EQ(reg.status, 200);
  App app;
  app.settings.server_url = standin.url;
  app.settings.token = json_get_string(reg.data, "token");
  AccountStatus& st = account_status(app);
  st.profile.level = 0;
  st.profile.hard = "proofs";
  account_profile_save(app);
  // The status is asked for once the save has landed, so that it holds it.
  ASSERT_EQ(st.profile.save.wait_for(std::chrono::seconds(10 * kTimeScale)), std::future_status::ready);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kTimeScale);
  while (std::chrono::steady_clock::now() < end &&
         (st.profile.save.valid() || st.request.valid() || json_find_member(st.me, "profile") == nullptr)) {
    account_status_tick(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(json_get_string(st.me, "name"), "mona");
  st.profile = LearnerProfile{};
  account_profile_load(st.profile, st.me);
  EXPECT_EQ(st.profile.level, 0);
  EXPECT_EQ(st.profile.hard, "proofs");
}

}  // namespace
