// The edit operations: saving, new PDFs from picked pages, redaction, taking
// the password off and page pictures. Every page, bitmap, form environment
// and document is held by a guard below, so each is released on every path
// out, before the documents lock (taken first) is released.
#include "pdf/edit.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/picture.h"
#include "pdf/edit_guards.h"

using namespace pdf_edit_detail;

namespace {

// Makes new PDF files and PNG page pictures in memory out of PDFs given as bytes. The operations
// share one path: pdf_edit_ready checks the engine, the documents lock is taken, pdf_open_for_edit
// loads the source, and the work is done on the open document. Those that make a PDF also ask
// allows for the owner's permission and end in pdf_save_document, which collects the written
// bytes. Redaction and page pictures share draw_page. A failure comes back as a message, not as an
// exception from the library's callback.
constexpr const char* kCantWrite = "The new PDF couldn't be written.";
constexpr const char* kNoPicks = "There are no pages to put in it.";
constexpr const char* kCantMake = "A new PDF couldn't be made.";
constexpr const char* kNoneCopied = "None of those pages could be copied.";
constexpr const char* kCantRedact = "The pages couldn't be redacted.";
constexpr const char* kNoSuchPage = "That page isn't in the PDF.";
constexpr const char* kCantDraw = "The page couldn't be drawn.";
constexpr const char* kCantPicture = "The picture couldn't be made.";

// Annotations as they print.
constexpr int kDrawFlags = FPDF_ANNOT | FPDF_PRINTING;

// The page drawn into a new white bitmap of its picture size; null when the
// bitmap can't be made. Form fields are drawn when there is a form handle.
FPDF_BITMAP draw_page(FPDF_PAGE page, PdfPageSize size, int32_t dpi, FPDF_FORMHANDLE form, int32_t& w, int32_t& h) {
  // w and h go back to the caller, which needs them to turn boxes into pixels or to walk the rows.
  pdf_picture_size(size.width, size.height, dpi, w, h);
  // With a null buffer and stride 0 the library allocates the pixels itself, four bytes each.
  FPDF_BITMAP bitmap = VD_FN(FPDFBitmap_CreateEx)(w, h, FPDFBitmap_BGRx, nullptr, 0);
  if (!bitmap) return nullptr;
  // A page doesn't paint its own background, so bare areas show whatever the bitmap held before.
  VD_FN(FPDFBitmap_FillRect)(bitmap, 0, 0, w, h, 0xFFFFFFFF);
  VD_FN(FPDF_RenderPageBitmap)(bitmap, page, 0, 0, w, h, 0, kDrawFlags);
  // Comes after the page, so that the fields lie on top of it.
  if (form) VD_FN(FPDF_FFLDraw)(form, bitmap, page, 0, 0, w, h, 0, kDrawFlags);
  return bitmap;
}

// Gathers what FPDF_SaveAsCopy writes. The library hands the callback just the FPDF_FILEWRITE
// pointer, so write must stay the first member: write_block casts it back to reach the rest.
struct ByteSink {
  FPDF_FILEWRITE write{};
  std::string bytes;
  bool failed = false;
};

int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  // The record is the sink's first member.
  auto* sink = reinterpret_cast<ByteSink*>(self);
  // An exception mustn't travel through the library's C interface, so a failed append becomes the
  // return value 0, which reports the failure to the writer.
  try {
    sink->bytes.append(static_cast<const char*>(data), size);
  } catch (...) {
    sink->failed = true;
    return 0;
  }
  return 1;
}

