/*
 * Turns a built-in choice into a search for one deck, and reads and writes saved searches as
 * records of "filters". Each preset query starts with a placeholder deck term, which the query
 * builder swaps for the real one or drops. Saved filters pass through a struct whose defaults fill
 * in for keys a record lacks.
 */
#include "cards/custom_study.h"

#include <algorithm>
#include <utility>

#include "cards/search.h"
#include "core/text.h"

namespace {

// Compared as plain text and never formatted: the presets are built from this constant and
// recognised by it.
constexpr std::string_view kDeckPlaceholderTerm = "deck:\"%s\"";

}  // namespace

const std::vector<CustomStudyPreset>& deck_custom_study_presets() {
  static const std::vector<CustomStudyPreset> presets = [] {
    const std::string deck(kDeckPlaceholderTerm);
    return std::vector<CustomStudyPreset>{
        {"Review the cards I forgot today", deck + " rated:1:1", "due", true},
        {"Cards I forgot in the last 7 days", deck + " rated:7:1", "random", true},
        {"Dedur ahead: cards due in the next 3 days", deck + " prop:due<=3 prop:due>0", "due", true},
        {"Cram everything (practice, schedules unchanged)", deck, "random", false},
        {"Difficult cards (difficulty over 7)", deck + " prop:d>7", "difficulty", true},
        {"Cards most likely to be forgotten (under 80%)", deck + " prop:r<0.8", "retrievability", true},
        {"Preview new cards (practice)", deck + " is:new", "added", false},
        {"Leeches", deck + " is:leech", "random", true},
    };
  }();
  return presets;
}

std::string deck_custom_study_query(const CustomStudyPreset& preset, std::string_view deck_name) {
  std::string_view query = preset.query;
  if (!query.starts_with(kDeckPlaceholderTerm)) return std::string(query);
  const std::string_view rest = query.substr(kDeckPlaceholderTerm.size());
  if (deck_name.empty()) return text_trim(rest);
  // The rest keeps its leading blank, so the deck's term is followed directly by " rated:1:1" and
  // needs no separator.
  return search_deck_term(deck_name) + std::string(rest);
}

std::vector<CustomStudyFilter> deck_list_filters(Store& s) {
  std::vector<std::pair<std::string, CustomStudyFilter>> keyed;
  store_for_each_live(s, "filters", [&](const json& r) {
    CustomStudyFilter f;
    f.id = json_get_string(r, "id");
    f.name = json_get_string(r, "name", f.name);
    f.query = json_get_string(r, "query");
    f.limit = std::clamp(json_get_int(r, "limit", f.limit), 1, 9999);
    f.order = json_get_string(r, "order", f.order);
    f.reschedule = json_get_bool(r, "reschedule", f.reschedule);
    // std::move is only a cast here, so text_lower has read the name before the new pair takes f
    // over.
    keyed.emplace_back(text_lower(f.name), std::move(f));
  });
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CustomStudyFilter> out;
  out.reserve(keyed.size());
  for (auto& [key, f] : keyed) out.push_back(std::move(f));
  return out;
}

json& deck_save_filter(Store& s, const CustomStudyFilter& filter) {
  json fields = {{"name", filter.name},
                 {"query", filter.query},
                 {"limit", filter.limit},
                 {"order", filter.order},
                 {"reschedule", filter.reschedule}};
  // An id whose record is gone is treated like an empty one. The id isn't among the fields, so the
  // new record doesn't take it over.
  if (json* existing = filter.id.empty() ? nullptr : store_get(s, "filters", filter.id)) {
    for (auto it = fields.begin(); it != fields.end(); ++it) (*existing)[it.key()] = it.value();
    store_touch(s, "filters", filter.id);
    return *existing;
  }
  return store_put(s, "filters", fields);
}
