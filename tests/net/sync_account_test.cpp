// Signing up, logging in and out, the server address, another account's
// data, and the device key.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cards/upkeep.h"
#include "core/files.h"
#include "net/sync.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "sync_fixture.h"

namespace {

// Drives the app's sign-up, login, sign-out and sync against an HTTP server in the same process,
// then compares what that server received with what the App, its Store and the saved settings file
// hold. Handlers run on the server's threads and append to `seen` under a mutex, and the test
// thread reads copies of it through take(). A test starts an action, checks the state it leaves at
// once, calls sync_settle to tick until the replies are taken, and checks again. A Gate holds a
// reply back where the state in between matters. The schedule lies far ahead, so runs start where
// a test or a sign-in starts them.
struct Seen {
  std::string path;
  // The header as received, or empty when the request had none.
  std::string auth;
  json body;
};

// Accounts: any name; the password "pw" logs in, anything else is refused.
struct AccountServer {
  TinyServer server;
  // Guards `seen`, which handlers fill on the server's threads while the test reads it.
  std::mutex mutex;
  std::vector<Seen> seen;
  // Atomic because the test swaps the pointer while a handler may be loading it. The gate belongs
  // to the test, not to this struct.
  std::atomic<Gate*> login_gate{nullptr};  // when set, logins wait at it
  std::atomic<Gate*> sync_gate{nullptr};   // and syncs at this one

  AccountServer() {
    // The routes keep their own copy of this lambda, since the local one ends with the
    // constructor. The body is returned by value, copied while the lock is still held, because a
    // later push_back may move the elements of `seen`.
    auto note = [this](const httplib::Request& req) {
      std::lock_guard lock(mutex);
      seen.push_back({req.path, req.get_header_value("Authorization"), json_parse_safe(req.body, 200)});
      return seen.back().body;
    };
    server.http.Post("/api/register", [note](const httplib::Request& req, httplib::Response& res) {
      const json body = note(req);
      const std::string name = json_get_string(body, "name");
      res.set_content(json_dump(json{{"token", "tok-" + name}, {"name", name}}, -1), "application/json");
    });
    server.http.Post("/api/login", [this, note](const httplib::Request& req, httplib::Response& res) {
      const json body = note(req);
      // The request is already recorded here, so a test can see that it arrived while its reply is
      // still held.
      if (Gate* gate = login_gate.load()) gate->wait();
      const std::string name = json_get_string(body, "name");
      // Only the password decides. The error text of this 401 is what the client is expected to
      // show in `account_error`.
      if (json_get_string(body, "password") != "pw") {
        res.status = 401;
        res.set_content(R"({"error": "Wrong name or password."})", "application/json");
        return;
      }
      res.set_content(json_dump(json{{"token", "tok-" + name}, {"name", name}}, -1), "application/json");
    });
    server.http.Post("/api/logout", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content("{}", "application/json");
    });
    server.http.Post("/api/sync", [this, note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      if (Gate* gate = sync_gate.load()) gate->wait();
      // Cursor 7 differs from both the 55 of SetUp and the 0 of a sign-in, so the store's cursor
      // tells whether this reply was merged.
      res.set_content(R"({"cursor": 7, "changes": []})", "application/json");
    });
    server.start();
  }
  // The server has to stop before the members go: they are destroyed in reverse order, so `seen`
  // and `mutex` would vanish while a handler could still be using them.
  ~AccountServer() { server.stop(); }
  std::string url() const { return server.url(); }
  // Copies the matching requests in order of arrival. Nothing is removed from `seen`, so the
  // results build up over a whole test.
  std::vector<Seen> take(const std::string& path) {
    std::lock_guard lock(mutex);
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.path == path) out.push_back(s);
    return out;
  }
  size_t count(const std::string& path) { return take(path).size(); }
};

class Account : public ::testing::Test {
 protected:
  TempDir dir;
  AccountServer server;
  App app;
  // Refers into the state that belongs to `app`, so it must be declared after it.
  SyncState& sync = sync_state(app);

