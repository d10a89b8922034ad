// Points TZDIR at the committed zone folder and sets TZ (or unsets it) for
// the lifetime of the object; restores both after.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ZoneEnv {
 public:
  // tz null: TZ unset, the machine's own zone.
  ZoneEnv(const char* zone_dir, const char* tz) {
    tz_ = save("TZ");
    tzdir_ = save("TZDIR");
    // The C library reloads only when TZ changes.
    setenv("TZ", "UTC0", 1);
    tzset();
    setenv("TZDIR", zone_dir, 1);
    if (tz != nullptr) setenv("TZ", tz, 1);
    else unsetenv("TZ");
    tzset();
  }
  ~ZoneEnv() {
    setenv("TZ", "UTC0", 1);
    tzset();
    restore("TZDIR", tzdir_);
    restore("TZ", tz_);
    tzset();
  }
  ZoneEnv(const ZoneEnv&) = delete;
  ZoneEnv& operator=(const ZoneEnv&) = delete;

 private:
  static std::optional<std::string> save(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  }
  std::optional<std::string> tz_;
  std::optional<std::string> tzdir_;
};
