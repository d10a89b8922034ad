// Signatures, highlights and notes written by the built engine module, the
// owner's permissions honoured by every writing operation, and the page
// operations checked on real files: each written PDF passes qpdf --check and
// is read back with qpdf --json, pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/edit.h"
#include "pdf/edit_guards.h"
#include "pdf/real_module.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;

// Drives the signing, annotation, permission and page operations through the real engine, then
// hands their output to separate command-line readers, so a mistake the engine would make both in
// writing and in reading still shows. Pages come either from tiny PDFs built in memory, where
// coordinates can be worked out by hand, or from fixture files. Operations return bytes; the
// fixture class writes those into its temporary directory, has them checked, and returns a path
// from which text, operators, objects or pixels are read. Boxes are given as page fractions
// measured from the top left, while expected values are in PDF points measured from the bottom
// left, which is why so many of them contain 200 * (1 - y).
const std::string kFixtures = std::string(VD_TEST_DIR) + "/fixtures/";

// A PDF of the given pages, each an empty page with the page dictionary's
// extra entries (a /MediaBox at least).
std::string blank_pdf(const std::vector<std::string>& pages) {
  // Objects are numbered by their place in this list, starting at 1: the catalog is 1 and the page
  // tree is 2. The tree's slot stays empty until the loop has gathered the page references.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Each page takes two numbers, the page and then its content stream, so page 0 is objects 3
    // and 4 and page 1 is objects 5 and 6. The references written below rely on the two push_back
    // calls staying in this order.
    const size_t page_obj = 3 + 2 * i;
    kids += std::to_string(page_obj) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R " + pages[i] + " /Contents " + std::to_string(page_obj + 1) +
                      " 0 R /Resources << >> >>");
    objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return pdf_from_objects(objects);
}

// A square page of 200 points keeps the arithmetic short: a fraction of 0.1 is 20 points, and a
// height of 0.1 from the top is y = 180.
const std::string kSquare = "/MediaBox [0 0 200 200]";