  void SetUp() override {
    app.settings_path = dir.file("settings.json");
    app.settings.device_id = "0123456789ab";
    records_upkeep(app.store, 20);  // so that a merged reply adds no records
    put(app.store, "subjects", "s1", {{"name", "Biology"}});
    put(app.store, "decks", "d1", {{"name", "Words"}});
    // A cursor other than 0 and an empty dirty set make it visible when a sign-in resets the one
    // and fills the other.
    app.store.sync_cursor = 55;
    app.store.dirty.clear();
    // Far beyond any clock value the tests reach, so a tick starts no run of its own accord.
    sync.next_sync_at = 1e9;
    sync.next_ping_at = 1e9;
  }
  // Reads the file back, which shows that a change was saved and not only made in memory.
  Settings saved_settings() {
    Settings s;
    EXPECT_TRUE(settings_load(s, app.settings_path));
    return s;
  }
  // Counts tombstones too, because deleted records stay in their collection and are pushed like
  // the others.
  size_t record_count() {
    size_t n = 0;
    for (const auto& [name, collection] : app.store.collections) n += collection.size();
    return n;
  }
  // Ticks at a due clock: an automatic run starts when it can.
  void tick_due() {
    app.app_time += 20;
    sync.next_sync_at = 0;
    sync_tick(app);
  }
  std::string last_toast() { return app.toasts.items.empty() ? "" : app.toasts.items.back().text; }
};

TEST_F(Account, SignUpAndLogInSetTheTokenGreetAndPushEverything) {
  struct Case {
    bool login;
    const char* greeting;
  };
  for (const Case& c : {Case{false, "Welcome, salma"}, Case{true, "Welcome back, salma"}}) {
    SCOPED_TRACE(c.greeting);
    // Fresh settings drop the token and account of the pass before, so the login case starts
    // signed out just as the sign-up case does.
    app.settings = Settings{};
    app.settings.device_id = "0123456789ab";
    app.store.sync_cursor = 55;
    app.store.dirty.clear();
    if (c.login) {
      // The blanks and the trailing slash must go: the address has to end up equal to server.url()
      // and the name has to be "salma".
      account_log_in(app, " " + server.url() + "/ ", " salma ", "pw");
      EXPECT_TRUE(sync.auth_is_login);
    } else {
      // Name and invite are trimmed but the password is not: "p w " must arrive with its last
      // blank, as checked at the end.
      account_create(app, server.url(), " salma ", " inv ", "p w ");
      EXPECT_FALSE(sync.auth_is_login);
    }
    // Before the request goes: everything is sent again and pulled again.
    EXPECT_EQ(app.store.sync_cursor, 0);
    EXPECT_EQ(app.store.dirty.size(), record_count());
    EXPECT_EQ(app.settings.server_url, server.url());
    EXPECT_TRUE(sync_account_busy(sync));
    // Taking the sign-in's reply starts a sync run, and this waits for that run as well.
    ASSERT_TRUE(sync_settle(app));

    EXPECT_EQ(last_toast(), c.greeting);
    EXPECT_EQ(app.settings.token, "tok-salma");
    EXPECT_EQ(app.settings.account_name, "salma");
    EXPECT_TRUE(app.settings.welcome_done);
    const Settings saved = saved_settings();
    EXPECT_EQ(saved.token, "tok-salma");
    EXPECT_EQ(saved.data_account_server, server.url());
    EXPECT_EQ(saved.data_account_name, "salma");

    // The sync after the sign-in went with the new token and every record.
    const std::vector<Seen> syncs = server.take("/api/sync");
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().auth, "Bearer tok-salma");
    // The default of -1 keeps a request without a cursor from passing as one that sent 0.
    EXPECT_EQ(json_get_int64(syncs.back().body, "cursor", -1), 0);
    EXPECT_EQ(syncs.back().body["changes"].size(), record_count());
    EXPECT_EQ(app.store.sync_cursor, 7);
    EXPECT_TRUE(app.store.dirty.empty());
  }
  const std::vector<Seen> registers = server.take("/api/register");
  // Only the first of the two cases registers, so there is one request to look at.
  ASSERT_EQ(registers.size(), 1u);
  const json& body = registers[0].body;
  EXPECT_EQ(json_get_string(body, "name"), "salma");
  EXPECT_EQ(json_get_string(body, "invite"), "inv");
  EXPECT_EQ(json_get_string(body, "password"), "p w ");
  EXPECT_TRUE(json_get_bool(body, "adult", false));
  // The server gets the derived key, not the `device_id` from the settings.
  EXPECT_EQ(json_get_string(body, "device"), device_key(app));
}

