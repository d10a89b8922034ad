/*
 * Turns a card, a grade and a preset into the card's next scheduling values without writing to the
 * card. sched_next_state takes the SM-2 or the FSRS branch; each settles a next state plus either
 * a step with its delay or an interval in days, and a shared tail turns these into the changed
 * keys. Cards in learning or relearning go through learning_step in both branches. The button
 * labels come from running the same function once per grade, which works because the fuzz is a
 * hash of card values and not a random draw.
 */
#include "cards/sched/scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/sched/card_fields.h"
#include "cards/sched/fsrs.h"
#include "core/city_hash.h"
#include "core/timeid.h"

namespace {

constexpr int64_t kDayMs = 86400000;

int64_t step_ms(double minutes) { return std::llround(minutes * 60000.0); }

// The learning-step part of an answer, shared by both branches.
struct StepMove {
  // When set, sched_next_state reads neither step nor delay_ms and works out an interval instead.
  bool graduate = false;
  int step = 0;
  int64_t delay_ms = 0;
};

StepMove learning_step(const std::vector<double>& steps, int e, int grade) {
  StepMove m;
  const int count = static_cast<int>(steps.size());
  // With no steps, or a stored step past the end of a list that has fewer steps, the card
  // graduates whatever the grade, Again included. From here on steps[0] exists.
  if (count == 0 || e > count || grade == 3) {
    m.graduate = true;
    return m;
  }
  switch (grade) {
    case 0:
      m.step = 0;
      m.delay_ms = step_ms(steps[0]);
      break;
    case 1:
      m.step = e;
      // Hard repeats the current step; e may equal count, hence the min. On the first step it
      // waits midway between the first two: steps of 1 and 10 minutes give 5.5, while a single
      // step of 10 gives 15.
      if (e > 0) m.delay_ms = step_ms(steps[std::min(e, count - 1)]);
      else m.delay_ms = step_ms(count == 1 ? 1.5 * steps[0] : (steps[0] + steps[1]) / 2);
      break;
    default:
      // With two steps, Good on step 0 moves to step 1 and waits steps[1]; Good on step 1 reaches
      // 2, the count, and graduates.
      m.step = e + 1;
      if (m.step >= count) m.graduate = true;
      else m.delay_ms = step_ms(steps[m.step]);
      break;
  }
  return m;
}

int32_t fuzz_interval(int32_t g, const Preset& p, const json& card) {
  // The spread grows more slowly the longer the interval. For g = 10 it is 1 + 0.15 * 4.5 + 0.10 *
  // 3 = 1.975, so the result falls in 8 to 12 days.
  const double delta = 1 + 0.15 * std::max(0.0, std::min<double>(g, 7) - 2.5) +
                       0.10 * std::max(0.0, std::min<double>(g, 20) - 7) + 0.05 * std::max(0.0, g - 20.0);
  int64_t low = std::max<int64_t>(std::lround(g - delta), 2);
  const int64_t high = std::min<int64_t>(std::lround(g + delta), p.max_interval);
  // When max_interval cuts high below low, low gives way, so the span in the remainder below is at
  // least 1.
  low = std::min(low, high);
  // Seeded by the id and the count of answers so far: asking again for the same answer gives the
  // same day, while the next answer gets a new draw.
  const std::string key = json_get_string(card, "id") + "#" + std::to_string(json_get_int(card, "reps", 0));
  uint64_t h = city_hash64(key);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<int32_t>(low + static_cast<int64_t>(h % static_cast<uint64_t>(high - low + 1)));
}

// True at the threshold and then every half threshold: with 8, at 8, 12 and 16 lapses. The max
// keeps the divisor at 1 for thresholds below 4.
bool is_leech(int lapses, int threshold) {
  return lapses >= threshold && (lapses - threshold) % std::max(1, threshold / 2) == 0;
}

}  // namespace

