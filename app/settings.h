// The student's choices that are not study records, kept in "settings.json".
#pragma once

#include <cstdint>
#include <string>

#include "core/json_util.h"

// Server address used when the settings hold none.
inline constexpr const char kDefaultServerUrl[] = "https://vizivudader.example";
// The default server address: VIZIVUDADER_DEFAULT_SERVER when it is set
// (trimmed, not empty), else kDefaultServerUrl. The welcome screen signs in
// there, and the Settings take it when their address is empty.
std::string settings_default_server_url();

// Model name for the hosted AI providers when none is set.
inline constexpr const char kDefaultAiModel[] = "claude-sonnet-5-5";

struct Settings {
  std::string server_url;
  std::string token;  // secret
  bool welcome_done = false;
  bool setup_done = false;
  std::string major;
  int32_t degree = -1;  // -1: none chosen
  int32_t study_year = 0;
  std::string account_name;
  // The account this data folder last synced with (server address and name);
  // empty until the first sign-in or good sync.
  std::string data_account_server;
  std::string data_account_name;
  bool auto_sync = true;
  int32_t sync_minutes = 5;
  int32_t ai_provider = 0;  // 0 own server, 1 Anthropic, 2 OpenAI-compatible, 3 on-device
  std::string ai_key;       // secret
  std::string ai_model = kDefaultAiModel;
  std::string ai_base_url;
  int32_t tts_provider = 0;
  std::string tts_key;  // secret
  std::string tts_model;
  std::string tts_base_url;
  int32_t listen_voices = 0;  // 0 the server's voices, 1 the device's own
  std::string ai_local_model;
  int32_t new_per_day = 20;
  int32_t daily_goal = 60;  // minutes
  int32_t pomo_work = 25;
  int32_t pomo_short = 5;
  int32_t pomo_long = 15;
  int32_t pomo_long_every = 4;
  float font_scale = 1.0f;
  bool light_theme = false;
  bool follow_system_theme = true;
  int32_t week_start = 5;  // Monday = 0
  int32_t accent2 = 2;     // accent preset index
  bool sidebar_folded = false;
  std::string language = "en";
  std::string device_id;
  json focus_state = json::object();
  json plugins = json::object();
  json focus_prefs = json::object();
  json calendar_secrets = json::object();  // secrets
};

// The record as JSON, passwords plain; the file form (settings_save) has
// each value of "calendar_secrets" sealed (app/secret_box.h).
json settings_to_json(const Settings& s);
// A missing key or a value of another JSON type keeps the field's value.
void settings_from_json(Settings& s, const json& j);
void settings_clamp(Settings& s);
// True when the file held a JSON object and was applied; otherwise s is
// left as it was. A sealed value of "calendar_secrets" that doesn't open under
// this user's key is left out; a plain one is read as it is.
bool settings_load(Settings& s, const std::string& path);
// What settings_load_keeping found.
enum class SettingsLoad { loaded, missing, reset_kept, reset_not_kept };
// settings_load that tells a missing file from one that is there but can't be
// read or holds no JSON object: that one is first copied beside itself as
// "<path>.broken-<now_ms>" (owner-only, never over another file), so that a
// save of the defaults doesn't lose it; reset_not_kept when no copy could be
// made.
SettingsLoad settings_load_keeping(Settings& s, const std::string& path, int64_t now_ms);
// Written owner-only: the file holds secrets. The calendar passwords go in
// sealed; when no key can be had they are left out of the file.
bool settings_save(const Settings& s, const std::string& path);
// Signed in: trimmed server address and trimmed token both non-empty.
bool settings_is_connected(const Settings& s);
