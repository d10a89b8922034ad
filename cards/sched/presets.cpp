#include "cards/sched/presets.h"

#include <algorithm>

Preset sched_preset_init() { return Preset{}; }

json sched_preset_to_json(const Preset& p) {
  json j = json::object();
  j["name"] = p.name;
  j["algorithm"] = p.algorithm;
  j["desired_retention"] = p.desired_retention;
  j["learn_steps"] = p.learn_steps;
  j["relearn_steps"] = p.relearn_steps;
  j["new_per_day"] = p.new_per_day;
  j["reviews_per_day"] = p.reviews_per_day;
  j["max_interval"] = p.max_interval;
  j["graduating_interval"] = p.graduating_interval;
  j["easy_interval"] = p.easy_interval;
  j["starting_ease"] = p.starting_ease;
  j["easy_bonus"] = p.easy_bonus;
  j["hard_factor"] = p.hard_factor;
  j["interval_modifier"] = p.interval_modifier;
  j["lapse_factor"] = p.lapse_factor;
  j["min_lapse_interval"] = p.min_lapse_interval;
  j["leech_threshold"] = p.leech_threshold;
  j["leech_suspend"] = p.leech_suspend;
  j["bury_new_siblings"] = p.bury_new_siblings;
  j["bury_review_siblings"] = p.bury_review_siblings;
  j["new_order"] = p.new_order;
  j["review_order"] = p.review_order;
  j["mix"] = p.mix;
  j["fuzz"] = p.fuzz;
  j["ask_confidence"] = p.ask_confidence;
  j["weights"] = p.weights;
  if (!p.id.empty()) j["id"] = p.id;
  return j;
}

void sched_ensure_default_preset(Store& s, int new_per_day) {
  if (store_get(s, "presets", kDefaultPresetId) || store_was_deleted(s, "presets", kDefaultPresetId)) return;
  Preset p = sched_preset_init();
  p.id = kDefaultPresetId;
  p.new_per_day = std::clamp(new_per_day, 0, 9999);
  json record = sched_preset_to_json(p);
  record["created_at"] = 1;
  record["updated_at"] = 1;
  record["deleted"] = false;
  store_apply_remote(s, "presets", record);
}
