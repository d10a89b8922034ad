// What the main program uses of the helper processes: their program file,
// pid files, starting the companion, its status file and the permits file.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "focus/helpers/helper_proc.h"
#include "focus/helpers/helpers.h"

namespace {

std::mutex g_program_mutex;
std::string g_program;  // set by tests; empty: the program's own file

// A path without a slash comes back whole.
std::string leaf_of(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Equal spellings pass without touching the disk. Two folders that can't be resolved both give an
// empty path, which must not count as a match.
bool same_folder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string ra = file_real_path(a);
  std::string rb = file_real_path(b);
  return !ra.empty() && ra == rb;
}

// Callers get an object whatever the file holds, so they can look up or add members without
// checking the type first.
json read_object(const std::string& path) {
  std::string text;
  if (file_read(path, text) != FileRead::ok) return json::object();
  json value = json_parse_safe(text, 200);
  if (!value.is_object()) return json::object();
  return value;
}

}  // namespace

std::string helper_program() {
  {
    // The lock covers only g_program and is released before os_program_path runs.
    std::lock_guard<std::mutex> lock(g_program_mutex);
    if (!g_program.empty()) return g_program;
  }
  return os_program_path();
}

void helper_program_set(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_program_mutex);
  g_program = path;
}

std::string helper_data_path(const std::string& folder, const std::string& name) {
  return file_join(folder, name);
}

int32_t pid_file_read(const std::string& path) {
  std::string text;
  if (file_read(path, text, 4096) != FileRead::ok) return 0;
  std::string_view t = text_trim_view(text);
  int64_t value = 0;
  size_t i = 0;
  // Stops at the first byte that isn't a digit: "123 x" gives 123, while "x" and "-5" give 0,
  // which helper_pid_counts refuses.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    value = value * 10 + (t[i] - '0');
    // Checked after each digit, so value is at most INT32_MAX before the next multiplication and
    // the cast at the end loses nothing. "2147483648" gives 0.
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

// The kernel gives the arguments with a NUL after each, and they are compared by position.
// dir_index must be at least 1, so that the size check also covers args[1].
bool helper_cmdline_matches(int32_t pid, std::string_view flag, size_t dir_index, const std::string& data_dir) {
  std::string raw;
  if (file_read("/proc/" + std::to_string(pid) + "/cmdline", raw, 1 << 20) != FileRead::ok) return false;
  std::vector<std::string> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    // Steps over the NUL. After the last one start equals the size, so no empty argument is added
    // at the end.
    start = end + 1;
  }
  if (args.size() <= dir_index || args[1] != flag) return false;
  std::string program = helper_program();
  // The same file name in another folder is accepted, so a helper started through a different path
  // still counts. When the program's path is unknown, file names aren't compared.
  if (args[0] != program && (program.empty() || leaf_of(args[0]) != leaf_of(program))) return false;
  return same_folder(args[dir_index], data_dir);
}

bool helper_pid_counts(int32_t pid, std::string_view flag, size_t dir_index, const std::string& data_dir) {
  // The cheap tests come first. Being alive isn't enough, since the system may have given an old
  // pid to an unrelated process; the command line settles that.
  if (pid <= 0 || pid == os_current_pid() || !os_process_alive(pid)) return false;
  return helper_cmdline_matches(pid, flag, dir_index, data_dir);
}

bool companion_running(const std::string& data_dir) {
  int32_t pid = pid_file_read(helper_data_path(data_dir, kCompanionPidFile));
  return helper_pid_counts(pid, "--companion", 2, data_dir);
}

bool siteguard_running(const std::string& data_dir) {
  int32_t pid = pid_file_read(helper_data_path(data_dir, kSiteGuardPidFile));
  // The data folder is argument 3 here, not 2 as for the companion, because the settings file
  // comes before it.
  return helper_pid_counts(pid, "--site-guard", 3, data_dir);
}

bool companion_ensure(const std::string& data_dir) {
  if (companion_running(data_dir)) return true;
  std::string program = helper_program();
  if (program.empty()) return false;
  // A second start while one comes up is harmless: it can't take the lock
  // and ends at once.
  int32_t pid = os_start_detached({program, "--companion", data_dir}, helper_data_path(data_dir, "companion.log"));
  return pid > 0;
}

json companion_status_read(const std::string& data_dir) {
  return read_object(helper_data_path(data_dir, kCompanionStatusFile));
}

int32_t companion_events_since(const std::string& data_dir, int64_t since_ms) {
  json status = companion_status_read(data_dir);
  const json* events = json_find_member(status, "events");
  if (events == nullptr || !events->is_array()) return 0;
  int32_t count = 0;
  for (const json& e : *events) {
    // An event without "at" reads as time 0, so it counts only when since_ms is 0 or less.
    if (e.is_object() && json_get_int64(e, "at", 0) >= since_ms) ++count;
  }
  return count;
}

// Reads the whole file, changes one entry and writes it all back, so permits for other programs
// are kept. A missing or broken file starts again as an empty object.
void focus_permit_grant(const std::string& data_dir, const std::string& program, int32_t minutes) {
  std::string path = helper_data_path(data_dir, kPermitsFile);
  json permits = read_object(path);
  const json* apps = json_find_member(permits, "apps");
  if (apps == nullptr || !apps->is_object()) permits["apps"] = json::object();
  std::string key = text_trim(program);
  // Lowers only ASCII letters; the bytes of other UTF-8 characters stay as they are.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Replaces an earlier end time instead of adding to it. Widened before multiplying, because
  // 40000 minutes is 2,400,000,000 ms, more than an int32_t holds.
  permits["apps"][key] = time_now_ms() + static_cast<int64_t>(minutes) * 60000;
  file_write_atomic(path, json_dump(permits, -1));
}
