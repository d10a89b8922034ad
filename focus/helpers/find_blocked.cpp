// Which running processes the guard closes.
#include <string_view>

#include "focus/guard.h"
#include "focus/helpers/helpers.h"

namespace {

// Looks for the name anywhere in the text, so a path with it in a folder name counts too. Only
// these two spellings match.
bool names_own_program(std::string_view text) {
  return text.find("vizivudader") != std::string_view::npos || text.find("VizivuDader") != std::string_view::npos;
}

// Without an "apps" object nothing is permitted, and a member whose value isn't a number is passed
// over.
bool permitted(const json& permits, const ProcessEntry& p, const std::string& entry, int64_t now_ms) {
  const json* apps = json_find_member(permits, "apps");
  if (apps == nullptr || !apps->is_object()) return false;
  for (auto it = apps->begin(); it != apps->end(); ++it) {
    if (!it.value().is_number()) continue;
    int64_t until = json_value_int64(&it.value(), 0);
    // A permit whose end equals now_ms has already run out.
    if (until <= now_ms) continue;
    const std::string& key = it.key();
    // The key is also tried against the block-list entry, so a permit given under the entry's name
    // covers a process that only the entry matches.
    if (guard_name_matches(key, p.name, p.image) || guard_name_matches(key, entry, "")) return true;
  }
  return false;
}

}  // namespace

std::vector<ProcessEntry> guard_find_blocked(const std::vector<ProcessEntry>& processes,
                                             const std::vector<std::string>& block_list, const json& permits,
                                             int64_t now_ms) {
  std::vector<ProcessEntry> out;
  if (block_list.empty()) return out;
  const int32_t own = os_current_pid();
  for (const ProcessEntry& p : processes) {
    if (p.pid == own) continue;
    // Tested before the block list, so no entry there can override it.
    if (guard_never_block(p.name) || guard_never_block(p.image)) continue;
    if (names_own_program(p.name) || names_own_program(p.image)) continue;
    const std::string* entry = nullptr;
    for (const std::string& e : block_list) {
      if (guard_name_matches(e, p.name, p.image)) {
        entry = &e;
        break;
      }
    }
    if (entry == nullptr) continue;
    if (permitted(permits, p, *entry, now_ms)) continue;
    out.push_back(p);
  }
  return out;
}
