/*
 * Loads and saves the planning preferences as one JSON record in the store. Loading starts from
 * the defaults in PlanPrefs, overrides them with what the record holds and forces each number into
 * its range, so the planner can rely on the limits without checking again. Saving writes all
 * fields back under the same keys that loading reads, so a new preference has to be added in both.
 */
#include "plan/prefs.h"

#include <algorithm>

#include "core/json_util.h"

namespace {

constexpr const char* kCollection = "planprefs";
constexpr const char* kRecordId = "planner";

// A missing key gives the default, and a number out of range moves to the nearest limit instead of
// being refused.
int read_clamped(const json& rec, const char* key, int def, int lo, int hi) {
  return std::clamp(json_get_int(rec, key, def), lo, hi);
}

// A JSON integer bounded to -1e9..1e9; false for anything else.
bool read_integer(const json& v, int64_t& out) {
  if (v.is_number_unsigned()) {
    // Bounded before the cast, because a large unsigned value could turn negative as int64_t.
    out = static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), 1000000000));
  } else if (v.is_number_integer()) {
    out = std::clamp<int64_t>(v.get<int64_t>(), -1000000000, 1000000000);
  } else {
    return false;
  }
  return true;
}

void read_study_days(const json& rec, PlanPrefs& p) {
  auto it = rec.find("study_days");
  // Anything but a list of seven leaves the defaults, so a day can't shift to another weekday.
  if (it == rec.end() || !it->is_array() || it->size() != 7) return;
  // An entry that isn't a boolean counts as a study day.
  for (size_t i = 0; i < 7; ++i) p.study_days[i] = (*it)[i].is_boolean() ? (*it)[i].get<bool>() : true;
}

void read_peak(const json& rec, PlanPrefs& p) {
  auto it = rec.find("peak");
  if (it == rec.end() || !it->is_array()) return;
  for (const json& e : *it) {
    int64_t start = 0, end = 0;
    // A malformed pair is skipped alone; the others are still read.
    if (!e.is_array() || e.size() != 2 || !read_integer(e[0], start) || !read_integer(e[1], end)) continue;
    start = std::max<int64_t>(start, 0);
    end = std::clamp<int64_t>(end, 0, 1440);
    // A pair of -30 and 1500 becomes 0 to 1440, while 600 to 600 is empty and dropped. The bounds
    // above make the narrowing casts lossless.
    if (start < end) p.peak.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end));
  }
  std::sort(p.peak.begin(), p.peak.end());
}

}  // namespace

PlanPrefs plan_prefs_load(Store& s) {
  PlanPrefs p;
  const json* found = store_get(s, kCollection, kRecordId);
  if (!found) return p;
  const json& r = *found;
  p.day_start = read_clamped(r, "day_start", p.day_start, 0, 1430);
  p.day_end = read_clamped(r, "day_end", p.day_end, 10, 1440);
  // A day that ends before it starts gets one hour: a start of 1300 gives an end of 1360, and from
  // 1380 on the end is midnight, 1440.
  if (p.day_start >= p.day_end) p.day_end = p.day_start < 1380 ? p.day_start + 60 : 1440;
  read_study_days(r, p);
  p.min_block = read_clamped(r, "min_block", p.min_block, 10, 240);
  // Raised to min_block where needed, since block_length in the planner expects the maximum not to
  // lie below the minimum.
  p.max_block = std::max(read_clamped(r, "max_block", p.max_block, 10, 300), p.min_block);
  p.gap = read_clamped(r, "gap", p.gap, 0, 120);
  p.buffer = read_clamped(r, "buffer", p.buffer, 0, 120);
  p.daily_max = read_clamped(r, "daily_max", p.daily_max, 0, 1440);
  p.horizon = read_clamped(r, "horizon", p.horizon, 1, 28);
  p.default_estimate = read_clamped(r, "default_estimate", p.default_estimate, 10, 600);
  p.review_minutes = read_clamped(r, "review_minutes", p.review_minutes, 5, 60);
  p.min_priority = read_clamped(r, "min_priority", p.min_priority, 1, 4);
  p.reviews = json_get_bool(r, "reviews", p.reviews);
  read_peak(r, p);
  p.load_max = read_clamped(r, "load_max", p.load_max, 60, 1440);
  p.ramp_days = read_clamped(r, "ramp_days", p.ramp_days, 0, 60);
  p.ramp_pct = read_clamped(r, "ramp_pct", p.ramp_pct, 0, 200);
  p.card_reviews = json_get_bool(r, "card_reviews", p.card_reviews);
  p.learn_topics = json_get_bool(r, "learn_topics", p.learn_topics);
  p.learn_minutes = read_clamped(r, "learn_minutes", p.learn_minutes, 10, 300);
  p.auto_reschedule = json_get_bool(r, "auto_reschedule", p.auto_reschedule);
  return p;
}

void plan_prefs_save(Store& s, const PlanPrefs& p) {
  json peak = json::array();
  // Stored as two-element arrays, the shape read_peak accepts.
  for (const auto& [start, end] : p.peak) peak.push_back(json::array({start, end}));
  json out = {{"id", kRecordId},
              {"day_start", p.day_start},
              {"day_end", p.day_end},
              {"study_days", p.study_days},
              {"min_block", p.min_block},
              {"max_block", p.max_block},
              {"gap", p.gap},
              {"buffer", p.buffer},
              {"daily_max", p.daily_max},
              {"horizon", p.horizon},
              {"default_estimate", p.default_estimate},
              {"review_minutes", p.review_minutes},
              {"min_priority", p.min_priority},
              {"reviews", p.reviews},
              {"peak", std::move(peak)},
              {"load_max", p.load_max},
              {"ramp_days", p.ramp_days},
              {"ramp_pct", p.ramp_pct},
              {"card_reviews", p.card_reviews},
              {"learn_topics", p.learn_topics},
              {"learn_minutes", p.learn_minutes},
              {"auto_reschedule", p.auto_reschedule}};
  json* stored = store_get(s, kCollection, kRecordId);
  if (!stored) {
    store_put(s, kCollection, out);
    return;
  }
  // Copied key by key into the existing record, because replacing it would lose keys unknown to
  // this code.
  for (auto it = out.begin(); it != out.end(); ++it) (*stored)[it.key()] = it.value();
  store_touch(s, kCollection, kRecordId);
}
