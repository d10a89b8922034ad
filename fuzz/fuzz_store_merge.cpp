// The backup and sync merge: two data.json documents cut from the input at a
// NUL byte, each loaded, the second merged into the first.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/store.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz_split(data, size, '\0', 2);
  if (parts.size() != 2) return 0;
  Store local, incoming;
  if (!store_load_file(local, fuzz_write_temp("local.json", parts[0]), {}, 1)) return 0;
  if (!store_load_file(incoming, fuzz_write_temp("incoming.json", parts[1]), {}, 1)) return 0;
  store_merge_store(local, incoming);
  (void)json_dump(store_to_json(local), 1);
  (void)store_dirty_changes(local);
  return 0;
}
