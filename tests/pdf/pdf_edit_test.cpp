// The PDF tools' edit operations over the built engine module, on the
// fixture PDFs and on PDFs qpdf makes from them; every written PDF is checked
// with qpdf --check and read back with pdftotext and pdftoppm.
#include "pdf/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "core/picture.h"
#include "pdf/real_module.h"
#include "support/test_support.h"

namespace {

// Checks the PDF edit operations by comparing what they write with what independent command line
// tools read back. Sources are held as bytes with a password and a name, go through an operation,
// and come back as bytes that are written to a temporary directory and inspected there. The size
// calculations and the case of a module that can't be loaded are tested without the class the
// other tests share. Tests that call the engine's functions directly hold its lock meanwhile, and
// find those functions in one table that pdf_edit_functions() returns.
const std::string kFixtures = std::string(VD_TEST_DIR) + "/fixtures/";

// Names the tools its tests depend on in SetUp and gives them a temporary directory. Page numbers
// differ between the helpers: page_text passes its number to pdftotext, which counts from 1, while
// rotation_of passes its own to the engine, which counts from 0.
class PdfEdit : public RealPdfModule {
 protected:
  void SetUp() override { use_module({"qpdf", "pdftotext", "pdftoppm"}); }

  // The name shows up in error messages: with \"notes.pdf\" they begin with that name, with an
  // empty one they begin with \"The PDF\".
  PdfSource fixture(const std::string& file, const std::string& name = "") {
    return {read_file_raw(kFixtures + file), "", name};
  }

  // A copy of book.pdf made by qpdf with the given arguments.
  PdfSource qpdf_made(const std::string& args, const std::string& password = "", const std::string& name = "") {
    const std::string out = dir.file("made.pdf");
    EXPECT_EQ(run_shell("qpdf --allow-weak-crypto " + shell_quoted(kFixtures + "book.pdf") + " " + args + " " + shell_quoted(out)),
              0)
        << args;
    return {read_file_raw(out), password, name};
  }

  // Writes the bytes to a file and checks them with qpdf: no errors, no warnings.
  std::string written(const std::string& bytes, const std::string& name = "out.pdf") {
    const std::string path = dir.file(name);
    write_file_raw(path, bytes);
    std::string report;
    // Warnings may go to the error stream, so it is joined to the report that is searched below.
    EXPECT_EQ(run_shell("qpdf --check " + shell_quoted(path) + " 2>&1", &report), 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    return path;
  }

  static std::string page_text(const std::string& path, int page) {
    std::string text;
    const std::string n = std::to_string(page);
    run_shell("pdftotext -f " + n + " -l " + n + " " + shell_quoted(path) + " -", &text);
    return text;
  }

  static int page_count(const std::string& path) {
    std::string out;
    // -1 can't equal a real page count, so a file qpdf can't read fails the comparison.
    if (run_shell("qpdf --show-npages " + shell_quoted(path), &out) != 0) return -1;
    return std::atoi(out.c_str());
  }

  // The page's /Rotate as qpdf reads it, in degrees.
  int rotation_of(const std::string& bytes, int page) {
    std::lock_guard<std::mutex> lock(pdf_engine_lock(*e));
    // Declared before the document so that it is destroyed after it.
    PdfSource source{bytes, "", ""};
    PdfEditDocument doc = pdf_open_for_edit(*e, source);
    if (!doc.document) return -1;
    FPDF_PAGE p = pdf_edit_fn<FPDF_LoadPage_t>(pdf_edit_functions(), kEdit_FPDF_LoadPage)(doc.document, page);
    if (!p) return -1;
    const int r = pdf_edit_fn<FPDFPage_GetRotation_t>(pdf_edit_functions(), kEdit_FPDFPage_GetRotation)(p);
    pdf_edit_fn<FPDF_ClosePage_t>(pdf_edit_functions(), kEdit_FPDF_ClosePage)(p);
    return r;
  }

  TempDir dir;
};

// Mean absolute difference in per cent of 255.
double difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 100;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size()) / 2.55;
}

