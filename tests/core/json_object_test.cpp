/*
 * Runs the same operations on the project's json and on a std::map-backed reference, then compares
 * the results, mostly as dumped text, so key order, duplicates, edits and comparisons are judged
 * by the reference rather than by hand-written answers. Random input comes from generators with
 * fixed seeds, which makes a failing round or step repeatable. The remaining tests do without an
 * edit-by-edit reference and cover parse time, keys that the shared key pool can't take, and
 * parsing from several threads at once.
 */
#include "core/json_object.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "support/test_support.h"

namespace {

// nlohmann's own json, with std::map objects: what ours must match.
using ref_json = nlohmann::json;

// Joins zero to three pieces, so the empty key occurs and short keys repeat often enough for
// overwrites, lookups and erases to hit existing entries. The multi-byte pieces matter for order:
// their bytes are above 0x7f and must sort after ASCII, which a signed char comparison would get
// wrong.
std::string random_key(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"", "a", "b", "Z", "_", "0", " ", "~", "é", "ß", "字", "😀", "\x7f"};
  std::string key;
  int n = static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) key += pieces[rng() % pieces.size()];
  return key;
}

std::string dump(const json& j) { return json_dump(j, -1); }
// The replace handler substitutes invalid UTF-8 instead of throwing.
std::string dump(const ref_json& j) { return j.dump(-1, ' ', false, ref_json::error_handler_t::replace); }

TEST(JsonObject, DumpsInTheOrderOfStdMap) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    json ours = json::object();
    ref_json ref = ref_json::object();
    for (int i = 0; i < 40; ++i) {
      std::string k = random_key(rng);
      int v = static_cast<int>(rng() % 100);
      ours[k] = v;
      ref[k] = v;
      if (i % 7 == 0) {
        // The list isn't in key order: with k = "a", "nesteda" comes first but must be dumped
        // after "a".
        ours[k] = json{{"nested" + k, json::array({v, k})}, {k, v}};
        ref[k] = ref_json{{"nested" + k, ref_json::array({v, k})}, {k, v}};
      }
    }
    std::string text = dump(ref);
    ASSERT_EQ(dump(ours), text);
    ASSERT_EQ(json_dump(ours, 2), ref.dump(2, ' ', false, ref_json::error_handler_t::replace));
    EXPECT_EQ(dump(json_parse_safe(text)), text);
    EXPECT_EQ(dump(json::parse(text)), text);
    EXPECT_EQ(ours, json_parse_safe(text));
  }
}

TEST(JsonObject, ParsesLikeNlohmann) {
  // Duplicate keys: the last wins, wherever the copies stand.
  const char* cases[] = {
      R"({"a":1,"a":2})",
      R"({"b":1,"a":5,"b":2,"c":[],"b":{"x":1}})",
      R"({"z":{"k":1,"k":2},"y":[{"q":1,"p":2,"q":3}],"":0,"":1})",
      R"([{"c":1,"b":2,"a":3},{}])",
      R"("just text")",
      R"({"é":1,"e":2,"E":3,"~":4})",
  };
  // The second case, for instance, must come out as {"a":5,"b":{"x":1},"c":[]}.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string want = dump(ref_json::parse(text));
    EXPECT_EQ(dump(json_parse_safe(text)), want);
    EXPECT_EQ(dump(json::parse(text)), want);
  }
  // Bad text must give a discarded value rather than an exception; this includes empty text and a
  // complete object followed by a stray character.
  for (const char* bad : {R"({"a":1,)", R"({"a" 1})", R"({"a":1}x)", "", R"({"a":[1,{"b":})"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(json_parse_safe(bad).is_discarded());
  }
}

TEST(JsonObject, ReverseOrderedObjectParsesFast) {
  constexpr int kKeys = 200000;
  std::string text = "{";
  // Among keys with equally many digits, counting down also gives descending text order, so a
  // sorted array filled one key at a time would keep shifting its entries.
  for (int i = kKeys - 1; i >= 0; --i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    text += i ? "," : "}";
  }
  auto start = std::chrono::steady_clock::now();
  json j = json_parse_safe(text);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0 * kTimeScale);  // quadratic insertion takes minutes
  ASSERT_EQ(j.size(), static_cast<size_t>(kKeys));
  EXPECT_EQ(j["k123456"], 123456);
  // The order is that of text, not of numbers: "k10" comes before "k2".
  EXPECT_TRUE(std::is_sorted(j.items().begin(), j.items().end(),
                             [](const auto& a, const auto& b) { return a.key() < b.key(); }));
}

