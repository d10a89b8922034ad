// The signature and the highlights and notes written into a copy, and the
// conversion of page fractions to page points both use.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/text.h"
#include "pdf/edit.h"
#include "pdf/edit_guards.h"

using namespace pdf_edit_detail;

namespace {

// Every message here reaches the caller as the error of a failed PdfEditResult, by way of
// failure().
constexpr const char* kNoSuchPage = "That page isn't in the PDF.";
constexpr const char* kNothingToSign = "There's nothing to put on the page - draw your signature first.";
constexpr const char* kCantSign = "The signature couldn't be added to the page.";
constexpr const char* kNoMarks = "There were no highlights or notes to write in.";

// FPDF_DeviceToPage takes whole device units, so fractions are scaled up first: 0.5 becomes 50000,
// and one unit is about 0.006 points on a page 612 points wide.
constexpr int kDevice = 100000;

int device_units(float fraction) {
  const float v = fraction * static_cast<float>(kDevice);
  // Tested after the multiplication, so a product that overflows is caught along with NaN.
  // Fractions outside 0 to 1 are kept and give a point off the page.
  if (!std::isfinite(v)) return 0;
  // Rounded half away from zero; kept well inside an int.
  return static_cast<int>(std::lround(std::clamp(v, -1e9f, 1e9f)));
}

// NUL-terminated UTF-16 of UTF-8 text.
std::u16string wide(const std::string& text) { return utf8_to_utf16(text); }

// FPDF_WCHAR and char16_t are both 16 bits wide. The pointer belongs to the string, which must
// stay alive and unchanged while the engine reads it.
const FPDF_WCHAR* units(const std::u16string& text) { return reinterpret_cast<const FPDF_WCHAR*>(text.c_str()); }

}  // namespace

void pdf_edit_detail::pdf_page_point_from_fraction(FPDF_PAGE page, float fx, float fy, double& x, double& y) {
  x = 0;
  y = 0;
  if (!VD_FN(FPDF_DeviceToPage)(page, 0, 0, kDevice, kDevice, 0, device_units(fx), device_units(fy), &x, &y)) {
    // A failed call may have written one of the two, so both are reset.
    x = 0;
    y = 0;
  }
}

FS_RECTF pdf_page_rect_from_fractions(FPDF_PAGE page, const PageRect& rect) {
  // The corners are converted one by one and then sorted, because y changes direction and a turned
  // page can swap sides. With y up from 0 to 792, fractions 0.1 and 0.2 become 712.8 (top) and
  // 633.6 (bottom).
  double ax = 0, ay = 0, bx = 0, by = 0;
  pdf_page_point_from_fraction(page, rect.x0, rect.y0, ax, ay);
  pdf_page_point_from_fraction(page, rect.x1, rect.y1, bx, by);
  FS_RECTF out;
  out.left = static_cast<float>(std::min(ax, bx));
  out.right = static_cast<float>(std::max(ax, bx));
  out.top = static_cast<float>(std::max(ay, by));
  out.bottom = static_cast<float>(std::min(ay, by));
  return out;
}

PdfEditResult pdf_place_signature(PdfEngine& engine, const PdfSource& source, int32_t page, const PageRect& box,
                                  const std::vector<SignStroke>& strokes, const std::string& caption) {
  PdfEditResult ready;
  // Has to come before the first VD_FN call, which yields a null function pointer for a name that
  // wasn't resolved.
  if (!pdf_edit_ready(engine, ready)) return ready;
  // Declared before the document and the page guard, so it is released after them and
  // FPDF_ClosePage still runs under the lock.
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) return failure(doc.error);
  if (!allows(engine, doc.document, PdfRight::sign)) return failure(kPdfNotAllowed);
  PageGuard loaded(page < 0 ? nullptr : VD_FN(FPDF_LoadPage)(doc.document, page));
  if (!loaded.page) return failure(kNoSuchPage);

  const float w = box.x1 - box.x0;
  float h = box.y1 - box.y0;
  // Only the strokes shrink: a box 0.10 of the page high leaves them 0.078. The box itself keeps
  // its full height for the sizes below.
  if (!caption.empty()) h *= 0.78f;  // the caption goes under the strokes
  const FS_RECTF whole = pdf_page_rect_from_fractions(loaded.page, box);
  const float height = whole.top - whole.bottom;
  // A box 60 points high gives a line of 1.5 points; below 32 points it stays at 0.8, above 96 at
  // 2.4.
  const float stroke_width = std::clamp(height / 40.0f, 0.8f, 2.4f);

  int placed = 0;
  for (const SignStroke& stroke : strokes) {
    // A single point makes no line, so it is skipped and doesn't count as placed.
    if (stroke.size() < 2) continue;
    // Stroke points are fractions of the box, y down; this turns them into fractions of the page
    // and then into page points.
    auto point = [&](const SignPoint& p, double& x, double& y) {
      pdf_page_point_from_fraction(loaded.page, box.x0 + p.x * w, box.y0 + p.y * h, x, y);
    };
    double x = 0, y = 0;
    point(stroke[0], x, y);
    // The new path already starts at the first point, so the loop adds lines from the second one
    // on.
    FPDF_PAGEOBJECT path = VD_FN(FPDFPageObj_CreateNewPath)(static_cast<float>(x), static_cast<float>(y));
    if (!path) continue;
    for (size_t i = 1; i < stroke.size(); ++i) {
      point(stroke[i], x, y);
      VD_FN(FPDFPath_LineTo)(path, static_cast<float>(x), static_cast<float>(y));
    }
    // Stroke only: a fill would close the open line and colour in its loops.
    VD_FN(FPDFPath_SetDrawMode)(path, 0, 1);
    VD_FN(FPDFPageObj_SetStrokeColor)(path, 22, 38, 110, 255);
    VD_FN(FPDFPageObj_SetStrokeWidth)(path, stroke_width);
    // Round joins and caps hide the corners between the short straight pieces.
    VD_FN(FPDFPageObj_SetLineJoin)(path, 1);
    VD_FN(FPDFPageObj_SetLineCap)(path, 1);
    // The page owns the path from here on, so its look is set beforehand.
    VD_FN(FPDFPage_InsertObject)(loaded.page, path);
    ++placed;
  }

  if (!caption.empty()) {
    // A box 60 points high gives 8.4 point text, within the limits of 6 and 12.
    const float size = std::clamp(height * 0.14f, 6.0f, 12.0f);
    FPDF_PAGEOBJECT text = VD_FN(FPDFPageObj_NewTextObj)(doc.document, "Helvetica", size);
    if (text) {
      const std::u16string value = wide(caption);
      VD_FN(FPDFText_SetText)(text, units(value));
      VD_FN(FPDFPageObj_SetFillColor)(text, 40, 40, 40, 255);
      double px = 0, py = 0;
      // The caption starts at the box's bottom left corner, its baseline raised by 0.3 of the size
      // (3 points at size 10) to leave room for descenders.
      pdf_page_point_from_fraction(loaded.page, box.x0, box.y1, px, py);
      VD_FN(FPDFPageObj_Transform)(text, 1, 0, 0, 1, px, py + 0.3 * size);
      VD_FN(FPDFPage_InsertObject)(loaded.page, text);
      ++placed;
    }
  }

  // A caption alone is enough; with neither a usable stroke nor a caption nothing is saved.
  if (placed == 0) return failure(kNothingToSign);
  // Must follow the last insertion and precede saving, or the new objects would be missing from
  // the page's content.
  if (!VD_FN(FPDFPage_GenerateContent)(loaded.page)) return failure(kCantSign);
  return pdf_save_document(doc.document, FPDF_NO_INCREMENTAL);
}

