// Focus modes and the focus options: defaults, clamps, word rules, the guard
// lists and the round trip through JSON.
#include "focus/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Used for empty input, for wrong types and for written defaults, so a changed default is
// corrected here once. The checks are EXPECTs, so one run reports each field that differs.
void expect_defaults(const FocusProfile& p) {
  EXPECT_EQ(p.mode, "pomodoro");
  EXPECT_FALSE(p.auto_breaks);
  EXPECT_FALSE(p.auto_focus);
  EXPECT_EQ(p.cycles, 4);
  EXPECT_TRUE(p.reflect);
  EXPECT_TRUE(p.fullscreen);
  EXPECT_FALSE(p.dnd);
  EXPECT_TRUE(p.break_tips);
  EXPECT_EQ(p.sound.name, "off");
  EXPECT_EQ(p.sound.volume, 50);
  EXPECT_FALSE(p.sound.in_breaks);
  const FocusGuard& g = p.guard;
  EXPECT_FALSE(g.enabled);
  EXPECT_EQ(g.mode, "block");
  // The only guard list that isn't empty by default, which is why reading has to tell a missing
  // key from an empty list.
  EXPECT_EQ(g.categories, (Names{"social", "games", "video"}));
  EXPECT_TRUE(g.apps.empty());
  EXPECT_TRUE(g.allowed.empty());
  EXPECT_TRUE(g.sites.empty());
  EXPECT_FALSE(g.strict);
  EXPECT_EQ(g.friction, "breathe");
  EXPECT_EQ(g.friction_seconds, 30);
  EXPECT_EQ(g.permit_minutes, 5);
}

TEST(FocusModes, TableInChooserOrder) {
  const auto& modes = focus_modes();
  // An assertion, because the loop below indexes five entries and would run past the end of a
  // shorter table.
  ASSERT_EQ(modes.size(), 5u);
  struct Row {
    const char* id;
    const char* name;
    int focus, short_break, long_break, every;
    bool open_ended;
  };
  // The custom row holds the same lengths as pomodoro and a plain name; focus_mode_find puts the
  // caller's lengths and a name made from them in their place.
  const Row rows[] = {
      {"pomodoro", "Pomodoro 25/5", 25, 5, 15, 4, false},
      {"deep", "Deep work 50/10", 50, 10, 10, 0, false},
      {"ultradian", "Long focus 90/20", 90, 20, 20, 0, false},
      {"custom", "Custom", 25, 5, 15, 4, false},
      {"stopwatch", "Stopwatch (open-ended)", 0, 5, 15, 0, true},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(modes[i].id, rows[i].id);
    EXPECT_EQ(modes[i].name, rows[i].name);
    EXPECT_EQ(modes[i].focus, rows[i].focus);
    EXPECT_EQ(modes[i].short_break, rows[i].short_break);
    EXPECT_EQ(modes[i].long_break, rows[i].long_break);
    EXPECT_EQ(modes[i].long_break_every, rows[i].every);
    EXPECT_EQ(modes[i].open_ended, rows[i].open_ended);
  }
  // Compares addresses: repeated calls return the same table, not a fresh copy, so a reference to
  // it stays good.
  EXPECT_EQ(&focus_modes(), &modes);
}

TEST(FocusModes, FindCustomClampsAndNames) {
  // The numbers are focus, short break, long break and the long break's interval. Focus is held to
  // 1 to 600, both breaks to 1 to 120 and the interval to 0 to 20, so 0, 500, 0, 50 become 1, 120,
  // 1, 20. The name is built after the clamp, hence "Custom 1/120".
  FocusMode m = focus_mode_find("custom", 0, 500, 0, 50);
  EXPECT_EQ(m.focus, 1);
  EXPECT_EQ(m.short_break, 120);
  EXPECT_EQ(m.long_break, 1);
  EXPECT_EQ(m.long_break_every, 20);
  EXPECT_EQ(m.name, "Custom 1/120");

  m = focus_mode_find("custom", 30, 5, 20, 3);
  EXPECT_EQ(m.name, "Custom 30/5");
  EXPECT_EQ(m.long_break, 20);
  EXPECT_EQ(m.long_break_every, 3);
  // The opposite ends: 900 drops to 600, -4 rises to 1, 999 drops to 120 and -1 rises to 0, which
  // is allowed for the interval only.
  m = focus_mode_find("custom", 900, -4, 999, -1);
  EXPECT_EQ(m.name, "Custom 600/1");
  EXPECT_EQ(m.long_break, 120);
  EXPECT_EQ(m.long_break_every, 0);
}

