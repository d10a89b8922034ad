#include "core/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool write_all_fd(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Makes a finished rename survive a power cut as well as a crash.
void sync_parent_dir(const std::string& path) {
  const std::string parent = file_parent(path);
  const char* dir = parent.empty() ? "." : parent.c_str();
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

FileRead file_check_regular(const std::string& path, uint64_t max_bytes, uint64_t* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::failed;
  if (!S_ISREG(st.st_mode)) return FileRead::not_a_file;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return static_cast<uint64_t>(st.st_size) > max_bytes ? FileRead::too_large : FileRead::ok;
}

namespace {

bool has_bom(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

// Reads a regular file whole into text (a std::string or a FilePages), which
// offers size(), data() and a resize() that keeps what it holds and throws
// std::bad_alloc when it can't grow.
template <class Buffer>
FileRead read_regular(const std::string& path, Buffer& text, uint64_t max_bytes) {
  // A look first, so that a device or a pipe is never opened at all; the open
  // itself doesn't wait (O_NONBLOCK) and fstat checks what was opened, in case
  // the path changed in between.
  const FileRead pre = file_check_regular(path, max_bytes);
  if (pre != FileRead::ok) return pre;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? FileRead::missing : FileRead::failed;
  FileRead result = FileRead::ok;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = FileRead::failed;
  } else if (!S_ISREG(st.st_mode)) {
    result = FileRead::not_a_file;
  } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    result = FileRead::too_large;
  } else {
    try {
      // The told size first, then blocks until the end: a file that grows is
      // read to its end, one that tells no size (0) is read in blocks only;
      // either way the cap stops the loop.
      size_t got = 0;
      text.resize(static_cast<size_t>(st.st_size));
      while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) result = FileRead::failed;
          break;
        }
        got += static_cast<size_t>(n);
      }
      text.resize(got);
      static thread_local char block[65536];
      while (result == FileRead::ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = FileRead::failed;
        if (n <= 0) break;
        if (text.size() + static_cast<size_t>(n) > max_bytes) {
          result = FileRead::too_large;
          break;
        }
        const size_t at = text.size();
        text.resize(at + static_cast<size_t>(n));
        std::memcpy(text.data() + at, block, static_cast<size_t>(n));
      }
    } catch (const std::bad_alloc&) {
      result = FileRead::too_large;
    }
  }
  ::close(fd);
  return result;
}

// A FilePages as read_regular fills it: an anonymous mapping that grows by
// doubling and is never filled with zeros by hand.
struct PageBuffer {
  FilePages& p;
  size_t size() const { return p.size; }
  char* data() { return p.data; }
  void resize(size_t n) {
    if (n > p.mapped) {
      const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      const size_t want = std::max((n + page - 1) / page * page, p.mapped * 2);
      void* at = p.mapped == 0 ? ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                               : ::mremap(p.data, p.mapped, want, MREMAP_MAYMOVE);
      if (at == MAP_FAILED) throw std::bad_alloc();
      p.data = static_cast<char*>(at);
      p.mapped = want;
    }
    p.size = n;
  }
};

}  // namespace

FileRead file_read(const std::string& path, std::string& out, uint64_t max_bytes) {
  std::string text;  // out changes only on success
  const FileRead result = read_regular(path, text, max_bytes);
  if (result != FileRead::ok) return result;
  out = std::move(text);
  return FileRead::ok;
}

