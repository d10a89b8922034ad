// Chapter heading words over arbitrary lines: a heading has a kind 0..6, a
// number 1..999 and uses 2 or 3 words; number words give 1..20; leaders never
// make a line longer; keywords are at least 3 bytes and not all digits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/material/chapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : chapter_text_lines(text)) {
    int kind = -1, number = -1;
    uint64_t words = 0;
    if (chapter_heading_match(line, kind, number, words)) {
      if (kind < 0 || kind > 6 || number < 1 || number > 999 || (words != 2 && words != 3)) std::abort();
      if (line.size() > 120) std::abort();
    }
    const int v = chapter_ordinal_value(line);
    if (v != -1 && (v < 1 || v > 20)) std::abort();
    (void)chapter_is_contents_title(line);
    if (chapter_replace_leaders(line).size() > line.size()) std::abort();
    const std::string stripped = chapter_strip_punct(line);
    if (stripped.size() > line.size()) std::abort();
    const size_t n = line.size() % 9;
    const auto keywords = chapters_title_keywords(line, n);
    if (keywords.size() > n) std::abort();
    for (const std::string& k : keywords) {
      if (k.size() < 3 || k.find_first_not_of("0123456789") == std::string::npos) std::abort();
    }
    for (const std::string& w : chapter_split_words(line)) {
      if (w.empty() || w.find_first_of(" \t") != std::string::npos) std::abort();
    }
  }
  if (chapter_first_lines(text, 6).size() > 6) std::abort();
  return 0;
}
