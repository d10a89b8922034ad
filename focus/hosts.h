// The website block in the hosts file: cleaning a typed site into a host
// name, the marked block of lines, finding and removing it, writing the
// file and flushing the name cache. Blocking calls without shared state;
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kHostsBlockStart = "# >>> Vardel Dedur focus (removed when the session ends)";
inline constexpr std::string_view kHostsBlockEnd = "# <<< Vardel Dedur focus";

// VIZIVUDADER_HOSTS_FILE when set and not empty, else "/etc/hosts".
std::string hosts_file_path();
// True when `entry` names a blockable host; `host` then holds it (a scheme,
// a user, a port, a path, final dots and leading "www." / "m." taken off), and
// cleaning it again gives it back. `host` is untouched on false.
bool host_normalize(std::string_view entry, std::string& host);
// host, "www." + host, "m." + host.
std::vector<std::string> host_variants(const std::string& host);
std::string hosts_strip_block(std::string_view text);
std::string hosts_with_block(std::string_view text, const std::vector<std::string>& sites);
// Makes the file at `path` hold the block for `sites` (none: no block).
// Writes only when the text changes, through a new file renamed over the old
// one (in place where the file is a mount point), then flushes the name
// cache. False with the reason in *error when the file couldn't be read or
// changed; a file that exists but can't be read is never written.
bool hosts_apply_at(const std::string& path, const std::vector<std::string>& sites, std::string* error = nullptr);
// hosts_apply_at on hosts_file_path().
bool hosts_apply(const std::vector<std::string>& sites, std::string* error = nullptr);
// The hosts file can be opened for appending (created when missing).
bool hosts_file_writable();
// Asks the system's name cache to forget what it looked up.
void dns_flush();
