// Arbitrary bytes as "reader/groups.json": reading a link never throws,
// restoring keeps the state's lists, and saving a link afterwards leaves an
// object that holds it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/files.h"
#include "fuzz_util.h"
#include "groups/together.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const std::string d = fuzz_temp_path("data");
    std::filesystem::create_directories(d + "/reader");
    return d;
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_write_temp("data/reader/groups.json", bytes);

  // The paths the file names, and one it may not.
  std::vector<std::string> paths = {"/docs/Open.pdf", ""};
  const json parsed = json_parse_safe(bytes, 200);
  if (parsed.is_object()) {
    for (const auto& [key, value] : parsed.items()) {
      if (paths.size() >= 8) break;
      paths.push_back(key);
    }
  }
  for (const std::string& path : paths) {
    const TogetherLink link = together_read_link(dir, path);
    TogetherState s;
    together_restore(s, dir, path);
    fuzz_check(s.link.doc == link.doc && s.group_marks.is_array() && s.group_versions.is_array());
    fuzz_check(link.doc.empty() || s.marks_refreshed_at == -1e9);
  }
  const TogetherLink mine = {"g", "G", "d", "N", 2, 3};
  fuzz_check(together_write_link(dir, paths.back(), mine));
  std::string text;
  fuzz_check(file_read_all(dir + "/reader/groups.json", text));
  const json written = json_parse_safe(text, 200);
  fuzz_check(written.is_object());
  const TogetherLink back = together_read_link(dir, paths.back());
  fuzz_check(back.doc == "d" && back.version == 2 && back.versions == 3 && back.group_name == "G");
  fuzz_check(together_write_link(dir, paths.back(), TogetherLink{}));
  fuzz_check(together_read_link(dir, paths.back()).doc.empty());
  return 0;
}