// The numeric operands before each use of an operator in the content
// streams of a PDF, as qpdf writes them out uncompressed.
std::vector<std::vector<double>> operands(const std::string& qdf, const std::string& op) {
  // The scan runs over the whole file, not one page, so a test on a page with content of its own
  // has to compare counts with the untouched file. On a blank page the counts are those of the
  // added content alone.
  std::vector<std::vector<double>> out;
  std::istringstream in(qdf);
  std::string token;
  std::vector<double> numbers;
  // Splitting on white space is enough because the uncompressed form puts spaces between operands
  // and operators. Numbers pile up until the wanted operator takes them, and another operator
  // empties the pile, so "2 w 10 20 m" gives {10, 20} for "m".
  while (in >> token) {
    if (token == op) {
      out.push_back(numbers);
      numbers.clear();
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    // The token counts as a number when strtod consumes it to its end, so "12.5" is kept while
    // "12]" empties the pile. In "/F1 12 Tf" the name is passed over and 12 remains.
    if (end && *end == 0 && !token.empty()) numbers.push_back(v);
    else if (token[0] != '/') numbers.clear();  // a font name may sit among the operands
  }
  return out;
}

// The base class supplies the loaded engine as e. The helpers here cover the round trip from
// source bytes, through an operation, to what other programs read from the result.
class PdfMarks : public RealPdfModule {
 protected:
  void SetUp() override { use_module({"qpdf", "pdftotext", "pdftoppm"}); }

  PdfSource fixture(const std::string& file, const std::string& name = "") {
    return {read_file_raw(kFixtures + file), "", name};
  }

  // book.pdf as qpdf writes it with the given arguments.
  PdfSource qpdf_made(const std::string& args, const std::string& password = "", const std::string& name = "") {
    // The same file is overwritten by each call. That is harmless since the bytes are read back
    // before returning, so an earlier PdfSource keeps its own copy.
    const std::string out = dir.file("made.pdf");
    // The arguments stand between input and output, so an --encrypt group must close with its own
    // "--"; otherwise qpdf would take the output path for an encryption option.
    EXPECT_EQ(run_shell("qpdf " + shell_quoted(kFixtures + "book.pdf") + " " + args + " " + shell_quoted(out)), 0) << args;
    return {read_file_raw(out), password, name};
  }

  // Writes the bytes and checks them with qpdf: no errors, no warnings.
  std::string written(const std::string& bytes, const std::string& name = "out.pdf",
                      const std::string& password = "") {
    // A second call with the same name replaces the file, so callers that need two results at once
    // give them different names.
    const std::string path = dir.file(name);
    write_file_raw(path, bytes);
    std::string report;
    // stderr is joined to stdout because qpdf puts its complaints there, and the report is both
    // searched below and shown when the check fails.
    EXPECT_EQ(run_shell("qpdf --check --password=" + shell_quoted(password) + " " + shell_quoted(path) + " 2>&1", &report), 0)
        << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    return path;
  }

  static std::string page_text(const std::string& path, int page) {
    std::string text;
    // pdftotext counts pages from 1 while the operations under test count from 0, so page 0 of an
    // operation is read here as page 1.
    const std::string n = std::to_string(page);
    run_shell("pdftotext -f " + n + " -l " + n + " " + shell_quoted(path) + " -", &text);
    return text;
  }

  static std::string uncompressed(const std::string& path) {
    std::string out;
    // Object streams are switched off as well as compression, so that dictionaries and content
    // operators both stand in the output as plain text.
    run_shell("qpdf --qdf --object-streams=disable " + shell_quoted(path) + " -", &out);
    return out;
  }

  // The objects of the file by their id, from qpdf --json.
  static json objects_of(const std::string& path) {
    std::string out;
    run_shell("qpdf --json --json-key=qpdf " + shell_quoted(path), &out);
    const json all = json::parse(out, nullptr, false);
    // The "qpdf" entry is an array whose first element describes the file and whose second maps
    // ids such as "obj:3 0 R" to objects. Output that can't be used becomes an empty object, so
    // the caller's count of annotations fails instead of an access throwing.
    if (all.is_discarded() || !all.contains("qpdf") || all["qpdf"].size() < 2) return json::object();
    return all["qpdf"][1];
  }

  // The annotation dictionaries of one subtype ("/Highlight", "/Text").
  static std::vector<json> annotations(const json& objects, const std::string& subtype) {
    std::vector<json> out;
    for (const auto& [id, object] : objects.items()) {
      // Stream objects are stored under "stream" rather than "value", and a value may also be a
      // plain number or array. Both are passed over, since an annotation is a dictionary.
      if (!object.contains("value") || !object["value"].is_object()) continue;
      const json& value = object["value"];
      if (value.value("/Subtype", std::string()) == subtype) out.push_back(value);
    }
    return out;
  }

  // The rectangle of page fractions on page 0 as the adapter converts it.
  FS_RECTF converted(const std::string& bytes, const PageRect& r) {
    // The engine is called directly here, so its lock is held for the whole function. Locals are
    // destroyed in reverse order: the page guard goes first, then the document, then the source,
    // and the lock is released last.
    std::lock_guard<std::mutex> lock(pdf_engine_lock(*e));
    const PdfSource source{bytes, "", ""};
    PdfEditDocument doc = pdf_open_for_edit(*e, source);
    // The ASSERT macros return without a value and so can't be used in a function that returns a
    // rectangle. A failure is recorded with EXPECT and a zero rectangle is handed back.
    EXPECT_NE(doc.document, nullptr);
    if (!doc.document) return {};
    pdf_edit_detail::PageGuard page(VD_FN(FPDF_LoadPage)(doc.document, 0));
    EXPECT_NE(page.page, nullptr);
    return page.page ? pdf_page_rect_from_fractions(page.page, r) : FS_RECTF{};
  }

  TempDir dir;
};

TEST(PdfMarksRights, PermissionBitsDecideEachTool) {
  // Permission bits are numbered from 1 in PDF, so bit 3 is 1 << 2, or 4, and bit 11 is 1 << 10,
  // or 1024.
  constexpr uint32_t b3 = 1u << 2, b4 = 1u << 3, b5 = 1u << 4, b6 = 1u << 5, b9 = 1u << 8, b11 = 1u << 10;
  const uint32_t all_six = b3 | b4 | b5 | b6 | b9 | b11;
  struct Case {
    uint32_t p;
    PdfRight right;
    bool want;
  };
  // The table fixes these rules: organising needs bit 11 or bit 4, signing needs bit 4, filling
  // needs bit 9 or bit 6, and notes need bit 6. Removing the password needs the six together, so
  // lacking just bit 3 or bit 5 refuses it. As unsigned, -1324 is 0xFFFFFAD4, which has bits 3 and
  // 5 set and bits 4, 6, 9 and 11 clear.
  const Case cases[] = {
      {0xFFFFFFFFu, PdfRight::organise, true}, {0xFFFFFFFFu, PdfRight::remove_password, true},
      {0, PdfRight::organise, false},          {0, PdfRight::sign, false},
      {0, PdfRight::fill, false},              {0, PdfRight::notes, false},
      {0, PdfRight::remove_password, false},   {b11, PdfRight::organise, true},
      {b4, PdfRight::organise, true},          {b11, PdfRight::sign, false},
      {b4, PdfRight::sign, true},              {b9, PdfRight::fill, true},
      {b6, PdfRight::fill, true},              {b4, PdfRight::fill, false},
      {b6, PdfRight::notes, true},             {b9, PdfRight::notes, false},
      {all_six, PdfRight::remove_password, true}, {all_six & ~b5, PdfRight::remove_password, false},
      {all_six & ~b3, PdfRight::remove_password, false},
      // qpdf's --modify=none: printing and copying allowed, nothing else.
      {static_cast<uint32_t>(-1324), PdfRight::organise, false}, {static_cast<uint32_t>(-1324), PdfRight::notes, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdf_permits(c.p, c.right), c.want) << std::hex << c.p << " right " << int(c.right);
}

TEST_F(PdfMarks, FractionsBecomeUserSpacePoints) {
  struct Case {
    const char* what;
    std::string page;
    FS_RECTF want;
  };
  // The fractions are left, top, right and bottom, counted down from the top edge. On the plain
  // page the top is 200 - 0.2 * 200 = 160 and the bottom 200 - 0.5 * 200 = 100. The moved media
  // box adds its origin: 50 + 20 = 70 on the left and 300 - 40 = 260 at the top.
  const PageRect r{0.1f, 0.2f, 0.3f, 0.5f};
  const Case cases[] = {
      {"a plain page", kSquare, {20, 160, 60, 100}},
      {"a media box away from the origin", "/MediaBox [50 100 250 300]", {70, 260, 110, 200}},
      // Shown turned: 100 wide and 200 high, the user space's x running down.
      {"a page turned a quarter", "/MediaBox [0 0 200 100] /Rotate 90", {40, 30, 100, 10}},
  };
  // For the turned page the box as shown spans 10 to 30 across and 40 to 100 down. Down is the
  // user space's x and across is its y, so the result is x from 40 to 100 and y from 10 to 30,
  // with top still the larger y.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FS_RECTF got = converted(blank_pdf({c.page}), r);
    EXPECT_NEAR(got.left, c.want.left, 0.01);
    EXPECT_NEAR(got.top, c.want.top, 0.01);
    EXPECT_NEAR(got.right, c.want.right, 0.01);
    EXPECT_NEAR(got.bottom, c.want.bottom, 0.01);
  }
}

TEST_F(PdfMarks, SignatureStrokesAndCaptionFollowTheBox) {
  const PdfSource page{blank_pdf({kSquare}), "", "page.pdf"};
  // Stroke points are fractions of the signature box, with y running down, so this line goes from
  // the box's top left corner to its bottom right.
  const std::vector<SignStroke> diagonal = {{{0, 0}, {1, 1}}};
  struct Case {
    const char* what;
    PageRect box;
    std::string caption;
    double width;       // of the strokes
    double font;        // 0: no caption
    double end_y;       // of the diagonal's last point, user space
  };
  // Stroke width is 2.5% of the box height, held between 0.8 and 2.4, and the caption's font 14%,
  // held between 6 and 12. With a caption the strokes keep the upper 78% of the box: the diagonal
  // ends at 200 - 20 - 78 = 102 instead of 80, and in the 20 point box at 180 - 15.6 = 164.4.
  const Case cases[] = {
      // 100 points high: 2.5 clamped to 2.4, a caption 14 clamped to 12.
      {"100 points, no caption", {0.1f, 0.1f, 0.6f, 0.6f}, "", 2.4, 0, 80},
      {"100 points, squeezed over a caption", {0.1f, 0.1f, 0.6f, 0.6f}, "Ada Lovelace", 2.4, 12, 102},
      // 20 points high: 0.5 clamped to 0.8, 2.8 clamped to 6.
      {"20 points with a caption", {0.1f, 0.1f, 0.6f, 0.2f}, "Ada", 0.8, 6, 200 - 20 - 0.078 * 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfEditResult result = pdf_place_signature(*e, page, 0, c.box, diagonal, c.caption);
    ASSERT_TRUE(result.ok) << result.error;
    const std::string path = written(result.bytes);
    const std::string qdf = uncompressed(path);
    // The page had no content before, so exactly one width, one line and one move must come from
    // the single two-point stroke.
    const auto widths = operands(qdf, "w");
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_NEAR(widths[0].back(), c.width, 1e-4);
    const auto lines = operands(qdf, "l");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0][0], 200 * c.box.x1, 0.01);
    EXPECT_NEAR(lines[0][1], c.end_y, 0.01);
    const auto moves = operands(qdf, "m");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0][1], 200 * (1 - c.box.y0), 0.01);  // the top edge
    const auto fonts = operands(qdf, "Tf");
    if (c.font == 0) {
      EXPECT_TRUE(fonts.empty());
      // Without a caption there's no text to place, so the baseline and text checks below are left
      // out.
      continue;
    }
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_NEAR(fonts[0].back(), c.font, 1e-4);
    // The baseline 0.3 font sizes above the box's bottom edge.
    const auto placed = operands(qdf, "Tm");
    // Tm takes a matrix of six numbers whose last two are the position. For the 100 point box the
    // baseline is 80 + 0.3 * 12 = 83.6, and for the 20 point box 160 + 0.3 * 6 = 161.8.
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_EQ(placed[0].size(), 6u);
    EXPECT_NEAR(placed[0][4], 200 * c.box.x0, 0.01);
    EXPECT_NEAR(placed[0][5], 200 * (1 - c.box.y1) + 0.3 * c.font, 0.01);
    EXPECT_NE(page_text(path, 1).find(c.caption), std::string::npos) << page_text(path, 1);
  }
}

