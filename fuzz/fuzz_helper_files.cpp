// The helper files read from the data folder: "focus_permits.json" as the
// companion reads it at each guard pass (then matched over a fixed process
// list), and "companion.json" as the main program reads it. Neither may
// crash; a closed process is always one the list matched.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/json_util.h"
#include "focus/helpers/helpers.h"

namespace {

constexpr int64_t kNow = 1'760'000'000'000;

const std::vector<ProcessEntry>& processes() {
  static const std::vector<ProcessEntry> list = [] {
    std::vector<ProcessEntry> out;
    const char* names[][2] = {{"discord", "/usr/bin/discord"}, {"steam", "/usr/games/steam"},
                              {"bash", "/usr/bin/bash"},       {"firefox-esr", "/usr/lib/firefox-esr/firefox-esr"},
                              {"", "/opt/VizivuDader/x"},      {"vlc", "vlc"}};
    int32_t pid = 100;
    for (auto& n : names) {
      ProcessEntry p;
      p.pid = pid++;
      p.name = n[0];
      p.image = n[1];
      out.push_back(p);
    }
    return out;
  }();
  return list;
}

const std::string& folder() {
  static const std::string path = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vd-fuzz-helpers-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  json permits = json_parse_safe(bytes, 200);
  if (!permits.is_object()) permits = json::object();
  static const std::vector<std::string> block_list = {"discord", "steam", "bash", "firefox", "vlc", "x"};
  const std::vector<ProcessEntry> closed = guard_find_blocked(processes(), block_list, permits, kNow);
  for (const ProcessEntry& p : closed) {
    if (p.pid == 102 || p.pid == 104) std::abort();  // a shell, this program's own
  }
  if (closed.size() > processes().size()) std::abort();

  const std::string& dir = folder();
  if (!file_write_atomic(helper_data_path(dir, "companion.json"), bytes)) return 0;
  const json status = companion_status_read(dir);
  if (!status.is_object()) std::abort();
  const int32_t all = companion_events_since(dir, INT64_MIN);
  const int32_t later = companion_events_since(dir, kNow);
  if (later > all || all < 0) std::abort();
  const json* events = json_find_member(status, "events");
  if (all > 0 && (events == nullptr || !events->is_array() || static_cast<size_t>(all) > events->size())) std::abort();
  return 0;
}
