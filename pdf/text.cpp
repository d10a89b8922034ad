// Text on a page: the search rectangles found by the render worker and the
// text with its line boxes under a rectangle.
#include <algorithm>

#include "core/text.h"
#include "pdf/engine.h"

namespace {

constexpr int kMaxMatchesPerWord = 1999;

// A box in page points (origin at the bottom left) as fractions of the page,
// origin at the top left.
PageRect page_fraction(PdfPageSize size, double left, double top, double right, double bottom) {
  const double w = size.width, h = size.height;
  PageRect r;
  r.x0 = static_cast<float>(std::min(left, right) / w);
  r.x1 = static_cast<float>(std::max(left, right) / w);
  // Flips the axis: on a page 800 points high, a box from 760 to 780 gives y0 = 20 / 800 = 0.025
  // and y1 = 0.05.
  r.y0 = static_cast<float>((h - std::max(top, bottom)) / h);
  r.y1 = static_cast<float>((h - std::min(top, bottom)) / h);
  return r;
}

bool ends_in_space(const std::u16string& text) { return !text.empty() && text.back() == u' '; }

}  // namespace

// The leading f keeps these apart from picture keys in the shared pending map. The separator after
// each word keeps "ab", "c" apart from "a", "bc".
std::string pdf_text_key(int32_t doc, int32_t page, const std::vector<std::string>& words) {
  std::string key = "f" + std::to_string(doc) + ":" + std::to_string(page) + ":";
  for (const std::string& word : words) {
    key += word;
    key += '\x1F';
  }
  return key;
}

// Null means no engine, no words or no answer yet; an empty list means the search found nothing.
// The words in the job are what make the worker search instead of draw. The pointer lasts until
// pdf_pump replaces or clears the results.
const std::vector<PageRect>* pdf_page_search_rects(PdfEngine& engine, int32_t doc, int32_t page,
                                                   const std::vector<std::string>& words) {
  if (!engine.loaded || words.empty()) return nullptr;
  std::string key = pdf_text_key(doc, page, words);
  auto it = engine.text_rects.find(key);
  if (it != engine.text_rects.end()) return &it->second;
  pdf_queue_job(engine, PdfRenderJob{doc, page, 0, words, std::move(key)});
  return nullptr;
}

void pdf_find_text_rects(PdfEngine& engine, FPDF_PAGE page, PdfPageSize size, const std::vector<std::string>& words,
                         PdfJobResult& result) {
  const PdfEntryPoints& fn = engine.fn;
  FPDF_TEXTPAGE text = fn.FPDFText_LoadPage(page);
  if (!text) return;
  for (const std::string& word : words) {
    const std::u16string units = utf8_to_utf16(word);
    if (units.empty()) continue;
    // u16string's data ends in a 0 unit.
    FPDF_SCHHANDLE search =
        fn.FPDFText_FindStart(text, reinterpret_cast<const FPDF_WCHAR*>(units.c_str()), 0, 0);
    if (!search) continue;
    for (int matches = 0; matches < kMaxMatchesPerWord && fn.FPDFText_FindNext(search); ++matches) {
      const int first = fn.FPDFText_GetSchResultIndex(search);
      const int count = fn.FPDFText_GetSchCount(search);
      // A match that runs over a line end has several rectangles. FPDFText_GetRect reads the set
      // this call prepares, so it has to come first.
      const int rects = fn.FPDFText_CountRects(text, first, count);
      for (int i = 0; i < rects; ++i) {
        double left = 0, top = 0, right = 0, bottom = 0;
        if (fn.FPDFText_GetRect(text, i, &left, &top, &right, &bottom)) {
          result.rects.push_back(page_fraction(size, left, top, right, bottom));
        }
      }
    }
    fn.FPDFText_FindClose(search);
  }
  fn.FPDFText_ClosePage(text);
}

// Works on the calling thread under docs_lock, so it can wait for a render to finish. Once the
// page is loaded, each way out has to close it.
MarkPageRects pdf_text_in_rect(PdfEngine& engine, int32_t doc, int32_t page, PageRect rect) {
  MarkPageRects result;
  if (!engine.loaded) return result;
  if (rect.x0 > rect.x1) std::swap(rect.x0, rect.x1);
  if (rect.y0 > rect.y1) std::swap(rect.y0, rect.y1);

  std::lock_guard<std::mutex> lock(engine.docs_lock);
  const PdfEntryPoints& fn = engine.fn;
  auto it = engine.docs.find(doc);
  if (it == engine.docs.end() || page < 0 || !it->second->document ||
      static_cast<size_t>(page) >= it->second->page_sizes.size()) {
    return result;
  }
  const PdfDocEntry& entry = *it->second;
  const PdfPageSize size = entry.page_sizes[static_cast<size_t>(page)];
  FPDF_PAGE loaded = fn.FPDF_LoadPage(entry.document, page);
  if (!loaded) return result;
  FPDF_TEXTPAGE text = fn.FPDFText_LoadPage(loaded);
  if (!text) {
    fn.FPDF_ClosePage(loaded);
    return result;
  }

  std::u16string t;
  bool have_line = false;
  PageRect line;
  const int count = fn.FPDFText_CountChars(text);
  for (int i = 0; i < count; ++i) {
    const unsigned int code = fn.FPDFText_GetUnicode(text, i);
    const bool is_break = code == 10 || code == 13;
    double left = 0, right = 0, bottom = 0, top = 0;
    // The order here is left, right, bottom, top, unlike FPDFText_GetRect. A character without a
    // box adds a space at most.
    if (!fn.FPDFText_GetCharBox(text, i, &left, &right, &bottom, &top)) {
      if (!t.empty() && !ends_in_space(t) && (is_break || code == 32)) t += u' ';
      continue;
    }
    const PageRect r = page_fraction(size, left, top, right, bottom);
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // The centre decides, so a character on the rectangle's edge is taken whole or not at all.
    if (!(rect.x0 <= cx && cx <= rect.x1 && rect.y0 <= cy && cy <= rect.y1)) continue;
    if (is_break) {
      if (!t.empty() && !ends_in_space(t)) t += u' ';
      continue;
    }
    if (code <= 0xFFFF) t += static_cast<char16_t>(code);
    // Spaces go into the text but don't stretch a line's box.
    if (code == 32) continue;
    if (r.x1 - r.x0 <= 0) continue;
    // A character joins the line if its centre lies within the line's height and it starts no more
    // than 5% of the page width left of it. With a line from x0 0.5, one at 0.46 joins and one at
    // 0.40 opens a new box.
    if (have_line && line.y0 < cy && cy < line.y1 && r.x0 >= line.x0 - 0.05f) {
      line.x0 = std::min(line.x0, r.x0);
      line.y0 = std::min(line.y0, r.y0);
      line.x1 = std::max(line.x1, r.x1);
      line.y1 = std::max(line.y1, r.y1);
    } else {
      if (have_line) result.rects.push_back(line);
      line = r;
      have_line = true;
    }
  }
  // The loop files a line only when the next one starts, so the last is still open here.
  if (have_line) result.rects.push_back(line);
  result.text = text_trim(utf16_to_utf8(t));
  fn.FPDFText_ClosePage(text);
  fn.FPDF_ClosePage(loaded);
  return result;
}
