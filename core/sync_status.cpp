/*
 * Brings the next automatic sync forward, never back, and words the sync state, where a failure
 * hides an earlier success.
 */
#include "core/sync_status.h"

void sync_schedule_soon(SyncStatus& sync, double now, double delay) {
  if (now + delay < sync.next_auto_sync) sync.next_auto_sync = now + delay;
}

bool sync_account_busy(const SyncStatus& sync) { return sync.running; }

const char* sync_short_status(const SyncStatus& sync) {
  if (sync.last_failed) return "Offline, will sync when connected";
  if (sync.last_success_ms != 0) return "Synced";
  return "Syncing...";
}
