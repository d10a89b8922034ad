// A stand-in PDF engine module for the adapter's tests. Its "PDF" is a small
// text format, one directive a line:
//   %FAKEPDF                  first line; anything else fails with error 3
//   error N                   every open fails with error N
//   password P                opening needs the password P (error 4 otherwise)
//   pagecount N               the page count reported, whatever the pages
//   page W H [nosize] [noload] [notext]
//                             a new page; nosize: its size can't be read,
//                             noload: it won't load, notext: no text page
//   text X Y CW CH STRING     characters of STRING (the rest of the line) on
//                             the current page, CW wide each from X, boxes
//                             from Y (bottom) to Y + CH, in points
//   gap CODE                  a character without a box
// Built with VD_FAKE_LEAVE_OUT_UNICODE or VD_FAKE_LEAVE_OUT_FFLDRAW it lacks
// that entry point; with VD_FAKE_TOOLS it also exports the PDF tools' names
// (stubs), less FPDF_DeviceToPage with VD_FAKE_LEAVE_OUT_DEVICE_TO_PAGE.
//
// Counters and the render switch for the tests: vdfake_counter(name),
// vdfake_block(on) holds every render until released, vdfake_render_log(i)
// gives the page index of the i-th render (-1 past the end).
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/fpdf.h"

// C linkage keeps the names unmangled and default visibility exports them, so they can be looked
// up by name in the loaded module.
#define VD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Without a box the four edges stay 0 and mean nothing, so readers check box first. Edges are in
// points, with bottom below top.
struct FakeChar {
  unsigned int code = 0;
  bool box = false;
  double left = 0, bottom = 0, right = 0, top = 0;
};

// Each flag makes one call fail for this page: nosize FPDF_GetPageSizeByIndexF, noload
// FPDF_LoadPage, notext FPDFText_LoadPage.
struct FakePage {
  float width = 0, height = 0;
  bool nosize = false, noload = false, notext = false;
  std::vector<FakeChar> chars;
};

struct FakeDoc {
  std::vector<FakePage> pages;
  int count_override = 0;
  // A separate flag, so that a reported count of 0 or less can be told from no override.
  bool has_count_override = false;
};

std::mutex g_lock;  // counters, render log, block switch
std::condition_variable g_cv;
// Some entries are balances: "documents", "pages", "bitmaps", "textpages", "searches", "forms" and
// "form_pages" rise on opening and fall on closing, so 0 means nothing is left open. The others
// just add up events.
std::map<std::string, int> g_counters;
std::vector<int> g_render_log;
bool g_block = false;
// Set when an open fails. A later open that succeeds leaves the old value, so it tells something
// only right after a failure.
unsigned long g_last_error = 0;

// Takes g_lock itself, and the mutex isn't recursive: code that already holds the lock must change
// g_counters directly, as FPDF_RenderPageBitmap does.
void count(const char* name, int delta = 1) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_counters[name] += delta;
}

// Expects valid UTF-8. The lead byte gives the length and the top bits, and each further byte adds
// six: C3 B6 gives 3, then 3 * 64 + 0x36 = 0xF6. A sequence cut off by the end of the string
// yields a code from the bytes there are.
std::vector<unsigned int> decode_utf8(const std::string& s) {
  std::vector<unsigned int> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned int cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Fills doc, password and error from the text. The caller passes error as 0, since the final
// result depends on it. Unknown words are skipped, and so are text and gap lines before the first
// page.
bool parse(const std::string& text, FakeDoc& doc, std::string& password, unsigned long& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "%FAKEPDF") {
    error = FPDF_ERR_FORMAT;
    return false;
  }
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "error") {
      // Reading goes on after this line; the return at the end turns a number other than 0 into a
      // failure.
      words >> error;
    } else if (what == "password") {
      words >> password;
    } else if (what == "pagecount") {
      words >> doc.count_override;
      doc.has_count_override = true;
    } else if (what == "page") {
      FakePage page;
      words >> page.width >> page.height;
      std::string flag;
      // Flags may come in any order, and words that aren't flags are ignored.
      while (words >> flag) {
        page.nosize |= flag == "nosize";
        page.noload |= flag == "noload";
        page.notext |= flag == "notext";
      }
      doc.pages.push_back(page);
    } else if (what == "text" && !doc.pages.empty()) {
      double x = 0, y = 0, cw = 0, ch = 0;
      words >> x >> y >> cw >> ch;
      // Takes exactly one blank. Further blanks belong to the string and become characters with
      // boxes.
      words.get();  // the blank before the string
      std::string rest;
      std::getline(words, rest);
      // "text 10 20 5 8 AB" gives A the box 10 to 15 and B 15 to 20, both from 20 up to 28.
      for (unsigned int code : decode_utf8(rest)) {
        doc.pages.back().chars.push_back(FakeChar{code, true, x, y, x + cw, y + ch});
        x += cw;
      }
    } else if (what == "gap" && !doc.pages.empty()) {
      unsigned int code = 0;
      words >> code;
      // A gap takes an index among the page's characters but has no place on the page.
      doc.pages.back().chars.push_back(FakeChar{code, false});
    }
  }
  return error == 0;
}

}  // namespace

