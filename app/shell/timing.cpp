/*
 * Measures the time since the process started as the boot clock now minus a start moment that is
 * worked out once and kept. The kernel gives the start in ticks since boot, so both values must
 * come from the boot clock.
 */
#include "app/shell/timing.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"

namespace {

double boot_clock_ms() {
  timespec t{};
  clock_gettime(CLOCK_BOOTTIME, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's start on the boot clock: field 22 of /proc/self/stat, in
// clock ticks. The name in field 2 may hold spaces and parentheses.
double process_start_ms() {
  std::string stat;
  if (!file_read_all("/proc/self/stat", stat)) return -1;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  const char* p = stat.c_str() + close + 1;
  // p starts at the blank before field 3; 19 steps take it to the blank before field 22.
  for (int field = 3; field < 22 && p; ++field) p = std::strchr(p + 1, ' ');
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!p || ticks <= 0) return -1;
  // At 100 ticks a second, 12345 ticks become 123450 ms.
  return static_cast<double>(std::strtoull(p + 1, nullptr, 10)) * 1000.0 / static_cast<double>(ticks);
}

}  // namespace

double timing_since_start_ms() {
  static const double start = [] {
    const double s = process_start_ms();
    return s >= 0 ? s : boot_clock_ms();
  }();
  return boot_clock_ms() - start;
}

void timing_mark(const char* what) {
  static const bool on = [] {
    const char* v = std::getenv("VIZIVUDADER_TIMING");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  if (!on) return;
  std::fprintf(stderr, "timing: %s %.0f\n", what, timing_since_start_ms());
  std::fflush(stderr);
}
