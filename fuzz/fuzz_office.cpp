// Word, OpenDocument and RTF: the input read as an RTF file, as a zip, and as
// the XML of a Word document (alone, and as its notes and numbering too) and
// of an OpenDocument text in zips built around it. No reader may crash; each gives an error or pages of valid UTF-8 whose
// contents entries point at a page and at a level from 1 to 6.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/archive.h"
#include "core/text.h"
#include "docs/office.h"
#include "docs/rtf.h"

namespace {

void check(const Document& doc) {
  if (!doc.error.empty()) {
    if (!doc.pages.empty()) std::abort();
    return;
  }
  if (doc.pages.empty()) std::abort();
  for (const DocPage& p : doc.pages) {
    if (!utf8_is_valid(p.text)) std::abort();
  }
  for (const TocEntry& t : doc.toc) {
    if (t.page < 0 || static_cast<size_t>(t.page) >= doc.pages.size()) std::abort();
    if (t.level < 1 || t.level > 6 || t.title.empty() || !utf8_is_valid(t.title)) std::abort();
  }
}

template <typename Read>
void read_and_check(Read read, std::string_view bytes) {
  Document doc;
  read(doc, bytes);
  check(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  read_and_check(rtf_read, bytes);
  read_and_check(docx_read, bytes);
  read_and_check(odt_read, bytes);
  const std::string input(bytes);
  read_and_check(docx_read, zip_write({{"word/document.xml", input}, {"word/styles.xml", input}}, false));
  // The same XML as the parts a body refers to: notes, numbering, settings.
  read_and_check(docx_read, zip_write({{"word/document.xml", input},
                                       {"word/footnotes.xml", input},
                                       {"word/endnotes.xml", input},
                                       {"word/numbering.xml", input},
                                       {"word/settings.xml", input}},
                                      false));
  read_and_check(odt_read, zip_write({{"content.xml", input}, {"styles.xml", input}}, false));
  return 0;
}
