/*
 * Turns a memory state and an answer into the next state, and a state and elapsed days into a
 * chance of recall. Weights pass through fsrs_load_weights, which holds them to the ranges the
 * formulas expect. For a card without a stored state, fsrs_memory_of_card replays its log through
 * fsrs_next_memory or estimates one from the SM-2 fields. The result is returned and not written
 * into the card.
 */
#include "cards/sched/fsrs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cards/sched/presets.h"
#include "cards/sched/records.h"

namespace {

constexpr FsrsWeights kDefaultWeights = {
    0.40255, 1.18385, 3.173,  15.69105, 7.1949, 0.5345,  1.4604, 0.0046, 1.54575, 0.1192,
    1.01925, 1.9395,  0.11,   0.29605,  2.2698, 0.2315,  2.9898, 0.51655, 0.6621,
};

// In the order of FsrsWeights. Each upper bound must stay above its lower one, as fsrs_fit_to_unit
// divides by the difference.
constexpr FsrsBounds kWeightBounds = {{
    {0.001, 100}, {0.001, 100}, {0.001, 100}, {0.001, 100}, {1, 10},     {0.001, 4},  {0.001, 4},
    {0.001, 0.75}, {0, 4.5},    {0, 0.8},     {0.001, 3.5}, {0.001, 5},  {0.001, 0.25},
    {0.001, 0.9}, {0, 4},       {0, 1},       {1, 6},       {0, 2},      {0, 2},
}};

bool has_key(const json& record, const char* key) {
  return record.is_object() && record.contains(key);
}

}  // namespace

FsrsWeights fsrs_default_weights() { return kDefaultWeights; }

const FsrsBounds& fsrs_weight_bounds() { return kWeightBounds; }

FsrsWeights fsrs_load_weights(const std::vector<double>& weights) {
  FsrsWeights w = kDefaultWeights;
  if (weights.size() != w.size()) return w;
  for (size_t i = 0; i < w.size(); ++i) {
    // std::clamp would let NaN through, so the default is kept instead.
    if (std::isnan(weights[i])) continue;
    w[i] = std::clamp(weights[i], kWeightBounds[i].lo, kWeightBounds[i].hi);
  }
  return w;
}

double fsrs_retrievability(double t, double stability) {
  // Written as a negated test so that NaN is caught as well. A negative t counts as 0 and gives a
  // chance of 1.
  if (!(stability > 0)) return 0;
  if (!(t > 0)) t = 0;
  return std::pow(1 + kFsrsFactor * t / stability, kFsrsDecay);
}

// The forgetting curve solved for t. For 0.9 the power is 100/81, less 1 is 19/81, so the result
// is the stability itself; for 0.8 it is about 2.4 times the stability.
double fsrs_interval_for_retention(double stability, double desired_retention) {
  double r = fsrs_clamp_range(desired_retention, 0.7, 0.99);
  return stability / kFsrsFactor * (std::pow(r, 1 / kFsrsDecay) - 1);
}

FsrsMemory fsrs_next_memory(const FsrsWeights& w, const FsrsMemory& before, int grade, double t) {
  const int g = std::clamp(grade, 1, 4);
  FsrsMemory out;
  out.has_state = true;
  if (!before.has_state) {
    out.stability = std::max(w[g - 1], 0.1);
    out.difficulty = fsrs_initial_difficulty(w, g);
    return out;
  }

  const double s = before.stability;
  const double d = before.difficulty;
  double s2;
  if (t < 1) {
    // With the default weights a same-day grade 3 multiplies stability by about 1.41 and grade 1
    // by about 0.50.
    s2 = s * std::exp(w[17] * (g - 3 + w[18]));
  } else {
    const double r = fsrs_retrievability(t, s);
    if (g > 1) {
      const double hard = g == 2 ? w[15] : 1;
      const double easy = g == 4 ? w[16] : 1;
      // The growth shrinks as recall gets likelier: at r = 1 the factor exp(0) - 1 is 0 and
      // stability stays as it was.
      s2 = s * (1 + std::exp(w[8]) * (11 - d) * std::pow(s, -w[9]) * (std::exp(w[10] * (1 - r)) - 1) * hard * easy);
    } else {
      const double forget = w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) * std::exp(w[14] * (1 - r));
      // The cap keeps a lapse from leaving more stability than s / exp(w17 * w18), whatever the
      // forget formula gives.
      s2 = std::min(s / std::exp(w[17] * w[18]), forget);
    }
  }

  const double d0 = fsrs_initial_difficulty(w, 4);
  // Grades below 3 raise difficulty, grade 4 lowers it, and the step shrinks to nothing as d nears
  // 10. With the default w6, d = 5 and grade 1 give 5 + 1.4604 * 2 * 5 / 9, about 6.62.
  const double damped = d - w[6] * (g - 3) * (10 - d) / 9;
  const double d2 = w[7] * d0 + (1 - w[7]) * damped;

  out.stability = fsrs_clamp_range(s2, kFsrsMinStability, kFsrsMaxStability);
  out.difficulty = fsrs_clamp_range(d2, 1, 10);
  return out;
}

