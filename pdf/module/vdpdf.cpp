// The PDF engine module: the page, picture, text and editing entry points of
// pdf/fpdf.h over MuPDF. One MuPDF context serves every call; the caller
// serialises all calls, so the context has no locks. No call throws: every
// MuPDF error is caught where it is raised and turned into a failure result.
//
// MuPDF reports errors with setjmp/longjmp, so each fz_try block below holds
// only plain C values and MuPDF calls; C++ containers are used outside them.

#include "pdf/module/vdpdf_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <mupdf/ucdn.h>
}

fz_context* g_ctx = nullptr;
unsigned long g_last_error = FPDF_ERR_SUCCESS;
std::vector<vdpdf_pageobject_*> g_loose_objects;

namespace {

void quiet(void*, const char*) {}

// --- documents --------------------------------------------------------------

// A PDF starts with "%PDF" within its first 1024 bytes; MuPDF would otherwise
// "repair" any file into an empty document.
bool has_pdf_header(const unsigned char* data, size_t size) {
  size_t n = std::min<size_t>(size, 1024);
  for (size_t i = 0; i + 4 <= n; ++i)
    if (std::memcmp(data + i, "%PDF", 4) == 0) return true;
  return false;
}

bool contains_ci(const char* text, const char* word) {
  if (!text) return false;
  size_t n = std::strlen(word);
  for (const char* p = text; *p; ++p)
    if (strncasecmp(p, word, n) == 0) return true;
  return false;
}

// MuPDF's errors from its security handlers all name the encryption.
bool is_security_error(const char* message) {
  return contains_ci(message, "crypt") || contains_ci(message, "AES key");
}

// --- text pages -------------------------------------------------------------

struct LineChar {
  int c;
  fz_rect box;
};

enum class Dir { L, R };

bool is_rtl_class(int cls) { return cls == UCDN_BIDI_CLASS_R || cls == UCDN_BIDI_CLASS_AL; }

bool is_number_class(int cls) { return cls == UCDN_BIDI_CLASS_EN || cls == UCDN_BIDI_CLASS_AN; }

// Puts one line with right-to-left script into reading order. MuPDF keeps the
// characters in drawing order, which for such text is usually left to right
// on the page. The line is first put into visual order, then the usual
// reordering of one embedding level is applied, which maps visual order back
// to logical order: right-to-left runs are turned around, numbers and
// left-to-right words inside them keep their own direction. Combining marks
// and the further characters of one glyph stay with the character before them.
void reorder_line(std::vector<LineChar>& line) {
  size_t n = line.size();
  int rtl = 0, ltr = 0;
  for (const LineChar& ch : line) {
    int cls = ucdn_get_bidi_class(ch.c);
    if (is_rtl_class(cls)) ++rtl;
    else if (cls == UCDN_BIDI_CLASS_L) ++ltr;
  }
  if (rtl == 0) return;

  // Clusters in drawing order: [start, end) of line.
  std::vector<std::pair<size_t, size_t>> clusters;
  for (size_t i = 0; i < n; ++i) {
    bool joins = false;
    if (i > 0) {
      const fz_rect& a = line[i - 1].box;
      const fz_rect& b = line[i].box;
      joins = ucdn_get_bidi_class(line[i].c) == UCDN_BIDI_CLASS_NSM ||
              (std::fabs(a.x0 - b.x0) < 0.01f && std::fabs(a.x1 - b.x1) < 0.01f);
    }
    if (joins && !clusters.empty()) clusters.back().second = i + 1;
    else clusters.emplace_back(i, i + 1);
  }

  // Drawn right to left: turn into left-to-right visual order.
  int back = 0, forward = 0;
  for (size_t k = 1; k < clusters.size(); ++k) {
    const fz_rect& a = line[clusters[k - 1].first].box;
    const fz_rect& b = line[clusters[k].first].box;
    float d = (b.x0 + b.x1) - (a.x0 + a.x1);
    if (d < -0.01f) ++back;
    else if (d > 0.01f) ++forward;
  }
  if (back > forward) std::reverse(clusters.begin(), clusters.end());

  bool base_rtl = rtl > ltr;
  size_t m = clusters.size();
  enum Kind { kL, kR, kNumber, kNeutral };
  std::vector<Kind> kind(m);
  for (size_t k = 0; k < m; ++k) {
    int cls = ucdn_get_bidi_class(line[clusters[k].first].c);
    kind[k] = is_rtl_class(cls) ? kR : cls == UCDN_BIDI_CLASS_L ? kL : is_number_class(cls) ? kNumber : kNeutral;
  }
  std::vector<int> level(m, base_rtl ? 1 : 0);
  for (size_t k = 0; k < m; ++k) {
    if (kind[k] == kR) level[k] = 1;
    else if (kind[k] == kL) level[k] = base_rtl ? 2 : 0;
    else if (kind[k] == kNumber) {
      if (base_rtl) {
        level[k] = 2;
      } else {
        bool next_to_rtl = false;
        for (size_t j = k; j-- > 0;)
          if (kind[j] == kL || kind[j] == kR) { next_to_rtl = kind[j] == kR; break; }
        for (size_t j = k + 1; j < m && !next_to_rtl; ++j)
          if (kind[j] == kL || kind[j] == kR) { next_to_rtl = kind[j] == kR; break; }
        level[k] = next_to_rtl ? 2 : 0;
      }
    }
  }
  auto dir_of = [&](size_t k) {
    return (level[k] % 2 == 1 || (!base_rtl && level[k] == 2)) ? Dir::R : Dir::L;
  };
  Dir base = base_rtl ? Dir::R : Dir::L;
  for (size_t k = 0; k < m; ++k) {
    if (kind[k] != kNeutral) continue;
    Dir left = base, right = base;
    for (size_t j = k; j-- > 0;)
      if (kind[j] != kNeutral) { left = dir_of(j); break; }
    for (size_t j = k + 1; j < m; ++j)
      if (kind[j] != kNeutral) { right = dir_of(j); break; }
    if (left == right) level[k] = right == Dir::R ? 1 : (base_rtl ? 2 : 0);
  }
  int top = *std::max_element(level.begin(), level.end());
  for (int lev = top; lev >= 1; --lev) {
    size_t k = 0;
    while (k < m) {
      if (level[k] < lev) { ++k; continue; }
      size_t e = k;
      while (e < m && level[e] >= lev) ++e;
      std::reverse(clusters.begin() + k, clusters.begin() + e);
      std::reverse(level.begin() + k, level.begin() + e);
      k = e;
    }
  }

  std::vector<LineChar> out;
  out.reserve(n);
  for (const auto& [s, e] : clusters)
    for (size_t i = s; i < e; ++i) out.push_back(line[i]);
  line.swap(out);
}

void append_unit(vdpdf_textpage_& text, uint16_t unit, int line, const fz_rect* box, const fz_rect& bounds) {
  TextChar ch;
  ch.unit = unit;
  ch.line = line;
  if (box) {
    double height = bounds.y1 - bounds.y0;
    ch.has_box = true;
    ch.left = box->x0 - bounds.x0;
    ch.right = box->x1 - bounds.x0;
    ch.top = height - (box->y0 - bounds.y0);
    ch.bottom = height - (box->y1 - bounds.y0);
  }
  text.chars.push_back(ch);
}

// Flattens MuPDF's structured text into characters in reading order, with a
// boxless 13, 10 between lines. Characters above U+FFFF become their two
// surrogates, each with the character's box.
void flatten(const fz_stext_page* stext, const fz_rect& bounds, vdpdf_textpage_& text) {
  std::vector<LineChar> line;
  int line_no = 0;
  for (const fz_stext_block* block = stext->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (const fz_stext_line* ln = block->u.t.first_line; ln; ln = ln->next) {
      line.clear();
      for (const fz_stext_char* ch = ln->first_char; ch; ch = ch->next) {
        int c = ch->c;
        if (c <= 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        // Line ends are only ours: control characters of the page are spaces.
        if (c < 32) c = ' ';
        fz_rect box = fz_rect_from_quad(ch->quad);
        // MuPDF adds a space of its own after a wide space glyph: one space.
        if (c == ' ' && !line.empty() && line.back().c == ' ') {
          line.back().box = fz_union_rect(line.back().box, box);
          continue;
        }
        line.push_back({c, box});
      }
      if (line.empty()) continue;
      reorder_line(line);
      if (!text.chars.empty()) {
        append_unit(text, 13, -1, nullptr, bounds);
        append_unit(text, 10, -1, nullptr, bounds);
      }
      for (const LineChar& ch : line) {
        if (ch.c > 0xFFFF) {
          int v = ch.c - 0x10000;
          append_unit(text, uint16_t(0xD800 + (v >> 10)), line_no, &ch.box, bounds);
          append_unit(text, uint16_t(0xDC00 + (v & 0x3FF)), line_no, &ch.box, bounds);
        } else {
          append_unit(text, uint16_t(ch.c), line_no, &ch.box, bounds);
        }
      }
      ++line_no;
    }
  }
}

// --- search -------------------------------------------------------------------

bool is_space_unit(uint16_t u) {
  return u == 32 || u == 9 || u == 10 || u == 13 || u == 0xA0 || u == 0x3000 || (u >= 0x2000 && u <= 0x200A);
}

uint16_t fold_unit(uint16_t u) {
  if (u >= 0xD800 && u <= 0xDFFF) return u;
  int f = fz_tolower(u);
  return (f > 0 && f <= 0xFFFF && !(f >= 0xD800 && f <= 0xDFFF)) ? uint16_t(f) : u;
}

// Length of the match of the folded word at text position i, or 0. A 0 in
// the word matches one or more white-space characters.
int match_at(const std::vector<TextChar>& chars, size_t i, const std::vector<uint16_t>& word) {
  size_t p = i;
  for (uint16_t w : word) {
    if (p >= chars.size()) return 0;
    if (w == 0) {
      if (!is_space_unit(chars[p].unit)) return 0;
      while (p < chars.size() && is_space_unit(chars[p].unit)) ++p;
    } else {
      if (fold_unit(chars[p].unit) != w) return 0;
      ++p;
    }
  }
  return int(p - i);
}

}  // namespace

// --- library ----------------------------------------------------------------

VDPDF_EXPORT void FPDF_InitLibrary() {
  if (g_ctx) return;
  g_ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!g_ctx) return;
  fz_set_error_callback(g_ctx, quiet, nullptr);
  fz_set_warning_callback(g_ctx, quiet, nullptr);
}

