// The engine module's drawing objects (paths and standard-font text),
// highlight and note annotations, device-to-page points, the signature count
// and the owner's permissions. Every coordinate given or answered here is PDF
// user space (points, y up); MuPDF's page space (rotation applied, y down)
// is used only inside. The caller serialises all calls, as for vdpdf.cpp.

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "pdf/module/vdpdf_internal.h"

namespace {

bool is_finite(double v) { return std::isfinite(v); }

// The matrix from user space to MuPDF's space of the loaded page.
bool page_matrix(FPDF_PAGE page, fz_matrix& ctm) {
  fz_context* ctx = g_ctx;
  if (!ctx || !page || !page->page) return false;
  pdf_page* pp = pdf_page_from_fz_page(ctx, page->page);
  if (!pp) return false;
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    pdf_page_transform(ctx, pp, nullptr, &ctm);
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  return ok != 0;
}

fz_point to_page_space(const fz_matrix& ctm, float x, float y) { return fz_transform_point_xy(x, y, ctm); }

vdpdf_pageobject_* new_object(PageObjKind kind, std::vector<vdpdf_pageobject_*>& owner) {
  auto* object = new (std::nothrow) vdpdf_pageobject_;
  if (!object) return nullptr;
  object->kind = kind;
  try {
    owner.push_back(object);
  } catch (...) {
    delete object;
    return nullptr;
  }
  return object;
}

bool is_path(FPDF_PAGEOBJECT object) { return object && object->kind == PageObjKind::path; }

bool set_color(float* out, unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
  if (r > 255 || g > 255 || b > 255 || a > 255) return false;
  out[0] = float(r) / 255.0f;
  out[1] = float(g) / 255.0f;
  out[2] = float(b) / 255.0f;
  return true;
}

// The WinAnsi byte of a code point, or -1 when the encoding lacks it.
int win_ansi_byte(uint32_t c) {
  if ((c >= 32 && c <= 126) || (c >= 160 && c <= 255)) return int(c);
  static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (high[i] != 0 && high[i] == c) return 0x80 + i;
  return -1;
}

// NUL-terminated UTF-16 as code points; a lone surrogate becomes U+FFFD.
std::vector<uint32_t> code_points(const FPDF_WCHAR* s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; s[i]; ++i) {
    uint32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string utf8_of(const std::vector<uint32_t>& points) {
  std::string out;
  for (uint32_t c : points) {
    char buf[8];
    int n = fz_runetochar(buf, int(c));
    out.append(buf, size_t(n));
  }
  return out;
}

// The fonts of the standard fourteen whose glyphs WinAnsi names.
bool is_standard_latin_font(const char* name) {
  static const char* const names[] = {"Helvetica",   "Helvetica-Bold",  "Helvetica-Oblique", "Helvetica-BoldOblique",
                                      "Times-Roman", "Times-Bold",      "Times-Italic",      "Times-BoldItalic",
                                      "Courier",     "Courier-Bold",    "Courier-Oblique",   "Courier-BoldOblique"};
  for (const char* n : names)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

}  // namespace

// --- paths and texts ------------------------------------------------------------

// A path starting at (x, y); it belongs to no document until a page takes it.
VDPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_CreateNewPath(float x, float y) {
  if (!is_finite(x) || !is_finite(y)) return nullptr;
  vdpdf_pageobject_* path = new_object(PageObjKind::path, g_loose_objects);
  if (!path) return nullptr;
  try {
    path->points.push_back({x, y, true});
  } catch (...) {
    // Left empty; still owned by the loose list.
  }
  return path;
}

VDPDF_EXPORT FPDF_BOOL FPDFPath_MoveTo(FPDF_PAGEOBJECT path, float x, float y) {
  if (!is_path(path) || !is_finite(x) || !is_finite(y)) return 0;
  try {
    path->points.push_back({x, y, true});
  } catch (...) {
    return 0;
  }
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPath_LineTo(FPDF_PAGEOBJECT path, float x, float y) {
  if (!is_path(path) || !is_finite(x) || !is_finite(y)) return 0;
  try {
    path->points.push_back({x, y, path->points.empty()});
  } catch (...) {
    return 0;
  }
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPath_SetDrawMode(FPDF_PAGEOBJECT path, int fill_mode, FPDF_BOOL stroke) {
  if (!is_path(path) || fill_mode < 0 || fill_mode > 2) return 0;
  path->fill_mode = fill_mode;
  path->stroke = stroke != 0;
  return 1;
}

// Alpha is accepted but not kept: objects are drawn opaque.
VDPDF_EXPORT FPDF_BOOL FPDFPageObj_SetStrokeColor(FPDF_PAGEOBJECT object, unsigned int r, unsigned int g,
                                                  unsigned int b, unsigned int a) {
  if (!object || object->kind == PageObjKind::image) return 0;
  if (!set_color(object->stroke_color, r, g, b, a)) return 0;
  object->has_stroke_color = true;
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPageObj_SetFillColor(FPDF_PAGEOBJECT object, unsigned int r, unsigned int g,
                                                unsigned int b, unsigned int a) {
  if (!object || object->kind == PageObjKind::image) return 0;
  if (!set_color(object->fill_color, r, g, b, a)) return 0;
  object->has_fill_color = true;
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPageObj_SetStrokeWidth(FPDF_PAGEOBJECT object, float width) {
  if (!is_path(object) || !is_finite(width) || width < 0) return 0;
  object->stroke_width = width;
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPageObj_SetLineJoin(FPDF_PAGEOBJECT object, int join) {
  if (!is_path(object) || join < 0 || join > 2) return 0;
  object->line_join = join;
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FPDFPageObj_SetLineCap(FPDF_PAGEOBJECT object, int cap) {
  if (!is_path(object) || cap < 0 || cap > 2) return 0;
  object->line_cap = cap;
  return 1;
}

// A text in one of the standard Latin fonts, encoded as WinAnsi.
VDPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_NewTextObj(FPDF_DOCUMENT doc, const char* font, float size) {
  if (!doc || !font || !is_standard_latin_font(font) || !is_finite(size) || size <= 0) return nullptr;
  vdpdf_pageobject_* text = new_object(PageObjKind::text, doc->objects);
  if (!text) return nullptr;
  try {
    text->font = font;
  } catch (...) {
    text->font.clear();
  }
  text->font_size = size;
  return text;
}

// Characters WinAnsi lacks are left out.
VDPDF_EXPORT FPDF_BOOL FPDFText_SetText(FPDF_PAGEOBJECT text, const FPDF_WCHAR* value) {
  if (!text || text->kind != PageObjKind::text || !value || text->font.empty()) return 0;
  try {
    std::string bytes;
    for (uint32_t c : code_points(value)) {
      const int b = win_ansi_byte(c);
      if (b >= 0) bytes += char(b);
    }
    text->win_ansi = std::move(bytes);
  } catch (...) {
    return 0;
  }
  return 1;
}

// The object's matrix followed by (a, b, c, d, e, f).
VDPDF_EXPORT void FPDFPageObj_Transform(FPDF_PAGEOBJECT object, double a, double b, double c, double d, double e,
                                        double f) {
  if (!object) return;
  for (double v : {a, b, c, d, e, f})
    if (!is_finite(v)) return;
  const FS_MATRIX& m = object->matrix;
  const fz_matrix product =
      fz_concat(fz_make_matrix(m.a, m.b, m.c, m.d, m.e, m.f),
                fz_make_matrix(float(a), float(b), float(c), float(d), float(e), float(f)));
  object->matrix = {product.a, product.b, product.c, product.d, product.e, product.f};
}

// --- points ---------------------------------------------------------------------

// A device point of the area (start, size) that shows the page turned by
// rotate quarter turns clockwise, as a point of user space.
VDPDF_EXPORT FPDF_BOOL FPDF_DeviceToPage(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                                         int rotate, int device_x, int device_y, double* page_x, double* page_y) {
  if (!page || !page_x || !page_y || size_x == 0 || size_y == 0) return 0;
  fz_matrix ctm;
  if (!page_matrix(page, ctm)) return 0;
  const double u = (double(device_x) - start_x) / size_x, v = (double(device_y) - start_y) / size_y;
  double fx = u, fy = v;  // fractions of the unturned page, y down
  switch (((rotate % 4) + 4) % 4) {
    case 1: fx = v; fy = 1 - u; break;
    case 2: fx = 1 - u; fy = 1 - v; break;
    case 3: fx = 1 - v; fy = u; break;
    default: break;
  }
  const fz_rect& b = page->bounds;
  const fz_point p = {float(b.x0 + fx * (b.x1 - b.x0)), float(b.y0 + fy * (b.y1 - b.y0))};
  const fz_point user = fz_transform_point(p, fz_invert_matrix(ctm));
  *page_x = user.x;
  *page_y = user.y;
  return 1;
}

// --- annotations ------------------------------------------------------------------

// A text note (1) or a highlight (9), appended to the page's /Annots, with
// only its print flag set (no pop-up, no default colour or place).
VDPDF_EXPORT FPDF_ANNOTATION FPDFPage_CreateAnnot(FPDF_PAGE page, int subtype) {
  fz_context* ctx = g_ctx;
  if (!ctx || !page || !page->page) return nullptr;
  if (subtype != FPDF_ANNOT_TEXT && subtype != FPDF_ANNOT_HIGHLIGHT) return nullptr;
  pdf_page* pp = pdf_page_from_fz_page(ctx, page->page);
  if (!pp) return nullptr;
  auto* handle = new (std::nothrow) vdpdf_annotation_;
  if (!handle) return nullptr;
  pdf_annot* annot = nullptr;
  fz_var(annot);
  fz_try(ctx) {
    annot = pdf_create_annot_raw(ctx, pp, subtype == FPDF_ANNOT_TEXT ? PDF_ANNOT_TEXT : PDF_ANNOT_HIGHLIGHT);
    pdf_dict_put_int(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(F), PDF_ANNOT_IS_PRINT);
  }
  fz_catch(ctx) {
    pdf_drop_annot(ctx, annot);
    annot = nullptr;
  }
  if (!annot) {
    delete handle;
    return nullptr;
  }
  handle->page = page;
  handle->annot = annot;
  return handle;
}

// Type 0 is the annotation's colour, 1 its interior colour.
VDPDF_EXPORT FPDF_BOOL FPDFAnnot_SetColor(FPDF_ANNOTATION annot, int type, unsigned int r, unsigned int g,
                                          unsigned int b, unsigned int a) {
  fz_context* ctx = g_ctx;
  if (!ctx || !annot || !annot->annot || (type != 0 && type != 1)) return 0;
  float color[3];
  if (!set_color(color, r, g, b, 0)) return 0;
  if (a > 255) return 0;
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    if (type == 0) pdf_set_annot_color(ctx, annot->annot, 3, color);
    else pdf_set_annot_interior_color(ctx, annot->annot, 3, color);
    if (a != 255) pdf_set_annot_opacity(ctx, annot->annot, float(a) / 255.0f);
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// One quadrilateral of user space (top-left, top-right, bottom-left,
// bottom-right) added to /QuadPoints.
VDPDF_EXPORT FPDF_BOOL FPDFAnnot_AppendAttachmentPoints(FPDF_ANNOTATION annot, const FS_QUADPOINTSF* quad) {
  fz_context* ctx = g_ctx;
  if (!ctx || !annot || !annot->annot || !quad) return 0;
  for (float v : {quad->x1, quad->y1, quad->x2, quad->y2, quad->x3, quad->y3, quad->x4, quad->y4})
    if (!is_finite(v)) return 0;
  fz_matrix ctm;
  if (!page_matrix(annot->page, ctm)) return 0;
  fz_quad q;
  q.ul = to_page_space(ctm, quad->x1, quad->y1);
  q.ur = to_page_space(ctm, quad->x2, quad->y2);
  q.ll = to_page_space(ctm, quad->x3, quad->y3);
  q.lr = to_page_space(ctm, quad->x4, quad->y4);
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    if (!pdf_annot_has_quad_points(ctx, annot->annot)) fz_throw(ctx, FZ_ERROR_GENERIC, "no quad points");
    pdf_add_annot_quad_point(ctx, annot->annot, q);
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

VDPDF_EXPORT FPDF_BOOL FPDFAnnot_SetRect(FPDF_ANNOTATION annot, const FS_RECTF* rect) {
  fz_context* ctx = g_ctx;
  if (!ctx || !annot || !annot->annot || !rect) return 0;
  for (float v : {rect->left, rect->top, rect->right, rect->bottom})
    if (!is_finite(v)) return 0;
  const fz_rect user = fz_make_rect(std::fmin(rect->left, rect->right), std::fmin(rect->bottom, rect->top),
                                    std::fmax(rect->left, rect->right), std::fmax(rect->bottom, rect->top));
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    // Written as given: MuPDF's own setter refuses markup annotations.
    pdf_dict_put_rect(ctx, pdf_annot_obj(ctx, annot->annot), PDF_NAME(Rect), user);
    pdf_dirty_annot(ctx, annot->annot);
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// A text entry of the annotation's dictionary ("Contents", "T", ...).
VDPDF_EXPORT FPDF_BOOL FPDFAnnot_SetStringValue(FPDF_ANNOTATION annot, const char* key, const FPDF_WCHAR* value) {
  fz_context* ctx = g_ctx;
  if (!ctx || !annot || !annot->annot || !key || !*key || !value) return 0;
  std::string text;
  try {
    text = utf8_of(code_points(value));
  } catch (...) {
    return 0;
  }
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    if (std::strcmp(key, "Contents") == 0) {
      pdf_set_annot_contents(ctx, annot->annot, text.c_str());
    } else if (std::strcmp(key, "T") == 0) {
      pdf_set_annot_author(ctx, annot->annot, text.c_str());
    } else {
      pdf_obj* name = pdf_new_name(ctx, key);
      fz_try(ctx) { pdf_dict_put_text_string(ctx, pdf_annot_obj(ctx, annot->annot), name, text.c_str()); }
      fz_always(ctx) { pdf_drop_obj(ctx, name); }
      fz_catch(ctx) { fz_rethrow(ctx); }
      pdf_dirty_annot(ctx, annot->annot);
    }
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// --- the document -------------------------------------------------------------------

// The signature fields of the form.
VDPDF_EXPORT int FPDF_GetSignatureCount(FPDF_DOCUMENT doc) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc) return -1;
  int count = -1;
  fz_var(count);
  fz_try(ctx) { count = pdf_count_signatures(ctx, doc->pdf); }
  fz_catch(ctx) { count = -1; }
  return count;
}

// The /P bits of a protected PDF opened with its user password; every bit
// when it is unprotected or was opened with the owner's.
VDPDF_EXPORT unsigned long FPDF_GetDocPermissions(FPDF_DOCUMENT doc) {
  fz_context* ctx = g_ctx;
  if (!ctx || !doc || !doc->pdf || !doc->pdf->crypt || doc->owner) return 0xFFFFFFFFul;
  unsigned long bits = 0;
  fz_var(bits);
  fz_try(ctx) { bits = uint32_t(pdf_crypt_permissions(ctx, doc->pdf->crypt)); }
  fz_catch(ctx) { bits = 0; }
  return bits;
}

// The definitions have exactly the types the adapter resolves them as.
#define VDPDF_SAME_TYPE(name) \
  static_assert(std::is_same_v<decltype(&name), name##_t>, #name " differs from pdf/fpdf.h")
VDPDF_SAME_TYPE(FPDFPageObj_CreateNewPath);
VDPDF_SAME_TYPE(FPDFPath_MoveTo);
VDPDF_SAME_TYPE(FPDFPath_LineTo);
VDPDF_SAME_TYPE(FPDFPath_SetDrawMode);
VDPDF_SAME_TYPE(FPDFPageObj_SetStrokeColor);
VDPDF_SAME_TYPE(FPDFPageObj_SetStrokeWidth);
VDPDF_SAME_TYPE(FPDFPageObj_SetLineJoin);
VDPDF_SAME_TYPE(FPDFPageObj_SetLineCap);
VDPDF_SAME_TYPE(FPDFPageObj_NewTextObj);
VDPDF_SAME_TYPE(FPDFText_SetText);
VDPDF_SAME_TYPE(FPDFPageObj_SetFillColor);
VDPDF_SAME_TYPE(FPDFPageObj_Transform);
VDPDF_SAME_TYPE(FPDF_DeviceToPage);
VDPDF_SAME_TYPE(FPDFPage_CreateAnnot);
VDPDF_SAME_TYPE(FPDFAnnot_SetColor);
VDPDF_SAME_TYPE(FPDFAnnot_AppendAttachmentPoints);
VDPDF_SAME_TYPE(FPDFAnnot_SetRect);
VDPDF_SAME_TYPE(FPDFAnnot_SetStringValue);
VDPDF_SAME_TYPE(FPDF_GetSignatureCount);
VDPDF_SAME_TYPE(FPDF_GetDocPermissions);