TEST_F(Account, AFailedLoginKeepsTheTokenAndTellsWhy) {
  // The login goes to the address already set, so the old token stays in place while the request
  // is out.
  sync_connect(app, server.url(), "old");
  account_log_in(app, server.url(), "salma", "wrong");
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(sync.account_error, "Wrong name or password.");
  EXPECT_EQ(app.settings.token, "old");
  // The cursor and the dirty set are reset when the request starts, not when it succeeds. After a
  // refusal the next run therefore still sends and pulls everything.
  EXPECT_EQ(app.store.sync_cursor, 0);
  EXPECT_EQ(app.store.dirty.size(), record_count());
  EXPECT_TRUE(app.toasts.items.empty());

  // The next request clears the error.
  account_log_in(app, server.url(), "salma", "pw");
  EXPECT_EQ(sync.account_error, "");
  ASSERT_TRUE(sync_settle(app));
}

TEST_F(Account, ASecondRequestWhileOneIsPendingIsIgnored) {
  // Its destructor opens the gate, so a failed assertion that leaves the test early does not leave
  // the login handler waiting forever.
  Gate gate;
  server.login_gate = &gate;
  account_log_in(app, server.url(), "salma", "pw");
  account_create(app, "http://elsewhere.test", "omar", "", "pw");
  account_log_in(app, server.url(), "omar", "pw");
  // Had the sign-up in between been accepted, this would be false and the address would be the
  // other one.
  EXPECT_TRUE(sync.auth_is_login);
  EXPECT_EQ(app.settings.server_url, server.url());
  gate.release();
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(app.settings.account_name, "salma");
  EXPECT_EQ(server.count("/api/login"), 1u);
  EXPECT_EQ(server.count("/api/register"), 0u);
}

TEST_F(Account, ARunInFlightWhenASignInStartsIsDropped) {
  Gate gate;
  server.sync_gate = &gate;
  sync_connect(app, server.url(), "tok-old");
  // Leaves a record waiting, which the old run sends and which its reply would mark as done if it
  // were merged.
  put(app.store, "subjects", "s2");
  sync_now(app, false);
  ASSERT_TRUE(sync.running);
  // The run's request is held at the gate before the sign-in starts, so that
  // it is the first one the server saw however slowly its worker started.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.count("/api/sync") == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(server.count("/api/sync"), 1u);
  account_log_in(app, server.url(), "salma", "pw");
  // The run is given up at once, while its request still waits at the gate. Its future is gone
  // too, so no later tick can take the reply.
  EXPECT_FALSE(sync.running);
  EXPECT_FALSE(sync.sync_result.valid());
  // Cleared before the login is settled, so that the sync following it does not come to this gate.
  server.sync_gate = nullptr;
  gate.release();
  ASSERT_TRUE(sync_settle(app));
  // Its reply would have put back cursor 7 and cleared "subjects/s2".
  const std::vector<Seen> syncs = server.take("/api/sync");
  // The first is the dropped run's request, which the server had recorded all the same, and the
  // second belongs to the new sign-in.
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[1].auth, "Bearer tok-salma");
  EXPECT_EQ(json_get_int64(syncs[1].body, "cursor", -1), 0);
  EXPECT_EQ(syncs[1].body["changes"].size(), record_count());
}

TEST_F(Account, SignOutKeepsDataAddressAndCursor) {
  sync_connect(app, server.url(), "tok-salma");
  app.settings.account_name = "salma";
  app.settings.welcome_done = true;
  put(app.store, "subjects", "s2");
  const size_t dirty = app.store.dirty.size();
  // Set by hand to show that signing out leaves the connection state alone.
  sync.offline = true;
  account_sign_out(app);
  EXPECT_EQ(app.settings.token, "");
  EXPECT_EQ(app.settings.account_name, "");
  EXPECT_FALSE(app.settings.welcome_done);
  EXPECT_EQ(app.settings.server_url, server.url());
  EXPECT_EQ(saved_settings().token, "");
  EXPECT_EQ(app.store.sync_cursor, 55);
  EXPECT_EQ(app.store.dirty.size(), dirty);
  EXPECT_NE(store_get(app.store, "subjects", "s2"), nullptr);
  EXPECT_TRUE(sync.offline);
  ASSERT_TRUE(sync_settle(app));
  const std::vector<Seen> logouts = server.take("/api/logout");
  // The token is already cleared from the settings when the request arrives, so the sign-out must
  // have taken it along beforehand.
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0].auth, "Bearer tok-salma");

  // Signed out already: nothing to tell the server.
  account_sign_out(app);
  EXPECT_FALSE(sync.signout_result.valid());
}

