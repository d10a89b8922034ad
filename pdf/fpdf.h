// The C entry points of the PDF engine module ("libvdpdf.so" beside the
// program): the names the adapter resolves at run time and the module
// exports. Handles are opaque to the adapter. Every call into a module is
// made under the engine's documents lock (engine.h).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct vdpdf_document_* FPDF_DOCUMENT;
typedef struct vdpdf_page_* FPDF_PAGE;
typedef struct vdpdf_bitmap_* FPDF_BITMAP;
typedef struct vdpdf_textpage_* FPDF_TEXTPAGE;
typedef struct vdpdf_schhandle_* FPDF_SCHHANDLE;
typedef struct vdpdf_form_* FPDF_FORMHANDLE;
typedef int FPDF_BOOL;
typedef uint16_t FPDF_WCHAR;

// The form-fill record handed to FPDFDOC_InitFormFillEnvironment; the
// adapter fills it with zeros and sets version to 1.
struct FPDF_FORMFILLINFO {
  int version;
  void* reserved[32];
};

// Reasons of FPDF_GetLastError after a failed load.
enum : unsigned long {
  FPDF_ERR_SUCCESS = 0,
  FPDF_ERR_UNKNOWN = 1,
  FPDF_ERR_FILE = 2,
  FPDF_ERR_FORMAT = 3,    // not a PDF, or damaged
  FPDF_ERR_PASSWORD = 4,  // a password is needed, or the one given is wrong
  FPDF_ERR_SECURITY = 5,  // protection the engine doesn't support
};

// Bitmap format 4: four bytes a pixel, R, G, B, A.
enum : int { FPDFBitmap_BGRA = 4 };
// Render flags: 0x01 annotations, 0x10 bytes in R, G, B, A order.
enum : int { FPDF_ANNOT = 0x01, FPDF_REVERSE_BYTE_ORDER = 0x10 };

typedef void (*FPDF_InitLibrary_t)();
typedef void (*FPDF_DestroyLibrary_t)();
typedef FPDF_DOCUMENT (*FPDF_LoadMemDocument64_t)(const void* data, size_t size, const char* password);
typedef void (*FPDF_CloseDocument_t)(FPDF_DOCUMENT);
typedef unsigned long (*FPDF_GetLastError_t)();
typedef int (*FPDF_GetPageCount_t)(FPDF_DOCUMENT);
typedef FPDF_BOOL (*FPDF_GetPageSizeByIndexF_t)(FPDF_DOCUMENT, int page, float* size2);
typedef FPDF_PAGE (*FPDF_LoadPage_t)(FPDF_DOCUMENT, int page);
typedef void (*FPDF_ClosePage_t)(FPDF_PAGE);
typedef void (*FPDF_RenderPageBitmap_t)(FPDF_BITMAP, FPDF_PAGE, int x, int y, int w, int h, int rotate,
                                        int flags);
typedef FPDF_BITMAP (*FPDFBitmap_CreateEx_t)(int w, int h, int format, void* first_scan, int stride);
typedef FPDF_BOOL (*FPDFBitmap_FillRect_t)(FPDF_BITMAP, int x, int y, int w, int h, unsigned long color);
typedef void (*FPDFBitmap_Destroy_t)(FPDF_BITMAP);
typedef void* (*FPDFBitmap_GetBuffer_t)(FPDF_BITMAP);
typedef int (*FPDFBitmap_GetStride_t)(FPDF_BITMAP);
typedef FPDF_TEXTPAGE (*FPDFText_LoadPage_t)(FPDF_PAGE);
typedef void (*FPDFText_ClosePage_t)(FPDF_TEXTPAGE);
typedef FPDF_SCHHANDLE (*FPDFText_FindStart_t)(FPDF_TEXTPAGE, const FPDF_WCHAR* word, unsigned long flags,
                                               int start);
typedef FPDF_BOOL (*FPDFText_FindNext_t)(FPDF_SCHHANDLE);
typedef void (*FPDFText_FindClose_t)(FPDF_SCHHANDLE);
typedef int (*FPDFText_GetSchResultIndex_t)(FPDF_SCHHANDLE);
typedef int (*FPDFText_GetSchCount_t)(FPDF_SCHHANDLE);
typedef int (*FPDFText_CountRects_t)(FPDF_TEXTPAGE, int first, int count);
typedef FPDF_BOOL (*FPDFText_GetRect_t)(FPDF_TEXTPAGE, int index, double* left, double* top, double* right,
                                        double* bottom);
typedef int (*FPDFText_CountChars_t)(FPDF_TEXTPAGE);
typedef FPDF_BOOL (*FPDFText_GetCharBox_t)(FPDF_TEXTPAGE, int index, double* left, double* right,
                                           double* bottom, double* top);
typedef unsigned int (*FPDFText_GetUnicode_t)(FPDF_TEXTPAGE, int index);
typedef FPDF_FORMHANDLE (*FPDFDOC_InitFormFillEnvironment_t)(FPDF_DOCUMENT, FPDF_FORMFILLINFO*);
typedef void (*FPDFDOC_ExitFormFillEnvironment_t)(FPDF_FORMHANDLE);
typedef void (*FORM_OnAfterLoadPage_t)(FPDF_PAGE, FPDF_FORMHANDLE);
typedef void (*FORM_OnBeforeClosePage_t)(FPDF_PAGE, FPDF_FORMHANDLE);
typedef void (*FPDF_FFLDraw_t)(FPDF_FORMHANDLE, FPDF_BITMAP, FPDF_PAGE, int x, int y, int w, int h, int rotate,
                               int flags);

}  // extern "C"
