/*
 * Turns the command line, environment strings and system files into plain values for app_main,
 * which picks the mode before any window exists and fills the platform fields before app_start.
 */
#include "app/shell/app_env.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/files.h"

bool app_touch_from_env(const char* value) {
  if (!value || !*value) return false;
  return std::strcmp(value, "0") != 0;
}

void app_parse_safe_area(const char* value, AppPlatform& p) {
  if (!value) return;
  // Scanning stops at the first mismatch: "10,20,x,5" sets left and top only.
  std::sscanf(value, "%f,%f,%f,%f", &p.safe_left, &p.safe_top, &p.safe_right, &p.safe_bottom);
}

std::string app_trim_machine_id(std::string id) {
  while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\n')) id.pop_back();
  return id;
}

std::string app_read_machine_id() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string text;
    if (!file_read_all(path, text)) continue;
    if (text.size() > 127) text.resize(127);
    text = app_trim_machine_id(text);
    // A blank file counts as unreadable, so the next path is tried.
    if (!text.empty()) return text;
  }
  return std::string();
}

std::string app_program_dir() {
  char buf[PATH_MAX];
  // readlink adds no terminator; the spare byte holds it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    std::string parent = file_parent(buf);
    if (!parent.empty()) return parent;
  }
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

void app_window_size(float scale, int& width, int& height) {
  // Written negated so that NaN also becomes 1.
  if (!(scale > 0)) scale = 1.0f;
  width = static_cast<int>(1280 * scale);
  height = static_cast<int>(820 * scale);
}

AppMode app_mode_from_args(int argc, const char* const* argv) {
  // The argc minimums cover the argv entries app_main passes on; with fewer, the window opens.
  if (argc >= 3 && std::strcmp(argv[1], "--companion") == 0) return AppMode::Companion;
  if (argc >= 4 && std::strcmp(argv[1], "--site-guard") == 0) return AppMode::SiteGuard;
  return AppMode::Window;
}
