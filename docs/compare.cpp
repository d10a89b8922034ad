/*
 * Turns a line difference into rows for display and picks which of them to show. One pass copies
 * equal lines and folds each run of removals, with the additions right after it, into paired rows
 * whose word marks come from marks_diff_texts. A second pass gives indexes into that row list, so
 * its result holds only while the rows keep their order and number.
 */
#include "docs/compare.h"

#include <algorithm>

std::vector<CompareRow> compare_rows_from_lines(const DiffLines& lines) {
  std::vector<CompareRow> rows;
  rows.reserve(lines.lines.size());
  const std::vector<DiffLine>& in = lines.lines;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i].op == '=') {
      rows.push_back({'=', in[i].text, in[i].page_b >= 0 ? in[i].page_b : in[i].page_a, {}});
      ++i;
      continue;
    }
    // An addition that comes first gives d = 0 and isn't paired with removals after it. With '-'
    // or '+' here d + a is at least 1, so i moves on.
    size_t d = 0, a = 0;
    while (i + d < in.size() && in[i + d].op == '-') ++d;
    while (i + d + a < in.size() && in[i + d + a].op == '+') ++a;
    const size_t pairs = std::min(d, a);
    // 3 removed and 1 added lines give one '~' row, then two '-' rows.
    for (size_t k = 0; k < pairs; ++k) {
      const DiffLine& removed = in[i + k];
      const DiffLine& added = in[i + d + k];
      rows.push_back({'~', added.text, added.page_b, marks_diff_texts(removed.text, added.text)});
    }
    for (size_t k = pairs; k < d; ++k) rows.push_back({'-', in[i + k].text, in[i + k].page_a, {}});
    for (size_t k = pairs; k < a; ++k) rows.push_back({'+', in[i + d + k].text, in[i + d + k].page_b, {}});
    i += d + a;
  }
  return rows;
}

int32_t compare_changed_rows(const std::vector<CompareRow>& rows) {
  const auto changed = [](const CompareRow& r) { return r.kind == '~'; };
  return static_cast<int32_t>(std::count_if(rows.begin(), rows.end(), changed));
}

std::vector<int32_t> compare_shown_rows(const std::vector<CompareRow>& rows, bool only_changes) {
  const int32_t n = static_cast<int32_t>(rows.size());
  std::vector<int32_t> shown;
  if (!only_changes) {
    shown.resize(rows.size());
    for (int32_t i = 0; i < n; ++i) shown[static_cast<size_t>(i)] = i;
    return shown;
  }
  // Indexes outside the rows count as unchanged, so the first and last row need no special case.
  auto changed = [&](int32_t i) { return i >= 0 && i < n && rows[static_cast<size_t>(i)].kind != '='; };
  int32_t last = -1;  // the last row put in
  for (int32_t i = 0; i < n; ++i) {
    if (!changed(i - 1) && !changed(i) && !changed(i + 1)) continue;
    if (i != last + 1) shown.push_back(kCompareGap);
    shown.push_back(i);
    last = i;
  }
  // With 7 rows and only row 3 changed the list is gap, 2, 3, 4, gap; without changes it stays
  // empty.
  if (last >= 0 && last != n - 1) shown.push_back(kCompareGap);
  return shown;
}
