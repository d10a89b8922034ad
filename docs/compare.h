// The rows of a version compare: a line difference turned into rows where a
// removed line followed by an added one becomes one changed row with its
// word difference, and the list of rows on show with gaps where unchanged
// rows are left out. Plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docs/diff.h"

// One line of a compare view: '=' same, '-' removed, '+' added, '~' changed
// (a removed line paired with an added one; its text is the newer line).
struct CompareRow {
  char kind = '=';
  std::string text;
  int32_t page = -1;  // zero-based; -1 none
  std::vector<WordToken> words;  // '~' rows: the older line against the newer
};

// In order: '=' lines as they are (the newer page, else the older); a run of
// removed lines then added lines pairs the first of each into '~' rows, then
// the removed left over, then the added left over.
std::vector<CompareRow> compare_rows_from_lines(const DiffLines& lines);
int32_t compare_changed_rows(const std::vector<CompareRow>& rows);

// An entry of the shown list that stands for hidden rows.
constexpr int32_t kCompareGap = -1;
// Indexes of the rows on show: every row, or with `only_changes` each row
// that is a change or next to one, with kCompareGap where rows are skipped.
std::vector<int32_t> compare_shown_rows(const std::vector<CompareRow>& rows, bool only_changes);
