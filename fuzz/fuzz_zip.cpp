// Zip archives: the names, one entry by name and every entry. Output caps
// are smaller than the program's so that a run stays fast.
#include <cstdint>
#include <string>
#include <vector>

#include "core/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view zip(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = zip_list_names(zip);
  std::string out;
  for (size_t i = 0; i < names.size() && i < 4; ++i) {
    (void)zip_read_entry(zip, names[i], out, 1 << 20);
    (void)zip_entry_name_is_safe(names[i]);
  }
  (void)zip_read_entry(zip, "collection.anki2", out, 1 << 20);
  std::vector<ZipEntry> entries;
  (void)zip_read_all(zip, entries, 1 << 20, 4 << 20);
  return 0;
}
