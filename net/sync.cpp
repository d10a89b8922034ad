#include "net/sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app.h"
#include "core/store_saver.h"
#include "cards/db_check.h"
#include "cards/preload.h"
#include "cards/upkeep.h"
#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"
#include "net/worker.h"

namespace {

constexpr double kRetryFirst = 10.0;  // doubled per failure in a row
constexpr double kRetryMax = 600.0;

void note_failed_run(SyncState& sync, double now, const SyncReply& reply) {
  sync.offline = true;
  ++sync.failures;
  double wait = kRetryMax;
  if (sync.failures < 10) wait = std::min(kRetryFirst * static_cast<double>(1 << sync.failures), kRetryMax);
  sync.retry_at = now + wait;
  sync.failed_at = now;
  sync.sign_in_again = reply.status == 401;
  sync.last_error = reply.error;
  if (sync.sign_in_again) {
    // The client's own words for a 401 without a text of the server's.
    HttpResult bare;
    bare.status = 401;
    if (sync.last_error == server_error_text(bare)) sync.last_error.clear();
  }
}

// This data folder now goes with the signed-in account.
void remember_data_account(Settings& settings) {
  settings.data_account_server = settings.server_url;
  settings.data_account_name = settings.account_name;
}

// After a good reply has been merged.
void finish_good_run(App& app, SyncState& sync, bool reset) {
  const double now = app.app_time;
  sync.last_sync_ms = time_now_ms();
  sync.offline = false;
  sync.failures = 0;
  sync.retry_at = 0;
  sync.last_error.clear();
  sync.sign_in_again = false;
  if (reset) {
    sync.next_sync_at = std::min(sync.next_sync_at, now + 1.0);
  } else if (!app.store.dirty.empty()) {
    sync.next_sync_at = std::min(sync.next_sync_at, now + 2.0);
  }
  // Installs signed in before the account was remembered.
  if (app.settings.data_account_server.empty()) {
    remember_data_account(app.settings);
    app_save_settings(app);
  }
}

// A reply too large to merge within a frame: the store goes to a worker, as
// for a backup restore, and the window shows the progress meanwhile.
void merge_on_worker(App& app, SyncReply&& reply) {
  app.data_syncing = true;
  auto shared = std::make_shared<SyncReply>(std::move(reply));
  app_run_store_work(app, [&store = app.store, shared](std::atomic<float>& progress) {
    auto done = std::make_unique<AppDataLoad>();
    try {
      sync_apply_reply(store, *shared, [&progress](float f) { progress.store(f, std::memory_order_relaxed); });
      // The saver's start, so that the window's thread never walks the store.
      done->saver_snapshot = store_saver_snapshot(store);
      // The Cards badge's queue index, built here too, not on the window's
      // thread after the merge.
      auto preload = std::make_shared<CardsPreload>(cards_preload(store, sched_clock_now()));
      done->adopt_caches = [preload](Store& s) { cards_preload_adopt(s, std::move(*preload)); };
      done->ok = true;
    } catch (const std::exception&) {
      // Out of memory part way: what was merged stays, the rest comes again.
      done->ok = false;
    }
    done->finish = [reset = shared->reset](App& app, AppDataLoad& result) {
      app.data_syncing = false;
      SyncState& sync = sync_state(app);
      if (!result.ok) {
        SyncReply failed;
        failed.error = "There wasn't enough memory to merge the server's changes; they come again with the next sync.";
        note_failed_run(sync, app.app_time, failed);
        return;
      }
      store_saver_adopt(app.saver, std::move(result.saver_snapshot), app.store);
      if (result.adopt_caches) result.adopt_caches(app.store);
      finish_good_run(app, sync, reset);
    };
    return done;
  });
}

void take_sync_result(App& app, SyncState& sync) {
  SyncReply reply = sync.sync_result.get();
  sync.running = false;
  if (!reply.ok) {
    note_failed_run(sync, app.app_time, reply);
    return;
  }
  if (reply.changes.size() >= kSyncMergeOnWorker && !app.data_loading) {
    merge_on_worker(app, std::move(reply));
    return;
  }
  sync_apply_reply(app.store, reply);
  finish_good_run(app, sync, reply.reset);
}

// A sign-in starts the data over with the account: everything goes up and
// everything comes down. A run still in flight would put back an old cursor
// and clear what it sent from the dirty set, so its reply is dropped.
void restart_data_for_account(App& app, SyncState& sync) {
  if (sync.running) {
    sync.sync_result = {};
    sync.running = false;
  }
  app.store.sync_cursor = 0;
  store_mark_all_dirty(app.store);
}

// What every sign-in does first: the address it goes to, the data started
// over with the account, no earlier error.
void prepare_sign_in(App& app, SyncState& sync, const std::string& server, bool login) {
  account_set_server_url(app, server);
  restart_data_for_account(app, sync);
  sync.account_error.clear();
  sync.auth_is_login = login;
}

// Whether an account request may start: one at a time, and none while the
// student is asked about another account.
bool account_request_pending(const SyncState& sync) { return sync.auth_result.valid() || sync.switch_pending; }

void sign_in(App& app, const AuthReply& reply, bool login) {
  Settings& settings = app.settings;
  settings.token = reply.token;
  settings.account_name = reply.name;
  settings.welcome_done = true;
  remember_data_account(settings);
  app_save_settings(app);
  SyncState& sync = sync_state(app);
  sync.sign_in_again = false;
  sync.last_error.clear();
  app_show_toast(app.toasts, (login ? "Welcome back, " : "Welcome, ") + reply.name, false, app.app_time);
  sync_now(app, false);
}

}  // namespace