TEST_F(PdfMarks, SignatureInkShowsInItsBoxOnAnExistingPage) {
  // Over book.pdf's first page (A4) without a caption: dark blue ink along
  // the box's diagonal, the page's own text kept.
  const PdfSource book = fixture("book.pdf", "book.pdf");
  const PageRect box{0.5f, 0.6f, 0.9f, 0.8f};
  // The first stroke has its middle point on the straight line between its ends, so the ink can be
  // looked for along the plain diagonal. The second has a single point.
  PdfEditResult result = pdf_place_signature(*e, book, 0, box, {{{0, 0}, {0.5f, 0.5f}, {1, 1}}, {{0, 1}}}, "");
  ASSERT_TRUE(result.ok) << result.error;
  const std::string path = written(result.bytes);
  EXPECT_NE(page_text(path, 1).find("Every living thing is made of cells."), std::string::npos);
  // The one-point stroke isn't drawn.
  EXPECT_EQ(operands(uncompressed(path), "S").size(), operands(uncompressed(kFixtures + "book.pdf"), "S").size() + 1);
  // The size keeps the shape of A4: 400 * 842 / 595 is about 566. Page fractions can therefore be
  // turned into pixels by multiplying by w and h.
  const int w = 400, h = 566;
  const std::vector<uint8_t> px = pdftoppm_page(path, 1, w, h, dir.file("signed"));
  ASSERT_FALSE(px.empty());
  // The tolerance of two pixels takes up the rounding to whole pixels and the thinness of the
  // line. Blue must exceed red by more than 40, so black text or grey edges don't pass for ink.
  auto inky = [&](float fx, float fy) {
    // Any dark blue pixel within two pixels of the point.
    const int cx = int(fx * w), cy = int(fy * h);
    for (int y = cy - 2; y <= cy + 2; ++y)
      for (int x = cx - 2; x <= cx + 2; ++x) {
        const uint8_t* p = &px[(size_t(y) * w + x) * 3];
        if (p[0] < 80 && p[1] < 100 && p[2] > p[0] + 40) return true;
      }
    return false;
  };
  // Five points along the diagonal are tried. At t = 0.5 the point is (0.7, 0.7) of the page,
  // which is pixel (280, 396).
  for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) EXPECT_TRUE(inky(0.5f + 0.4f * t, 0.6f + 0.2f * t)) << t;
  // At x = 0.54 the diagonal is at y = 0.62, while this point is at 0.78, about 90 pixels lower
  // and well beyond the tolerance.
  EXPECT_FALSE(inky(0.5f + 0.4f * 0.1f, 0.6f + 0.2f * 0.9f));  // off the stroke, inside the box
  EXPECT_FALSE(inky(0.3f, 0.9f));                              // outside the box
}

