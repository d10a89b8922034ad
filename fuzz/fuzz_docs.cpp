// Document texts: the input folded for search (valid UTF-8 out, folding again
// changes nothing), split into pieces under a size taken from its first two
// bytes (each piece within the size, trimmed, not empty, valid when the input
// is, nothing but white space lost), and read as a cached document's JSON
// (written and read again, the JSON must not change).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "docs/document.h"
#include "docs/fold.h"
#include "docs/text_split.h"

namespace {

std::string without_white_space(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (std::string_view(" \t\n\v\f\r").find(c) == std::string_view::npos) out += c;
  }
  return out;
}

void check_fold(std::string_view text) {
  const std::string folded = search_fold(text);
  if (!utf8_is_valid(folded)) std::abort();
  if (search_fold(folded) != folded) std::abort();
}

void check_split(std::string_view text, int max) {
  const bool valid = utf8_is_valid(text);
  const size_t size = static_cast<size_t>(std::max(max, 200));
  std::string joined;
  for (const std::string& piece : doc_split_text(text, max)) {
    if (piece.empty() || piece.size() > size || text_trim(piece) != piece) std::abort();
    if (valid && !utf8_is_valid(piece)) std::abort();
    joined += piece;
  }
  if (without_white_space(joined) != without_white_space(text)) std::abort();
}

void check_document(std::string_view text) {
  const Document doc = doc_from_json(json_parse_safe(text, 200));
  for (const TocEntry& t : doc.toc) {
    if (t.page < 0 || (t.page > 0 && static_cast<size_t>(t.page) >= doc.pages.size())) std::abort();
  }
  if (!doc.info.is_object() || document_word_count(doc) < 0) std::abort();
  for (const DocPage& p : doc.pages) (void)epub_is_picture_marker(p.text);
  const std::string written = json_dump(doc_to_json(doc), -1);
  if (json_dump(doc_to_json(doc_from_json(json_parse_safe(written, 200))), -1) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_fold(text);
  const int max = size >= 2 ? (data[0] << 4 | data[1]) - 100 : 0;
  check_split(text, max);
  check_document(text);
  (void)epub_is_picture_marker(text);
  return 0;
}