TEST(FocusModes, FindOtherIdsIgnoreCustomLengths) {
  FocusMode deep = focus_mode_find("deep", 1, 1, 1, 1);
  EXPECT_EQ(deep.name, "Deep work 50/10");
  EXPECT_EQ(deep.focus, 50);
  EXPECT_TRUE(focus_mode_find("stopwatch", 7, 7, 7, 7).open_ended);
  // Ids must match exactly, case included. An unknown one gives pomodoro with the table's own 25
  // minutes, not the 40 passed in.
  for (const char* id : {"nope", "", "Custom", "planned"}) {
    SCOPED_TRACE(id);
    FocusMode m = focus_mode_find(id, 40, 8, 16, 2);
    EXPECT_EQ(m.id, "pomodoro");
    EXPECT_EQ(m.focus, 25);
    EXPECT_EQ(m.name, "Pomodoro 25/5");
  }
}

TEST(FocusProfileRead, DefaultsForEmptyAndNonObjects) {
  // A discarded value is what the JSON library yields for text it failed to parse without
  // throwing, so a damaged file has to read as defaults too.
  for (const json& v : {json::object(), json(), json::array({1, 2}), json("pomodoro"), json(3),
                        json(json::value_t::discarded)}) {
    SCOPED_TRACE(v.type_name());
    expect_defaults(focus_profile_read(v));
  }
}

TEST(FocusProfileRead, WrongTypesKeepDefaults) {
  // Nothing is converted between types: 1 and 0 aren't flags, "false" isn't false and "8" isn't a
  // number. Several of these would switch off a flag that is on by default if they were taken
  // loosely.
  const json v = {{"mode", 3},         {"auto_breaks", 1},   {"reflect", "false"},
                  {"fullscreen", nullptr}, {"break_tips", 0}, {"cycles", "8"},
                  {"sound", "rain"},   {"guard", json::array({json{{"enabled", true}}})}};
  expect_defaults(focus_profile_read(v));
  // The same rule one level down: the objects are accepted, and each wrong member falls back to
  // its own default.
  const json inner = {{"sound", {{"name", 5}, {"volume", "90"}, {"in_breaks", 1}}},
                      {"guard", {{"enabled", "yes"}, {"mode", 1}, {"friction", true}, {"permit_minutes", nullptr}}}};
  expect_defaults(focus_profile_read(inner));
}

TEST(FocusProfileRead, FlagsAndModes) {
  // Each value here is the opposite of its default, so a flag that isn't read can't pass
  // unnoticed.
  const json v = {{"mode", "stopwatch"}, {"auto_breaks", true}, {"auto_focus", true}, {"reflect", false},
                  {"fullscreen", false}, {"dnd", true},          {"break_tips", false}};
  const FocusProfile p = focus_profile_read(v);
  EXPECT_EQ(p.mode, "stopwatch");
  EXPECT_TRUE(p.auto_breaks);
  EXPECT_TRUE(p.auto_focus);
  EXPECT_FALSE(p.reflect);
  EXPECT_FALSE(p.fullscreen);
  EXPECT_TRUE(p.dnd);
  EXPECT_FALSE(p.break_tips);

  struct Row {
    const char* stored;
    const char* read;
  };
  // Stored modes are neither trimmed nor lowered, so " deep" and "Deep" count as unknown and give
  // pomodoro.
  for (const Row& r : {Row{"deep", "deep"}, Row{"ultradian", "ultradian"}, Row{"custom", "custom"},
                       Row{"planned", "pomodoro"}, Row{"Deep", "pomodoro"}, Row{" deep", "pomodoro"},
                       Row{"", "pomodoro"}}) {
    SCOPED_TRACE(r.stored);
    EXPECT_EQ(focus_profile_read({{"mode", r.stored}}).mode, r.read);
  }
}

