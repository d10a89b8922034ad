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
