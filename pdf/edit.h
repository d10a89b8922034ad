// The PDF tools' edit operations: each makes a new PDF in memory from copies of its sources through the tools' table
// of entry points, holding the engine's documents lock throughout. Called on the tools' job threads (any thread but
// the main one); pdf_picture_size and pdf_box_pixels are pure and run anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/engine.h"

// A PDF handed to a tool: its bytes, the password it opens with (empty for
// none) and the name used in messages (empty gives "The PDF").
struct PdfSource {
  std::string bytes;
  std::string password;
  std::string name;
};

// The outcome of an edit: the whole new file when ok, else the message.
struct PdfEditResult {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// One page of a new PDF: a source by its index, a zero-based page of it and
// quarter turns clockwise to add (any value, taken modulo 4).
struct PdfPagePick {
  int32_t source = 0;
  int32_t page = 0;
  int32_t turn = 0;
};

// A source opened for one edit; destroying it closes the document. Used only
// while the engine's documents lock is held.
struct PdfEditDocument {
  FPDF_DOCUMENT document = nullptr;
  std::string error;

  PdfEditDocument() = default;
  PdfEditDocument(const PdfEditDocument&) = delete;
  PdfEditDocument& operator=(const PdfEditDocument&) = delete;
  PdfEditDocument(PdfEditDocument&& other) noexcept;
  PdfEditDocument& operator=(PdfEditDocument&& other) noexcept;
  ~PdfEditDocument();
};

// Redaction boxes by zero-based page.
using PdfRedactBoxes = std::map<int32_t, std::vector<PageRect>>;

// One point of a signature stroke, in fractions of the signature's box
// (0 left or top, 1 right or bottom).
struct SignPoint {
  float x = 0, y = 0;
};
using SignStroke = std::vector<SignPoint>;

// A highlight (its line boxes) or a page note (rects empty, its icon at pin)
// to write into a PDF.
struct PdfAnnotation {
  int32_t page = 0;
  std::vector<PageRect> rects;
  float pin_x = 0, pin_y = 0;  // page fractions
  std::string text;
  std::string author;
  int32_t color = 0;  // 0xRRGGBB
};

// One form field as read, and as handed back with value, selected and
// checked changed to fill it in.
struct PdfFormField {
  std::string name;  // the full name
  std::string kind;  // "button", "checkbox", "radio", "combo", "list", "text", "signature"
  std::string value;
  std::string export_value;
  std::vector<std::string> options;  // at most 500
  int32_t selected = -1;
  bool checked = false;
  bool read_only = false;
  bool multi_line = false;
  int32_t page = 0;
  int32_t index = 0;  // among the page's annotations
  PageRect rect;
};

// What a writing tool needs the PDF's owner to allow (its /P bits), unless
// the PDF is unprotected or was opened with its owner password.
enum class PdfRight { organise, sign, fill, notes, remove_password };
inline constexpr const char* kPdfNotAllowed =
    "The owner of this PDF doesn't allow that - open it with its owner password.";
// The /P bits as FPDF_GetDocPermissions gives them allow the right.
bool pdf_permits(uint32_t permissions, PdfRight right);

// A pixel rectangle of a page picture (left, top, width, height).
struct PdfPixelRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// The picture of a page of w x h points at dpi pixels per inch: 16..6000 by
// 16..8000 pixels.
void pdf_picture_size(float page_w, float page_h, int32_t dpi, int32_t& out_w, int32_t& out_h);
// A box in fractions of the page (y down) as pixels of a W x H picture, one
// pixel larger on every side and clamped to the picture; false when nothing
// of it is left.
bool pdf_box_pixels(const PageRect& box, int32_t width, int32_t height, PdfPixelRect& out);

// Resolves the tools' table; false with the error in the result when it is
// incomplete ("This PDF engine can't change PDFs.", or the engine's status
// while it isn't loaded).
bool pdf_edit_ready(PdfEngine& engine, PdfEditResult& result);
// The caller holds pdf_engine_lock for as long as it uses the document, and
// the source's bytes outlive it (so a temporary source is refused).
PdfEditDocument pdf_open_for_edit(PdfEngine& engine, const PdfSource& source);
PdfEditDocument pdf_open_for_edit(PdfEngine& engine, PdfSource&& source) = delete;
// 0 on failure, with the message in error when given.
int32_t pdf_file_page_count(PdfEngine& engine, const PdfSource& source, std::string* error = nullptr);

// The document written out whole (flags 2; 6 also leaves the encryption out).
// Under the documents lock.
PdfEditResult pdf_save_document(FPDF_DOCUMENT document, uint32_t flags);
PdfEditResult pdf_new_from_pages(PdfEngine& engine, const std::vector<PdfSource>& sources,
                                 const std::vector<PdfPagePick>& picks);
// Every page with boxes becomes a picture of itself at dpi with the boxes
// painted black; the other pages are copied whole.
PdfEditResult pdf_redact(PdfEngine& engine, const PdfSource& source, const PdfRedactBoxes& boxes, int32_t dpi);
PdfEditResult pdf_remove_password(PdfEngine& engine, const PdfSource& source);
// The page as PNG bytes in RGB; empty on failure with the message in error.
std::string pdf_render_page_picture(PdfEngine& engine, const PdfSource& source, int32_t page, int32_t dpi,
                                    std::string* error = nullptr);

// Strokes (each of two points or more) and an optional caption under them,
// drawn onto one page as page content.
PdfEditResult pdf_place_signature(PdfEngine& engine, const PdfSource& source, int32_t page, const PageRect& box,
                                  const std::vector<SignStroke>& strokes, const std::string& caption);
// Highlights and notes as standard annotations.
PdfEditResult pdf_write_annotations(PdfEngine& engine, const PdfSource& source,
                                    const std::vector<PdfAnnotation>& marks);
// The form's fields in page and /Annots order; empty with no message when the
// PDF has no form, with the opening's message in error when it can't be read.
std::vector<PdfFormField> pdf_read_form_fields(PdfEngine& engine, const PdfSource& source,
                                               std::string* error = nullptr);
// The fields read from the same PDF with their values changed; flatten merges
// the form into the pages.
PdfEditResult pdf_fill_form(PdfEngine& engine, const PdfSource& source, const std::vector<PdfFormField>& fields,
                            bool flatten);
