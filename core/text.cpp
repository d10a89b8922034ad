/*
 * Text helpers that work on bytes and do not depend on the program's locale: trimming, ASCII case
 * folding, number parsing, conversion between UTF-8, UTF-16 and two Windows code pages, and
 * turning HTML into plain text. utf8_decode_at is the base of the UTF-8 side: validation,
 * sanitizing and the conversion to UTF-16 step through text with it, and utf8_append_codepoint is
 * its counterpart for writing. Case folding touches only A to Z, so other letters must match byte
 * for byte. Functions that return a string_view point into their argument, whose bytes must
 * outlive the result.
 */
#include "core/text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <locale.h>

namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows-1256 (Arabic), bytes 0x80..0xFF.
constexpr uint16_t kCp1256[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,  // 88
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,  // 98
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,  // B8
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,  // C0
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,  // C8
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,  // D0
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,  // D8
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,  // E8
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,  // F0
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,  // F8
};

// Windows-1252 (Western), bytes 0x80..0xFF; the unassigned 81, 8D, 8F, 90
// and 9D map to the code points of the same value.
constexpr uint16_t kCp1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// U+FFFD, the replacement character, in UTF-8.
const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// Gives the length of the character at i and its code point, or 0 for a malformed one, leaving cp
// untouched. The index i must be below s.size(). For C3 A9, v starts as 3, becomes (3 << 6) | 0x29
// = 0xE9, and the length is 2.
size_t utf8_decode_at(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len = 0;
  uint32_t v = 0;
  // C0 and C1 could only start overlong forms and bytes above F4 would pass 0x10FFFF, so neither
  // is accepted as a first byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char t = b(i + k);
    if (t < 0x80 || t > 0xBF) return 0;
    v = (v << 6) | (t & 0x3F);
  }
  // Rejects values written longer than needed, such as E0 80 80 for 0, and the UTF-16 surrogates,
  // which are not valid in UTF-8.
  if (len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) return 0;
  if (len == 4 && (v < 0x10000 || v > 0x10FFFF)) return 0;
  cp = v;
  return len;
}

// Pieces that are empty after trimming are dropped: " a, ,b" split at ',' gives "a" and "b".
std::vector<std::string> text_split_trim(std::string_view s, char separator) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= s.size();) {
    size_t end = s.find(separator, start);
    if (end == std::string_view::npos) end = s.size();
    std::string part = text_trim(s.substr(start, end - start));
    if (!part.empty()) parts.push_back(std::move(part));
    // Without a further separator, end is s.size(), so start passes it and the loop ends.
    start = end + 1;
  }
  return parts;
}

std::string_view text_trim_view(std::string_view s) {
  size_t a = 0, e = s.size();
  while (a < e && is_ascii_space(s[a])) ++a;
  while (e > a && is_ascii_space(s[e - 1])) --e;
  return s.substr(a, e - a);
}

std::string text_trim(std::string_view s) { return std::string(text_trim_view(s)); }

std::string_view text_skip_bom(std::string_view s) { return s.starts_with("\xEF\xBB\xBF") ? s.substr(3) : s; }

