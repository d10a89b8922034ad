// The PDF engine module on any bytes, called as the program calls it: open,
// page count and sizes, page 1 drawn small, its text read character by
// character and searched. A failed open gives one of the known reasons; an
// open document has pages; boxes and rectangles stay ordered and line ends
// have no box. MuPDF inside the module is not instrumented.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pdf/fpdf.h"

namespace {

// Holds the module's exported functions as pointers, looked up by name at run time. module() fills
// the table once per process, on the first input, and the fuzz entry point and check_text then
// call the engine only through it. For each input, control runs from document to page to bitmap
// and then text page, and each inner handle is closed before the one it came from. A broken
// expectation calls abort, which the fuzzer reports as a crash.
struct Module {
  FPDF_InitLibrary_t InitLibrary;
  FPDF_LoadMemDocument64_t LoadMemDocument64;
  FPDF_CloseDocument_t CloseDocument;
  FPDF_GetLastError_t GetLastError;
  FPDF_GetPageCount_t GetPageCount;
  FPDF_GetPageSizeByIndexF_t GetPageSizeByIndexF;
  FPDF_LoadPage_t LoadPage;
  FPDF_ClosePage_t ClosePage;
  FPDF_RenderPageBitmap_t RenderPageBitmap;
  FPDFBitmap_CreateEx_t BitmapCreateEx;
  FPDFBitmap_FillRect_t BitmapFillRect;
  FPDFBitmap_Destroy_t BitmapDestroy;
  FPDFBitmap_GetBuffer_t BitmapGetBuffer;
  FPDFText_LoadPage_t TextLoadPage;
  FPDFText_ClosePage_t TextClosePage;
  FPDFText_FindStart_t TextFindStart;
  FPDFText_FindNext_t TextFindNext;
  FPDFText_FindClose_t TextFindClose;
  FPDFText_GetSchResultIndex_t TextGetSchResultIndex;
  FPDFText_GetSchCount_t TextGetSchCount;
  FPDFText_CountRects_t TextCountRects;
  FPDFText_GetRect_t TextGetRect;
  FPDFText_CountChars_t TextCountChars;
  FPDFText_GetCharBox_t TextGetCharBox;
  FPDFText_GetUnicode_t TextGetUnicode;
};

// T is deduced from the slot, so the cast always fits the slot and the compiler can't notice a
// name that belongs to another function. Keep each slot and its string in step.
template <typename T>
void resolve(void* handle, T& slot, const char* name) {
  slot = reinterpret_cast<T>(dlsym(handle, name));
  if (!slot) {
    std::fprintf(stderr, "fuzz_pdf_module: %s is missing\n", name);
    std::abort();
  }
}

// The handle is never closed, because the pointers in the table must stay valid for the whole
// process.
const Module& module() {
  static const Module m = [] {
    // RTLD_NOW makes unresolved functions fail here and not in the middle of an input.
    void* handle = dlopen(VD_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      std::fprintf(stderr, "fuzz_pdf_module: %s\n", dlerror());
      std::abort();
    }
    Module m{};
    resolve(handle, m.InitLibrary, "FPDF_InitLibrary");
    resolve(handle, m.LoadMemDocument64, "FPDF_LoadMemDocument64");
    resolve(handle, m.CloseDocument, "FPDF_CloseDocument");
    resolve(handle, m.GetLastError, "FPDF_GetLastError");
    resolve(handle, m.GetPageCount, "FPDF_GetPageCount");
    resolve(handle, m.GetPageSizeByIndexF, "FPDF_GetPageSizeByIndexF");
    resolve(handle, m.LoadPage, "FPDF_LoadPage");
    resolve(handle, m.ClosePage, "FPDF_ClosePage");
    resolve(handle, m.RenderPageBitmap, "FPDF_RenderPageBitmap");
    resolve(handle, m.BitmapCreateEx, "FPDFBitmap_CreateEx");
    resolve(handle, m.BitmapFillRect, "FPDFBitmap_FillRect");
    resolve(handle, m.BitmapDestroy, "FPDFBitmap_Destroy");
    resolve(handle, m.BitmapGetBuffer, "FPDFBitmap_GetBuffer");
    resolve(handle, m.TextLoadPage, "FPDFText_LoadPage");
    resolve(handle, m.TextClosePage, "FPDFText_ClosePage");
    resolve(handle, m.TextFindStart, "FPDFText_FindStart");
    resolve(handle, m.TextFindNext, "FPDFText_FindNext");
    resolve(handle, m.TextFindClose, "FPDFText_FindClose");
    resolve(handle, m.TextGetSchResultIndex, "FPDFText_GetSchResultIndex");
    resolve(handle, m.TextGetSchCount, "FPDFText_GetSchCount");
    resolve(handle, m.TextCountRects, "FPDFText_CountRects");
    resolve(handle, m.TextGetRect, "FPDFText_GetRect");
    resolve(handle, m.TextCountChars, "FPDFText_CountChars");
    resolve(handle, m.TextGetCharBox, "FPDFText_GetCharBox");
    resolve(handle, m.TextGetUnicode, "FPDFText_GetUnicode");
    // Must run before the first document is loaded; inside the static's initializer it runs once.
    m.InitLibrary();
    return m;
  }();
  return m;
}

void check_text(const Module& m, FPDF_TEXTPAGE text) {
  int n = m.TextCountChars(text);
  if (n < 0) std::abort();
  for (int i = 0; i < n; ++i) {
    unsigned int c = m.TextGetUnicode(text, i);
    if (c > 0xFFFF) std::abort();
    double l, r, b, t;
    bool boxed = m.TextGetCharBox(text, i, &l, &r, &b, &t);
    if ((c == 13 || c == 10) && boxed) std::abort();
    // Written as a negated test so that a NaN edge aborts too. Bottom comes before top because
    // PDF's y axis points up.
    if (boxed && !(l <= r && b <= t)) std::abort();
  }
  static const FPDF_WCHAR kWord[] = {'t', 'h', 'e', 0};
  FPDF_SCHHANDLE search = m.TextFindStart(text, kWord, 0, 0);
  if (!search) std::abort();
  // The cap of 64 matches bounds the time spent on a page full of them.
  for (int found = 0; found < 64 && m.TextFindNext(search); ++found) {
    int first = m.TextGetSchResultIndex(search), count = m.TextGetSchCount(search);
    // A match is as long as "the" and ends inside the text: with n = 10, first = 7 passes (7 + 3 =
    // 10) and first = 8 aborts.
    if (first < 0 || count != 3 || first + count > n) std::abort();
    // CountRects sets up the rectangles that GetRect then reads by index, so it has to come first
    // for each match.
    int rects = m.TextCountRects(text, first, count);
    if (rects < 1 || rects > count) std::abort();
    for (int k = 0; k < rects; ++k) {
      double l, t, r, b;
      // The edges come as left, top, right, bottom here, but as left, right, bottom, top from
      // GetCharBox.
      if (!m.TextGetRect(text, k, &l, &t, &r, &b) || !(l <= r && b <= t)) std::abort();
    }
  }
  m.TextFindClose(search);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Module& m = module();
  // The document reads from the fuzzer's buffer, which must outlive it, so every path closes it
  // before returning.
  FPDF_DOCUMENT doc = m.LoadMemDocument64(data, size, nullptr);
  if (!doc) {
    unsigned long error = m.GetLastError();
    if (error != FPDF_ERR_UNKNOWN && error != FPDF_ERR_FORMAT && error != FPDF_ERR_PASSWORD &&
        error != FPDF_ERR_SECURITY)
      std::abort();
    return 0;
  }
  int pages = m.GetPageCount(doc);
  if (pages < 0) std::abort();
  if (pages == 0) {  // a well-formed PDF may have no pages
    if (m.LoadPage(doc, 0)) std::abort();
    m.CloseDocument(doc);
    return 0;
  }
  // US Letter in points, kept for the ratio below when the size can't be read.
  float size_pt[2] = {612, 792};
  if (m.GetPageSizeByIndexF(doc, 0, size_pt) && !(std::isfinite(size_pt[0]) && size_pt[0] > 0 &&
                                                  std::isfinite(size_pt[1]) && size_pt[1] > 0))
    std::abort();
  // Indexes start at 0, so pages is one past the last and must be refused.
  if (m.GetPageSizeByIndexF(doc, pages, size_pt)) std::abort();

  FPDF_PAGE page = m.LoadPage(doc, 0);
  if (page) {
    const int w = 48;
    double ratio = size_pt[1] / size_pt[0];
    // Clamped as a double before the cast, so a huge ratio can't overflow int: 612 x 792 gives 62,
    // 1000 x 100 gives 16 and 10 x 1000 gives 256.
    int h = ratio * w < 16 ? 16 : ratio * w > 256 ? 256 : int(ratio * w);
    FPDF_BITMAP bitmap = m.BitmapCreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
    if (!bitmap || !m.BitmapGetBuffer(bitmap)) std::abort();
    m.BitmapFillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
    m.RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    m.BitmapDestroy(bitmap);
    FPDF_TEXTPAGE text = m.TextLoadPage(page);
    if (text) {
      check_text(m, text);
      m.TextClosePage(text);
    }
    m.ClosePage(page);
  }
  m.CloseDocument(doc);
  return 0;
}
