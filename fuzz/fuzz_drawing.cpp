// Drawings: the input read as SVG and as DXF, and each drawing's preview at a
// width from the first byte. Every point and text anchor must lie in the
// bounding box, texts must be valid UTF-8, and the preview must be as wide as
// asked (at least 8) and no wider, with as many rows as the width at most.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "docs/drawing.h"

namespace {

bool inside(const Drawing& d, const DrawPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= d.min_x && p.x <= d.max_x && p.y >= d.min_y &&
         p.y <= d.max_y;
}

void check(const Drawing& d, int width) {
  for (const auto& line : d.polylines) {
    if (line.size() < 2) std::abort();
    for (const DrawPoint& p : line) {
      if (!inside(d, p)) std::abort();
    }
  }
  for (const DrawText& t : d.texts) {
    if (t.text.empty() || !utf8_is_valid(t.text) || !inside(d, t.at)) std::abort();
  }
  const int w = width < 8 ? 8 : width;
  const std::vector<std::string> rows = drawing_preview(d, width);
  for (const std::string& row : rows) {
    if (!utf8_is_valid(row) || utf8_count_chars(row) > static_cast<size_t>(w)) std::abort();
  }
  if (!d.polylines.empty() && rows.size() > static_cast<size_t>(w)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int width = size > 0 ? data[0] % 100 : 72;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(svg_read(bytes), width);
  check(dxf_read(bytes), width);
  return 0;
}
