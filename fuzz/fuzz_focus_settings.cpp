// settings.json as the helper processes read it at each pass: its focus
// options and saved focus state. The options read back equal from what they
// write, and the state's summary stays inside its ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json_util.h"
#include "focus/profile.h"
#include "focus/timer.h"
#include "focus/tips.h"

namespace {

constexpr int64_t kNow = 1'760'000'000'000;

const json& member_or_whole(const json& settings, std::string_view key) {
  static const json empty = json::object();
  if (!settings.is_object()) return settings;
  const json* m = json_find_member(settings, key);
  return m ? *m : empty;
}

void check_profile(const json& prefs) {
  const FocusProfile p = focus_profile_read(prefs);
  if (p.cycles < 1 || p.cycles > 12 || p.sound.volume < 0 || p.sound.volume > 100) std::abort();
  if (p.guard.categories.size() > 10 || p.guard.apps.size() > 200 || p.guard.sites.size() > 200) std::abort();
  const json written = focus_profile_write(p);
  const FocusProfile back = focus_profile_read(json_parse_safe(json_dump(written, -1), 200));
  if (back.mode != p.mode || back.cycles != p.cycles || back.sound.name != p.sound.name ||
      back.guard.mode != p.guard.mode || back.guard.apps != p.guard.apps ||
      back.guard.categories != p.guard.categories || back.guard.permit_minutes != p.guard.permit_minutes)
    std::abort();
  if (focus_profile_write(back) != written) std::abort();
}

void check_state(const json& state) {
  for (const int64_t now : {kNow, int64_t{0}, INT64_MIN, INT64_MAX}) {
    const FocusRunSummary s = focus_state_peek(state, now);
    if (s.phase < 0 || s.phase > 2 || (s.in_focus && !s.running)) std::abort();
  }
  (void)focus_break_tip(json_get_int64(state, "pomos", 0));
  // The timer's restore, then a frame: the state stays in its ranges.
  Store store;
  FocusState st;
  FocusEnv env;
  env.store = &store;
  env.saved_state = state;
  env.now_ms = kNow;
  env.app_time = 5;
  focus_state_restore(st, env);
  if (st.phase < 0 || st.phase > 2 || st.pomos < 0 || st.elapsed < 0) std::abort();
  if (!st.stopwatch && st.remaining > st.total) std::abort();
  env.app_time = 6;
  focus_tick(st, env);
  (void)focus_state_json(st, kNow, "pomodoro");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json settings = json_parse_safe(std::string_view(reinterpret_cast<const char*>(data), size), 200);
  check_profile(member_or_whole(settings, "focus_prefs"));
  check_state(member_or_whole(settings, "focus_state"));
  return 0;
}
