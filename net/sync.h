// Keeping the Store in step with the student's server, and signing the
// device in and out. Network work runs on detached worker threads that hand
// their results through promises; everything that reads or changes the
// Store, the Settings or the SyncState runs on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "core/store.h"
#include "net/server.h"

struct App;

struct SyncState {
  std::string account_error;  // the last failed sign-in or sign-up
  bool running = false;       // a sync run is in flight
  bool offline = false;       // the last finished run failed
  int64_t last_sync_ms = 0;   // wall clock of the last good run; 0: none yet
  std::future<SyncReply> sync_result;
  std::future<AuthReply> auth_result;
  bool auth_is_login = false;
  std::future<bool> signout_result;
  double next_sync_at = 2.0;  // App clock
  std::future<bool> ping_result;
  double next_ping_at = 30.0;
  // Failed runs in a row; automatic runs wait 10 s doubled per failure (up to
  // 10 minutes) after a failure. A save ends the wait (though runs stay 10 s
  // apart), unless the server refused the sign-in; a good ping ends it too.
  // The count itself goes back to 0 only with a good run.
  int failures = 0;
  double retry_at = 0;   // App clock; no automatic run before it
  double failed_at = 0;  // App clock at the end of the last failed run
  // Why the last finished run failed, for the student; both cleared by a good
  // run. A refused sign-in (HTTP 401) sets sign_in_again and keeps in
  // last_error only the server's own words (empty when it gave none); any
  // other failure keeps the client's text as it was built.
  std::string last_error;
  bool sign_in_again = false;
  int run_deadline_s = 120;  // the whole exchange of one run; then it fails
  // A sign-in to another account than the one this data last synced with
  // waits here until the student says whether to add the data to it.
  bool switch_pending = false;
  AuthReply switch_reply;
  std::string switch_from;  // the earlier account's name
};

// The App's one SyncState, made on first use.
SyncState& sync_state(App& app);

void sync_now(App& app, bool notify);
void sync_tick(App& app);
// After a save with records waiting to be sent: the next run at most
// `delay` later, ending the wait after failed runs (see SyncState::failures).
void sync_schedule_soon(SyncState& sync, double now, double delay);
// "Offline, will sync when connected", "Synced" or "Syncing..." (English).
const char* sync_short_status(const SyncState& sync);
bool sync_account_busy(const SyncState& sync);
// Lets go of every pending result without waiting for its thread.
void sync_abandon_threads(SyncState& sync);
// Request threads still running, abandoned ones included.
int sync_workers_running();
SyncRequest sync_make_request(const Store& store, const std::string& server_url, const std::string& token);
// Records changed by the reply plus orphans removed plus notes given their
// cards again (a note the reply left without a live card, as the database
// check mends it); 0 when not ok. The cursor and the dirty set move only
// once everything else is merged. progress(0..1) is called now and then.
int sync_apply_reply(Store& store, const SyncReply& reply, const std::function<void(float)>& progress = {});
// Replies with at least this many changes are merged on a worker, with the
// store handed over as for a backup restore and progress shown.
inline constexpr size_t kSyncMergeOnWorker = 1000;

void account_create(App& app, const std::string& server, const std::string& name, const std::string& invite,
                    const std::string& password);
void account_log_in(App& app, const std::string& server, const std::string& name, const std::string& password);
void account_finish_google(App& app, const std::string& server, const AuthReply& reply, bool login);
void account_apply_result(App& app, const AuthReply& reply);
void account_sign_out(App& app);
// Stores the normalised address; a different address clears the token, so
// one account's token never goes to another server.
void account_set_server_url(App& app, const std::string& typed);
// The student's answer to a pending account switch: add this data folder's
// records to the new account, or stay signed out of it.
void account_answer_switch(App& app, bool merge);
// SHA-256 hex of a fixed tag and the machine id (or "install:" and the
// install id when the machine id is empty).
std::string device_key(const App& app);