// Random edits applied to ours and to nlohmann's json side by side.
TEST(JsonObject, EditsMatchStdMap) {
  std::mt19937 rng(11);
  json ours = json::object();
  ref_json ref = ref_json::object();
  for (int step = 0; step < 4000; ++step) {
    std::string k = random_key(rng);
    int v = static_cast<int>(rng() % 1000);
    switch (rng() % 8) {
      case 0: ours[k] = v; ref[k] = v; break;
      // Unlike the assignment above, emplace leaves the value of an existing key alone.
      case 1: ours.emplace(k, v); ref.emplace(k, v); break;
      case 2: EXPECT_EQ(ours.erase(k), ref.erase(k)); break;
      case 3: {
        auto it = ours.find(k);
        auto rit = ref.find(k);
        ASSERT_EQ(it == ours.end(), rit == ref.end());
        if (it != ours.end()) {
          EXPECT_EQ(it.key(), rit.key());
          EXPECT_EQ(dump(*it), dump(*rit));
          // Erasing through an iterator must return the entry after the removed one, or end() if
          // that was the last.
          auto next = ours.erase(it);
          auto rnext = ref.erase(rit);
          ASSERT_EQ(next == ours.end(), rnext == ref.end());
          if (next != ours.end()) {
            EXPECT_EQ(next.key(), rnext.key());
          }
        }
        break;
      }
      case 4: ours.update(json{{k, v}, {"u", v}}); ref.update(ref_json{{k, v}, {"u", v}}); break;
      case 5: EXPECT_EQ(ours.contains(k), ref.contains(k)); EXPECT_EQ(ours.count(k), ref.count(k)); break;
      // No random key contains "u", so only the update case adds it and no erase removes it; until
      // then the default -1 is stored.
      case 6: ours[k] = ours.value("u", -1); ref[k] = ref.value("u", -1); break;
      case 7: {
        auto m = ours.get<std::map<std::string, json>>();
        EXPECT_EQ(json(m), ours);
        break;
      }
    }
    ASSERT_EQ(dump(ours), dump(ref)) << "step " << step;
  }
  std::vector<std::string> keys, ref_keys;
  for (auto& [k, v] : ours.items()) keys.push_back(k);
  for (auto& [k, v] : ref.items()) ref_keys.push_back(k);
  EXPECT_EQ(keys, ref_keys);
  std::vector<std::string> back;
  for (auto it = ours.rbegin(); it != ours.rend(); ++it) back.push_back(it.key());
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, keys);
  // The first of an initializer list's duplicates stays, as with std::map.
  EXPECT_EQ(dump(json{{"b", 1}, {"a", 2}, {"b", 3}}), dump(ref_json{{"b", 1}, {"a", 2}, {"b", 3}}));
}

TEST(JsonObject, ComparesLikeStdMap) {
  const char* texts[] = {R"({})", R"({"a":1})", R"({"a":2})", R"({"a":1,"b":0})", R"({"b":0})",
                         R"({"a":"x"})", R"({"a":1.0})", R"({"é":1})", R"({"a":null})"};
  // Each pair is tried in both orders and each text against itself. Keys count before values, so
  // {"a":2} is less than {"b":0}, while 1 and 1.0 compare equal.
  for (const char* x : texts) {
    for (const char* y : texts) {
      SCOPED_TRACE(std::string(x) + " vs " + y);
      json a = json::parse(x), b = json::parse(y);
      ref_json ra = ref_json::parse(x), rb = ref_json::parse(y);
      EXPECT_EQ(a == b, ra == rb);
      EXPECT_EQ(a != b, ra != rb);
      EXPECT_EQ(a < b, ra < rb);
      EXPECT_EQ(a >= b, ra >= rb);
    }
  }
}

TEST(JsonObject, KeysBeyondThePoolAreOwned) {
  std::string long_key(kJsonKeyPoolMaxBytes + 1, 'k');
  JsonKey k = json_key_acquire(long_key);
  EXPECT_TRUE(k.owned());
  EXPECT_EQ(k.str(), long_key);
  json_key_release(k);

  // Far more distinct keys than the pool holds: the pool stops at its bound
  // and every key still reads, copies and erases.
  std::string text = "{";
  // These keys alone exceed the bound, so the pool size checked below doesn't depend on what
  // earlier tests left in it. The long key makes the total 5001 over.
  for (size_t i = 0; i < kJsonKeyPoolMaxKeys + 5000; ++i) text += "\"many" + std::to_string(i) + "\":1,";
  text += "\"" + long_key + "\":2}";
  json j = json_parse_safe(text);
  ASSERT_EQ(j.size(), kJsonKeyPoolMaxKeys + 5001);
  EXPECT_EQ(json_key_pool_size(), kJsonKeyPoolMaxKeys);
  JsonKey fresh = json_key_acquire("fresh");
  EXPECT_TRUE(fresh.owned());
  json_key_release(fresh);
  json copy = j;
  EXPECT_EQ(copy, j);
  EXPECT_EQ(copy[long_key], 2);
  std::string last = "many" + std::to_string(kJsonKeyPoolMaxKeys + 4999);
  EXPECT_EQ(copy.erase(last), 1u);
  EXPECT_FALSE(copy.contains(last));
  // Erasing from the copy must not disturb the key in the original.
  EXPECT_TRUE(j.contains(last));
  EXPECT_EQ(dump(json_parse_safe(dump(j))), dump(j));
}

TEST(JsonObject, ThreadsParseAtOnce) {
  std::string text = "[";
  for (int i = 0; i < 3000; ++i) {
    // Field names repeat every 300 records, so the threads keep asking for the same keys at the
    // same time.
    text += R"({"id":"r)" + std::to_string(i) + R"(","field)" + std::to_string(i % 300) + R"(":1,"due":)" +
            std::to_string(i) + "},";
  }
  text += "{}]";
  const std::string want = dump(ref_json::parse(text));
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t) {
    // Threads share the text read-only and each writes just its own element of got, which already
    // has its full size; the results are read after the joins.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) got[t] = dump(json_parse_safe(text));
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& g : got) EXPECT_EQ(g, want);
}

}  // namespace