std::string text_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool text_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool text_contains_nocase(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  // In place, without a lower-case copy of the haystack. Starts are picked
  // by their first and last bytes with bit 5 set (equal for the two cases of
  // a letter, so no match is passed over), 32 starts at a time in a loop the
  // compiler does side by side; only those are compared in full.
  const size_t n = needle.size();
  std::string folded(needle);
  for (char& c : folded) c = ascii_lower(c);
  // Setting bit 5 also makes some other bytes equal, such as '[' and '{', so this test only picks
  // candidates and match still compares every byte.
  const unsigned char first = static_cast<unsigned char>(folded[0]) | 0x20;
  const unsigned char last = static_cast<unsigned char>(folded[n - 1]) | 0x20;
  const unsigned char* h = reinterpret_cast<const unsigned char*>(haystack.data());
  const auto match = [&](size_t at) {
    if ((h[at] | 0x20) != first || (h[at + n - 1] | 0x20) != last) return false;
    for (size_t i = 0; i < n; ++i)
      if (ascii_lower(static_cast<char>(h[at + i])) != folded[i]) return false;
    return true;
  };
  constexpr size_t kBlock = 32;
  // At least 1 because of the size check above: 10 bytes and a needle of 3 give 8 starts.
  const size_t starts = haystack.size() - n + 1;
  size_t at = 0;
#ifdef __SSE2__
  // The same pick, 16 starts at a time in vector registers.
  const __m128i bit5 = _mm_set1_epi8(0x20);
  const __m128i first16 = _mm_set1_epi8(static_cast<char>(first));
  const __m128i last16 = _mm_set1_epi8(static_cast<char>(last));
  // The bound on at also covers the second load: its last byte is at + n - 1 + 15, which is at
  // most haystack.size() - 1.
  for (; at + 16 <= starts; at += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at)), bit5);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + n - 1)), bit5);
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first16), _mm_cmpeq_epi8(b, last16))));
    // Each set bit is a candidate start. The lowest is tried first and then cleared by mask &
    // (mask - 1).
    while (mask) {
      if (match(at + static_cast<size_t>(__builtin_ctz(mask)))) return true;
      mask &= mask - 1;
    }
  }
#endif
  // Goes on from wherever at stands. After the vector loop fewer than 16 starts are left, so this
  // loop does its work only in builds without SSE2.
  for (; at + kBlock <= starts; at += kBlock) {
    unsigned char any = 0;
    for (size_t j = 0; j < kBlock; ++j)
      any |= static_cast<unsigned char>(((h[at + j] | 0x20) == first) & ((h[at + j + n - 1] | 0x20) == last));
    if (!any) continue;
    for (size_t j = 0; j < kBlock; ++j)
      if (match(at + j)) return true;
  }
  // The starts that do not fill a block, and every start of a short haystack.
  for (; at < starts; ++at)
    if (match(at)) return true;
  return false;
}

