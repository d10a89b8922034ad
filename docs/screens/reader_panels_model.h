// What the reader's "Contents" and "Pages" panels and its "About this
// document" dialog decide without a window: the current chapter or outline
// entry, the rows' indents and fonts, the outline filter, the pages panel's
// cells, a page's first line and the dialog's rows. Pure: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "docs/document.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/page_layout.h"

// ---- contents
// The contents are a code outline when the first entry has a line number.
bool contents_is_outline(const std::vector<TocEntry>& toc);
// The entry of the page being read: for chapters the last one starting at or
// before the page, for an outline the last one at or before the page's middle
// line (page x 60 + 31); -1 when there is none.
int32_t contents_current(const std::vector<TocEntry>& toc, int32_t page);
// Indent steps of a row: level - 1 held to 0..5.
int32_t contents_indent_steps(int32_t level);
// Chapters of level 1 or below are semibold.
bool contents_chapter_semibold(int32_t level);
// Outline rows of types and modules ("class ", "struct "...) are semibold.
bool outline_title_semibold(std::string_view title);
// The filter as used: trimmed, ASCII letters lower-cased.
std::string outline_filter_key(std::string_view typed);
// Indexes of the entries the filter shows (all of them for an empty filter).
void outline_shown_rows(const std::vector<TocEntry>& toc, std::string_view filter_key, std::vector<int32_t>& out);

// ---- pages
struct PagesGrid {
  int32_t columns = 1;
  float cell_width = 0;
  float cell_height = 0;
};
// Three columns of thumbnails in the narrow layout, else one; labels and
// first lines when there are no pictures.
PagesGrid pages_panel_grid(bool pictures, bool narrow, float avail_width, float spacing_x, float font_size);
// The thumbnail inside a cell of that width, keeping the page's proportions.
PageBox pages_thumbnail_box(float cell_width, PdfPageSize page);
// Where the panel scrolls when it is shown: the current page's row, 4 em down.
float pages_panel_scroll(const PagesGrid& grid, int32_t page, float spacing_y, float font_size);
// The page's text from its first character that is not a tab, line feed,
// carriage return or blank, up to the next line feed.
std::string_view page_first_line(std::string_view text);

// ---- about this document
// "1024 KB" below 1,048,576 bytes, else "1.0 MB".
std::string about_size_text(double bytes);
// What "Shown as" says: the engine's pictures, a PDF shown as text, or text pages.
std::string about_shown_as(const DocsScreenState& s);
// The dialog's table: kind, pages, words, the document's facts and how it is shown.
std::vector<AboutRow> reader_about_rows(const DocsScreenState& s);