TEST(FocusProfileRead, NumbersAreClamped) {
  struct Row {
    json value;
    int cycles, volume, friction_seconds, permit_minutes;
  };
  // One number goes into four fields with different ranges: cycles 1 to 12, volume 0 to 100,
  // friction_seconds 5 to 300, permit_minutes 1 to 60. So 99 reads as 12, 99, 99 and 60. The last
  // two rows don't fit an int and must be clamped before they are narrowed: 18446744073709551615
  // cast straight to a signed 64-bit integer would be -1 and land on the lower limits instead of
  // the upper ones.
  const Row rows[] = {
      {0, 1, 0, 5, 1},
      {2, 2, 2, 5, 2},
      {-5, 1, 0, 5, 1},
      {99, 12, 99, 99, 60},
      {100, 12, 100, 100, 60},
      {150, 12, 100, 150, 60},
      {1000, 12, 100, 300, 60},
      {7.9, 7, 7, 7, 7},  // floats are cut
      {1e300, 12, 100, 300, 60},
      {18446744073709551615ull, 12, 100, 300, 60},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value.dump());
    const FocusProfile p = focus_profile_read(
        {{"cycles", r.value},
         {"sound", {{"volume", r.value}}},
         {"guard", {{"friction_seconds", r.value}, {"permit_minutes", r.value}}}});
    EXPECT_EQ(p.cycles, r.cycles);
    EXPECT_EQ(p.sound.volume, r.volume);
    EXPECT_EQ(p.guard.friction_seconds, r.friction_seconds);
    EXPECT_EQ(p.guard.permit_minutes, r.permit_minutes);
  }
}