void drop_object(vdpdf_pageobject_* object);

VDPDF_EXPORT void FPDF_DestroyLibrary() {
  if (!g_ctx) return;
  for (vdpdf_pageobject_* object : g_loose_objects) drop_object(object);
  g_loose_objects.clear();
  fz_drop_context(g_ctx);
  g_ctx = nullptr;
}

VDPDF_EXPORT unsigned long FPDF_GetLastError() { return g_last_error; }

VDPDF_EXPORT FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data, size_t size, const char* password) {
  fz_context* ctx = g_ctx;
  if (!ctx) {
    g_last_error = FPDF_ERR_UNKNOWN;
    return nullptr;
  }
  auto* bytes = static_cast<const unsigned char*>(data);
  if (!bytes || size == 0 || !has_pdf_header(bytes, size)) {
    g_last_error = FPDF_ERR_FORMAT;
    return nullptr;
  }
  vdpdf_document_* doc = new (std::nothrow) vdpdf_document_;
  if (!doc) {
    g_last_error = FPDF_ERR_UNKNOWN;
    return nullptr;
  }
  fz_stream* stream = nullptr;
  pdf_document* pdf = nullptr;
  unsigned long error = FPDF_ERR_SUCCESS;
  int pages = 0;
  int auth = 0;
  fz_var(stream);
  fz_var(pdf);
  fz_var(error);
  fz_var(pages);
  fz_var(auth);
  fz_try(ctx) {
    stream = fz_open_memory(ctx, bytes, size);
    pdf = pdf_open_document_with_stream(ctx, stream);
    if (pdf_needs_password(ctx, pdf)) {
      auth = password ? pdf_authenticate_password(ctx, pdf, password) : 0;
      if (!auth) error = FPDF_ERR_PASSWORD;
    } else if (password && *password && pdf->crypt) {
      // Opens without one; a password given may still be the owner's. A
      // wrong one would leave a wrong key behind, so the empty one is
      // authenticated again.
      auth = pdf_authenticate_password(ctx, pdf, password);
      if (!(auth & 4)) {
        pdf_authenticate_password(ctx, pdf, "");
        auth = 0;
      }
    }
    if (error == FPDF_ERR_SUCCESS) {
      pages = pdf_count_pages(ctx, pdf);
      // A file MuPDF had to rebuild into no pages was no PDF; a well-formed
      // PDF may have none.
      if (pages < 0 || (pages == 0 && pdf_was_repaired(ctx, pdf))) error = FPDF_ERR_FORMAT;
    }
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) {
    int code = fz_caught(ctx);
    if (code == FZ_ERROR_MEMORY) error = FPDF_ERR_UNKNOWN;
    else if (is_security_error(fz_caught_message(ctx))) error = FPDF_ERR_SECURITY;
    else error = FPDF_ERR_FORMAT;
  }
  if (error != FPDF_ERR_SUCCESS) {
    pdf_drop_document(ctx, pdf);
    delete doc;
    g_last_error = error;
    return nullptr;
  }
  doc->pdf = pdf;
  doc->page_count = pages;
  doc->owner = (auth & 4) != 0;
  g_last_error = FPDF_ERR_SUCCESS;
  return doc;
}

