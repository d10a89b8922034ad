// UTF-8 helpers and right-to-left shaping over any bytes, malformed UTF-8
// included.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "ui/rtl_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();

  const std::string clean = utf8_sanitize(bytes);
  if (!utf8_is_valid(clean)) std::abort();
  // Sanitizing may change malformed input only: text that is already valid has to come back byte
  // for byte.
  if (utf8_is_valid(bytes) && clean != bytes) std::abort();
  if (utf16_to_utf8(utf8_to_utf16(clean)) != clean) std::abort();
  // Small limits land inside multi-byte characters: a two-byte letter cut at 1 must not leave its
  // lead byte alone.
  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size / 2}) {
    if (!utf8_is_valid(utf8_truncate(clean, n))) std::abort();
  }
  (void)text_decode_file_bytes(bytes);
  (void)html_to_text(bytes);
  (void)html_escape(bytes);
  (void)text_lower(bytes);
  (void)text_one_line(bytes, 40);
  (void)text_trim(bytes);

  (void)rtl_has_rtl_letters(begin, end);
  const uint8_t direction = rtl_base_direction(begin, end);
  (void)rtl_shape_line(begin, end);
  std::vector<uint32_t> points;
  // rtl_decode_utf8 moves p itself, so the loop below ends only if each call takes at least one
  // byte, malformed ones included.
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  while (p < e) points.push_back(rtl_decode_utf8(p, e));
  std::vector<int> source;
  const std::vector<uint32_t> shaped = rtl_shape_arabic(points, &source);
  // Sized from shaped, not points, because joining letters can change the count. It starts as 0,
  // 1, 2... so that after reordering each entry can still name its shaped position.
  std::vector<int> index(shaped.size());
  for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int>(i);
  std::vector<uint8_t> flags;
  const std::vector<uint32_t> visual = rtl_reorder(shaped, direction, &index, &flags);
  if (index.size() != visual.size() || flags.size() != visual.size()) std::abort();
  return 0;
}
