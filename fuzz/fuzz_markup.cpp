// Markdown and web pages: the input read by both readers. Every page's text
// must be valid UTF-8, every contents entry must point at a page and at a
// level from 1 to 6, and the text stays within the cap.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "docs/html.h"
#include "docs/markdown.h"
#include "docs/open.h"

namespace {

void check(std::string_view bytes, const Document& doc) {
  // An empty file is refused; bytes that show another kind (a PDF or zip
  // header) go to that kind's reader, which may refuse them.
  if (bytes.empty() && doc.error != "The file is empty.") std::abort();
  if (!doc.error.empty()) {
    if (!doc.pages.empty()) std::abort();
    return;
  }
  if (doc.kind != "Markdown" && doc.kind != "Web page") return;
  if (!doc.error.empty() || doc.pages.empty()) std::abort();
  size_t total = 0;
  for (const DocPage& p : doc.pages) {
    if (!utf8_is_valid(p.text)) std::abort();
    total += p.text.size();
  }
  if (total > kMarkupTextCap) std::abort();
  for (const TocEntry& t : doc.toc) {
    if (t.page < 0 || static_cast<size_t>(t.page) >= doc.pages.size() || t.level < 1 || t.level > 6 || t.title.empty()) std::abort();
    if (!utf8_is_valid(t.title)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes, doc_open(bytes, "a.md", 80));
  check(bytes, doc_open(bytes, "a.html", 80));
  return 0;
}
