// What pdftotext hands back, read as a PDF's text: one page per form feed
// (none for the one that ends the last page), valid UTF-8 with no form feed
// and no blank edges out, and without form feeds the trimmed input itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "docs/pdftext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ExtractedText out = pdftext_extracted(text);
  const auto feeds = std::count(text.begin(), text.end(), '\f');
  const int pages = static_cast<int>(feeds) + (text.empty() || text.back() != '\f' ? 1 : 0);
  if (out.pages != pages || out.kind != "PDF" || !out.error.empty()) std::abort();
  if (!utf8_is_valid(out.text) || out.text.find('\f') != std::string::npos || text_trim(out.text) != out.text)
    std::abort();
  if (feeds == 0 && out.text != utf8_sanitize(text_trim(text))) std::abort();
  return 0;
}
