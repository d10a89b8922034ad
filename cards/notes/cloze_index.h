// Where each cloze closes and where its answer ends, for every position right
// after a "::", found in time linear in the text, so a scan stays linear
// however deeply clozes nest or fail to close.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The closing search steps over "{{" and "}}" as pairs and over other bytes
// one at a time. A search starts right after a "::" and the ':' before it is
// never part of a pair, so every search walks the same steps as one walk from
// the start of the text; the closing pair of a search from q is the first
// "}}" step at which the running level equals the level at q. The answer ends
// at the first "::" whose level, counted over every adjacent pair, equals the
// level at the start of the content.
struct ClozeIndex {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> close_at;  // start of the closing "}}"; kNone when there is none
  std::vector<size_t> colon_at;  // start of the first "::" at the same overlapping level

  explicit ClozeIndex(std::string_view s);
};
