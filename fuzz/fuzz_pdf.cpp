// PDF files: the input read by the PDF reader. It gives an error and no
// pages, or pages without an error (none when locked); every page has a label
// and valid UTF-8 text without carriage returns or form feeds; every contents
// entry has a title and points at a page and at a level from 1 to 256.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "docs/package.h"
#include "docs/pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Document doc;
  pdf_read(doc, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc.error.empty() && (!doc.pages.empty() || !doc.toc.empty())) std::abort();
  if (doc.pages.size() > kDocPageCap) std::abort();
  for (const DocPage& p : doc.pages) {
    if (p.label.empty() || !utf8_is_valid(p.label) || !utf8_is_valid(p.text)) std::abort();
    if (p.text.find_first_of("\r\f") != std::string::npos) std::abort();
  }
  for (const TocEntry& t : doc.toc) {
    if (t.page < 0 || static_cast<size_t>(t.page) >= doc.pages.size() || t.level < 1 || t.level > kDocXmlDepthCap) std::abort();
    if (t.title.empty() || !utf8_is_valid(t.title)) std::abort();
  }
  return 0;
}
