// A backup file restored into a small store with a few records.
#include <cstdint>
#include <string>

#include "app/shell/backup.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path =
      fuzz_write_temp("backup.json", std::string_view(reinterpret_cast<const char*>(data), size));
  static const Store fixture = [] {
    Store s;
    fuzz_fixture_store(s);
    return s;
  }();
  Store store = fixture;
  (void)backup_restore_into(store, path, 20, {}, 1);
  (void)json_dump(store_to_json(store), -1);
  return 0;
}
