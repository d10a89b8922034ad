// Layout of the reader's page column and of a drawing: displayed page sizes
// for the three zoom modes, the page tops, the current page, the band of
// pages that are drawn, and the zoom steps of the wheel and of a pinch. Plain
// arithmetic in pixels; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/engine.h"

// What the page view knows of its frame. A PDF point is font_size / 12
// pixels at zoom 1; an em is font_size pixels.
struct PageLayoutView {
  int32_t zoom_mode = 0;  // 0 fit width, 1 whole page, 2 the factor in zoom
  float zoom = 1.0f;
  float font_size = 16.0f;
  float avail_width = 0;     // content width of the page area
  float visible_height = 0;  // page area's height less the style's padding
};

struct PageBox {
  float width = 0;
  float height = 0;
};

// The gap between pages: 0.9 em.
float page_layout_gap(float font_size);
// The page's size as laid out; 612 x 792 points for a page index outside the list.
PdfPageSize page_layout_page(const PdfPageSizes& pages, int32_t index);
// Displayed size of a page of w x h points.
PageBox page_layout_size(const PageLayoutView& view, PdfPageSize page);

// Sizes of every page and their tops: tops[0] = 0, tops[i + 1] = tops[i] +
// height[i] + gap (n + 1 values). `widest` gets the widest page.
void page_layout_column(const PageLayoutView& view, const PdfPageSizes& pages, std::vector<PageBox>& boxes,
                        std::vector<float>& tops, float& widest);
// The page covering the line 35 % down the visible part, scrolled to y.
int32_t page_layout_current(const std::vector<float>& tops, int32_t n, float scroll_y, float visible_height);
// Pages [first, end) drawn: from one screen above to two below the visible part.
void page_layout_band(const std::vector<float>& tops, int32_t n, float scroll_y, float visible_height,
                      int32_t& first, int32_t& end);

// The zoom of the current page before this frame's pinch: the factor in
// mode 2, else the width shown last frame over the page's natural width.
float page_layout_effective_zoom(int32_t zoom_mode, float zoom, float shown_width, PdfPageSize page, float font_size);
// Ctrl and the wheel: x 1.1 away from the user, / 1.1 towards, from 100 % in
// a fit mode, within 0.25..5.
float page_layout_wheel_zoom(int32_t zoom_mode, float zoom, float wheel);
// The scroll that keeps the point `offset` pixels into the window in place
// when the zoom goes from z to z2.
float page_layout_pinch_scroll(float z, float z2, float scroll, float offset);
// The picture width asked of the render cache for a page shown `width` wide.
int32_t page_layout_picture_width(float width, float framebuffer_scale, float pinch_ratio);

// The scale of a drawing of the given extent: fits the width, at most 28 em
// tall at zoom 1, times `zoom_factor`. 0 when an extent is not positive.
float drawing_layout_scale(double extent_x, double extent_y, float avail_width, float font_size, float zoom_factor);