SyncState& sync_state(App& app) {
  if (!app.sync) app.sync = std::make_shared<SyncState>();
  return *app.sync;
}

void sync_now(App& app, bool notify) {
  SyncState& sync = sync_state(app);
  if (sync.running) return;
  if (!settings_is_connected(app.settings)) {
    if (notify) app_show_toast(app.toasts, "Add your server address and token in Settings first.", true, app.app_time);
    return;
  }
  SyncRequest request = sync_make_request(app.store, app.settings.server_url, app.settings.token);
  request.deadline_s = sync.run_deadline_s;
  sync.running = true;
  sync.offline = false;
  sync.sync_result = net_start_worker<SyncReply>([request = std::move(request)] { return server_sync(request); });
  if (notify) app_show_toast(app.toasts, "Syncing...", false, app.app_time);
}

void sync_tick(App& app) {
  SyncState& sync = sync_state(app);
  if (app.data_loading) return;  // the store is a worker's
  const double now = app.app_time;
  if (net_is_ready(sync.sync_result)) take_sync_result(app, sync);
  if (net_is_ready(sync.signout_result)) sync.signout_result.get();
  if (net_is_ready(sync.auth_result)) {
    const AuthReply reply = sync.auth_result.get();
    account_apply_result(app, reply);
  }
  if (!sync.running && now >= sync.next_sync_at && now >= sync.retry_at) {
    sync.next_sync_at = now + 10.0;
    sync_now(app, false);
  }
  // The server answers with this token again: no more waiting after failed runs.
  if (net_is_ready(sync.ping_result) && sync.ping_result.get() && sync.retry_at > now) {
    sync.retry_at = 0;
    sync.next_sync_at = std::min(sync.next_sync_at, now);
  }
  if (!sync.ping_result.valid() && !sync.running && now >= sync.next_ping_at && settings_is_connected(app.settings)) {
    sync.next_ping_at = now + 120.0;
    sync.ping_result = net_start_worker<bool>(
        [url = app.settings.server_url, token = app.settings.token] { return server_ping(url, token); });
  }
}

void sync_schedule_soon(SyncState& sync, double now, double delay) {
  // The student's edit ends the wait after failed runs, though runs stay the
  // first wait apart; a refused sign-in is not mended by trying again.
  if (sync.failures > 0 && !sync.sign_in_again) {
    sync.retry_at = std::min(sync.retry_at, sync.failed_at + kRetryFirst);
  }
  const double at = std::max(now + delay, sync.retry_at);
  sync.next_sync_at = std::min(sync.next_sync_at, at);
}

const char* sync_short_status(const SyncState& sync) {
  if (sync.offline) return "Offline, will sync when connected";
  if (sync.last_sync_ms != 0) return "Synced";
  return "Syncing...";
}

bool sync_account_busy(const SyncState& sync) { return sync.running || sync.auth_result.valid(); }

int sync_workers_running() { return net_workers_running(); }

namespace {
std::atomic<int> g_workers_running{0};
}  // namespace

int net_workers_running() { return g_workers_running.load(); }
void net_worker_count(int delta) { g_workers_running.fetch_add(delta); }

void sync_abandon_threads(SyncState& sync) {
  sync.sync_result = {};
  sync.auth_result = {};
  sync.signout_result = {};
  sync.ping_result = {};
  sync.running = false;
}

SyncRequest sync_make_request(const Store& store, const std::string& server_url, const std::string& token) {
  SyncRequest request;
  request.server_url = server_url;
  request.token = token;
  request.cursor = store.sync_cursor;
  request.changes = store_dirty_changes(store);
  return request;
}