TEST(FocusProfileRead, SoundNames) {
  struct Row {
    const char* stored;
    const char* read;
  };
  // Three stored names are mapped to others: pink reads as white, storm as rain and brown as fire.
  // Other unknown words, and known ones with a capital or a leading space, give "off".
  const Row rows[] = {
      {"off", "off"},     {"white", "white"},   {"rain", "rain"},   {"ocean", "ocean"}, {"wind", "wind"},
      {"fire", "fire"},   {"stream", "stream"}, {"pink", "white"},  {"storm", "rain"},  {"brown", "fire"},
      {"Rain", "off"},    {"thunder", "off"},   {"", "off"},        {" rain", "off"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    const FocusProfile p = focus_profile_read({{"sound", {{"name", r.stored}, {"in_breaks", true}}}});
    EXPECT_EQ(p.sound.name, r.read);
    // An unknown name resets the name only; the other members of the sound object are still read.
    EXPECT_TRUE(p.sound.in_breaks);
  }
}

TEST(FocusProfileRead, GuardWordsAreCaseSensitive) {
  struct Row {
    const char* stored;
    const char* mode;
    const char* friction;
  };
  // The same word is stored in both fields, so each row also shows that a word valid for one is
  // unknown to the other: "allow" sets the mode and leaves friction at "breathe", while "wait"
  // does the reverse.
  const Row rows[] = {
      {"allow", "allow", "breathe"}, {"Allow", "block", "breathe"}, {"block", "block", "breathe"},
      {"none", "block", "none"},     {"wait", "block", "wait"},     {"type", "block", "type"},
      {"Type", "block", "breathe"},  {"breathe", "block", "breathe"}, {"", "block", "breathe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    const FocusProfile p = focus_profile_read({{"guard", {{"mode", r.stored}, {"friction", r.stored}}}});
    EXPECT_EQ(p.guard.mode, r.mode);
    EXPECT_EQ(p.guard.friction, r.friction);
  }
}

TEST(FocusProfileRead, GuardCategoriesOnlyWhenPresent) {
  struct Row {
    const char* name;
    json guard;
    Names categories;
  };
  // Only a missing key keeps the three defaults. A key that is present but holds text or null
  // reads as an empty list. Entries are trimmed, numbers and blanks are dropped, and the eleventh
  // name, "k", falls to the limit of ten.
  const Row rows[] = {
      {"missing", {{"enabled", true}}, {"social", "games", "video"}},
      {"empty array", {{"categories", json::array()}}, {}},
      {"text", {{"categories", "games"}}, {}},
      {"null", {{"categories", nullptr}}, {}},
      {"given", {{"categories", {" games ", "video", 4, ""}}}, {"games", "video"}},
      {"over ten", {{"categories", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}}},
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(focus_profile_read({{"guard", r.guard}}).guard.categories, r.categories);
  }
}

TEST(FocusProfileRead, GuardListsKeepFirst200TrimmedNames) {
  // Of these five only the two "steam" survive, since duplicates are kept. Dropped entries don't
  // use up the limit, so 198 of the numbered names follow, app0 to app197, to make 200.
  json apps = json::array({"  steam\t", "", 12, "   ", "steam"});
  for (int i = 0; i < 250; ++i) apps.push_back("app" + std::to_string(i));
  const FocusProfile p = focus_profile_read(
      {{"guard", {{"apps", apps}, {"allowed", {"Code.exe", nullptr}}, {"sites", "example.com"}}}});
  const Names& got = p.guard.apps;
  ASSERT_EQ(got.size(), 200u);
  EXPECT_EQ(got[0], "steam");
  EXPECT_EQ(got[1], "steam");
  EXPECT_EQ(got[2], "app0");
  EXPECT_EQ(got.back(), "app197");
  EXPECT_EQ(p.guard.allowed, (Names{"Code.exe"}));
  EXPECT_TRUE(p.guard.sites.empty());
}

TEST(FocusProfileRead, TrimmedListReader) {
  // Vertical tabs, form feeds and line ends are trimmed as well, while the blank inside "a b"
  // stays. "B" and "b" remain separate entries and the boolean is skipped.
  const json o = {{"l", {"\v\f a b \r\n", "B", "b", true}}, {"n", 3}};
  EXPECT_EQ(json_get_trimmed_list(o, "l", 10), (Names{"a b", "B", "b"}));
  EXPECT_EQ(json_get_trimmed_list(o, "l", 1), (Names{"a b"}));
  EXPECT_TRUE(json_get_trimmed_list(o, "l", 0).empty());
  EXPECT_TRUE(json_get_trimmed_list(o, "n", 10).empty());
  EXPECT_TRUE(json_get_trimmed_list(o, "missing", 10).empty());
  // A container that isn't an object gives an empty list and doesn't throw.
  EXPECT_TRUE(json_get_trimmed_list(json::array({"a"}), "l", 10).empty());
}

TEST(FocusProfileWrite, EveryKeyAndRoundTrip) {
  const json defaults = focus_profile_write(FocusProfile{});
  for (const char* key :
       {"mode", "auto_breaks", "auto_focus", "cycles", "reflect", "fullscreen", "dnd", "break_tips", "sound", "guard"})
    EXPECT_TRUE(defaults.contains(key)) << key;
  // The exact sizes make a field added to the writer fail here until this test knows of it: three
  // for the sound, and for the guard its four lists and six single values.
  EXPECT_EQ(defaults["sound"].size(), 3u);
  EXPECT_EQ(defaults["guard"].size(), 10u);
  EXPECT_TRUE(defaults["cycles"].is_number_integer());
  EXPECT_TRUE(defaults["guard"]["categories"].is_array());
  EXPECT_TRUE(defaults["guard"]["apps"].is_array());
  expect_defaults(focus_profile_read(defaults));

  // Each field gets a value unlike its default, so a key lost in writing or reading shows. Volume
  // 0, friction_seconds 300 and permit_minutes 1 sit on the edges of their ranges and must pass
  // unchanged.
  FocusProfile p;
  p.mode = "custom";
  p.auto_breaks = p.auto_focus = p.dnd = true;
  p.reflect = p.fullscreen = p.break_tips = false;
  p.cycles = 9;
  p.sound = {"ocean", 0, true};
  p.guard.enabled = p.guard.strict = true;
  p.guard.mode = "allow";
  // An empty choice has to survive: if the writer left the key out, reading would bring back the
  // three default categories.
  p.guard.categories = {};
  p.guard.apps = {"steam", "steam", "Discord.exe"};
  p.guard.allowed = {"code"};
  p.guard.sites = {"example.com"};
  p.guard.friction = "type";
  p.guard.friction_seconds = 300;
  p.guard.permit_minutes = 1;
  const json written = focus_profile_write(p);
  // Goes through text and the parser, not just the JSON value in memory, as a stored profile
  // would.
  const FocusProfile back = focus_profile_read(json_parse_safe(json_dump(written, -1)));
  // Comparing the two written forms covers all the fields at once; the checks below look at some
  // of the read values directly.
  EXPECT_EQ(focus_profile_write(back), written);
  EXPECT_EQ(back.guard.apps, p.guard.apps);
  EXPECT_TRUE(back.guard.categories.empty());
  EXPECT_EQ(back.sound.name, "ocean");
  EXPECT_EQ(back.mode, "custom");
}

}  // namespace
