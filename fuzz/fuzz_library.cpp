// The document library: the input as "library.json" in a fresh data folder,
// opened and used (entries, cached documents, versions, last pages, removal).
// Nothing may crash, and nothing outside the library's folder may be written
// or removed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "docs/library.h"
#include "fuzz_util.h"

namespace fs = std::filesystem;

namespace {

// The names under a folder, each with its size, as one text.
std::string listing(const std::string& folder) {
  std::string out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    const uintmax_t size = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
    out += it->path().string() + " " + std::to_string(size) + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzz_temp_path("library");
  const std::string data_folder = root + "/data";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(data_folder + "/reader", ec);
  fs::create_directories(root + "/outside", ec);
  fuzz_write_temp("library/outside/x.json", "outside");
  fuzz_write_temp("library/data/x.json", "beside");
  fuzz_write_temp("library/data/reader/library.json",
                  std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string before = listing(root + "/outside") + listing(data_folder + "/x.json");

  Library lib;
  library_open(lib, data_folder);
  int n = 0;
  for (const LibraryEntry& e : library_sorted_entries(lib)) {
    if (!library_id_valid(e.id) || library_find_entry(lib, e.id) == nullptr) std::abort();
    if (++n > 8) break;
    Document doc;
    (void)library_load_document(lib, e.id, doc);
    for (const KeptVersion& v : library_list_versions(lib, e)) (void)library_load_version(lib, e, v, doc);
    for (const KeptVersion& v : e.versions) (void)library_load_version(lib, e, v, doc);
    library_set_last_page(lib, e.id, e.last_page - 1);
  }
  if (!lib.entries.empty()) library_remove(lib, lib.entries.front().id);

  if (listing(root + "/outside") + listing(data_folder + "/x.json") != before) std::abort();
  return 0;
}
