#include "app/datadir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"

namespace {

const char* env_nonempty(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

constexpr int64_t kFreshSeconds = 30;

// The holder's name as the lock file gives it, fit for one line of a
// message and the error output: control characters as blanks, at most 80
// bytes, "Vardel Dedur" when that leaves nothing.
std::string holder_from(const json& doc) {
  std::string name = json_get_string(doc, "program");
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  name = text_one_line(text_trim(name), 80);
  return name.empty() ? std::string("Vardel Dedur") : name;
}

std::string holder_name(const std::string& text) { return holder_from(json_parse_safe(text, 200)); }

std::string read_fd(int fd) {
  std::string text;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > (1u << 20)) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

enum class OsLock { taken, held_elsewhere, unsupported };

// Opens the lock file and locks it. A holder that releases removes the file,
// so a lock won on a file no longer at the path is worth nothing: try again.
OsLock os_lock(const std::string& path, int& fd_out) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return OsLock::unsupported;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK || err == EINTR) {
        fd_out = fd;
        return OsLock::held_elsewhere;
      }
      fd_out = fd;
      return OsLock::unsupported;
    }
    struct stat mine, named;
    if (::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      fd_out = fd;
      return OsLock::taken;
    }
    ::close(fd);
  }
  return OsLock::unsupported;
}

// What the program makes at the top of the data folder: its folders, with
// everything in them, and the files whose names begin so (the data file,
// the settings and the lock, their temporary files and kept copies). The
// folder may be one the student chose, holding files of their own.
constexpr std::string_view kOwnFolders[] = {"backups", "exports", "reader"};
constexpr std::string_view kOwnFiles[] = {"data.json", "settings.json", "vizivudader.lock"};
constexpr int kMaxDepth = 8;  // "reader/versions/<id>" is the deepest

bool own_top_entry(std::string_view name, bool folder) {
  if (folder) return std::find(std::begin(kOwnFolders), std::end(kOwnFolders), name) != std::end(kOwnFolders);
  return std::any_of(std::begin(kOwnFiles), std::end(kOwnFiles),
                     [&](std::string_view own) { return name.starts_with(own); });
}

// Takes group and other rights from what the fd names, when it has any and
// is ours.
void strip_shared_rights(int fd, const struct stat& st) {
  if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 07700);
}

// The folder open at dir_fd and what it holds (at the top, only what the
// program makes there). A folder below that is its owner's only already was
// made so by the program, or tightened after all it holds: it is not looked
// into. Links are never followed; a file of another owner or with a name
// elsewhere too (a hard link) is left as it is.
void make_private(int dir_fd, int depth) {
  const int list_fd = ::dup(dir_fd);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return;
  }
  struct stat st {};
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (depth == 0 && !own_top_entry(name, S_ISDIR(st.st_mode))) continue;
    if ((st.st_mode & 077) == 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (st.st_nlink != 1) continue;
      const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened {};
      // The same file as looked at, not one put there since.
      if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == st.st_ino &&
          opened.st_dev == st.st_dev)
        strip_shared_rights(fd, opened);
      ::close(fd);
    } else if (S_ISDIR(st.st_mode) && depth < kMaxDepth) {
      const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      make_private(fd, depth + 1);
      ::close(fd);
    }
  }
  ::closedir(dir);
  // Last, so that a start stopped on the way looks into it again. A data
  // folder with the sticky bit (/tmp) is shared by design: only what the
  // program keeps there is made its own.
  if (::fstat(dir_fd, &st) == 0 && !(depth == 0 && (st.st_mode & S_ISVTX))) strip_shared_rights(dir_fd, st);
}

}  // namespace

void datadir_make_private(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  make_private(fd, 0);
  ::close(fd);
}

LockFile::~LockFile() {
  if (fd >= 0) ::close(fd);
}

std::string datadir_resolve() {
  if (const char* dir = env_nonempty("VIZIVUDADER_DATA_DIR")) return dir;
  if (const char* xdg = env_nonempty("XDG_DATA_HOME")) return file_join(xdg, "VizivuDader");
  if (const char* home = env_nonempty("HOME")) return file_join(home, ".local/share/VizivuDader");
  return "VizivuDader-data";
}

bool lock_text_fresh(const std::string& text, int64_t now_s, std::string* holder) {
  json doc = json_parse_safe(text, 200);
  int64_t at = 0;
  if (doc.is_object()) {
    auto it = doc.find("at");
    if (it != doc.end() && it->is_number_integer()) at = json_get_int64(doc, "at", 0);
  }
  if (at <= now_s - kFreshSeconds) return false;  // now - at >= 30, without overflow
  if (holder) *holder = holder_from(doc);
  return true;
}

bool lock_acquire_at(LockFile& lock, const std::string& data_dir, const std::string& program,
                     std::string* holder, int64_t now_s) {
  const std::string path = file_join(data_dir, "vizivudader.lock");
  int fd = -1;
  switch (os_lock(path, fd)) {
    case OsLock::taken:
      break;
    case OsLock::held_elsewhere:
      if (holder) *holder = holder_name(read_fd(fd));
      ::close(fd);
      return false;
    case OsLock::unsupported: {
      std::string text;
      if (fd >= 0) {
        text = read_fd(fd);
      } else {
        file_read_all(path, text);
      }
      if (lock_text_fresh(text, now_s, holder)) {
        if (fd >= 0) ::close(fd);
        return false;
      }
      break;
    }
  }
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = fd;
  lock.path = path;
  lock.program = program;
  lock_write(lock);
  return true;
}

bool lock_acquire(LockFile& lock, const std::string& data_dir, const std::string& program,
                  std::string* holder) {
  return lock_acquire_at(lock, data_dir, program, holder, static_cast<int64_t>(std::time(nullptr)));
}

void lock_write(LockFile& lock) {
  json doc = {{"program", lock.program}, {"at", static_cast<int64_t>(std::time(nullptr))}};
  const std::string text = json_dump(doc, -1);
  if (lock.fd < 0) {
    file_write_atomic(lock.path, text);  // a failed write is ignored
    return;
  }
  // In place: a renamed new file would not carry the lock. Failures are ignored.
  if (::pwrite(lock.fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
    if (::ftruncate(lock.fd, static_cast<off_t>(text.size())) != 0) return;
  }
}

void lock_refresh(LockFile& lock) {
  if (lock.path.empty()) return;
  struct stat mine, named;
  if (lock.fd >= 0 && !(::fstat(lock.fd, &mine) == 0 && ::stat(lock.path.c_str(), &named) == 0 &&
                        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)) {
    // The file was removed or replaced under us: lock the one at the path now.
    int fd = -1;
    if (os_lock(lock.path, fd) == OsLock::taken) {
      ::close(lock.fd);
      lock.fd = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  lock_write(lock);
}

void lock_release(LockFile& lock) {
  // Removed before the lock drops: a copy that then wins the old file sees
  // that it is no longer at the path and makes a new one.
  file_remove(lock.path);
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = -1;
}
