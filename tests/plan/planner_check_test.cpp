// The planner over random fixtures (fixed seeds), checked by an independent
// reading of the rules.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "core/records.h"
#include "core/timeid.h"
#include "plan/planner.h"
#include "plan_checker.h"

namespace {

const int kDay = day_from_civil(2026, 3, 2);

// One random case: the records, the preferences and the minute of kDay at which planning starts.
struct Fixture {
  Store s;
  PlanPrefs p;
  int minute = 0;
};

// Draws come from one generator in a fixed order, so adding, removing or moving a pick or chance
// changes everything after it for every seed. The distribution's algorithm is left to the standard
// library, so a seed can build a different fixture on another platform.
void build(Fixture& f, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };
  Store& s = f.s;
  PlanPrefs& p = f.p;
  p.day_start = 420 + 60 * pick(0, 2);
  p.day_end = 1080 + 120 * pick(0, 2);
  for (bool& on : p.study_days) on = chance(85);
  p.min_block = 15 + 10 * pick(0, 2);
  // The max keeps the pair valid: with min_block 35 and a draw of 30, max_block becomes 35.
  p.max_block = std::max(p.min_block, 30 + 7 * pick(0, 9));  // not always a multiple of 5
  p.gap = 5 * pick(0, 3);
  p.buffer = 15 * pick(0, 1);
  p.daily_max = 60 * pick(1, 6);
  p.horizon = pick(2, 10);
  p.review_minutes = 5 * pick(1, 4);
  p.min_priority = pick(2, 4);
  p.reviews = chance(70);
  p.card_reviews = chance(70);
  p.learn_topics = chance(70);
  p.learn_minutes = 15 * pick(1, 6);
  p.load_max = 240 + 60 * pick(0, 5);
  p.ramp_days = pick(0, 14);
  p.ramp_pct = 25 * pick(0, 4);
  for (int i = pick(0, 3); i > 0; --i) {
    const int start = 15 * pick(28, 80);
    p.peak.emplace_back(start, start + 15 * pick(2, 16));
  }
  // The windows are drawn in no order and may overlap; sorting puts them by start and then by end.
  std::sort(p.peak.begin(), p.peak.end());
  // Half of the cases plan from midnight. The others can start at any minute, even after day_end,
  // when today has no room left.
  f.minute = chance(50) ? 0 : pick(0, 1439);