void drop_object(vdpdf_pageobject_* object) {
  if (!object) return;
  if (g_ctx) fz_drop_pixmap(g_ctx, object->pixmap);
  delete object;
}

VDPDF_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT doc) {
  if (!doc) return;
  for (vdpdf_pageobject_* object : doc->objects) drop_object(object);
  if (g_ctx) {
    for (vdpdf_graft_& graft : doc->grafts) pdf_drop_graft_map(g_ctx, graft.map);
    pdf_drop_document(g_ctx, doc->pdf);
  }
  delete doc;
}

VDPDF_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT doc) { return doc ? doc->page_count : 0; }

// The page's bounds with its rotation applied, read from the page tree
// without loading the page's contents.
VDPDF_EXPORT FPDF_BOOL FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT doc, int page, float* size) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc || !size || page < 0 || page >= doc->page_count) return 0;
  fz_rect box = fz_empty_rect;
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, doc->pdf, page);
    fz_rect mediabox;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, obj, &mediabox, &ctm);
    box = fz_transform_rect(mediabox, ctm);
    ok = 1;
  }
  fz_catch(ctx) {
    ok = 0;
  }
  if (!ok) return 0;
  float w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return 0;
  size[0] = w;
  size[1] = h;
  return 1;
}

VDPDF_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT doc, int index) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc || index < 0 || index >= doc->page_count) return nullptr;
  vdpdf_page_* page = new (std::nothrow) vdpdf_page_;
  if (!page) return nullptr;
  fz_page* loaded = nullptr;
  fz_rect bounds = fz_empty_rect;
  fz_var(loaded);
  fz_try(ctx) {
    loaded = fz_load_page(ctx, &doc->pdf->super, index);
    bounds = fz_bound_page(ctx, loaded);
  }
  fz_catch(ctx) {
    fz_drop_page(ctx, loaded);
    loaded = nullptr;
  }
  if (!loaded) {
    delete page;
    return nullptr;
  }
  page->doc = doc;
  page->page = loaded;
  page->bounds = bounds;
  return page;
}

VDPDF_EXPORT void FPDF_ClosePage(FPDF_PAGE page) {
  if (!page) return;
  for (vdpdf_pageobject_* object : page->objects) drop_object(object);
  if (g_ctx) fz_drop_page(g_ctx, page->page);
  delete page;
}

// --- bitmaps ----------------------------------------------------------------

// Formats 3 (B, G, R, unused) and 4 (B, G, R, A) of four bytes a pixel.
VDPDF_EXPORT FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride) {
  if (width <= 0 || height <= 0 || (format != 3 && format != 4)) return nullptr;
  if (width > (1 << 16) || height > (1 << 16)) return nullptr;
  long long min_stride = 4LL * width;
  long long row = stride > 0 ? stride : min_stride;
  if (row < min_stride || row * height > (1LL << 31)) return nullptr;
  vdpdf_bitmap_* bitmap = new (std::nothrow) vdpdf_bitmap_;
  if (!bitmap) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->stride = int(row);
  if (first_scan) {
    bitmap->pixels = static_cast<unsigned char*>(first_scan);
  } else {
    bitmap->pixels = static_cast<unsigned char*>(std::calloc(size_t(row) * size_t(height), 1));
    bitmap->owned = true;
    if (!bitmap->pixels) {
      delete bitmap;
      return nullptr;
    }
  }
  return bitmap;
}

VDPDF_EXPORT void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  if (!bitmap) return;
  if (bitmap->owned) std::free(bitmap->pixels);
  delete bitmap;
}

VDPDF_EXPORT void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) { return bitmap ? bitmap->pixels : nullptr; }

VDPDF_EXPORT int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) { return bitmap ? bitmap->stride : 0; }

namespace {

// The part of (x, y, w, h) inside the bitmap; false when none is.
bool clip_to(const vdpdf_bitmap_* bitmap, int x, int y, int w, int h, fz_irect& out) {
  long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
  long long x1 = std::min<long long>((long long)x + w, bitmap->width);
  long long y1 = std::min<long long>((long long)y + h, bitmap->height);
  if (w <= 0 || h <= 0 || x0 >= x1 || y0 >= y1) return false;
  out = {int(x0), int(y0), int(x1), int(y1)};
  return true;
}

void swap_red_blue(vdpdf_bitmap_* bitmap, const fz_irect& area) {
  for (int y = area.y0; y < area.y1; ++y) {
    unsigned char* p = bitmap->pixels + size_t(y) * size_t(bitmap->stride) + size_t(area.x0) * 4;
    for (int x = area.x0; x < area.x1; ++x, p += 4) std::swap(p[0], p[2]);
  }
}

void set_opaque(vdpdf_bitmap_* bitmap, const fz_irect& area) {
  for (int y = area.y0; y < area.y1; ++y) {
    unsigned char* p = bitmap->pixels + size_t(y) * size_t(bitmap->stride) + size_t(area.x0) * 4;
    for (int x = area.x0; x < area.x1; ++x, p += 4) p[3] = 255;
  }
}

}  // namespace

