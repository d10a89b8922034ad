// Deck-option presets: the value type, its defaults and the built-in preset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct Preset {
  std::string id;
  std::string name = "Default";
  std::string algorithm = "fsrs";
  double desired_retention = 0.9;
  std::vector<double> learn_steps = {1, 10};  // minutes
  std::vector<double> relearn_steps = {10};   // minutes
  int32_t new_per_day = 20;
  int32_t reviews_per_day = 200;
  int32_t max_interval = 36500;  // days
  int32_t graduating_interval = 1;
  int32_t easy_interval = 4;
  double starting_ease = 2.5;
  double easy_bonus = 1.3;
  double hard_factor = 1.2;
  double interval_modifier = 1.0;
  double lapse_factor = 0.0;
  int32_t min_lapse_interval = 1;
  int32_t leech_threshold = 8;
  bool leech_suspend = false;
  bool bury_new_siblings = true;
  bool bury_review_siblings = true;
  std::string new_order = "added";
  std::string review_order = "due";
  std::string mix = "mixed";
  bool fuzz = true;
  bool ask_confidence = false;
  std::vector<double> weights;  // empty: the built-in FSRS weights
};

inline constexpr const char* kDefaultPresetId = "preset-default";

Preset sched_preset_init();
// Tolerant: missing or mistyped keys keep the default, numbers are clamped.
Preset sched_preset_from_json(const json& record);
// A steps array (minutes); a missing key or a non-array keeps `def`.
std::vector<double> sched_read_steps(const json& record, std::string_view key, const std::vector<double>& def);
json sched_preset_to_json(const Preset& preset);
// Makes "preset-default" unless it exists or the student deleted it. It is
// stamped 1 and taken in like a received record, so any synced copy wins.
void sched_ensure_default_preset(Store& s, int new_per_day);

// The stored preset, else the stored "preset-default", else the built-in
// defaults; the id is `id` when found and "preset-default" otherwise.
Preset sched_preset_by_id(Store& s, std::string_view id);
Preset sched_preset_of_deck(Store& s, std::string_view deck_id);
// Every live preset: "preset-default" first, the rest by lower-cased name.
std::vector<Preset> sched_list_presets(Store& s);
// Updates the live record in place (touched) or inserts a new one.
json& sched_save_preset(Store& s, const Preset& preset);

// "1m 10m 1h 1d" -> minutes; ok is cleared by any invalid word.
std::vector<double> sched_parse_steps_text(std::string_view text, bool* ok = nullptr);
std::string sched_format_steps(const std::vector<double>& minutes);  // "(none)" when empty