TEST_F(PdfMarks, SignatureFailures) {
  const PdfSource page{blank_pdf({kSquare}), "", "page.pdf"};
  const PageRect box{0.1f, 0.1f, 0.6f, 0.6f};
  struct Case {
    const char* what;
    int page;
    std::vector<SignStroke> strokes;
    std::string caption;
    std::string error;  // empty: placed
  };
  // A stroke needs two points to count as drawn, but a caption is enough without any stroke. The
  // page has to lie within 0 to the page count less one, so 1 is already past the end of this PDF.
  const Case cases[] = {
      {"nothing drawn", 0, {}, "", "There's nothing to put on the page - draw your signature first."},
      {"strokes of one point only", 0, {{{0.5f, 0.5f}}, {}}, "",
       "There's nothing to put on the page - draw your signature first."},
      {"the caption alone counts", 0, {}, "Ada Lovelace", ""},
      {"a page past the last", 1, {{{0, 0}, {1, 1}}}, "", "That page isn't in the PDF."},
      {"a negative page", -1, {{{0, 0}, {1, 1}}}, "", "That page isn't in the PDF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfEditResult result = pdf_place_signature(*e, page, c.page, box, c.strokes, c.caption);
    // The table's error text decides both outcomes: an empty one means the call must succeed,
    // otherwise it must fail with exactly that message and hand back no bytes.
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.ok, c.error.empty());
    if (result.ok) EXPECT_NE(page_text(written(result.bytes), 1).find(c.caption), std::string::npos);
    else EXPECT_TRUE(result.bytes.empty());
  }
  // The message takes the file's name from the source. The caption is given so that a lack of
  // anything to draw can't be the reason for the failure.
  EXPECT_EQ(pdf_place_signature(*e, {"junk", "", "x.pdf"}, 0, box, {}, "A").error, "x.pdf couldn't be opened.");
}

