/*
 * Converts presets between Store records, Preset values and, for the step lists, the text a
 * student types. Records are read through sched_preset_from_json, which begins with the defaults
 * and takes over the fields it can use; the lookups by id, by deck and for the whole list build on
 * it. A lookup that finds no record ends at the default preset, so callers get usable options
 * either way. Saving goes through sched_preset_to_json, which writes values as they stand: limits
 * are applied on reading, not there.
 */
#include "cards/sched/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Upper limit of a single step, shared by the record reader and the text parser.
constexpr double kMaxStepMinutes = 525600;  // 365 days

// Changes only A to Z, so the bytes of multi-byte UTF-8 letters pass through untouched and no
// locale plays a part.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Integer fields: below `low` gives `below`, above `high` gives `high`.
int32_t clamp_int(int v, int low, int below, int high) {
  if (v < low) return below;
  return v > high ? high : v;
}

// The match is exact, case included: "Random" is not "random" and gives `def`.
std::string one_of(const std::string& value, std::initializer_list<const char*> allowed, const std::string& def) {
  for (const char* a : allowed)
    if (value == a) return value;
  return def;
}

}  // namespace

Preset sched_preset_init() { return Preset{}; }

// Unusable elements are dropped one by one: [0, "x", 5] gives {5}. An array left with nothing
// gives an empty list, not `def`, so a preset can be stored with no steps at all.
std::vector<double> sched_read_steps(const json& record, std::string_view key, const std::vector<double>& def) {
  if (!record.is_object()) return def;
  auto it = record.find(key);
  if (it == record.end() || !it->is_array()) return def;
  std::vector<double> out;
  for (const json& v : *it) {
    if (!v.is_number()) continue;
    const double m = v.get<double>();
    if (m > 0) out.push_back(std::min(m, kMaxStepMinutes));  // NaN fails m > 0
  }
  return out;
}

Preset sched_preset_from_json(const json& r) {
  Preset p = sched_preset_init();
  p.id = json_get_string(r, "id", p.id);
  p.name = json_get_string(r, "name", p.name);
  // Any text but exactly "sm2", a missing key included, selects "fsrs".
  p.algorithm = json_get_string(r, "algorithm") == "sm2" ? "sm2" : "fsrs";
  p.desired_retention = std::clamp(json_get_double(r, "desired_retention", p.desired_retention), 0.7, 0.99);
  p.learn_steps = sched_read_steps(r, "learn_steps", p.learn_steps);
  p.relearn_steps = sched_read_steps(r, "relearn_steps", p.relearn_steps);
  // For these three fields a value under the third argument becomes the fourth: new_per_day -5
  // gives 0, max_interval 0 gives 1.
  p.new_per_day = clamp_int(json_get_int(r, "new_per_day", p.new_per_day), 1, 0, 9999);
  p.reviews_per_day = clamp_int(json_get_int(r, "reviews_per_day", p.reviews_per_day), 1, 0, 99999);
  p.max_interval = clamp_int(json_get_int(r, "max_interval", p.max_interval), 2, 1, 36500);
  p.graduating_interval = std::clamp(json_get_int(r, "graduating_interval", p.graduating_interval), 1, 365);
  p.easy_interval = std::clamp(json_get_int(r, "easy_interval", p.easy_interval), 1, 365);
  p.starting_ease = std::clamp(json_get_double(r, "starting_ease", p.starting_ease), 1.3, 5.0);
  p.easy_bonus = std::clamp(json_get_double(r, "easy_bonus", p.easy_bonus), 1.0, 5.0);
  p.hard_factor = std::clamp(json_get_double(r, "hard_factor", p.hard_factor), 1.0, 2.0);
  p.interval_modifier = std::clamp(json_get_double(r, "interval_modifier", p.interval_modifier), 0.5, 2.0);
  p.lapse_factor = std::clamp(json_get_double(r, "lapse_factor", p.lapse_factor), 0.0, 1.0);
  p.min_lapse_interval = std::clamp(json_get_int(r, "min_lapse_interval", p.min_lapse_interval), 1, 365);
  p.leech_threshold = std::clamp(json_get_int(r, "leech_threshold", p.leech_threshold), 1, 999);
  p.leech_suspend = json_get_bool(r, "leech_suspend", p.leech_suspend);
  p.bury_new_siblings = json_get_bool(r, "bury_new_siblings", p.bury_new_siblings);
  p.bury_review_siblings = json_get_bool(r, "bury_review_siblings", p.bury_review_siblings);
  p.new_order = one_of(json_get_string(r, "new_order"), {"added", "random"}, p.new_order);
  p.review_order = one_of(json_get_string(r, "review_order"), {"due", "random", "difficulty", "retrievability"},
                          p.review_order);
  p.mix = one_of(json_get_string(r, "mix"), {"mixed", "first", "last"}, p.mix);
  p.fuzz = json_get_bool(r, "fuzz", p.fuzz);
  p.ask_confidence = json_get_bool(r, "ask_confidence", p.ask_confidence);
  if (r.is_object()) {
    auto it = r.find("weights");
    if (it != r.end() && it->is_array()) {
      std::vector<double> w;
      for (const json& v : *it)
        if (v.is_number()) w.push_back(v.get<double>());
      // Non-numbers are dropped before the count. Any count but 19 leaves the list empty, which
      // selects the built-in weights, so a partial set is never used.
      if (w.size() == 19) p.weights = std::move(w);
    }
  }
  return p;
}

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
  // An empty list is written as an empty array, which reads back as empty: 0 is not 19 here, and
  // the step lists don't return to their defaults.
  j["weights"] = p.weights;
  // A preset not stored yet has no id; the key is then left out rather than written as an empty
  // text.
  if (!p.id.empty()) j["id"] = p.id;
  return j;
}

