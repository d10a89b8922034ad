// What the reader's text view decides without a window: the lines of a page,
// the walk over a prose page (tables, pictures, headings, gaps), the titles of
// a sheet's columns, a picture's caption and shown size, and the highlights
// and search spans of a page. Pure: any thread. (text_split_lines is declared
// in docs/screens/reader.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "docs/document.h"
#include "docs/search.h"

inline constexpr int32_t kSheetMaxColumns = 63;
inline constexpr size_t kSheetTitleBytes = 30;
inline constexpr size_t kSheetCellBytes = 120;
inline constexpr size_t kHeadingMaxBytes = 79;

// The first occurrence of the needle, ASCII letters compared in lower case;
// npos when there is none (0 for an empty needle).
size_t text_find_nocase(std::string_view haystack, std::string_view needle);

// Calls f(line) for each line of the text as text_split_lines gives them,
// without copying.
template <class F>
void text_for_each_line(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) return;
    pos = nl + 1;
  }
}


// ---- prose pages
enum class ProseKind : uint8_t {
  text,     // an ordinary line, drawn untrimmed
  heading,  // a heading, `shown` without its leading "#"
  table,    // a pipe table: `rows`, header first, separator rows dropped
  picture,  // a picture marker: the page's picture `picture`
  gap,      // the first of one or more blank lines
};

struct ProseItem {
  ProseKind kind = ProseKind::text;
  size_t start = 0;  // byte range in the page text: the line, or the table's lines
  size_t end = 0;
  std::string_view shown;  // text and heading: what is drawn
  int32_t picture = -1;    // picture: index into the page's picture names
  bool big = false;        // picture: it is the whole page
  int32_t columns = 0;     // table
  std::vector<std::vector<std::string_view>> rows;  // table cells, trimmed
};

struct ProseWalk {
  std::string_view text;
  std::string_view trimmed;  // the whole page text trimmed
  size_t pos = 0;
  int32_t pictures = 0;  // picture names the page has
  int32_t pictures_used = 0;
  bool after_blank = false;
};

ProseWalk prose_walk_begin(std::string_view text, int32_t pictures);
// The next item to draw; false at the end of the text. Reusing one item keeps
// the rows' storage from call to call.
bool prose_walk_next(ProseWalk& walk, ProseItem& item);

// A trimmed line of at most 79 bytes that starts with "# ", "## " or "### ",
// or of at least 4 bytes with a capital A..Z and no ASCII lower-case letter.
// `shown` is the line without its leading "#", trimmed again.
bool prose_heading(std::string_view trimmed, std::string_view& shown);
// The cells of a trimmed line that starts with "|".
void prose_table_cells(std::string_view trimmed, std::vector<std::string_view>& cells);
// Cells all non-empty and made of blanks, "-" and ":" only.
bool prose_separator_row(const std::vector<std::string_view>& cells);

// ---- sheets
// The longest row's length, at most 63.
int32_t sheet_column_count(const std::vector<std::vector<std::string>>& rows);
// The first row's cell made one line and cut after 30 bytes, or "A" + i mod
// 26 when it is missing or empty.
std::string sheet_column_title(const std::vector<std::vector<std::string>>& rows, int32_t column);
// The spreadsheet's number of rows[row]: the header is row 1.
int32_t sheet_row_number(int32_t row);
// The cell as text_one_line(cell, n) shows it: the cell itself when that
// changes nothing, else the copy in `scratch`.
std::string_view sheet_cell_shown(std::string_view cell, size_t n, std::string& scratch);

// ---- pictures
// The name of a "[Picture: name]" marker line; empty for "[Picture]".
std::string_view picture_caption(std::string_view marker_line);

struct PictureSize {
  float width = 0;
  float height = 0;
};
// A picture of tw x th pixels shown in width `avail`: at most factor x zoom
// x tw wide and at most a share of `work_height` high (big: 0.85 and 1.0,
// else 0.6 and 0.9), its proportions kept.
PictureSize picture_display_size(int tw, int th, float avail, float zoom, bool big, float work_height);

// ---- highlights and search
struct MarkRange {
  size_t start = 0;  // byte range in the page text
  size_t end = 0;
  int32_t color = 0;  // index into marks_palette, clamped to 0..4
  std::string id;
};

// The marks of the page whose trimmed quote occurs in its text, compared in
// ASCII lower case; each range at the quote's first occurrence.
std::vector<MarkRange> page_mark_ranges(const std::vector<json>& marks, int32_t page, std::string_view text);

// The spans of the last hit on the page (null when none) and whether that hit
// is the selected one.
struct PageSpans {
  const std::vector<SearchSpan>* spans = nullptr;
  bool selected = false;
};
PageSpans page_search_spans(const std::vector<SearchHit>& hits, int32_t current, int32_t page);

// a0..a1 and b0..b1 share a byte.
inline bool ranges_overlap(size_t a0, size_t a1, size_t b0, size_t b1) { return a0 < b1 && b0 < a1; }
bool span_overlaps_line(const std::vector<SearchSpan>& spans, size_t start, size_t end);

// ---- code pages
// The block-comment state after every line of pages 0..page-1, in order.
bool code_comment_state_before(const Document& doc, int32_t page);
