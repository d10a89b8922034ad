// The PDF tools' edit operations on any bytes, through the adapter and the
// built engine module: the form's fields read, then filled in and flattened,
// a new PDF of page 1 turned a quarter, the password taken off, and page 1 as
// a picture at 36 dpi. Fields have a known kind, at most 500 options and a
// selection among them; a result has bytes exactly when it is ok, and the
// turned page opens again as one page; a picture is a PNG. MuPDF and qpdf
// inside the module are not instrumented.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/edit.h"

namespace {

// The names these operations call (other tools' names may be missing).
PdfEngine& engine() {
  static PdfEngine& e = []() -> PdfEngine& {
    PdfEngine& e = pdf_engine();
    pdf_engine_load_module(e, VD_PDF_MODULE);
    if (!pdf_engine_available(e)) std::abort();
    pdf_load_edit_functions(e);
    PdfEditFunctions& table = pdf_edit_functions();
    for (int i = kEdit_FPDF_LoadMemDocument64; i <= kEdit_FPDF_RenderPageBitmap; ++i)
      if (i < kEdit_FPDFPageObj_NewImageObj || i > kEdit_FPDFPage_GenerateContent)
        if (!table.fn[static_cast<size_t>(i)]) std::abort();
    for (int i = kEdit_FPDFPage_GetAnnotCount; i <= kEdit_FPDFPage_Flatten; ++i)
      if (!table.fn[static_cast<size_t>(i)]) std::abort();
    if (!table.fn[kEdit_FPDFPage_CloseAnnot]) std::abort();
    table.available = true;
    return e;
  }();
  return e;
}

bool known_kind(const std::string& kind) {
  for (const char* k : {"button", "checkbox", "radio", "combo", "list", "text", "signature"})
    if (kind == k) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfEngine& e = engine();
  const PdfSource source{std::string(reinterpret_cast<const char*>(data), size), "", "fuzz.pdf"};

  std::string error;
  const int32_t pages = pdf_file_page_count(e, source, &error);

  error.clear();
  std::vector<PdfFormField> fields = pdf_read_form_fields(e, source, &error);
  for (const PdfFormField& f : fields) {
    if (!known_kind(f.kind) || f.options.size() > 500) std::abort();
    if (f.selected < -1 || f.selected >= static_cast<int32_t>(f.options.size())) std::abort();
    if (f.page < 0 || f.page >= pages || f.index < 0) std::abort();
    if (f.multi_line && f.kind != "text") std::abort();
  }

  // Filled in with each field changed, then flattened.
  if (!fields.empty()) {
    for (PdfFormField& f : fields) {
      f.value += "x";
      f.checked = !f.checked;
      f.selected = f.options.empty() ? -1 : static_cast<int32_t>(f.options.size()) - 1;
    }
    PdfEditResult filled = pdf_fill_form(e, source, fields, true);
    if (filled.ok != !filled.bytes.empty() || filled.ok != filled.error.empty()) std::abort();
  }

  PdfEditResult turned = pdf_new_from_pages(e, {source}, {{0, 0, 1}});
  if (turned.ok != !turned.bytes.empty() || turned.ok != turned.error.empty()) std::abort();
  if (turned.ok && pdf_file_page_count(e, {turned.bytes, "", ""}) != 1) std::abort();

  PdfEditResult open = pdf_remove_password(e, source);
  if (open.ok != !open.bytes.empty() || open.ok != open.error.empty()) std::abort();

  error.clear();
  const std::string png = pdf_render_page_picture(e, source, 0, 36, &error);
  if (png.empty() == error.empty()) std::abort();
  if (!png.empty() && (png.size() < 8 || std::memcmp(png.data(), "\x89PNG", 4) != 0)) std::abort();
  return 0;
}
