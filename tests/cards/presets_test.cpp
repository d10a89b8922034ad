/*
 * Checks scheduling presets: how they are read from JSON, how step texts are parsed and written,
 * and how presets are looked up, listed and saved in a store. Reading never rejects a preset; a
 * bad value is clamped, dropped or replaced by its default, depending on its kind. The store tests
 * then follow the default preset through its life, from being made quietly on listing to staying
 * deleted once removed. Each test uses its own Store.
 */
#include "cards/sched/presets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Malformed JSON makes json::parse throw, so a typo in a test text fails at once instead of
// reading as defaults.
Preset read(const char* text) { return sched_preset_from_json(json::parse(text)); }

void put(Store& s, const char* coll, const std::string& id, json fields) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

}  // namespace

TEST(Presets, ReaderKeepsDefaultsAndClamps) {
  const Preset d = read(R"({"algorithm": "sm2"})");
  EXPECT_EQ(d.algorithm, "sm2");
  // Compares the whole preset with a default one that differs only in its algorithm, so a key
  // missing from the JSON must keep its default.
  EXPECT_EQ(sched_preset_to_json(d), sched_preset_to_json([] {
              Preset p;
              p.algorithm = "sm2";
              return p;
            }()));
  // The name must match exactly; another case or a value that is no string falls back to "fsrs".
  EXPECT_EQ(read(R"({"algorithm": "SM2"})").algorithm, "fsrs");
  EXPECT_EQ(read(R"({"algorithm": 3})").algorithm, "fsrs");

  // Numbers below their range go to its lower end, not to the default: a retention of 0.5 becomes
  // 0.7.
  const Preset low = read(R"({"new_per_day": -3, "reviews_per_day": 0, "max_interval": 0, "graduating_interval": 0,
      "easy_interval": -1, "leech_threshold": 0, "desired_retention": 0.5, "starting_ease": 1, "easy_bonus": 0,
      "hard_factor": 0.5, "interval_modifier": 0.1, "lapse_factor": -1, "min_lapse_interval": 0})");
  EXPECT_EQ(low.new_per_day, 0);
  EXPECT_EQ(low.reviews_per_day, 0);
  EXPECT_EQ(low.max_interval, 1);
  EXPECT_EQ(low.graduating_interval, 1);
  EXPECT_EQ(low.easy_interval, 1);
  EXPECT_EQ(low.leech_threshold, 1);
  EXPECT_DOUBLE_EQ(low.desired_retention, 0.7);
  EXPECT_DOUBLE_EQ(low.starting_ease, 1.3);
  EXPECT_DOUBLE_EQ(low.easy_bonus, 1);
  EXPECT_DOUBLE_EQ(low.hard_factor, 1);
  EXPECT_DOUBLE_EQ(low.interval_modifier, 0.5);
  EXPECT_DOUBLE_EQ(low.lapse_factor, 0);
  EXPECT_EQ(low.min_lapse_interval, 1);

  // The same at the upper end: a retention of 1 becomes 0.99, and 400 days for graduating becomes
  // 365.
  const Preset high = read(R"({"new_per_day": 20000, "reviews_per_day": 200000, "max_interval": 99999,
      "graduating_interval": 400, "easy_interval": 400, "leech_threshold": 5000, "desired_retention": 1,
      "starting_ease": 9, "easy_bonus": 9, "hard_factor": 3, "interval_modifier": 3, "lapse_factor": 3,
      "min_lapse_interval": 400})");
  EXPECT_EQ(high.new_per_day, 9999);
  EXPECT_EQ(high.reviews_per_day, 99999);
  EXPECT_EQ(high.max_interval, 36500);
  EXPECT_EQ(high.graduating_interval, 365);
  EXPECT_EQ(high.easy_interval, 365);
  EXPECT_EQ(high.leech_threshold, 999);
  EXPECT_DOUBLE_EQ(high.desired_retention, 0.99);
  EXPECT_DOUBLE_EQ(high.starting_ease, 5);
  EXPECT_DOUBLE_EQ(high.easy_bonus, 5);
  EXPECT_DOUBLE_EQ(high.hard_factor, 2);
  EXPECT_DOUBLE_EQ(high.interval_modifier, 2);
  EXPECT_DOUBLE_EQ(high.lapse_factor, 1);
  EXPECT_EQ(high.min_lapse_interval, 365);

  // Booleans only from JSON booleans; order texts only from their own lists.
  const Preset p = read(R"({"fuzz": 0, "leech_suspend": true, "review_order": "ease", "new_order": "Random",
      "mix": "first"})");
  EXPECT_TRUE(p.fuzz);
  EXPECT_TRUE(p.leech_suspend);
  EXPECT_EQ(p.review_order, "due");
  EXPECT_EQ(p.new_order, "added");
  EXPECT_EQ(p.mix, "first");
  EXPECT_EQ(read(R"({"review_order": "retrievability", "new_order": "random"})").review_order, "retrievability");
}