// Draws page i of the source as a picture with its boxes painted black, on a
// new page i of the output. False at the first step that fails.
bool redact_page(FPDF_DOCUMENT source, FPDF_DOCUMENT out, int i, const std::vector<PageRect>& boxes, int32_t dpi,
                 FPDF_FORMHANDLE form) {
  PageGuard page(VD_FN(FPDF_LoadPage)(source, i));
  if (!page.page) return false;
  // Pairs with FORM_OnBeforeClosePage below, which runs before the bitmap is tested so that the
  // early return can't skip it.
  if (form) VD_FN(FORM_OnAfterLoadPage)(page.page, form);
  const PdfPageSize size = page_size(source, i);
  int32_t w = 0, h = 0;
  BitmapGuard bitmap(draw_page(page.page, size, dpi, form, w, h));
  if (form) VD_FN(FORM_OnBeforeClosePage)(page.page, form);
  if (!bitmap.bitmap) return false;
  // The boxes go into the pixels before the picture is placed. The new page receives nothing but
  // this bitmap, so no text or drawing objects come over from the source page.
  for (const PageRect& box : boxes) {
    PdfPixelRect r;
    if (pdf_box_pixels(box, w, h, r)) VD_FN(FPDFBitmap_FillRect)(bitmap.bitmap, r.left, r.top, r.width, r.height, 0xFF000000);
  }
  // The size is in points, as in the source, so the page keeps its dimensions whatever the dpi.
  PageGuard fresh(VD_FN(FPDFPage_New)(out, i, size.width, size.height));
  if (!fresh.page) return false;
  FPDF_PAGEOBJECT image = VD_FN(FPDFPageObj_NewImageObj)(out);
  if (!image) return false;
  if (!VD_FN(FPDFImageObj_SetBitmap)(&fresh.page, 1, image, bitmap.bitmap)) return false;
  // An image object fills a unit square; this matrix stretches it over the page. On a page of 612
  // x 792 points the corner (1, 1) lands on (612, 792).
  const FS_MATRIX fill{size.width, 0, 0, size.height, 0, 0};
  if (!VD_FN(FPDFPageObj_SetMatrix)(image, &fill)) return false;
  // The page owns the image object from here on.
  VD_FN(FPDFPage_InsertObject)(fresh.page, image);
  // Writes the inserted object into the page's content stream; without it the saved page would
  // lack the picture.
  return VD_FN(FPDFPage_GenerateContent)(fresh.page) != 0;
}

}  // namespace

PdfEditDocument::PdfEditDocument(PdfEditDocument&& other) noexcept
    : document(other.document), error(std::move(other.error)) {
  // Leaves one owner, so the document is closed once.
  other.document = nullptr;
}

PdfEditDocument& PdfEditDocument::operator=(PdfEditDocument&& other) noexcept {
  // Moving onto itself would otherwise close the document and then keep the dead handle.
  if (this != &other) {
    if (document) VD_FN(FPDF_CloseDocument)(document);
    document = other.document;
    error = std::move(other.error);
    other.document = nullptr;
  }
  return *this;
}

PdfEditDocument::~PdfEditDocument() {
  if (document) VD_FN(FPDF_CloseDocument)(document);
}

// A point is 1/72 inch, so 612 x 792 points at 150 dpi give 1275 x 1650 pixels, with fractions cut
// off. The sides are limited separately, so a huge page loses its proportions: 3600 x 3600 points
// at 150 dpi would be 7500 x 7500 and become 6000 x 7500.
void pdf_picture_size(float page_w, float page_h, int32_t dpi, int32_t& out_w, int32_t& out_h) {
  auto pixels = [dpi](float points, int32_t most) {
    const float v = points * static_cast<float>(dpi) / 72.0f;
    // Also catches a size that isn't a number.
    if (!(v >= 16.0f)) return int32_t{16};
    // Tested before the cast, because converting a float beyond the int32_t range is undefined.
    if (v >= static_cast<float>(most)) return most;
    return static_cast<int32_t>(v);
  };
  out_w = pixels(page_w, 6000);
  out_h = pixels(page_h, 8000);
}

// The corners may come in either order. For x from 0.25 to 0.5 on a picture 1000 wide, left is 250
// - 1 = 249 and right is 500 + 1 = 501, so 252 pixels are covered.
bool pdf_box_pixels(const PageRect& box, int32_t width, int32_t height, PdfPixelRect& out) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  auto clamp = [](float v, int32_t most) {
    if (!(v > 0.0f)) return int32_t{0};  // also a box that isn't a number
    return v >= static_cast<float>(most) ? most : static_cast<int32_t>(v);
  };
  // Rounding outward takes in pixels the box covers partly. A box without width inside the picture
  // still gets some: at 0.5 of 1000 it runs from 499 to 501.
  const int32_t left = clamp(std::floor(std::min(box.x0, box.x1) * w) - 1.0f, width);
  const int32_t right = clamp(std::ceil(std::max(box.x0, box.x1) * w) + 1.0f, width);
  const int32_t top = clamp(std::floor(std::min(box.y0, box.y1) * h) - 1.0f, height);
  const int32_t bottom = clamp(std::ceil(std::max(box.y0, box.y1) * h) + 1.0f, height);
  // A box wholly outside has both sides clamped to the same edge, for example 1.2 to 1.5 gives
  // 1000 and 1000.
  if (right <= left || bottom <= top) return false;
  out = {left, top, right - left, bottom - top};
  return true;
}