  const char* courses[] = {"bio", "chem", "math"};
  for (const char* c : courses) {
    json subject = {{"id", c}, {"name", c}};
    if (chance(70)) subject["exam_day"] = kDay + pick(-2, 12);
    store_put(s, "subjects", subject);
  }
  auto course = [&] { return std::string(courses[pick(0, 2)]); };
  for (int i = 0; i < 8; ++i) {
    json c = {{"weekday", pick(0, 6)}, {"start", 15 * pick(28, 72)}, {"subject_id", course()}};
    c["end"] = json_get_int(c, "start", 0) + 15 * pick(3, 8);
    const int kind = pick(0, 4);
    if (kind == 0) c["kind"] = "busy";
    if (kind == 1) c["kind"] = "lab";
    if (chance(20)) c["to_day"] = kDay + pick(0, 5);
    store_put(s, "classes", c);
  }
  for (int i = 0; i < 10; ++i) {
    json e = {{"title", "Event " + std::to_string(i)}, {"day", kDay + pick(-1, 9)}};
    if (chance(20)) {
      e["start"] = -1;
      e["end"] = -1;
    } else {
      e["start"] = 15 * pick(28, 84);
      e["end"] = json_get_int(e, "start", 0) + 15 * pick(1, 8);
      if (chance(20)) e["busy"] = false;
    }
    if (i == 0) e["rrule"] = "FREQ=DAILY";
    store_put(s, "events", e);
  }
  std::vector<std::string> tasks;
  for (int i = 0; i < 14; ++i) {
    // Numbering from 10 keeps the ids at two digits, so t10 to t23 sort as text in the order they
    // were created.
    const std::string id = "t" + std::to_string(10 + i);
    json t = {{"id", id}, {"title", "Task " + std::to_string(i)}, {"priority", pick(1, 4)}, {"subject_id", course()}};
    if (chance(80)) t["minutes"] = 15 * pick(0, 20);
    if (chance(60)) t["due_day"] = kDay + pick(-3, 12);
    if (chance(15)) t["done"] = true;
    // A parent is picked from tasks already stored, so the links can't form a loop. Its course is
    // drawn separately and may differ from the child's.
    if (!tasks.empty() && chance(30)) t["parent_id"] = tasks[pick(0, static_cast<int>(tasks.size()) - 1)];
    if (chance(15)) t["in_order"] = true;
    if (chance(50)) t["order"] = pick(0, 5);
    store_put(s, "tasks", t);
    tasks.push_back(id);
    // Up to 150 minutes are logged, while an estimate can be as low as 0, so some tasks are
    // already past theirs.
    if (chance(30)) records_log_minutes(s, "", 5 * pick(1, 30), kDay - 1, id, "");
  }
  for (int i = 0; i < 6; ++i) {
    json topic = {{"id", "x" + std::to_string(i)}, {"title", "Topic " + std::to_string(i)}, {"subject_id", course()}};
    if (chance(50)) topic["due"] = kDay + pick(-2, 8);
    if (chance(20)) topic["task_id"] = tasks[0];
    store_put(s, "topics", topic);
  }
  for (int i = pick(0, 40); i > 0; --i) {
    json card = {{"state", 2}, {"due", kDay + pick(-1, 6)}};
    store_put(s, "cards", card);
  }
  // The student's blocks, an earlier plan, one running automatic block.
  for (int i = 0; i < 5; ++i) {
    const int start = 15 * pick(28, 80);
    // The first three blocks are the student's and the last two automatic. The third may become a
    // review naming x1, which covers a topic held by hand.
    json b = {{"day", kDay + pick(-1, 6)}, {"start", start}, {"end", start + 15 * pick(2, 6)}, {"kind", "study"},
              {"task_id", tasks[pick(0, 13)]}, {"auto", i >= 3}};
    const int status = pick(0, 5);
    b["status"] = status == 0 ? "skipped" : status == 1 ? "done" : "planned";
    if (i == 2 && chance(50)) {
      b["kind"] = "review";
      b["topic_ids"] = {"x1"};
    }
    store_put(s, "blocks", b);
  }
  // The block began 30 minutes before planning starts, so it counts as running. The guard keeps
  // its start after midnight.
  if (f.minute > 60) {
    json running = {{"day", kDay}, {"start", f.minute - 30}, {"end", f.minute + 30}, {"kind", "study"},
                    {"task_id", tasks[1]}, {"auto", true}, {"status", "planned"}};
    store_put(s, "blocks", running);
  }
}

}  // namespace

TEST(PlannerCheck, RandomFixturesKeepEveryRule) {
  int placed = 0;
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    Fixture f;
    build(f, seed);
    // Both sets have to be filled before plan_run, which removes old automatic blocks and adds new
    // ones; afterwards the two could not be told apart.
    std::set<std::string> before, hand;
    store_for_each_live(f.s, "blocks", [&](const json& b) {
      before.insert(json_get_string(b, "id"));
      if (!json_get_bool(b, "auto", false)) hand.insert(json_get_string(b, "id"));
    });
    const PlanResult r = plan_run(f.s, kDay, f.minute, f.p);
    // The cleared blocks are gone; what stays of `before` is checked as existing.
    std::set<std::string> kept;
    for (const std::string& id : before) {
      if (store_get(f.s, "blocks", id)) kept.insert(id);
    }
    // Blocks outside kept are the ones this run placed. The message carries the seed, and build
    // with that seed gives the same fixture again.
    const std::vector<std::string> bad = plan_check::check(f.s, f.p, kDay, f.minute, kept, hand, r);
    std::string report;
    for (const std::string& line : bad) report += line + "\n";
    EXPECT_TRUE(bad.empty()) << "seed " << seed << " (" << r.blocks_placed << " blocks):\n" << report;
    placed += r.blocks_placed;
  }
  // An empty plan would break few rules, so this total keeps the loop from passing on next to
  // nothing: it asks for more than four blocks per seed on average.
  EXPECT_GT(placed, 200);  // the fixtures leave the planner real work
}