// The colour is 0xAARRGGBB, stored as B, G, R, A.
VDPDF_EXPORT FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int x, int y, int w, int h, unsigned long color) {
  if (!bitmap) return 0;
  fz_irect area;
  if (!clip_to(bitmap, x, y, w, h, area)) return 1;
  unsigned char px[4] = {(unsigned char)(color & 0xFF), (unsigned char)((color >> 8) & 0xFF),
                         (unsigned char)((color >> 16) & 0xFF), (unsigned char)((color >> 24) & 0xFF)};
  if (bitmap->format == 3) px[3] = 255;
  for (int yy = area.y0; yy < area.y1; ++yy) {
    unsigned char* p = bitmap->pixels + size_t(yy) * size_t(bitmap->stride) + size_t(area.x0) * 4;
    for (int xx = area.x0; xx < area.x1; ++xx, p += 4) std::memcpy(p, px, 4);
  }
  return 1;
}

namespace {

enum class Layer { Page, Widgets };

// Draws the page (or only its widgets) scaled to w x h at (x, y), turned by
// rotate quarter turns clockwise, over what the bitmap holds.
void draw_page(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags, Layer layer) {
  fz_context* ctx = g_ctx;
  if (!ctx || !bitmap || !page) return;
  fz_irect area;
  if (!clip_to(bitmap, x, y, w, h, area)) return;
  fz_rect b = page->bounds;
  if (!(b.x1 > b.x0) || !(b.y1 > b.y0)) return;

  fz_matrix ctm = fz_translate(-b.x0, -b.y0);
  ctm = fz_concat(ctm, fz_rotate(90.0f * float(((rotate % 4) + 4) % 4)));
  fz_rect turned = fz_transform_rect(b, ctm);
  ctm = fz_concat(ctm, fz_translate(-turned.x0, -turned.y0));
  ctm = fz_concat(ctm, fz_scale(float(w) / (turned.x1 - turned.x0), float(h) / (turned.y1 - turned.y0)));
  ctm = fz_concat(ctm, fz_translate(float(x), float(y)));

  bool rgba = (flags & FPDF_REVERSE_BYTE_ORDER) != 0;
  if (bitmap->format == 3) set_opaque(bitmap, area);
  if (!rgba) swap_red_blue(bitmap, area);
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  fz_var(pixmap);
  fz_var(device);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), bitmap->width, bitmap->height, nullptr, 1,
                                     bitmap->stride, bitmap->pixels);
    device = fz_new_draw_device_with_bbox(ctx, fz_identity, pixmap, &area);
    pdf_page* pp = pdf_page_from_fz_page(ctx, page->page);
    const char* usage = (flags & FPDF_PRINTING) ? "Print" : "View";
    if (layer == Layer::Widgets) {
      pdf_run_page_widgets_with_usage(ctx, pp, device, ctm, usage, nullptr);
    } else {
      pdf_run_page_contents_with_usage(ctx, pp, device, ctm, usage, nullptr);
      if (flags & FPDF_ANNOT) {
        pdf_run_page_annots_with_usage(ctx, pp, device, ctm, usage, nullptr);
        if (!page->doc || page->doc->forms == 0) pdf_run_page_widgets_with_usage(ctx, pp, device, ctm, usage, nullptr);
      }
    }
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) {
    // What was drawn before the error stays.
  }
  if (!rgba) swap_red_blue(bitmap, area);
  if (bitmap->format == 3) set_opaque(bitmap, area);
}

}  // namespace

// Bytes are B, G, R, A, or R, G, B, A with FPDF_REVERSE_BYTE_ORDER;
// FPDF_ANNOT draws the annotations, and the form fields while the document
// has no form-fill environment (with one, FPDF_FFLDraw draws them).
VDPDF_EXPORT void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate,
                                        int flags) {
  draw_page(bitmap, page, x, y, w, h, rotate, flags, Layer::Page);
}

// --- text -------------------------------------------------------------------

VDPDF_EXPORT FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page) {
  fz_context* ctx = g_ctx;
  if (!ctx || !page) return nullptr;
  fz_stext_page* stext = nullptr;
  fz_var(stext);
  fz_try(ctx) {
    fz_stext_options options;
    std::memset(&options, 0, sizeof options);
    options.flags = FZ_STEXT_MEDIABOX_CLIP;
    stext = fz_new_stext_page_from_page(ctx, page->page, &options);
  }
  fz_catch(ctx) {
    stext = nullptr;
  }
  if (!stext) return nullptr;
  vdpdf_textpage_* text = nullptr;
  try {
    text = new vdpdf_textpage_;
    flatten(stext, page->bounds, *text);
  } catch (...) {
    delete text;
    text = nullptr;
  }
  fz_drop_stext_page(ctx, stext);
  return text;
}

VDPDF_EXPORT void FPDFText_ClosePage(FPDF_TEXTPAGE text) { delete text; }

VDPDF_EXPORT int FPDFText_CountChars(FPDF_TEXTPAGE text) { return text ? int(text->chars.size()) : 0; }

VDPDF_EXPORT unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE text, int index) {
  if (!text || index < 0 || size_t(index) >= text->chars.size()) return 0;
  return text->chars[size_t(index)].unit;
}

VDPDF_EXPORT FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE text, int index, double* left, double* right, double* bottom,
                                           double* top) {
  if (!text || index < 0 || size_t(index) >= text->chars.size()) return 0;
  const TextChar& ch = text->chars[size_t(index)];
  if (!ch.has_box || !left || !right || !bottom || !top) return 0;
  *left = ch.left;
  *right = ch.right;
  *bottom = ch.bottom;
  *top = ch.top;
  return 1;
}

