// The data folder and its single-instance lock file.
#pragma once

#include <cstdint>
#include <string>

struct LockFile {
  std::string path;     // empty while the lock is not held
  std::string program;  // the name written into the lock file
};

// VIZIVUDADER_DATA_DIR, else $XDG_DATA_HOME/VizivuDader, else
// ~/.local/share/VizivuDader, else the relative folder "VizivuDader-data".
std::string datadir_resolve();

// Takes the lock of the folder unless another program wrote a fresh lock file
// (less than 30 s old); then holder (when given) names that program.
bool lock_acquire(LockFile& lock, const std::string& data_dir, const std::string& program,
                  std::string* holder = nullptr);
void lock_write(LockFile& lock);
void lock_refresh(LockFile& lock);

// lock_acquire with the current time given in whole seconds since 1970.
bool lock_acquire_at(LockFile& lock, const std::string& data_dir, const std::string& program,
                     std::string* holder, int64_t now_s);