TEST_F(Account, AnotherServerAddressDropsTheToken) {
  const std::string port = std::to_string(server.server.port);
  struct Case {
    std::string typed;
    bool keeps_token;
  };
  for (const Case& c : {Case{server.url(), true}, Case{" 127.0.0.1:" + port + "// ", true},
                        Case{"http://127.0.0.1:" + port + "/x", false}, Case{"elsewhere.test", false},
                        Case{"", false}}) {
    SCOPED_TRACE(c.typed);
    app.settings.server_url = server.url();
    app.settings.token = "tok";
    app.settings.account_name = "salma";
    account_set_server_url(app, c.typed);
    EXPECT_EQ(app.settings.server_url, server_normalize_url(c.typed));
    EXPECT_EQ(app.settings.token, c.keeps_token ? "tok" : "");
    EXPECT_EQ(app.settings.account_name, c.keeps_token ? "salma" : "");
    // SetUp writes no settings file, so the file is read only in the cases where dropping the
    // token must have saved it.
    if (!c.keeps_token) {
      EXPECT_EQ(saved_settings().server_url, app.settings.server_url);
    }
  }
}

TEST_F(Account, SigningInElsewhereSendsNothingToTheOldServerMeanwhile) {
  Gate gate;
  AccountServer other;
  other.login_gate = &gate;
  sync_connect(app, server.url(), "tok-old");
  put(app.store, "subjects", "s2");
  account_log_in(app, other.url(), "salma", "pw");
  // Dropped as soon as the address changes, before the login is answered, so the old token cannot
  // go to the new server.
  EXPECT_EQ(app.settings.token, "");
  tick_due();  // due, but not connected while the login is pending
  EXPECT_FALSE(sync.running);
  gate.release();
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(server.count("/api/sync"), 0u);
  const std::vector<Seen> syncs = other.take("/api/sync");
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].auth, "Bearer tok-salma");
}

TEST_F(Account, AnotherAccountsDataGoesInOnlyWhenTheStudentSaysSo) {
  // A guest's data goes into the first account without a question, and so
  // does the same account's sign-in after a sign-out.
  for (int i = 0; i < 2; ++i) {
    account_log_in(app, server.url(), "salma", "pw");
    ASSERT_TRUE(sync_settle(app));
    EXPECT_FALSE(sync.switch_pending);
    EXPECT_EQ(app.settings.token, "tok-salma");
    EXPECT_EQ(app.settings.data_account_name, "salma");
    // Signing out clears the token and `account_name` but keeps the `data_account_name`, which the
    // next sign-in is compared with.
    account_sign_out(app);
    ASSERT_TRUE(sync_settle(app));
  }
  const size_t syncs_before = server.count("/api/sync");
  app.toasts.items.clear();

  // Another account: asked first; nothing is saved or sent meanwhile.
  account_log_in(app, server.url(), "omar", "pw");
  ASSERT_TRUE(sync_settle(app));
  EXPECT_TRUE(sync.switch_pending);
  EXPECT_EQ(sync.switch_from, "salma");
  EXPECT_EQ(sync.switch_reply.name, "omar");
  EXPECT_EQ(app.settings.token, "");
  EXPECT_EQ(saved_settings().token, "");
  EXPECT_TRUE(app.toasts.items.empty());
  tick_due();
  EXPECT_FALSE(sync.running);
  // Ignored while the question is open, so the reply being held for "omar" cannot be replaced by
  // another one.
  account_log_in(app, server.url(), "someone", "pw");  // the question comes first
  EXPECT_FALSE(sync.auth_result.valid());

  // No: stays signed out, with the earlier account remembered.
  account_answer_switch(app, false);
  EXPECT_FALSE(sync.switch_pending);
  // The held reply carries a working token, which must not stay behind after a no.
  EXPECT_EQ(sync.switch_reply.token, "");
  EXPECT_EQ(last_toast(), "Not signed in. Your data stays on this device.");
  EXPECT_EQ(app.settings.token, "");
  EXPECT_EQ(app.settings.data_account_name, "salma");
  EXPECT_EQ(server.count("/api/sync"), syncs_before);

  // Yes: signed in, the data goes to the new account and is remembered with it.
  account_log_in(app, server.url(), "omar", "pw");
  ASSERT_TRUE(sync_settle(app));
  ASSERT_TRUE(sync.switch_pending);
  // The cursor and dirty set were already reset when the login started. Undoing that here shows
  // that the answer resets them again itself: the run below must send cursor 0 and every record.
  app.store.sync_cursor = 9;  // as if a run had gone meanwhile
  app.store.dirty.clear();
  account_answer_switch(app, true);
  EXPECT_EQ(last_toast(), "Welcome back, omar");
  EXPECT_EQ(app.settings.token, "tok-omar");
  EXPECT_EQ(saved_settings().data_account_name, "omar");
  ASSERT_TRUE(sync_settle(app));
  const std::vector<Seen> syncs = server.take("/api/sync");
  ASSERT_EQ(syncs.size(), syncs_before + 1);
  EXPECT_EQ(syncs.back().auth, "Bearer tok-omar");
  EXPECT_EQ(json_get_int64(syncs.back().body, "cursor", -1), 0);
  EXPECT_EQ(syncs.back().body["changes"].size(), record_count());

  // The same name on another server is another account too.
  account_sign_out(app);
  AccountServer other;
  // Takes a finished reply, so no login request is made. The data now belongs to "omar" at the
  // first server, and the different address alone must raise the question.
  account_finish_google(app, other.url(), AuthReply{true, "", "tok-g", "omar"}, true);
  EXPECT_TRUE(sync.switch_pending);
  EXPECT_EQ(sync.switch_from, "omar");
  account_answer_switch(app, false);
}