struct vdpdf_document_ {
  FakeDoc doc;
};
// Points into the document's page list, which doesn't change after loading, so the document must
// stay open as long as its pages are in use.
struct vdpdf_page_ {
  const FakePage* page;
  int index;
};
struct vdpdf_bitmap_ {
  int width, height, stride;
  std::vector<unsigned char> bytes;
};
// The page data belongs to the document. rects is rebuilt by each FPDFText_CountRects and read by
// FPDFText_GetRect.
struct vdpdf_textpage_ {
  const FakePage* page;
  std::vector<FakeChar> rects;  // of the last FPDFText_CountRects
};
// next is where the following search step starts and index is the last match, -1 before the first.
// The text page must outlive the search.
struct vdpdf_schhandle_ {
  const vdpdf_textpage_* text;
  std::u16string word;
  int next = 0;
  int index = -1;
};
struct vdpdf_form_ {
  int unused;
};

// ---- the controls
VD_EXPORT int vdfake_counter(const char* name) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Looked up with find, so that asking for a name that was never counted gives 0 without adding
  // an entry.
  auto it = g_counters.find(name);
  return it == g_counters.end() ? 0 : it->second;
}

// Renders wait in FPDF_RenderPageBitmap for g_block to turn false. The notify wakes them all, and
// they check the switch again, so blocking twice lets none through.
VD_EXPORT void vdfake_block(int on) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_block = on != 0;
  g_cv.notify_all();
}

VD_EXPORT int vdfake_render_log(int i) {
  std::lock_guard<std::mutex> lock(g_lock);
  return i >= 0 && static_cast<size_t>(i) < g_render_log.size() ? g_render_log[static_cast<size_t>(i)] : -1;
}

// ---- library and documents
VD_EXPORT void FPDF_InitLibrary() {
  // Each start of the library begins with fresh counters and an empty render log. "init" is set
  // after the clearing, so it reads 1 however often the library was started. The block switch
  // stays as it was.
  std::lock_guard<std::mutex> lock(g_lock);
  g_counters.clear();
  g_render_log.clear();
  g_counters["init"] = 1;
}

VD_EXPORT void FPDF_DestroyLibrary() {
  count("destroy");
  // Every document closed first.
  if (vdfake_counter("documents") != 0) count("destroy_with_documents");
}

// The bytes are copied and parsed here, so the caller's buffer isn't used after the return. A null
// password is counted, then treated as none given.
VD_EXPORT FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data, size_t size, const char* password) {
  if (!password) count("null_password");
  FakeDoc doc;
  std::string wanted;
  unsigned long error = 0;
  // Checked before the password, so a document with both an error line and a password line reports
  // the error.
  if (!parse(std::string(static_cast<const char*>(data), size), doc, wanted, error)) {
    g_last_error = error;
    return nullptr;
  }
  // A document without a password opens with any password or none.
  if (!wanted.empty() && (!password || wanted != password)) {
    g_last_error = FPDF_ERR_PASSWORD;
    return nullptr;
  }
  count("documents");
  return new vdpdf_document_{doc};
}

VD_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT doc) {
  count("documents", -1);
  delete doc;
}

VD_EXPORT unsigned long FPDF_GetLastError() { return g_last_error; }

// The override may exceed the real pages. With "pagecount 5" and two pages, indexes 2 to 4 are
// promised, yet reading their size or loading them fails.
VD_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT doc) {
  return doc->doc.has_count_override ? doc->doc.count_override : static_cast<int>(doc->doc.pages.size());
}

// Writes width, then height. On failure it returns 0 and leaves size2 untouched.
VD_EXPORT FPDF_BOOL FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT doc, int index, float* size2) {
  if (index < 0 || static_cast<size_t>(index) >= doc->doc.pages.size()) return 0;
  const FakePage& page = doc->doc.pages[static_cast<size_t>(index)];
  if (page.nosize) return 0;
  size2[0] = page.width;
  size2[1] = page.height;
  return 1;
}

