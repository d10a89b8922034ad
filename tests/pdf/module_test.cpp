// The PDF engine module, loaded as the program loads it (dlopen, names by
// dlsym through pdf/fpdf.h's types), checked against poppler's pdftoppm and
// pdftotext on PDFs made by LibreOffice, and against qpdf's encryption.

#include "pdf/fpdf.h"
#include "support/test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Opens the module once for the suite, keeps its function pointers in one shared table and calls
// the library through that table in the tests. The suite set-up fills the table, the per-test
// set-up skips or fails the test if it can't be used, and the suite tear-down closes the library
// before unloading it. Tests open a document from bytes in memory, load a page, then a text page,
// and close them in the reverse order. Helpers turn search hits, pixels and text into plain
// vectors and strings, so results can be compared after the library's handles are gone.
extern char** environ;

namespace {

const std::string kFixtures = std::string(VD_TEST_DIR) + "/fixtures/";

// The function pointers have no initial value, so they may be called only after resolve() has run
// for them and missing is still empty. After a failed dlopen, missing holds the loader's message
// instead of a name.
struct Engine {
  void* handle = nullptr;
  FPDF_InitLibrary_t InitLibrary;
  FPDF_DestroyLibrary_t DestroyLibrary;
  FPDF_LoadMemDocument64_t LoadMemDocument64;
  FPDF_CloseDocument_t CloseDocument;
  FPDF_GetLastError_t GetLastError;
  FPDF_GetPageCount_t GetPageCount;
  FPDF_GetPageSizeByIndexF_t GetPageSizeByIndexF;
  FPDF_LoadPage_t LoadPage;
  FPDF_ClosePage_t ClosePage;
  FPDF_RenderPageBitmap_t RenderPageBitmap;
  FPDFBitmap_CreateEx_t BitmapCreateEx;
  FPDFBitmap_FillRect_t BitmapFillRect;
  FPDFBitmap_Destroy_t BitmapDestroy;
  FPDFBitmap_GetBuffer_t BitmapGetBuffer;
  FPDFBitmap_GetStride_t BitmapGetStride;
  FPDFText_LoadPage_t TextLoadPage;
  FPDFText_ClosePage_t TextClosePage;
  FPDFText_FindStart_t TextFindStart;
  FPDFText_FindNext_t TextFindNext;
  FPDFText_FindClose_t TextFindClose;
  FPDFText_GetSchResultIndex_t TextGetSchResultIndex;
  FPDFText_GetSchCount_t TextGetSchCount;
  FPDFText_CountRects_t TextCountRects;
  FPDFText_GetRect_t TextGetRect;
  FPDFText_CountChars_t TextCountChars;
  FPDFText_GetCharBox_t TextGetCharBox;
  FPDFText_GetUnicode_t TextGetUnicode;
  std::string missing;  // the first name that didn't resolve
};

// T is deduced from the slot, so the symbol is cast to whatever type the field has. Nothing ties
// the name to that type: a wrong pairing compiles and goes wrong only at the call. Later failures
// don't replace the first name.
template <typename T>
void resolve(Engine& e, T& slot, const char* name) {
  slot = reinterpret_cast<T>(dlsym(e.handle, name));
  if (!slot && e.missing.empty()) e.missing = name;
}

// Shared by the tests of the suite. Null means there is no module file and tests skip; non-null
// with a name in missing means the module is there but unusable, and tests fail.
Engine* g_engine = nullptr;

// Runs a program with its arguments (no shell); true when it exits with 0.
bool run(const std::vector<std::string>& args) {
  // The pointers borrow the strings in args, which outlive the child's start. The list must end
  // with a null pointer, as that is how the spawn call finds its length.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams of the child go to /dev/null, so callers see only success or failure;
  // tools that produce data have to write it to a file.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number rather than setting errno. With no child started there is
  // nothing to wait for.
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal counts as a failure too, since WIFEXITED is false for it.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "command -v" is built into the shell, hence the sh here. The name is pasted into the command
// text as it is, so pass a plain program name without blanks or shell characters.
bool have(const char* program) { return run({"sh", "-c", std::string("command -v ") + program}); }

// Fixture for the tests below. Loading happens once per suite, while each test gets its own copy
// of the pointer e; documents and pages belong to the test that opened them.
class ModuleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string path = VD_PDF_MODULE;
    // Returning with g_engine still null is what makes SetUp() skip instead of fail.
    if (path.empty() || !std::filesystem::exists(path)) return;
    auto* e = new Engine;
    // RTLD_NOW binds the module's undefined functions here, so a missing dependency shows up as a
    // load error and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookups
    // of libraries loaded later.
    e->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!e->handle) {
      e->missing = dlerror();
    } else {
      resolve(*e, e->InitLibrary, "FPDF_InitLibrary");
      resolve(*e, e->DestroyLibrary, "FPDF_DestroyLibrary");
      resolve(*e, e->LoadMemDocument64, "FPDF_LoadMemDocument64");
      resolve(*e, e->CloseDocument, "FPDF_CloseDocument");
      resolve(*e, e->GetLastError, "FPDF_GetLastError");
      resolve(*e, e->GetPageCount, "FPDF_GetPageCount");
      resolve(*e, e->GetPageSizeByIndexF, "FPDF_GetPageSizeByIndexF");
      resolve(*e, e->LoadPage, "FPDF_LoadPage");
      resolve(*e, e->ClosePage, "FPDF_ClosePage");
      resolve(*e, e->RenderPageBitmap, "FPDF_RenderPageBitmap");
      resolve(*e, e->BitmapCreateEx, "FPDFBitmap_CreateEx");
      resolve(*e, e->BitmapFillRect, "FPDFBitmap_FillRect");
      resolve(*e, e->BitmapDestroy, "FPDFBitmap_Destroy");
      resolve(*e, e->BitmapGetBuffer, "FPDFBitmap_GetBuffer");
      resolve(*e, e->BitmapGetStride, "FPDFBitmap_GetStride");
      resolve(*e, e->TextLoadPage, "FPDFText_LoadPage");
      resolve(*e, e->TextClosePage, "FPDFText_ClosePage");
      resolve(*e, e->TextFindStart, "FPDFText_FindStart");
      resolve(*e, e->TextFindNext, "FPDFText_FindNext");
      resolve(*e, e->TextFindClose, "FPDFText_FindClose");
      resolve(*e, e->TextGetSchResultIndex, "FPDFText_GetSchResultIndex");
      resolve(*e, e->TextGetSchCount, "FPDFText_GetSchCount");
      resolve(*e, e->TextCountRects, "FPDFText_CountRects");
      resolve(*e, e->TextGetRect, "FPDFText_GetRect");
      resolve(*e, e->TextCountChars, "FPDFText_CountChars");
      resolve(*e, e->TextGetCharBox, "FPDFText_GetCharBox");
      resolve(*e, e->TextGetUnicode, "FPDFText_GetUnicode");
      // Runs only with a complete table; TearDownTestSuite() tests the same condition, so the
      // library is destroyed only if it was initialised.
      if (e->missing.empty()) e->InitLibrary();
    }
    g_engine = e;
  }

  static void TearDownTestSuite() {
    if (!g_engine) return;
    // Must come before dlclose, as the function's code lives in the module that dlclose may unmap.
    if (g_engine->missing.empty()) g_engine->DestroyLibrary();
    if (g_engine->handle) dlclose(g_engine->handle);
    delete g_engine;
    g_engine = nullptr;
  }

  void SetUp() override {
    // A skip or a fatal failure in SetUp() keeps the test body from running, so the bodies can use
    // e without a null check.
    if (!g_engine) GTEST_SKIP() << "the PDF engine module wasn't built";
    ASSERT_TRUE(g_engine->missing.empty()) << "not resolved: " << g_engine->missing;
    e = g_engine;
  }

  // Opens bytes that the test keeps alive; null and the error on failure.
  FPDF_DOCUMENT open(const std::string& bytes, const char* password = nullptr) {
    return e->LoadMemDocument64(bytes.data(), bytes.size(), password);
  }

  // Takes one UTF-16 unit per character index, so characters beyond U+FFFF come out right only if
  // the library gives them as surrogate pairs.
  std::string text_of(FPDF_TEXTPAGE text) {
    std::u16string units;
    for (int i = 0; i < e->TextCountChars(text); ++i) units.push_back(char16_t(e->TextGetUnicode(text, i)));
    return utf8(units);
  }

  // Joins surrogate pairs, then writes one to four bytes by size. For D83D DE00: 0x10000 + (0x3D
  // << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. A high surrogate in last place has no
  // partner and is written as three bytes.
  static std::string utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      uint32_t c = s[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  // The reverse of utf8(), for valid UTF-8. The first byte gives the length and its payload bits,
  // and each further byte adds six. For C3 A9: c = 3, n = 2, then (3 << 6) | 0x29 = 0xE9. The
  // inner loop also stops at the end of the string, so a sequence that is cut off doesn't read
  // past it.
  static std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
      unsigned char b = s[i];
      uint32_t c;
      int n;
      if (b < 0x80) c = b, n = 1;
      else if (b < 0xE0) c = b & 0x1F, n = 2;
      else if (b < 0xF0) c = b & 0x0F, n = 3;
      else c = b & 0x07, n = 4;
      for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
      i += n;
      if (c >= 0x10000) {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        // Splits what is above 0x10000 into two halves of ten bits: 0x1F600 leaves 0xF600, which
        // gives D83D and DE00.
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        out += char16_t(c);
      }
    }
    return out;
  }

  // One search hit. index and count are in characters of the text page, the unit TextGetUnicode
  // takes. The rectangles are in page points with y upwards, so top is the larger number.
  struct Match {
    int index, count;
    std::string text;
    std::vector<std::array<double, 4>> rects;  // left, top, right, bottom
  };

  // Walks the hits from the start of the page with no search flags, and copies text and rectangles
  // out before the search is closed. A null search handle, as a needle of blanks gives, becomes an
  // empty list.
  std::vector<Match> find(FPDF_TEXTPAGE text, const std::string& word) {
    std::u16string w = utf16(word);
    std::vector<Match> out;
    FPDF_SCHHANDLE search = e->TextFindStart(text, reinterpret_cast<const FPDF_WCHAR*>(w.c_str()), 0, 0);
    if (!search) return out;
    while (e->TextFindNext(search)) {
      Match m{e->TextGetSchResultIndex(search), e->TextGetSchCount(search), {}, {}};
      std::u16string units;
      for (int i = m.index; i < m.index + m.count; ++i) units.push_back(char16_t(e->TextGetUnicode(text, i)));
      m.text = utf8(units);
      // Has to come before the TextGetRect calls: those take only a rectangle number, which refers
      // to the character range counted last.
      int n = e->TextCountRects(text, m.index, m.count);
      for (int r = 0; r < n; ++r) {
        std::array<double, 4> box{};
        if (e->TextGetRect(text, r, &box[0], &box[1], &box[2], &box[3])) m.rects.push_back(box);
      }
      out.push_back(m);
    }
    e->TextFindClose(search);
    return out;
  }

  // The page rendered at w x h as R, G, B bytes.
  std::vector<unsigned char> render(FPDF_PAGE page, int w, int h, int flags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER) {
    FPDF_BITMAP bitmap = e->BitmapCreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
    // Callers get an empty vector when no bitmap could be made, so they should check the size
    // before comparing.
    if (!bitmap) return {};
    // Opaque white stands for the paper. Without it the pixels the page doesn't paint would keep
    // whatever the new bitmap held.
    e->BitmapFillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
    e->RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, flags);
    auto* px = static_cast<const unsigned char*>(e->BitmapGetBuffer(bitmap));
    int stride = e->BitmapGetStride(bitmap);
    std::vector<unsigned char> rgb;
    // Rows are found by the stride, as it may be larger than w * 4. Three of the four bytes are
    // kept and alpha is dropped; they are R, G, B with the default flags and B, G, R without
    // FPDF_REVERSE_BYTE_ORDER.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), px + y * stride + x * 4, px + y * stride + x * 4 + 3);
    // px points into the bitmap's own buffer, so the copy has to be finished by now.
    e->BitmapDestroy(bitmap);
    return rgb;
  }

  Engine* e = nullptr;
};

