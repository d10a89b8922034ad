// The sync runs' schedule, their back-off after failures, the short status and
// letting go of workers at shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cards/upkeep.h"
#include "net/sync.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "sync_fixture.h"

namespace {

std::vector<std::string> toast_texts(const App& app) {
  std::vector<std::string> out;
  for (const Toast& t : app.toasts.items) out.push_back(t.text);
  return out;
}

// A server whose sync answers with the status the test sets.
struct SyncServer {
  TinyServer server;
  std::atomic<int> status{200};
  std::atomic<int> syncs{0};
  std::atomic<int> pings{0};
  SyncServer() {
    server.http.Post("/api/sync", [this](const httplib::Request&, httplib::Response& res) {
      ++syncs;
      res.status = status.load();
      res.set_content(status == 200 ? R"({"cursor": 1, "changes": []})" : R"({"x": 1})", "application/json");
    });
    server.http.Post("/api/ping", [this](const httplib::Request&, httplib::Response& res) {
      ++pings;
      res.set_content("{}", "application/json");
    });
    server.start();
  }
  ~SyncServer() { server.stop(); }
};

TEST(SyncStatus, ShortStatusFromTheLastRun) {
  struct Case {
    bool offline;
    int64_t last_sync_ms;
    bool running;
    const char* text;
  };
  for (const Case& c : {Case{false, 0, false, "Syncing..."}, Case{false, 0, true, "Syncing..."},
                        Case{false, 5, false, "Synced"}, Case{false, 5, true, "Synced"},
                        Case{true, 5, false, "Offline, will sync when connected"},
                        Case{true, 0, false, "Offline, will sync when connected"}}) {
    SyncState sync;
    sync.offline = c.offline;
    sync.last_sync_ms = c.last_sync_ms;
    sync.running = c.running;
    EXPECT_STREQ(sync_short_status(sync), c.text) << c.offline << c.last_sync_ms << c.running;
  }
}

TEST(SyncNow, NotConnectedOrAlreadyRunning) {
  App app;
  sync_now(app, false);
  EXPECT_FALSE(sync_state(app).running);
  EXPECT_TRUE(app.toasts.items.empty());
  sync_now(app, true);
  EXPECT_FALSE(sync_state(app).running);
  ASSERT_EQ(toast_texts(app), std::vector<std::string>{"Add your server address and token in Settings first."});
  EXPECT_TRUE(app.toasts.items[0].error);

  // A run in flight: nothing at all, not even the notice.
  app.toasts.items.clear();
  app.settings.server_url = "http://127.0.0.1:9";
  app.settings.token = "t";
  sync_state(app).running = true;
  sync_now(app, true);
  EXPECT_FALSE(sync_state(app).sync_result.valid());
  EXPECT_TRUE(app.toasts.items.empty());
  EXPECT_TRUE(sync_account_busy(sync_state(app)));
}

TEST(SyncTick, WhenTheNextRunComesAfterAReply) {
  struct Case {
    const char* name;
    bool ok, reset, dirty_left;
    double next_sync_at;  // before: 50; the reply comes at clock 20
  };
  for (const Case& c : {Case{"reset", true, true, false, 21}, Case{"records left", true, false, true, 22},
                        Case{"all sent", true, false, false, 50}, Case{"failed", false, false, true, 50}}) {
    SCOPED_TRACE(c.name);
    App app;
    records_upkeep(app.store, 20);  // the merge's upkeep then adds nothing
    put(app.store, "subjects", "s1");
    SyncReply reply;
    reply.ok = c.ok;
    reply.reset = c.reset;
    if (!c.dirty_left) reply.sent = store_dirty_changes(app.store);
    SyncState& sync = sync_state(app);
    sync.next_sync_at = 50;
    sync.running = true;
    sync.sync_result = ready_result(reply);
    app.app_time = 20;
    sync_tick(app);
    EXPECT_FALSE(sync.running);
    EXPECT_EQ(sync.next_sync_at, c.next_sync_at);
    EXPECT_EQ(sync.offline, !c.ok);
    EXPECT_EQ(sync.last_sync_ms != 0, c.ok);
    EXPECT_STREQ(sync_short_status(sync), c.ok ? "Synced" : "Offline, will sync when connected");
  }
}

TEST(SyncTick, ASaveBringsTheNextRunCloserButNeverLater) {
  SyncState sync;
  sync.next_sync_at = 30;
  sync_schedule_soon(sync, 10, 2);
  EXPECT_EQ(sync.next_sync_at, 12);
  sync_schedule_soon(sync, 11, 2);
  EXPECT_EQ(sync.next_sync_at, 12);
  // Waiting after failed runs: not before the wait ends.
  sync.next_sync_at = 100;
  sync.retry_at = 50;
  sync_schedule_soon(sync, 10, 2);
  EXPECT_EQ(sync.next_sync_at, 50);
}

TEST(SyncTick, FailedRunsBackOffAndAGoodRunEndsIt) {
  SyncServer server;
  App app;
  sync_connect(app, server.server.url(), "tok");
  SyncState& sync = sync_state(app);
  sync.next_sync_at = 0;
  server.status = 500;
  // An automatic run at that clock, waited for.
  auto automatic_run = [&](double clock) {
    app.app_time = clock;
    sync_tick(app);
    EXPECT_TRUE(sync.running);
    EXPECT_TRUE(sync_settle(app));
  };

  // The first automatic run fails: nothing automatic for 20 s.
  automatic_run(100);
  EXPECT_EQ(sync.failures, 1);
  EXPECT_EQ(sync.retry_at, 120);
  EXPECT_TRUE(sync.offline);
  app.app_time = 115;  // past next_sync_at (110), before retry_at
  sync_tick(app);
  EXPECT_FALSE(sync.running);

  // A 401 after the wait: the next wait doubles.
  server.status = 401;
  automatic_run(120);
  EXPECT_EQ(sync.failures, 2);
  EXPECT_EQ(sync.retry_at, 160);
  EXPECT_STREQ(sync_short_status(sync), "Offline, will sync when connected");

  // The student asks: the run goes at once.
  app.app_time = 125;
  sync_now(app, true);
  EXPECT_TRUE(sync.running);
  EXPECT_EQ(app.toasts.items.back().text, "Syncing...");
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(sync.failures, 3);
  EXPECT_EQ(sync.retry_at, 125 + 80);
  EXPECT_EQ(server.syncs, 3);

  // Further failures: 160, 320, then 600 at most.
  for (double wait : {160.0, 320.0, 600.0, 600.0, 600.0}) {
    SyncReply failed;
    failed.error = "Server replied HTTP 500";
    sync.running = true;
    sync.sync_result = ready_result(failed);
    sync_tick(app);
    EXPECT_EQ(sync.retry_at, app.app_time + wait);
  }

  // A good run: no wait any more, and "Synced".
  server.status = 200;
  sync.next_sync_at = 0;
  automatic_run(sync.retry_at);
  EXPECT_EQ(sync.failures, 0);
  EXPECT_EQ(sync.retry_at, 0);
  EXPECT_FALSE(sync.offline);
  EXPECT_STREQ(sync_short_status(sync), "Synced");
  EXPECT_EQ(app.store.sync_cursor, 1);
}

// A save or a good ping ends the wait after failed runs; a save keeps runs
// the first wait apart, and doesn't end a wait after a refused sign-in.
TEST(SyncTick, ASaveOrAGoodPingEndsTheWait) {
  SyncServer server;
  App app;
  sync_connect(app, server.server.url(), "tok");
  SyncState& sync = sync_state(app);
  server.status = 500;
  auto run_at = [&](double clock) {  // as the student asks for one
    app.app_time = clock;
    sync_now(app, false);
    ASSERT_TRUE(sync.running);
    ASSERT_TRUE(sync_settle(app));
  };
  auto starts_at = [&](double clock) {
    app.app_time = clock;
    sync_tick(app);
    return sync.running;
  };
  // Six failures in a row: the next automatic run would be ten minutes on.
  for (int i = 0; i < 6; ++i) run_at(100);
  ASSERT_EQ(sync.failures, 6);
  ASSERT_EQ(sync.retry_at, 700);
  sync.next_sync_at = 1e9;

  // An edit saved at 103: its run comes at 110, ten seconds after the failure.
  sync_schedule_soon(sync, 103, 2);
  EXPECT_FALSE(starts_at(109.9));
  EXPECT_TRUE(starts_at(110));
  ASSERT_TRUE(sync_settle(app));
  EXPECT_EQ(sync.failures, 7);  // the count goes on: the next automatic wait is the long one
  EXPECT_EQ(sync.retry_at, 710);
  // A save right after it: again ten seconds after that failure.
  sync_schedule_soon(sync, 111, 2);
  EXPECT_FALSE(starts_at(119));
  EXPECT_TRUE(starts_at(120));
  ASSERT_TRUE(sync_settle(app));

  // A refused sign-in: a save changes nothing, trying again can't mend it.
  server.status = 401;
  run_at(130);
  ASSERT_TRUE(sync.sign_in_again);
  const double wait_end = sync.retry_at;
  ASSERT_GT(wait_end, 700);
  sync.next_sync_at = 1e9;
  sync_schedule_soon(sync, 131, 2);
  EXPECT_EQ(sync.retry_at, wait_end);
  EXPECT_FALSE(starts_at(145));

  // A ping the server answers well: the run goes at once; the server is back.
  server.status = 200;
  sync.next_ping_at = 145;
  sync_tick(app);
  ASSERT_TRUE(sync.ping_result.valid());
  ASSERT_EQ(sync.ping_result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  sync_tick(app);  // takes the ping
  EXPECT_EQ(sync.retry_at, 0);
  EXPECT_TRUE(starts_at(145));
  ASSERT_TRUE(sync_settle(app));
  EXPECT_FALSE(sync.offline);
  EXPECT_EQ(sync.failures, 0);
  EXPECT_STREQ(sync_short_status(sync), "Synced");
}

TEST(SyncTick, PingsEveryTwoMinutesWhileConnectedAndIdle) {
  SyncServer server;
  App app;
  SyncState& sync = sync_state(app);
  sync.next_sync_at = 1e9;
  app.app_time = 30;
  sync_tick(app);  // not connected: no ping
  EXPECT_FALSE(sync.ping_result.valid());

  app.settings.server_url = server.server.url();
  app.settings.token = "tok";
  sync.running = true;  // a run in flight: no ping beside it
  sync_tick(app);
  EXPECT_FALSE(sync.ping_result.valid());
  sync.running = false;
  sync_tick(app);
  ASSERT_TRUE(sync.ping_result.valid());
  EXPECT_EQ(sync.next_ping_at, 150);
  EXPECT_EQ(sync.ping_result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  sync_tick(app);
  EXPECT_FALSE(sync.ping_result.valid());  // taken and dropped
  app.app_time = 149;
  sync_tick(app);
  EXPECT_FALSE(sync.ping_result.valid());
  app.app_time = 150;
  sync_tick(app);
  EXPECT_TRUE(sync.ping_result.valid());
  EXPECT_EQ(sync.ping_result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(server.pings, 2);
}

// A server whose first sync is good and whose later ones answer as the test
// sets: status, body, or a body cut off part way.
struct ScriptedServer {
  TinyServer server;
  std::mutex mutex;
  int status = 200;
  std::string body;
  bool cut = false;
  std::atomic<int> syncs{0};
  ScriptedServer() {
    server.http.Post("/api/sync", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (syncs++ == 0) {
        res.set_content(R"({"cursor": 1, "changes": []})", "application/json");
        return;
      }
      res.status = status;
      if (!cut) {
        res.set_content(body, "application/json");
        return;
      }
      const std::string half = body.substr(0, body.size() / 2);
      res.set_content_provider(body.size(), "application/json",
                               [half](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) sink.write(half.data(), half.size());
                                 return offset == 0;  // then the connection goes
                               });
    });
    server.start();
  }
  void answer(int s, std::string b, bool c) {
    std::lock_guard lock(mutex);
    status = s;
    body = std::move(b);
    cut = c;
  }
  ~ScriptedServer() { server.stop(); }
};

// A run that ends in any error keeps every record waiting and the cursor as it
// was, and the status keeps why it failed until a good run.
TEST(SyncRun, AnErrorAfterAGoodRunKeepsTheDirtySetTheCursorAndItsText) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool cut;
    const char* error;  // what last_error keeps
    bool sign_in_again;
  };
  const Case cases[] = {
      {"401 with the server's words", 401, R"({"error": "Token expired, sign in again."})", false,
       "Token expired, sign in again.", true},
      {"401 without", 401, "", false, "", true},
      {"500", 500, "oops", false, "Server replied HTTP 500", false},
      {"a page, not JSON", 200, "<html>Log in to the Wi-Fi</html>", false, "Unexpected reply from the server.", false},
      {"a cursor that is text", 200, R"({"cursor": "9", "changes": []})", false, "Unexpected reply from the server.",
       false},
      {"a negative cursor", 200, R"({"cursor": -1, "changes": []})", false, "Unexpected reply from the server.",
       false},
      {"changes that are no list", 200, R"({"cursor": 9, "changes": {"col": "subjects"}})", false,
       "Unexpected reply from the server.", false},
      {"a reply cut off", 200, R"({"cursor": 9, "changes": [{"col": "subjects", "rec": {"id": "far"}}]})", true,
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    App app;
    records_upkeep(app.store, 20);
    sync_connect(app, server.server.url(), "tok");
    SyncState& sync = sync_state(app);
    put(app.store, "subjects", "s1", {{"name", "Biology"}});
    sync_now(app, false);
    ASSERT_TRUE(sync_settle(app));
    ASSERT_FALSE(sync.offline);
    ASSERT_EQ(app.store.sync_cursor, 1);
    ASSERT_TRUE(app.store.dirty.empty());

    put(app.store, "subjects", "s2", {{"name", "Maths"}});
    const auto dirty = app.store.dirty;
    server.answer(c.status, c.body, c.cut);
    sync_now(app, false);
    ASSERT_TRUE(sync_settle(app));
    EXPECT_EQ(server.syncs, 2);
    EXPECT_TRUE(sync.offline);
    EXPECT_EQ(app.store.sync_cursor, 1);
    EXPECT_EQ(app.store.dirty, dirty);
    EXPECT_EQ(store_get(app.store, "subjects", "far"), nullptr);
    EXPECT_EQ(sync.sign_in_again, c.sign_in_again);
    if (c.error) {
      EXPECT_EQ(sync.last_error, c.error);
    } else {
      EXPECT_FALSE(sync.last_error.empty());
    }
    EXPECT_STREQ(sync_short_status(sync), "Offline, will sync when connected");

    // The server is right again: the records go, and the text is gone.
    server.answer(200, R"({"cursor": 2, "changes": []})", false);
    sync_now(app, false);
    ASSERT_TRUE(sync_settle(app));
    EXPECT_FALSE(sync.offline);
    EXPECT_TRUE(sync.last_error.empty());
    EXPECT_FALSE(sync.sign_in_again);
    EXPECT_EQ(app.store.sync_cursor, 2);
    EXPECT_TRUE(app.store.dirty.empty());
  }
}

// Holds every request until it goes away.
struct SilentServer {
  Gate gate;
  TinyServer server;
  SilentServer() {
    server.http.Post("/api/.*", [this](const httplib::Request&, httplib::Response& res) {
      gate.wait();
      res.status = 500;
    });
    server.start();
  }
  std::string url() const { return server.url(); }
  ~SilentServer() {
    gate.release();
    server.stop();
  }
};

TEST(SyncShutdown, NothingWaitsForTheNetwork) {
  auto server = std::make_unique<SilentServer>();

  auto app = std::make_unique<App>();
  SyncState& sync = sync_state(*app);
  sync_connect(*app, server->url(), "tok");
  sync.next_ping_at = 0;
  sync_tick(*app);             // a ping
  account_sign_out(*app);      // a sign-out
  account_log_in(*app, server->url(), "salma", "pw");  // a login
  app->settings.token = "tok";
  sync_now(*app, false);       // and a run
  ASSERT_TRUE(sync.sync_result.valid() && sync.auth_result.valid() && sync.signout_result.valid() &&
              sync.ping_result.valid());
  EXPECT_GE(sync_workers_running(), 1);

  EXPECT_TRUE(finishes_within(1.0, [&] {
    sync_abandon_threads(sync_state(*app));
    app.reset();
  }));

  // The server answers as it goes; the abandoned threads then end on their
  // own. None may still be reading a reply when this program exits.
  server.reset();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sync_workers_running() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sync_workers_running(), 0);
}

}  // namespace