FsrsMemory fsrs_memory_of_card(Store& s, const json& card, const FsrsWeights& w) {
  FsrsMemory m;
  if (has_key(card, "stab") && has_key(card, "diff")) {
    double stab = json_get_double(card, "stab", 0);
    double diff = json_get_double(card, "diff", 0);
    if (stab > 0 && diff >= 1 && diff <= 10) return {stab, diff, true};
  }
  if (sched_card_state(card) == kCardNew) return m;

  std::vector<json*> log = sched_card_revlog(s, json_get_string(card, "id"));
  // A log that starts later in the card's life would have its first record taken for a first
  // answer. A missing "state" reads as -1 and also rules out the replay.
  if (!log.empty() && json_get_int64(*log.front(), "state", -1) == 0) {
    int64_t prev_day = 0;
    for (const json* e : log) {
      int64_t kind = json_get_int64(*e, "kind", -1);
      // Other kinds are passed over without moving prev_day, so the next gap runs from the last
      // real answer.
      if (kind != kRevlogLearn && kind != kRevlogReview && kind != kRevlogRelearn) continue;
      const int64_t day = json_get_int(*e, "day", 0);  // within +-1e9: no overflow below
      double t = m.has_state ? static_cast<double>(day - prev_day) : 0;
      int grade = static_cast<int>(std::clamp<int64_t>(json_get_int64(*e, "grade", 1), 1, 4));
      m = fsrs_next_memory(w, m, grade, t);
      prev_day = day;
    }
    if (m.has_state) return m;
  }

  double interval = json_get_double(card, "interval", 0);
  double ease = json_get_double(card, "ease", 2.5);
  // Ease 2.5 maps to difficulty 5 and ease 1.3 to 5 + 1.2 * 25 / 6 = 10; the interval stands in
  // for stability.
  return {std::max(interval, 1.0), fsrs_clamp_range(5 + (2.5 - ease) * 25 / 6, 1, 10), true};
}

// Without "last_review" the last answer is placed at due less interval: due 120 and interval 20
// give day 100, so on day 110 ten days have passed.
double fsrs_card_retrievability_at(const json& card, int32_t day) {
  // Day numbers and intervals read within +-1e9, so that damaged ones can't
  // overflow the differences.
  int64_t last;
  if (has_key(card, "last_review"))
    last = json_get_int(card, "last_review", 0);
  else
    last = int64_t{json_get_int(card, "due", day)} - json_get_int(card, "interval", 0);
  double stab = json_get_double(card, "stab", 0);
  if (stab <= 0) stab = std::max(json_get_double(card, "interval", 1), 0.5);
  int64_t elapsed = std::max<int64_t>(0, int64_t{day} - last);
  return fsrs_retrievability(static_cast<double>(elapsed), stab);
}

double fsrs_card_retrievability_now(Store& s, const json& card, const SchedClock& clock) {
  if (sched_card_state(card) == kCardNew) return -1;
  const Preset preset = sched_preset_of_deck(s, json_get_string(card, "deck_id"));
  const FsrsMemory m = fsrs_memory_of_card(s, card, fsrs_load_weights(preset.weights));
  if (!m.has_state) return -1;
  int64_t last;
  if (has_key(card, "last_review"))
    last = json_get_int(card, "last_review", 0);
  else
    last = int64_t{json_get_int(card, "due", clock.today)} - std::max(0, json_get_int(card, "interval", 0));
  const int64_t elapsed = std::max<int64_t>(0, int64_t{clock.today} - last);
  return fsrs_retrievability(static_cast<double>(elapsed), m.stability);
}