// Reads a binary PPM with 8 bits a channel and no comment lines in its header. Any other header,
// or fewer pixel bytes than w * h * 3, gives an empty vector; w and h may have been set even then.
std::vector<unsigned char> read_ppm(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace with >>
  // could swallow pixel bytes that look like blanks.
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return {};
  std::vector<unsigned char> px(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
  return in ? px : std::vector<unsigned char>{};
}

// b must be at least as long as a, and a must not be empty, or the division is 0 / 0. The caller
// compares the sizes first.
double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

// How far the picture is from white, summed over its bytes.
double ink_of(const std::vector<unsigned char>& px) {
  // A white picture sums to 0 and one black pixel adds 3 * 255 = 765. A ratio of two such sums
  // needs a second picture that isn't blank.
  double sum = 0;
  for (unsigned char v : px) sum += 255 - v;
  return sum;
}

// y grows downwards here, so y0 is the upper edge. That is the opposite of the rectangles in
// Match, and the two need converting before they are compared.
struct WordBox {
  std::string text;
  double x0, y0, x1, y1;  // points, origin top-left
};

// The words of one page from `pdftotext -bbox`.
std::vector<WordBox> pdftotext_words(const std::string& pdf, int page, const std::string& out) {
  std::vector<WordBox> words;
  if (!run({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf, out})) return words;
  std::string html = read_file_raw(out);
  size_t pos = 0;
  // A plain text scan, enough for the regular output of the tool. Entities such as &amp; stay
  // undecoded in the word's text.
  while ((pos = html.find("<word ", pos)) != std::string::npos) {
    size_t close = html.find('>', pos), end = html.find("</word>", pos);
    if (close == std::string::npos || end == std::string::npos) break;
    std::string attrs = html.substr(pos, close - pos);
    // Skips the name and the two characters =" after it: for xMin="56.8" the number starts 4 + 2 =
    // 6 characters on, and stod stops at the closing quote. An absent attribute gives NAN.
    auto attr = [&](const char* name) {
      size_t at = attrs.find(std::string(name) + "=\"");
      return at == std::string::npos ? NAN : std::stod(attrs.substr(at + std::strlen(name) + 2));
    };
    words.push_back({html.substr(close + 1, end - close - 1), attr("xMin"), attr("yMin"), attr("xMax"), attr("yMax")});
    pos = end;
  }
  return words;
}

// Drops everything but letters, so "Cell," and "cell" compare equal. The casts matter because the
// character functions are undefined for negative char values, which bytes above 0x7F can be.
std::string lower_letters(const std::string& s) {
  std::string out;
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// dlsym on a handle also looks through the libraries the module depends on, so the first list must
// be absent there too. The second list is checked for presence only, which is why those names have
// no field in Engine.
TEST_F(ModuleTest, ExportsTheEntryPointsButNotMuPdf) {
  for (const char* name : {"fz_new_context_imp", "pdf_open_document", "fz_lookup_base14_font", "ucdn_get_bidi_class"})
    EXPECT_EQ(dlsym(e->handle, name), nullptr) << name;
  for (const char* name : {"FPDFDOC_InitFormFillEnvironment", "FPDFDOC_ExitFormFillEnvironment", "FORM_OnAfterLoadPage",
                           "FORM_OnBeforeClosePage", "FPDF_FFLDraw", "FPDF_CreateNewDocument", "FPDF_SaveAsCopy"})
    EXPECT_NE(dlsym(e->handle, name), nullptr) << name;
}

TEST_F(ModuleTest, PagesMatchPdftoppmAtTheSameSize) {
  if (!have("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) isn't installed";
  TempDir dir;
  std::string pdf = kFixtures + "book.pdf";
  std::string bytes = read_file_raw(pdf);
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  // Prose with a shaded box and a table, the Arabic page, the landscape page.
  for (int index : {0, 2, 3}) {
    float size[2] = {0, 0};
    ASSERT_TRUE(e->GetPageSizeByIndexF(doc, index, size));
    // Keeps the page's proportions and rounds to the nearest pixel: 841.9 / 595.3 * 640 = 905.1
    // gives 905, and the landscape page with 419.6 gives 451.
    int w = 640, h = int(size[1] / size[0] * w + 0.5f);
    FPDF_PAGE page = e->LoadPage(doc, index);
    ASSERT_NE(page, nullptr);
    std::vector<unsigned char> ours = render(page, w, h);
    e->ClosePage(page);

    std::string base = dir.file("p" + std::to_string(index));
    std::string n = std::to_string(index + 1);
    // The two scale options force the exact size of our own picture, so the bytes can be compared
    // one to one. Page numbers start at 1 here, and -singlefile makes the name base.ppm without a
    // page number.
    ASSERT_TRUE(run({"pdftoppm", "-f", n, "-l", n, "-r", "150", "-scale-to-x", std::to_string(w), "-scale-to-y",
                     std::to_string(h), "-singlefile", pdf, base}));
    int pw = 0, ph = 0;
    std::vector<unsigned char> theirs = read_ppm(base + ".ppm", pw, ph);
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    ASSERT_EQ(ours.size(), theirs.size());
    double diff = mean_difference(ours, theirs);
    double ink = ink_of(ours) / ink_of(theirs);
    std::printf("page %d at %dx%d: mean difference %.2f of 255 (%.2f%%), ink %.3f of poppler's\n", index + 1, w, h,
                diff, diff / 2.55, ink);
    // The limit is 7.65 of 255, averaged over every channel byte; it leaves room for different
    // smoothing of edges.
    EXPECT_LT(diff, 0.03 * 255) << "page " << index + 1;
    // As much is drawn as poppler draws (a white page would pass the first test).
    EXPECT_NEAR(ink, 1.0, 0.1) << "page " << index + 1;
  }
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, ByteOrderFollowsTheFlagAndDrawingStaysInItsArea) {
  std::string bytes = read_file_raw(kFixtures + "book.pdf");
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = e->LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  std::vector<unsigned char> rgba = render(page, 200, 283);
  std::vector<unsigned char> bgra = render(page, 200, 283, FPDF_ANNOT);
  ASSERT_EQ(rgba.size(), bgra.size());
  // The vectors hold three bytes a pixel, so exchanging the first and third of each group must
  // turn one order into the other exactly.
  for (size_t i = 0; i < bgra.size(); i += 3) std::swap(bgra[i], bgra[i + 2]);
  EXPECT_EQ(rgba, bgra);

  // The page placed at (50, 20) in 100 x 141 leaves the rest of the bitmap as filled.
  FPDF_BITMAP bitmap = e->BitmapCreateEx(300, 300, FPDFBitmap_BGRA, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  e->BitmapFillRect(bitmap, 0, 0, 300, 300, 0xFF102030);
  e->RenderPageBitmap(bitmap, page, 50, 20, 100, 141, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  auto* px = static_cast<const unsigned char*>(e->BitmapGetBuffer(bitmap));
  int stride = e->BitmapGetStride(bitmap);
  // The fill is stored B, G, R, A; the page draws only over its own area.
  int inside = 0, outside = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const unsigned char* p = px + y * stride + x * 4;
      bool filled = p[0] == 0x30 && p[1] == 0x20 && p[2] == 0x10 && p[3] == 0xFF;
      // Right and lower edges are exclusive: x runs from 50 to 149 and y from 20 to 160, which is
      // 100 x 141 pixels.
      bool in = x >= 50 && x < 150 && y >= 20 && y < 161;
      if (!filled) ++(in ? inside : outside);
    }
  // The area has 14,100 pixels; more than 200 changed ones show that the page was drawn at all,
  // without which the check for the outside would prove nothing.
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
  e->BitmapDestroy(bitmap);
  e->ClosePage(page);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, BitmapsTakeOnlyUsableSizes) {
  // 16 pixels * 4 bytes * 8 rows. The vector keeps owning this memory, and the bitmap has to draw
  // straight into it, as the reads of own below rely on.
  std::vector<unsigned char> own(16 * 4 * 8, 0);
  FPDF_BITMAP outside = e->BitmapCreateEx(16, 8, FPDFBitmap_BGRA, own.data(), 16 * 4);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(e->BitmapGetBuffer(outside), own.data());
  EXPECT_EQ(e->BitmapGetStride(outside), 64);
  EXPECT_TRUE(e->BitmapFillRect(outside, -5, 6, 8, 10, 0x80FF0000));  // clipped to 3 x 2 at (0, 6)
  // Pixel (2, 6) is the last filled one in its row. Red is 0xFF and alpha 0x80, the colour as
  // given: the fill replaces the pixel and doesn't blend it. Pixel (3, 6) to the right and pixel
  // (0, 5) above must stay 0.
  EXPECT_EQ(own[6 * 64 + 2 * 4 + 2], 0xFF);
  EXPECT_EQ(own[6 * 64 + 2 * 4 + 3], 0x80);
  EXPECT_EQ(own[6 * 64 + 3 * 4 + 2], 0);
  EXPECT_EQ(own[5 * 64 + 2], 0);
  e->BitmapDestroy(outside);
  struct Case {
    int w, h, format, stride;
  };
  // Zero width, negative height, a format that isn't accepted, a stride one byte short of 10 * 4 =
  // 40, and a size whose single row would already take 2^32 bytes, more than a 32-bit number
  // holds.
  for (Case c : {Case{0, 10, 4, 0}, Case{10, -1, 4, 0}, Case{10, 10, 2, 0}, Case{10, 10, 4, 39},
                 Case{1 << 30, 1 << 30, 4, 0}}) {
    FPDF_BITMAP b = e->BitmapCreateEx(c.w, c.h, c.format, nullptr, c.stride);
    EXPECT_EQ(b, nullptr) << c.w << "x" << c.h << " format " << c.format << " stride " << c.stride;
    // b is expected to be null here, so this also calls the destroy function with null.
    e->BitmapDestroy(b);
  }
}

TEST_F(ModuleTest, SearchRectanglesCoverPdftotextWordBoxes) {
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) isn't installed";
  TempDir dir;
  std::string pdf = kFixtures + "book.pdf";
  std::string bytes = read_file_raw(pdf);
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  double worst_cover = 0, worst_excess = 0;
  int covered = 0;
  for (int index : {0, 1}) {
    float size[2];
    ASSERT_TRUE(e->GetPageSizeByIndexF(doc, index, size));
    std::vector<WordBox> words = pdftotext_words(pdf, index + 1, dir.file("words.html"));
    ASSERT_FALSE(words.empty());
    FPDF_PAGE page = e->LoadPage(doc, index);
    ASSERT_NE(page, nullptr);
    FPDF_TEXTPAGE text = e->TextLoadPage(page);
    ASSERT_NE(text, nullptr);
    for (const char* word : {"mitochondria", "cell", "Organelles", "energy"}) {
      std::vector<WordBox> expected;
      // Compares letters only, so a word with punctuation attached is counted here, though its box
      // is left out of the comparison further down.
      for (const WordBox& b : words)
        if (lower_letters(b.text) == lower_letters(word)) expected.push_back(b);
      std::vector<Match> found = find(text, word);
      std::vector<std::array<double, 4>> rects;
      for (const Match& m : found) {
        EXPECT_EQ(lower_letters(m.text), lower_letters(word));
        EXPECT_EQ(m.rects.size(), 1u) << word;
        rects.insert(rects.end(), m.rects.begin(), m.rects.end());
      }
      // Every word pdftotext sees alone (its boxes take in the punctuation
      // after a word) lies inside one rectangle of ours, within a tenth of
      // its height: the two take a font's ascent and descent a little apart.
      for (const WordBox& b : expected) {
        std::string plain = b.text;
        std::transform(plain.begin(), plain.end(), plain.begin(), [](unsigned char c) { return std::tolower(c); });
        // plain still has its punctuation: "cell," differs from "cell" and is skipped, as its box
        // is wider than the match.
        if (plain != lower_letters(word)) continue;
        // A tenth of the word's height but at least one point: 14 points high allows 1.4, 8 points
        // high allows 1.
        double tolerance = std::max(1.0, 0.1 * (b.y1 - b.y0));
        double best = 1e9, excess = 0;
        for (const auto& r : rects) {
          double top = size[1] - r[1], bottom = size[1] - r[3];  // to y downwards
          // The furthest any side of the word's box sticks out of the rectangle; 0 means it lies
          // fully inside. The smallest value picks the rectangle that belongs to this word among
          // all hits on the page, and excess is then taken from that same one. Without any
          // rectangle best stays 1e9 and the check fails.
          double miss = std::max({r[0] - b.x0, b.x1 - r[2], top - b.y0, b.y1 - bottom, 0.0});
          if (miss < best) {
            best = miss;
            excess = std::max({b.x0 - r[0], r[2] - b.x1, b.y0 - top, bottom - b.y1, 0.0});
          }
        }
        worst_cover = std::max(worst_cover, best);
        worst_excess = std::max(worst_excess, excess);
        ++covered;
        EXPECT_LE(best, tolerance) << word << " at " << b.x0 << "," << b.y0 << " on page " << index + 1;
        // And no rectangle reaches much beyond the word.
        EXPECT_LE(excess, 3 * tolerance) << word << " at " << b.x0 << "," << b.y0 << " on page " << index + 1;
      }
      // Parts of longer words ("cells") are matches too, so there are at least as many.
      EXPECT_GE(found.size(), expected.size()) << word;
      if (std::string(word) == "mitochondria") {
        // Exact counts for one word, since the lower bound above would also accept repeated or
        // false hits.
        EXPECT_EQ(found.size(), index == 0 ? 3u : 1u);
      }
    }
    e->TextClosePage(text);
    e->ClosePage(page);
  }
  // Guards against a run in which the box comparison was skipped for nearly all words and so
  // passed without testing much.
  EXPECT_GE(covered, 10);
  std::printf("search rectangles of %d words: pdftotext's boxes stick out by at most %.2f pt; ours reach at most %.2f pt"
              " further\n", covered, worst_cover, worst_excess);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, SearchSpansLinesAndFoldsCase) {
  std::string bytes = read_file_raw(kFixtures + "book.pdf");
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = e->LoadPage(doc, 0);
  FPDF_TEXTPAGE text = e->TextLoadPage(page);
  ASSERT_NE(text, nullptr);
  // "... has many" ends a line and "mitochondria." starts the next.
  std::vector<Match> across = find(text, "MANY   mitochondria");
  // The needle differs in case and has three blanks where the page has a line end, so one hit
  // shows both that case is ignored and that a run of blanks matches a line break. It has one
  // rectangle per line.
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0].rects.size(), 2u);
  EXPECT_NE(across[0].text.find("\r\n"), std::string::npos);
  EXPECT_GT(across[0].rects[0][1], across[0].rects[1][1]);  // the first line is higher up
  for (const auto& r : across[0].rects) EXPECT_GT(r[1], r[3]);
  EXPECT_TRUE(find(text, "mitochondrion").empty());
  // A needle of blanks gives no search handle, so there is nothing to close.
  EXPECT_EQ(e->TextFindStart(text, reinterpret_cast<const FPDF_WCHAR*>(u"  "), 0, 0), nullptr);
  EXPECT_EQ(find(text, "Every living thing").size(), 1u);
  e->TextClosePage(text);
  e->ClosePage(page);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, TextComesInReadingOrderWithBoxlessLineEnds) {
  std::string bytes = read_file_raw(kFixtures + "book.pdf");
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  float size[2];
  ASSERT_TRUE(e->GetPageSizeByIndexF(doc, 0, size));
  FPDF_PAGE page = e->LoadPage(doc, 0);
  FPDF_TEXTPAGE text = e->TextLoadPage(page);
  ASSERT_NE(text, nullptr);
  std::string all = text_of(text);
  // rfind with position 0 can match only at the start, so this tests how the text begins.
  EXPECT_EQ(all.rfind("Cell Biology\r\nCells\r\nEvery living thing is made of cells.", 0), 0u) << all.substr(0, 80);
  int line_ends = 0;
  for (int i = 0; i < e->TextCountChars(text); ++i) {
    double l, r, b, t;
    unsigned int c = e->TextGetUnicode(text, i);
    bool boxed = e->TextGetCharBox(text, i, &l, &r, &b, &t);
    // Line ends take up character indexes like letters do, but they have no place on the page.
    // Code that goes over boxes must expect the call to fail for them.
    if (c == 13 || c == 10) {
      ++line_ends;
      EXPECT_FALSE(boxed) << i;
      continue;
    }
    ASSERT_TRUE(boxed) << i;
    // A character may have no width, but it must have a height.
    EXPECT_LE(l, r);
    EXPECT_LT(b, t);
    EXPECT_GE(l, 0);
    EXPECT_LE(r, size[0]);
    EXPECT_GE(b, 0);
    EXPECT_LE(t, size[1]);
  }
  EXPECT_GT(line_ends, 20);
  // The title is at the top of the page: its box is near the page's height.
  double l, r, b, t;
  ASSERT_TRUE(e->TextGetCharBox(text, 0, &l, &r, &b, &t));
  // y counts from the bottom of the page, so the top is near size[1]: on a page 841.9 high the box
  // must start above 741.9.
  EXPECT_GT(b, size[1] - 100);
  EXPECT_LT(l, 80);
  // Indexes just outside both ends give 0, false or no rectangles rather than an error code.
  EXPECT_EQ(e->TextGetUnicode(text, -1), 0u);
  EXPECT_EQ(e->TextGetUnicode(text, e->TextCountChars(text)), 0u);
  EXPECT_FALSE(e->TextGetCharBox(text, e->TextCountChars(text), &l, &r, &b, &t));
  EXPECT_EQ(e->TextCountRects(text, -1, 3), 0);
  e->TextClosePage(text);
  e->ClosePage(page);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, ArabicPageGivesArabicTextInReadingOrder) {
  std::string bytes = read_file_raw(kFixtures + "book.pdf");
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = e->LoadPage(doc, 2);
  FPDF_TEXTPAGE text = e->TextLoadPage(page);
  ASSERT_NE(text, nullptr);
  std::string all = text_of(text);
  int arabic = 0;
  for (int i = 0; i < e->TextCountChars(text); ++i) {
    unsigned int c = e->TextGetUnicode(text, i);
    // The basic Arabic block. The joined letter shapes that fonts use have code points outside it,
    // so text given as such shapes wouldn't be counted.
    if (c >= 0x0600 && c <= 0x06FF) ++arabic;
  }
  EXPECT_GT(arabic, 60);
  // The expected string is in the order it is read, first letter first, though it is drawn from
  // right to left.
  EXPECT_NE(all.find("الخلية هي الوحدة الأساسية للحياة"), std::string::npos) << all;
  EXPECT_NE(all.find("الميتوكوندريا"), std::string::npos) << all;
  std::vector<Match> found = find(text, "الطاقة");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "الطاقة");
  ASSERT_EQ(found[0].rects.size(), 1u);
  EXPECT_GT(found[0].rects[0][2] - found[0].rects[0][0], 15);
  e->TextClosePage(text);
  e->ClosePage(page);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, PasswordsAndProtection) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf isn't installed";
  TempDir dir;
  std::string locked_aes;
  // AES-256, and the RC4 of older PDFs.
  for (const char* bits : {"256", "128"}) {
    std::string locked = dir.file(std::string("locked") + bits + ".pdf");
    ASSERT_TRUE(run({"qpdf", "--allow-weak-crypto", "--encrypt", "user-pw", "owner-pw", bits, "--",
                     kFixtures + "book.pdf", locked}));
    std::string bytes = read_file_raw(locked);
    // Keeps the first file of the loop, the 256-bit one, for the edits at the end; the order of
    // the two values matters for that.
    if (locked_aes.empty()) locked_aes = bytes;
    // The cast gives the list one element type, as a bare nullptr next to string literals wouldn't
    // compile. No password, an empty one, a wrong one and one in the wrong case must all report
    // the same error, so a caller knows to ask.
    for (const char* password : {static_cast<const char*>(nullptr), "", "wrong", "USER-PW"}) {
      EXPECT_EQ(open(bytes, password), nullptr) << bits << " " << (password ? password : "null");
      EXPECT_EQ(e->GetLastError(), FPDF_ERR_PASSWORD) << bits << " " << (password ? password : "null");
    }
    for (const char* password : {"user-pw", "owner-pw"}) {
      FPDF_DOCUMENT doc = open(bytes, password);
      ASSERT_NE(doc, nullptr) << bits << " " << password;
      EXPECT_EQ(e->GetPageCount(doc), 4);
      FPDF_PAGE page = e->LoadPage(doc, 0);
      FPDF_TEXTPAGE text = e->TextLoadPage(page);
      EXPECT_EQ(find(text, "mitochondria").size(), 3u);
      e->TextClosePage(text);
      e->ClosePage(page);
      e->CloseDocument(doc);
    }
  }

  // Only an owner password: opens without asking.
  std::string owner_only = dir.file("owner.pdf");
  ASSERT_TRUE(run({"qpdf", "--encrypt", "", "owner-pw", "256", "--", kFixtures + "book.pdf", owner_only}));
  std::string owner_bytes = read_file_raw(owner_only);
  FPDF_DOCUMENT doc = open(owner_bytes);
  EXPECT_NE(doc, nullptr);
  e->CloseDocument(doc);

  // A security handler other than the standard one, and an unknown version of it.
  struct Case {
    const char* from;
    const char* to;
  };
  // Both replacements are as long as the text they replace, so the byte offsets in the file's
  // cross-reference data still hold. The password is the right one, so the refusal has to come
  // from the changed entry.
  for (Case c : {Case{"/Filter /Standard", "/Filter /Custom_X"}, Case{"/V 5", "/V 9"}}) {
    size_t at = locked_aes.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    std::string other = locked_aes;
    other.replace(at, std::strlen(c.from), c.to);
    EXPECT_EQ(open(other, "user-pw"), nullptr) << c.to;
    EXPECT_EQ(e->GetLastError(), FPDF_ERR_SECURITY) << c.to;
  }
}

