// The PDF engine: the module loaded at run time ("libvdpdf.so" beside the
// program), its open documents, the page-picture cache with its one render
// worker, and the text rectangles of searches. One PdfEngine per process.
//
// Threads: pdf_engine_load, pdf_engine_shutdown, pdf_tools_available,
// pdf_pump, pdf_page_texture, pdf_queue_job, pdf_page_search_rects and
// pdf_close run on the main thread (textures, pending, text_rects, frame and
// texture_bytes are its own, without a lock). pdf_open, pdf_page_count,
// pdf_page_size and pdf_text_in_rect may run on any thread. Every call into
// the module holds docs_lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pdf/fpdf.h"

// The module's file name, looked for in the program folder only.
inline constexpr const char* kPdfModuleName = "libvdpdf.so";
// The library inside the module that renders the pages.
inline constexpr const char* kPdfEngineName = "MuPDF";

inline constexpr const char* kPdfStatusNotSetUp = "PDF pages as pictures aren't set up.";
inline constexpr const char* kPdfStatusMissing =
    "The PDF engine (libvdpdf.so) isn't next to the program, so PDFs open as text.";
inline constexpr const char* kPdfStatusWrongVersion =
    "The PDF engine is an unexpected version, so PDFs open as text.";
inline constexpr const char* kPdfCantChange = "This PDF engine can't change PDFs.";

// A picture as the main thread's texture calls make it (id 0 = none).
struct PdfTexture {
  unsigned int id = 0;
  int width = 0;
  int height = 0;
};

// A rectangle in fractions of the page, origin at the top left, y down.
struct PageRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct MarkPageRects {
  std::string text;
  std::vector<PageRect> rects;
};

struct PdfPageSize {
  float width = 612;
  float height = 792;
};

// What the reader keeps of an open PDF, read once at opening, so that a
// frame never waits for docs_lock to lay out its pages.
struct PdfPageSizes {
  std::vector<PdfPageSize> pages;
  // The /P bits (FPDF_GetDocPermissions): all set when unprotected, opened
  // with the owner password, or when the module can't tell.
  uint32_t permissions = 0xFFFFFFFFu;
};

struct PdfDocEntry {
  std::string bytes;  // the engine reads from these while the document is open
  FPDF_DOCUMENT document = nullptr;
  std::vector<PdfPageSize> page_sizes;
  FPDF_FORMFILLINFO form_info{};
  FPDF_FORMHANDLE form = nullptr;
};

struct PdfRenderJob {
  int32_t doc = 0;
  int32_t page = 0;
  int32_t width = 0;  // quantised; 0 for a text job
  std::vector<std::string> words;  // empty for a picture job
  std::string key;
};

struct PdfJobResult {
  std::string key;
  std::string pixels;  // rows of width x 4 bytes, R G B A, top row first
  int32_t width = 0, height = 0;
  std::vector<PageRect> rects;
  bool is_text = false;
};

struct PdfCachedTexture {
  PdfTexture texture;
  uint64_t last_used = 0;
};

// The first table: render and text entry points, in order. The last five
// (form filling) are optional, and so is the permissions' name after them.
struct PdfEntryPoints {
  FPDF_InitLibrary_t FPDF_InitLibrary = nullptr;
  FPDF_DestroyLibrary_t FPDF_DestroyLibrary = nullptr;
  FPDF_LoadMemDocument64_t FPDF_LoadMemDocument64 = nullptr;
  FPDF_CloseDocument_t FPDF_CloseDocument = nullptr;
  FPDF_GetLastError_t FPDF_GetLastError = nullptr;
  FPDF_GetPageCount_t FPDF_GetPageCount = nullptr;
  FPDF_GetPageSizeByIndexF_t FPDF_GetPageSizeByIndexF = nullptr;
  FPDF_LoadPage_t FPDF_LoadPage = nullptr;
  FPDF_ClosePage_t FPDF_ClosePage = nullptr;
  FPDF_RenderPageBitmap_t FPDF_RenderPageBitmap = nullptr;
  FPDFBitmap_CreateEx_t FPDFBitmap_CreateEx = nullptr;
  FPDFBitmap_FillRect_t FPDFBitmap_FillRect = nullptr;
  FPDFBitmap_Destroy_t FPDFBitmap_Destroy = nullptr;
  FPDFBitmap_GetBuffer_t FPDFBitmap_GetBuffer = nullptr;
  FPDFBitmap_GetStride_t FPDFBitmap_GetStride = nullptr;
  FPDFText_LoadPage_t FPDFText_LoadPage = nullptr;
  FPDFText_ClosePage_t FPDFText_ClosePage = nullptr;
  FPDFText_FindStart_t FPDFText_FindStart = nullptr;
  FPDFText_FindNext_t FPDFText_FindNext = nullptr;
  FPDFText_FindClose_t FPDFText_FindClose = nullptr;
  FPDFText_GetSchResultIndex_t FPDFText_GetSchResultIndex = nullptr;
  FPDFText_GetSchCount_t FPDFText_GetSchCount = nullptr;
  FPDFText_CountRects_t FPDFText_CountRects = nullptr;
  FPDFText_GetRect_t FPDFText_GetRect = nullptr;
  FPDFText_CountChars_t FPDFText_CountChars = nullptr;
  FPDFText_GetCharBox_t FPDFText_GetCharBox = nullptr;
  FPDFText_GetUnicode_t FPDFText_GetUnicode = nullptr;
  FPDFDOC_InitFormFillEnvironment_t FPDFDOC_InitFormFillEnvironment = nullptr;
  FPDFDOC_ExitFormFillEnvironment_t FPDFDOC_ExitFormFillEnvironment = nullptr;
  FORM_OnAfterLoadPage_t FORM_OnAfterLoadPage = nullptr;
  FORM_OnBeforeClosePage_t FORM_OnBeforeClosePage = nullptr;
  FPDF_FFLDraw_t FPDF_FFLDraw = nullptr;
  // Optional beyond the table: without it every PDF counts as allowing all.
  FPDF_GetDocPermissions_t FPDF_GetDocPermissions = nullptr;
};

