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
typedef struct vdpdf_pageobject_* FPDF_PAGEOBJECT;
typedef struct vdpdf_annotation_* FPDF_ANNOTATION;
typedef int FPDF_BOOL;
typedef uint16_t FPDF_WCHAR;

// The form-fill record handed to FPDFDOC_InitFormFillEnvironment; the
// adapter fills it with zeros and sets version to 1.
struct FPDF_FORMFILLINFO {
  int version;
  void* reserved[32];
};

// A matrix of PDF user space: x' = a x + c y + e, y' = b x + d y + f.
struct FS_MATRIX {
  float a, b, c, d, e, f;
};

// A rectangle of PDF user space (points, y up): top is above bottom.
struct FS_RECTF {
  float left, top, right, bottom;
};

// A highlighted line: the corners top-left, top-right, bottom-left,
// bottom-right.
struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

// The write sink of FPDF_SaveAsCopy: WriteBlock gets each block of the new
// file in order and returns nonzero when it kept it.
struct FPDF_FILEWRITE {
  int version;  // 1
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// FPDF_SaveAsCopy's flags: the whole file is always written; 4 leaves the
// encryption out of the copy.
enum : unsigned long { FPDF_INCREMENTAL = 1, FPDF_NO_INCREMENTAL = 2, FPDF_REMOVE_SECURITY = 4 };

// Reasons of FPDF_GetLastError after a failed load.
enum : unsigned long {
  FPDF_ERR_SUCCESS = 0,
  FPDF_ERR_UNKNOWN = 1,
  FPDF_ERR_FILE = 2,
  FPDF_ERR_FORMAT = 3,    // not a PDF, or damaged
  FPDF_ERR_PASSWORD = 4,  // a password is needed, or the one given is wrong
  FPDF_ERR_SECURITY = 5,  // protection the engine doesn't support
};

// Bitmap formats of four bytes a pixel: 3 B, G, R, unused; 4 B, G, R, A.
enum : int { FPDFBitmap_BGRx = 3, FPDFBitmap_BGRA = 4 };
// Render flags: 0x01 annotations, 0x10 bytes in R, G, B, A order, 0x800 as
// printed.
enum : int { FPDF_ANNOT = 0x01, FPDF_REVERSE_BYTE_ORDER = 0x10, FPDF_PRINTING = 0x800 };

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


// The PDF tools' entry points (the first table's names above are shared).
// Page coordinates are PDF user space: points, origin at the bottom left.
typedef FPDF_DOCUMENT (*FPDF_CreateNewDocument_t)();
// Copies `length` pages of src (indices, or all when null) into dest before
// page `index` (at the end when index is past the last page).
typedef FPDF_BOOL (*FPDF_ImportPagesByIndex_t)(FPDF_DOCUMENT dest, FPDF_DOCUMENT src, const int* indices,
                                               unsigned long length, int index);
typedef FPDF_BOOL (*FPDF_SaveAsCopy_t)(FPDF_DOCUMENT, FPDF_FILEWRITE* writer, unsigned long flags);
// Rotation in quarter turns clockwise, 0 to 3.
typedef void (*FPDFPage_SetRotation_t)(FPDF_PAGE, int rotate);
typedef int (*FPDFPage_GetRotation_t)(FPDF_PAGE);
typedef void (*FPDFPage_Delete_t)(FPDF_DOCUMENT, int page);
typedef FPDF_PAGE (*FPDFPage_New_t)(FPDF_DOCUMENT, int page, double width, double height);
// A page object belongs to its document until it is inserted into a page.
typedef FPDF_PAGEOBJECT (*FPDFPageObj_NewImageObj_t)(FPDF_DOCUMENT);
typedef FPDF_BOOL (*FPDFImageObj_SetBitmap_t)(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image, FPDF_BITMAP bitmap);
typedef FPDF_BOOL (*FPDFPageObj_SetMatrix_t)(FPDF_PAGEOBJECT, const FS_MATRIX* matrix);
typedef void (*FPDFPage_InsertObject_t)(FPDF_PAGE, FPDF_PAGEOBJECT);
// Writes the objects inserted since the last call into the page's content.
typedef FPDF_BOOL (*FPDFPage_GenerateContent_t)(FPDF_PAGE);

// Path objects: fill mode 0 none, 1 even-odd, 2 non-zero; colours 0..255.
typedef FPDF_PAGEOBJECT (*FPDFPageObj_CreateNewPath_t)(float x, float y);
typedef FPDF_BOOL (*FPDFPath_MoveTo_t)(FPDF_PAGEOBJECT path, float x, float y);
typedef FPDF_BOOL (*FPDFPath_LineTo_t)(FPDF_PAGEOBJECT path, float x, float y);
typedef FPDF_BOOL (*FPDFPath_SetDrawMode_t)(FPDF_PAGEOBJECT path, int fill_mode, FPDF_BOOL stroke);
typedef FPDF_BOOL (*FPDFPageObj_SetStrokeColor_t)(FPDF_PAGEOBJECT, unsigned int r, unsigned int g, unsigned int b,
                                                  unsigned int a);
typedef FPDF_BOOL (*FPDFPageObj_SetStrokeWidth_t)(FPDF_PAGEOBJECT, float width);
// Join 0 miter, 1 round, 2 bevel; cap 0 butt, 1 round, 2 square.
typedef FPDF_BOOL (*FPDFPageObj_SetLineJoin_t)(FPDF_PAGEOBJECT, int join);
typedef FPDF_BOOL (*FPDFPageObj_SetLineCap_t)(FPDF_PAGEOBJECT, int cap);
// A text object in one of the standard fonts ("Helvetica"), at `size` points.
typedef FPDF_PAGEOBJECT (*FPDFPageObj_NewTextObj_t)(FPDF_DOCUMENT, const char* font, float size);
// The text as NUL-terminated UTF-16.
typedef FPDF_BOOL (*FPDFText_SetText_t)(FPDF_PAGEOBJECT text, const FPDF_WCHAR* value);
typedef FPDF_BOOL (*FPDFPageObj_SetFillColor_t)(FPDF_PAGEOBJECT, unsigned int r, unsigned int g, unsigned int b,
                                                unsigned int a);
// Multiplies the object's matrix by this one (applied after it).
typedef void (*FPDFPageObj_Transform_t)(FPDF_PAGEOBJECT, double a, double b, double c, double d, double e, double f);

// Annotations, indexed in the page's /Annots order, widgets included.
// Subtypes: 1 text note, 9 highlight, 20 widget. Colour type 0: the
// annotation's own colour.
enum : int { FPDF_ANNOT_TEXT = 1, FPDF_ANNOT_HIGHLIGHT = 9, FPDF_ANNOT_WIDGET = 20 };
typedef FPDF_ANNOTATION (*FPDFPage_CreateAnnot_t)(FPDF_PAGE, int subtype);
typedef void (*FPDFPage_CloseAnnot_t)(FPDF_ANNOTATION);
typedef FPDF_BOOL (*FPDFAnnot_SetColor_t)(FPDF_ANNOTATION, int type, unsigned int r, unsigned int g, unsigned int b,
                                          unsigned int a);
typedef FPDF_BOOL (*FPDFAnnot_AppendAttachmentPoints_t)(FPDF_ANNOTATION, const FS_QUADPOINTSF* quad);
typedef FPDF_BOOL (*FPDFAnnot_SetRect_t)(FPDF_ANNOTATION, const FS_RECTF* rect);
// key "Contents" or "T"; the value as NUL-terminated UTF-16.
typedef FPDF_BOOL (*FPDFAnnot_SetStringValue_t)(FPDF_ANNOTATION, const char* key, const FPDF_WCHAR* value);
typedef int (*FPDFPage_GetAnnotCount_t)(FPDF_PAGE);
typedef FPDF_ANNOTATION (*FPDFPage_GetAnnot_t)(FPDF_PAGE, int index);
typedef int (*FPDFAnnot_GetSubtype_t)(FPDF_ANNOTATION);
typedef FPDF_BOOL (*FPDFAnnot_GetRect_t)(FPDF_ANNOTATION, FS_RECTF* rect);

// Form fields. Types: 1 push button, 2 check box, 3 radio button, 4 combo
// box, 5 list box, 6 text field, 7 signature; 0 not a field. The text
// getters fill `buffer` with UTF-16 and a NUL when it holds `length` bytes,
// and answer the bytes needed, the NUL included.
typedef int (*FPDFAnnot_GetFormFieldType_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION);
typedef unsigned long (*FPDFAnnot_GetFormFieldName_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR* buffer,
                                                      unsigned long length);
typedef unsigned long (*FPDFAnnot_GetFormFieldValue_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR* buffer,
                                                       unsigned long length);
typedef FPDF_BOOL (*FPDFAnnot_IsChecked_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION);
typedef int (*FPDFAnnot_GetOptionCount_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION);
typedef unsigned long (*FPDFAnnot_GetOptionLabel_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION, int index, FPDF_WCHAR* buffer,
                                                    unsigned long length);
// The field's /Ff bits: 1 read-only, 4096 multi-line (text fields).
typedef int (*FPDFAnnot_GetFormFieldFlags_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION);
typedef unsigned long (*FPDFAnnot_GetFormFieldExportValue_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR* buffer,
                                                             unsigned long length);
typedef FPDF_BOOL (*FPDFAnnot_IsOptionSelected_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION, int index);

// Filling in: a widget takes the focus, its text or choice changes, and
// losing the focus commits the value. Clicks are in page points.
typedef FPDF_BOOL (*FORM_SetFocusedAnnot_t)(FPDF_FORMHANDLE, FPDF_ANNOTATION);
typedef FPDF_BOOL (*FORM_SelectAllText_t)(FPDF_FORMHANDLE, FPDF_PAGE);
typedef void (*FORM_ReplaceSelection_t)(FPDF_FORMHANDLE, FPDF_PAGE, const FPDF_WCHAR* text);
typedef FPDF_BOOL (*FORM_ForceToKillFocus_t)(FPDF_FORMHANDLE);
typedef FPDF_BOOL (*FORM_OnLButtonDown_t)(FPDF_FORMHANDLE, FPDF_PAGE, int modifiers, double x, double y);
typedef FPDF_BOOL (*FORM_OnLButtonUp_t)(FPDF_FORMHANDLE, FPDF_PAGE, int modifiers, double x, double y);
typedef FPDF_BOOL (*FORM_SetIndexSelected_t)(FPDF_FORMHANDLE, FPDF_PAGE, int index, FPDF_BOOL selected);
// Merges the annotations and fields into the page's content (flag 0: as
// displayed). Answers 0 on failure, 1 when done, 2 when nothing was there.
typedef int (*FPDFPage_Flatten_t)(FPDF_PAGE, int flag);

typedef int (*FPDF_GetSignatureCount_t)(FPDF_DOCUMENT);
// A point of a device area (start, size, rotation in quarter turns) as page
// points.
typedef FPDF_BOOL (*FPDF_DeviceToPage_t)(FPDF_PAGE, int start_x, int start_y, int size_x, int size_y, int rotate,
                                         int device_x, int device_y, double* page_x, double* page_y);
// The document's /P bits; all of them (0xFFFFFFFF) when it is unprotected or
// was opened with its owner password. Optional: a module may lack it.
typedef unsigned long (*FPDF_GetDocPermissions_t)(FPDF_DOCUMENT);

}  // extern "C"