// Turns the Arabic-Indic digits (D9 A0 to D9 A9) and the extended ones (DB B0 to DB B9) into '0'
// to '9': D9 A3 becomes "3". Other bytes are copied, so the result is never longer than the input.
std::string text_ascii_digits(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (i + 1 < s.size()) {
      const unsigned char n = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xD9 && n >= 0xA0 && n <= 0xA9) {
        out += static_cast<char>('0' + (n - 0xA0));
        ++i;
        continue;
      }
      if (c == 0xDB && n >= 0xB0 && n <= 0xB9) {
        out += static_cast<char>('0' + (n - 0xB0));
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Reads blanks, one optional sign and digits, and ignores what follows: "12abc" gives 12. Without
// a digit in that place it gives def.
int text_to_int(std::string_view s, int def) {
  size_t i = 0;
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  if (i >= s.size()) return def;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return def;
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Further digits are skipped once v has ten, so it cannot overflow. "12345678901" stops at
    // 1234567890 and is then cut to 1000000000, which fits an int with either sign.
    if (v <= 999999999) v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (v > 1000000000) v = 1000000000;
  return static_cast<int>(neg ? -v : v);
}

double text_strtod_c(const char* s, char** end) {
  // Created once and kept for the whole run. Plain strtod follows the program's locale, which may
  // expect a decimal comma; it serves only when the C locale cannot be made.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale ? strtod_l(s, end, c_locale) : std::strtod(s, end);
}

double text_to_double(std::string_view s, double def) {
  // strtod needs a terminating zero, which a view does not promise.
  const std::string z(s);
  char* end = nullptr;
  const double v = text_strtod_c(z.c_str(), &end);
  // Text without a number, and results that are infinite or NaN, such as "1e999", give def. Text
  // after the number is ignored.
  if (end == z.c_str() || !std::isfinite(v)) return def;
  return v;
}

// The limit n counts bytes and leaves out the "..." that is added after a cut.
std::string text_one_line(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() < n + 1 ? s.size() : n + 1);
  for (char c : s) {
    out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    // One byte past the limit is enough to know that the text has to be cut.
    if (out.size() > n) break;
  }
  if (out.size() <= n) return out;
  out.resize(n);
  // The cut may fall inside a character, so trailing continuation bytes and their first byte are
  // taken off. "aé" followed by more text, with n = 2, becomes "a...".
  while (!out.empty()) {
    const unsigned char c = static_cast<unsigned char>(out.back());
    if (c >= 0x80 && c <= 0xBF) {
      out.pop_back();
      continue;
    }
    if (c >= 0xC0) out.pop_back();
    break;
  }
  out += "...";
  return out;
}

bool utf8_is_valid(std::string_view s) {
  uint32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_decode_at(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Each rejected byte becomes one replacement character and reading resumes at the very next byte,
// so valid text after a broken sequence survives: C3 followed by "(" gives U+FFFD and "(".
std::string utf8_sanitize(std::string_view s) {
  if (utf8_is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  uint32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_decode_at(s, i, cp);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Counts the bytes that are not continuation bytes, which for valid UTF-8 is the number of code
// points.
size_t utf8_count_chars(std::string_view s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Keeps at most n bytes without splitting a character. While the first byte left out is a
// continuation byte, the cut moves back: "aé" with n = 2 gives "a".
std::string utf8_truncate(std::string_view s, size_t n) {
  if (s.size() <= n) return std::string(s);
  size_t k = n;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return std::string(s.substr(0, k));
}

// Does not check cp: callers must keep surrogates and values above 0x10FFFF out, as those in this
// file do.
void utf8_append_codepoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      const uint32_t lo = units[i + 1];
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      utf8_append_codepoint(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      out += kReplacement;
    } else {
      utf8_append_codepoint(out, u);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
  // The loop below relies on valid text: for a malformed byte utf8_decode_at would give 0 and i
  // would never advance.
  const std::string clean = utf8_sanitize(s);
  std::u16string out;
  out.reserve(clean.size());
  uint32_t cp = 0;
  for (size_t i = 0; i < clean.size();) {
    i += utf8_decode_at(clean, i, cp);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The order of the tests matters. A byte order mark decides first, then valid UTF-8 is taken as it
// is, which includes plain ASCII, and only the rest is treated as a Windows code page.
std::string text_decode_file_bytes(std::string_view bytes) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    return utf8_sanitize(bytes.substr(3));
  }
  if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const bool little = b(0) == 0xFF;
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    // An odd byte at the end makes no unit and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned lo = little ? b(i) : b(i + 1);
      const unsigned hi = little ? b(i + 1) : b(i);
      units += static_cast<char16_t>((hi << 8) | lo);
    }
    return utf16_to_utf8(units);
  }
  if (utf8_is_valid(bytes)) return std::string(bytes);

  // Not valid UTF-8, so at least one byte is 0x80 or above. If at least half of those bytes would
  // be in the Arabic block under Windows-1256, that table is used, else Windows-1252: 5 of 10 is
  // enough.
  size_t high = 0, arabic = 0;
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) continue;
    ++high;
    const uint16_t cp = kCp1256[c - 0x80];
    if (cp >= 0x0600 && cp <= 0x06FF) ++arabic;
  }
  const uint16_t* table = (2 * arabic >= high) ? kCp1256 : kCp1252;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      utf8_append_codepoint(out, table[c - 0x80]);
    }
  }
  return out;
}

bool html_looks_like(std::string_view s) {
  // One pass: at each "<" only the tags starting with the next letter are
  // tried, so a long run of "<" costs no more than any other text.
  static constexpr std::string_view kTags[] = {"br",  "div", "p>",  "p ",  "b>",  "i>",  "span", "img",
                                               "hr",  "li",  "ul",  "u>",  "font", "sub", "sup", "table"};
  for (size_t i = s.find_first_of("<&"); i != std::string_view::npos; i = s.find_first_of("<&", i + 1)) {
    if (s[i] == '&') {
      // substr stops at the end of the text, so a cut-off "&nbs" simply does not match.
      if (text_equal_nocase(s.substr(i, 6), "&nbsp;")) return true;
      continue;
    }
    if (i + 1 >= s.size()) break;
    const char next = static_cast<char>(s[i + 1] >= 'A' && s[i + 1] <= 'Z' ? s[i + 1] + 32 : s[i + 1]);
    for (std::string_view tag : kTags) {
      // The tags are compared as prefixes, so "br" also finds "<br/>". Short names carry their '>'
      // or blank to keep "<pretty" from passing as "<p". A closing tag alone does not count.
      if (tag[0] == next && text_equal_nocase(s.substr(i + 1, tag.size()), tag)) return true;
    }
  }
  return false;
}

