// What the library home shows of its entries, without drawing: the time since
// a document was last opened, its reading progress, its kind's picture, the
// name filter, the grid's columns and the typed path of the open dialog.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docs/library.h"

// The picture of a kind on a card; the screen turns it into an icon glyph.
enum class LibraryKindIcon : uint8_t { document, sheet, slides, code, drawing, web, book };

// "just now" (under a minute, or a time later than now), "5 min ago",
// "3 h ago", "1 day ago", "2 days ago", "1 month ago", "4 months ago"
// (30-day months).
std::string library_home_time_ago(int64_t now_ms, int64_t opened_at_ms);
// "Not started" before the second page, else "Page 3 of 10".
std::string library_home_progress_text(const LibraryEntry& entry);
// Last page over the pages less one, 0..1; 0 under two pages.
float library_home_progress_fraction(const LibraryEntry& entry);
// By the first rule the lower-case kind text meets: "pdf"; "sheet", "excel",
// "csv"; "slide", "powerpoint", "impress"; "code", "source"; "svg", "dxf",
// "drawing"; "web", "html"; "epub", "book"; "picture"; else a document.
LibraryKindIcon library_home_kind_icon(std::string_view kind);
// The lower-case name holds the lower-case trimmed filter (ASCII letters
// only lower-cased); a filter of blanks matches every name.
bool library_home_filter_matches(std::string_view name, std::string_view filter);
// Indexes of the entries whose names pass the filter, in order.
std::vector<int32_t> library_home_filter(const std::vector<LibraryEntry>& entries, std::string_view filter);

struct LibraryHomeGrid {
  int32_t columns = 1;
  float card_width = 0;
};
// Columns of cards of width `card` with `spacing` between them in `width`
// (at least 1); outside the narrow layout the cards widen to fill the row.
LibraryHomeGrid library_home_grid(float width, float card, float spacing, bool narrow);

// The path typed in the open dialog: trimmed, and a path wrapped in single
// quotes loses them (double quotes stay).
std::string library_home_typed_path(std::string_view text);
