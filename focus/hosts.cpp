/*
 * Keeps a marked block of site entries in the hosts file and leaves the lines around it alone.
 * hosts_apply_at reads the file, builds the new text in memory and stops there if nothing would
 * change. Otherwise it swaps in a new file, or writes in place when the target is busy, and then
 * flushes the DNS cache. An old block is taken out before a new one is added, so applying the same
 * sites twice gives the same text. Site entries pass through host_normalize first, which reduces a
 * pasted address to a bare host name.
 */
#include "focus/hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "core/files.h"
#include "core/text.h"
#include "focus/os_services.h"

namespace {

// Only the front of the start line is compared, so a block whose start line ends differently is
// still found. kHostsBlockStart must begin with this text, or hosts_strip_block would miss the
// blocks written here.
constexpr std::string_view kStartPrefix = "# >>> Vardel Dedur focus";

bool is_label_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Expects lower-case text and asks for at least one dot, so "localhost" is refused. Allowing only
// letters, digits, hyphens and dots also keeps spaces and line breaks out, so one entry can't add
// further lines to the hosts file. The 253 and 63 are DNS length limits.
bool valid_host(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.find('.') == std::string_view::npos) return false;
  size_t begin = 0;
  for (;;) {
    size_t dot = host.find('.', begin);
    std::string_view label = host.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!is_label_byte(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    begin = dot + 1;
  }
}

std::string cant_change(const std::string& path) { return "Can't change " + path + " (it needs administrator rights)."; }
std::string couldnt_write(const std::string& path) { return "Couldn't write " + path + "."; }

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, since trying again could loop forever.
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Syncing the folder makes the rename itself last through a crash. Failures are ignored, as the
// new file is already in place by then.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

enum class WriteResult { ok, cant_open, failed, busy };

// The text goes into a new file beside `target`, which then takes its place:
// a reader sees either the old file or the new one, never half of one.
WriteResult write_replacing(const std::string& target, std::string_view text) {
  struct stat old {};
  const bool had = ::stat(target.c_str(), &old) == 0;
  // An existing file passes its permission bits on to its replacement; a new one gets 0644.
  const mode_t mode = had ? (old.st_mode & 07777) : 0644;
  std::string tmp;
  int fd = -1;
  // A taken name moves on to the next number; any other error ends the search at once. The file
  // sits in the target's folder because rename can't cross file systems.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = target + ".vd-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return WriteResult::cant_open;
  // Owner first: changing it may clear the set-id bits the mode then restores.
  if (had) (void)::fchown(fd, old.st_uid, old.st_gid);
  // The text must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return WriteResult::failed;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    // Busy is kept apart from other failures because it alone lets hosts_apply_at try writing in
    // place.
    return err == EBUSY ? WriteResult::busy : WriteResult::failed;
  }
  sync_folder(file_parent(target));
  return WriteResult::ok;
}

// For a file that can't be replaced (a mount point): the whole text in one
// write, then read back.
WriteResult write_in_place(const std::string& target, std::string_view text) {
  // No O_CREAT: this is only for a target that already exists.
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return WriteResult::cant_open;
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) return WriteResult::failed;
  std::string back;
  if (file_read(target, back) != FileRead::ok || back != text) return WriteResult::failed;
  return WriteResult::ok;
}

}  // namespace

std::string hosts_file_path() {
  const char* env = std::getenv("VIZIVUDADER_HOSTS_FILE");
  if (env && *env) return env;
  return "/etc/hosts";
}

bool host_normalize(std::string_view entry, std::string& host) {
  std::string text = text_lower(text_trim_view(entry));
  if (size_t scheme = text.find("://"); scheme != std::string::npos) text.erase(0, scheme + 3);
  // The path goes before the '@' is looked for, so an '@' in the path isn't taken for the end of a
  // user name. The port goes after it, because "name:password@" holds a colon too.
  if (size_t cut = text.find_first_of("/?#"); cut != std::string::npos) text.resize(cut);
  if (size_t at = text.rfind('@'); at != std::string::npos) text.erase(0, at + 1);
  if (size_t colon = text.find(':'); colon != std::string::npos) text.resize(colon);
  while (!text.empty() && text.back() == '.') text.pop_back();
  // Until neither prefix is left, so a cleaned host cleans to itself: the
  // list keeps what the block is later made of.
  for (;;) {
    if (text.starts_with("www.")) {
      text.erase(0, 4);
    } else if (text.starts_with("m.") && std::count(text.begin(), text.end(), '.') > 1) {
      text.erase(0, 2);
    } else {
      break;
    }
  }
  if (!valid_host(text)) return false;
  if (text.find("vizivudader") != std::string::npos) return false;
  host = std::move(text);
  return true;
}