PdfEditResult pdf_write_annotations(PdfEngine& engine, const PdfSource& source,
                                    const std::vector<PdfAnnotation>& marks) {
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) return ready;
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) return failure(doc.error);
  if (!allows(engine, doc.document, PdfRight::notes)) return failure(kPdfNotAllowed);
  const int n = VD_FN(FPDF_GetPageCount)(doc.document);

  int written = 0;
  for (const PdfAnnotation& mark : marks) {
    // A mark for a page that isn't there is passed over without failing the rest.
    if (mark.page < 0 || mark.page >= n) continue;
    // Loaded anew for each mark; the guard closes it at the end of the round, also on continue.
    PageGuard page(VD_FN(FPDF_LoadPage)(doc.document, mark.page));
    if (!page.page) continue;
    // A mark with rectangles becomes a highlight, one without becomes a note at its pin.
    const bool highlight = !mark.rects.empty();
    FPDF_ANNOTATION annot = VD_FN(FPDFPage_CreateAnnot)(page.page, highlight ? FPDF_ANNOT_HIGHLIGHT : FPDF_ANNOT_TEXT);
    if (!annot) continue;
    const auto c = static_cast<uint32_t>(mark.color);
    // The colour is read as 0xRRGGBB: 0xFFD400 gives 255, 212, 0. Higher bits are ignored and the
    // mark is opaque.
    VD_FN(FPDFAnnot_SetColor)(annot, 0, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255);
    if (highlight) {
      // Starts inside out, so the first line replaces all four sides; a highlight has at least one
      // line.
      FS_RECTF all{1e9f, -1e9f, -1e9f, 1e9f};
      for (const PageRect& line : mark.rects) {
        const FS_RECTF r = pdf_page_rect_from_fractions(page.page, line);
        const FS_QUADPOINTSF quad{r.left, r.top, r.right, r.top, r.left, r.bottom, r.right, r.bottom};
        VD_FN(FPDFAnnot_AppendAttachmentPoints)(annot, &quad);
        all.left = std::min(all.left, r.left);
        all.top = std::max(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::min(all.bottom, r.bottom);
      }
      VD_FN(FPDFAnnot_SetRect)(annot, &all);
    } else {
      // The pin is the note's top left corner; 0.03 of a 612 x 792 page is about 18 x 24 points.
      const FS_RECTF pin = pdf_page_rect_from_fractions(
          page.page, PageRect{mark.pin_x, mark.pin_y, mark.pin_x + 0.03f, mark.pin_y + 0.03f});
      VD_FN(FPDFAnnot_SetRect)(annot, &pin);
    }
    if (!mark.text.empty()) {
      const std::u16string value = wide(mark.text);
      VD_FN(FPDFAnnot_SetStringValue)(annot, "Contents", units(value));
    }
    if (!mark.author.empty()) {
      // "T" is the PDF key viewers show as a note's author.
      const std::u16string value = wide(mark.author);
      VD_FN(FPDFAnnot_SetStringValue)(annot, "T", units(value));
    }
    // No guard closes the annotation, so a new early exit above would have to do it, before the
    // page closes.
    VD_FN(FPDFPage_CloseAnnot)(annot);
    ++written;
  }
  if (written == 0) return failure(kNoMarks);
  return pdf_save_document(doc.document, FPDF_NO_INCREMENTAL);
}
