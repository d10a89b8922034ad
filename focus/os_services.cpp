// The Linux side of the system layer: /proc for the process list, posix_spawn
// with argument vectors (never a shell line), pidfds so that a kill reaches
// only the process that was meant, gsettings for Do Not Disturb.
#include "focus/os_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/text.h"

extern char** environ;

namespace {

constexpr size_t kCaptureLimit = 16777215;  // held bytes past which reading stops
constexpr size_t kCapturePiece = 8192;

std::string read_small_file(const std::string& path, size_t limit) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string read_link(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

struct ProcStat {
  char state = 0;
  uint64_t start_time = 0;  // clock ticks after boot
};

// /proc/<pid>/stat: the name in parentheses may hold anything, so the fields
// are counted from the last ')'; the state is field 3, the start time 22.
bool read_proc_stat(int32_t pid, ProcStat& out) {
  const std::string text = read_small_file("/proc/" + std::to_string(pid) + "/stat", 4096);
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  const char* p = text.c_str() + close + 1;
  int field = 2;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    ++field;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (field == 3) out.state = *p;
    if (field == 22) {
      out.start_time = std::strtoull(p, nullptr, 10);
      return out.state != 0;
    }
    p = end;
  }
  return false;
}

void reap_if_child(int32_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
  }
}

