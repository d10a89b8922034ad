/*
 * Gives each subject a palette index: its own stored one when that is valid, else an automatic
 * pick that keeps the colours evenly used. Picks come from one walk in creation order, after the
 * stored colours have been counted, so an automatic colour can shift when another subject is added
 * or recoloured. The pick functions only compute; subject_set_color writes an index to the store,
 * and subjects_fill_colors uses it to fix the automatic picks.
 */
#include "core/subjects.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"

namespace {

constexpr int kPaletteSize = 12;

// Walks the colourless subjects of a sorted list as the display does and
// calls take(subject, index) with each automatic pick until it returns true.
template <class Fn>
void walk_automatic(const std::vector<json*>& list, Fn take) {
  // Stored colours are counted first, wherever they stand in the list. With stored 0, 0 and 2, the
  // first automatic subject gets 1 and the next 3, since min_element gives the lowest index among
  // equals.
  std::array<int, kPaletteSize> used{};
  for (const json* s : list) {
    int c = subject_color_index(*s);
    if (c >= 0) ++used[c];
  }
  for (const json* s : list) {
    if (subject_color_index(*s) >= 0) continue;
    int pick = static_cast<int>(std::min_element(used.begin(), used.end()) - used.begin());
    ++used[pick];
    if (take(*s, pick)) return;
  }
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

// An index outside the palette, such as 12, counts as automatic; this also keeps used[c] in
// walk_automatic within bounds.
int subject_color_index(const json& subject) {
  int c = json_get_int(subject, "color", -1);
  return c >= 0 && c < kPaletteSize ? c : -1;
}

std::vector<json*> subjects_sorted(Store& store) {
  std::vector<json*> list = store_list(store, "subjects");
  // The id decides equal times, so the order, and with it every automatic pick, does not depend on
  // how the store lists its records.
  std::stable_sort(list.begin(), list.end(), [](const json* a, const json* b) {
    int64_t ta = json_get_int64(*a, "created_at", 0);
    int64_t tb = json_get_int64(*b, "created_at", 0);
    if (ta != tb) return ta < tb;
    return json_get_string(*a, "id") < json_get_string(*b, "id");
  });
  return list;
}

int subject_pick_color(Store& store, std::string_view subject_id) {
  if (subject_id.empty()) return -1;
  const json* subject = store_get(store, "subjects", subject_id);
  if (!subject) return -1;
  int own = subject_color_index(*subject);
  if (own >= 0) return own;

  int answer = 0;
  // The walk can stop at this subject, since later ones do not affect its pick.
  walk_automatic(subjects_sorted(store), [&](const json& s, int pick) {
    if (json_get_string(s, "id") != subject_id) return false;
    answer = pick;
    return true;
  });
  return answer;
}

std::map<std::string, int, std::less<>> subject_pick_colors(Store& store) {
  const std::vector<json*> list = subjects_sorted(store);
  std::map<std::string, int, std::less<>> out;
  for (const json* s : list) out.emplace(json_get_string(*s, "id"), subject_color_index(*s));
  // Replaces the -1 that the loop above put in for each subject without a colour.
  walk_automatic(list, [&](const json& s, int pick) {
    out[json_get_string(s, "id")] = pick;
    return false;
  });
  return out;
}

void subject_set_color(Store& store, std::string_view subject_id, int index) {
  json* subject = store_get(store, "subjects", subject_id);
  if (!subject) return;
  (*subject)["color"] = std::clamp(index, -1, kPaletteSize - 1);
  store_touch(store, "subjects", subject_id);
}

int subjects_fill_colors(Store& store) {
  // Every pick is made before anything is written, from the same counts.
  std::vector<std::pair<std::string, int>> picks;
  walk_automatic(subjects_sorted(store), [&](const json& s, int pick) {
    picks.emplace_back(json_get_string(s, "id"), pick);
    return false;
  });
  for (const auto& [id, index] : picks) subject_set_color(store, id, index);
  return static_cast<int>(picks.size());
}
