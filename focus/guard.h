// The distraction guard's program lists: the built-in categories, the
// programs never closed, the normal form of a program name, how a list entry
// matches a running program, the list of names to close and the names shown.
// Pure functions over read-only tables built once; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "focus/profile.h"

struct GuardCategory {
  std::string id;
  std::string title;
  std::vector<std::string> names;  // normal forms
};

// "browsers", "social", "games", "video", in the order of the guard tab.
const std::vector<GuardCategory>& guard_categories();
// Trimmed, ASCII lower case, no final ".exe", the last path part, only
// letters, digits, '-', '.', '_' and bytes from 0x80.
std::string guard_normalize_name(std::string_view name);
// The normal form is one of the programs never closed (shells, terminals,
// desktops, this program).
bool guard_never_block(std::string_view name);
// The entry matches a program known by `name` and `second` (either may be empty).
bool guard_name_matches(std::string_view entry, std::string_view name, std::string_view second);
// The distinct normal forms the guard closes, in first-seen order.
std::vector<std::string> guard_block_list(const FocusGuard& guard);
// The name shown for a program: the table's, else the normal form with
// '-' and '_' as blanks and its first letter upper-cased.
std::string guard_display_name(std::string_view name);
