// Values the program takes from its environment and the operating system.
#pragma once

#include <string>

#include "app/app.h"

// Touch mode: set and not empty, unless exactly "0".
bool app_touch_from_env(const char* value);
// "%f,%f,%f,%f" into left, top, right, bottom; values that don't scan stay 0.
void app_parse_safe_area(const char* value, AppPlatform& platform);
// Drops trailing blanks, carriage returns and line feeds.
std::string app_trim_machine_id(std::string id);
// The machine's id from /etc/machine-id (or D-Bus's copy); empty when unreadable.
std::string app_read_machine_id();
// The folder of the running executable, else the current folder.
std::string app_program_dir();
// Window size for a monitor content scale (0 or less counts as 1).
void app_window_size(float scale, int& width, int& height);

// Which helper process the command line asks for.
enum class AppMode { Window, Companion, SiteGuard };
AppMode app_mode_from_args(int argc, const char* const* argv);
