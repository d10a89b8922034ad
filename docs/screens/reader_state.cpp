// The reader's operations without a window: page count and moves, zoom
// steps, the text of a range of pages, the document as a PDF to edit, the
// remembered position, and the page column's layout.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "core/files.h"
#include "core/text.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/page_layout.h"
#include "docs/screens/reader.h"

namespace {

// The zoom buttons and the wheel share these bounds.
constexpr float kZoomMin = 0.25f;
constexpr float kZoomMax = 5.0f;
constexpr float kZoomStep = 1.2f;
constexpr double kRememberEvery = 2.0;  // seconds of UI time

}  // namespace

int32_t reader_page_count(const DocsScreenState& s) {
  // An open PDF is counted by its own pages even while it is shown as text, so this can differ
  // from doc.pages.
  if (s.pdf_doc != 0) return static_cast<int32_t>(s.pdf_pages.pages.size());
  return static_cast<int32_t>(s.doc.pages.size());
}

bool reader_shows_page_pictures(const DocsScreenState& s) { return s.pdf_doc != 0 && !s.pdf_as_text; }

int32_t reader_go_to_page(DocsScreenState& s, int32_t target) {
  const int32_t n = reader_page_count(s);
  // The inner max keeps an empty document at page 0 instead of -1. With 10 pages, target 12
  // becomes 9.
  const int32_t page = target < 0 ? 0 : std::min(target, std::max(n, 1) - 1);
  s.page = page;
  // Only a request: the view that draws the pages does the scrolling.
  s.scroll_to_page = page;
  s.scroll_to_fraction = 0;
  return page;
}

// Both ends are included and cut to the pages that exist. Each page becomes "[label]", a line feed
// and its text, with a blank line between pages.
std::string reader_pages_text(const DocsScreenState& s, int32_t first, int32_t last) {
  std::string out;
  const int32_t n = static_cast<int32_t>(s.doc.pages.size());
  std::string rows;
  for (int32_t i = std::max(first, 0); i <= last && i < n; ++i) {
    const DocPage& page = s.doc.pages[static_cast<size_t>(i)];
    const std::string* text = &page.text;
    // A page without text is written from its table rows instead, cells joined by " | ". The
    // buffer lives outside the loop because text points to it.
    if (page.text.empty()) {
      rows.clear();
      for (const std::vector<std::string>& row : page.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
          if (c > 0) rows += " | ";
          rows += row[c];
        }
        rows += '\n';
      }
      text = &rows;
    }
    // Blank pages are left out together with their label.
    if (text_trim(*text).empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += '[';
    out += page.label;
    out += "]\n";
    out += *text;
  }
  return out;
}

PdfSource reader_document_ref(const DocsScreenState& s) {
  PdfSource src;
  // A failed read drops whatever was read, so the bytes are either the whole file or empty.
  if (!s.entry.path.empty() && !file_read_all(s.entry.path, src.bytes)) src.bytes.clear();
  src.password = s.pdf_password;
  src.name = s.doc.name;
  return src;
}

void reader_zoom_in(DocsScreenState& s) {
  // From a fit mode the first step starts at 1.2, whatever size was shown. In manual mode 2.0
  // becomes 2.4, and 4.5 stops at 5.0.
  s.zoom = s.zoom_mode == 2 ? std::min(s.zoom * kZoomStep, kZoomMax) : kZoomStep;
  s.zoom_mode = 2;
  // Page heights change with the zoom, so the current page is scrolled to again.
  s.scroll_to_page = s.page;
}

void reader_zoom_out(DocsScreenState& s) {
  // One step down from 1.0, that is 1 / 1.2.
  s.zoom = s.zoom_mode == 2 ? std::max(s.zoom / kZoomStep, kZoomMin) : 0.8333333f;
  s.zoom_mode = 2;
  s.scroll_to_page = s.page;
}

std::string reader_zoom_label(const DocsScreenState& s) {
  if (s.zoom_mode == 0) return "Fit width";
  if (s.zoom_mode == 1) return "Whole page";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(s.zoom * 100 + 0.5f));
  return buf;
}

void reader_remember_page(App& app, DocsScreenState& s) {
  if (s.page == s.saved_page || s.entry.id.empty()) return;
  // Limits how often the library is written. A page turned too soon is not lost: saved_page still
  // differs, so a later call writes it.
  if (app.app_time - s.last_page_write <= kRememberEvery) return;
  library_set_last_page(*docs_screen_library(app, s), s.entry.id, s.page);
  s.saved_page = s.page;
  s.last_page_write = app.app_time;
}

// ---- page column layout

float page_layout_gap(float font_size) { return 0.9f * font_size; }

PdfPageSize page_layout_page(const PdfPageSizes& pages, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pages.pages.size()) return PdfPageSize{};
  return pages.pages[static_cast<size_t>(index)];
}

