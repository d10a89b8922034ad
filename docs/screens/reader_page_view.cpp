// The page view: a PDF's pages as pictures from the render cache, stacked in
// one scrolling column with search hits and marks over them; the zoom by
// Ctrl and the wheel and by a pinch; and the view of an SVG or DXF drawing.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/page_layout.h"
#include "docs/screens/reader.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"

namespace {

// The column's two arrays, kept between frames so that a frame doesn't
// allocate them anew (main thread only).
struct ColumnScratch {
  // One box per page, in page order.
  std::vector<PageBox> boxes;
  // One entry more than there are pages: tops[n] is the height of the whole column.
  std::vector<float> tops;
};

ColumnScratch& column_scratch() {
  static ColumnScratch scratch;
  return scratch;
}

// Walks the whole hit list, so it is called only for pages in view and while a search is on.
bool page_has_hit(const DocsScreenState& s, int32_t page) {
  return std::any_of(s.search_hits.begin(), s.search_hits.end(),
                     [page](const SearchHit& hit) { return hit.page == page; });
}

// -1 when no hit is selected or the selection lies past the end of the list; no page has that
// index.
int32_t selected_hit_page(const DocsScreenState& s) {
  if (s.search_current < 0 || static_cast<size_t>(s.search_current) >= s.search_hits.size()) return -1;
  return s.search_hits[static_cast<size_t>(s.search_current)].page;
}

// Marks the places of the search words on one page. The rectangles are fractions of the page: with
// a box 600 wide, x0 = 0.25 lies 150 from its left edge, less 1 for the margin. With no rectangles
// to be had, nothing is drawn in this frame. `selected` colours all the marks on the page, not
// just one hit.
void search_marks(DocsScreenState& s, int32_t page, const ImVec2& min, const PageBox& box, bool selected) {
  const std::vector<PageRect>* rects = pdf_page_search_rects(pdf_engine(), s.pdf_doc, page, s.search_words);
  if (!rects) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 color = selected ? IM_COL32(255, 170, 0, 110) : IM_COL32(255, 230, 0, 90);
  for (const PageRect& r : *rects) {
    dl->AddRectFilled(ImVec2(min.x + r.x0 * box.width - 1, min.y + r.y0 * box.height - 1),
                      ImVec2(min.x + r.x1 * box.width + 1, min.y + r.y1 * box.height + 1), color, 2);
  }
}

}  // namespace

// Turns a pinch over the current window into a new zoom and scroll. It has to be called inside the
// window that scrolls, and before the layout, so that the same frame is laid out with the new
// zoom.
void reader_apply_pinch(App& app, DocsScreenState& s, float effective_zoom) {
  const AppPlatform& p = app.platform;
  if (!p.pinch_active) {
    s.pinch_base_zoom = 0;
    // A last scale that arrives as the fingers lift is still applied.
    if (p.pinch_scale == 1.0f) return;
  }
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const bool inside =
      p.pinch_x >= pos.x && p.pinch_x < pos.x + size.x && p.pinch_y >= pos.y && p.pinch_y < pos.y + size.y;
  // Written as a negation so that a zoom that isn't a number is turned away as well.
  if (!inside || !(effective_zoom > 0)) return;
  // Set once at the start of a pinch and kept until it ends; reader_page_view uses it to choose
  // the picture size.
  if (p.pinch_active && s.pinch_base_zoom <= 0) s.pinch_base_zoom = effective_zoom;
  if (p.pinch_scale == 1.0f) return;
  const float z = effective_zoom;
  // The scale multiplies the zoom of this moment, not that of the pinch's start. At zoom 4 a scale
  // of 1.5 gives 6, which is held to 5.
  const float z2 = std::clamp(p.pinch_scale * z, 0.25f, 5.0f);
  // At either limit the zoom no longer changes, and then the scroll mustn't move either.
  if (std::fabs(z2 - z) < 0.0001f) return;
  // The offset of the fingers within the window is passed along so that the scroll is worked out
  // around that point.
  ImGui::SetScrollX(page_layout_pinch_scroll(z, z2, ImGui::GetScrollX(), p.pinch_x - pos.x));
  ImGui::SetScrollY(page_layout_pinch_scroll(z, z2, ImGui::GetScrollY(), p.pinch_y - pos.y));
  s.zoom = z2;
  s.zoom_mode = 2;
}

