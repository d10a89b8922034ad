// pdftotext run on a private copy of the bytes: spawned by name through PATH
// with an argument vector, its output read through a pipe under a size cap
// and a deadline, the copy removed whatever happens.
#include "docs/pdftext.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/text.h"

extern char** environ;

namespace {

constexpr size_t kPdftextOutputCap = size_t{256} << 20;
constexpr auto kPdftextDeadline = std::chrono::seconds(60);
// A few kilobytes of a PDF can make pdftotext build gigabytes of text; its
// address space is held to this.
constexpr rlim_t kPdftextMemoryCap = rlim_t{1} << 30;

using PdftextClock = std::chrono::steady_clock;

bool pdftext_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A new empty file of mode 0600 in the system's temporary folder, its path in
// `path`; -1 when none could be made.
int pdftext_temp_file(std::string& path) {
  const char* dir = std::getenv("TMPDIR");
  path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  path += "/vd-pdftext-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  return fd;
}

// Starts pdftotext on the file with its output on `out_fd`; 0 when it could
// not be started.
pid_t pdftext_spawn(const std::string& path, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child starts with every signal at its default and none blocked,
  // whatever this process set for itself.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string a0 = "pdftotext", a1 = "-layout", a2 = "-enc", a3 = "UTF-8", a4 = path, a5 = "-";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftotext", &actions, &attr, argv, environ) != 0) pid = 0;
  if (pid > 0) {
    const rlimit cap{kPdftextMemoryCap, kPdftextMemoryCap};
    ::prlimit(pid, RLIMIT_AS, &cap, nullptr);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int pdftext_ms_left(PdftextClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PdftextClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// Reads the pipe to its end; false on a read error, past the cap or the deadline.
bool pdftext_read_pipe(int fd, std::string& out, PdftextClock::time_point deadline) {
  char buf[65536];
  for (;;) {
    if (PdftextClock::now() >= deadline) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, pdftext_ms_left(deadline));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<size_t>(n) > kPdftextOutputCap) return false;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Waits for the child until the deadline, then kills it; its exit status, or
// -1 when it didn't exit by itself with a status.
int pdftext_wait(pid_t pid, PdftextClock::time_point deadline, bool kill_now) {
  int status = 0;
  if (!kill_now) {
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (r < 0 && errno != EINTR) return -1;
      if (PdftextClock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

bool pdftext_is_blank(std::string_view s) {
  for (const char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

}  // namespace

bool pdftext_read_with_tool(std::string_view pdf, std::string& out) {
  out.clear();
  std::string path;
  const int file = pdftext_temp_file(path);
  if (file < 0) return false;
  const bool written = pdftext_write_all(file, pdf);
  ::close(file);
  int fds[2] = {-1, -1};
  pid_t pid = 0;
  if (written && ::pipe2(fds, O_CLOEXEC) == 0) {
    pid = pdftext_spawn(path, fds[1]);
    ::close(fds[1]);
  }
  int status = -1;
  std::string text;
  if (pid > 0) {
    const auto deadline = PdftextClock::now() + kPdftextDeadline;
    const bool complete = pdftext_read_pipe(fds[0], text, deadline);
    status = pdftext_wait(pid, deadline, !complete);
  }
  if (fds[0] >= 0) ::close(fds[0]);
  ::unlink(path.c_str());
  if (status != 0 || pdftext_is_blank(text)) return false;
  out = utf8_sanitize(text);
  return true;
}

ExtractedText pdftext_extracted(std::string_view tool_text) {
  ExtractedText out;
  out.kind = "PDF";
  size_t at = 0;
  while (at <= tool_text.size()) {
    const size_t end = std::min(tool_text.find('\f', at), tool_text.size());
    ++out.pages;
    const std::string page = text_trim(tool_text.substr(at, end - at));
    if (!page.empty()) {
      if (!out.text.empty()) out.text += "\n\n";
      out.text += page;
    }
    at = end + 1;
  }
  // pdftotext ends the last page with a form feed too.
  if (!tool_text.empty() && tool_text.back() == '\f') --out.pages;
  out.text = utf8_sanitize(out.text);
  return out;
}
