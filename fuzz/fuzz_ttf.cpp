// Font file bytes (outside data: whatever font the machine or the student's
// setting points at) through the TrueType reader, a few characters encoded,
// the glyph subsetter and the PDF font objects.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "exchange/print/pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrueTypeFont font;
  const bool usable = ttf_load_bytes(font, std::string(reinterpret_cast<const char*>(data), size));
  if (usable != font.usable) std::abort();
  if (usable && (font.cmap.empty() || font.units_per_em <= 0 ||
                 font.advance_widths.size() != static_cast<size_t>(font.glyph_count))) {
    std::abort();
  }
  // Letters of several scripts, a code point above U+FFFF, and some the
  // font's own map holds.
  std::string text = "Aa1 \xC3\xA9\xD8\xA8\xE2\x80\x94\xF0\x9F\x98\x80";
  int taken = 0;
  for (const auto& [cp, glyph] : font.cmap) {
    if (++taken > 8) break;
    utf8_append_codepoint(text, cp);
  }
  PdfWriter w;
  w.regular = std::move(font);
  int64_t missing = 0;
  const std::string encoded = pdfprint_encode_text(w.regular, text, &missing);
  if (encoded.size() < 2) std::abort();
  (void)pdfprint_text_width(w, text, 11, true);
  std::vector<std::string> objects;
  const int number = pdfprint_write_font(objects, w.regular, "Vardel DedurSans");
  if (number != static_cast<int>(objects.size()) || number != (usable ? 5 : 1)) std::abort();
  return 0;
}
