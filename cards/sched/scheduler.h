// The card scheduler: the next state of a card for an answer, under its
// deck's preset, with SM-2 or FSRS intervals. Pure: the card is not changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cards/sched/presets.h"
#include "cards/sched/records.h"
#include "core/store.h"

struct SchedOutcome {
  json changes = json::object();  // new values of the scheduling keys the answer sets
  int32_t interval = 0;           // days; 0 unless the card becomes a review card
  int64_t delay_ms = 0;           // learning delay; 0 for a review card
  bool leech = false;             // this answer makes the card a leech
  double retrievability = -1;     // chance of recall before the answer (FSRS), else -1
};

// grade: 0 again, 1 hard, 2 good, 3 easy.
SchedOutcome sched_next_state(Store& s, const json& card, int grade, const Preset& preset, const SchedClock& clock,
                              bool fuzz);
// "<1m", "10m", "3h", "2d".
std::string sched_format_delay(int64_t delay_ms);
// Labels of again, hard, good and easy: exactly what each answer would give.
std::array<std::string, 4> sched_button_labels(Store& s, const json& card, const Preset& preset,
                                                const SchedClock& clock);
