// The account and sync status that the App keeps and the navigation shows.
#pragma once

#include <cstdint>
#include <string>

struct SyncStatus {
  std::string status = "Not synced yet";
  bool running = false;           // a sign-in, sign-up or sync request is under way
  bool last_failed = false;       // the last sync run failed
  int64_t last_success_ms = 0;    // time of the last successful run, 0 for none
  double next_auto_sync = 2.0;    // frame time of the next automatic sync
  double next_server_check = 30.0;
};

// Moves the next automatic sync to now + delay when that is earlier.
void sync_schedule_soon(SyncStatus& sync, double now, double delay);
bool sync_account_busy(const SyncStatus& sync);
// "Offline, will sync when connected", "Synced" or "Syncing..." (English; the
// drawing side translates).
const char* sync_short_status(const SyncStatus& sync);
