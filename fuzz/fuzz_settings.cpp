// settings.json as read at start, then clamped and written back as text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "fuzz/fuzz_util.h"

// The run's own config folder: a sealed password never meets the user's key.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vd-fuzz-config-XXXXXX";
  if (mkdtemp(folder) != nullptr) setenv("XDG_CONFIG_HOME", folder, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path =
      fuzz_write_temp("settings.json", std::string_view(reinterpret_cast<const char*>(data), size));
  Settings s;
  const SettingsLoad result = settings_load_keeping(s, path, 1);
  std::remove((path + ".broken-1").c_str());
  if (result != SettingsLoad::loaded) return 0;
  settings_clamp(s);
  (void)json_dump(settings_to_json(s), 2);
  return 0;
}