struct PdfEngine {
  PdfEntryPoints fn;
  void* module = nullptr;  // dlopen handle; null while not loaded or not found
  bool loaded = false;
  std::string status = kPdfStatusNotSetUp;
  uint64_t texture_budget = 268435456;  // 256 MiB of page pictures

  std::mutex docs_lock;
  std::map<int32_t, std::unique_ptr<PdfDocEntry>> docs;
  int32_t next_id = 1;

  std::mutex jobs_lock;
  std::condition_variable jobs_cv;
  std::deque<PdfRenderJob> jobs;
  std::vector<PdfJobResult> results;
  std::thread worker;
  std::atomic<bool> stop{false};

  std::unordered_map<std::string, PdfCachedTexture> textures;
  std::unordered_map<std::string, std::vector<PageRect>> text_rects;
  std::unordered_map<std::string, bool> pending;
  uint64_t frame = 0;
  uint64_t texture_bytes = 0;

  // The main thread's texture calls, installed by the application (tests
  // install their own). Without them no picture is made.
  std::function<PdfTexture(const unsigned char* rgba, int width, int height, int stride)> texture_create;
  std::function<void(PdfTexture&)> texture_release;
  // Called from the worker when a result is ready (wakes the frame loop).
  std::function<void()> wake;
};

// ---- loading (engine_load.cpp)
PdfEngine& pdf_engine();
// Loads "libvdpdf.so" from the program folder (no other folder is searched).
void pdf_engine_load(PdfEngine& engine, const std::string& program_folder);
// The same with the module's full path (tests load stand-in modules).
void pdf_engine_load_module(PdfEngine& engine, const std::string& module_path);
bool pdf_engine_available(const PdfEngine& engine);
const std::string& pdf_engine_status(const PdfEngine& engine);
void* pdf_engine_module(const PdfEngine& engine);
std::mutex& pdf_engine_lock(PdfEngine& engine);
// The PDF tools' table: the 71 names, in order, resolved once from a loaded
// module; the tools are offered only when every one resolved.
#define VD_PDF_EDIT_NAMES(X) \
  X(FPDF_LoadMemDocument64) \
  X(FPDF_CloseDocument) \
  X(FPDF_GetLastError) \
  X(FPDF_GetPageCount) \
  X(FPDF_LoadPage) \
  X(FPDF_ClosePage) \
  X(FPDF_GetPageSizeByIndexF) \
  X(FPDF_CreateNewDocument) \
  X(FPDF_ImportPagesByIndex) \
  X(FPDF_SaveAsCopy) \
  X(FPDFPage_SetRotation) \
  X(FPDFPage_GetRotation) \
  X(FPDFPage_Delete) \
  X(FPDFPage_New) \
  X(FPDFPageObj_NewImageObj) \
  X(FPDFImageObj_SetBitmap) \
  X(FPDFPageObj_SetMatrix) \
  X(FPDFPage_InsertObject) \
  X(FPDFPage_GenerateContent) \
  X(FPDFBitmap_CreateEx) \
  X(FPDFBitmap_FillRect) \
  X(FPDFBitmap_Destroy) \
  X(FPDFBitmap_GetBuffer) \
  X(FPDFBitmap_GetStride) \
  X(FPDF_RenderPageBitmap) \
  X(FPDF_FFLDraw) \
  X(FPDFPageObj_CreateNewPath) \
  X(FPDFPath_MoveTo) \
  X(FPDFPath_LineTo) \
  X(FPDFPath_SetDrawMode) \
  X(FPDFPageObj_SetStrokeColor) \
  X(FPDFPageObj_SetStrokeWidth) \
  X(FPDFPageObj_SetLineJoin) \
  X(FPDFPageObj_SetLineCap) \
  X(FPDFPageObj_NewTextObj) \
  X(FPDFText_SetText) \
  X(FPDFPageObj_SetFillColor) \
  X(FPDFPageObj_Transform) \
  X(FPDFPage_CreateAnnot) \
  X(FPDFPage_CloseAnnot) \
  X(FPDFAnnot_SetColor) \
  X(FPDFAnnot_AppendAttachmentPoints) \
  X(FPDFAnnot_SetRect) \
  X(FPDFAnnot_SetStringValue) \
  X(FPDFPage_GetAnnotCount) \
  X(FPDFPage_GetAnnot) \
  X(FPDFAnnot_GetSubtype) \
  X(FPDFAnnot_GetRect) \
  X(FPDFAnnot_GetFormFieldType) \
  X(FPDFAnnot_GetFormFieldName) \
  X(FPDFAnnot_GetFormFieldValue) \
  X(FPDFAnnot_IsChecked) \
  X(FPDFAnnot_GetOptionCount) \
  X(FPDFAnnot_GetOptionLabel) \
  X(FPDFAnnot_GetFormFieldFlags) \
  X(FPDFAnnot_GetFormFieldExportValue) \
  X(FPDFAnnot_IsOptionSelected) \
  X(FPDFDOC_InitFormFillEnvironment) \
  X(FPDFDOC_ExitFormFillEnvironment) \
  X(FORM_OnAfterLoadPage) \
  X(FORM_OnBeforeClosePage) \
  X(FORM_SetFocusedAnnot) \
  X(FORM_SelectAllText) \
  X(FORM_ReplaceSelection) \
  X(FORM_ForceToKillFocus) \
  X(FORM_OnLButtonDown) \
  X(FORM_OnLButtonUp) \
  X(FORM_SetIndexSelected) \
  X(FPDFPage_Flatten) \
  X(FPDF_GetSignatureCount) \
  X(FPDF_DeviceToPage) \
  /* end */

