// Generated lecture notes: a fixed vocabulary of English and Arabic words
// with rare numbered words, one seed per document and page, so that every
// version but its changed words stays the same text.
#include "bench/heavy/heavy_library.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "docs/document.h"
#include "docs/library.h"

namespace {

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "heart", "valve", "blood", "pressure", "cardiac", "output", "rate", "stroke", "volume", "failure",
      "the", "and", "of", "in", "is", "a", "to", "with", "patient", "dose", "kidney", "liver", "nerve",
      "artery", "vein", "chamber", "rhythm", "digoxin", "beta", "blocker", "enzyme", "membrane", "القلب",
      "الدم", "الضغط", "مُدَرِّس", "الأَسْئِلَة", "سهلة", "the", "and", "of", "a"};
  return words;
}

}  // namespace

std::string heavy_library_page(int doc, int page, int version, int page_bytes) {
  const std::vector<std::string>& words = vocabulary();
  std::mt19937 rng(static_cast<uint32_t>(doc * 1000 + page));
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  std::string text;
  text.reserve(static_cast<size_t>(page_bytes) + 64);
  int in_sentence = 0;
  while (text.size() < static_cast<size_t>(page_bytes)) {
    text += words[pick(rng)];
    if (in_sentence % 4 == 3) text += " w" + std::to_string(rng() % 5000);  // rare words
    if (++in_sentence == 12) {
      text += ".\n";
      in_sentence = 0;
    } else {
      text += ' ';
    }
  }
  // Each version changes one sentence of every tenth page.
  if (version > 0 && page % 10 == 0) text += "revised in version " + std::to_string(version) + ".\n";
  return text;
}

bool heavy_library_build(const std::string& data_folder, const HeavyLibrary& size) {
  Library lib;
  library_open(lib, data_folder);
  if (lib.folder.empty()) return false;
  const std::string files = file_join(data_folder, "documents");
  for (int d = 0; d < size.documents; ++d) {
    const std::string name = "Lecture " + std::to_string(d + 1) + ".txt";
    const std::string path = file_join(files, name);
    for (int v = 0; v <= size.kept_versions; ++v) {
      Document doc;
      doc.name = name;
      doc.kind = "Text";
      for (int p = 0; p < size.pages; ++p) {
        DocPage page;
        page.label = "Page " + std::to_string(p + 1);
        page.text = heavy_library_page(d, p, v, size.page_bytes);
        doc.pages.push_back(std::move(page));
      }
      // Each version as a file of another size and time, so the older text is kept.
      const uint64_t bytes = static_cast<uint64_t>(size.pages) * static_cast<uint64_t>(size.page_bytes) + v;
      const int64_t modified_ns = (int64_t{1767225600} + d * 100 + v) * 1000000000 + 1;
      LibraryEntry entry;
      std::string message;
      if (!library_keep_version(lib, path, bytes, modified_ns, doc, entry, message)) return false;
    }
  }
  return true;
}