// Does nothing once the record exists, so `new_per_day` matters only to the call that creates it.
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

Preset sched_preset_by_id(Store& s, std::string_view id) {
  if (const json* r = store_get(s, "presets", id)) {
    Preset p = sched_preset_from_json(*r);
    // The id asked for wins over whatever the record's own "id" key holds.
    p.id = std::string(id);
    return p;
  }
  Preset p = sched_preset_init();
  if (const json* r = store_get(s, "presets", kDefaultPresetId)) p = sched_preset_from_json(*r);
  // Set even when the default record was read, so the caller can tell from the id that the
  // fallback was taken.
  p.id = kDefaultPresetId;
  return p;
}

// An unknown deck and a deck without "preset_id" both use the default preset; a deck naming a
// preset that is gone reaches it through sched_preset_by_id.
Preset sched_preset_of_deck(Store& s, std::string_view deck_id) {
  const json* deck = store_get(s, "decks", deck_id);
  const std::string id = deck ? json_get_string(*deck, "preset_id", kDefaultPresetId) : kDefaultPresetId;
  return sched_preset_by_id(s, id);
}

std::vector<Preset> sched_list_presets(Store& s) {
  sched_ensure_default_preset(s, 20);
  std::vector<Preset> out;
  for (const json* r : store_list(s, "presets")) {
    Preset p = sched_preset_from_json(*r);
    p.id = json_get_string(*r, "id");
    out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end(), [](const Preset& a, const Preset& b) {
    const bool ad = a.id == kDefaultPresetId, bd = b.id == kDefaultPresetId;
    if (ad != bd) return ad;
    const std::string an = ascii_lower(a.name), bn = ascii_lower(b.name);
    if (an != bn) return an < bn;  // byte order, a prefix first
    // Names may repeat, and std::sort doesn't keep the order of equals; the id settles it, so the
    // list comes out the same on each call.
    return a.id < b.id;
  });
  return out;
}

json& sched_save_preset(Store& s, const Preset& preset) {
  json j = sched_preset_to_json(preset);
  if (!preset.id.empty()) {
    if (json* r = store_get(s, "presets", preset.id)) {
      // Copied key by key instead of replacing the record, so keys a Preset doesn't carry, such as
      // "created_at", survive.
      for (auto it = j.begin(); it != j.end(); ++it) (*r)[it.key()] = it.value();
      store_touch(s, "presets", preset.id);
      return *r;
    }
  }
  return store_put(s, "presets", j);
}

// Invalid words are skipped while the valid ones are kept: "1m ? 10m" gives {1, 10} with ok false.
// Empty text gives an empty list with ok true.
std::vector<double> sched_parse_steps_text(std::string_view text, bool* ok) {
  std::vector<double> out;
  bool all_valid = true;
  size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // Only trailing spaces were left; going on would call back() on an empty word.
    if (start == i) break;
    std::string word = ascii_lower(text.substr(start, i - start));
    // Minutes per unit; a bare number counts as minutes, so "90" is 90 and "30s" is 0.5.
    double unit = 1;
    const char last = word.back();
    if (last == 'd') unit = 1440;
    else if (last == 'h') unit = 60;
    else if (last == 's') unit = 1.0 / 60;
    if (last >= 'a' && last <= 'z') word.pop_back();
    bool valid = false;
    // A lone unit such as "h" leaves no number and is invalid.
    if (!word.empty()) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      // strtod stops at the first character it can't use, so the whole word must be consumed:
      // "1h30m" fails at the "h". An overflow such as "1e999" fails the finite test.
      valid = end == word.c_str() + word.size() && std::isfinite(v) && v > 0;
      if (valid) out.push_back(std::min(v * unit, kMaxStepMinutes));
    }
    if (!valid) all_valid = false;
  }
  if (ok) *ok = all_valid;
  return out;
}

// Picks the largest unit that divides evenly: 1440 gives "1d", 120 "2h", 90 "90m", 0.5 "30s". %g
// keeps six significant digits, so 1234.567 becomes "1234.57m". sched_parse_steps_text reads these
// words back, but rejects "(none)".
std::string sched_format_steps(const std::vector<double>& minutes) {
  if (minutes.empty()) return "(none)";
  std::string out;
  char buf[64];
  for (double m : minutes) {
    if (m >= 1440 && std::fmod(m, 1440) == 0) std::snprintf(buf, sizeof buf, "%gd", m / 1440);
    else if (m >= 60 && std::fmod(m, 60) == 0) std::snprintf(buf, sizeof buf, "%gh", m / 60);
    else if (m < 1) std::snprintf(buf, sizeof buf, "%gs", m * 60);
    else std::snprintf(buf, sizeof buf, "%gm", m);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}
