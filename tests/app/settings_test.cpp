/*
 * Checks the settings record on its way to the file and back. A load reads the JSON over the
 * record it is given, brings numbers into range and leaves the record alone if the text cannot be
 * used. A save writes every field, readable by the owner only, with the calendar passwords sealed
 * under a key from the user's config folder. The tests mostly change a default or filled record by
 * hand and compare it with the loaded one. Those that save passwords first point the config folder
 * to a temporary place, so the user's real key is not touched.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/secret_box.h"
#include "core/files.h"
#include "core/json_util.h"
#include "support/test_support.h"

namespace {

// An environment variable set (or, with nullptr, unset) for the object's
// lifetime.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer that
  // getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  // A copy would put the old value back a second time, perhaps after someone else had changed the
  // variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The user's config folder (where the key lives) in a folder of its own.
struct ConfigHome {
  // The folder has to be declared before the variable, which takes its path. Members are destroyed
  // in reverse, so the variable is put back before the folder goes.
  TempDir dir;
  ScopedEnv env{"XDG_CONFIG_HOME", dir.path().c_str()};
  std::string key_path() const { return dir.file("vizivudader/secrets.key"); }
};

// Whole-record comparison through the file form (every field is a key).
void expect_same(const Settings& actual, const Settings& expected) {
  // A field that settings_to_json leaves out would escape this comparison, so a new field must be
  // added there first.
  EXPECT_EQ(settings_to_json(actual), settings_to_json(expected));
}

mode_t file_mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission bits together with the set-id and sticky bits, and drops the file type
  // that st_mode also holds.
  return st.st_mode & 07777;
}

// A record with every field away from its default and inside its range.
Settings filled_settings() {
  Settings s;
  s.server_url = "https://my.server.test";
  s.token = "tok-123";
  s.welcome_done = true;
  // False although the welcome is done: a value given in the file has to win over the rule that
  // the setup follows the welcome.
  s.setup_done = false;
  s.major = "هندسة البرمجيات";
  s.degree = 3;
  s.study_year = 4;
  s.account_name = "Salma";
  s.data_account_server = "https://my.server.test";
  s.data_account_name = "Salma";
  s.auto_sync = false;
  s.sync_minutes = 17;
  s.ai_provider = 3;
  s.ai_key = "sk-secret";
  s.ai_model = "some-model";
  // The blanks around the address are meant: a load has to return them as they were saved.
  s.ai_base_url = " https://ai.test/v1 ";
  s.tts_provider = 2;
  s.tts_key = "tts-secret";
  s.tts_model = "voice-1";
  s.tts_base_url = "https://tts.test";
  s.listen_voices = 1;
  s.ai_local_model = "gemma-4-e4b";
  s.new_per_day = 0;
  s.daily_goal = 600;
  s.pomo_work = 50;
  s.pomo_short = 10;
  s.pomo_long = 30;
  s.pomo_long_every = 8;
  s.font_scale = 1.15f;
  s.light_theme = true;
  s.follow_system_theme = false;
  s.week_start = 0;
  s.accent2 = 6;
  s.sidebar_folded = true;
  s.language = "ar";
  s.device_id = "0123456789ab";
  // The time is too large for 32 bits, so it would show if these objects were narrowed on the way.
  s.focus_state = json{{"running", true}, {"ends_at", 1700000000123LL}};
  s.plugins = json{{"timer", {{"enabled", false}}}};
  s.focus_prefs = json{{"sounds", json::array({1, 2})}};
  s.calendar_secrets = json{{"cal-1", "pw"}};
  return s;
}

TEST(SettingsTest, DefaultsAndEveryKeyOfTheFile) {
  const json expected = json::parse(R"({
    "account_name": "", "accent": 1, "accent2": 2, "ai_base_url": "", "ai_key": "",
    "ai_local_model": "", "ai_model": "claude-sonnet-5-5", "ai_provider": 0,
    "auto_sync": true, "calendar_secrets": {}, "daily_goal": 60, "data_account_name": "",
    "data_account_server": "", "degree": -1,
    "device_id": "", "focus_prefs": {}, "focus_state": {}, "follow_system_theme": true,
    "font_scale": 1.0, "language": "en", "light_theme": false, "listen_voices": 0,
    "look": 4, "major": "", "new_per_day": 20, "plugins": {}, "pomo_long": 15,
    "pomo_long_every": 4, "pomo_short": 5, "pomo_work": 25, "server_url": "",
    "setup_done": false, "sidebar_folded": false, "study_year": 0, "sync_minutes": 5,
    "token": "", "tts_base_url": "", "tts_key": "", "tts_model": "", "tts_provider": 0,
    "week_start": 5, "welcome_done": false
  })");
  json actual = settings_to_json(Settings{});
  // The count and the full list both have to change with a new field. The accent of 1 above is
  // worked out from the default accent2 of 2.
  EXPECT_EQ(actual.size(), 42u);
  EXPECT_EQ(actual, expected);
  EXPECT_FALSE(std::string(kDefaultServerUrl).empty());
}

// One text and what it should do to a default record. A function that does nothing means that the
// load succeeds and every field keeps its default.
struct LoadCase {
  const char* name;
  std::string text;
  std::function<void(Settings&)> expect;  // changes from the defaults
};

TEST(SettingsTest, LoadReadsClampsAndDefaults) {
  const std::vector<LoadCase> cases = {
      {"empty object", "{}", [](Settings&) {}},
      {"token without server", R"({"token": " abc "})",
       [](Settings& s) { s.token = "abc"; }},
      {"signed in without flags", R"({"server_url": " https://a.test ", "token": "t"})",
       [](Settings& s) {
         // Server and token together mean that the user has signed in before, so a file without
         // the two flags counts as past the welcome and the setup.
         s.server_url = "https://a.test";
         s.token = "t";
         s.welcome_done = true;
         s.setup_done = true;
       }},
      {"blank server with token", R"({"server_url": "   ", "token": "t"})",
       [](Settings& s) { s.token = "t"; }},
      {"explicit flags win", R"({"server_url": "u", "token": "t", "welcome_done": false})",
       [](Settings& s) {
         // The flag in the file is false and stays so, although server and token are there. The
         // setup has no key of its own and follows it.
         s.server_url = "u";
         s.token = "t";
       }},
      {"setup follows welcome", R"({"welcome_done": true})",
       [](Settings& s) {
         s.welcome_done = true;
         s.setup_done = true;
       }},
      {"setup read on its own", R"({"welcome_done": true, "setup_done": false})",
       [](Settings& s) { s.welcome_done = true; }},
      {"wrong types keep values",
       R"({"server_url": 5, "token": null, "welcome_done": "yes", "degree": "3",
           "study_year": true, "sync_minutes": [], "font_scale": "big", "light_theme": 1,
           "language": 7, "ai_model": {}, "daily_goal": "90", "focus_state": [],
           "plugins": "x", "focus_prefs": 3, "calendar_secrets": null})",
       [](Settings&) {}},
      {"low numbers",
       R"({"degree": -7, "study_year": -1, "sync_minutes": 0, "ai_provider": -2,
           "tts_provider": -1, "listen_voices": -3, "new_per_day": -1, "daily_goal": 5,
           "pomo_work": 1, "pomo_short": 0, "pomo_long": 2, "pomo_long_every": 1,
           "font_scale": 0.1, "week_start": -1, "look": 4, "accent2": -5})",
       [](Settings& s) {
         // Each of these is the lower bound of its field. The fields not listed end on a bound
         // that is also their default, such as study_year, where -1 becomes 0.
         s.degree = -1;
         s.sync_minutes = 1;
         s.daily_goal = 10;
         s.pomo_work = 5;
         s.pomo_short = 1;
         s.pomo_long = 5;
         s.pomo_long_every = 2;
         s.font_scale = 0.8f;
         s.week_start = 0;
         s.accent2 = 0;
         s.new_per_day = 0;
       }},
      {"high numbers",
       R"({"degree": 9, "study_year": 99, "sync_minutes": 1e12, "ai_provider": 9,
           "tts_provider": 5, "listen_voices": 7, "new_per_day": 18446744073709551615,
           "daily_goal": 1e300, "pomo_work": 121, "pomo_short": 31, "pomo_long": 61,
           "pomo_long_every": 9, "font_scale": 3, "week_start": 7, "look": 4,
           "accent2": 9})",
       [](Settings& s) {
         // The upper bounds. The limit must be applied before the number is narrowed to an int:
         // 18446744073709551615 is the largest unsigned 64-bit value and would otherwise turn into
         // -1, giving 0 and not 200.
         s.degree = 4;
         s.study_year = 6;
         s.sync_minutes = 60;
         s.ai_provider = 3;
         s.tts_provider = 2;
         s.listen_voices = 1;
         s.new_per_day = 200;
         s.daily_goal = 600;
         s.pomo_work = 120;
         s.pomo_short = 30;
         s.pomo_long = 60;
         s.pomo_long_every = 8;
         s.font_scale = 1.6f;
         s.week_start = 6;
         s.accent2 = 6;
       }},
      {"huge numbers", R"({"font_scale": 1e308, "degree": -1e308, "daily_goal": -1e400})",
       [](Settings& s) {
         // The degree is not listed because its lower bound of -1 is also its default.
         s.font_scale = 1.6f;
         s.daily_goal = 10;
       }},
      {"fractions truncate", R"({"daily_goal": 90.7, "font_scale": 1.25})",
       [](Settings& s) {
         // 90.7 becomes 90, cut and not rounded, while the scale is a real number and keeps its
         // fraction.
         s.daily_goal = 90;
         s.font_scale = 1.25f;
       }},
      {"accent without look", R"({"accent2": 5})", [](Settings&) {}},
      {"accent with old look", R"({"look": 2, "accent2": 5})", [](Settings&) {}},
      {"accent with look 4", R"({"look": 4, "accent2": 5})",
       [](Settings& s) { s.accent2 = 5; }},
      {"accent 0 with look 4", R"({"look": 4, "accent2": 0})",
       [](Settings& s) { s.accent2 = 0; }},
      {"accent 0 with look 3", R"({"look": 3, "accent2": 0})", [](Settings&) {}},
      {"accent 4 with look 3", R"({"look": 3, "accent2": 4})",
       [](Settings& s) { s.accent2 = 4; }},
      {"language fr", R"({"language": "fr"})", [](Settings&) {}},
      {"language AR is not ar", R"({"language": "AR"})", [](Settings&) {}},
      {"language ar", R"({"language": "ar"})", [](Settings& s) { s.language = "ar"; }},
      {"renamed local model", R"({"ai_local_model": "gemma-3-4b"})",
       [](Settings& s) { s.ai_local_model = "gemma-4-e4b"; }},
      {"texts trimmed where the file says so",
       R"({"ai_key": "  k \n", "ai_model": " m ", "ai_base_url": " b ", "tts_key": " t ",
           "major": " x "})",
       [](Settings& s) {
         // The key and the model lose their blanks, while the address, the other key and the major
         // keep theirs.
         s.ai_key = "k";
         s.ai_model = "m";
         s.ai_base_url = " b ";
         s.tts_key = " t ";
         s.major = " x ";
       }},
      {"blank model becomes the default", R"({"ai_model": "  "})", [](Settings&) {}},
      {"objects copied",
       R"({"focus_state": {"a": 1}, "plugins": {"p": {"enabled": true}},
           "focus_prefs": {"b": [1]}, "calendar_secrets": {"c": "pw"}})",
       [](Settings& s) {
         s.focus_state = json{{"a", 1}};
         s.plugins = json{{"p", {{"enabled", true}}}};
         s.focus_prefs = json{{"b", json::array({1})}};
         s.calendar_secrets = json{{"c", "pw"}};
       }},
      {"byte-order mark", "\xEF\xBB\xBF{\"major\": \"m\"}",
       [](Settings& s) { s.major = "m"; }},
  };
  TempDir dir;
  const std::string path = dir.file("settings.json");
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file_raw(path, c.text);
    // A new record for each case, so nothing read in one can hide a fault in the next.
    Settings loaded;
    EXPECT_TRUE(settings_load(loaded, path));
    Settings expected;
    c.expect(expected);
    expect_same(loaded, expected);
  }
}

TEST(SettingsTest, LoadKeepsCurrentValuesForMissingKeys) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  // Values of the wrong type count like missing ones: the goal and the focus state of the filled
  // record have to survive.
  write_file_raw(path, R"({"look": 4, "focus_state": [], "daily_goal": "x"})");
  Settings s = filled_settings();
  Settings expected = filled_settings();
  // The only fields a load recomputes when their keys are missing.
  expected.welcome_done = true;  // server and token are set
  expected.setup_done = true;    // follows welcome_done
  ASSERT_TRUE(settings_load(s, path));
  expect_same(s, expected);
}

TEST(SettingsTest, FailedLoadLeavesRecordUnchanged) {
  // 250 arrays inside each other are valid JSON, but deeper than a load accepts. Refusing them
  // keeps a strange file from using up the stack.
  std::string deep = "{\"a\": ";
  for (int i = 0; i < 250; ++i) deep += "[";
  for (int i = 0; i < 250; ++i) deep += "]";
  deep += "}";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty file", ""},
      {"broken", R"({"major": "x", )"},
      {"array", R"([{"major": "x"}])"},
      {"null", "null"},
      {"string", R"("major")"},
      {"too deep", deep},
      {"trailing garbage", R"({"major": "x"} {)"},
  };
  TempDir dir;
  const std::string path = dir.file("settings.json");
  // In several cases a usable "major" stands before the error. It must not arrive in the record,
  // so nothing may be assigned until the whole text has been parsed.
  const Settings before = filled_settings();
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    write_file_raw(path, text);
    Settings s = filled_settings();
    EXPECT_FALSE(settings_load(s, path));
    expect_same(s, before);
  }
  Settings s = filled_settings();
  // A missing file is a failed load too, with the record untouched.
  EXPECT_FALSE(settings_load(s, dir.file("missing.json")));
  expect_same(s, before);
}

TEST(SettingsTest, SaveThenLoadGivesTheSameRecord) {
  // The filled record holds a calendar password, so the save makes a key; this puts it into a
  // temporary folder.
  ConfigHome home;
  TempDir dir;
  const std::string path = dir.file("settings.json");
  const Settings saved = filled_settings();
  ASSERT_TRUE(settings_save(saved, path));
  Settings loaded;
  ASSERT_TRUE(settings_load(loaded, path));
  expect_same(loaded, saved);
  // 1.15 has no exact binary form. It goes from float to double to text and back, and has to come
  // out as the very same float.
  EXPECT_EQ(loaded.font_scale, saved.font_scale);  // exact through the double

  const std::string text = read_file_raw(path);
  // The file form is the record's JSON, the passwords sealed.
  json file_form = settings_to_json(saved);
  // Sealing gives a different text each time, so the sealed part is taken from the file itself and
  // only the rest is truly compared.
  file_form["calendar_secrets"] = json::parse(text)["calendar_secrets"];
  EXPECT_EQ(text, json_dump(file_form, 2));
  // Keys are written in alphabetical order with two blanks of indent, and accent2 of 6 appears as
  // an accent of 5.
  EXPECT_EQ(text.rfind("{\n  \"accent\": 5,\n  \"accent2\": 6,\n", 0), 0u) << text;
  // Arabic letters go into the file as they are, not as escapes.
  EXPECT_NE(text.find("\"major\": \"هندسة البرمجيات\""), std::string::npos);

  json j = json::parse(text);
  std::set<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
  const std::set<std::string> want = {
      "server_url", "token", "welcome_done", "setup_done", "major", "degree", "study_year",
      "account_name", "data_account_server", "data_account_name", "auto_sync", "sync_minutes", "ai_provider", "ai_key", "ai_model",
      "ai_base_url", "tts_provider", "tts_key", "tts_model", "tts_base_url", "listen_voices",
      "ai_local_model", "new_per_day", "daily_goal", "pomo_work", "pomo_short", "pomo_long",
      "pomo_long_every", "font_scale", "light_theme", "follow_system_theme", "week_start",
      "accent2", "look", "accent", "sidebar_folded", "language", "device_id", "focus_state",
      "plugins", "focus_prefs", "calendar_secrets"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j["look"], 4);
}

// The old key counts from one lower, but never goes below zero: 6 gives 5 and 1 gives 0, and 0
// gives 0 as well. The first two values can therefore not be told apart by it.
TEST(SettingsTest, LegacyAccentKeyWritten) {
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 0}, {2, 1}, {6, 5}};
  for (auto [accent2, accent] : cases) {
    Settings s;
    s.accent2 = accent2;
    json j = settings_to_json(s);
    EXPECT_EQ(j["accent"], accent) << "accent2 " << accent2;
    EXPECT_EQ(j["look"], 4);
  }
}

TEST(SettingsTest, SavedFileIsOwnerOnly) {
  ConfigHome home;
  TempDir dir;
  const std::string path = dir.file("settings.json");
  ASSERT_TRUE(settings_save(Settings{}, path));
  EXPECT_EQ(file_mode(path), 0600u);

  // An older readable file and a stale temporary file from a stopped save.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // Opening a file that exists keeps its old permissions, so asking for 0600 when creating it is
  // not enough. The leftover must neither block the save nor pass on its wider mode.
  write_file_raw(path + ".tmp", "old");
  ASSERT_EQ(::chmod((path + ".tmp").c_str(), 0644), 0);
  ASSERT_TRUE(settings_save(filled_settings(), path));
  EXPECT_EQ(file_mode(path), 0600u);
  // The temporary file takes the place of the real one at the end, so none is left over.
  EXPECT_FALSE(file_exists(path + ".tmp"));
}

TEST(SettingsTest, SaveFailureIsReported) {
  TempDir dir;
  // The folder of the file is not made by a save; the caller has to see to it and must look at the
  // result.
  EXPECT_FALSE(settings_save(Settings{}, dir.file("no-such-folder/settings.json")));
}

TEST(SettingsTest, ClampMovesValuesToTheNearerBound) {
  Settings s;
  s.sync_minutes = 0;
  s.ai_provider = 4;
  s.new_per_day = 201;
  s.daily_goal = 9;
  s.pomo_work = 121;
  s.pomo_short = 0;
  s.pomo_long = 61;
  s.pomo_long_every = 1;
  // NaN compares false with both bounds, so an ordinary clamp would let it through. It has to
  // become the default of 1.0.
  s.font_scale = std::numeric_limits<float>::quiet_NaN();
  s.accent2 = -1;
  s.server_url = "\t https://a.test \n";
  s.token = " t ";
  s.ai_key = " k ";
  // Nothing is left after trimming, so the model falls back to its default, which is why the
  // expected record does not mention it.
  s.ai_model = " \t ";
  s.tts_key = " tk ";  // not trimmed
  // These four must be JSON objects. An array, null, a text or a number is replaced by an empty
  // object, so that later code can look up keys in them.
  s.focus_state = json::array();
  s.plugins = nullptr;
  s.focus_prefs = "x";
  s.calendar_secrets = 5;
  settings_clamp(s);

  Settings expected;
  expected.sync_minutes = 1;
  expected.ai_provider = 3;
  expected.new_per_day = 200;
  expected.daily_goal = 10;
  expected.pomo_work = 120;
  expected.pomo_short = 1;
  expected.pomo_long = 60;
  expected.pomo_long_every = 2;
  expected.font_scale = 1.0f;
  expected.accent2 = 0;
  expected.server_url = "https://a.test";
  expected.token = "t";
  expected.ai_key = "k";
  expected.tts_key = " tk ";
  expect_same(s, expected);

  Settings inf;
  // Unlike NaN, infinity has a nearer bound and ends there.
  inf.font_scale = std::numeric_limits<float>::infinity();
  settings_clamp(inf);
  EXPECT_EQ(inf.font_scale, 1.6f);

  Settings in_range = filled_settings();
  // A record already in range has to come out as it went in. The address with blanks is replaced
  // beforehand by one without them.
  in_range.ai_base_url = "https://ai.test/v1";
  const Settings before = in_range;
  settings_clamp(in_range);
  expect_same(in_range, before);
}

// The raw values may still carry blanks here, since no clamp has run. A server or token made only
// of blanks counts as missing.
TEST(SettingsTest, ConnectedNeedsServerAndTokenAfterTrimming) {
  struct Case {
    const char* server;
    const char* token;
    bool connected;
  };
  const Case cases[] = {
      {"", "", false},         {"", "t", false},        {"   ", "t", false},
      {"https://a.test", "", false}, {"https://a.test", " \t\n", false},
      {"https://a.test", "t", true}, {" https://a.test ", " t ", true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.server_url = c.server;
    s.token = c.token;
    EXPECT_EQ(settings_is_connected(s), c.connected) << "'" << c.server << "' / '" << c.token << "'";
  }
}

// The passwords of other calendars go into the file sealed under the user's
// key, which is made once, owner-only, in the config folder.
TEST(SettingsTest, CalendarPasswordsAreSealedInTheFile) {
  ConfigHome home;
  TempDir dir;
  const std::string path = dir.file("settings.json");
  Settings saved = filled_settings();
  // The third password is empty and is sealed like the others, so the file does not tell which
  // calendars have none.
  saved.calendar_secrets = json{{"cal-1", "first-Passw0rd"}, {"cal-2", "hunter2"}, {"cal-3", ""}};
  ASSERT_TRUE(settings_save(saved, path));

  const std::string text = read_file_raw(path);
  for (const char* pw : {"first-Passw0rd", "hunter2"}) EXPECT_EQ(text.find(pw), std::string::npos) << pw;
  const json file_secrets = json::parse(text)["calendar_secrets"];
  ASSERT_EQ(file_secrets.size(), 3u);
  for (auto& [id, value] : file_secrets.items()) {
    // The prefix marks a sealed value; a load goes by it to tell one from a password in plain
    // text.
    EXPECT_TRUE(value.is_string() && value.get<std::string>().starts_with("vd1:")) << id << ": " << value;
  }
  EXPECT_NE(file_secrets["cal-1"], file_secrets["cal-2"]);

  EXPECT_EQ(file_mode(home.key_path()), 0600u);
  EXPECT_EQ(file_mode(file_parent(home.key_path())), 0700u);
  const std::string key = read_file_raw(home.key_path());
  EXPECT_EQ(key.size(), 32u);
  // With false the key is only read, not made, so this shows that the save stored the very key
  // that is used.
  EXPECT_EQ(secret_key(false), key);

  Settings loaded;
  ASSERT_TRUE(settings_load(loaded, path));
  EXPECT_EQ(loaded.calendar_secrets, saved.calendar_secrets);
  expect_same(loaded, saved);

  // A second save keeps the key and seals afresh.
  ASSERT_TRUE(settings_save(loaded, path));
  EXPECT_EQ(read_file_raw(home.key_path()), key);
  // The same password under the same key gives another text at each save, so equal texts cannot be
  // expected between two files.
  EXPECT_NE(json::parse(read_file_raw(path))["calendar_secrets"]["cal-1"], file_secrets["cal-1"]);
  Settings again;
  ASSERT_TRUE(settings_load(again, path));
  EXPECT_EQ(again.calendar_secrets, saved.calendar_secrets);
}

// What a load makes of each value of "calendar_secrets" in the file: sealed
// ones under this user's key and id open, plain ones are read, the others are
// left out.
TEST(SettingsTest, CalendarSecretsReadFromTheFile) {
  ConfigHome home;
  const std::string key = secret_key(true);
  ASSERT_EQ(key.size(), 32u);
  std::string other_key = key;
  // One changed bit is enough to make it another key of the right length.
  other_key[0] = static_cast<char>(other_key[0] ^ 1);
  std::string damaged = secret_seal(key, "a", "pw-a");
  char& mid = damaged[damaged.size() / 2];
  // The choice between two letters makes sure that the character really changes, even if it was an
  // A before.
  mid = mid == 'A' ? 'B' : 'A';
  const std::string truncated = secret_seal(key, "a", "pw-a").substr(0, 20);

  const json file = {
      {"sealed", secret_seal(key, "sealed", "pw-s")},
      {"old", "plain-pw"},
      {"old-prefixless", "vd1"},
      {"swapped", secret_seal(key, "sealed", "pw-s")},  // sealed for another id
      {"foreign", secret_seal(other_key, "foreign", "pw-f")},
      {"damaged", damaged},
      {"truncated", truncated},
      {"not-base64", "vd1:***"},
      {"empty-box", "vd1:"},
  };
  TempDir dir;
  const std::string path = dir.file("settings.json");
  write_file_raw(path, json_dump(json{{"calendar_secrets", file}, {"major", "m"}}, 2));
  Settings loaded;
  ASSERT_TRUE(settings_load(loaded, path));
  // The value "vd1" lacks the colon, so it is read as a plain password. Each sealed value that
  // does not open is left out by itself, and neither the other entries nor the load as a whole
  // suffer from it.
  EXPECT_EQ(loaded.calendar_secrets, (json{{"sealed", "pw-s"}, {"old", "plain-pw"}, {"old-prefixless", "vd1"}}));
  EXPECT_EQ(loaded.major, "m");

  // Swapped between two ids, neither opens.
  write_file_raw(path, json_dump(json{{"calendar_secrets",
                                       {{"x", secret_seal(key, "y", "pw-y")}, {"y", secret_seal(key, "x", "pw-x")}}}}, 2));
  Settings swapped;
  ASSERT_TRUE(settings_load(swapped, path));
  // The id is bound into the seal, so moving a value to another calendar makes it useless there,
  // although the key is right.
  EXPECT_EQ(swapped.calendar_secrets, json::object());
}

// A data folder taken to another account (no key there, or another key):
// sealed values are left out, the rest is read, and the load makes no key.
TEST(SettingsTest, SealedSecretsWithoutTheirKeyAreDropped) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  {
    // The inner scope matters: its variable is put back and its folder with the key removed before
    // the second one is set up.
    ConfigHome first;
    Settings s;
    s.daily_goal = 90;
    s.calendar_secrets = json{{"c", "pw"}};
    ASSERT_TRUE(settings_save(s, path));
  }
  ConfigHome second;
  Settings loaded;
  ASSERT_TRUE(settings_load(loaded, path));
  EXPECT_EQ(loaded.calendar_secrets, json::object());
  EXPECT_EQ(loaded.daily_goal, 90);
  // A load must not make a key. It could open nothing with it, and merely reading would leave a
  // file in the config folder.
  EXPECT_FALSE(file_exists(second.key_path()));

  // A save there makes this account's key; the typed password is kept again.
  loaded.calendar_secrets["c"] = "typed-again";
  // Only the save makes the key, so that there is one for the new password.
  ASSERT_TRUE(settings_save(loaded, path));
  Settings reread;
  ASSERT_TRUE(settings_load(reread, path));
  EXPECT_EQ(reread.calendar_secrets, (json{{"c", "typed-again"}}));
}

TEST(SettingsTest, DamagedKeyReplacedAndNoKeyMeansNoPasswordsInTheFile) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  Settings s;
  s.calendar_secrets = json{{"c", "pw"}};
  {
    ConfigHome home;
    ASSERT_TRUE(file_make_dir(file_parent(home.key_path())));
    // Five bytes are not a key. Reading gives an empty text and does not repair anything; the save
    // below puts a full key in its place.
    write_file_raw(home.key_path(), "short");
    EXPECT_EQ(secret_key(false), "");
    ASSERT_TRUE(settings_save(s, path));
    EXPECT_EQ(read_file_raw(home.key_path()).size(), 32u);
    EXPECT_EQ(file_mode(home.key_path()), 0600u);
    Settings loaded;
    ASSERT_TRUE(settings_load(loaded, path));
    EXPECT_EQ(loaded.calendar_secrets, s.calendar_secrets);
  }
  // No key can be made (a file where the folder would be): the save goes on
  // without the passwords rather than with them readable.
  const std::string blocker = dir.file("config-file");
  write_file_raw(blocker, "x");
  // The config folder is now a plain file, so no folder for the key can be made inside it.
  ScopedEnv env("XDG_CONFIG_HOME", blocker.c_str());
  ASSERT_TRUE(settings_save(s, path));
  EXPECT_EQ(json::parse(read_file_raw(path))["calendar_secrets"], json::object());
  // Leaving the passwords out concerns the file only. The record in memory keeps them, so they go
  // on working until the program ends.
  EXPECT_EQ(s.calendar_secrets, (json{{"c", "pw"}}));
}

TEST(SettingsTest, KeyPathFollowsTheConfigFolder) {
  // The home folder is fixed for the whole test, so the fallback paths do not depend on who runs
  // it.
  ScopedEnv home("HOME", "/home/s");
  struct Case {
    const char* xdg;
    const char* want;
  };
  // Only an absolute folder is used. Unset, empty and relative values all lead to the default
  // below the home folder.
  const Case cases[] = {
      {"/cfg", "/cfg/vizivudader/secrets.key"},
      {nullptr, "/home/s/.config/vizivudader/secrets.key"},
      {"", "/home/s/.config/vizivudader/secrets.key"},
      {"relative/cfg", "/home/s/.config/vizivudader/secrets.key"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so every case starts from the variable as it was before the test.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(secret_key_path(), c.want) << (c.xdg ? c.xdg : "unset");
  }
}

}  // namespace
