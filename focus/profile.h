// The focus timer's modes and the student's focus options ("focus_prefs" in
// "settings.json"). Plain values, read afresh by every caller; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

// One timer mode; lengths in minutes.
struct FocusMode {
  std::string id;
  std::string name;
  int32_t focus = 25;  // 0 for the open-ended mode
  int32_t short_break = 5;
  int32_t long_break = 15;
  int32_t long_break_every = 4;  // 0: breaks are never long
  bool open_ended = false;
};

// The five modes in the order of the mode chooser: "pomodoro", "deep",
// "ultradian", "custom", "stopwatch". Built once, read-only.
const std::vector<FocusMode>& focus_modes();
// A copy of the mode with that id (an unknown id gives "pomodoro"); for
// "custom" the four lengths replace the table's, clamped to 1..600, 1..120,
// 1..120 and 0..20, and the name becomes "Custom <focus>/<short>".
FocusMode focus_mode_find(std::string_view id, int32_t custom_focus, int32_t custom_short, int32_t custom_long,
                          int32_t custom_every);

// The ambient sound of focus sessions (the "sound" object).
struct FocusSound {
  std::string name = "off";  // "off" or an ambient sound id
  int32_t volume = 50;       // percent
  bool in_breaks = false;
};

// The distraction guard's options (the "guard" object).
struct FocusGuard {
  bool enabled = false;
  std::string mode = "block";  // "block" or "allow"
  std::vector<std::string> categories{"social", "games", "video"};
  std::vector<std::string> apps;
  std::vector<std::string> allowed;
  std::vector<std::string> sites;
  bool strict = false;
  std::string friction = "breathe";  // "none", "wait", "breathe" or "type"
  int32_t friction_seconds = 30;
  int32_t permit_minutes = 5;
};

struct FocusProfile {
  std::string mode = "pomodoro";
  bool auto_breaks = false;
  bool auto_focus = false;
  int32_t cycles = 4;
  bool reflect = true;
  bool fullscreen = true;
  bool dnd = false;
  bool break_tips = true;
  FocusSound sound;
  FocusGuard guard;
};

// Never fails: a value that is not an object gives every default; wrong
// types keep defaults, numbers are clamped, unknown words fall back.
FocusProfile focus_profile_read(const json& value);
// Every key, as an object.
json focus_profile_write(const FocusProfile& profile);
// The strings of an array member, trimmed, empty ones and non-strings
// skipped, at most `max` of them; a missing key or a non-array gives none.
std::vector<std::string> json_get_trimmed_list(const json& object, std::string_view key, size_t max);
