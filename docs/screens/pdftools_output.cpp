// Naming and writing the PDF tools' new files.
#include "docs/screens/pdftools_output.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/files.h"

namespace {

constexpr size_t kShortBracket = 23;  // " (" ... ")" at most this long is cut
constexpr int kLastNumber = 99;

// Moves from onto to unless something is there already: 0, or the errno.
int move_no_replace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  // A file system without the no-replace move: a link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The bytes in a new owner-only temporary file in the folder, flushed; its
// path, or empty.
std::string write_temporary(const std::string& folder, std::string_view bytes) {
  std::string path = file_join(folder, ".vd-new-pdf-XXXXXX");
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return std::string();
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return std::string();
  }
  return path;
}

void flush_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string tool_output_stem(std::string_view document_name) {
  std::string stem = file_stem(document_name);
  if (stem.size() >= 3 && stem.back() == ')') {
    // A "(" preceded by a blank, anywhere after the first byte.
    for (size_t open = stem.size() - 1; open >= 1; --open) {
      if (stem[open - 1] == ' ' && stem[open] == '(') {
        if (stem.size() - (open - 1) <= kShortBracket) stem.resize(open - 1);
        break;
      }
    }
  }
  return stem;
}

std::string tool_output_name(std::string_view document_name, std::string_view suffix) {
  return file_safe_name(tool_output_stem(document_name), "document") + " (" + std::string(suffix) + ")";
}

std::string tool_output_write_in(const std::string& folder, const std::string& name, std::string_view bytes,
                                 const ToolOutputBeforeMove& before_move) {
  if (folder.empty()) return std::string();
  std::string temporary = write_temporary(folder, bytes);
  if (temporary.empty()) return std::string();
  std::string written;
  for (int k = 1; k <= kLastNumber; ++k) {
    const std::string candidate =
        file_join(folder, k == 1 ? name + ".pdf" : name + " " + std::to_string(k) + ".pdf");
    if (before_move) before_move(candidate);
    const int err = move_no_replace(temporary, candidate);
    if (err == 0) {
      written = candidate;
      break;
    }
    if (err != EEXIST) break;  // the folder doesn't take it: the next folder may
  }
  if (written.empty()) {
    ::unlink(temporary.c_str());
    return written;
  }
  flush_folder(folder);
  return written;
}

std::string tool_output_write(const std::vector<std::string>& folders, const std::string& name,
                              std::string_view bytes, const ToolOutputBeforeMove& before_move) {
  for (const std::string& folder : folders) {
    std::string path = tool_output_write_in(folder, name, bytes, before_move);
    if (!path.empty()) return path;
  }
  return std::string();
}
