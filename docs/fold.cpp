#include "docs/fold.h"

#include <cstdint>
#include <cstring>

#include "core/text.h"

namespace {

// U+00C0..U+00FF folded: accented letters to their base letter, the others
// lower-cased; "" keeps the character (x and division signs).
constexpr std::string_view kLatin1[64] = {
    "a",  "a",  "a",  "a",  "a",  "a",  "\xC3\xA6", "c",  // C0 A..A AE C
    "e",  "e",  "e",  "e",  "i",  "i",  "i",        "i",  // C8 E..E I..I
    "\xC3\xB0", "n", "o", "o", "o", "o", "o",       "",   // D0 ETH N O..O x
    "o",  "u",  "u",  "u",  "u",  "y",  "\xC3\xBE", "ss", // D8 O/ U..U Y THORN sharp s
    "a",  "a",  "a",  "a",  "a",  "a",  "\xC3\xA6", "c",  // E0
    "e",  "e",  "e",  "e",  "i",  "i",  "i",        "i",  // E8
    "\xC3\xB0", "n", "o", "o", "o", "o", "o",       "",   // F0 eth n o..o division
    "o",  "u",  "u",  "u",  "u",  "y",  "\xC3\xBE", "y",  // F8
};

// The lower-case letter of a Greek or Cyrillic capital, else cp itself.
uint32_t greek_cyrillic_lower(uint32_t cp) {
  if (cp >= 0x0391 && cp <= 0x03AB && cp != 0x03A2) return cp + 0x20;
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;
  const bool even = (cp & 1) == 0;
  if (even && ((cp >= 0x03D8 && cp <= 0x03EE) || (cp >= 0x0460 && cp <= 0x0480) || (cp >= 0x048A && cp <= 0x04BE) ||
               (cp >= 0x04D0 && cp <= 0x052E))) {
    return cp + 1;
  }
  if (!even && cp >= 0x04C1 && cp <= 0x04CD) return cp + 1;
  switch (cp) {
    case 0x0370: case 0x0372: case 0x0376: case 0x03F7: case 0x03FA: return cp + 1;
    case 0x037F: return 0x03F3;
    case 0x0386: return 0x03AC;
    case 0x0388: case 0x0389: case 0x038A: return cp + 0x25;
    case 0x038C: return 0x03CC;
    case 0x038E: case 0x038F: return cp + 0x3F;
    case 0x03CF: return 0x03D7;
    case 0x03F4: return 0x03B8;
    case 0x03F9: return 0x03F2;
    case 0x03FD: case 0x03FE: case 0x03FF: return cp - 0x82;
    case 0x04C0: return 0x04CF;
    default: return cp;
  }
}

// Writes the folded form of one two-byte character (U+0080..U+07FF) at `o`;
// gives the number of bytes written, at most 2.
size_t fold_two_byte(uint32_t cp, const char* bytes, char* o) {
  if (cp >= 0xC0 && cp <= 0xFF) {
    const std::string_view f = kLatin1[cp - 0xC0].empty() ? std::string_view(bytes, 2) : kLatin1[cp - 0xC0];
    std::memcpy(o, f.data(), f.size());
    return f.size();
  }
  if (cp >= 0x0600) {
    if (cp == 0x0640 || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670) return 0;
    if (cp >= 0x0660 && cp <= 0x0669) {
      o[0] = static_cast<char>('0' + (cp - 0x0660));
      return 1;
    }
    if (cp >= 0x06F0 && cp <= 0x06F9) {
      o[0] = static_cast<char>('0' + (cp - 0x06F0));
      return 1;
    }
    switch (cp) {
      case 0x0622: case 0x0623: case 0x0625: case 0x0671: cp = 0x0627; break;
      case 0x0624: cp = 0x0648; break;
      case 0x0626: case 0x0649: cp = 0x064A; break;
      case 0x0629: cp = 0x0647; break;
      default: break;
    }
  } else {
    cp = greek_cyrillic_lower(cp);
  }
  o[0] = static_cast<char>(0xC0 | (cp >> 6));
  o[1] = static_cast<char>(0x80 | (cp & 0x3F));
  return 2;
}

}  // namespace

std::string search_fold(std::string_view text) {
  // Only a malformed byte grows (to the three bytes of U+FFFD): the output
  // starts at the input's size and gains two bytes at each of those.
  const size_t n = text.size();
  std::string out(n, '\0');
  size_t k = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out[k++] = static_cast<char>(static_cast<unsigned char>(c - 'A') < 26 ? c + 32 : c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = utf8_decode_at(text, i, cp);
    if (len == 0) {
      out.resize(out.size() + 2);
      std::memcpy(out.data() + k, "\xEF\xBF\xBD", 3);
      k += 3;
      ++i;
    } else if (len == 2) {
      k += fold_two_byte(cp, text.data() + i, out.data() + k);
      i += 2;
    } else {
      std::memcpy(out.data() + k, text.data() + i, len);
      k += len;
      i += len;
    }
  }
  out.resize(k);
  return out;
}