namespace {

struct Entity {
  const char* name;
  uint32_t cp;
};

// Names match in exact case. "nbsp" becomes an ordinary space, not U+00A0.
constexpr Entity kEntities[] = {
    {"nbsp", 0x20},     {"amp", '&'},       {"lt", '<'},        {"gt", '>'},
    {"quot", '"'},      {"apos", '\''},     {"#39", '\''},      {"ndash", 0x2013},
    {"mdash", 0x2014},  {"hellip", 0x2026}, {"times", 0x00D7},  {"deg", 0x00B0},
    {"micro", 0x00B5},  {"rarr", 0x2192},   {"larr", 0x2190},   {"uarr", 0x2191},
    {"darr", 0x2193},   {"plusmn", 0x00B1}, {"le", 0x2264},     {"ge", 0x2265},
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Code point of a numeric reference name such as "#65" or "#x41"; 0 when
// there is none.
uint32_t numeric_reference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return 0;
  // html_to_text passes names of at most nine bytes, so v cannot overflow. Reading stops at the
  // first character that is not a digit, and 0 or a value above 0x10FFFF counts as no reference.
  uint64_t v = 0;
  if (name[1] == 'x' || name[1] == 'X') {
    for (size_t i = 2; i < name.size() && hex_value(name[i]) >= 0; ++i) {
      v = v * 16 + static_cast<uint64_t>(hex_value(name[i]));
    }
  } else {
    for (size_t i = 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
      v = v * 10 + static_cast<uint64_t>(name[i] - '0');
    }
  }
  return v <= 0x10FFFF ? static_cast<uint32_t>(v) : 0;
}

struct TagName {
  std::string_view name;  // lower case, without the closing "/"
  bool closing = false;
};

// The name is a view into lower_tag, which must stay alive while it is used. "/p class" gives "p"
// and closing; "br/" gives "br", as a slash also ends a name.
TagName tag_name(std::string_view lower_tag) {
  TagName t;
  t.name = lower_tag;
  if (!t.name.empty() && t.name[0] == '/') {
    t.closing = true;
    t.name.remove_prefix(1);
  }
  const size_t end = t.name.find_first_of("\t\n /");
  if (end != std::string_view::npos) t.name = t.name.substr(0, end);
  return t;
}

// What a tag other than style or script leaves in the text. `tag` is the text
// between "<" and ">" as written, `lower` the same lower-cased.
void append_tag(std::string& out, std::string_view tag, std::string_view lower) {
  const TagName t = tag_name(lower);
  const std::string_view name = t.name;
  const bool closing = t.closing;

  // A tag not named here leaves nothing, so the text around it runs together. Block tags break the
  // line at their closing tag, while a list item starts its line at the opening one.
  if (name == "br") {
    out += "\n";
  } else if (name == "hr") {
    out += "\n---\n";
  } else if (name == "li") {
    if (!closing) out += "\n- ";
  } else if (name == "td") {
    if (closing) out += "  ";
  } else if (name == "p" || name == "div" || name == "tr" || name == "blockquote" ||
             name == "section" || name == "article" || name == "pre" ||
             (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')) {
    if (closing) out += "\n";
  } else if (name == "img") {
    out += "[image";
    // Found in the lower-cased text but cut from the original: both have the same length, so the
    // position fits and the address keeps its case.
    const size_t at = lower.find("src=");
    if (at != std::string_view::npos) {
      std::string_view rest = tag.substr(at + 4);
      std::string_view value;
      if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
        const size_t close = rest.find(rest[0], 1);
        // Without a closing quote the value runs to the end of the tag.
        value = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
      } else {
        value = rest.substr(0, rest.find(' '));
      }
      if (!value.empty()) {
        out += ": ";
        out.append(value);
      }
    }
    out += "]";
  }
}

}  // namespace