bool pdf_edit_ready(PdfEngine& engine, PdfEditResult& result) {
  std::string error;
  // Picks the overload that takes a string, so this is no recursion.
  if (pdf_edit_ready(engine, error)) return true;
  result.error = error;
  return false;
}

PdfEditDocument pdf_open_for_edit(PdfEngine& engine, const PdfSource& source) {
  pdf_load_edit_functions(engine);
  PdfEditDocument out;
  const std::string name = source.name.empty() ? std::string("The PDF") : source.name;
  auto load = VD_FN(FPDF_LoadMemDocument64);
  // Tested here so that a table without the loader gives a message instead of a call through null.
  if (!load) {
    out.error = name + " couldn't be opened.";
    return out;
  }
  // The library reads source.bytes in place and makes no copy, which is why the source has to
  // outlive the document.
  out.document = load(source.bytes.data(), source.bytes.size(),
                      source.password.empty() ? nullptr : source.password.c_str());
  if (!out.document) {
    const unsigned long error = VD_FN(FPDF_GetLastError)();
    // The library gives the same error for a missing and a wrong password, so both get this
    // message.
    out.error = name + (error == FPDF_ERR_PASSWORD ? " needs its password." : " couldn't be opened.");
  }
  return out;
}

int32_t pdf_file_page_count(PdfEngine& engine, const PdfSource& source, std::string* error) {
  PdfEditResult scratch;
  if (!pdf_edit_ready(engine, scratch)) {
    if (error) *error = scratch.error;
    return 0;
  }
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) {
    if (error) *error = doc.error;
    return 0;
  }
  // A document that opens but has no pages also gives 0, with error left untouched.
  return std::max(0, VD_FN(FPDF_GetPageCount)(doc.document));
}

// Success needs three things: the library reports a finished save, no block failed to append, and
// some bytes arrived.
PdfEditResult pdf_save_document(FPDF_DOCUMENT document, uint32_t flags) {
  ByteSink sink;
  sink.write.version = 1;
  sink.write.WriteBlock = write_block;
  const bool saved = VD_FN(FPDF_SaveAsCopy)(document, &sink.write, flags) != 0;
  if (!saved || sink.failed || sink.bytes.empty()) return failure(kCantWrite);
  PdfEditResult result;
  result.ok = true;
  result.bytes = std::move(sink.bytes);
  return result;
}

PdfEditResult pdf_new_from_pages(PdfEngine& engine, const std::vector<PdfSource>& sources,
                                 const std::vector<PdfPagePick>& picks) {
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) return ready;
  if (picks.empty()) return failure(kNoPicks);
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  // Kept in the order of sources, so pick.source indexes it directly. A source that no pick uses
  // is opened too, and its failure ends the whole operation.
  std::vector<PdfEditDocument> docs;
  docs.reserve(sources.size());
  for (const PdfSource& source : sources) {
    docs.push_back(pdf_open_for_edit(engine, source));
    if (!docs.back().document) return failure(docs.back().error);
    if (!allows(engine, docs.back().document, PdfRight::organise)) return failure(kPdfNotAllowed);
  }
  PdfEditDocument out;
  out.document = VD_FN(FPDF_CreateNewDocument)();
  if (!out.document) return failure(kCantMake);
  // Both the number of pages copied and the position for the next one, so a skipped pick leaves no
  // gap.
  int placed = 0;
  for (const PdfPagePick& pick : picks) {
    // A pick that points outside the sources or their pages is passed over, not treated as a
    // failure.
    if (pick.source < 0 || static_cast<size_t>(pick.source) >= docs.size() || pick.page < 0) continue;
    FPDF_DOCUMENT from = docs[static_cast<size_t>(pick.source)].document;
    if (pick.page >= VD_FN(FPDF_GetPageCount)(from)) continue;
    const int index = pick.page;
    if (!VD_FN(FPDF_ImportPagesByIndex)(out.document, from, &index, 1, placed)) continue;
    const int turn = pick.turn % 4;  // keeps the sign: -1 turns back
    if (turn != 0) {
      PageGuard page(VD_FN(FPDF_LoadPage)(out.document, placed));
      if (page.page) {
        const int r = VD_FN(FPDFPage_GetRotation)(page.page);
        // turn lies between -3 and 3, so adding 4 keeps the sum positive before the modulo. An
        // upright page (0) turned by -1 gives 3, and a page at 3 turned by 1 gives 0.
        VD_FN(FPDFPage_SetRotation)(page.page, (r + turn + 4) % 4);
      }
    }
    ++placed;
  }
  // Skipped picks are tolerated as long as at least one page arrived.
  if (placed == 0) return failure(kNoneCopied);
  return pdf_save_document(out.document, FPDF_NO_INCREMENTAL);
}