VD_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT doc, int index) {
  if (index < 0 || static_cast<size_t>(index) >= doc->doc.pages.size()) return nullptr;
  const FakePage& page = doc->doc.pages[static_cast<size_t>(index)];
  if (page.noload) return nullptr;
  // Counted on success alone: a page that didn't load has no handle to close.
  count("pages");
  return new vdpdf_page_{&page, index};
}

VD_EXPORT void FPDF_ClosePage(FPDF_PAGE page) {
  count("pages", -1);
  delete page;
}

// ---- bitmaps: rows padded past their pixels, the padding filled with 0xAB
VD_EXPORT FPDF_BITMAP FPDFBitmap_CreateEx(int w, int h, int format, void* first_scan, int stride) {
#ifdef VD_FAKE_TOOLS
  // The edit operations draw their page pictures without alpha.
  if (format == FPDFBitmap_BGRx) format = FPDFBitmap_BGRA;
#endif
  // Accepts just what this module can draw on: a positive size, four bytes a pixel, and memory and
  // stride chosen here.
  if (w <= 0 || h <= 0 || format != FPDFBitmap_BGRA || first_scan || stride != 0) return nullptr;
  count("bitmaps");
  // A width of 10 gives a stride of 56, not 40, so code that takes rows to be w * 4 bytes apart
  // reads wrong pixels.
  auto* bitmap = new vdpdf_bitmap_{w, h, w * 4 + 16, {}};
  // The pixels start as 0xAB too, so a missing background fill shows up as well.
  bitmap->bytes.assign(static_cast<size_t>(bitmap->stride) * h, 0xAB);
  return bitmap;
}

VD_EXPORT FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP b, int x, int y, int w, int h, unsigned long color) {
  for (int row = y; row < y + h && row < b->height; ++row) {
    for (int col = x; col < x + w && col < b->width; ++col) {
      unsigned char* p = &b->bytes[static_cast<size_t>(row) * b->stride + static_cast<size_t>(col) * 4];
      // The color comes as 0xAARRGGBB and is stored red first: 0xFF102030 becomes the bytes 10 20
      // 30 FF. The padding after the row's pixels is left alone.
      p[0] = static_cast<unsigned char>(color >> 16);
      p[1] = static_cast<unsigned char>(color >> 8);
      p[2] = static_cast<unsigned char>(color);
      p[3] = static_cast<unsigned char>(color >> 24);
    }
  }
  return 1;
}

VD_EXPORT void FPDFBitmap_Destroy(FPDF_BITMAP b) {
  count("bitmaps", -1);
  delete b;
}

VD_EXPORT void* FPDFBitmap_GetBuffer(FPDF_BITMAP b) { return b->bytes.data(); }

VD_EXPORT int FPDFBitmap_GetStride(FPDF_BITMAP b) { return b->stride; }

// The first pixel of every row: R = page index, G = row, B = flags.
VD_EXPORT void FPDF_RenderPageBitmap(FPDF_BITMAP b, FPDF_PAGE page, int x, int y, int w, int h, int rotate,
                                     int flags) {
  {
    std::unique_lock<std::mutex> lock(g_lock);
    // Counted before the wait, so a test can see that a render has begun while it is still held.
    ++g_counters["renders_started"];
    // Waiting gives up the lock, which lets vdfake_counter and vdfake_block run meanwhile.
    g_cv.wait(lock, [] { return !g_block; });
    // Logged after the wait, so the log lists renders in the order they were let through.
    g_render_log.push_back(page->index);
    if (x != 0 || y != 0 || w != b->width || h != b->height || rotate != 0) ++g_counters["bad_render_args"];
  }
  for (int row = 0; row < b->height; ++row) {
    unsigned char* p = &b->bytes[static_cast<size_t>(row) * b->stride];
    p[0] = static_cast<unsigned char>(page->index);
    // Cut to one byte: row 300 is stored as 44.
    p[1] = static_cast<unsigned char>(row);
    p[2] = static_cast<unsigned char>(flags);
    p[3] = 0xFF;
  }
}

// ---- text
VD_EXPORT FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page) {
  if (page->page->notext) return nullptr;
  count("textpages");
  return new vdpdf_textpage_{page->page, {}};
}

VD_EXPORT void FPDFText_ClosePage(FPDF_TEXTPAGE text) {
  count("textpages", -1);
  delete text;
}

// Gaps are included, so the count covers the same indexes that the character calls accept.
VD_EXPORT int FPDFText_CountChars(FPDF_TEXTPAGE text) { return static_cast<int>(text->page->chars.size()); }

