/*
 * Moves the settings between the record in memory, JSON and the file. Loading parses the text,
 * opens the sealed calendar passwords, fills the record and clamps it; saving turns the record
 * into JSON and seals those passwords before writing. The record thus holds them plain, while what
 * is written holds them sealed. The functions share no state but the record passed to them.
 */
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "app/secret_box.h"
#include "core/files.h"
#include "core/text.h"

namespace {

constexpr float kFontScaleMin = 0.8f;
constexpr float kFontScaleMax = 1.6f;

// The same order as the cases of object_field: index 1 is "plugins" in both. A new entry needs a
// case there and a higher bound in the two loops that run to 4.
const char* const kObjectKeys[] = {"focus_state", "plugins", "focus_prefs", "calendar_secrets"};

json* object_field(Settings& s, int i) {
  switch (i) {
    case 0: return &s.focus_state;
    case 1: return &s.plugins;
    case 2: return &s.focus_prefs;
    default: return &s.calendar_secrets;
  }
}

int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// The file's "calendar_secrets" as the record keeps them: sealed values
// opened, plain ones (older files) as they are, and those that don't open
// under this user's key left out.
void open_calendar_secrets(json& j) {
  auto it = j.find("calendar_secrets");
  if (it == j.end() || !it->is_object()) return;
  std::string key;
  // Tells a key not looked up yet from one that wasn't found, so a missing key costs one lookup,
  // not one for each sealed value.
  bool key_read = false;
  json opened = json::object();
  for (auto& [id, value] : it->items()) {
    if (!value.is_string() || !secret_is_sealed(value.get_ref<const std::string&>())) {
      opened[id] = value;
      continue;
    }
    // Loading passes false, so it makes no key file.
    if (!key_read) key = secret_key(false);
    key_read = true;
    std::string plain;
    // The entry's id is the context, so a sealed value moved under another id doesn't open.
    if (secret_open(key, id, value.get_ref<const std::string&>(), plain)) opened[id] = plain;
  }
  *it = std::move(opened);
}

// Each password sealed under this user's key (made on the first one). Only
// sealed values are written: without a key they stay in memory only.
json sealed_calendar_secrets(const json& secrets) {
  json sealed = json::object();
  if (!secrets.is_object()) return sealed;
  std::string key;
  bool key_read = false;
  for (auto& [id, value] : secrets.items()) {
    if (!value.is_string()) continue;
    if (!key_read) key = secret_key(true);
    key_read = true;
    std::string box = secret_seal(key, id, value.get_ref<const std::string&>());
    if (!box.empty()) sealed[id] = std::move(box);
  }
  return sealed;
}

// Secrets are opened before the record is filled, and the clamp comes last because
// settings_from_json leaves several ranges unchecked. Text that isn't an object returns before s
// is touched.
bool apply_text(Settings& s, const std::string& text) {
  json j = json_parse_safe(text, 200);
  if (!j.is_object()) return false;
  open_calendar_secrets(j);
  settings_from_json(s, j);
  settings_clamp(s);
  return true;
}

// A double from the file becomes the float field only once it is inside the
// field's range (a huge double does not fit a float). NaN stays NaN.
float font_scale_from_double(double d) {
  // 1e300 becomes 1.6, while NaN is passed on for settings_clamp to turn into 1.0.
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(std::clamp(d, static_cast<double>(kFontScaleMin), static_cast<double>(kFontScaleMax)));
}

}  // namespace

json settings_to_json(const Settings& s) {
  json o = json::object();
  o["server_url"] = s.server_url;
  o["token"] = s.token;
  o["welcome_done"] = s.welcome_done;
  o["setup_done"] = s.setup_done;
  o["major"] = s.major;
  o["degree"] = s.degree;
  o["study_year"] = s.study_year;
  o["account_name"] = s.account_name;
  o["data_account_server"] = s.data_account_server;
  o["data_account_name"] = s.data_account_name;
  o["auto_sync"] = s.auto_sync;
  o["sync_minutes"] = s.sync_minutes;
  o["ai_provider"] = s.ai_provider;
  o["ai_key"] = s.ai_key;
  o["ai_model"] = s.ai_model;
  o["ai_base_url"] = s.ai_base_url;
  o["tts_provider"] = s.tts_provider;
  o["tts_key"] = s.tts_key;
  o["tts_model"] = s.tts_model;
  o["tts_base_url"] = s.tts_base_url;
  o["listen_voices"] = s.listen_voices;
  o["ai_local_model"] = s.ai_local_model;
  o["new_per_day"] = s.new_per_day;
  o["daily_goal"] = s.daily_goal;
  o["pomo_work"] = s.pomo_work;
  o["pomo_short"] = s.pomo_short;
  o["pomo_long"] = s.pomo_long;
  o["pomo_long_every"] = s.pomo_long_every;
  o["font_scale"] = static_cast<double>(s.font_scale);
  o["light_theme"] = s.light_theme;
  o["follow_system_theme"] = s.follow_system_theme;
  o["week_start"] = s.week_start;
  o["accent2"] = s.accent2;
  // Older versions read these two; "look" 4 marks "accent2" as the one to use.
  o["look"] = 4;
  // Shifted down by one, with the two lowest sharing a slot: accent2 0 and 1 give 0, 2 gives 1, 6
  // gives 5.
  o["accent"] = std::max(s.accent2, 1) - 1;
  o["sidebar_folded"] = s.sidebar_folded;
  o["language"] = s.language;
  o["device_id"] = s.device_id;
  o["focus_state"] = s.focus_state;
  o["plugins"] = s.plugins;
  o["focus_prefs"] = s.focus_prefs;
  o["calendar_secrets"] = s.calendar_secrets;
  return o;
}

