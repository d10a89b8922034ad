// The page tools' decisions without a window: what a finished drag is, the
// highlighter's box, the redaction boxes' count line and "Undo", when a
// release opens a note, and where one page's marks lie in the combined list.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json_util.h"
#include "groups/marks.h"

// Both moves below this (in page fractions) make a drag a click.
constexpr float kMarksClickMove = 0.006f;
// The narrowest highlight a drag makes, so that it never reads as a pinned note.
constexpr float kMarksMinHighlightWidth = 0.002f;

// A finished drag: its box from the smaller to the larger corner, and
// whether it counts as a click.
struct MarksDrag {
  MarkRect box;
  bool click = false;
};
MarksDrag marks_tool_drag(float start_x, float start_y, float end_x, float end_y);

// What the highlighter asks the text of: for a click a box 0.004 wide and
// 0.008 high around the start; for a drag the dragged box, widened about its
// middle to at least 0.002 (and kept on the page).
MarkRect marks_tool_highlight_box(const MarksDrag& drag, float start_x, float start_y);

// marks_rects_of into a list of the caller's, reusing its room (a frame
// reads every drawn mark's rectangles).
void marks_tool_rects_into(const json& mark, std::vector<MarkRect>& out);

// No rectangle, or one narrower than 0.0001: drawn as a disc.
bool marks_tool_is_disc(const std::vector<MarkRect>& rects);

using MarksRedactionBoxes = std::map<int, std::vector<MarkRect>>;
int marks_tool_box_count(const MarksRedactionBoxes& boxes);
// "3 boxes on 1 page"; empty when there are none.
std::string marks_tool_count_text(const MarksRedactionBoxes& boxes);
// Removes the last box of the current page when it has any, else of the
// highest page that has boxes; a page left empty loses its entry. The page
// it took from, or -1 when there was none.
int marks_tool_undo(MarksRedactionBoxes& boxes, int current_page);

// A release on a mark opens its note when the pointer moved less than 4 px
// up or down since the press.
bool marks_tool_release_opens(float press_y, float release_y);

// The entries of one page in a list ordered by "page": [first, end).
std::pair<size_t, size_t> marks_tool_page_range(const std::vector<json>& list, int page);