FilePages::FilePages(FilePages&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      mapped(std::exchange(other.mapped, 0)),
      size(std::exchange(other.size, 0)),
      skip(std::exchange(other.skip, 0)) {}

FilePages& FilePages::operator=(FilePages&& other) noexcept {
  if (this != &other) {
    if (data) ::munmap(data, mapped);
    data = std::exchange(other.data, nullptr);
    mapped = std::exchange(other.mapped, 0);
    size = std::exchange(other.size, 0);
    skip = std::exchange(other.skip, 0);
  }
  return *this;
}

FilePages::~FilePages() {
  if (data) ::munmap(data, mapped);
}

FileRead file_read_pages(const std::string& path, FilePages& out, uint64_t max_bytes) {
  FilePages pages;  // out changes only on success
  PageBuffer buffer{pages};
  const FileRead result = read_regular(path, buffer, max_bytes);
  if (result != FileRead::ok) return result;
  if (has_bom(std::string_view(pages.data, pages.size))) pages.skip = 3;
  out = std::move(pages);
  return FileRead::ok;
}

std::string_view file_pages_text(const FilePages& p) {
  return p.data ? std::string_view(p.data + p.skip, p.size - p.skip) : std::string_view();
}

void file_pages_release(const FilePages& p, size_t from, size_t end) {
  const std::string_view text = file_pages_text(p);
  end = std::min(end, text.size());
  if (from >= end) return;
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(text.data() + from) / page * page;
  const uintptr_t last = reinterpret_cast<uintptr_t>(text.data() + end) / page * page;
  if (first >= last) return;
  // The mapping is private and anonymous: the pages come back as zeros.
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool file_read_all(const std::string& path, std::string& out, uint64_t max_bytes) {
  return file_read(path, out, max_bytes) == FileRead::ok;
}

namespace {
constexpr size_t kWriterBuffer = size_t{1} << 20;
// Disk writing starts in the background every few megabytes, so that the
// final flush has little left to wait for.
constexpr uint64_t kWriteBehind = uint64_t{8} << 20;

// Bytes to the file; a failed write is remembered and later bytes are dropped.
void writer_send(FileWriter& w, std::string_view bytes) {
  if (w.ok && !write_all_fd(w.fd, bytes)) w.ok = false;
  const uint64_t before = w.written;
  w.written += bytes.size();
#ifdef __linux__
  if (w.ok && before / kWriteBehind != w.written / kWriteBehind) {
    const uint64_t from = before / kWriteBehind * kWriteBehind;
    ::sync_file_range(w.fd, static_cast<off_t>(from), static_cast<off_t>(w.written - from), SYNC_FILE_RANGE_WRITE);
  }
#endif
}

void writer_drain(FileWriter& w) {
  if (w.used == 0) return;
  writer_send(w, std::string_view(w.data, w.used));
  w.used = 0;
}

void writer_grow(FileWriter& w, size_t need) {
  size_t cap = std::max<size_t>(w.cap ? w.cap * 2 : 4096, w.used + need);
  char* data = static_cast<char*>(std::realloc(w.data, cap));
  if (!data) throw std::bad_alloc();
  w.data = data;
  w.cap = cap;
}
}  // namespace

FileWriter::~FileWriter() { std::free(data); }

void file_writer_room(FileWriter& w, size_t n) {
  if (w.cap - w.used >= n) return;
  if (w.fd >= 0) {
    writer_drain(w);
    if (w.cap - w.used >= n) return;
    if (w.cap == 0) n = std::max(n, kWriterBuffer);  // a file's buffer, made on first use
  }
  writer_grow(w, n);
}

void file_writer_put(FileWriter& w, std::string_view bytes) {
  if (w.fd >= 0 && bytes.size() >= kWriterBuffer / 4) {
    // Large pieces go straight to the file.
    writer_drain(w);
    writer_send(w, bytes);
    return;
  }
  file_writer_room(w, bytes.size());
  if (!bytes.empty()) std::memcpy(w.data + w.used, bytes.data(), bytes.size());
  w.used += bytes.size();
}

std::string_view file_writer_text(const FileWriter& w) { return std::string_view(w.data ? w.data : "", w.used); }

bool file_write_atomic_with(const std::string& path, const std::function<void(FileWriter&)>& fill) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // An older temporary file keeps its mode through O_TRUNC.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  bool ok = true;
  {
    FileWriter w;
    w.fd = fd;
    try {
      fill(w);
    } catch (...) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw;
    }
    writer_drain(w);
    ok = w.ok;
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    // A half-written temporary file must never be taken for a finished save.
    ::unlink(tmp.c_str());
    return false;
  }
  // rename(2) replaces the target in one step: the old file stays whole until
  // the new one takes its name.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return false;
  sync_parent_dir(path);
  return true;
}

bool file_write_atomic(const std::string& path, std::string_view content) {
  // The content goes in one piece, without a buffer.
  return file_write_atomic_with(path, [&](FileWriter& w) { writer_send(w, content); });
}