TEST_F(ModuleTest, DamagedFilesAndOtherFilesAreNotPdfs) {
  std::string pdf = read_file_raw(kFixtures + "book.pdf");
  std::string noise;
  uint32_t x = 12345;
  // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same bytes on every run, so a
  // failure can be repeated.
  for (int i = 0; i < 20000; ++i) noise += char((x = x * 1103515245u + 12345u) >> 24);
  std::map<std::string, std::string> cases = {
      {"truncated to a third", pdf.substr(0, pdf.size() / 3)},
      {"header then noise", "%PDF-1.7\n" + noise},
      {"noise", noise},
      {"text file", read_file_raw(kFixtures + "make-fixtures.sh")},
      {"empty", ""},
      {"header only", "%PDF-1.4\n%%EOF\n"},
  };
  for (const auto& [name, bytes] : cases) {
    FPDF_DOCUMENT doc = open(bytes);
    EXPECT_EQ(doc, nullptr) << name;
    EXPECT_EQ(e->GetLastError(), FPDF_ERR_FORMAT) << name;
    // doc is expected to be null, so closing a null document is exercised here as well.
    e->CloseDocument(doc);
  }
  EXPECT_EQ(e->LoadMemDocument64(nullptr, 10, nullptr), nullptr);
  EXPECT_EQ(e->GetLastError(), FPDF_ERR_FORMAT);
  // A good open clears the last error.
  FPDF_DOCUMENT doc = open(pdf);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(e->GetLastError(), FPDF_ERR_SUCCESS);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, PageCountAndSizes) {
  std::string book = read_file_raw(kFixtures + "book.pdf");
  FPDF_DOCUMENT doc = open(book);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(e->GetPageCount(doc), 4);
  // Width and height in points; the last page is the landscape one.
  const float expected[4][2] = {{595.3f, 841.9f}, {595.3f, 841.9f}, {595.3f, 841.9f}, {595.3f, 419.6f}};
  for (int i = 0; i < 4; ++i) {
    float size[2] = {0, 0};
    ASSERT_TRUE(e->GetPageSizeByIndexF(doc, i, size));
    EXPECT_NEAR(size[0], expected[i][0], 0.1) << i;
    EXPECT_NEAR(size[1], expected[i][1], 0.1) << i;
  }
  // The -1 values show whether a failed call leaves the output alone. Index 4 is the first one
  // past the end, as indexes start at 0.
  float size[2] = {-1, -1};
  EXPECT_FALSE(e->GetPageSizeByIndexF(doc, 4, size));
  EXPECT_FALSE(e->GetPageSizeByIndexF(doc, -1, size));
  EXPECT_EQ(size[0], -1);
  EXPECT_EQ(e->LoadPage(doc, 4), nullptr);
  e->CloseDocument(doc);

  std::string long_book = read_file_raw(kFixtures + "long.pdf");
  doc = open(long_book);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(e->GetPageCount(doc), 300);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(e->GetPageSizeByIndexF(doc, i, size)) << i;
    EXPECT_NEAR(size[0], 595.3, 0.1) << i;
    EXPECT_NEAR(size[1], 841.9, 0.1) << i;
  }
  FPDF_PAGE last = e->LoadPage(doc, 299);
  ASSERT_NE(last, nullptr);
  FPDF_TEXTPAGE text = e->TextLoadPage(last);
  EXPECT_NE(text_of(text).find("This is page 300 of the long book."), std::string::npos);
  e->TextClosePage(text);
  e->ClosePage(last);
  e->CloseDocument(doc);
}

