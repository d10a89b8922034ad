// Custom study: the saved searches of collection "filters" and the built-in
// choices offered for a deck. Main thread (the preset list on any thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// One saved custom study search, a record of "filters".
struct CustomStudyFilter {
  std::string id;
  std::string name = "Custom study";
  std::string query;     // card search language
  int32_t limit = 100;   // read clamped to 1..9999
  std::string order = "random";  // "due", "random", "added", "difficulty", "retrievability"
  bool reschedule = true;        // false: practice, the cards stay as they are
};

// A built-in choice. Its query begins with the deck term deck:"%s", the
// placeholder standing for the chosen deck's name.
struct CustomStudyPreset {
  std::string label;
  std::string query;
  std::string order;
  bool reschedule = true;
};

// The eight built-in choices, in the order offered.
const std::vector<CustomStudyPreset>& deck_custom_study_presets();
// The preset's query for a deck: the placeholder term replaced by an escaped
// term that finds exactly the deck of that full name and its sub-decks. An
// empty name means all decks: the term is dropped and the rest trimmed.
std::string deck_custom_study_query(const CustomStudyPreset& preset, std::string_view deck_name);

// Every live filter, read with defaults and the limit clamp, sorted by name
// ignoring ASCII case.
std::vector<CustomStudyFilter> deck_list_filters(Store& s);
// Sets the five fields on the live record of the filter's id (other keys
// kept), or stores a new record under a new id when there is none.
json& deck_save_filter(Store& s, const CustomStudyFilter& filter);