int pidfd_open(int32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfd_signal(int fd, int sig) { return ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0; }

// Waits up to ms for the process behind fd to end (a zombie has ended).
bool pidfd_ended(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// The child gets default signal handling and an empty mask whatever this
// process ignores or blocks, and no descriptor past the standard three.
struct Spawn {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  Spawn(short extra_flags) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
  }
  ~Spawn() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  void null_fd(int fd, int flags) { posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", flags, 0); }
  // 0 on failure.
  pid_t run(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return 0;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) return 0;
    return pid;
  }
};

int32_t wait_status(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

}  // namespace

std::string os_process_name(const std::string& image) {
  const size_t cut = image.find_last_of("\\/");
  std::string name = text_lower(text_trim(cut == std::string::npos ? image : image.substr(cut + 1)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

std::string os_run_capture(const std::vector<std::string>& args, int32_t* status) {
  if (status) *status = -1;
  std::string out;
  if (args.empty()) return out;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return out;
  pid_t pid = 0;
  {
    Spawn spawn(0);
    spawn.null_fd(0, O_RDONLY);
    posix_spawn_file_actions_adddup2(&spawn.actions, fds[1], 1);
    spawn.null_fd(2, O_WRONLY);
    pid = spawn.run(args);
  }
  ::close(fds[1]);
  if (pid == 0) {
    ::close(fds[0]);
    return out;
  }
  char buf[kCapturePiece];
  bool cut = false;
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() > kCaptureLimit) {
      cut = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // Not yet reaped, so the pid is still this child's.
  if (cut) ::kill(pid, SIGKILL);
  const int32_t st = wait_status(pid);
  if (status) *status = st;
  return out;
}

int32_t os_current_pid() { return static_cast<int32_t>(::getpid()); }

std::vector<ProcessEntry> os_list_processes() {
  std::vector<ProcessEntry> list;
  DIR* dir = ::opendir("/proc");
  if (!dir) return list;
  const uid_t me = ::getuid();
  const int32_t own = os_current_pid();
  while (const dirent* e = ::readdir(dir)) {
    const char* s = e->d_name;
    if (*s < '1' || *s > '9' || std::strspn(s, "0123456789") != std::strlen(s) || std::strlen(s) > 9) continue;
    const int32_t pid = static_cast<int32_t>(std::atoi(s));
    if (pid <= 0 || pid == own) continue;
    const std::string base = std::string("/proc/") + s;
    struct stat info;
    if (::stat(base.c_str(), &info) != 0 || info.st_uid != me) continue;
    // comm is cut at 15 bytes: argv[0] names the program in full.
    std::string argv0 = read_small_file(base + "/cmdline", 4096);
    argv0.resize(std::strlen(argv0.c_str()));
    std::string shown = argv0;
    if (shown.empty()) {
      shown = read_small_file(base + "/comm", 64);
      while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    }
    if (shown.empty()) continue;  // ended meanwhile
    ProcStat st;
    if (!read_proc_stat(pid, st)) continue;
    ProcessEntry entry;
    entry.pid = pid;
    entry.start_time = st.start_time;
    entry.name = os_process_name(shown);
    entry.image = read_link(base + "/exe");
    if (entry.image.empty()) entry.image = shown;
    list.push_back(std::move(entry));
  }
  ::closedir(dir);
  return list;
}

bool os_process_alive(int32_t pid) {
  if (pid <= 0) return false;
  // A child of ours that ended is reaped here, or it would stay a zombie.
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == pid) return false;
  // A process of another user (EPERM) still runs.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  ProcStat st;
  if (read_proc_stat(pid, st) && (st.state == 'Z' || st.state == 'X')) return false;
  return true;
}

bool os_kill_process(int32_t pid, int32_t wait_ms) {
  if (pid <= 0 || pid == os_current_pid()) return false;
  ProcStat st;
  if (!read_proc_stat(pid, st)) return !os_process_alive(pid);
  return os_kill_process_started(pid, st.start_time, wait_ms);
}

bool os_kill_process_started(int32_t pid, uint64_t start_time, int32_t wait_ms) {
  if (pid <= 0 || pid == os_current_pid()) return false;
  const int fd = pidfd_open(pid);
  if (fd < 0) {
    // ESRCH: gone. Without a pidfd nothing is sent, since the pid could
    // name another process by the time a signal arrived.
    return errno == ESRCH || !os_process_alive(pid);
  }
  // The pidfd holds on to whatever process has the pid now; it is the one
  // meant only when it started at the same time.
  ProcStat st;
  if (!read_proc_stat(pid, st) || st.start_time != start_time) {
    ::close(fd);
    return true;
  }
  auto ended = [&](int ms) {
    const bool gone = pidfd_ended(fd, ms);
    if (gone) reap_if_child(pid);
    return gone;
  };
  auto send = [&](int sig) { return pidfd_signal(fd, sig) || errno == ESRCH; };
  bool gone = ended(0);
  if (!gone && send(SIGTERM)) {
    // The whole wait, to the microsecond: whole milliseconds on both ends
    // could come up to one short.
    using namespace std::chrono;
    const steady_clock::time_point until = steady_clock::now() + milliseconds(wait_ms > 0 ? wait_ms : 0);
    for (int64_t left = duration_cast<microseconds>(until - steady_clock::now()).count(); !gone && left > 0;
         left = duration_cast<microseconds>(until - steady_clock::now()).count())
      gone = ended(static_cast<int>(std::min<int64_t>((left + 999) / 1000, 100)));
    // The forced end lands a moment later; a process stuck in the kernel
    // may take longer, and then counts as still running.
    if (!gone) gone = ended(0) || (send(SIGKILL) && ended(1000));
  }
  ::close(fd);
  return gone;
}

std::string os_program_path() { return read_link("/proc/self/exe"); }

int32_t os_start_process(const std::vector<std::string>& args) {
  Spawn spawn(0);
  return static_cast<int32_t>(spawn.run(args));
}

int32_t os_start_detached(const std::vector<std::string>& args, const std::string&) {
  Spawn spawn(POSIX_SPAWN_SETSID);
  spawn.null_fd(0, O_RDONLY);
  spawn.null_fd(1, O_WRONLY);
  spawn.null_fd(2, O_WRONLY);
  return static_cast<int32_t>(spawn.run(args));
}

void helper_on_signal(void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

// ---- Do Not Disturb: GNOME's notification banners --------------------------

namespace {

constexpr const char* kBannersSchema = "org.gnome.desktop.notifications";
constexpr const char* kBannersKey = "show-banners";
constexpr const char* kSavedKey = "gnome_show_banners";

// The banners setting: 1 shown, 0 hidden, -1 unknown (no gsettings, no schema).
int banners_get() {
  int32_t status = -1;
  const std::string out = text_trim(os_run_capture({"gsettings", "get", kBannersSchema, kBannersKey}, &status));
  if (status != 0) return -1;
  if (out == "true") return 1;
  if (out == "false") return 0;
  return -1;
}

bool banners_set(bool shown) {
  int32_t status = -1;
  os_run_capture({"gsettings", "set", kBannersSchema, kBannersKey, shown ? "true" : "false"}, &status);
  return status == 0;
}

}  // namespace

DndControl::~DndControl() { dnd_disable(*this); }

bool dnd_enable(DndControl& dnd, std::string* how) {
  if (!dnd.on) {
    const int earlier = banners_get();
    // Without a session bus gsettings writes to memory only and says
    // nothing: the setting counts as switched once it reads back as off.
    if (earlier >= 0 && banners_set(false) && banners_get() == 0) {
      dnd.on = true;
      dnd.saved = json{{kSavedKey, earlier == 1}};
      dnd.how = "Notification banners are off until focus ends.";
    } else {
      if (earlier == 1) banners_set(true);
      dnd.saved = nullptr;
      if (how) *how = dnd_help_text();
      return false;
    }
  }
  if (how) *how = dnd.how;
  return true;
}

void dnd_disable(DndControl& dnd) {
  if (!dnd.on) return;
  dnd_restore_saved(dnd.saved);
  dnd.on = false;
  dnd.saved = nullptr;
}

std::string dnd_help_text() {
  return "This desktop doesn't let other programs switch Do Not Disturb on. Turn it on yourself in your desktop's "
         "notification settings.";
}

void dnd_restore_saved(const json& saved) {
  const json* shown = json_find_member(saved, kSavedKey);
  if (shown && shown->is_boolean()) banners_set(shown->get<bool>());
}