#ifndef VD_FAKE_LEAVE_OUT_UNICODE
VD_EXPORT unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE text, int index) {
  if (index < 0 || static_cast<size_t>(index) >= text->page->chars.size()) return 0;
  return text->page->chars[static_cast<size_t>(index)].code;
}
#endif

// For a gap or an index out of range it returns 0 and writes none of the four edges.
VD_EXPORT FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE text, int index, double* left, double* right, double* bottom,
                                        double* top) {
  if (index < 0 || static_cast<size_t>(index) >= text->page->chars.size()) return 0;
  const FakeChar& c = text->page->chars[static_cast<size_t>(index)];
  if (!c.box) return 0;
  *left = c.left;
  *right = c.right;
  *bottom = c.bottom;
  *top = c.top;
  return 1;
}

// Matches ignore ASCII case and don't overlap.
VD_EXPORT FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE text, const FPDF_WCHAR* word, unsigned long flags,
                                            int start) {
  // Arguments other than 0 are counted but not followed: the search still starts at the first
  // character.
  if (flags != 0 || start != 0) count("bad_find_args");
  std::u16string w;
  while (*word) w += static_cast<char16_t>(*word++);
  // No handle for an empty word, so there is nothing to close and nothing is counted.
  if (w.empty()) return nullptr;
  count("searches");
  return new vdpdf_schhandle_{text, w, 0, -1};
}

// Each call goes on from the end of the last match. For "aa" in "aaaa" it finds 0, then 2, then
// returns 0 and keeps the last index.
VD_EXPORT FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE s) {
  const auto lower = [](unsigned int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const auto& chars = s->text->page->chars;
  // Written as a sum because the sizes are unsigned: chars.size() - word.size() would wrap round
  // for a word longer than the page's text.
  for (size_t i = static_cast<size_t>(s->next); i + s->word.size() <= chars.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < s->word.size() && same; ++k) same = lower(chars[i + k].code) == lower(s->word[k]);
    if (same) {
      s->index = static_cast<int>(i);
      s->next = static_cast<int>(i + s->word.size());
      count("find_next_found");
      return 1;
    }
  }
  return 0;
}

VD_EXPORT void FPDFText_FindClose(FPDF_SCHHANDLE s) {
  count("searches", -1);
  delete s;
}

VD_EXPORT int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE s) { return s->index; }

// One unit of the word matches one character, so a match is always as long as the word.
VD_EXPORT int FPDFText_GetSchCount(FPDF_SCHHANDLE s) { return static_cast<int>(s->word.size()); }

// One rectangle for each run of boxed characters on the same line.
VD_EXPORT int FPDFText_CountRects(FPDF_TEXTPAGE text, int first, int n) {
  // The new result replaces the last one, so rectangles must be read before the next count on this
  // text page.
  text->rects.clear();
  const auto& chars = text->page->chars;
  // A negative first is cut to 0, but the end stays first + n: first -2 with n 5 covers characters
  // 0 to 2.
  for (int i = std::max(first, 0); i < first + n && static_cast<size_t>(i) < chars.size(); ++i) {
    const FakeChar& c = chars[static_cast<size_t>(i)];
    // A gap is passed over without ending the run, so text on both sides of it can share one
    // rectangle.
    if (!c.box) continue;
    // Exact comparison works because characters of one text line get their edges from the same
    // sum. Boxes 10 to 15, 15 to 20 and 20 to 25 become one from 10 to 25.
    if (!text->rects.empty() && text->rects.back().bottom == c.bottom && text->rects.back().top == c.top) {
      text->rects.back().right = c.right;
    } else {
      text->rects.push_back(c);
    }
  }
  return static_cast<int>(text->rects.size());
}

// The order here is left, top, right, bottom, unlike the left, right, bottom, top of
// FPDFText_GetCharBox.
VD_EXPORT FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE text, int index, double* left, double* top, double* right,
                                     double* bottom) {
  if (index < 0 || static_cast<size_t>(index) >= text->rects.size()) return 0;
  const FakeChar& r = text->rects[static_cast<size_t>(index)];
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
  return 1;
}

// ---- forms
VD_EXPORT FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT, FPDF_FORMFILLINFO* info) {
  // Takes version 1 alone, with all the reserved pointers null, so a caller that leaves the struct
  // uninitialized is likely to get no form.
  if (!info || info->version != 1) return nullptr;
  for (void* p : info->reserved)
    if (p) return nullptr;
  count("forms");
  return new vdpdf_form_{0};
}

VD_EXPORT void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE form) {
  count("forms", -1);
  delete form;
}

// Paired with FORM_OnBeforeClosePage: "form_pages" returns to 0 when both were called equally
// often.
VD_EXPORT void FORM_OnAfterLoadPage(FPDF_PAGE, FPDF_FORMHANDLE) { count("form_pages"); }

