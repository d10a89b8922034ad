/*
 * Splits text into pieces of at most a given number of bytes. Whole paragraphs are packed together
 * while they fit; a longer paragraph is cut by itself, at a sentence end if possible, else at a
 * blank, else between UTF-8 characters.
 */
#include "docs/text_split.h"

#include <algorithm>

#include "core/text.h"

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string_view trim_left(std::string_view s) {
  const size_t a = s.find_first_not_of(kSpace);
  return a == std::string_view::npos ? std::string_view() : s.substr(a);
}

// Where to cut `rest` (longer than max, not starting with white space).
size_t cut_at(std::string_view rest, size_t max) {
  // After a full stop followed by a blank, both within the size.
  const size_t stop = rest.substr(0, max + 1).rfind(". ");
  // The stop must lie past a third of the size, to avoid tiny pieces: for 200, index 66 passes (67
  // * 3 = 201) and 65 doesn't.
  if (stop != std::string_view::npos && (stop + 1) * 3 > max) return stop + 1;
  const size_t blank = rest.substr(0, max + 1).rfind(' ');
  if (blank != std::string_view::npos && blank > 0) return blank;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
  // Never 0, so the caller's loop always moves on.
  return cut > 0 ? cut : max;
}

}  // namespace

std::vector<std::string> doc_split_text(std::string_view text, int max) {
  const size_t size = static_cast<size_t>(std::max(max, 200));
  std::vector<std::string> pieces;
  std::string piece;
  const auto flush = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  };

  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find("\n\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string para = text_trim(text.substr(at, end - at));
    at = end + 2;
    if (para.empty()) continue;
    if (para.size() <= size) {
      // The 2 is the blank line between paragraphs: at size 200, a piece of 120 takes a paragraph
      // of 78 but not 79.
      if (!piece.empty() && piece.size() + 2 + para.size() > size) flush();
      if (!piece.empty()) piece += "\n\n";
      piece += para;
      continue;
    }
    // Sends out the earlier paragraphs first, to keep the order.
    flush();
    std::string_view rest = para;
    while (rest.size() > size) {
      const size_t cut = cut_at(rest, size);
      std::string part = text_trim(rest.substr(0, cut));
      if (!part.empty()) pieces.push_back(std::move(part));
      rest = trim_left(rest.substr(cut));
    }
    if (!rest.empty()) pieces.emplace_back(rest);
  }
  flush();
  return pieces;
}
