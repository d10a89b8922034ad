#include "core/subjects.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"

namespace {

constexpr int kPaletteSize = 12;

int own_color_index(const json& subject) {
  int c = json_get_int(subject, "color", -1);
  return c >= 0 && c < kPaletteSize ? c : -1;
}

// Live subjects by creation time, then id, so automatic colours are stable.
std::vector<json*> subjects_by_creation(Store& store) {
  std::vector<json*> list = store_list(store, "subjects");
  std::stable_sort(list.begin(), list.end(), [](const json* a, const json* b) {
    int64_t ta = json_get_int64(*a, "created_at", 0);
    int64_t tb = json_get_int64(*b, "created_at", 0);
    if (ta != tb) return ta < tb;
    return json_get_string(*a, "id") < json_get_string(*b, "id");
  });
  return list;
}

}  // namespace

const std::vector<PaletteEntry>& subject_palette() {
  static const std::vector<PaletteEntry> palette = {
      {"blue", "#1F63C6", "#6FA8FF"},    {"orange", "#C25E00", "#F0A35E"},
      {"green", "#2C7A3A", "#6FCB7F"},   {"magenta", "#B3245E", "#E57AA6"},
      {"teal", "#00766A", "#4FC3B4"},    {"red", "#C62828", "#F28B82"},
      {"purple", "#6A4FB3", "#B39DFF"},  {"olive", "#727A12", "#C5CB5A"},
      {"pink", "#C2407A", "#F48FB1"},    {"brown", "#7A5A48", "#C9A48E"},
      {"cyan", "#00799E", "#5CC8E6"},    {"gold", "#9A6B00", "#F2C94C"},
  };
  return palette;
}

int subject_pick_color(Store& store, std::string_view subject_id) {
  if (subject_id.empty()) return -1;
  const json* subject = store_get(store, "subjects", subject_id);
  if (!subject) return -1;
  int own = own_color_index(*subject);
  if (own >= 0) return own;

  std::vector<json*> list = subjects_by_creation(store);
  std::array<int, kPaletteSize> used{};
  for (const json* s : list) {
    int c = own_color_index(*s);
    if (c >= 0) ++used[c];
  }
  for (const json* s : list) {
    if (own_color_index(*s) >= 0) continue;
    int pick = static_cast<int>(std::min_element(used.begin(), used.end()) - used.begin());
    ++used[pick];
    if (json_get_string(*s, "id") == subject_id) return pick;
  }
  return 0;
}
