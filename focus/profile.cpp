// The modes table and the focus options read from and written to JSON.
#include "focus/profile.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text.h"

namespace {

// Reads the focus options from JSON into a FocusProfile, writes them back, and holds the fixed
// table of timer modes. Reading starts from a default-built profile and hands a field's present
// value to the getter as its fallback, so most defaults live in the struct initialisers alone. The
// mode, sound and friction words are checked against tables and the numbers clamped on the way in.
// Writing checks nothing, so a value out of range in memory is only corrected by the next read.
constexpr size_t kMaxCategories = 10;
constexpr size_t kMaxNames = 200;

// Sound names of older versions and the sounds they became.
constexpr std::array<std::array<std::string_view, 2>, 3> kRetiredSounds{{
    {"pink", "white"},
    {"storm", "rain"},
    {"brown", "fire"},
}};
constexpr std::array<std::string_view, 7> kSoundNames{"off", "white", "rain", "ocean", "wind", "fire", "stream"};
constexpr std::array<std::string_view, 4> kFrictions{"none", "wait", "breathe", "type"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_mode_id(std::string_view id) {
  const auto& modes = focus_modes();
  return std::any_of(modes.begin(), modes.end(), [&](const FocusMode& m) { return m.id == id; });
}

// The clamp comes after the lookup, so it covers the fallback as well: a "volume" of 140 gives
// 100, a "friction_seconds" of 2 gives 5.
int32_t read_clamped(const json& object, std::string_view key, int32_t def, int32_t lo, int32_t hi) {
  return std::clamp<int32_t>(json_get_int(object, key, def), lo, hi);
}

// A retired name is swapped first and the result then checked, so "storm" gives "rain". A name in
// neither table gives "off", whatever the profile held before. The comparison is case-sensitive.
std::string sound_name(std::string name) {
  for (const auto& [old_name, new_name] : kRetiredSounds) {
    if (name == old_name) {
      name = new_name;
      break;
    }
  }
  return one_of(kSoundNames, name) ? name : "off";
}

void read_sound(const json& j, FocusSound& sound) {
  sound.name = sound_name(json_get_string(j, "name", sound.name));
  sound.volume = read_clamped(j, "volume", sound.volume, 0, 100);
  sound.in_breaks = json_get_bool(j, "in_breaks", sound.in_breaks);
}

void read_guard(const json& j, FocusGuard& guard) {
  guard.enabled = json_get_bool(j, "enabled", guard.enabled);
  // No fallback is passed here: a missing mode, or any word but "allow", means "block".
  guard.mode = json_get_string(j, "mode") == "allow" ? "allow" : "block";
  // The key is looked for first because the list has defaults: without the key they stay, while an
  // empty array clears them. The three lists below start empty and need no such test.
  if (json_find_member(j, "categories")) guard.categories = json_get_trimmed_list(j, "categories", kMaxCategories);
  guard.apps = json_get_trimmed_list(j, "apps", kMaxNames);
  guard.allowed = json_get_trimmed_list(j, "allowed", kMaxNames);
  guard.sites = json_get_trimmed_list(j, "sites", kMaxNames);
  guard.strict = json_get_bool(j, "strict", guard.strict);
  std::string friction = json_get_string(j, "friction", guard.friction);
  guard.friction = one_of(kFrictions, friction) ? std::move(friction) : "breathe";
  guard.friction_seconds = read_clamped(j, "friction_seconds", guard.friction_seconds, 5, 300);
  guard.permit_minutes = read_clamped(j, "permit_minutes", guard.permit_minutes, 1, 60);
}

}  // namespace

const std::vector<FocusMode>& focus_modes() {
  // The rows are filled by position, so they must follow the field order of FocusMode. The first
  // row has to stay "pomodoro", as focus_mode_find falls back to it.
  static const std::vector<FocusMode> modes{
      {"pomodoro", "Pomodoro 25/5", 25, 5, 15, 4, false},
      {"deep", "Deep work 50/10", 50, 10, 10, 0, false},
      {"ultradian", "Long focus 90/20", 90, 20, 20, 0, false},
      {"custom", "Custom", 25, 5, 15, 4, false},
      {"stopwatch", "Stopwatch (open-ended)", 0, 5, 15, 0, true},
  };
  return modes;
}

FocusMode focus_mode_find(std::string_view id, int32_t custom_focus, int32_t custom_short, int32_t custom_long,
                          int32_t custom_every) {
  const auto& modes = focus_modes();
  auto it = std::find_if(modes.begin(), modes.end(), [&](const FocusMode& m) { return m.id == id; });
  // This is a copy, so the custom lengths below never reach the shared table.
  FocusMode mode = it == modes.end() ? modes.front() : *it;
  if (mode.id == "custom") {
    mode.focus = std::clamp<int32_t>(custom_focus, 1, 600);
    mode.short_break = std::clamp<int32_t>(custom_short, 1, 120);
    mode.long_break = std::clamp<int32_t>(custom_long, 1, 120);
    mode.long_break_every = std::clamp<int32_t>(custom_every, 0, 20);
    // Built after the clamping, so the name shows the lengths in force: a focus of 700 and a short
    // break of 0 give "Custom 600/1".
    mode.name = "Custom " + std::to_string(mode.focus) + "/" + std::to_string(mode.short_break);
  }
  return mode;
}

std::vector<std::string> json_get_trimmed_list(const json& object, std::string_view key, size_t max) {
  std::vector<std::string> out;
  const json* list = json_find_member(object, key);
  if (!list || !list->is_array()) return out;
  for (const json& item : *list) {
    // The limit counts kept names, not items looked at: with max 2, ["", 5, " a ", "b", "c"] gives
    // "a" and "b". Duplicates are kept.
    if (out.size() >= max) break;
    if (!item.is_string()) continue;
    std::string name = text_trim(item.get_ref<const std::string&>());
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

FocusProfile focus_profile_read(const json& value) {
  FocusProfile p;
  if (!value.is_object()) return p;
  std::string mode = json_get_string(value, "mode", p.mode);
  // An id outside the table leaves the default in place.
  if (is_mode_id(mode)) p.mode = std::move(mode);
  p.auto_breaks = json_get_bool(value, "auto_breaks", p.auto_breaks);
  p.auto_focus = json_get_bool(value, "auto_focus", p.auto_focus);
  p.cycles = read_clamped(value, "cycles", p.cycles, 1, 12);
  p.reflect = json_get_bool(value, "reflect", p.reflect);
  p.fullscreen = json_get_bool(value, "fullscreen", p.fullscreen);
  p.dnd = json_get_bool(value, "dnd", p.dnd);
  p.break_tips = json_get_bool(value, "break_tips", p.break_tips);
  if (const json* sound = json_find_member(value, "sound"); sound && sound->is_object()) read_sound(*sound, p.sound);
  if (const json* guard = json_find_member(value, "guard"); guard && guard->is_object()) read_guard(*guard, p.guard);
  return p;
}

json focus_profile_write(const FocusProfile& p) {
  const FocusGuard& g = p.guard;
  // The keys must match those read above, or an option falls back to its default on the next read.
  // A nested list becomes an object only because each entry in it is a pair that starts with a
  // string.
  return json{
      {"mode", p.mode},
      {"auto_breaks", p.auto_breaks},
      {"auto_focus", p.auto_focus},
      {"cycles", p.cycles},
      {"reflect", p.reflect},
      {"fullscreen", p.fullscreen},
      {"dnd", p.dnd},
      {"break_tips", p.break_tips},
      {"sound", {{"name", p.sound.name}, {"volume", p.sound.volume}, {"in_breaks", p.sound.in_breaks}}},
      {"guard",
       {{"enabled", g.enabled},
        {"mode", g.mode},
        {"categories", g.categories},
        {"apps", g.apps},
        {"allowed", g.allowed},
        {"sites", g.sites},
        {"strict", g.strict},
        {"friction", g.friction},
        {"friction_seconds", g.friction_seconds},
        {"permit_minutes", g.permit_minutes}}},
  };
}
