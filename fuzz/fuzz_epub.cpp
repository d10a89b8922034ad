// EPUB books: the input as a whole book, or (when it isn't a zip) as the
// package file, a chapter, the nav and the NCX separated by 0x01 bytes put
// into a book. Texts, titles and picture names must be valid UTF-8, pages
// within the cap and every contents entry must point at a page.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/archive.h"
#include "core/text.h"
#include "docs/epub.h"
#include "docs/package.h"
#include "fuzz_util.h"

namespace {

void check(const Document& doc) {
  if (!doc.error.empty() && !doc.pages.empty()) std::abort();
  if (doc.pages.size() > kDocPageCap) std::abort();
  for (const DocPage& p : doc.pages) {
    if (!utf8_is_valid(p.text)) std::abort();
    for (const std::string& name : p.pictures) {
      if (name.empty() || !utf8_is_valid(name)) std::abort();
    }
  }
  for (const TocEntry& t : doc.toc) {
    if (t.page < 0 || static_cast<size_t>(t.page) >= doc.pages.size() || t.level < 1 || t.title.empty()) std::abort();
    if (!utf8_is_valid(t.title)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Document doc;
  if (bytes.substr(0, 2) == "PK") {
    epub_read(doc, bytes);
    check(doc);
    return 0;
  }
  const auto parts = fuzz_split(data, size, '\x01', 4);
  std::vector<ZipEntry> entries = {
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"}};
  const char* names[] = {"OEBPS/content.opf", "OEBPS/text/a.xhtml", "OEBPS/nav.xhtml", "OEBPS/toc.ncx"};
  for (size_t i = 0; i < parts.size(); ++i) entries.push_back({names[i], std::string(parts[i])});
  epub_read(doc, zip_write(entries, false));
  check(doc);
  return 0;
}
