// The backup restore, without a window: whichever thread holds the store.
#pragma once

#include <functional>
#include <string>

#include "core/store.h"

struct BackupRestoreResult {
  bool ok = false;
  int restored = 0;     // records added or updated
  std::string message;  // for the student
};

// The message for a file a restore won't read (no regular file, over 1 GB,
// more than the free memory allows); empty when it may go ahead.
std::string backup_restore_refusal(const std::string& path);
// Merges the backup file into the store: newer versions win, and the orphan
// sweep runs only when it deletes nothing that was live before. A file that
// is refused or isn't a backup changes nothing. progress gets 0 to 1.
// threads reads the file (0: all processors but one, left to the window).
BackupRestoreResult backup_restore_into(Store& store, const std::string& path, int new_per_day,
                                        const std::function<void(float)>& progress, unsigned threads = 0);