// The decoded PNG as RGB.
std::vector<uint8_t> rgb_of_png(const std::string& png, int& w, int& h) {
  std::vector<uint8_t> rgba;
  if (!image_decode_rgba(png, rgba, w, h)) return {};
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

// A one-page PDF of 200 x 200 points: a black square at the bottom left and a
// text field whose appearance is a blue box over (50, 50)-(150, 100).
std::string form_pdf() {
  const std::string square = "0 0 20 20 re f\n";
  const std::string blue = "0 0 1 rg 0 0 100 50 re f\n";
  // The objects refer to each other by position, counted from 1: the field is the fifth entry,
  // hence 5 0 R, and its appearance the sixth. Adding or moving an entry means changing these
  // references.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> /Annots [5 0 R] >>",
      "<< /Length " + std::to_string(square.size()) + " >>\nstream\n" + square + "endstream",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (hello) /F 4 /P 3 0 R /Rect [50 50 150 100]"
      " /AP << /N 6 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Length " + std::to_string(blue.size()) +
          " >>\nstream\n" + blue + "endstream",
  };
  return pdf_from_objects(objects);
}

TEST(PdfEditSizes, PicturesStayWithin16And6000By8000) {
  struct Case {
    float w, h;
    int dpi, want_w, want_h;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A side is points / 72 * dpi with the fraction dropped, then limited by itself: 841.9 points at
  // 150 give 1753.96, so 1753. The square of 14400 points at 600 would be 120000 pixels each way
  // and becomes 6000 x 8000, so the proportions aren't kept. A side that isn't a number gets the
  // minimum of 16.
  for (Case c : {Case{612, 792, 150, 1275, 1650}, Case{595.3f, 841.9f, 150, 1240, 1753},
                 Case{14400, 14400, 600, 6000, 8000}, Case{612, 792, 1200, 6000, 8000}, Case{1, 1, 72, 16, 16},
                 Case{612, 792, 0, 16, 16}, Case{nan, 792, 72, 16, 792}}) {
    int32_t w = 0, h = 0;
    pdf_picture_size(c.w, c.h, c.dpi, w, h);
    EXPECT_EQ(w, c.want_w) << c.w << " x " << c.h << " at " << c.dpi;
    EXPECT_EQ(h, c.want_h) << c.w << " x " << c.h << " at " << c.dpi;
  }
}

TEST(PdfEditSizes, BoxesGrowByAPixelAndAreClamped) {
  struct Case {
    const char* what;
    PageRect box;
    bool painted;
    PdfPixelRect want;
  };
  // Boxes are fractions of the page, here 100 x 80 pixels. In the second row x runs from 25 to 75
  // and y from 10 to 40; a pixel more on each side gives 24 to 76 and 9 to 41, so 52 x 32. On the
  // right edge, 99 to 101 is cut back to 99 to 100, which leaves a width of 1.
  const Case cases[] = {
      {"zero size paints 2 x 2 around its point", {0.5f, 0.5f, 0.5f, 0.5f}, true, {49, 39, 2, 2}},
      {"corners in any order", {0.75f, 0.5f, 0.25f, 0.125f}, true, {24, 9, 52, 32}},
      {"beyond the page is clamped", {-0.5f, -0.25f, 2, 3}, true, {0, 0, 100, 80}},
      {"on the right edge keeps its inner pixel", {1, 0.5f, 1, 0.5f}, true, {99, 39, 1, 2}},
      {"more than a pixel outside paints nothing", {1.05f, 0.5f, 1.1f, 0.6f}, false, {}},
      {"above the page paints nothing", {0.2f, -0.5f, 0.4f, -0.1f}, false, {}},
  };
  for (const Case& c : cases) {
    PdfPixelRect r;
    ASSERT_EQ(pdf_box_pixels(c.box, 100, 80, r), c.painted) << c.what;
    // Without anything to paint the rectangle's contents aren't part of the check.
    if (!c.painted) continue;
    EXPECT_EQ(r.left, c.want.left) << c.what;
    EXPECT_EQ(r.top, c.want.top) << c.what;
    EXPECT_EQ(r.width, c.want.width) << c.what;
    EXPECT_EQ(r.height, c.want.height) << c.what;
  }
}

TEST(PdfEditReady, WithoutTheToolsEveryOperationSaysWhy) {
  // No module at all: the engine's status. The built module exports every
  // one of the 71 names.
  PdfEngine missing;
  pdf_engine_load_module(missing, "/nonexistent/libvdpdf.so");
  // The function table outlives a single engine, so it is emptied here to keep entries from an
  // earlier test out of this one.
  pdf_edit_functions() = PdfEditFunctions{};
  PdfSource source{read_file_raw(kFixtures + "book.pdf"), "", ""};
  auto all_fail_with = [&](PdfEngine& engine, const std::string& message) {
    EXPECT_EQ(pdf_new_from_pages(engine, {source}, {{0, 0, 0}}).error, message);
    EXPECT_EQ(pdf_new_from_pages(engine, {}, {}).error, message);  // checked before the picks
    EXPECT_EQ(pdf_redact(engine, source, {}, 150).error, message);
    PdfEditResult removed = pdf_remove_password(engine, source);
    EXPECT_FALSE(removed.ok);
    EXPECT_TRUE(removed.bytes.empty());
    EXPECT_EQ(removed.error, message);
    std::string error;
    EXPECT_TRUE(pdf_render_page_picture(engine, source, 0, 150, &error).empty());
    EXPECT_EQ(error, message);
    // Cleared so that the page count has to set the message itself and can't pass on the one left
    // by the rendering.
    error.clear();
    EXPECT_EQ(pdf_file_page_count(engine, source, &error), 0);
    EXPECT_EQ(error, message);
  };
  all_fail_with(missing, kPdfStatusMissing);

  const std::string path = VD_PDF_MODULE;
  // Without a built module the test ends here, with the checks on the missing one already done.
  if (path.empty() || !std::filesystem::exists(path)) return;
  PdfEngine real;
  pdf_engine_load_module(real, path);
  ASSERT_TRUE(pdf_engine_available(real));
  // Emptied again so that the lookup below starts afresh with the real module.
  pdf_edit_functions() = PdfEditFunctions{};
  EXPECT_TRUE(pdf_tools_available(real));
  pdf_engine_shutdown(real);
  // The module has been shut down, so the functions found in it mustn't stay in the table for the
  // next test.
  pdf_edit_functions() = PdfEditFunctions{};
}

TEST_F(PdfEdit, NewFromPagesTakesThePicksInOrder) {
  const PdfSource long_book = fixture("long.pdf");
  const PdfSource book = fixture("book.pdf");
  // In the first row this source does no harm, because the empty pick list is refused before
  // anything is opened. In the last row it fails the whole operation although the one pick comes
  // from the other source.
  const PdfSource garbage{"not a PDF at all", "", "junk.txt"};
  struct Case {
    const char* what;
    std::vector<PdfSource> sources;
    std::vector<PdfPagePick> picks;
    std::string error;             // empty: made
    std::vector<std::string> pages;  // text on each page of the new PDF
  };
  // A pick is a source, a page and a number of quarter turns, with source and page counted from 0,
  // so {0, 4, 0} is the page that says \"page 5\". Picks outside their source are skipped, and it
  // is an error only when none is left. An empty expected text is found on any page, so for such a
  // page just the page count is checked.
  const Case cases[] = {
      {"no picks, nothing opened", {garbage}, {}, "There are no pages to put in it.", {}},
      {"all outside their sources", {long_book, book}, {{0, 300, 0}, {0, -1, 0}, {2, 0, 0}, {-1, 0, 0}, {1, 4, 1}},
       "None of those pages could be copied.", {}},
      {"one valid among invalid ones", {long_book}, {{0, 300, 0}, {0, 4, 0}, {1, 0, 0}}, "",
       {"This is page 5 of the long book."}},
      {"order kept, a page twice", {long_book, book}, {{0, 9, 0}, {1, 0, 0}, {0, 9, 0}, {1, 3, 0}}, "",
       {"This is page 10 of", "Cell Biology", "This is page 10 of", ""}},
      {"a source that can't be opened", {long_book, garbage}, {{0, 0, 0}}, "junk.txt couldn't be opened.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfEditResult result = pdf_new_from_pages(*e, c.sources, c.picks);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.ok, c.error.empty());
    if (!result.ok) {
      EXPECT_TRUE(result.bytes.empty());
      continue;
    }
    const std::string path = written(result.bytes);
    // The count must be exact, since the loop below looks only at the pages that are expected.
    ASSERT_EQ(page_count(path), int(c.pages.size()));
    for (size_t i = 0; i < c.pages.size(); ++i)
      EXPECT_NE(page_text(path, int(i) + 1).find(c.pages[i]), std::string::npos) << "page " << i + 1;
  }
  // The last page of book.pdf is A5 landscape and stays so.
  PdfEditResult a5 = pdf_new_from_pages(*e, {book}, {{0, 3, 0}});
  ASSERT_TRUE(a5.ok);
  std::string info;
  run_shell("pdfinfo " + shell_quoted(written(a5.bytes)), &info);
  EXPECT_NE(info.find("595.304 x 419.556"), std::string::npos) << info;
}

TEST_F(PdfEdit, TurnsAddQuarterTurnsModuloFour) {
  const PdfSource book = fixture("book.pdf");
  struct Case {
    int start_degrees, turn, want;
  };
  // The result is (start / 90 + turn) modulo 4, brought into 0 to 3. Starting at 90 with a turn of
  // -6 gives 1 - 6 = -5, which becomes 3; starting at 270 with 5 gives 8, which becomes 0. A plain
  // % in C++ would leave -5 as -1.
  for (Case c : {Case{0, -1, 3}, Case{0, 4, 0}, Case{0, 0, 0}, Case{270, 5, 0}, Case{90, 1, 2}, Case{90, -6, 3},
                 Case{0, 7, 3}}) {
    SCOPED_TRACE(std::to_string(c.start_degrees) + " turned by " + std::to_string(c.turn));
    // The starting rotation is put into the file by qpdf, so the turn is added to one the engine
    // has to read first.
    PdfSource source = c.start_degrees == 0 ? book : qpdf_made("--rotate=" + std::to_string(c.start_degrees) + ":1 --");
    PdfEditResult result = pdf_new_from_pages(*e, {source}, {{0, 0, c.turn}});
    ASSERT_TRUE(result.ok) << result.error;
    written(result.bytes);
    EXPECT_EQ(rotation_of(result.bytes, 0), c.want);
  }
}

TEST_F(PdfEdit, ASecondSourceWithTheWrongPasswordStopsTheWhole) {
  // The file opens with \"secret\", but the source offers \"wrong\". The pick below needs only
  // book.pdf, so the error shows that sources are opened even when no page is taken from them.
  PdfSource locked = qpdf_made("--encrypt secret owner 256 --", "wrong", "notes.pdf");
  PdfEditResult result = pdf_new_from_pages(*e, {fixture("book.pdf"), locked}, {{0, 0, 0}});
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_EQ(result.error, "notes.pdf needs its password.");
  // Without a name the message speaks of \"The PDF\", and a missing password gives the same kind
  // of message as a wrong one.
  locked.name.clear();
  locked.password.clear();
  EXPECT_EQ(pdf_new_from_pages(*e, {locked}, {{0, 0, 0}}).error, "The PDF needs its password.");
  // With its password it opens, and the new PDF has no password.
  locked.password = "secret";
  // This time the page comes from the locked source itself, so its content must have been
  // decrypted on the way.
  result = pdf_new_from_pages(*e, {fixture("book.pdf"), locked}, {{1, 0, 0}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_NE(page_text(written(result.bytes), 1).find("Cell Biology"), std::string::npos);
}

TEST_F(PdfEdit, RemovingThePasswordLeavesNoProtection) {
  PdfSource locked = qpdf_made("--encrypt secret owner 256 --", "secret", "secret.pdf");
  PdfEditResult result = pdf_remove_password(*e, locked);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string path = written(result.bytes, "open.pdf");
  std::string out;
  EXPECT_EQ(run_shell("qpdf --show-encryption " + shell_quoted(path), &out), 0);
  EXPECT_NE(out.find("File is not encrypted"), std::string::npos) << out;
  EXPECT_EQ(page_count(path), 4);
  EXPECT_NE(page_text(path, 1).find("Every living thing is made of cells."), std::string::npos);

  // Saved with flags 2 the copy keeps its encryption.
  {
    // This block calls the engine's helpers directly and so takes the lock itself. The block's end
    // releases it before pdf_remove_password is called again.
    std::lock_guard<std::mutex> lock(pdf_engine_lock(*e));
    PdfEditDocument doc = pdf_open_for_edit(*e, locked);
    ASSERT_NE(doc.document, nullptr) << doc.error;
    PdfEditResult kept = pdf_save_document(doc.document, 2);
    ASSERT_TRUE(kept.ok);
    const std::string kept_path = dir.file("kept.pdf");
    write_file_raw(kept_path, kept.bytes);
    // qpdf exits with 0 here when a password is needed to open the file, so success means the copy
    // is still locked.
    EXPECT_EQ(run_shell("qpdf --requires-password " + shell_quoted(kept_path)), 0);
    EXPECT_EQ(run_shell("qpdf --check --password=secret " + shell_quoted(kept_path) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  }

  locked.password = "guess";
  result = pdf_remove_password(*e, locked);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_EQ(result.error, "secret.pdf needs its password.");
}

TEST_F(PdfEdit, RedactedPagesBecomePicturesWithBlackBoxes) {
  const PdfSource book = fixture("book.pdf", "book.pdf");
  // The keys are page numbers from 0, and a box gives left, top, right and bottom as fractions
  // from the top left corner. The second box on page 0 has no size, which tests that even a point
  // is painted.
  const PdfRedactBoxes boxes = {{0, {{0.1f, 0.05f, 0.6f, 0.12f}, {0.5f, 0.5f, 0.5f, 0.5f}}},
                                {2, {}},                     // an empty list: copied
                                {9, {{0, 0, 1, 1}}}};        // beyond the last page: ignored
  PdfEditResult result = pdf_redact(*e, book, boxes, 150);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string path = written(result.bytes);
  ASSERT_EQ(page_count(path), 4);
  // The redacted page has no text left; the others keep theirs.
  EXPECT_EQ(page_text(path, 1).find_first_not_of(" \n\f"), std::string::npos) << page_text(path, 1);
  // Text that can still be extracted shows that these pages were copied and not turned into
  // pictures.
  EXPECT_NE(page_text(path, 2).find("mitochondria"), std::string::npos);
  EXPECT_NE(page_text(path, 3).find("الخلية"), std::string::npos);
  std::string images;
  run_shell("pdfimages -list " + shell_quoted(path), &images);
  // One 1240 x 1753 picture on page 1 (A4 at 150 per inch).
  EXPECT_NE(images.find("1240  1753"), std::string::npos) << images;
  std::string info;
  // The page must keep its A4 size in points, whatever the resolution of the picture on it.
  run_shell("pdfinfo -f 1 -l 1 " + shell_quoted(path), &info);
  EXPECT_NE(info.find("595.304 x 841.89"), std::string::npos) << info;

  // Drawn like the original except the boxes, which are black.
  const int w = 310, h = 438;
  // At 310 x 438, about a quarter of the picture's size each way, small differences in how the two
  // programs smooth edges matter less.
  std::vector<uint8_t> ours = pdftoppm_page(path, 1, w, h, dir.file("ours"));
  std::vector<uint8_t> theirs = pdftoppm_page(kFixtures + "book.pdf", 1, w, h, dir.file("theirs"));
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  // Gives the sum of red, green and blue at a fraction of the page, from 0 for black to 765 for
  // white.
  auto pixel = [&](const std::vector<uint8_t>& px, float fx, float fy) {
    const size_t at = (size_t(fy * h) * w + size_t(fx * w)) * 3;
    return int(px[at]) + px[at + 1] + px[at + 2];
  };
  // This is the middle of the first box: (0.1 + 0.6) / 2 and (0.05 + 0.12) / 2.
  EXPECT_LT(pixel(ours, 0.35f, 0.085f), 30);
  // The point box is 2 x 2 pixels of the 150-per-inch picture around (620, 876.5).
  int pw = 0, ph = 0;
  std::string error;
  // Rendering the result at the same 150 per inch brings back the 1240 x 1753 grid of the picture,
  // so single pixels can be checked. At 310 x 438 the point box would be about half a pixel wide.
  std::vector<uint8_t> fine = rgb_of_png(pdf_render_page_picture(*e, {result.bytes, "", ""}, 0, 150, &error), pw, ph);
  ASSERT_EQ(pw, 1240) << error;
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * pw + x) * 3;
    return int(fine[i]) + fine[i + 1] + fine[i + 2];
  };
  // Each check adds two pixels, so white would give 1530. The first pair lies inside the point box
  // and the second just outside it, so a box that is missing or has grown too far fails.
  EXPECT_LT(at(619, 875) + at(620, 876), 100);
  EXPECT_GT(at(617, 873) + at(622, 878), 1400);
  // Outside the boxes: blank the boxes in both, then compare.
  for (std::vector<uint8_t>* px : {&ours, &theirs})
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Takes the centre of the pixel, so that the limits below treat left and right, top and
        // bottom alike.
        const float fx = (x + 0.5f) / w, fy = (y + 0.5f) / h;
        // The blanked areas reach a little beyond the boxes, 0.02 or less on each side, so that
        // pixels where a box's edge is blended with the page aren't counted as differences.
        if ((fx > 0.08f && fx < 0.62f && fy > 0.04f && fy < 0.13f) || (std::abs(fx - 0.5f) < 0.01f && std::abs(fy - 0.5f) < 0.01f))
          std::fill_n(px->begin() + (size_t(y) * w + x) * 3, 3, 0);
      }
  EXPECT_LT(difference(ours, theirs), 3.0);
  // A copied page renders as the original.
  EXPECT_LT(difference(pdftoppm_page(path, 2, w, h, dir.file("o2")),
                       pdftoppm_page(kFixtures + "book.pdf", 2, w, h, dir.file("t2"))),
            3.0);
}

TEST_F(PdfEdit, FormFieldsAreDrawnOnceAndOnlyAsPicturesWhenRedacted) {
  const std::string bytes = form_pdf();
  ASSERT_EQ(run_shell("qpdf --check " + shell_quoted(written(bytes, "form.pdf")) + " >/dev/null 2>&1"), 0);
  const PdfEditFunctions& t = pdf_edit_functions();
  // Blue pixels of the page drawn at 100 x 100: without a form environment
  // the page draws its field; with one the page leaves it to FPDF_FFLDraw.
  auto blue = [&](bool with_form, bool ffl) {
    std::lock_guard<std::mutex> lock(pdf_engine_lock(*e));
    const PdfSource source{bytes, "", ""};
    PdfEditDocument doc = pdf_open_for_edit(*e, source);
    if (!doc.document) return -1;
    FPDF_FORMFILLINFO info{};
    info.version = 1;
    // The form environment is set up before the page is loaded and ended after the page is closed,
    // while the document is still open. Keep that order when changing this.
    FPDF_FORMHANDLE form = with_form ? pdf_edit_fn<FPDFDOC_InitFormFillEnvironment_t>(
                                           t, kEdit_FPDFDOC_InitFormFillEnvironment)(doc.document, &info)
                                     : nullptr;
    FPDF_PAGE page = pdf_edit_fn<FPDF_LoadPage_t>(t, kEdit_FPDF_LoadPage)(doc.document, 0);
    FPDF_BITMAP bitmap = pdf_edit_fn<FPDFBitmap_CreateEx_t>(t, kEdit_FPDFBitmap_CreateEx)(100, 100, 3, nullptr, 0);
    // Drawing adds only the page's own marks, so the background has to be made white first.
    pdf_edit_fn<FPDFBitmap_FillRect_t>(t, kEdit_FPDFBitmap_FillRect)(bitmap, 0, 0, 100, 100, 0xFFFFFFFF);
    pdf_edit_fn<FPDF_RenderPageBitmap_t>(t, kEdit_FPDF_RenderPageBitmap)(bitmap, page, 0, 0, 100, 100, 0, 0x801);
    if (ffl) pdf_edit_fn<FPDF_FFLDraw_t>(t, kEdit_FPDF_FFLDraw)(form, bitmap, page, 0, 0, 100, 100, 0, 0x801);
    const auto* px = static_cast<const uint8_t*>(pdf_edit_fn<FPDFBitmap_GetBuffer_t>(t, kEdit_FPDFBitmap_GetBuffer)(bitmap));
    // A row may take more bytes than its pixels need, so rows are found by the stride and not by
    // 100 * 4.
    const int stride = pdf_edit_fn<FPDFBitmap_GetStride_t>(t, kEdit_FPDFBitmap_GetStride)(bitmap);
    int count = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const uint8_t* p = px + y * stride + x * 4;  // B, G, R
        if (p[0] > 200 && p[1] < 50 && p[2] < 50) ++count;
      }
    pdf_edit_fn<FPDFBitmap_Destroy_t>(t, kEdit_FPDFBitmap_Destroy)(bitmap);
    pdf_edit_fn<FPDF_ClosePage_t>(t, kEdit_FPDF_ClosePage)(page);
    if (form) pdf_edit_fn<FPDFDOC_ExitFormFillEnvironment_t>(t, kEdit_FPDFDOC_ExitFormFillEnvironment)(form);
    return count;
  };
  // The field is 100 x 50 points on a page of 200, so at 100 x 100 pixels it covers 50 x 25 =
  // 1250. The 60 allows for blended pixels along its edges.
  EXPECT_NEAR(blue(false, false), 50 * 25, 60);
  EXPECT_EQ(blue(true, false), 0);
  // Equal counts show that FPDF_FFLDraw fills in what the page left out, at the same size.
  EXPECT_EQ(blue(true, true), blue(false, false));

  // Redacted, the field is part of the picture and no field is left.
  PdfEditResult result = pdf_redact(*e, {bytes, "", ""}, {{0, {{0.9f, 0.0f, 1.0f, 0.1f}}}}, 72);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string path = written(result.bytes);
  std::string info;
  run_shell("pdfinfo " + shell_quoted(path), &info);
  EXPECT_NE(info.find("Form:            none"), std::string::npos) << info;
  std::string annots;
  // The qdf form writes the PDF's objects as readable text, so a plain search can find a leftover
  // /Annots.
  run_shell("qpdf --qdf " + shell_quoted(path) + " -", &annots);
  EXPECT_EQ(annots.find("/Annots"), std::string::npos);
  // One pixel per point makes the positions below easy to work out, with y counted from the top:
  // the field's 50 to 100 points from the bottom become rows 100 to 150, so (100, 125) is its
  // middle.
  std::vector<uint8_t> px = pdftoppm_page(path, 1, 200, 200, dir.file("form"));
  ASSERT_FALSE(px.empty());
  auto rgb = [&](int x, int y) { return &px[(size_t(y) * 200 + x) * 3]; };
  EXPECT_LT(rgb(100, 125)[0], 50);   // the field's blue box
  EXPECT_GT(rgb(100, 125)[2], 200);
  EXPECT_LT(rgb(10, 190)[0], 50);    // the black square
  EXPECT_LT(rgb(195, 5)[1], 50);     // the painted box at the top right
  EXPECT_GT(rgb(100, 20)[1], 200);   // white elsewhere
}

TEST_F(PdfEdit, PageEntryPointsKeepTheCountAndOwnTheirObjects) {
  const PdfEditFunctions& t = pdf_edit_functions();
// Builds both the function type and the table index from one name, so the two can't be mismatched:
// FN(FPDF_ClosePage) uses FPDF_ClosePage_t with kEdit_FPDF_ClosePage.
#define FN(name) pdf_edit_fn<name##_t>(t, kEdit_##name)
  const PdfSource book = fixture("book.pdf");
  // Held to the end of the test, because the engine's functions are called directly throughout.
  std::lock_guard<std::mutex> lock(pdf_engine_lock(*e));
  PdfEditDocument src = pdf_open_for_edit(*e, book);
  ASSERT_NE(src.document, nullptr);
  PdfEditDocument out;
  out.document = FN(FPDF_CreateNewDocument)();
  ASSERT_NE(out.document, nullptr);
  EXPECT_EQ(FN(FPDF_GetPageCount)(out.document), 0);
  // Bad index lists copy nothing; null copies all; a position past the end appends.
  const int bad[] = {0, 4};
  // Page 0 exists but 4 is past the last page, 3. The whole list is refused, so page 0 isn't
  // copied either. The next call shows that a document can't be copied into itself.
  EXPECT_FALSE(FN(FPDF_ImportPagesByIndex)(out.document, src.document, bad, 2, 0));
  EXPECT_FALSE(FN(FPDF_ImportPagesByIndex)(out.document, out.document, nullptr, 0, 0));
  EXPECT_EQ(FN(FPDF_GetPageCount)(out.document), 0);
  EXPECT_TRUE(FN(FPDF_ImportPagesByIndex)(out.document, src.document, nullptr, 0, 0));
  const int last[] = {3};
  // The four pages copied above plus this one make five, so the page asked for at position 99 ends
  // up at index 4.
  EXPECT_TRUE(FN(FPDF_ImportPagesByIndex)(out.document, src.document, last, 1, 99));
  ASSERT_EQ(FN(FPDF_GetPageCount)(out.document), 5);
  float size[2] = {0, 0};
  ASSERT_TRUE(FN(FPDF_GetPageSizeByIndexF)(out.document, 4, size));
  EXPECT_NEAR(size[1], 419.6, 0.1);  // the A5 page went to the end
  // With the first page gone, the document starts with the book's second page, which the text
  // check at the end relies on.
  FN(FPDFPage_Delete)(out.document, 0);
  FN(FPDFPage_Delete)(out.document, 7);  // not there: nothing happens
  EXPECT_EQ(FN(FPDF_GetPageCount)(out.document), 4);

  // New pages: sizes that aren't usable are refused.
  EXPECT_EQ(FN(FPDFPage_New)(out.document, 0, 0, 100), nullptr);
  EXPECT_EQ(FN(FPDFPage_New)(out.document, 0, 100, std::nan("")), nullptr);
  FPDF_PAGE fresh = FN(FPDFPage_New)(out.document, 1, 300, 200);
  ASSERT_NE(fresh, nullptr);
  // Four pages plus the one just made: the two refused calls above added nothing.
  EXPECT_EQ(FN(FPDF_GetPageCount)(out.document), 5);
  ASSERT_TRUE(FN(FPDF_GetPageSizeByIndexF)(out.document, 1, size));
  EXPECT_FLOAT_EQ(size[0], 300);
  EXPECT_FLOAT_EQ(size[1], 200);
  FN(FPDFPage_SetRotation)(fresh, 4);  // out of range: ignored
  EXPECT_EQ(FN(FPDFPage_GetRotation)(fresh), 0);
  FN(FPDFPage_SetRotation)(fresh, 1);
  EXPECT_EQ(FN(FPDFPage_GetRotation)(fresh), 1);
  // With a quarter turn the 300 x 200 page counts as 200 wide.
  ASSERT_TRUE(FN(FPDF_GetPageSizeByIndexF)(out.document, 1, size));
  EXPECT_FLOAT_EQ(size[0], 200);  // measured as shown
  // An image without pixels can't be written; one never inserted goes with
  // its document, one inserted with its page.
  FPDF_PAGEOBJECT empty = FN(FPDFPageObj_NewImageObj)(out.document);
  FPDF_PAGEOBJECT left_over = FN(FPDFPageObj_NewImageObj)(out.document);
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(left_over, nullptr);
  // The page takes over the object here; left_over stays outside any page to test the other way of
  // cleaning up.
  FN(FPDFPage_InsertObject)(fresh, empty);
  EXPECT_FALSE(FN(FPDFPage_GenerateContent)(fresh));
  FN(FPDF_ClosePage)(fresh);

  // The failed GenerateContent mustn't spoil the document: it still saves with its five pages and
  // passes qpdf's check.
  PdfEditResult saved = pdf_save_document(out.document, 2);
  ASSERT_TRUE(saved.ok);
  const std::string path = written(saved.bytes);
  EXPECT_EQ(page_count(path), 5);
  EXPECT_NE(page_text(path, 1).find("mitochondria"), std::string::npos);  // book's second page
#undef FN
}

TEST_F(PdfEdit, RedactionOfAnEmptyPdfAndOfOneThatWontOpen) {
  const std::string empty_path = dir.file("empty.pdf");
  ASSERT_EQ(run_shell("qpdf --empty " + shell_quoted(empty_path)), 0);
  // The box is for page 0, which this PDF doesn't have, so it is ignored. Redacting a PDF without
  // pages succeeds, unlike making a new one from no picks.
  PdfEditResult result = pdf_redact(*e, {read_file_raw(empty_path), "", ""}, {{0, {{0, 0, 1, 1}}}}, 150);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(page_count(written(result.bytes)), 0);

  PdfSource locked = qpdf_made("--encrypt secret owner 256 --");
  result = pdf_redact(*e, locked, {{0, {{0, 0, 1, 1}}}}, 150);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "The PDF needs its password.");
  // No boxes are given, yet the source still has to open, so this is an error and not an empty
  // success.
  result = pdf_redact(*e, {"%PDF-1.4 nothing else", "", "x.pdf"}, {}, 150);
  EXPECT_EQ(result.error, "x.pdf couldn't be opened.");
}

TEST_F(PdfEdit, PagePicturesMatchPdftoppm) {
  const PdfSource book = fixture("book.pdf");
  std::string error = "stale";
  const std::string png = pdf_render_page_picture(*e, book, 0, 150, &error);
  ASSERT_FALSE(png.empty()) << error;
  int w = 0, h = 0;
  std::vector<uint8_t> ours = rgb_of_png(png, w, h);
  EXPECT_EQ(w, 1240);
  EXPECT_EQ(h, 1753);
  // Both pictures must have the same size, or difference() returns 100 and the check fails.
  const double diff = difference(ours, pdftoppm_page(kFixtures + "book.pdf", 1, w, h, dir.file("p1")));
  EXPECT_LT(diff, 3.0);

  struct Case {
    PdfSource source;
    int page;
    std::string error;
  };
  // The book has four pages, so 4 is the first number past the end. A file that can't be opened is
  // reported as such even though page 0 is asked for.
  const Case cases[] = {
      {book, 4, "That page isn't in the PDF."},
      {book, -1, "That page isn't in the PDF."},
      {{"plain text", "", ""}, 0, "The PDF couldn't be opened."},
      {qpdf_made("--encrypt secret owner 256 --", "", "locked.pdf"), 0, "locked.pdf needs its password."},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so a message left by the row before can't pass.
    error.clear();
    EXPECT_TRUE(pdf_render_page_picture(*e, c.source, c.page, 150, &error).empty()) << c.page;
    EXPECT_EQ(error, c.error) << c.page;
  }
  // The count of a file's pages goes through the same opening.
  EXPECT_EQ(pdf_file_page_count(*e, fixture("long.pdf")), 300);
  error.clear();
  // The same locked bytes under another name: the message must take its name from the source it
  // was given.
  EXPECT_EQ(pdf_file_page_count(*e, {cases[3].source.bytes, "", "notes.pdf"}, &error), 0);
  EXPECT_EQ(error, "notes.pdf needs its password.");
}

}  // namespace
