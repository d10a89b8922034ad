// The break ideas and the summary of a saved focus state.
#include "focus/tips.h"

#include <algorithm>

// Picks a break idea by a running count and works out, from a saved focus state and a given clock
// time, whether a session is still going. The list is built on the first call and then shared by
// reference.
const std::vector<std::string>& focus_break_tips() {
  static const std::vector<std::string> tips{
      "Stand up and stretch - arms up, then touch your toes.",
      "Drink a glass of water.",
      "Look at something at least 6 metres away for 20 seconds - your eyes have been working close up.",
      "Walk around the room, or to the window and back.",
      "Close your eyes and take five slow breaths: in for 4, out for 6.",
      "Roll your shoulders and neck gently.",
      "Tidy one small thing on your desk.",
      "Step outside for a minute of fresh air, if you can.",
      "Say out loud one thing you just learned - it helps it stick.",
      "Have a small healthy snack.",
  };
  return tips;
}

const std::string& focus_break_tip(int64_t pomos) {
  const auto& tips = focus_break_tips();
  const int64_t n = static_cast<int64_t>(tips.size());
  // Wraps round the ten ideas: 10 gives the first again, 13 the fourth. A negative count becomes
  // 0, as its remainder could be negative and index out of bounds.
  return tips[static_cast<size_t>(std::max<int64_t>(pomos, 0) % n)];
}

FocusRunSummary focus_state_peek(const json& state, int64_t now_ms) {
  FocusRunSummary s;
  if (!state.is_object()) return s;
  s.phase = std::clamp(json_get_int(state, "phase", 0), 0, 2);
  s.stopwatch = json_get_bool(state, "stopwatch", false);
  s.ends_at = json_get_int64(state, "ends_at", 0);
  const bool stored_running = json_get_bool(state, "running", false);
  if (!s.stopwatch && stored_running) {
    // In doubles: a stray "ends_at" near the int64 limits can't overflow.
    s.seconds_left = (static_cast<double>(s.ends_at) - static_cast<double>(now_ms)) / 1000.0;
    // With an end at 10000 ms, 11500 gives -1.5 and still runs; 12000 gives -2.0 and doesn't.
    s.running = s.seconds_left > -2.0 && s.ends_at > 0;
  } else {
    // A stopwatch has no end to test, so its stored flag decides.
    s.running = stored_running;
  }
  s.in_focus = s.running && s.phase <= 0;
  return s;
}