// A missing key mostly keeps the field, but welcome_done, setup_done and, below look 3, accent2
// ignore the old value. Address and token are read first because welcome_done falls back on them,
// and setup_done falls back on welcome_done: a file with both texts and neither flag sets both
// flags true.
void settings_from_json(Settings& s, const json& j) {
  s.server_url = json_get_string(j, "server_url", s.server_url);
  s.token = json_get_string(j, "token", s.token);
  // Files from before the welcome screen: a signed-in account had seen it.
  const bool signed_in = !text_trim(s.server_url).empty() && !text_trim(s.token).empty();
  s.welcome_done = json_get_bool(j, "welcome_done", signed_in);

  s.account_name = json_get_string(j, "account_name", s.account_name);
  s.data_account_server = json_get_string(j, "data_account_server", s.data_account_server);
  s.data_account_name = json_get_string(j, "data_account_name", s.data_account_name);
  s.setup_done = json_get_bool(j, "setup_done", s.welcome_done);

  s.major = json_get_string(j, "major", s.major);
  s.degree = json_get_int(j, "degree", s.degree);
  // -1 stands for none chosen, so -7 becomes -1, while 9 becomes 4.
  if (s.degree < 0) s.degree = -1;
  if (s.degree > 4) s.degree = 4;
  s.study_year = clamp_int(json_get_int(j, "study_year", s.study_year), 0, 6);

  s.auto_sync = json_get_bool(j, "auto_sync", s.auto_sync);
  s.sync_minutes = json_get_int(j, "sync_minutes", s.sync_minutes);
  s.ai_provider = json_get_int(j, "ai_provider", s.ai_provider);
  s.ai_key = json_get_string(j, "ai_key", s.ai_key);

  s.tts_provider = clamp_int(json_get_int(j, "tts_provider", s.tts_provider), 0, 2);
  s.tts_key = json_get_string(j, "tts_key", s.tts_key);
  s.tts_model = json_get_string(j, "tts_model", s.tts_model);
  s.tts_base_url = json_get_string(j, "tts_base_url", s.tts_base_url);
  s.listen_voices = json_get_int(j, "listen_voices", s.listen_voices) > 0 ? 1 : 0;

  s.ai_model = json_get_string(j, "ai_model", s.ai_model);
  s.ai_base_url = json_get_string(j, "ai_base_url", s.ai_base_url);
  s.ai_local_model = json_get_string(j, "ai_local_model", s.ai_local_model);
  if (s.ai_local_model == "gemma-3-4b") s.ai_local_model = "gemma-4-e4b";  // renamed model

  s.new_per_day = json_get_int(j, "new_per_day", s.new_per_day);
  s.daily_goal = json_get_int(j, "daily_goal", s.daily_goal);
  s.pomo_work = json_get_int(j, "pomo_work", s.pomo_work);
  s.pomo_short = json_get_int(j, "pomo_short", s.pomo_short);
  s.pomo_long = json_get_int(j, "pomo_long", s.pomo_long);
  s.pomo_long_every = json_get_int(j, "pomo_long_every", s.pomo_long_every);
  s.font_scale = font_scale_from_double(json_get_double(j, "font_scale", static_cast<double>(s.font_scale)));
  s.light_theme = json_get_bool(j, "light_theme", s.light_theme);
  s.follow_system_theme = json_get_bool(j, "follow_system_theme", s.follow_system_theme);
  s.week_start = clamp_int(json_get_int(j, "week_start", s.week_start), 0, 6);

  // "look" below 3 comes from before the accent presets: their "accent2"
  // meant something else. Under look 3 an "accent2" of 0 was the default.
  const int look = json_get_int(j, "look", 0);
  // A file without "look" counts as 0 and gets preset 2 whatever its accent2 says. An accent2 of 0
  // turns into 2 under look 3 but stays 0 under look 4.
  if (look < 3) {
    s.accent2 = 2;
  } else {
    s.accent2 = json_get_int(j, "accent2", s.accent2);
    if (look == 3 && s.accent2 == 0) s.accent2 = 2;
  }

  s.sidebar_folded = json_get_bool(j, "sidebar_folded", s.sidebar_folded);
  s.language = json_get_string(j, "language", s.language);
  if (s.language != "ar") s.language = "en";
  s.device_id = json_get_string(j, "device_id", s.device_id);

  if (j.is_object()) {
    for (int i = 0; i < 4; ++i) {
      auto it = j.find(kObjectKeys[i]);
      // The stored object replaces the field whole, with no merging of entries; a value of another
      // type leaves the field alone.
      if (it != j.end() && it->is_object()) *object_field(s, i) = *it;
    }
  }
}