SchedOutcome sched_next_state(Store& s, const json& card, int grade, const Preset& p, const SchedClock& k,
                              bool fuzz) {
  SchedOutcome out;
  const int g = std::clamp(grade, 0, 3);
  const int state = sched_card_state(card);
  const bool relearning = state == kCardRelearning;
  const std::vector<double>& steps = relearning ? p.relearn_steps : p.learn_steps;
  // A damaged negative step counts as the first one.
  const int e0 = state == kCardNew ? 0 : std::max(0, json_get_int(card, "step", 0));
  const int32_t v = std::max(0, json_get_int(card, "interval", 0));

  int n = state;
  int e = 0;
  int64_t delay = 0;
  int64_t f = 0;
  double ease = 0;
  bool lapse = false;
  FsrsMemory memory;  // written by the FSRS branch only
  const bool sm2 = p.algorithm == "sm2";

  if (sm2) {
    ease = state == kCardNew ? p.starting_ease
                             : std::clamp(json_get_double(card, "ease", p.starting_ease), 1.3, 5.0);
    if (state == kCardReview) {
      const double m = p.interval_modifier;
      if (g == 0) {
        lapse = true;
        // The shortened interval is stored even while the card relearns, and graduating from
        // relearning reads it back through v.
        f = std::max<int64_t>(std::lround(v * p.lapse_factor), p.min_lapse_interval);
        ease = std::max(ease - 0.2, 1.3);
        if (p.relearn_steps.empty()) {
          n = kCardReview;
        } else {
          n = kCardRelearning;
          e = 0;
          delay = step_ms(p.relearn_steps[0]);
        }
      } else {
        const int64_t late = std::max<int64_t>(0, static_cast<int64_t>(k.today) - json_get_int(card, "due", k.today));
        int64_t hard = std::lround(p.hard_factor * v * m);
        // Good credits half of the days overdue, Easy all of them and Hard none. With v = 10, 4
        // days late, ease 2.5 and m = 1, Good gives 12 * 2.5 = 30 days.
        int64_t good = std::lround((v + late / 2.0) * ease * m);
        int64_t easy = std::lround((v + late) * ease * p.easy_bonus * m);
        // Rounding can make short intervals equal, so each grade is pushed at least a day past the
        // one before. The cap comes last and may make them equal again.
        hard = std::max<int64_t>(hard, v + 1);
        good = std::max(good, hard + 1);
        easy = std::max(easy, good + 1);
        f = std::min<int64_t>(g == 1 ? hard : g == 2 ? good : easy, p.max_interval);
        n = kCardReview;
        // The ease changes after the intervals are computed, so this answer still uses the old
        // one.
        if (g == 1) ease = std::max(ease - 0.15, 1.3);
        else if (g == 3) ease += 0.15;
      }
    } else {
      const StepMove mv = learning_step(steps, e0, g);
      if (mv.graduate) {
        n = kCardReview;
        const int64_t grad = relearning ? std::max<int64_t>(v, p.min_lapse_interval) : p.graduating_interval;
        const int64_t easy = relearning ? grad + 1 : p.easy_interval;
        f = g == 3 ? easy : grad;
      } else {
        n = relearning ? kCardRelearning : kCardLearning;
        e = mv.step;
        delay = mv.delay_ms;
        f = relearning ? v : 0;
      }
    }
  } else {
    const FsrsWeights w = fsrs_load_weights(p.weights);
    FsrsMemory before;
    double t = 0;
    if (state != kCardNew) {
      before = fsrs_memory_of_card(s, card, w);
      // Day numbers read within +-1e9, so that a damaged one can't overflow the difference.
      const int64_t last = card.is_object() && card.contains("last_review")
                               ? json_get_int(card, "last_review", 0)
                               : int64_t{json_get_int(card, "due", 0)} - v;
      t = static_cast<double>(std::max<int64_t>(0, int64_t{k.today} - last));
      if (before.has_state) out.retrievability = fsrs_retrievability(t, before.stability);
    }
    // The FSRS grades run from 1 to 4, hence g + 1.
    memory = fsrs_next_memory(w, before, g + 1, t);
    ease = json_get_double(card, "ease", p.starting_ease);
    auto ivl = [&](double stability) {
      return std::clamp<int64_t>(std::lround(fsrs_interval_for_retention(stability, p.desired_retention)), 1,
                                 p.max_interval);
    };
    if (state == kCardReview) {
      if (g == 0) {
        lapse = true;
        if (p.relearn_steps.empty()) {
          n = kCardReview;
          f = ivl(memory.stability);
        } else {
          n = kCardRelearning;
          e = 0;
          delay = step_ms(p.relearn_steps[0]);
          // Nothing is kept for later: graduation here takes its interval from the stability.
          f = 0;
        }
      } else {
        // All three are computed whatever the grade, since Good must exceed Hard and Easy must
        // exceed Good. If Hard is already at a maximum of 100, Good becomes 101 and the final cap
        // brings it back to 100.
        const int64_t hard = ivl(fsrs_next_memory(w, before, 2, t).stability);
        const int64_t good = std::max(ivl(fsrs_next_memory(w, before, 3, t).stability), hard + 1);
        const int64_t easy =
            std::max(std::min<int64_t>(good, p.max_interval) + 1, ivl(fsrs_next_memory(w, before, 4, t).stability));
        f = std::min<int64_t>(g == 1 ? hard : g == 2 ? good : easy, p.max_interval);
        n = kCardReview;
      }
    } else {
      const StepMove mv = learning_step(steps, e0, g);
      if (mv.graduate) {
        n = kCardReview;
        f = ivl(memory.stability);
      } else {
        n = relearning ? kCardRelearning : kCardLearning;
        e = mv.step;
        delay = mv.delay_ms;
        f = 0;
      }
    }
  }

  json& c = out.changes;
  c["state"] = n;
  c["reps"] = json_get_int(card, "reps", 0) + 1;
  // Only Again on a review card is a lapse; failing once more while relearning leaves the count as
  // it is.
  const int lapses = json_get_int(card, "lapses", 0) + (lapse ? 1 : 0);
  c["lapses"] = lapses;
  c["ease"] = std::round(ease * 1000) / 1000;
  // Set by the first answer and carried along unchanged after that.
  const int64_t first_day = json_get_int64(card, "first_day", -1);
  c["first_day"] = first_day >= 0 ? first_day : static_cast<int64_t>(k.today);
  c["last_review"] = k.today;
  if (!sm2) {
    c["stab"] = std::round(memory.stability * 10000) / 10000;
    c["diff"] = std::round(memory.difficulty * 10000) / 10000;
  }
  if (n == kCardReview) {
    int32_t gi = static_cast<int32_t>(std::clamp<int64_t>(f, 1, p.max_interval));
    // Needs the consent of both the caller and the preset; intervals of 1 or 2 days stay exact.
    if (fuzz && p.fuzz && gi > 2) gi = fuzz_interval(gi, p, card);
    c["interval"] = gi;
    c["due"] = static_cast<int64_t>(k.today) + gi;
    c["step"] = 0;
    c["due_at"] = 0;
    out.interval = gi;
    out.delay_ms = 0;
  } else {
    // Whole days of the delay move the calendar date at the same wall-clock
    // time; the due day is the calendar day of that moment, so a daylight
    // saving change never shifts it.
    const int64_t due_at = sched_add_local_days_ms(k.now_ms, delay / kDayMs) + delay % kDayMs;
    c["step"] = e;
    c["due_at"] = due_at;
    // Only the difference of calendar days is added to today: a 10-minute delay begun at 23:55
    // ends after midnight and is due at today + 1.
    c["due"] = static_cast<int64_t>(k.today) + (day_from_ms(due_at) - day_from_ms(k.now_ms));
    c["interval"] = n == kCardRelearning ? f : 0;
    out.delay_ms = delay;
    out.interval = 0;
  }
  out.leech = lapse && state == kCardReview && is_leech(lapses, p.leech_threshold);
  return out;
}

std::string sched_format_delay(int64_t delay_ms) {
  const double m = static_cast<double>(delay_ms) / 60000.0;
  char buf[32];
  if (m < 1) return "<1m";
  if (m < 60) std::snprintf(buf, sizeof buf, "%dm", static_cast<int>(std::lround(m)));
  else if (m < 1440) std::snprintf(buf, sizeof buf, "%.0fh", m / 60);
  else std::snprintf(buf, sizeof buf, "%.0fd", m / 1440);
  return buf;
}

std::array<std::string, 4> sched_button_labels(Store& s, const json& card, const Preset& preset,
                                                const SchedClock& clock) {
  std::array<std::string, 4> labels;
  for (int g = 0; g < 4; ++g) {
    // Fuzz is on, so a label shows the fuzzed interval that an answer given with fuzz would get.
    const SchedOutcome o = sched_next_state(s, card, g, preset, clock, true);
    labels[g] = o.delay_ms > 0 ? sched_format_delay(o.delay_ms) : sched_interval_label(o.interval);
  }
  return labels;
}