// Works in three passes: tags, entities and blanks first, then the sound markers, then the line
// ends. The later passes also see text that came from entities, such as a line feed written as
// "&#10;".
std::string html_to_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  bool skipping = false;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t close = html.find('>', i + 1);
      // A '<' that is never closed is not a tag: the rest is kept as written and the loop ends.
      if (close == std::string_view::npos) {
        out.append(html.substr(i));
        break;
      }
      const std::string_view tag = html.substr(i + 1, close - i - 1);
      i = close + 1;
      const std::string lower = text_lower(tag);
      const TagName t = tag_name(lower);
      if (t.name == "style" || t.name == "script") {
        // Text and tags between the opening and closing tag of style or script leave nothing in
        // the output.
        skipping = !t.closing;
        continue;
      }
      if (!skipping) append_tag(out, tag, lower);
      continue;
    }
    if (skipping) {
      ++i;
      continue;
    }
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      // Runs of blanks and source line breaks become one space, and none is added at the start or
      // after a line feed.
      if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
      ++i;
      continue;
    }
    if (c == '&') {
      // An entity name is short: look for its ';' among the next ten bytes
      // only, so a long run of '&' stays linear.
      const size_t semi = html.substr(0, i + 11).find(';', i + 1);
      if (semi != std::string_view::npos) {
        const std::string_view name = html.substr(i + 1, semi - i - 1);
        uint32_t cp = 0;
        for (const Entity& e : kEntities) {
          if (name == e.name) {
            cp = e.cp;
            break;
          }
        }
        if (cp == 0) cp = numeric_reference(name);
        if (cp != 0) {
          // A lone surrogate would make the text invalid UTF-8.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          // Skips the collapsing of blanks above, so two "&nbsp;" in a row leave two spaces.
          utf8_append_codepoint(out, cp);
          i = semi + 1;
          continue;
        }
      }
      // Not a known reference, so the '&' stays as text and reading goes on right after it.
      out += '&';
      ++i;
      continue;
    }
    out += c;
    ++i;
  }

  // Anki sound markers read as audio notes.
  std::string marked;
  marked.reserve(out.size());
  for (size_t p = 0; p < out.size();) {
    // Only the opening changes: "[sound:a.mp3]" becomes "[audio: a.mp3]".
    if (out.compare(p, 7, "[sound:") == 0) {
      marked += "[audio: ";
      p += 7;
    } else {
      marked += out[p++];
    }
  }

  // Line by line: no carriage returns, no blanks before a line feed, at most
  // one empty line in a row.
  std::string lines;
  lines.reserve(marked.size());
  for (char ch : marked) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      while (!lines.empty() && lines.back() == ' ') lines.pop_back();
      const size_t n = lines.size();
      // Two line feeds in a row are one empty line, so a third is dropped: "a", three line feeds
      // and "b" keep two.
      const bool two = n >= 2 && lines[n - 1] == '\n' && lines[n - 2] == '\n';
      if (!two) lines += '\n';
      continue;
    }
    lines += ch;
  }

  size_t a = 0, e = lines.size();
  while (a < e && (lines[a] == ' ' || lines[a] == '\n')) ++a;
  while (e > a && (lines[e - 1] == ' ' || lines[e - 1] == '\n')) --e;
  return lines.substr(a, e - a);
}

// Each character is replaced once, in a single pass, so the '&' of an added entity is not escaped
// again. Carriage returns are dropped, so a Windows line end gives one "<br>".
std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      case '\r': break;
      default: out += c; break;
    }
  }
  return out;
}

// Packs the first eight bytes with the first one highest, so comparing two keys as numbers orders
// the texts as comparing those bytes would: "ab" gives 0x6162000000000000, below "b" with
// 0x6200000000000000. Shorter text is filled with zeros. Equal keys do not prove equal texts;
// those still need a full comparison.
uint64_t text_prefix_key(std::string_view text) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
  return v;
}
