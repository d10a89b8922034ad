// The helpers' shared process pieces: stop flag, idle limit, and the pid
// and lock files kept in the data folder without following links.
#include "focus/helpers/helper_proc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/text.h"
#include "core/timeid.h"
#include "focus/helpers/helpers.h"

std::atomic<bool> g_helper_stop{false};

namespace {

// A signal can interrupt any code, so the handler does nothing but set the atomic flag; the
// helper's loop sees it and cleans up.
void on_stop_signal(int) { g_helper_stop.exchange(true); }

bool write_all(int fd, std::string_view text) {
  // One write may take only part of the text, so the rest is offered again until none is left.
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int64_t helper_idle_limit_ms(int64_t fallback) {
  const char* raw = std::getenv("VIZIVUDADER_COMPANION_IDLE_MS");
  if (raw == nullptr || raw[0] == '\0') return fallback;
  std::string_view t = text_trim_view(raw);
  bool negative = !t.empty() && t[0] == '-';
  if (negative || (!t.empty() && t[0] == '+')) t.remove_prefix(1);
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    // Tested before multiplying, so value * 10 + 9 can't overflow; a longer number just stops
    // growing here.
    if (value > INT64_MAX / 100) break;  // far past any useful limit
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  // Text that isn't a number also ends up at 200, not at the fallback: "abc" leaves 0 and "-5000"
  // gives -5000, both raised to 200. "1500ms" gives 1500.
  return value < 200 ? 200 : value;
}

void helper_stop_install() { helper_on_signal(on_stop_signal); }

// The flag is read between short sleeps, so a stop is noticed after about 100 ms, not after the
// whole wait.
void helper_sleep_steps(int steps) {
  for (int i = 0; i < steps; ++i) {
    if (g_helper_stop.load()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Closing the descriptor gives up the flock, so the HelperDir must live as long as the helper
// works.
HelperDir::~HelperDir() {
  if (lock_fd >= 0) ::close(lock_fd);
  if (dir_fd >= 0) ::close(dir_fd);
}

// On failure the descriptors opened so far stay in dir, and its destructor closes them.
bool helper_dir_lock(HelperDir& dir, const std::string& data_dir, const std::string& pid_name) {
  dir.dir_fd = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir.dir_fd < 0) return false;
  std::string lock_name = pid_name + ".lock";
  dir.lock_fd = ::openat(dir.dir_fd, lock_name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (dir.lock_fd < 0) return false;
  struct stat st {};
  if (::fstat(dir.lock_fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // LOCK_NB makes a lock held elsewhere fail at once; only an interrupted call is tried again.
  while (::flock(dir.lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool helper_dir_write(HelperDir& dir, const std::string& name, std::string_view text, unsigned mode) {
  if (dir.dir_fd < 0) return false;
  std::string tmp = name + "." + std::to_string(os_current_pid()) + ".tmp";
  ::unlinkat(dir.dir_fd, tmp.c_str(), 0);  // a leftover of an earlier run of this pid
  // O_EXCL makes sure the text goes into a file created here, not one that already had the name.
  int fd = ::openat(dir.dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd >= 0) ::fchmod(fd, static_cast<mode_t>(mode));  // whatever the umask
  if (fd < 0) return false;
  // Synced before the rename, so the final name doesn't come to stand for text that hasn't reached
  // the disk.
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::renameat(dir.dir_fd, tmp.c_str(), dir.dir_fd, name.c_str()) == 0;
  if (!ok) ::unlinkat(dir.dir_fd, tmp.c_str(), 0);
  return ok;
}

void helper_dir_remove_own_pid(HelperDir& dir, const std::string& name) {
  if (dir.dir_fd < 0) return;
  // O_NONBLOCK keeps the open from hanging if the name belongs to a FIFO.
  int fd = ::openat(dir.dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  char buf[64];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return;
  std::string_view t = text_trim_view(std::string_view(buf, static_cast<size_t>(n)));
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return;
  }
  // A file that names another process is left in place.
  if (value == os_current_pid()) ::unlinkat(dir.dir_fd, name.c_str(), 0);
}
