// Helpers of the sync tests: a small HTTP server on a port the system picks,
// results handed in as if a worker had finished, and bounded waits on the
// workers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "net/sync.h"

// An httplib server on 127.0.0.1; routes are added before start().
struct TinyServer {
  httplib::Server http;
  int port = 0;
  std::thread thread;

  void start() {
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    http.wait_until_ready();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Stops listening and waits until no handler runs any more. Owners whose
  // handlers use their other members call it first in their destructor.
  void stop() {
    http.stop();
    if (thread.joinable()) thread.join();
  }
  ~TinyServer() { stop(); }
};

// A door that handlers wait at until the test opens it; going away, it opens
// and waits until every handler has left it.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    cv.wait(lock, [this] { return open; });
    --waiting;
    cv.notify_all();
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  ~Gate() {
    release();
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return waiting == 0; });
  }
};

template <class T>
std::future<T> ready_result(T value) {
  std::promise<T> promise;
  promise.set_value(std::move(value));
  return promise.get_future();
}

// Ticks until no sync run, account request or sign-out is in flight, with a
// real short sleep between ticks; false after `seconds`. The App clock is left
// as it is, so nothing new is scheduled unless it is due already.
// A large reply is merged on a worker; its result is taken here as the frame
// loop takes it.
inline bool sync_settle(App& app, double seconds = 5.0) {
  SyncState& sync = sync_state(app);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (app.data_loading && app.data_load.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      std::unique_ptr<AppDataLoad> done = app.data_load.get();
      app.data_loading = false;
      app.data_load_progress.reset();
      done->finish(app, *done);
    }
    sync_tick(app);
    if (!app.data_loading && !sync.running && !sync.auth_result.valid() && !sync.signout_result.valid()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Signed in to the server's address with a token, far from the schedule.
inline void sync_connect(App& app, const std::string& url, const std::string& token) {
  app.settings.server_url = url;
  app.settings.token = token;
  SyncState& sync = sync_state(app);
  sync.next_sync_at = 1e9;
  sync.next_ping_at = 1e9;
}

// One sync run, waited for; the server must have answered.
inline void sync_run_settled(App& app) {
  sync_now(app, false);
  ASSERT_TRUE(sync_settle(app, 30));
  ASSERT_FALSE(sync_state(app).offline);
}

// Runs on both devices until a pass in which neither had anything to send.
inline void sync_converge(App& a, App& b) {
  for (int pass = 0; pass < 10; ++pass) {
    const bool quiet = a.store.dirty.empty() && b.store.dirty.empty();
    sync_run_settled(a);
    sync_run_settled(b);
    if (quiet && a.store.dirty.empty() && b.store.dirty.empty()) return;
  }
  FAIL() << "still sending after 10 passes";
}