// One rectangle for each piece of a line among the characters first to
// first + count - 1 (count -1: to the end); boxless characters are skipped.
VDPDF_EXPORT int FPDFText_CountRects(FPDF_TEXTPAGE text, int first, int count) {
  if (!text) return 0;
  text->rects.clear();
  long long size = (long long)text->chars.size();
  if (first < 0 || first >= size) return 0;
  long long end = count < 0 ? size : std::min<long long>(size, (long long)first + count);
  int line = -1;
  try {
    for (long long i = first; i < end; ++i) {
      const TextChar& ch = text->chars[size_t(i)];
      if (!ch.has_box) continue;
      if (!text->rects.empty() && ch.line == line) {
        TextRect& r = text->rects.back();
        r.left = std::min(r.left, ch.left);
        r.right = std::max(r.right, ch.right);
        r.bottom = std::min(r.bottom, ch.bottom);
        r.top = std::max(r.top, ch.top);
      } else {
        text->rects.push_back({ch.left, ch.top, ch.right, ch.bottom});
        line = ch.line;
      }
    }
  } catch (...) {
    text->rects.clear();
  }
  return int(text->rects.size());
}

VDPDF_EXPORT FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE text, int index, double* left, double* top, double* right,
                                        double* bottom) {
  if (!text || index < 0 || size_t(index) >= text->rects.size() || !left || !top || !right || !bottom) return 0;
  const TextRect& r = text->rects[size_t(index)];
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
  return 1;
}

// Case-insensitive search; white space in the word matches any run of white
// space on the page, line ends included. The flags are not used.
VDPDF_EXPORT FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE text, const FPDF_WCHAR* word, unsigned long flags,
                                               int start) {
  if (!text || !word) return nullptr;
  vdpdf_schhandle_* search = nullptr;
  try {
    search = new vdpdf_schhandle_;
    search->text = text;
    bool space = false;
    for (size_t i = 0; word[i] != 0 && i < 4096; ++i) {
      if (is_space_unit(word[i])) {
        space = true;
        continue;
      }
      if (space && !search->word.empty()) search->word.push_back(0);
      space = false;
      search->word.push_back(fold_unit(word[i]));
    }
  } catch (...) {
    delete search;
    return nullptr;
  }
  if (search->word.empty()) {
    delete search;
    return nullptr;
  }
  search->next = std::clamp(start, 0, int(text->chars.size()));
  return search;
}

VDPDF_EXPORT FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE search) {
  if (!search || !search->text) return 0;
  const std::vector<TextChar>& chars = search->text->chars;
  for (size_t i = size_t(search->next); i < chars.size(); ++i) {
    int length = match_at(chars, i, search->word);
    if (length > 0) {
      search->result_index = int(i);
      search->result_count = length;
      search->next = int(i) + length;
      return 1;
    }
  }
  search->next = int(chars.size());
  return 0;
}

VDPDF_EXPORT void FPDFText_FindClose(FPDF_SCHHANDLE search) { delete search; }

VDPDF_EXPORT int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE search) {
  return search ? search->result_index : 0;
}

VDPDF_EXPORT int FPDFText_GetSchCount(FPDF_SCHHANDLE search) { return search ? search->result_count : 0; }

// --- form filling -------------------------------------------------------------

// The environment only marks the document: while one is open, page renders
// leave the widgets to FPDF_FFLDraw, so a field's value is drawn once.
VDPDF_EXPORT FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT doc, FPDF_FORMFILLINFO* info) {
  if (!doc || !info) return nullptr;
  vdpdf_form_* form = new (std::nothrow) vdpdf_form_;
  if (!form) return nullptr;
  form->doc = doc;
  ++doc->forms;
  return form;
}

VDPDF_EXPORT void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE form) {
  if (!form) return;
  if (form->doc && form->doc->forms > 0) --form->doc->forms;
  delete form;
}

VDPDF_EXPORT void FORM_OnAfterLoadPage(FPDF_PAGE, FPDF_FORMHANDLE) {}

VDPDF_EXPORT void FORM_OnBeforeClosePage(FPDF_PAGE, FPDF_FORMHANDLE) {}

VDPDF_EXPORT void FPDF_FFLDraw(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h,
                               int rotate, int flags) {
  if (!form || !page || form->doc != page->doc) return;
  draw_page(bitmap, page, x, y, w, h, rotate, flags, Layer::Widgets);
}

// --- editing ------------------------------------------------------------------

namespace {

// The page count after a change of the page tree; false when it can't be read.
bool recount(vdpdf_document_* doc) {
  fz_context* ctx = g_ctx;
  int pages = -1;
  fz_var(pages);
  fz_try(ctx) { pages = pdf_count_pages(ctx, doc->pdf); }
  fz_catch(ctx) { pages = -1; }
  if (pages < 0) return false;
  doc->page_count = pages;
  return true;
}

pdf_obj* page_object(FPDF_PAGE page) {
  pdf_page* pp = pdf_page_from_fz_page(g_ctx, page->page);
  return pp ? pp->obj : nullptr;
}

}  // namespace

VDPDF_EXPORT FPDF_DOCUMENT FPDF_CreateNewDocument() {
  fz_context* ctx = g_ctx;
  if (!ctx) return nullptr;
  vdpdf_document_* doc = new (std::nothrow) vdpdf_document_;
  if (!doc) return nullptr;
  pdf_document* pdf = nullptr;
  fz_var(pdf);
  fz_try(ctx) { pdf = pdf_create_document(ctx); }
  fz_catch(ctx) { pdf = nullptr; }
  if (!pdf) {
    delete doc;
    return nullptr;
  }
  doc->pdf = pdf;
  return doc;
}

