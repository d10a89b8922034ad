// doc_open under every name it decides by: the first byte picks the file's
// name from a table of extensions (plain text, CSV and TSV, pictures, the
// refused DWG and old Office names, the packages, code, none), the rest is
// the file, so that a content may contradict its name. Nothing throws; an
// error means no pages; every page has a label; names, labels, texts and
// cells come out as valid UTF-8; the refusals and the kinds the bytes tell
// hold whatever the name says.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "docs/open.h"

namespace {

constexpr const char* kNames[] = {
    "notes.txt",  "log.LOG",      "scores.csv", "scores.tsv",  "photo.png",   "photo.JPG",  "scan.webp",
    "plan.dwg",   "old.doc",      "old.xls",    "old.ppt",     "essay.docx",  "talk.pptx",  "sheet.xlsx",
    "essay.odt",  "talk.odp",     "sheet.ods",  "book.epub",   "paper.pdf",   "letter.rtf", "page.html",
    "readme.md",  "main.py",      "a.json",     "shape.svg",   "part.dxf",    "README",     "blob.bin",
    "dir/x.Txt",  "\xff\xfe.txt", "a.csv.txt",  "",
};

bool valid_page(const DocPage& p) {
  if (p.label.empty() || !utf8_is_valid(p.label) || !utf8_is_valid(p.text)) return false;
  for (const auto& row : p.rows) {
    for (const std::string& cell : row) {
      if (!utf8_is_valid(cell)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Document doc;
  try {
    doc = doc_open(bytes, name, kDocPreviewWidth);
  } catch (...) {
    std::abort();
  }
  if (!doc.error.empty() && !doc.pages.empty()) std::abort();
  if (bytes.empty() && doc.error != "The file is empty.") std::abort();
  if (!utf8_is_valid(doc.name) || !utf8_is_valid(doc.kind) || doc.kind.empty()) std::abort();
  for (const DocPage& p : doc.pages) {
    if (!valid_page(p)) std::abort();
  }
  if (!bytes.empty()) {
    const bool old_office = bytes.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    const int by_name = doc_kind_from_extension(name);
    if ((old_office || (by_name == kDocDwg && !bytes.starts_with("%PDF-") && !bytes.starts_with("PK") &&
                        !bytes.starts_with("{\\rtf") && !bytes.starts_with("\xEF\xBB\xBF{\\rtf"))) &&
        doc.error.empty())
      std::abort();
    if (bytes.starts_with("%PDF-") && doc.kind != "PDF") std::abort();
    if (by_name == kDocPicture && !bytes.starts_with("%PDF-") && !bytes.starts_with("PK") && !old_office &&
        !bytes.starts_with("{\\rtf") && !bytes.starts_with("\xEF\xBB\xBF{\\rtf") &&
        (doc.pages.size() != 1 || doc.pages[0].pictures.size() != 1))
      std::abort();
    if (by_name == kDocText && doc.error.empty() && doc.pages.empty()) std::abort();
  }
  return 0;
}
