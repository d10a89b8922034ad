// Which writing tools a PDF's /P bits allow.
#include "pdf/edit.h"

namespace {

// Bits count from 1 as in the PDF standard: bit(3) is 4, bit(11) is 1024.
constexpr uint32_t bit(int n) { return 1u << (n - 1); }

}  // namespace

bool pdf_permits(uint32_t p, PdfRight right) {
  switch (right) {
    case PdfRight::organise:
      return (p & (bit(11) | bit(4))) != 0;
    case PdfRight::sign:
      return (p & bit(4)) != 0;
    case PdfRight::fill:
      return (p & (bit(9) | bit(6))) != 0;
    case PdfRight::notes:
      return (p & bit(6)) != 0;
    case PdfRight::remove_password: {
      const uint32_t all = bit(3) | bit(4) | bit(5) | bit(6) | bit(9) | bit(11);
      // Needs every bit of the mask, where organise and fill pass with either of their two.
      return (p & all) == all;
    }
  }
  return false;
}
