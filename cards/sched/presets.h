// Deck-option presets: the value type, its defaults and the built-in preset.
#pragma once

#include <cstdint>
#include <string>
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
json sched_preset_to_json(const Preset& preset);
// Makes "preset-default" unless it exists or the student deleted it. It is
// stamped 1 and taken in like a received record, so any synced copy wins.
void sched_ensure_default_preset(Store& s, int new_per_day);