VD_EXPORT void FORM_OnBeforeClosePage(FPDF_PAGE, FPDF_FORMHANDLE) { count("form_pages", -1); }

#ifndef VD_FAKE_LEAVE_OUT_FFLDRAW
// Marks the second pixel of the top row (1, 2, 3).
VD_EXPORT void FPDF_FFLDraw(FPDF_FORMHANDLE, FPDF_BITMAP b, FPDF_PAGE, int, int, int, int, int, int flags) {
  count("form_draws");
  // Shares its counter with FPDF_RenderPageBitmap, so one look at "bad_render_args" covers both
  // kinds of drawing.
  if (flags != 17) count("bad_render_args");
  // In a bitmap one pixel wide, byte 4 would already be padding.
  if (b->width < 2) return;
  // The second pixel, so the mark that the page render left in the first one can still be read.
  unsigned char* p = &b->bytes[4];
  p[0] = 1;
  p[1] = 2;
  p[2] = 3;
  p[3] = 0xFF;
}
#endif

#ifdef VD_FAKE_TOOLS
// The PDF tools' names beyond the first table, as stubs.
#define VD_STUB(name) VD_EXPORT void name() {}
// With C linkage a lookup finds these by name whatever their signature, so empty bodies will do. A
// call does nothing and returns no usable result. The macro ends in a function body, hence no
// semicolons.
VD_STUB(FPDF_CreateNewDocument)
VD_STUB(FPDF_ImportPagesByIndex)
VD_STUB(FPDF_SaveAsCopy)
VD_STUB(FPDFPage_SetRotation)
VD_STUB(FPDFPage_GetRotation)
VD_STUB(FPDFPage_Delete)
VD_STUB(FPDFPage_New)
VD_STUB(FPDFPageObj_NewImageObj)
VD_STUB(FPDFImageObj_SetBitmap)
VD_STUB(FPDFPageObj_SetMatrix)
VD_STUB(FPDFPage_InsertObject)
VD_STUB(FPDFPage_GenerateContent)
VD_STUB(FPDFPageObj_CreateNewPath)
VD_STUB(FPDFPath_MoveTo)
VD_STUB(FPDFPath_LineTo)
VD_STUB(FPDFPath_SetDrawMode)
VD_STUB(FPDFPageObj_SetStrokeColor)
VD_STUB(FPDFPageObj_SetStrokeWidth)
VD_STUB(FPDFPageObj_SetLineJoin)
VD_STUB(FPDFPageObj_SetLineCap)
VD_STUB(FPDFPageObj_NewTextObj)
VD_STUB(FPDFText_SetText)
VD_STUB(FPDFPageObj_SetFillColor)
VD_STUB(FPDFPageObj_Transform)
VD_STUB(FPDFPage_CreateAnnot)
VD_STUB(FPDFPage_CloseAnnot)
VD_STUB(FPDFAnnot_SetColor)
VD_STUB(FPDFAnnot_AppendAttachmentPoints)
VD_STUB(FPDFAnnot_SetRect)
VD_STUB(FPDFAnnot_SetStringValue)
VD_STUB(FPDFPage_GetAnnotCount)
VD_STUB(FPDFPage_GetAnnot)
VD_STUB(FPDFAnnot_GetSubtype)
VD_STUB(FPDFAnnot_GetRect)
VD_STUB(FPDFAnnot_GetFormFieldType)
VD_STUB(FPDFAnnot_GetFormFieldName)
VD_STUB(FPDFAnnot_GetFormFieldValue)
VD_STUB(FPDFAnnot_IsChecked)
VD_STUB(FPDFAnnot_GetOptionCount)
VD_STUB(FPDFAnnot_GetOptionLabel)
VD_STUB(FPDFAnnot_GetFormFieldFlags)
VD_STUB(FPDFAnnot_GetFormFieldExportValue)
VD_STUB(FPDFAnnot_IsOptionSelected)
VD_STUB(FORM_SetFocusedAnnot)
VD_STUB(FORM_SelectAllText)
VD_STUB(FORM_ReplaceSelection)
VD_STUB(FORM_ForceToKillFocus)
VD_STUB(FORM_OnLButtonDown)
VD_STUB(FORM_OnLButtonUp)
VD_STUB(FORM_SetIndexSelected)
VD_STUB(FPDFPage_Flatten)
VD_STUB(FPDF_GetSignatureCount)
#ifndef VD_FAKE_LEAVE_OUT_DEVICE_TO_PAGE
VD_STUB(FPDF_DeviceToPage)
#endif
#endif