PageBox page_layout_size(const PageLayoutView& view, PdfPageSize page) {
  const float em = view.font_size;
  const float unit = view.font_size / 12.0f;
  const float w = page.width > 0 ? page.width : PdfPageSize{}.width;
  const float h = page.height > 0 ? page.height : PdfPageSize{}.height;
  float width = 0;
  if (view.zoom_mode == 0) {
    // With a 12 font, a 600 wide page asks for 960 and gets at least 240, but no more than the
    // available width.
    width = std::min(std::max(1.6f * unit * w, 20.0f * em), view.avail_width);
  } else if (view.zoom_mode == 1) {
    width = std::min((view.visible_height - page_layout_gap(view.font_size)) * w / h, view.avail_width);
  } else {
    width = unit * w * view.zoom;
  }
  // Applied last, so it wins over the available width and also catches a negative width when the
  // window is lower than the gap.
  width = std::max(width, 6.0f * em);
  return PageBox{width, h * width / w};
}

void page_layout_column(const PageLayoutView& view, const PdfPageSizes& pages, std::vector<PageBox>& boxes,
                        std::vector<float>& tops, float& widest) {
  const size_t n = pages.pages.size();
  const float gap = page_layout_gap(view.font_size);
  boxes.resize(n);
  // One entry more than pages: the last is the column's end. Heights 100 and 200 with gap 10 give
  // 0, 110, 320.
  tops.resize(n + 1);
  tops[0] = 0;
  widest = 0;
  for (size_t i = 0; i < n; ++i) {
    boxes[i] = page_layout_size(view, pages.pages[i]);
    tops[i + 1] = tops[i] + boxes[i].height + gap;
    widest = std::max(widest, boxes[i].width);
  }
}

int32_t page_layout_current(const std::vector<float>& tops, int32_t n, float scroll_y, float visible_height) {
  if (n <= 0) return 0;
  // Leaves out the closing entry, which is no page's top.
  const auto end = tops.begin() + std::min<size_t>(static_cast<size_t>(n), tops.size());
  // The current page is the last one starting at or above a point 35% down the window. With tops 0
  // and 110, scroll 80 and height 100 the point is 115, so page 1.
  const int32_t at_or_above =
      static_cast<int32_t>(std::upper_bound(tops.begin(), end, scroll_y + 0.35f * visible_height) - tops.begin());
  return std::clamp(at_or_above - 1, 0, n - 1);
}

void page_layout_band(const std::vector<float>& tops, int32_t n, float scroll_y, float visible_height,
                      int32_t& first, int32_t& end) {
  first = end = 0;
  if (n <= 0) return;
  const auto stop = tops.begin() + std::min<size_t>(static_cast<size_t>(n), tops.size());
  // The band reaches one window height above and below the visible part. Stepping back one page
  // below includes the page that crosses its upper edge; end is one past the last page.
  const int32_t below = static_cast<int32_t>(std::upper_bound(tops.begin(), stop, scroll_y - visible_height) -
                                             tops.begin());
  first = std::max(below - 1, 0);
  end = static_cast<int32_t>(std::upper_bound(tops.begin() + first, stop, scroll_y + 2 * visible_height) -
                             tops.begin());
}

float page_layout_effective_zoom(int32_t zoom_mode, float zoom, float shown_width, PdfPageSize page,
                                 float font_size) {
  if (zoom_mode == 2) return zoom;
  // Reverses the manual width in page_layout_size: a 600 wide page shown at 900 with a 12 font is
  // zoom 1.5.
  if (page.width > 0 && shown_width > 0) return shown_width / (page.width * font_size / 12.0f);
  return 1.0f;
}

float page_layout_wheel_zoom(int32_t zoom_mode, float zoom, float wheel) {
  // A fit mode has no zoom of its own to step from, so the wheel starts at 1.0.
  const float from = zoom_mode == 2 ? zoom : 1.0f;
  return std::clamp(from * (wheel > 0 ? 1.1f : 0.9090909f), kZoomMin, kZoomMax);
}

float page_layout_pinch_scroll(float z, float z2, float scroll, float offset) {
  // Keeps the content under the fingers in place. From zoom 1 to 2 with scroll 100 and offset 50:
  // 2 x 150 - 50 = 250. The old zoom must not be 0.
  return std::max(0.0f, z2 / z * (scroll + offset) - offset);
}

int32_t page_layout_picture_width(float width, float framebuffer_scale, float pinch_ratio) {
  const float f = framebuffer_scale > 0 ? framebuffer_scale : 1.0f;
  return static_cast<int32_t>(f * width * pinch_ratio + 0.5f);
}

float drawing_layout_scale(double extent_x, double extent_y, float avail_width, float font_size,
                           float zoom_factor) {
  // Written as negated comparisons so that NaN extents also give 0.
  if (!(extent_x > 0) || !(extent_y > 0)) return 0;
  // The drawing fits the width and at most 28 em of height. Extents 100 x 50 in 800 with a 12 font
  // give min(8, 6.72) = 6.72.
  const double fit = std::min(avail_width / extent_x, 28.0 * font_size / extent_y);
  return static_cast<float>(fit) * zoom_factor;
}
