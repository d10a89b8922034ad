// Break ideas, and what the helper processes read of a running session from
// the saved focus state. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"

// The ten screen-free break ideas, in order. Built once, read-only.
const std::vector<std::string>& focus_break_tips();
// The idea shown after `pomos` completed focus blocks.
const std::string& focus_break_tip(int64_t pomos);

struct FocusRunSummary {
  bool running = false;
  bool in_focus = false;  // running and in a focus period
  bool stopwatch = false;
  int32_t phase = 0;  // 0 focus, 1 short break, 2 long break
  int64_t ends_at = 0;  // ms since 1970
  double seconds_left = 0;  // negative once the end has passed; 0 when not worked out
};

// From the "focus_state" object at `now_ms`; never fails. A countdown whose
// end passed 2 s or more ago, or that has no end, reads as not running.
FocusRunSummary focus_state_peek(const json& state, int64_t now_ms);