// Puts back the prefixes that host_normalize takes off: a hosts file has no wildcards, so each
// form needs its own line. The host must already be normalized.
std::vector<std::string> host_variants(const std::string& host) { return {host, "www." + host, "m." + host}; }

std::string hosts_strip_block(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inside = false;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    std::string_view line = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    begin = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view trimmed = text_trim_view(line);
    if (inside) {
      // The end line is dropped along with the block, since the continue below applies to it as
      // well.
      if (trimmed.starts_with(kHostsBlockEnd)) inside = false;
      continue;
    }
    if (trimmed.starts_with(kStartPrefix)) {
      inside = true;
      continue;
    }
    out.append(line);
    out.push_back('\n');
  }
  // The loop ends each kept line with a line break, even a last line that had none. Taking it off
  // again gives a text without a block back byte for byte ("a\nb" stays "a\nb"), which the
  // comparison in hosts_apply_at relies on.
  if (!text.empty() && text.back() != '\n' && !out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string hosts_with_block(std::string_view text, const std::vector<std::string>& sites) {
  std::string out = hosts_strip_block(text);
  std::set<std::string> hosts;
  for (const std::string& site : sites) {
    std::string host;
    if (!host_normalize(site, host)) continue;
    for (std::string& form : host_variants(host)) hosts.insert(std::move(form));
  }
  if (hosts.empty()) return out;
  // Without this the start line would be joined to the file's own last line.
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  out.append(kHostsBlockStart);
  out.push_back('\n');
  for (const std::string& host : hosts) {
    // An IPv4 and an IPv6 line for each name, so that neither kind of lookup finds the real
    // address.
    out.append("0.0.0.0 ").append(host).push_back('\n');
    out.append(":: ").append(host).push_back('\n');
  }
  out.append(kHostsBlockEnd);
  out.push_back('\n');
  return out;
}

bool hosts_apply_at(const std::string& path, const std::vector<std::string>& sites, std::string* error) {
  std::string old;
  const FileRead read = file_read(path, old);
  // A missing file counts as empty: with sites it gets created, with none the texts are equal and
  // nothing is written.
  if (read == FileRead::missing) {
    old.clear();
  } else if (read != FileRead::ok) {
    // Writing over a file that couldn't be read would lose its own lines.
    if (error) *error = "Couldn't read " + path + ".";
    return false;
  }
  const std::string text = sites.empty() ? hosts_strip_block(old) : hosts_with_block(old, sites);
  // Nothing to change means no write and no flush, so this succeeds even without the right to
  // write.
  if (text == old) return true;
  // A link to the hosts file stays a link: the file it names is replaced.
  std::string target = file_real_path(path);
  // The real path comes back empty when it can't be resolved; the given path then serves as the
  // target.
  if (target.empty()) target = path;
  WriteResult result = write_replacing(target, text);
  if (result == WriteResult::busy) result = write_in_place(target, text);
  if (result == WriteResult::cant_open) {
    if (error) *error = cant_change(path);
    return false;
  }
  if (result != WriteResult::ok) {
    if (error) *error = couldnt_write(path);
    return false;
  }
  dns_flush();
  return true;
}

bool hosts_apply(const std::vector<std::string>& sites, std::string* error) {
  return hosts_apply_at(hosts_file_path(), sites, error);
}

// Tries the open that a write would need. Without O_TRUNC the contents stay as they are, but a
// missing file is created empty.
bool hosts_file_writable() {
  int fd = ::open(hosts_file_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void dns_flush() {
  // A fixed place, not PATH: the site guard runs this with administrator rights.
  for (const char* program : {"/usr/bin/resolvectl", "/bin/resolvectl"}) {
    // The first program that can be run is the only one used, and its result is ignored: the hosts
    // file has already changed, so a failed flush doesn't make the apply fail.
    if (::access(program, X_OK) != 0) continue;
    os_run_capture({program, "flush-caches"});
    return;
  }
}