int sync_apply_reply(Store& store, const SyncReply& reply, const std::function<void(float)>& progress) {
  if (!reply.ok) return 0;
  const std::vector<std::string>& names = store_collection_names();
  const size_t total = reply.changes.size();
  int count = 0;
  // The notes whose card or note record the reply changed, and the deck of
  // each live card it deleted: an edit on one device after a delete on the
  // other brings a note back without its cards.
  std::vector<std::string> touched_notes;
  std::map<std::string, std::string, std::less<>> card_decks;
  for (size_t i = 0; i < total; ++i) {
    const StoreChange& change = reply.changes[i];
    if (progress && i % 1024 == 0) progress(0.9f * static_cast<float>(i) / static_cast<float>(total));
    if (std::find(names.begin(), names.end(), change.collection) == names.end()) continue;
    std::string note_id, deck_id;
    if (change.collection == "cards") {
      if (const json* card = store_get(store, "cards", json_get_string(change.record, "id"))) {
        note_id = json_get_string(*card, "note_id");
        deck_id = json_get_string(*card, "deck_id");
      }
    } else if (change.collection == "cardnotes") {
      note_id = json_get_string(change.record, "id");
    }
    if (!store_apply_remote(store, change.collection, change.record)) continue;
    ++count;
    if (note_id.empty()) continue;
    touched_notes.push_back(note_id);
    if (!deck_id.empty() && !store_get(store, "cards", json_get_string(change.record, "id"))) {
      card_decks.emplace(note_id, deck_id);
    }
  }
  // Both pass over the whole store (about 100 ms for a heavy student): only
  // after a reply that changed something.
  if (count > 0) {
    count += records_sweep_orphans(store);
    records_upkeep(store, 20);
    count += deck_check_remake_missing_cards(store, touched_notes, card_decks, day_today());
  }
  // Last, so that a merge that stops part way leaves them for the next run.
  store_clear_sent(store, reply.sent);
  store.sync_cursor = reply.cursor;
  if (reply.reset) store_mark_all_dirty(store);
  store.changed = true;
  if (progress) progress(1.0f);
  return count;
}

void account_set_server_url(App& app, const std::string& typed) {
  const std::string url = server_normalize_url(typed);
  if (url == app.settings.server_url) return;
  app.settings.server_url = url;
  app.settings.token.clear();
  app.settings.account_name.clear();
  app_save_settings(app);
}

void account_create(App& app, const std::string& server, const std::string& name, const std::string& invite,
                    const std::string& password) {
  SyncState& sync = sync_state(app);
  if (account_request_pending(sync)) return;
  prepare_sign_in(app, sync, server, false);
  sync.auth_result = net_start_worker<AuthReply>([url = app.settings.server_url, name = text_trim(name),
                                              invite = text_trim(invite), password, device = device_key(app)] {
    return server_register(url, name, invite, password, true, device);
  });
}

void account_log_in(App& app, const std::string& server, const std::string& name, const std::string& password) {
  SyncState& sync = sync_state(app);
  if (account_request_pending(sync)) return;
  prepare_sign_in(app, sync, server, true);
  sync.auth_result = net_start_worker<AuthReply>([url = app.settings.server_url, name = text_trim(name), password] {
    return server_login(url, name, password);
  });
}

void account_finish_google(App& app, const std::string& server, const AuthReply& reply, bool login) {
  prepare_sign_in(app, sync_state(app), server, login);
  account_apply_result(app, reply);
}

void account_apply_result(App& app, const AuthReply& reply) {
  SyncState& sync = sync_state(app);
  if (!reply.ok) {
    sync.account_error = reply.error;
    return;
  }
  const Settings& settings = app.settings;
  const bool other_account = !settings.data_account_server.empty() &&
                             (settings.data_account_server != settings.server_url ||
                              settings.data_account_name != reply.name);
  if (other_account) {
    sync.switch_pending = true;
    sync.switch_reply = reply;
    sync.switch_from =
        settings.data_account_name.empty() ? settings.data_account_server : settings.data_account_name;
    return;
  }
  sign_in(app, reply, sync.auth_is_login);
}

void account_answer_switch(App& app, bool merge) {
  SyncState& sync = sync_state(app);
  if (!sync.switch_pending) return;
  const AuthReply reply = std::move(sync.switch_reply);
  sync.switch_pending = false;
  sync.switch_reply = AuthReply{};
  sync.switch_from.clear();
  if (!merge) {
    app_show_toast(app.toasts, "Not signed in. Your data stays on this device.", false, app.app_time);
    return;
  }
  restart_data_for_account(app, sync);
  sign_in(app, reply, sync.auth_is_login);
}

void account_sign_out(App& app) {
  SyncState& sync = sync_state(app);
  Settings& settings = app.settings;
  if (!sync.signout_result.valid() && settings_is_connected(settings)) {
    sync.signout_result = net_start_worker<bool>(
        [url = settings.server_url, token = settings.token] { return server_logout(url, token); });
  }
  settings.token.clear();
  settings.account_name.clear();
  settings.welcome_done = false;
  app_save_settings(app);
}

std::string device_key(const App& app) {
  static constexpr char kTag[] = "vizivudader-device:";
  static_assert(sizeof kTag - 1 == 19);
  const std::string& machine = app.platform.machine_id;
  return sha256_hex(std::string(kTag) + (machine.empty() ? "install:" + app.settings.device_id : machine));
}
