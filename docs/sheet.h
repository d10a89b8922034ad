// What the spreadsheet readers (Excel, OpenDocument) share: a sheet's cells
// kept compactly while it is read (texts back to back in one buffer, shared
// strings by index), turned into rows once it is done under the workbook's
// caps, and the note a sheet cut short leaves. Pure: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"
#include "docs/document.h"
#include "docs/package.h"

inline constexpr uint32_t kSheetMaxRows = 1048576;
inline constexpr uint32_t kSheetMaxColumns = 16384;
// Cell text one sheet may hold while it is read, and the cell text all the
// rows of a workbook may hold (a string shared by many cells counts for each).
inline constexpr size_t kSheetTextCap = kZipEntryLimit;
inline constexpr size_t kSheetRowsTextCap = kZipTotalLimit;

// Strings many cells point to (an Excel workbook's shared strings).
struct SheetStrings {
  std::string text;            // back to back
  std::vector<uint32_t> ends;  // string i ends at ends[i] and starts where i - 1 ends
};

void sheet_strings_add(SheetStrings& s, std::string_view text);
std::string_view sheet_string(const SheetStrings& s, size_t i);

struct SheetCell {
  uint32_t row = 0;  // 1-based
  uint32_t col = 0;  // 1-based
  uint32_t at = 0;   // its text: in SheetCells::text, or string `at` of the shared ones
  uint32_t size = 0;  // kSheetShared: a shared string
};
inline constexpr uint32_t kSheetShared = 0xFFFFFFFFu;

struct SheetCells {
  std::vector<SheetCell> cells;
  std::string text;
};

// What is left of a workbook's caps.
struct SheetBudget {
  size_t cells = kDocCellCap;
  size_t text = kSheetRowsTextCap;
};

// Adds a cell whose text is stored once (made valid UTF-8); the span it got
// is in *at and *size for cells that repeat it. False (nothing added) when
// the sheet's text would pass kSheetTextCap.
bool sheet_add_text(SheetCells& s, uint32_t row, uint32_t col, std::string_view text, uint32_t* at = nullptr,
                    uint32_t* size = nullptr);
// Adds a cell with the text of another cell (at, size) or shared string `at`
// (size kSheetShared).
void sheet_add_same(SheetCells& s, uint32_t row, uint32_t col, uint32_t at, uint32_t size);

// The cells as rows, gaps filled with "", each row as long as its last cell;
// with `trim` blank trailing cells (white space only) and empty trailing rows
// are dropped. A cell written twice: the last one counts. Each row costs at
// least one cell of the budget, so a far-off cell can't make the grid big;
// `cut` when the budget ran out (the whole rows before are kept). Every vector is
// exactly as long as it needs; the cells are emptied.
// Drops the cells of rows from `first` on (the row a cap cut short).
void sheet_drop_rows_from(SheetCells& s, uint32_t first);

std::vector<std::vector<std::string>> sheet_rows(SheetCells& s, const SheetStrings* shared, bool trim,
                                                 SheetBudget& budget, bool& cut);

// A number as written, without float noise: the shortest form that gives the
// same value at 15 significant digits; the text itself when it is no number.
std::string sheet_number_text(std::string_view written);

// "The sheet "Data" is too big: only its first 123 rows were read."
void sheet_note_cut(Document& doc, std::string_view sheet, size_t rows);