TEST_F(PdfMarks, HighlightsAndNotesBecomeStandardAnnotations) {
  const PdfSource two{blank_pdf({kSquare, kSquare}), "", "two.pdf"};
  PdfAnnotation highlight;
  highlight.page = 0;
  // The three lines of one highlight differ in width, so the enclosing rectangle matches none of
  // them: the second reaches furthest right, the third furthest left and down.
  highlight.rects = {{0.1f, 0.1f, 0.5f, 0.15f}, {0.1f, 0.15f, 0.9f, 0.2f}, {0.05f, 0.2f, 0.3f, 0.25f}};
  highlight.text = "Look here";
  highlight.author = "Ada";
  highlight.color = 0xFFD54F;
  PdfAnnotation note;
  note.page = 1;
  note.pin_x = 0.5f;
  note.pin_y = 0.5f;
  note.color = 0x3366FF;
  // Page 2 doesn't exist in a PDF of two pages. The mark stands first in the list, which shows
  // that one that can't be placed is skipped without stopping those after it.
  PdfAnnotation missing = note;
  missing.page = 2;
  PdfEditResult result = pdf_write_annotations(*e, two, {missing, highlight, note});
  ASSERT_TRUE(result.ok) << result.error;
  const std::string path = written(result.bytes);
  const json objects = objects_of(path);
  // Another reader draws the highlight in its colour over the middle line.
  const std::vector<uint8_t> px = pdftoppm_page(path, 1, 200, 200, dir.file("marked"));
  ASSERT_FALSE(px.empty());
  // At 200 by 200 pixels a pixel is a point. The second line covers columns 20 to 180 and rows 30
  // to 40, so column 150, row 35 lies inside it, and beyond the first line's right edge at 100.
  // Three bytes make a pixel.
  const uint8_t* mid = &px[(size_t(35) * 200 + 150) * 3];
  EXPECT_GT(mid[0], 200);
  EXPECT_NEAR(mid[1], 213, 25);
  EXPECT_LT(mid[2], 150);
  const uint8_t* clear = &px[(size_t(100) * 200 + 150) * 3];
  EXPECT_GT(clear[2], 240);

  const std::vector<json> highlights = annotations(objects, "/Highlight");
  ASSERT_EQ(highlights.size(), 1u);
  const json& h = highlights[0];
  ASSERT_TRUE(h.contains("/QuadPoints"));
  const json& quads = h["/QuadPoints"];
  // One annotation carries all three lines, with eight numbers for each.
  ASSERT_EQ(quads.size(), 24u);
  for (size_t i = 0; i < 3; ++i) {
    const PageRect& r = highlight.rects[i];
    const double left = 200 * r.x0, right = 200 * r.x1, top = 200 * (1 - r.y0), bottom = 200 * (1 - r.y1);
    // The corners go top left, top right, bottom left, bottom right, not around the edge. The
    // first line gives 20, 180, 100, 180, 20, 170, 100, 170.
    const double want[8] = {left, top, right, top, left, bottom, right, bottom};
    for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(quads[i * 8 + k].get<double>(), want[k], 0.01) << i << ", " << k;
  }
  // The rectangle encloses all three lines.
  ASSERT_EQ(h["/Rect"].size(), 4u);
  // A /Rect is left, bottom, right, top: 200 * 0.05 = 10, 200 * 0.75 = 150, 200 * 0.9 = 180 and
  // 200 * 0.9 = 180.
  const double rect[4] = {10, 150, 180, 180};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(h["/Rect"][k].get<double>(), rect[k], 0.01) << k;
  ASSERT_EQ(h["/C"].size(), 3u);
  // 0xFFD54F split into its bytes. The PDF holds each as a fraction of 1, so it is scaled by 255
  // and rounded before comparing.
  const int rgb[3] = {255, 213, 79};
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(std::lround(h["/C"][k].get<double>() * 255), rgb[k]) << k;
  // In qpdf's JSON the prefix "u:" marks a text string, and isn't part of the stored text.
  EXPECT_EQ(h.value("/Contents", std::string()), "u:Look here");
  EXPECT_EQ(h.value("/T", std::string()), "u:Ada");

  const std::vector<json> notes = annotations(objects, "/Text");
  ASSERT_EQ(notes.size(), 1u);
  const json& n = notes[0];
  // A note without text or author leaves these entries out altogether instead of writing empty
  // strings.
  EXPECT_FALSE(n.contains("/Contents"));
  EXPECT_FALSE(n.contains("/T"));
  ASSERT_EQ(n["/Rect"].size(), 4u);
  // The pin is the icon's top left corner. At half of 200 it is (100, 100), and the 6 point square
  // extends right and down from there.
  const double pin[4] = {100, 94, 106, 100};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(n["/Rect"][k].get<double>(), pin[k], 0.01) << k;
  const int blue[3] = {0x33, 0x66, 0xFF};
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(std::lround(n["/C"][k].get<double>() * 255), blue[k]) << k;
}