// Handles zoom first, then the layout, then the scroll, and draws last. Each step uses the result
// of the one before, so a zoom or jump shows in the same frame. Pages are painted straight to the
// draw list, and one Dummy at the end gives the window its scroll size.
void reader_page_view(App& app, DocsScreenState& s) {
  const int32_t n = reader_page_count(s);
  if (n <= 0) {
    ui_empty_state(icon(Icon::documents), "No pages", nullptr, nullptr);
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  const float font = ImGui::GetFontSize();

  if (ImGui::IsWindowHovered() && io.KeyCtrl && io.MouseWheel != 0) {
    s.zoom = page_layout_wheel_zoom(s.zoom_mode, s.zoom, io.MouseWheel);
    s.zoom_mode = 2;
    // A new zoom moves every page in the column, so the view goes back to the top of the current
    // one.
    s.scroll_to_page = s.page;
    s.scroll_to_fraction = 0;
  }

  // s.page may lie outside the present document, so it is held to a valid index before it is used.
  const int32_t c = std::clamp(s.page, 0, n - 1);
  reader_apply_pinch(
      app, s, page_layout_effective_zoom(s.zoom_mode, s.zoom, s.shown_page_width, page_layout_page(s.pdf_pages, c), font));

  PageLayoutView view;
  view.zoom_mode = s.zoom_mode;
  view.zoom = s.zoom;
  view.font_size = font;
  view.avail_width = ImGui::GetContentRegionAvail().x;
  view.visible_height = ImGui::GetWindowHeight() - 2 * ImGui::GetStyle().WindowPadding.y;
  const float visible = view.visible_height;
  ColumnScratch& col = column_scratch();
  float widest = 0;
  page_layout_column(view, s.pdf_pages, col.boxes, col.tops, widest);
  // The next frame's effective zoom is worked out from this width.
  s.shown_page_width = col.boxes[static_cast<size_t>(c)].width;

  // The scroll asked for takes effect in the next frame; this frame already
  // lays out from it, so the current page doesn't flicker back.
  float y = ImGui::GetScrollY();
  if (s.scroll_to_page >= 0) {
    const size_t t = static_cast<size_t>(std::min(s.scroll_to_page, n - 1));
    // A page whose top is at 1000 and whose height is 800, with a fraction of 0.5, scrolls to
    // 1400.
    y = col.tops[t] + col.boxes[t].height * s.scroll_to_fraction;
    ImGui::SetScrollY(y);
    // Used up once; otherwise the student couldn't scroll away from the page.
    s.scroll_to_page = -1;
  }
  s.page = page_layout_current(col.tops, n, y, visible);

  int32_t first = 0, end = 0;
  // Only pages from first up to, but not including, end are drawn, so a long document doesn't cost
  // more per frame.
  page_layout_band(col.tops, n, y, visible, first, end);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ThemeColors& theme = ui_theme();
  const float column = std::max(widest, view.avail_width);
  const float framebuffer_scale = io.DisplayFramebufferScale.x;
  // While the fingers are down, this is the zoom at the start divided by the zoom now: 0.5 after
  // going from 1 to 2. It lets the picture size stay steady instead of asking for a new one at
  // each step.
  const float pinch_ratio = s.pinch_base_zoom > 0 && s.zoom_mode == 2 ? s.pinch_base_zoom / s.zoom : 1.0f;
  const ImU32 shadow = IM_COL32(0, 0, 0, theme.light ? 30 : 90);
  const bool marking = !s.search_words.empty() && !s.search_hits.empty();
  const int32_t selected_page = selected_hit_page(s);
  PdfEngine& engine = pdf_engine();

  for (int32_t i = first; i < end; ++i) {
    const PageBox& box = col.boxes[static_cast<size_t>(i)];
    const float top_in_column = col.tops[static_cast<size_t>(i)];
    // Centred in the column, but never left of its start: a 600 wide page in a 1000 wide column
    // begins at 200.
    const ImVec2 min(origin.x + std::max((column - box.width) / 2, 0.0f), origin.y + top_in_column);
    const ImVec2 max(min.x + box.width, min.y + box.height);
    dl->AddRectFilled(ImVec2(min.x + 1, min.y + 2), ImVec2(max.x + 2, max.y + 3), shadow, 2);
    dl->AddRectFilled(min, max, IM_COL32_WHITE);

    const PdfTexture* picture =
        pdf_page_texture(engine, s.pdf_doc, i, page_layout_picture_width(box.width, framebuffer_scale, pinch_ratio));
    // The picture may not be ready; the white sheet painted above then stands in for it.
    if (picture && picture->id != 0)
      dl->AddImage(ImTextureRef(static_cast<ImTextureID>(picture->id)), min, max, ImVec2(0, 0), ImVec2(1, 1),
                   IM_COL32_WHITE);

    // The band can hold pages outside the window. Their pictures are asked for, but the waiting
    // text and search marks are only for pages within 4 pixels of view.
    const bool on_view = top_in_column < y + visible + 4 && top_in_column + box.height > y - 4;
    if (on_view && !(picture && picture->id != 0)) {
      const char* text = "Drawing the page...";
      const float w = ImGui::CalcTextSize(text).x;
      dl->AddText(ImVec2(min.x + (box.width - w) / 2, min.y + 2 * font), IM_COL32(120, 120, 130, 255), text);
    }
    if (on_view && marking && page_has_hit(s, i)) search_marks(s, i, min, box, i == selected_page);

    marks_draw_page(s, app, i, min.x, min.y, box.width, box.height, on_view);

    if (i == s.page && n >= 2) {
      char label[32];
      std::snprintf(label, sizeof label, "%d / %d", i + 1, n);
      const float w = ImGui::CalcTextSize(label).x;
      dl->AddText(ImVec2(min.x + (box.width - w) / 2, max.y + 2), ui_color_u32(theme.text_faint), label);
    }
  }

  marks_end_unseen_drag(s, app);
  // The drawing above doesn't move ImGui's cursor, so this reserves the column's full size;
  // without it the window would have nothing to scroll.
  ImGui::Dummy(ImVec2(widest, col.tops[static_cast<size_t>(n)]));
}

void reader_drawing_view(App& app, DocsScreenState& s) {
  if (!s.drawing) return;
  const Drawing& d = *s.drawing;
  const double extent_x = d.max_x - d.min_x;
  const double extent_y = d.max_y - d.min_y;
  // An extent of zero can't be scaled, and the negated tests also catch values that aren't
  // numbers.
  if (!(extent_x > 0) || !(extent_y > 0)) return;
  reader_apply_pinch(app, s, s.zoom_mode == 2 ? s.zoom : 1.0f);

  const float avail = ImGui::GetContentRegionAvail().x;
  const float font = ImGui::GetFontSize();
  // The zoom is read again here because the pinch above may just have changed it. Outside
  // zoom_mode 2 it counts as 1.
  const float scale = drawing_layout_scale(extent_x, extent_y, avail, font, s.zoom_mode == 2 ? s.zoom : 1.0f);
  const float width = static_cast<float>(extent_x) * scale;
  const float height = static_cast<float>(extent_y) * scale;
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const float left = cursor.x + std::max((avail - width) / 2, 0.0f);
  const float top = cursor.y;
  // Maps a drawing point to the screen. When y points up, it is turned over: in a height of 100, a
  // point 30 above the bottom is drawn 70 below the top.
  auto map = [&](const DrawPoint& p) {
    const float x = static_cast<float>((p.x - d.min_x) * scale) + left;
    const float down = static_cast<float>((p.y - d.min_y) * scale);
    return ImVec2(x, d.y_up ? top + (height - down) : top + down);
  };

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(left, top), ImVec2(left + width, top + height), IM_COL32_WHITE, 4);
  // Keeps lines and words within the sheet, and within the window's own clip, since the last
  // argument intersects the two.
  dl->PushClipRect(ImVec2(left, top), ImVec2(left + width, top + height), true);
  static std::vector<ImVec2> points;  // reused from frame to frame
  for (const std::vector<DrawPoint>& line : d.polylines) {
    if (line.size() < 2) continue;
    points.clear();
    for (const DrawPoint& p : line) points.push_back(map(p));
    dl->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(30, 40, 60, 255), ImDrawFlags_None,
                    1.2f);
  }
  // The drawing's own words are drawn as they are, never looked up for a translation.
  tr_limit_to_labels(nullptr, nullptr);
  // Words keep the interface's font size at any zoom; only their position follows the drawing.
  for (const DrawText& t : d.texts)
    dl->AddText(ImGui::GetFont(), font, map(t.at), IM_COL32(20, 20, 30, 255), t.text.c_str());
  tr_unlimit();
  dl->PopClipRect();
  // Reserves the drawing's height so that the window can scroll over it.
  ImGui::Dummy(ImVec2(avail, height));
}
