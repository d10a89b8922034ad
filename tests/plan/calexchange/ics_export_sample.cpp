// Writes the sample plan's export in each test zone over the committed
// exports of fixtures/export/, for export_peer.py.
#include <cstdio>

#include "export_sample.h"
#include "support/zone_env.h"

int main() {
  Store store;
  if (!export_sample::load(store)) {
    std::fprintf(stderr, "fixtures/export/data.json does not load\n");
    return 1;
  }
  for (const char* zone : export_sample::kZones) {
    ZoneEnv env(VD_TEST_DIR "/zones", zone);
    const std::string text = export_sample::write(store);
    const std::string path = export_sample::export_path(zone);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
