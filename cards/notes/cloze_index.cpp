/*
 * Walks a text backwards twice, remembering per nesting level the nearest closing pair and the
 * nearest "::", so that a later lookup is one array read.
 */
#include "cards/notes/cloze_index.h"

#include <algorithm>
#include <cstdint>

namespace {

bool pair_at(std::string_view s, size_t i, char c) { return i + 1 < s.size() && s[i] == c && s[i + 1] == c; }

}  // namespace

ClozeIndex::ClozeIndex(std::string_view s) : close_at(s.size() + 1, kNone), colon_at(s.size() + 1, kNone) {
  const size_t n = s.size();
  const int64_t offset = static_cast<int64_t>(n) + 1;
  // Stray "}}" make levels negative; they stay within -n..n, so adding n + 1 gives a valid index.
  std::vector<size_t> nearest(2 * n + 3, kNone);
  auto slot = [&](int64_t level) -> size_t& { return nearest[static_cast<size_t>(level + offset)]; };

  // Steps of the shared walk: start and running level before the step.
  struct Step {
    size_t at;
    int64_t level;
    int delta;
  };
  std::vector<Step> steps;
  int64_t level = 0;
  for (size_t i = 0; i < n;) {
    int delta = pair_at(s, i, '{') ? 1 : pair_at(s, i, '}') ? -1 : 0;
    steps.push_back({i, level, delta});
    level += delta;
    i += delta != 0 ? 2 : 1;
  }
  for (size_t k = steps.size(); k-- > 0;) {
    const Step& st = steps[k];
    if (st.delta < 0) slot(st.level) = st.at;
    close_at[st.at] = slot(st.level);
  }

  std::fill(nearest.begin(), nearest.end(), kNone);
  // Every adjacent pair counts here, so "{{{" raises the level by 2, while the walk above raises
  // it by 1.
  std::vector<int64_t> overlap(n + 1, 0);
  for (size_t j = 0; j < n; ++j) {
    overlap[j + 1] = overlap[j] + (pair_at(s, j, '{') ? 1 : pair_at(s, j, '}') ? -1 : 0);
  }
  for (size_t j = n; j-- > 0;) {
    if (pair_at(s, j, ':')) slot(overlap[j]) = j;
    colon_at[j] = slot(overlap[j]);
  }
}
