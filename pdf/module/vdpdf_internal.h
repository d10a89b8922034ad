// Inside the PDF engine module: the records behind fpdf.h's opaque handles
// and the one MuPDF context, shared by the module's sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/fpdf.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#define VDPDF_EXPORT extern "C" __attribute__((visibility("default")))

// The opaque handles of fpdf.h.
struct vdpdf_pageobject_;

// A graft map from one source that a destination keeps over its imports, so
// that objects the source's pages share are copied once; `taken` marks the
// source pages already copied through it.
struct vdpdf_graft_ {
  pdf_document* src = nullptr;
  pdf_graft_map* map = nullptr;
  std::vector<bool> taken;
};

struct vdpdf_document_ {
  pdf_document* pdf = nullptr;
  int page_count = 0;
  int forms = 0;  // open form-fill environments: the widgets are then drawn by FPDF_FFLDraw
  bool owner = false;  // opened with the owner password: every permission
  std::vector<vdpdf_pageobject_*> objects;  // made here and not inserted into a page yet
  std::vector<vdpdf_graft_> grafts;         // by source, while this one is open
  std::vector<int> flatten;                 // object numbers of pages FPDFPage_Flatten marked
};

struct vdpdf_page_ {
  vdpdf_document_* doc = nullptr;
  fz_page* page = nullptr;
  fz_rect bounds{};  // MuPDF's page space: rotation applied, y downwards
  std::vector<vdpdf_pageobject_*> objects;  // inserted; written by FPDFPage_GenerateContent
  size_t generated = 0;                     // how many of them are in the content already
};

// A page object: an image (its picture as RGB), a path or a line of text in
// a standard font, with its matrix in user space.
enum class PageObjKind { image, path, text };

struct PathPoint {
  float x, y;
  bool move;  // starts a new subpath
};

struct vdpdf_pageobject_ {
  PageObjKind kind = PageObjKind::image;
  fz_pixmap* pixmap = nullptr;
  FS_MATRIX matrix{1, 0, 0, 1, 0, 0};
  // Paths: points in the object's space; fill mode 0 none, 1 even-odd, 2 non-zero.
  std::vector<PathPoint> points;
  int fill_mode = 0;
  bool stroke = false;
  float stroke_width = 1;
  int line_join = 0, line_cap = 0;
  // Colours as 0..1; unset ones keep the content's default (black).
  bool has_stroke_color = false, has_fill_color = false;
  float stroke_color[3] = {0, 0, 0}, fill_color[3] = {0, 0, 0};
  // Text: the base font's name, its size and the text in WinAnsi bytes.
  std::string font;
  float font_size = 0;
  std::string win_ansi;
};

// The form-fill environment and its focus: a widget being edited (with its
// page kept alive), the text or option it will take when the focus goes, and
// the widget a button press landed on.
struct vdpdf_form_ {
  vdpdf_document_* doc = nullptr;
  pdf_annot* focus = nullptr;
  fz_page* focus_page = nullptr;
  std::string text;  // UTF-8
  bool text_changed = false;
  bool select_all = false;
  int choice = -1;
  pdf_annot* pressed = nullptr;
  fz_page* pressed_page = nullptr;
  ~vdpdf_form_();
};

struct vdpdf_bitmap_ {
  int width = 0;
  int height = 0;
  int stride = 0;
  int format = 0;
  unsigned char* pixels = nullptr;
  bool owned = false;
};

// A character of a text page, in page points with the origin at the page's
// bottom-left corner. Line ends have no box.
struct TextChar {
  uint16_t unit = 0;
  bool has_box = false;
  int line = -1;
  double left = 0, right = 0, bottom = 0, top = 0;
};

struct TextRect {
  double left, top, right, bottom;
};

struct vdpdf_textpage_ {
  std::vector<TextChar> chars;
  std::vector<TextRect> rects;  // of the last FPDFText_CountRects
};

struct vdpdf_schhandle_ {
  const vdpdf_textpage_* text = nullptr;
  std::vector<uint16_t> word;  // folded; 0 stands for a run of white space
  int next = 0;
  int result_index = 0;
  int result_count = 0;
};

// An annotation of a loaded page; the handle holds a reference of its own.
struct vdpdf_annotation_ {
  vdpdf_page_* page = nullptr;
  pdf_annot* annot = nullptr;
};

// Flattens the pages FPDFPage_Flatten marked, through qpdf, and goes on with
// the flattened document; true when nothing was marked. Called before a save.
bool vdpdf_apply_flattening(vdpdf_document_* doc);

// The one context of every call (the caller serialises them) and the reason
// of the last failed load.
extern fz_context* g_ctx;
extern unsigned long g_last_error;
// Path objects, made without a document, until a page takes them.
extern std::vector<vdpdf_pageobject_*> g_loose_objects;