TEST_F(ModuleTest, RotatedPagesAreMeasuredAndReadAsShown) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf isn't installed";
  TempDir dir;
  std::string turned = dir.file("turned.pdf");
  // The 1 after the colon is the page number, counted from 1, so only index 0 is turned.
  ASSERT_TRUE(run({"qpdf", kFixtures + "book.pdf", "--rotate=+90:1", "--", turned}));
  std::string bytes = read_file_raw(turned);
  FPDF_DOCUMENT doc = open(bytes);
  ASSERT_NE(doc, nullptr);
  float size[2];
  ASSERT_TRUE(e->GetPageSizeByIndexF(doc, 0, size));
  // The sizes are swapped against the upright page: the library has to report the page as it is
  // shown, with the rotation applied.
  EXPECT_NEAR(size[0], 841.9, 0.1);
  EXPECT_NEAR(size[1], 595.3, 0.1);
  FPDF_PAGE page = e->LoadPage(doc, 0);
  FPDF_TEXTPAGE text = e->TextLoadPage(page);
  ASSERT_NE(text, nullptr);
  // Turned clockwise, the title runs down the right-hand side.
  double l, r, b, t;
  ASSERT_TRUE(e->TextGetCharBox(text, 0, &l, &r, &b, &t));
  // The title was at the top left, so a quarter turn clockwise takes it to the top right: left
  // edge beyond 741.9 of 841.9, lower edge above 445.3 of 595.3.
  EXPECT_GT(l, size[0] - 100);
  EXPECT_GT(b, size[1] - 150);
  std::vector<unsigned char> px = render(page, 400, int(400 * size[1] / size[0] + 0.5f));
  EXPECT_FALSE(px.empty());
  e->TextClosePage(text);
  e->ClosePage(page);
  e->CloseDocument(doc);
}

}  // namespace
