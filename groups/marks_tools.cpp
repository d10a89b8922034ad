#include "groups/marks_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

MarksDrag marks_tool_drag(float start_x, float start_y, float end_x, float end_y) {
  MarksDrag d;
  d.box = {std::min(start_x, end_x), std::min(start_y, end_y), std::max(start_x, end_x), std::max(start_y, end_y)};
  d.click = std::fabs(end_x - start_x) < kMarksClickMove && std::fabs(end_y - start_y) < kMarksClickMove;
  return d;
}

MarkRect marks_tool_highlight_box(const MarksDrag& drag, float start_x, float start_y) {
  if (drag.click) return {start_x - 0.002f, start_y - 0.004f, start_x + 0.002f, start_y + 0.004f};
  MarkRect box = drag.box;
  if (box.x1 - box.x0 < kMarksMinHighlightWidth) {
    const float middle = (box.x0 + box.x1) / 2;
    box.x0 = middle - kMarksMinHighlightWidth / 2;
    box.x1 = middle + kMarksMinHighlightWidth / 2;
    if (box.x0 < 0) {
      box.x0 = 0;
      box.x1 = kMarksMinHighlightWidth;
    } else if (box.x1 > 1) {
      box.x1 = 1;
      box.x0 = 1 - kMarksMinHighlightWidth;
    }
  }
  return box;
}

void marks_tool_rects_into(const json& mark, std::vector<MarkRect>& out) {
  out.clear();
  const json* rects = json_find_member(mark, "rects");
  if (!rects || !rects->is_array()) return;
  auto to_float = [](const json& v) {
    const double d = v.get<double>();
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
  };
  for (const json& r : *rects) {
    if (!r.is_array() || r.size() != 4) continue;
    if (!std::all_of(r.begin(), r.end(), [](const json& v) { return v.is_number(); })) continue;
    out.push_back({to_float(r[0]), to_float(r[1]), to_float(r[2]), to_float(r[3])});
  }
}

bool marks_tool_is_disc(const std::vector<MarkRect>& rects) {
  return rects.empty() || (rects.size() == 1 && std::fabs(rects[0].x1 - rects[0].x0) < 0.0001f);
}

int marks_tool_box_count(const MarksRedactionBoxes& boxes) {
  size_t n = 0;
  for (const auto& [page, list] : boxes) n += list.size();
  return static_cast<int>(n);
}

std::string marks_tool_count_text(const MarksRedactionBoxes& boxes) {
  const int n = marks_tool_box_count(boxes);
  if (n == 0) return {};
  int pages = 0;
  for (const auto& [page, list] : boxes)
    if (!list.empty()) ++pages;
  char text[96];
  std::snprintf(text, sizeof text, "%d box%s on %d page%s", n, n == 1 ? "" : "es", pages, pages == 1 ? "" : "s");
  return text;
}

int marks_tool_undo(MarksRedactionBoxes& boxes, int current_page) {
  auto it = boxes.find(current_page);
  if (it == boxes.end() || it->second.empty()) {
    it = boxes.end();
    for (auto r = boxes.rbegin(); r != boxes.rend(); ++r)
      if (!r->second.empty()) {
        it = std::prev(r.base());
        break;
      }
  }
  if (it == boxes.end()) return -1;
  const int page = it->first;
  it->second.pop_back();
  if (it->second.empty()) boxes.erase(it);
  return page;
}

bool marks_tool_release_opens(float press_y, float release_y) {
  const float dy = release_y - press_y;
  return dy * dy < 16.0f;
}

std::pair<size_t, size_t> marks_tool_page_range(const std::vector<json>& list, int page) {
  auto page_of = [](const json& m) { return json_get_int(m, "page", 0); };
  const auto first = std::partition_point(list.begin(), list.end(), [&](const json& m) { return page_of(m) < page; });
  const auto end = std::partition_point(first, list.end(), [&](const json& m) { return page_of(m) <= page; });
  return {static_cast<size_t>(first - list.begin()), static_cast<size_t>(end - list.begin())};
}