namespace {

// One page through the shared map, or through a map of its own when none is given.
int graft_page(vdpdf_document_* dest, vdpdf_document_* src, int from, int to, pdf_graft_map* shared) {
  fz_context* ctx = g_ctx;
  pdf_graft_map* own = nullptr;
  int ok = 0;
  fz_var(own);
  fz_var(ok);
  fz_try(ctx) {
    if (!shared) own = pdf_new_graft_map(ctx, dest->pdf);
    pdf_graft_mapped_page(ctx, shared ? shared : own, to, src->pdf, from);
    ok = 1;
  }
  fz_always(ctx) { pdf_drop_graft_map(ctx, own); }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// The destination's map for this source, made on first use; null when it
// can't be made.
vdpdf_graft_* graft_of(vdpdf_document_* dest, vdpdf_document_* src) {
  for (vdpdf_graft_& graft : dest->grafts)
    if (graft.src == src->pdf) return graft.map ? &graft : nullptr;
  fz_context* ctx = g_ctx;
  pdf_graft_map* map = nullptr;
  fz_var(map);
  fz_try(ctx) { map = pdf_new_graft_map(ctx, dest->pdf); }
  fz_catch(ctx) { map = nullptr; }
  if (!map) return nullptr;
  try {
    dest->grafts.push_back({src->pdf, map, std::vector<bool>(size_t(src->page_count), false)});
  } catch (...) {
    pdf_drop_graft_map(ctx, map);
    return nullptr;
  }
  return &dest->grafts.back();
}

// Pages go through the map the destination keeps for the source, so what
// they share (fonts, images) is copied once over all imports; a page copied
// before gets a map of its own, so that its copies share nothing.
int graft_pages(vdpdf_document_* dest, vdpdf_document_* src, const int* indices, unsigned long count, int at) {
  vdpdf_graft_* graft = graft_of(dest, src);
  for (unsigned long i = 0; i < count; ++i) {
    const int from = indices ? indices[i] : int(i);
    const bool fresh = graft && size_t(from) < graft->taken.size() && !graft->taken[size_t(from)];
    if (!graft_page(dest, src, from, at + int(i), fresh ? graft->map : nullptr)) return 0;
    if (fresh) graft->taken[size_t(from)] = true;
  }
  return 1;
}

}  // namespace

// Objects that several pages share are copied once (graft_pages).
VDPDF_EXPORT FPDF_BOOL FPDF_ImportPagesByIndex(FPDF_DOCUMENT dest, FPDF_DOCUMENT src, const int* indices,
                                               unsigned long length, int index) {
  fz_context* ctx = g_ctx;
  if (!ctx || !dest || !src || dest == src) return 0;
  unsigned long count = indices ? length : (unsigned long)src->page_count;
  if (count == 0) return 0;
  for (unsigned long i = 0; indices && i < count; ++i)
    if (indices[i] < 0 || indices[i] >= src->page_count) return 0;
  int ok = graft_pages(dest, src, indices, count, std::clamp(index, 0, dest->page_count));
  // Pages placed before a failure stay; the count follows the page tree.
  if (!recount(dest)) return 0;
  return ok;
}

// Always a full rewrite (unused objects dropped, streams compressed); the
// encryption is kept unless FPDF_REMOVE_SECURITY is set.
VDPDF_EXPORT FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT doc, FPDF_FILEWRITE* writer, unsigned long flags) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc || !writer || !writer->WriteBlock) return 0;
  if (!vdpdf_apply_flattening(doc)) return 0;
  pdf_write_options options = pdf_default_write_options;
  options.do_incremental = 0;
  options.do_garbage = 1;
  options.do_compress = 1;
  options.do_compress_images = 1;
  options.do_compress_fonts = 1;
  options.do_encrypt = (flags & FPDF_REMOVE_SECURITY) ? PDF_ENCRYPT_NONE : PDF_ENCRYPT_KEEP;
  fz_buffer* buffer = nullptr;
  fz_output* out = nullptr;
  int ok = 0;
  fz_var(buffer);
  fz_var(out);
  fz_var(ok);
  fz_try(ctx) {
    buffer = fz_new_buffer(ctx, 1 << 16);
    out = fz_new_output_with_buffer(ctx, buffer);
    pdf_write_document(ctx, doc->pdf, out, &options);
    fz_close_output(ctx, out);
    ok = 1;
  }
  fz_always(ctx) { fz_drop_output(ctx, out); }
  fz_catch(ctx) { ok = 0; }
  if (ok) {
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, buffer, &data);
    const size_t block = size_t(1) << 20;
    for (size_t at = 0; at < size && ok; at += block) {
      size_t n = std::min(block, size - at);
      ok = writer->WriteBlock(writer, data + at, (unsigned long)n) ? 1 : 0;
    }
  }
  fz_drop_buffer(ctx, buffer);
  return ok;
}

VDPDF_EXPORT int FPDFPage_GetRotation(FPDF_PAGE page) {
  fz_context* ctx = g_ctx;
  if (!ctx || !page) return 0;
  int degrees = 0;
  fz_var(degrees);
  fz_try(ctx) { degrees = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page_object(page), PDF_NAME(Rotate))); }
  fz_catch(ctx) { degrees = 0; }
  // /Rotate is a multiple of 90; anything else counts as none, as MuPDF draws it.
  if (degrees % 90 != 0) return 0;
  return ((degrees / 90) % 4 + 4) % 4;
}

VDPDF_EXPORT void FPDFPage_SetRotation(FPDF_PAGE page, int rotate) {
  fz_context* ctx = g_ctx;
  if (!ctx || !page || rotate < 0 || rotate > 3) return;
  fz_rect bounds = page->bounds;
  fz_var(bounds);
  fz_try(ctx) {
    pdf_dict_put_int(ctx, page_object(page), PDF_NAME(Rotate), rotate * 90);
    bounds = fz_bound_page(ctx, page->page);
  }
  fz_catch(ctx) {}
  page->bounds = bounds;
}

VDPDF_EXPORT void FPDFPage_Delete(FPDF_DOCUMENT doc, int index) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc || index < 0 || index >= doc->page_count) return;
  fz_try(ctx) { pdf_delete_page(ctx, doc->pdf, index); }
  fz_catch(ctx) {}
  recount(doc);
}

// A blank page of width x height points (media box from the origin) put
// before page `index`, or at the end when index is past the last page.
VDPDF_EXPORT FPDF_PAGE FPDFPage_New(FPDF_DOCUMENT doc, int index, double width, double height) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc || !(width > 0) || !(height > 0) || width > 14400 || height > 14400) return nullptr;
  int at = std::clamp(index, 0, doc->page_count);
  pdf_obj* resources = nullptr;
  pdf_obj* page_obj = nullptr;
  fz_buffer* contents = nullptr;
  int ok = 0;
  fz_var(resources);
  fz_var(page_obj);
  fz_var(contents);
  fz_var(ok);
  fz_try(ctx) {
    resources = pdf_new_dict(ctx, doc->pdf, 1);
    contents = fz_new_buffer(ctx, 1);
    page_obj = pdf_add_page(ctx, doc->pdf, fz_make_rect(0, 0, float(width), float(height)), 0, resources, contents);
    pdf_insert_page(ctx, doc->pdf, at, page_obj);
    ok = 1;
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, page_obj);
    pdf_drop_obj(ctx, resources);
    fz_drop_buffer(ctx, contents);
  }
  fz_catch(ctx) { ok = 0; }
  if (!recount(doc) || !ok) return nullptr;
  return FPDF_LoadPage(doc, at);
}

VDPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT doc) {
  if (!doc) return nullptr;
  vdpdf_pageobject_* object = new (std::nothrow) vdpdf_pageobject_;
  if (!object) return nullptr;
  try {
    doc->objects.push_back(object);
  } catch (...) {
    delete object;
    return nullptr;
  }
  return object;
}

// The bitmap's pixels are copied as RGB (alpha is not kept); the pages
// argument is not needed.
VDPDF_EXPORT FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE*, int, FPDF_PAGEOBJECT image, FPDF_BITMAP bitmap) {
  fz_context* ctx = g_ctx;
  if (!ctx || !image || !bitmap || !bitmap->pixels) return 0;
  fz_pixmap* pixmap = nullptr;
  fz_var(pixmap);
  fz_try(ctx) { pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), bitmap->width, bitmap->height, nullptr, 0); }
  fz_catch(ctx) { pixmap = nullptr; }
  if (!pixmap) return 0;
  unsigned char* dst = fz_pixmap_samples(ctx, pixmap);
  const size_t dst_stride = size_t(fz_pixmap_stride(ctx, pixmap));
  for (int y = 0; y < bitmap->height; ++y) {
    const unsigned char* p = bitmap->pixels + size_t(y) * size_t(bitmap->stride);
    unsigned char* q = dst + size_t(y) * dst_stride;
    for (int x = 0; x < bitmap->width; ++x, p += 4, q += 3) {
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  fz_drop_pixmap(ctx, image->pixmap);
  image->pixmap = pixmap;
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPageObj_SetMatrix(FPDF_PAGEOBJECT object, const FS_MATRIX* matrix) {
  if (!object || !matrix) return 0;
  for (float v : {matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f})
    if (!std::isfinite(v)) return 0;
  object->matrix = *matrix;
  return 1;
}

// The page takes the object over from its document (or, for a path, from
// no document).
VDPDF_EXPORT void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT object) {
  if (!page || !object || !page->doc) return;
  std::vector<vdpdf_pageobject_*>* owned = &page->doc->objects;
  auto it = std::find(owned->begin(), owned->end(), object);
  if (it == owned->end()) {
    owned = &g_loose_objects;
    it = std::find(owned->begin(), owned->end(), object);
  }
  if (it == owned->end()) return;  // already on a page, or of another document
  try {
    page->objects.push_back(object);
  } catch (...) {
    return;
  }
  owned->erase(it);
}

namespace {

// The operators of a path object, up to its painting operator.
std::string path_operators(const vdpdf_pageobject_& o) {
  char line[160];
  std::string out;
  auto add = [&](const char* format, auto... values) {
    fz_snprintf(line, sizeof line, format, values...);
    out += line;
  };
  const FS_MATRIX& m = o.matrix;
  add("q %g %g %g %g %g %g cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
  if (o.has_stroke_color) add("%g %g %g RG\n", o.stroke_color[0], o.stroke_color[1], o.stroke_color[2]);
  if (o.has_fill_color) add("%g %g %g rg\n", o.fill_color[0], o.fill_color[1], o.fill_color[2]);
  add("%g w %d j %d J\n", o.stroke_width, o.line_join, o.line_cap);
  for (const PathPoint& p : o.points) add(p.move ? "%g %g m\n" : "%g %g l\n", p.x, p.y);
  const char* paint = "n";
  if (o.fill_mode == 1) paint = o.stroke ? "B*" : "f*";
  else if (o.fill_mode == 2) paint = o.stroke ? "B" : "f";
  else if (o.stroke) paint = "S";
  out += paint;
  out += " Q\n";
  return out;
}

// The text as a hexadecimal string of its WinAnsi bytes.
std::string hex_string(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  out += ">";
  return out;
}

}  // namespace

// Each new image becomes an XObject of the page's resources and each text a
// use of a standard font, drawn with the paths after the page's old content,
// which is wrapped in q ... Q so that its graphics state can't move them.
VDPDF_EXPORT FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page) {
  fz_context* ctx = g_ctx;
  if (!ctx || !page || !page->doc) return 0;
  pdf_document* pdf = page->doc->pdf;
  vdpdf_pageobject_** objects = page->objects.data() + page->generated;
  const size_t count = page->objects.size() - page->generated;
  if (count == 0) return 1;
  for (size_t i = 0; i < count; ++i)
    if (objects[i]->kind == PageObjKind::image && !objects[i]->pixmap) return 0;
  // The operators of paths and texts are made here, out of the MuPDF calls.
  std::vector<std::string> made;
  try {
    made.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (objects[i]->kind == PageObjKind::path) made[i] = path_operators(*objects[i]);
      else if (objects[i]->kind == PageObjKind::text) made[i] = hex_string(objects[i]->win_ansi);
    }
  } catch (...) {
    return 0;
  }
  fz_buffer* ops = nullptr;
  fz_buffer* opening = nullptr;
  fz_image* image = nullptr;
  pdf_obj* ref = nullptr;
  pdf_obj* contents = nullptr;
  int ok = 0;
  fz_var(ops);
  fz_var(opening);
  fz_var(image);
  fz_var(ref);
  fz_var(contents);
  fz_var(ok);
  fz_try(ctx) {
    pdf_obj* obj = page_object(page);
    pdf_obj* resources = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
    if (!resources) {
      pdf_obj* inherited = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources));
      pdf_dict_put_drop(ctx, obj, PDF_NAME(Resources),
                        inherited ? pdf_copy_dict(ctx, inherited) : pdf_new_dict(ctx, pdf, 1));
      resources = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
    }
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    if (!xobjects) xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 2);
    pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
    if (!fonts) fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 2);

    pdf_obj* old = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
    ops = fz_new_buffer(ctx, 256);
    if (old) fz_append_string(ctx, ops, "Q\n");
    int serial = 0, font_serial = 0;
    for (size_t i = 0; i < count; ++i) {
      const vdpdf_pageobject_& o = *objects[i];
      if (o.kind == PageObjKind::path) {
        fz_append_string(ctx, ops, made[i].c_str());
        continue;
      }
      char name[32];
      if (o.kind == PageObjKind::text) {
        do fz_snprintf(name, sizeof name, "VdF%d", ++font_serial);
        while (pdf_dict_gets(ctx, fonts, name));
        pdf_obj* font = pdf_dict_puts_dict(ctx, fonts, name, 4);
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), o.font.c_str());
        pdf_dict_put(ctx, font, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        const FS_MATRIX& m = o.matrix;
        fz_append_string(ctx, ops, "q\n");
        if (o.has_fill_color)
          fz_append_printf(ctx, ops, "%g %g %g rg\n", o.fill_color[0], o.fill_color[1], o.fill_color[2]);
        fz_append_printf(ctx, ops, "BT /%s %g Tf %g %g %g %g %g %g Tm %s Tj ET Q\n", name, o.font_size, m.a, m.b,
                         m.c, m.d, m.e, m.f, made[i].c_str());
        continue;
      }
      do fz_snprintf(name, sizeof name, "VdIm%d", ++serial);
      while (pdf_dict_gets(ctx, xobjects, name));
      image = fz_new_image_from_pixmap(ctx, objects[i]->pixmap, nullptr);
      ref = pdf_add_image(ctx, pdf, image);
      pdf_dict_puts(ctx, xobjects, name, ref);
      pdf_drop_obj(ctx, ref);
      ref = nullptr;
      fz_drop_image(ctx, image);
      image = nullptr;
      const FS_MATRIX& m = objects[i]->matrix;
      fz_append_printf(ctx, ops, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f, name);
    }

    contents = pdf_new_array(ctx, pdf, 4);
    if (old) {
      opening = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("q\n"), 2);
      pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, pdf, opening, nullptr, 0));
      if (pdf_is_array(ctx, old)) {
        for (int i = 0, n = pdf_array_len(ctx, old); i < n; ++i) pdf_array_push(ctx, contents, pdf_array_get(ctx, old, i));
      } else {
        pdf_array_push(ctx, contents, old);
      }
    }
    pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, pdf, ops, nullptr, 0));
    pdf_dict_put(ctx, obj, PDF_NAME(Contents), contents);
    ok = 1;
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, contents);
    pdf_drop_obj(ctx, ref);
    fz_drop_image(ctx, image);
    fz_drop_buffer(ctx, opening);
    fz_drop_buffer(ctx, ops);
  }
  fz_catch(ctx) { ok = 0; }
  if (ok) page->generated = page->objects.size();
  return ok;
}