TEST_F(PdfMarks, NoMarkWrittenSaysSo) {
  const PdfSource one{blank_pdf({kSquare}), "", "one.pdf"};
  PdfAnnotation off;
  off.page = 1;
  PdfAnnotation negative;
  negative.page = -1;
  // Having no marks and having only marks on pages that don't exist end the same way. The first
  // element names its type so that the list's element type can be deduced.
  for (const std::vector<PdfAnnotation>& marks : {std::vector<PdfAnnotation>{}, {off, negative}}) {
    PdfEditResult result = pdf_write_annotations(*e, one, marks);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.bytes.empty());
    EXPECT_EQ(result.error, "There were no highlights or notes to write in.");
  }
}

TEST_F(PdfMarks, WritingToolsHonourTheOwnersPermissions) {
  // With --modify=none the two passwords differ in effect: the user's opens the file with
  // restricted rights, the owner's lifts the restrictions.
  const std::string protected_pdf = qpdf_made("--encrypt user owner 256 --modify=none --").bytes;
  // An empty user password: it opens without one, and with the owner's.
  const std::string open_pdf = qpdf_made("--encrypt '' owner 256 --modify=none --").bytes;
  const PdfRedactBoxes boxes = {{0, {{0.1f, 0.1f, 0.2f, 0.2f}}}};
  PdfAnnotation note;
  note.page = 0;
  struct Case {
    const char* what;
    std::string bytes, password;
    bool allowed;
  };
  // Opening and being allowed to write are separate: all five cases open, but only the owner
  // password grants writing. A wrong password on a file that needs none still opens it, with the
  // restricted rights.
  const Case cases[] = {
      {"the user password", protected_pdf, "user", false},
      {"the owner password", protected_pdf, "owner", true},
      {"no password needed", open_pdf, "", false},
      {"no password needed, the owner's given", open_pdf, "owner", true},
      {"no password needed, a wrong one given", open_pdf, "guess", false},
  };
  const std::string refused = kPdfNotAllowed;
  // The unprotected page is drawn once with the same settings, as the reference for each protected
  // copy below.
  const std::string plain_picture = pdf_render_page_picture(*e, fixture("book.pdf"), 0, 36);
  ASSERT_FALSE(plain_picture.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PdfSource source{c.bytes, c.password, "locked.pdf"};
    // In the first call the locked file is the second source, yet the one page picked comes from
    // the first. It must be refused all the same: the rights of every given source count, not just
    // of those whose pages are used.
    const PdfEditResult results[] = {
        pdf_new_from_pages(*e, {fixture("book.pdf"), source}, {{0, 0, 0}}),
        pdf_redact(*e, source, boxes, 72),
        pdf_place_signature(*e, source, 0, {0.1f, 0.1f, 0.3f, 0.2f}, {}, "Ada"),
        pdf_write_annotations(*e, source, {note}),
        pdf_remove_password(*e, source),
    };
    for (const PdfEditResult& r : results) {
      EXPECT_EQ(r.ok, c.allowed) << r.error;
      EXPECT_EQ(r.error, c.allowed ? "" : refused);
      // The source's password is passed on because a result that kept its encryption couldn't be
      // checked without it.
      if (r.ok) written(r.bytes, "out.pdf", c.password);
    }
    // Reading a page stays allowed, and the page is decrypted right: drawn
    // just as the unprotected book's.
    std::string error;
    const std::string picture = pdf_render_page_picture(*e, source, 0, 36, &error);
    EXPECT_FALSE(picture.empty()) << error;
    // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both pictures' bytes on a
    // failure.
    EXPECT_TRUE(picture == plain_picture);
  }
  // The owner's copy without the password opens with none and keeps the text.
  PdfEditResult open = pdf_remove_password(*e, {protected_pdf, "owner", ""});
  ASSERT_TRUE(open.ok) << open.error;
  const std::string path = written(open.bytes, "open.pdf");
  std::string out;
  run_shell("qpdf --show-encryption " + shell_quoted(path), &out);
  EXPECT_NE(out.find("File is not encrypted"), std::string::npos) << out;
  EXPECT_NE(page_text(path, 1).find("Every living thing is made of cells."), std::string::npos);
  // The engine's answer: every bit, or the /P of the file.
  std::lock_guard<std::mutex> lock(pdf_engine_lock(*e));
  for (const Case& c : cases) {
    const PdfSource source{c.bytes, c.password, ""};
    PdfEditDocument doc = pdf_open_for_edit(*e, source);
    ASSERT_NE(doc.document, nullptr) << c.what;
    const uint32_t p = static_cast<uint32_t>(e->fn.FPDF_GetDocPermissions(doc.document));
    // The owner password yields every bit rather than the file's stored value, so the same
    // permission test serves both passwords without a special case.
    EXPECT_EQ(p, c.allowed ? 0xFFFFFFFFu : static_cast<uint32_t>(-1324)) << c.what;
  }
  PdfSource plain = fixture("book.pdf");
  PdfEditDocument doc = pdf_open_for_edit(*e, plain);
  // A file without encryption also answers with every bit, so no right is withheld from it.
  EXPECT_EQ(static_cast<uint32_t>(e->fn.FPDF_GetDocPermissions(doc.document)), 0xFFFFFFFFu);
}

