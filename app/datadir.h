// The data folder and its single-instance lock; main thread.
#pragma once

#include <cstdint>
#include <string>

// The lock of one data folder. While held, the lock file stays open with an
// exclusive operating-system lock on it (the kernel drops that lock when the
// process ends, however it ends); its JSON content only names the holder.
struct LockFile {
  std::string path;     // empty while the lock is not held
  std::string program;  // the name written into the lock file
  int fd = -1;          // the open lock file while held

  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();  // closes the file (and so drops the lock) but leaves it in place
};

// VIZIVUDADER_DATA_DIR, else $XDG_DATA_HOME/VizivuDader, else
// ~/.local/share/VizivuDader, else the relative folder "VizivuDader-data".
std::string datadir_resolve();
// Makes the data folder owner-only: the folder, the files the program makes
// in it and its folders there (with all they hold; one that is owner-only
// already is not looked into) lose every right of group and others. What
// else the folder holds, what links in it lead to, a file of another owner or
// with a name elsewhere too (a hard link) are left alone, and so is a data
// folder with the sticky bit (/tmp) itself; errors are ignored.
void datadir_make_private(const std::string& dir);

// Takes the lock of the folder unless another process holds it; then holder
// (when given) names that program (one line cut at 80 bytes, without
// control characters). Where the file system has no locks, a lock
// file written less than 30 s ago counts as held instead.
bool lock_acquire(LockFile& lock, const std::string& data_dir, const std::string& program,
                  std::string* holder = nullptr);
// Rewrites the held lock file in place (never replaced: the lock is on it).
void lock_write(LockFile& lock);
void lock_refresh(LockFile& lock);
// Removes the lock file and drops the lock; nothing when not held.
void lock_release(LockFile& lock);

// lock_acquire with the current time given in whole seconds since 1970.
bool lock_acquire_at(LockFile& lock, const std::string& data_dir, const std::string& program,
                     std::string* holder, int64_t now_s);
// The rule without operating-system locks: whether a lock file with this
// content was written less than 30 s before now_s; holder gets its name.
bool lock_text_fresh(const std::string& text, int64_t now_s, std::string* holder);
