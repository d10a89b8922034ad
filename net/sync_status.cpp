/*
 * Moves the next automatic sync forward and words the sync state for display.
 */
#include "net/sync_status.h"

#include "ui/translate.h"

void sync_schedule_soon(SyncStatus& sync, double now, double delay) {
  // With next_auto_sync at 12 and now 5, delay 2 gives 7; delay 10 changes nothing.
  if (now + delay < sync.next_auto_sync) sync.next_auto_sync = now + delay;
}

bool sync_account_busy(const SyncStatus& sync) { return sync.running; }

std::string sync_short_status(const SyncStatus& sync) {
  if (sync.last_failed) return tr_string("Offline, will sync when connected");
  if (sync.last_success_ms != 0) return tr_string("Synced");
  return tr_string("Syncing...");
}
