// What the two helper processes share inside this library: the file names,
// the pid check, the stop flag, the idle limit and the pid file kept
// without following links. Any thread, except where noted.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kCompanionPidFile = "companion.pid";
inline constexpr const char* kSiteGuardPidFile = "siteguard.pid";
inline constexpr const char* kCompanionStatusFile = "companion.json";
inline constexpr const char* kPermitsFile = "focus_permits.json";
inline constexpr int64_t kHelperLifetimeMs = 57600000;  // 16 hours
inline constexpr int64_t kHelperSettingsGraceMs = 10000;

// /proc/<pid>/cmdline is this program with `flag` and the data folder at
// `dir_index`.
bool helper_cmdline_matches(int32_t pid, std::string_view flag, size_t dir_index, const std::string& data_dir);
// pid > 0, not this process, alive, and helper_cmdline_matches.
bool helper_pid_counts(int32_t pid, std::string_view flag, size_t dir_index, const std::string& data_dir);

// VIZIVUDADER_COMPANION_IDLE_MS when set and not empty (at least 200), else
// `fallback`.
int64_t helper_idle_limit_ms(int64_t fallback);

// Set by SIGINT/SIGTERM once helper_stop_install ran.
extern std::atomic<bool> g_helper_stop;
void helper_stop_install();
// Sleeps `steps` times 100 ms, looking at the stop flag before each.
void helper_sleep_steps(int steps);

// The data folder opened for a helper's own files (O_NOFOLLOW at every
// step that touches a name in it). Owned by the helper's main thread.
struct HelperDir {
  int dir_fd = -1;
  int lock_fd = -1;
  HelperDir() = default;
  HelperDir(const HelperDir&) = delete;
  HelperDir& operator=(const HelperDir&) = delete;
  ~HelperDir();
};
// Opens the folder and takes the lock on "<pid_name>.lock" (0644, opened
// read-only, so one left by a guard with raised rights still serves);
// false when the folder can't be opened or another helper holds the lock.
bool helper_dir_lock(HelperDir& dir, const std::string& data_dir, const std::string& pid_name);
// Writes `text` to `name` in the folder through a fresh temporary and a
// rename. Pid files are 0644: a site guard with raised rights leaves them
// readable to the student's own programs.
bool helper_dir_write(HelperDir& dir, const std::string& name, std::string_view text, unsigned mode = 0600);
// Removes `name` when it holds this process's id.
void helper_dir_remove_own_pid(HelperDir& dir, const std::string& name);
