// The engine as the reader drives it, on any bytes: open through the adapter,
// the page count and sizes it read, page 1's picture through the render
// worker and the frame step, page 1's text under the whole page and a search
// on it, then the close. An id is given only to an open document, a picture
// has the size asked for, and nothing stays cached after the close.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "pdf/engine.h"

namespace {

PdfEngine& engine() {
  static PdfEngine& e = [] () -> PdfEngine& {
    PdfEngine& e = pdf_engine();
    static unsigned next_id = 1;
    e.texture_create = [](const unsigned char*, int w, int h, int) { return PdfTexture{next_id++, w, h}; };
    e.texture_release = [](PdfTexture& t) { t = PdfTexture{}; };
    pdf_engine_load_module(e, VD_PDF_MODULE);
    if (!pdf_engine_available(e)) std::abort();
    return e;
  }();
  return e;
}

// Frame steps until the key's job was answered.
void pump_until_answered(PdfEngine& e, const std::string& key) {
  for (int i = 0; i < 20000 && e.pending.count(key); ++i) {
    pdf_pump(e);
    if (e.pending.count(key)) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (e.pending.count(key)) std::abort();  // the worker never answered
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfEngine& e = engine();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool needs_password = true;
  std::string message;
  PdfPageSizes sizes;
  const int32_t id = pdf_open(e, bytes, "", &needs_password, &message, &sizes);
  if (id == 0) {
    if (message.empty() || !sizes.pages.empty()) std::abort();
    return 0;
  }
  const int32_t count = pdf_page_count(e, id);
  if (count != static_cast<int32_t>(sizes.pages.size()) || needs_password) std::abort();
  for (const PdfPageSize& p : sizes.pages)
    if (!(p.width > 1 && p.height > 1)) std::abort();
  if (count > 0) {
    const PdfTexture* first = pdf_page_texture(e, id, 0, 200);
    if (first) std::abort();  // nothing is cached before the worker ran
    const std::string key = pdf_picture_key(id, 0, 200);
    pump_until_answered(e, key);
    if (const PdfTexture* t = pdf_page_texture(e, id, 0, 200)) {
      int32_t w = 0, h = 0;
      pdf_render_size(sizes.pages[0].width, sizes.pages[0].height, 256, w, h);
      if (t->width != w || t->height != h) std::abort();
    }
    const MarkPageRects under = pdf_text_in_rect(e, id, 0, PageRect{1, 1, 0, 0});
    std::vector<std::string> words = {"the"};
    if (!under.text.empty()) words.push_back(under.text.substr(0, under.text.find(' ')));
    if (pdf_page_search_rects(e, id, 0, words)) std::abort();
    pump_until_answered(e, pdf_text_key(id, 0, words));
    const std::vector<PageRect>* rects = pdf_page_search_rects(e, id, 0, words);
    if (!rects) std::abort();
    for (const PageRect& r : *rects)
      if (r.x0 > r.x1 || r.y0 > r.y1) std::abort();
  }
  pdf_close(e, id);
  for (const auto& [key, cached] : e.textures)
    if (key.rfind(std::to_string(id) + ":", 0) == 0) std::abort();
  if (pdf_page_count(e, id) != 0) std::abort();
  return 0;
}