TEST(Presets, StepsArraysAndWeights) {
  using V = std::vector<double>;
  // An empty list is a valid choice and is kept, while a value that is no array gives the default
  // steps.
  EXPECT_EQ(read(R"({"learn_steps": []})").learn_steps, V{});
  EXPECT_EQ(read(R"({"learn_steps": "1m"})").learn_steps, (V{1, 10}));
  // Zero, negative and non-number entries are dropped, but a step that is too long is cut to
  // 525600 minutes, which is 365 days of 1440.
  EXPECT_EQ(read(R"({"learn_steps": [0, -5, 2000000, "x", 2.5]})").learn_steps, (V{525600, 2.5}));
  EXPECT_EQ(read(R"({"relearn_steps": null})").relearn_steps, V{10});

  json w18 = json::array(), w20 = json::array(), mixed = json::array();
  for (int i = 0; i < 18; ++i) w18.push_back(i);
  w20 = w18;
  w20.push_back(18);
  w20.push_back(19);
  mixed = w18;
  // Now 20 entries but only 19 numbers. The text is dropped before counting, so the list is
  // accepted, while 18 or 20 numbers leave the weights empty.
  mixed.push_back("x");
  mixed.push_back(18);
  EXPECT_TRUE(sched_preset_from_json({{"weights", w18}}).weights.empty());
  EXPECT_TRUE(sched_preset_from_json({{"weights", w20}}).weights.empty());
  EXPECT_EQ(sched_preset_from_json({{"weights", mixed}}).weights.size(), 19u);
}

TEST(Presets, StepsTextParseAndFormat) {
  using V = std::vector<double>;
  struct Case {
    const char* text;
    V steps;
    bool ok;
  };
  // Steps are held in minutes, so "1h" is 60, "1d" is 1440 and "30s" is 0.5; a bare number is
  // already minutes. A word that doesn't start with a usable number is skipped and clears ok, but
  // the good words around it are still returned: "abc 5" gives 5 and false. Too long a step is
  // capped without clearing ok, as "400d" shows.
  for (const Case& c : {Case{"1m 10m 1h 1d", {1, 10, 60, 1440}, true}, {"30s", {0.5}, true}, {"2H", {120}, true},
                        {"abc 5", {5}, false}, {"", {}, true}, {"  1.5h\t", {90}, true}, {"10 5x", {10, 5}, true},
                        {"m 0 -3 inf 1e9", {525600}, false}, {"400d", {525600}, true}}) {
    // Starts as the opposite of the expected value, so the check fails if the parser leaves it
    // unset.
    bool ok = !c.ok;
    EXPECT_EQ(sched_parse_steps_text(c.text, &ok), c.steps) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  // The largest unit that divides evenly is used: 120 becomes "2h" and 2160 "36h", while 90 stays
  // "90m". Seconds appear for the half minute, but 2.5 stays in minutes.
  EXPECT_EQ(sched_format_steps({0.5, 1, 90, 120, 1440, 2160}), "30s 1m 90m 2h 1d 36h");
  EXPECT_EQ(sched_format_steps({}), "(none)");
  EXPECT_EQ(sched_format_steps({2.5, 4320}), "2.5m 3d");
}

TEST(Presets, LookupsFallBackToTheDefault) {
  Store s;
  EXPECT_EQ(sched_preset_by_id(s, "nope").id, kDefaultPresetId);
  EXPECT_EQ(store_count(s, "presets"), 0);  // a lookup writes nothing

  sched_ensure_default_preset(s, 20);
  // Changes the stored default so that it can be told from the built-in one: 7 means that the
  // record was read, 20 that it wasn't.
  store_get(s, "presets", kDefaultPresetId)->operator[]("new_per_day") = 7;
  put(s, "presets", "p1", {{"name", "Exam"}, {"algorithm", "sm2"}});
  put(s, "decks", "d1", {{"preset_id", "p1"}});
  put(s, "decks", "d2", json::object());
  put(s, "decks", "d3", {{"preset_id", "gone"}});

  const Preset p1 = sched_preset_of_deck(s, "d1");
  EXPECT_EQ(p1.id, "p1");
  EXPECT_EQ(p1.algorithm, "sm2");
  // No preset id, an id that leads nowhere and a missing deck all end at the stored default.
  for (const char* deck : {"d2", "d3", "no-deck"}) {
    const Preset p = sched_preset_of_deck(s, deck);
    EXPECT_EQ(p.id, kDefaultPresetId) << deck;
    EXPECT_EQ(p.new_per_day, 7) << deck;
  }

  // Deleted by the student: never made again, lookups give the built-in values.
  store_remove(s, "presets", kDefaultPresetId);
  const std::vector<Preset> listed = sched_list_presets(s);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "p1");
  EXPECT_TRUE(store_was_deleted(s, "presets", kDefaultPresetId));
  const Preset d = sched_preset_of_deck(s, "d2");
  EXPECT_EQ(d.id, kDefaultPresetId);
  // The stored 7 is gone with the record, so the built-in 20 is back.
  EXPECT_EQ(d.new_per_day, 20);
}