PdfEditResult pdf_redact(PdfEngine& engine, const PdfSource& source, const PdfRedactBoxes& boxes, int32_t dpi) {
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) return ready;
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument src = pdf_open_for_edit(engine, source);
  if (!src.document) return failure(src.error);
  if (!allows(engine, src.document, PdfRight::sign)) return failure(kPdfNotAllowed);
  const int n = VD_FN(FPDF_GetPageCount)(src.document);
  PdfEditDocument out;
  out.document = VD_FN(FPDF_CreateNewDocument)();
  if (!out.document) return failure(kCantMake);
  // Declared after the documents, so it ends before they close.
  FormGuard form(src.document);
  // i is the page in the source and its position in the output. That holds because a page that
  // fails ends the operation, so numbers never shift.
  for (int i = 0; i < n; ++i) {
    auto it = boxes.find(i);
    // An empty list of boxes counts as none, and the page is imported as it is instead of becoming
    // a picture.
    if (it == boxes.end() || it->second.empty()) {
      if (!VD_FN(FPDF_ImportPagesByIndex)(out.document, src.document, &i, 1, i)) return failure(kCantRedact);
      continue;
    }
    // form.form may be null; the page is then drawn without the form calls.
    if (!redact_page(src.document, out.document, i, it->second, dpi, form.form)) return failure(kCantRedact);
  }
  return pdf_save_document(out.document, FPDF_NO_INCREMENTAL);
}

PdfEditResult pdf_remove_password(PdfEngine& engine, const PdfSource& source) {
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) return ready;
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) return failure(doc.error);
  if (!allows(engine, doc.document, PdfRight::remove_password)) return failure(kPdfNotAllowed);
  // No pages are copied into a new document here: the opened one is itself written out again,
  // without its encryption.
  return pdf_save_document(doc.document, FPDF_NO_INCREMENTAL | FPDF_REMOVE_SECURITY);
}

std::string pdf_render_page_picture(PdfEngine& engine, const PdfSource& source, int32_t page, int32_t dpi,
                                    std::string* error) {
  // An empty string is the sign of failure, so each early return goes through here to set the
  // message with it.
  auto fail = [error](const std::string& message) {
    if (error) *error = message;
    return std::string();
  };
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) return fail(ready.error);
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) return fail(doc.error);
  // A negative page isn't passed to the library; one past the end gives a null page, and both end
  // in the same message.
  PageGuard loaded(page < 0 ? nullptr : VD_FN(FPDF_LoadPage)(doc.document, page));
  if (!loaded.page) return fail(kNoSuchPage);
  int32_t w = 0, h = 0;
  // Without a form handle draw_page leaves out its FPDF_FFLDraw step.
  BitmapGuard bitmap(draw_page(loaded.page, page_size(doc.document, page), dpi, nullptr, w, h));
  if (!bitmap.bitmap) return fail(kCantDraw);
  const auto* px = static_cast<const uint8_t*>(VD_FN(FPDFBitmap_GetBuffer)(bitmap.bitmap));
  const int stride = VD_FN(FPDFBitmap_GetStride)(bitmap.bitmap);
  // The loop below reads w * 4 bytes from each row, so a shorter stride would run past the buffer.
  if (!px || stride < w * 4) return fail(kCantDraw);
  std::string png;
  try {
    // At the largest picture, 6000 x 8000, this takes 144,000,000 bytes, hence the handling of a
    // failed allocation.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    uint8_t* q = rgb.data();
    for (int32_t y = 0; y < h; ++y) {
      // Rows are found by the stride, since they may be padded beyond w * 4 bytes.
      const uint8_t* p = px + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (int32_t x = 0; x < w; ++x, p += 4, q += 3) {
        // The bitmap stores blue, green, red and an unused byte, so the first and third swap
        // places and the fourth is dropped.
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
    }
    png = image_png_encode(rgb.data(), w, h, 3);
  } catch (const std::bad_alloc&) {
    // Out of memory and an encoder that returns nothing meet in the same test below.
    png.clear();
  }
  if (png.empty()) return fail(kCantPicture);
  return png;
}
