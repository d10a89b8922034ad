#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
constexpr uint64_t kMaxRead = 1073741824ull;  // 1 GiB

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
  std::string dir = file_parent(path);
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

bool file_read_all(const std::string& path, std::string& out) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  uint64_t size = 0;
  bool size_known = false;
  {
    auto sz = fs::file_size(path, ec);
    if (!ec) {
      size = sz;
      size_known = true;
    }
  }
  if (size_known && size > kMaxRead) return false;
  out.clear();
  if (size_known && size > 0) {
    out.resize(size);
    in.read(out.data(), static_cast<std::streamsize>(size));
    out.resize(static_cast<size_t>(in.gcount()));
    char block[65536];
    while (true) {
      in.read(block, sizeof block);
      std::streamsize got = in.gcount();
      if (got <= 0) break;
      out.append(block, static_cast<size_t>(got));
      if (out.size() > kMaxRead) return false;
    }
  } else {
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
  }
  if (out.size() >= 3 && static_cast<unsigned char>(out[0]) == 0xEF &&
      static_cast<unsigned char>(out[1]) == 0xBB && static_cast<unsigned char>(out[2]) == 0xBF) {
    out.erase(0, 3);
  }
  return true;
}

bool file_write_atomic(const std::string& path, std::string_view content) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_all_fd(fd, content);
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) return false;
  // rename(2) replaces the target in one step: the old file stays whole until
  // the new one takes its name.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return false;
  sync_parent_dir(path);
  return true;
}

bool file_rescue_tmp(const std::string& path) {
  std::error_code ec;
  const std::string tmp = path + ".tmp";
  if (fs::exists(path, ec) || !fs::is_regular_file(tmp, ec)) return false;
  return ::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string file_parent(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) return std::string();
  if (pos == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, pos));
}