// Brings a record into range however it was filled: sync_minutes 0 becomes 1, daily_goal 1000
// becomes 600. degree, study_year, tts_provider, listen_voices, week_start and language are not
// touched here; settings_from_json limits them.
void settings_clamp(Settings& s) {
  s.sync_minutes = clamp_int(s.sync_minutes, 1, 60);
  s.ai_provider = clamp_int(s.ai_provider, 0, 3);
  s.new_per_day = clamp_int(s.new_per_day, 0, 200);
  s.daily_goal = clamp_int(s.daily_goal, 10, 600);
  s.pomo_work = clamp_int(s.pomo_work, 5, 120);
  s.pomo_short = clamp_int(s.pomo_short, 1, 30);
  s.pomo_long = clamp_int(s.pomo_long, 5, 60);
  s.pomo_long_every = clamp_int(s.pomo_long_every, 2, 8);
  // std::clamp lets NaN through, as comparisons with it are false, so it is replaced first.
  if (std::isnan(s.font_scale)) s.font_scale = 1.0f;
  s.font_scale = std::clamp(s.font_scale, kFontScaleMin, kFontScaleMax);
  s.accent2 = clamp_int(s.accent2, 0, 6);
  s.server_url = text_trim(s.server_url);
  s.token = text_trim(s.token);
  s.ai_key = text_trim(s.ai_key);
  s.ai_model = text_trim(s.ai_model);
  // Comes after the trim, so that a name of only spaces gets the default too.
  if (s.ai_model.empty()) s.ai_model = kDefaultAiModel;
  for (int i = 0; i < 4; ++i) {
    json* field = object_field(s, i);
    if (!field->is_object()) *field = json::object();
  }
}

bool settings_load(Settings& s, const std::string& path) {
  std::string text;
  return file_read_all(path, text) && apply_text(s, text);
}

// s changes only when loaded is returned. A file that exists but can't be read gives
// reset_not_kept at once, without trying a copy.
SettingsLoad settings_load_keeping(Settings& s, const std::string& path, int64_t now_ms) {
  std::string text;
  if (!file_read_all(path, text)) return file_exists(path) ? SettingsLoad::reset_not_kept : SettingsLoad::missing;
  if (apply_text(s, text)) return SettingsLoad::loaded;
  // The copy takes the bytes as they are, a byte-order mark included.
  const bool kept = file_copy_aside(path, path + ".broken-" + std::to_string(now_ms));
  return kept ? SettingsLoad::reset_kept : SettingsLoad::reset_not_kept;
}

// settings_to_json puts the passwords in plain, so they must be replaced before the dump. The
// first password may make the key file here, and a fresh nonce for each means the sealed text
// differs from save to save.
bool settings_save(const Settings& s, const std::string& path) {
  json j = settings_to_json(s);
  j["calendar_secrets"] = sealed_calendar_secrets(s.calendar_secrets);
  return file_write_atomic(path, json_dump(j, 2));
}

std::string settings_default_server_url() {
  const char* env = std::getenv("VIZIVUDADER_DEFAULT_SERVER");
  const std::string typed = env ? text_trim(env) : std::string();
  return typed.empty() ? std::string(kDefaultServerUrl) : typed;
}

// Trims for itself, so the answer also holds for a record that hasn't been through settings_clamp:
// a token of only spaces is no token.
bool settings_is_connected(const Settings& s) {
  return !text_trim(s.server_url).empty() && !text_trim(s.token).empty();
}