// The definitions have exactly the types the adapter resolves them as.
#define VDPDF_SAME_TYPE(name) \
  static_assert(std::is_same_v<decltype(&name), name##_t>, #name " differs from pdf/fpdf.h")
VDPDF_SAME_TYPE(FPDF_InitLibrary);
VDPDF_SAME_TYPE(FPDF_DestroyLibrary);
VDPDF_SAME_TYPE(FPDF_LoadMemDocument64);
VDPDF_SAME_TYPE(FPDF_CloseDocument);
VDPDF_SAME_TYPE(FPDF_GetLastError);
VDPDF_SAME_TYPE(FPDF_GetPageCount);
VDPDF_SAME_TYPE(FPDF_GetPageSizeByIndexF);
VDPDF_SAME_TYPE(FPDF_LoadPage);
VDPDF_SAME_TYPE(FPDF_ClosePage);
VDPDF_SAME_TYPE(FPDF_RenderPageBitmap);
VDPDF_SAME_TYPE(FPDFBitmap_CreateEx);
VDPDF_SAME_TYPE(FPDFBitmap_FillRect);
VDPDF_SAME_TYPE(FPDFBitmap_Destroy);
VDPDF_SAME_TYPE(FPDFBitmap_GetBuffer);
VDPDF_SAME_TYPE(FPDFBitmap_GetStride);
VDPDF_SAME_TYPE(FPDFText_LoadPage);
VDPDF_SAME_TYPE(FPDFText_ClosePage);
VDPDF_SAME_TYPE(FPDFText_FindStart);
VDPDF_SAME_TYPE(FPDFText_FindNext);
VDPDF_SAME_TYPE(FPDFText_FindClose);
VDPDF_SAME_TYPE(FPDFText_GetSchResultIndex);
VDPDF_SAME_TYPE(FPDFText_GetSchCount);
VDPDF_SAME_TYPE(FPDFText_CountRects);
VDPDF_SAME_TYPE(FPDFText_GetRect);
VDPDF_SAME_TYPE(FPDFText_CountChars);
VDPDF_SAME_TYPE(FPDFText_GetCharBox);
VDPDF_SAME_TYPE(FPDFText_GetUnicode);
VDPDF_SAME_TYPE(FPDFDOC_InitFormFillEnvironment);
VDPDF_SAME_TYPE(FPDFDOC_ExitFormFillEnvironment);
VDPDF_SAME_TYPE(FORM_OnAfterLoadPage);
VDPDF_SAME_TYPE(FORM_OnBeforeClosePage);
VDPDF_SAME_TYPE(FPDF_FFLDraw);
VDPDF_SAME_TYPE(FPDF_CreateNewDocument);
VDPDF_SAME_TYPE(FPDF_ImportPagesByIndex);
VDPDF_SAME_TYPE(FPDF_SaveAsCopy);
VDPDF_SAME_TYPE(FPDFPage_SetRotation);
VDPDF_SAME_TYPE(FPDFPage_GetRotation);
VDPDF_SAME_TYPE(FPDFPage_Delete);
VDPDF_SAME_TYPE(FPDFPage_New);
VDPDF_SAME_TYPE(FPDFPageObj_NewImageObj);
VDPDF_SAME_TYPE(FPDFImageObj_SetBitmap);
VDPDF_SAME_TYPE(FPDFPageObj_SetMatrix);
VDPDF_SAME_TYPE(FPDFPage_InsertObject);
VDPDF_SAME_TYPE(FPDFPage_GenerateContent);

// --- annotations ----------------------------------------------------------------

VDPDF_EXPORT void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot) {
  if (!annot) return;
  if (annot->annot) pdf_drop_annot(g_ctx, annot->annot);
  delete annot;
}