TEST_F(Account, AGoodRunRemembersTheAccountOfAnInstallSignedInBefore) {
  // Sets a token without a data account, the state of an install that has a sign-in but no record
  // of whose data it holds. The first good run fills that in.
  sync_connect(app, server.url(), "tok-salma");
  app.settings.account_name = "salma";
  sync_now(app, false);
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(app.settings.data_account_server, server.url());
  EXPECT_EQ(app.settings.data_account_name, "salma");
  EXPECT_EQ(saved_settings().data_account_name, "salma");

  // Another account after that is asked about.
  account_sign_out(app);
  account_finish_google(app, server.url(), AuthReply{true, "", "tok-omar", "omar"}, false);
  EXPECT_TRUE(sync.switch_pending);
}

TEST_F(Account, GoogleSignInResults) {
  account_finish_google(app, server.url(), AuthReply{false, "The sign-in expired.", "", ""}, false);
  EXPECT_EQ(sync.account_error, "The sign-in expired.");
  EXPECT_EQ(app.settings.token, "");
  // As with a refused password, even a failed result leaves the cursor at 0, down from the 55 of
  // SetUp.
  EXPECT_EQ(app.store.sync_cursor, 0);

  account_finish_google(app, server.url(), AuthReply{true, "", "tok-g", "salma"}, false);
  EXPECT_EQ(sync.account_error, "");
  EXPECT_EQ(last_toast(), "Welcome, salma");
  EXPECT_EQ(app.settings.token, "tok-g");
  EXPECT_EQ(app.settings.server_url, server.url());
  // The run starts inside the call, without waiting for a tick.
  EXPECT_TRUE(sync.running);
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(server.take("/api/sync").back().auth, "Bearer tok-g");
}

TEST(DeviceKey, MachineIdOrInstallId) {
  // Each call builds its own App, so the key can depend on nothing but the two ids passed in.
  auto key = [](const std::string& machine, const std::string& install) {
    App app;
    app.platform.machine_id = machine;
    app.settings.device_id = install;
    return device_key(app);
  };
  const std::string a = key("", "aaaaaaaaaaaa");
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a, key("", "aaaaaaaaaaaa"));
  // A set drops duplicates, so a size of 4 means that all four keys differ.
  const std::set<std::string> keys = {a, key("", "bbbbbbbbbbbb"), key("m1", "aaaaaaaaaaaa"), key("m2", "")};
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(key("m1", "aaaaaaaaaaaa"), key("m1", "bbbbbbbbbbbb"));  // the machine's id wins
  // The id itself is not what goes out.
  EXPECT_NE(key("m1", ""), sha256_hex("m1"));
}

}  // namespace
