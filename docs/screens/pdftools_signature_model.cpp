// The drawn signature's strokes, file, caption and placing box.
#include "docs/screens/pdftools_signature_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/json_util.h"

namespace {

// A point's coordinate: a number, or true and false as 1 and 0. A number too
// large for a float doesn't count (it couldn't be written back); the others
// are held to the pad.
bool coordinate(const json& v, float& out) {
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1.0f : 0.0f;
    return true;
  }
  if (!v.is_number()) return false;
  // The test has to follow the narrowing and come before the clamp: 1e39 is finite as a double but
  // infinite as a float, and clamping first would turn it into a valid 1.
  const float f = static_cast<float>(v.get<double>());
  if (!std::isfinite(f)) return false;
  out = std::clamp(f, 0.0f, 1.0f);
  return true;
}

}  // namespace

// 0.1234 becomes 123.4, then 123, then 0.123. Halves round away from zero.
float signature_round(float v) { return std::round(v * 1000.0f) / 1000.0f; }

std::vector<SignStroke> signature_from_json(std::string_view text) {
  std::vector<SignStroke> out;
  const json doc = json_parse_safe(text, 200);
  if (doc.is_discarded() || !doc.is_object()) return out;
  const auto strokes = doc.find("strokes");
  if (strokes == doc.end() || !strokes->is_array()) return out;
  for (const json& stroke : *strokes) {
    if (!stroke.is_array()) continue;
    SignStroke kept;
    for (const json& point : stroke) {
      SignPoint p;
      // A bad point is left out without splitting its stroke, so the points on either side of it
      // end up joined by a straight line.
      if (point.is_array() && point.size() == 2 && coordinate(point[0], p.x) && coordinate(point[1], p.y))
        kept.push_back(p);
    }
    if (kept.size() >= 2) out.push_back(std::move(kept));
  }
  return out;
}

std::string signature_to_json(const std::vector<SignStroke>& strokes) {
  json list = json::array();
  for (const SignStroke& stroke : strokes) {
    // The pad can hold a one-point stroke while the pointer is down; signature_from_json would
    // drop it on reading anyway.
    if (stroke.size() < 2) continue;
    json points = json::array();
    for (const SignPoint& p : stroke)
      points.push_back(json::array({static_cast<double>(signature_round(p.x)),
                                    static_cast<double>(signature_round(p.y))}));
    list.push_back(std::move(points));
  }
  json doc = json::object();
  doc["strokes"] = std::move(list);
  return json_dump(doc, -1);
}

void signature_pad_input(std::vector<SignStroke>& strokes, bool& drawing, bool held, float x, float y) {
  if (!held) {
    // `drawing` says that the last stroke is still open, so the caller has to keep it together
    // with the strokes between frames. Calling this again on idle frames changes nothing.
    if (drawing && !strokes.empty() && strokes.back().size() < 2) strokes.pop_back();
    drawing = false;
    return;
  }
  // NaN (a pointer off the screen) counts as the pad's edge.
  const SignPoint p{std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f), std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, 1.0f)};
  // The list can be emptied in the middle of a stroke; without the second test, back() below would
  // be called on an empty vector.
  if (!drawing || strokes.empty()) {
    strokes.emplace_back();
    drawing = true;
  }
  SignStroke& last = strokes.back();
  // From (0.500, 0.500), a move to (0.501, 0.501) sums to 0.002 and is skipped, while (0.502,
  // 0.502) sums to 0.004 and is kept. The distance is taken from the last kept point, so a slow
  // movement adds up until it counts.
  if (last.empty() || std::fabs(p.x - last.back().x) + std::fabs(p.y - last.back().y) > 0.003f) last.push_back(p);
}

std::string signature_caption(int year, int month, int day) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[48];
  // The clamp keeps the index inside the table: month 0 reads as Jan and 13 as Dec.
  std::snprintf(text, sizeof text, "Signed %02d %s %04d", day, kMonths[std::clamp(month, 1, 12) - 1], year);
  return text;
}

std::string signature_caption_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 become 2025 and March.
  return signature_caption(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

PageRect signature_place_box(float press_x, float press_y, float release_x, float release_y, float page_width,
                             float page_height, float aspect) {
  PageRect box;
  // Only the horizontal distance decides, so a straight vertical drag is handled as a tap too.
  if (std::fabs(release_x - press_x) < 0.04f) {
    const float ratio = page_width > 0 && page_height > 0 ? page_width / page_height : 1.0f;
    // Heights are fractions of the page's height, so the width of 0.3 is converted by the page's
    // ratio. A 600 by 800 page at aspect 3 gives 0.3 * 0.75 / 3 * 1.28 = 0.096. The limit of 1
    // keeps the upper bound 1 - h below from going negative.
    const float h = std::min(0.3f * ratio / (aspect > 0 ? aspect : 3.0f) * 1.28f, 1.0f);
    // 0.7 is 1 minus the width: a press at 0.9 would start the box at 0.75, so it is moved to 0.7
    // and ends at the page's edge.
    box.x0 = std::clamp(press_x - 0.15f, 0.0f, 0.7f);
    box.y0 = std::clamp(press_y - h / 2, 0.0f, 1.0f - h);
    box.x1 = box.x0 + 0.3f;
    box.y1 = box.y0 + h;
    return box;
  }
  // Taking the smaller and larger ends lets the drag go in any direction.
  box.x0 = std::clamp(std::min(press_x, release_x), 0.0f, 1.0f);
  box.x1 = std::clamp(std::max(press_x, release_x), 0.0f, 1.0f);
  box.y0 = std::clamp(std::min(press_y, release_y), 0.0f, 1.0f);
  box.y1 = std::clamp(std::max(press_y, release_y), 0.0f, 1.0f);
  return box;
}
