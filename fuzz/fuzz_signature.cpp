// signature.json as the signature dialog reads it: whatever loads is strokes
// of two points or more on the pad, and writing them out and reading them
// back gives the same text again.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "docs/screens/pdftools_signature_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<SignStroke> strokes = signature_from_json(text);
  for (const SignStroke& stroke : strokes) {
    fuzz_check(stroke.size() >= 2);
    for (const SignPoint& p : stroke) fuzz_check(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
  }
  const std::string written = signature_to_json(strokes);
  const std::vector<SignStroke> back = signature_from_json(written);
  fuzz_check(back.size() == strokes.size());
  for (size_t i = 0; i < back.size(); ++i) {
    fuzz_check(back[i].size() == strokes[i].size());
    for (size_t j = 0; j < back[i].size(); ++j) {
      fuzz_check(back[i][j].x == signature_round(strokes[i][j].x));
      fuzz_check(back[i][j].y == signature_round(strokes[i][j].y));
    }
  }
  fuzz_check(signature_to_json(back) == written);
  return 0;
}