bool file_copy_atomic(const std::string& from, const std::string& to) {
  // Only a regular file is copied; the open never waits on a pipe.
  if (file_check_regular(from, kFileReadNoCap) != FileRead::ok) return false;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  constexpr size_t kBlock = size_t{256} << 10;
  bool ok = false;
  try {
    ok = file_write_atomic_with(to, [&](FileWriter& w) {
      while (w.ok) {
        file_writer_room(w, kBlock);
        ssize_t n = ::read(in, w.data + w.used, kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) w.ok = false;  // a copy cut short is no copy
        if (n <= 0) break;
        w.used += static_cast<size_t>(n);
      }
    });
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  ::close(in);
  return ok;
}

bool file_copy_aside(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found || (ec && ec != std::errc::no_such_file_or_directory))
    return false;
  // The time is taken before the copy: a file changed meanwhile is newer
  // than its copy and gets another at the next look.
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !file_copy_atomic(from, to)) return false;
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  // Should this fail, the copy is not known again: the next look keeps one more.
  ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return true;
}

bool file_find_copy(const std::string& path, const std::string& prefix, std::string* copy) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::string folder = file_parent(prefix);
  const size_t slash = prefix.find_last_of("/\\");
  const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) continue;
    const std::string candidate = file_join(folder, name);
    struct stat c {};
    // A link is no copy: lstat.
    if (::lstat(candidate.c_str(), &c) != 0 || !S_ISREG(c.st_mode)) continue;
    if (c.st_size != st.st_size || c.st_mtim.tv_sec != st.st_mtim.tv_sec || c.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
      continue;
    if (c.st_dev == st.st_dev && c.st_ino == st.st_ino) continue;  // the file itself
    if (copy) *copy = candidate;
    return true;
  }
  return false;
}

bool file_has_lone_tmp(const std::string& path) {
  std::error_code ec;
  // symlink_status: a dangling link still occupies the name.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) return false;
  return fs::is_regular_file(path + ".tmp", ec);
}

bool file_rescue_tmp(const std::string& path) {
  const std::string tmp = path + ".tmp";
  if (!file_has_lone_tmp(path)) return false;
  if (::rename(tmp.c_str(), path.c_str()) != 0) return false;
  sync_parent_dir(path);
  return true;
}

std::string file_parent(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) return std::string();
  if (pos == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, pos));
}

bool file_make_dir(const std::string& path) {
  if (path.empty()) return false;
  // Each missing folder from the top down; one that exists keeps its mode.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    ::mkdir(part.c_str(), 0700);  // errors show in the look below
    if (at == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string file_real_path(const std::string& path) {
  if (path.empty()) return std::string();
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out(real);
  std::free(real);
  return out;
}

void file_remove(std::string& path) {
  if (path.empty()) return;
  ::unlink(path.c_str());
  path.clear();
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string file_join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

namespace {
std::string_view last_component(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

// Position of the dot that starts the extension, or npos. "." and ".." have
// none, and a leading dot (".profile") does not start one.
size_t extension_dot(std::string_view name) {
  if (name == "." || name == "..") return std::string_view::npos;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

constexpr const char* kReservedNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

constexpr size_t kMaxSafeName = 120;
}  // namespace

std::string file_extension_lower(std::string_view path) {
  std::string_view name = last_component(path);
  size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::string();
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string file_stem(std::string_view path) {
  std::string_view name = last_component(path);
  size_t dot = extension_dot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string file_safe_name(std::string_view title, std::string_view fallback) {
  std::string s(title);
  for (char& ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
        c == '<' || c == '>' || c == '|' || c == '"') {
      ch = '_';
    }
  }
  size_t b = s.find_first_not_of(". ");
  if (b == std::string::npos) {
    s.clear();
  } else {
    size_t e = s.find_last_not_of(". ");
    s = s.substr(b, e - b + 1);
  }
  if (s.size() > kMaxSafeName) {
    size_t cut = kMaxSafeName;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  if (s.empty()) return std::string(fallback);
  std::string base = s.substr(0, s.find('.'));
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* reserved : kReservedNames) {
    if (base == reserved) {
      s += '_';
      break;
    }
  }
  return s;
}

std::string text_path_leaf(std::string_view path) {
  size_t pos = path.rfind("::");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 2));
}

std::string text_path_parent(std::string_view path) {
  size_t pos = path.rfind("::");
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

bool text_path_lies_under(std::string_view path, std::string_view root) {
  return path.size() >= root.size() + 2 && path.compare(0, root.size(), root) == 0 &&
         path.compare(root.size(), 2, "::") == 0;
}

int text_path_depth(std::string_view path) {
  int depth = 0;
  for (size_t pos = path.find("::"); pos != std::string_view::npos; pos = path.find("::", pos + 2)) {
    ++depth;
  }
  return depth;
}

std::string text_path_sort_key(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path.compare(i, 2, "::") == 0) {
      out.push_back('\x01');
      ++i;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}