enum PdfEditIndex : int {
#define VD_EDIT_INDEX(name) kEdit_##name,
  VD_PDF_EDIT_NAMES(VD_EDIT_INDEX)
#undef VD_EDIT_INDEX
  kEditCount
};
static_assert(kEditCount == 71);

struct PdfEditFunctions {
  std::vector<void*> fn;  // in the table's order; null where missing
  bool tried = false;
  bool available = false;  // every name resolved
};

// The table's entry as its type in fpdf.h (name##_t); null when missing.
template <class F>
F pdf_edit_fn(const PdfEditFunctions& table, PdfEditIndex index) {
  return static_cast<size_t>(index) < table.fn.size() ? reinterpret_cast<F>(table.fn[static_cast<size_t>(index)])
                                                      : nullptr;
}
PdfEditFunctions& pdf_edit_functions();
void pdf_load_edit_functions(PdfEngine& engine);
bool pdf_tools_available(PdfEngine& engine);
// True when the tools' table is there; else the error: kPdfCantChange with a
// loaded engine, the engine's status without one.
bool pdf_edit_ready(PdfEngine& engine, std::string& error);
void pdf_engine_shutdown(PdfEngine& engine);

// ---- documents (documents.cpp)
// Document id from 1 upward, never reused; 0 on failure with the message.
// `sizes`, when given, receives the page sizes read at opening.
int32_t pdf_open(PdfEngine& engine, std::string_view bytes, const std::string& password,
                 bool* needs_password = nullptr, std::string* message = nullptr, PdfPageSizes* sizes = nullptr);
// Main thread: also forgets the document's pictures and text rectangles.
void pdf_close(PdfEngine& engine, int32_t id);
int32_t pdf_page_count(PdfEngine& engine, int32_t id);
PdfPageSize pdf_page_size(PdfEngine& engine, int32_t id, int32_t page);

// ---- render cache and worker (render.cpp)
// "3:0:640": id, page, width rounded up to a multiple of 64 (32 for 0 or less).
int32_t pdf_quantise_width(int32_t width);
std::string pdf_picture_key(int32_t doc, int32_t page, int32_t width);
// The picture's size for a page of w x h points at the asked width.
void pdf_render_size(float page_w, float page_h, int32_t width, int32_t& out_w, int32_t& out_h);
// The cached picture, another width of the same page meanwhile, or null.
const PdfTexture* pdf_page_texture(PdfEngine& engine, int32_t doc, int32_t page, int32_t width);
void pdf_queue_job(PdfEngine& engine, PdfRenderJob job);
void pdf_pump(PdfEngine& engine);
void pdf_render_worker(PdfEngine& engine);
// Worker only, under docs_lock.
void pdf_render_page_bitmap(PdfEngine& engine, FPDF_PAGE page, PdfPageSize size, int32_t width,
                            PdfJobResult& result, FPDF_FORMHANDLE form);

// ---- text (text.cpp)
std::string pdf_text_key(int32_t doc, int32_t page, const std::vector<std::string>& words);
// Null while not known yet (a job is queued); valid until the next pdf_pump.
const std::vector<PageRect>* pdf_page_search_rects(PdfEngine& engine, int32_t doc, int32_t page,
                                                   const std::vector<std::string>& words);
// Worker only, under docs_lock.
void pdf_find_text_rects(PdfEngine& engine, FPDF_PAGE page, PdfPageSize size, const std::vector<std::string>& words,
                         PdfJobResult& result);
// Any thread; takes docs_lock.
MarkPageRects pdf_text_in_rect(PdfEngine& engine, int32_t doc, int32_t page, PageRect rect);
