// Inside the edit operations: the tools' table by name and guards that
// release what an operation made on every path out. Used only while the
// engine's documents lock is held.
#pragma once

#include <string>

#include "pdf/edit.h"

namespace pdf_edit_detail {

inline const PdfEditFunctions& table() { return pdf_edit_functions(); }

#define VD_FN(name) pdf_edit_fn<name##_t>(::pdf_edit_detail::table(), kEdit_##name)

struct PageGuard {
  FPDF_PAGE page = nullptr;
  explicit PageGuard(FPDF_PAGE p) : page(p) {}
  PageGuard(const PageGuard&) = delete;
  PageGuard& operator=(const PageGuard&) = delete;
  ~PageGuard() {
    if (page) VD_FN(FPDF_ClosePage)(page);
  }
};

struct BitmapGuard {
  FPDF_BITMAP bitmap = nullptr;
  explicit BitmapGuard(FPDF_BITMAP b) : bitmap(b) {}
  BitmapGuard(const BitmapGuard&) = delete;
  BitmapGuard& operator=(const BitmapGuard&) = delete;
  ~BitmapGuard() {
    if (bitmap) VD_FN(FPDFBitmap_Destroy)(bitmap);
  }
};

// A form-fill environment with its information record, which the engine
// keeps a reference to while it is open.
struct FormGuard {
  FPDF_FORMFILLINFO info{};
  FPDF_FORMHANDLE form = nullptr;
  explicit FormGuard(FPDF_DOCUMENT document) {
    info.version = 1;
    form = VD_FN(FPDFDOC_InitFormFillEnvironment)(document, &info);
  }
  FormGuard(const FormGuard&) = delete;
  FormGuard& operator=(const FormGuard&) = delete;
  ~FormGuard() {
    if (form) VD_FN(FPDFDOC_ExitFormFillEnvironment)(form);
  }
};

inline PdfPageSize page_size(FPDF_DOCUMENT document, int index) {
  float size[2] = {612, 792};
  if (!VD_FN(FPDF_GetPageSizeByIndexF)(document, index, size)) return {};
  return {size[0], size[1]};
}

inline PdfEditResult failure(const std::string& error) {
  PdfEditResult result;
  result.error = error;
  return result;
}

// A point given in fractions of the loaded page (y down) as a page point in
// points (y up), through the engine's device-to-page conversion over a
// 100000 x 100000 device area; (0, 0) when the engine can't convert it.
void pdf_page_point_from_fraction(FPDF_PAGE page, float fx, float fy, double& x, double& y);

// The document's owner allows the right (the engine's optional permissions
// entry; a module without it allows everything).
inline bool allows(PdfEngine& engine, FPDF_DOCUMENT document, PdfRight right) {
  if (!engine.fn.FPDF_GetDocPermissions) return true;
  return pdf_permits(static_cast<uint32_t>(engine.fn.FPDF_GetDocPermissions(document)), right);
}

}  // namespace pdf_edit_detail

// An area in fractions of the loaded page (origin top-left, y down) as the
// engine's page rectangle in points (top above bottom).
FS_RECTF pdf_page_rect_from_fractions(FPDF_PAGE page, const PageRect& rect);
// One of the engine's string getters (a field's name, value or export value).
using PdfTextGetter = unsigned long (*)(FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR* buffer, unsigned long length);
// The getter's text as UTF-8: first asked for its length in bytes, then read
// into a buffer of that size; empty when it is no longer than its NUL.
std::string pdf_get_utf16_text(PdfTextGetter getter, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot);