TEST_F(PdfMarks, SplitMergeAndTurnOnRealFiles) {
  const PdfSource book = fixture("book.pdf");
  // A split: one new PDF per page, each with that page's text.
  const char* texts[] = {"Every living thing is made of cells.", "mitochondria", "الخلية", ""};
  for (int i = 0; i < 4; ++i) {
    // A pick is the source's index, the page's index from 0, and the number of quarter turns.
    PdfEditResult part = pdf_new_from_pages(*e, {book}, {{0, i, 0}});
    ASSERT_TRUE(part.ok) << part.error;
    const std::string path = written(part.bytes, "part" + std::to_string(i) + ".pdf");
    std::string n;
    run_shell("qpdf --show-npages " + shell_quoted(path), &n);
    EXPECT_EQ(std::atoi(n.c_str()), 1);
    EXPECT_NE(page_text(path, 1).find(texts[i]), std::string::npos) << i;
  }
  // A merge of two files with turns: /Rotate as qpdf reads it.
  PdfEditResult merged =
      pdf_new_from_pages(*e, {book, fixture("long.pdf")}, {{1, 0, 1}, {0, 1, -1}, {1, 299, 2}, {0, 0, 4}});
  ASSERT_TRUE(merged.ok) << merged.error;
  const std::string path = written(merged.bytes, "merged.pdf");
  std::string out;
  run_shell("qpdf --json --json-key=pages --json-key=qpdf " + shell_quoted(path), &out);
  const json all = json::parse(out, nullptr, false);
  ASSERT_FALSE(all.is_discarded());
  ASSERT_EQ(all["pages"].size(), 4u);
  // Turns are clockwise and wrap around: 1 gives 90, -1 gives 270, 2 gives 180 and 4 gives 0. The
  // picks also change the order and switch between the files, so the list shows the result follows
  // the picks, not the sources.
  const int want[] = {90, 270, 180, 0};
  for (size_t i = 0; i < 4; ++i) {
    // The page list names its object as "N G R", and the object map uses the same text after
    // "obj:". A page without /Rotate is read as 0 below.
    const std::string id = "obj:" + all["pages"][i]["object"].get<std::string>();
    const json& page = all["qpdf"][1][id]["value"];
    EXPECT_EQ(page.value("/Rotate", 0), want[i]) << i;
  }
  // Texts confirm the order: the first pick is page 0 of the long file, the second is page 1 of
  // the book, and the third, index 299, is page 300.
  EXPECT_NE(page_text(path, 1).find("This is page 1 of"), std::string::npos);
  EXPECT_NE(page_text(path, 2).find("mitochondria"), std::string::npos);
  EXPECT_NE(page_text(path, 3).find("This is page 300 of"), std::string::npos);

  // What the pages share is copied once, though each page is its own import:
  // all 300 pages of the long book come out about as big as qpdf makes them.
  std::vector<PdfPagePick> all_pages;
  for (int i = 0; i < 300; ++i) all_pages.push_back({0, i, 0});
  PdfEditResult whole = pdf_new_from_pages(*e, {fixture("long.pdf")}, all_pages);
  ASSERT_TRUE(whole.ok) << whole.error;
  written(whole.bytes, "whole.pdf");
  const std::string theirs = dir.file("theirs.pdf");
  // qpdf starts from an empty file and takes in all pages of the long book, which gives a size to
  // measure against.
  ASSERT_EQ(run_shell("qpdf --empty --pages " + shell_quoted(kFixtures + "long.pdf") + " -- " + shell_quoted(theirs)), 0);
  // The margin of half allows for differences in how the two writers store objects, yet fonts and
  // other shared parts repeated for each of 300 pages would go far beyond it.
  EXPECT_LT(double(whole.bytes.size()), 1.5 * double(std::filesystem::file_size(theirs)));
}

}  // namespace