TEST(Presets, ListingMakesTheDefaultAndSorts) {
  Store s;
  put(s, "presets", "b", {{"name", "beta"}});
  put(s, "presets", "a", {{"name", "Alpha"}});
  put(s, "presets", "ab", {{"name", "alphabet"}});
  // The setup has marked its own records; clearing them shows whether listing marks anything.
  s.dirty.clear();
  const std::vector<Preset> first = sched_list_presets(s);
  const json* d = store_get(s, "presets", kDefaultPresetId);
  ASSERT_NE(d, nullptr);
  // A stamp of 1 makes the default older than any real edit, and together with the empty dirty set
  // it keeps an untouched default from looking like a change.
  EXPECT_EQ(json_get_int64(*d, "created_at", 0), 1);
  EXPECT_EQ(json_get_int64(*d, "updated_at", 0), 1);
  EXPECT_EQ(json_get_int(*d, "new_per_day", 0), 20);
  EXPECT_TRUE(s.dirty.empty());

  store_get(s, "presets", kDefaultPresetId)->operator[]("name") = "Zeta";
  std::vector<std::string> ids;
  for (const Preset& p : sched_list_presets(s)) ids.push_back(p.id);
  // The default comes first even when named "Zeta"; the others follow by name, as Alpha, alphabet,
  // beta.
  EXPECT_EQ(ids, (std::vector<std::string>{kDefaultPresetId, "a", "ab", "b"}));
  EXPECT_EQ(first.size(), 4u);
}

TEST(Presets, SaveUpdatesInPlaceOrInserts) {
  Store s;
  Preset p;
  p.name = "Mine";
  json& inserted = sched_save_preset(s, p);
  const std::string id = json_get_string(inserted, "id");
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(s.dirty.contains("presets/" + id));

  // Plants a known creation stamp and a key that Preset doesn't have, to show that saving updates
  // the record and doesn't replace it.
  json* stored = store_get(s, "presets", id);
  (*stored)["created_at"] = 5;
  (*stored)["extra"] = "kept";
  s.dirty.clear();
  // Has to be read before the save, which changes this same record. The new stamp must be strictly
  // greater, however quickly the two saves follow each other.
  const int64_t before = json_get_int64(*stored, "updated_at", 0);
  Preset edited = sched_preset_from_json(*stored);
  edited.learn_steps = {2};
  edited.name = "Renamed";
  json& saved = sched_save_preset(s, edited);
  EXPECT_EQ(&saved, store_get(s, "presets", id));
  EXPECT_EQ(json_get_string(saved, "name"), "Renamed");
  EXPECT_EQ(saved["learn_steps"], json::array({2.0}));
  EXPECT_EQ(json_get_int64(saved, "created_at", 0), 5);
  EXPECT_EQ(json_get_string(saved, "extra"), "kept");
  EXPECT_GT(json_get_int64(saved, "updated_at", 0), before);
  EXPECT_TRUE(s.dirty.contains("presets/" + id));
  // Still one record: the second save found the first by its id.
  EXPECT_EQ(store_count(s, "presets"), 1);
}
