/*
 * Checks how questions are chosen for a quiz: random draws and shuffles, tag matching, the
 * filters, and picks limited by a count or a blueprint. The helpers put questions and schedules
 * into a Store, and quiz_pick_questions reads them back under a QuizOptions value, so each test
 * compares plain lists of ids. Without a count the candidates come in order of creation time and
 * then id, which makes whole lists predictable. With a count and a seed the choice is random but
 * repeatable, so those tests compare sizes, membership and repeated runs.
 */
#include "quiz/pick.h"

#include "quiz/qstate.h"
#include "support/quiz_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

constexpr int kToday = 20000;

// A valid single-best-answer question; extra keys override the defaults.
void question(Store& s, const std::string& id, const std::string& bank, int64_t created, json extra = json::object()) {
  json q = {{"type", "mcq"}, {"stem", "Q " + id}, {"options", {"a", "b", "c"}}, {"answer", 0},
            {"bank_id", bank}, {"created_at", created}};
  // Assigned after the defaults, so an extra key replaces the default of the same name and new
  // keys are simply added.
  for (auto it = extra.begin(); it != extra.end(); ++it) q[it.key()] = it.value();
  put(s, "questions", id, q);
}

void qstate(Store& s, const std::string& id, int due, bool last_ok) {
  put(s, "qstate", id, {{"due", due}, {"last_ok", last_ok}, {"seen", 1}});
}

std::vector<uint32_t> draws(uint32_t seed, uint32_t m, int n) {
  // A new generator for each call makes the sequence depend only on the seed, so a test can replay
  // it alongside its own generator.
  std::mt19937 rng(seed);
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(quiz_random_upto(rng, m));
  return out;
}

TEST(QuizRandom, UptoKeepsTheLowBitsUntilInRange) {
  // Each draw is the first generator output whose low bit-length(m) bits are <= m.
  for (uint32_t m : {1u, 5u, 6u, 7u, 100u, 0x80000000u, 0xFFFFFFFFu}) {
    // For m = 5 the bit width is 3 and the mask 7, so the outputs 6 and 7 are drawn again, which
    // keeps 0 to 5 equally likely; a remainder would favour some values. From 0x80000000 up the
    // width is 32, and shifting a 32-bit one by 32 is undefined, hence the separate full mask.
    const uint32_t mask = m >= 0x80000000u ? 0xFFFFFFFFu : ((1u << std::bit_width(m)) - 1u);
    // Seeded like the draws and kept across the loop, so it also consumes the rejected outputs and
    // the two sequences stay in step.
    std::mt19937 ref(7);
    for (uint32_t v : draws(7, m, 50)) {
      uint32_t want;
      do want = static_cast<uint32_t>(ref()) & mask;
      while (want > m);
      ASSERT_EQ(v, want) << "m " << m;
    }
  }
  // m = 0 draws nothing.
  std::mt19937 a(3), b(3);
  EXPECT_EQ(quiz_random_upto(a, 0), 0u);
  // Both generators began alike, so equal next outputs show that the call above left its generator
  // untouched.
  EXPECT_EQ(a(), b());
  // Every value of a small range comes up.
  const auto v = draws(11, 4, 200);
  // The upper bound is included: with m = 4 the value 4 has to appear as well.
  EXPECT_EQ(std::set<uint32_t>(v.begin(), v.end()), (std::set<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(QuizRandom, ShuffleIsAReproduciblePermutation) {
  std::vector<int> base(20);
  for (int i = 0; i < 20; ++i) base[i] = i;
  std::vector<int> a = base, b = base, c = base;
  std::mt19937 ra(99), rb(99), rc(100);
  quiz_shuffle(ra, a);
  quiz_shuffle(rb, b);
  quiz_shuffle(rc, c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, base);
  // Sorting the shuffled list back into the starting one shows that no entry was lost or repeated.
  std::sort(a.begin(), a.end());
  EXPECT_EQ(a, base);
  // Lists of 0 or 1 entries draw nothing.
  std::vector<int> one{5};
  std::mt19937 r1(1), r2(1);
  quiz_shuffle(r1, one);
  EXPECT_EQ(r1(), r2());
}

TEST(QuizRandom, SeedsComeFromTheSystem) {
  std::set<uint32_t> seeds;
  for (int i = 0; i < 8; ++i) seeds.insert(quiz_random_seed());
  // Some repeats among the eight are tolerated; the test fails only if they are all the same.
  EXPECT_GT(seeds.size(), 1u);
}

TEST(QuizTags, MatchIgnoringCaseOrUnderTheWantedTag) {
  struct Case {
    const char* tag;
    const char* wanted;
    // A match needs the whole tag or a full "::" after it: "bio::cells" falls under "bio", but
    // "biology" and "bio:" do not. It works in one direction only, so the broader "cells" or "bi"
    // does not satisfy a longer wanted tag.
    bool match;
  } cases[] = {
      {"BIO", "bio", true},       {"bio::cells", "bio", true}, {"Bio::Cells::x", "bIO::cells", true},
      {"biology", "bio", false},  {"bio:", "bio", false},      {"bio::", "bio", true},
      {"bi", "bio", false},       {"", "", true},              {"cells", "bio::cells", false},
  };
  for (const Case& c : cases) EXPECT_EQ(quiz_tag_matches(c.tag, c.wanted), c.match) << c.tag << " / " << c.wanted;
}

TEST(QuizOptionsCopy, CopiesEveryField) {
  QuizOptions from;
  from.bank_ids = {"b"};
  from.blueprint = {{"a", 30}};
  from.marking.negative = 0.25;
  from.seed = 9;
  from.kind = "mock";
  QuizOptions to;
  // The source sets a list, a map, a nested value, a number and a text, so several kinds of member
  // have to survive the copy.
  quiz_options_copy(to, from);
  EXPECT_EQ(to.bank_ids, from.bank_ids);
  EXPECT_EQ(to.blueprint, from.blueprint);
  EXPECT_EQ(to.marking.negative, 0.25);
  EXPECT_EQ(to.seed, 9u);
  EXPECT_EQ(to.kind, "mock");
}

// Two banks, A and A::sub, plus a bank B; questions created out of id order.
class QuizPick : public ::testing::Test {
 protected:
  Store s;

  void SetUp() override {
    put(s, "banks", "bA", {{"name", "A"}});
    put(s, "banks", "bAs", {{"name", "A::sub"}});
    put(s, "banks", "bB", {{"name", "B"}});
    question(s, "q1", "bA", 300, {{"tags", {"BIO"}}, {"difficulty", 1}});
    // Shares its creation time of 100 with q4, so the order between the two rests on the id. The
    // type and options replace the defaults of the helper.
    question(s, "q2", "bA", 100, {{"tags", {"bio::cells"}}, {"type", "tf"}, {"options", json::array()}});
    question(s, "q3", "bAs", 200, {{"tags", {"biology"}}, {"flagged", true}});
    // A report made only of blanks has to count as no report.
    question(s, "q4", "bB", 100, {{"report", "  \t"}});
    question(s, "q5", "bB", 400, {{"report", "typo"}, {"difficulty", 2}});
    question(s, "bad", "bA", 50, {{"options", {"only one"}}});  // invalid: too few options
    // Its bank does not exist. With the earliest creation time it would lead the lists if the
    // filters let it through.
    question(s, "orphan", "gone", 10);
  }

  Ids pick(QuizOptions o, int today = kToday) { return quiz_pick_questions(s, o, today); }
};

TEST_F(QuizPick, FiltersInCandidateOrder) {
  struct Case {
    const char* name;
    QuizOptions o;
    Ids ids;
  };
  // Builds an options value in place, so a table row can state just the members it changes.
  auto opts = [](auto fill) {
    QuizOptions o;
    fill(o);
    return o;
  };
  // By creation time the order is q2, q4, q3, q1, q5. "bad" and "orphan" are older than those but
  // stay out, being invalid and without a bank. Choosing bank A also brings in q3 from A::sub,
  // while choosing the inner bank does not bring in its parent. The "new" row lacks q3 although it
  // has no schedule, because it is flagged. A count above the number of candidates returns them in
  // the usual order, and a blueprint has no effect until a count is set.
  const Case cases[] = {
      {"every bank, created then id order", {}, {"q2", "q4", "q3", "q1", "q5"}},
      {"empty id means every bank", opts([](QuizOptions& o) { o.bank_ids = {"bB", ""}; }),
       {"q2", "q4", "q3", "q1", "q5"}},
      {"bank with the banks inside it", opts([](QuizOptions& o) { o.bank_ids = {"bA"}; }), {"q2", "q3", "q1"}},
      {"inner bank alone", opts([](QuizOptions& o) { o.bank_ids = {"bAs"}; }), {"q3"}},
      {"tags", opts([](QuizOptions& o) { o.tags = {"bio"}; }), {"q2", "q1"}},
      {"kinds", opts([](QuizOptions& o) { o.kinds = {"tf", "numeric"}; }), {"q2"}},
      {"difficulty", opts([](QuizOptions& o) { o.difficulty = 2; }), {"q5"}},
      {"flagged", opts([](QuizOptions& o) { o.mode = "flagged"; }), {"q3"}},
      {"reported ignores blank reports", opts([](QuizOptions& o) { o.mode = "reported"; }), {"q5"}},
      {"status new", opts([](QuizOptions& o) { o.mode = "new"; }), {"q2", "q4", "q1", "q5"}},
      {"count above the candidates", opts([](QuizOptions& o) {
         o.count = 5;
         o.bank_ids = {"bA"};
       }),
       {"q2", "q3", "q1"}},
      {"blueprint without a count", opts([](QuizOptions& o) { o.blueprint = {{"biology", 100}}; }),
       {"q2", "q4", "q3", "q1", "q5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pick(c.o), c.ids) << c.name;
}

TEST_F(QuizPick, DueAndWrongModesReadTheSchedule) {
  qstate(s, "q1", kToday - 1, true);
  qstate(s, "q2", kToday, false);
  qstate(s, "q4", kToday + 1, false);
  qstate(s, "q3", kToday, false);  // flagged, last answer wrong
  // Puts an edited copy back, keeping the other fields of q5. Having no schedule, it must not show
  // up as due, wrong or right.
  put(s, "questions", "q5", [&] {
    json q = *store_get(s, "questions", "q5");
    q["flagged"] = true;  // flagged without a schedule
    return q;
  }());
  QuizOptions o;
  o.mode = "due";
  // Due means today or earlier, so q4, due tomorrow, is left out. Without a count the order stays
  // that of creation, which puts q1 last although it is the most overdue.
  EXPECT_EQ(pick(o), (Ids{"q2", "q3", "q1"}));
  EXPECT_EQ(pick(o, kToday - 1), (Ids{"q1"}));
  o.mode = "wrong";
  // The last answer alone decides, so q4 counts as wrong before its due day and the flag on q3
  // does not hide it.
  EXPECT_EQ(pick(o), (Ids{"q2", "q4", "q3"}));
  o.mode = "right";
  EXPECT_EQ(pick(o), (Ids{"q1"}));
}

TEST_F(QuizPick, ListedIdsAreTakenAsGiven) {
  store_remove(s, "questions", "q4");
  QuizOptions o;
  o.question_ids = {"q5", "q4", "bad", "orphan", "q5", "nope", "q1"};
  o.count = 1;
  o.mode = "flagged";
  o.tags = {"zzz"};
  o.blueprint = {{"zzz", 100}};
  // Listed ids switch off the count, mode, tags and blueprint. Order and repeats stay as given;
  // removed, invalid and unknown questions drop out, but "orphan" stays although its bank is
  // missing.
  EXPECT_EQ(pick(o), (Ids{"q5", "orphan", "q5", "q1"}));
}

TEST_F(QuizPick, LaterPicksSeeChangedQuestions) {
  QuizOptions o;
  o.bank_ids = {"bA"};
  EXPECT_EQ(pick(o), (Ids{"q2", "q3", "q1"}));
  question(s, "q9", "bA", 150);                                   // new
  question(s, "q1", "bB", 300);                                   // moved out
  store_remove(s, "questions", "q3");                             // deleted
  json& bad = *store_get(s, "questions", "bad");                  // mended in place
  bad["options"] = {"one", "two"};
  // The edit above went straight into the stored record without put, so the store has to be told
  // about it for later picks to notice.
  store_touch(s, "questions", "bad");
  // The mended question was created at 50 and therefore leads, q9 slots in at 150, and q1 is gone
  // because it now belongs to bank B.
  EXPECT_EQ(pick(o), (Ids{"bad", "q2", "q9"}));
  o.tags = {"bio"};
  question(s, "q9", "bA", 150, {{"tags", {"Bio"}}});
  EXPECT_EQ(pick(o), (Ids{"q2", "q9"}));

  // Another store with the same ids reads its own questions.
  Store other;
  put(other, "banks", "bA", {{"name", "A"}});
  question(other, "q7", "bA", 1, {{"tags", {"bio"}}});
  // Both stores have a bank "bA", so results remembered by id alone would mix them up. Picking
  // from the first store again afterwards checks the other direction.
  EXPECT_EQ(quiz_pick_questions(other, o, kToday), Ids{"q7"});
  EXPECT_EQ(pick(o), (Ids{"q2", "q9"}));
}

TEST_F(QuizPick, MissingBanksGiveNothing) {
  QuizOptions o;
  o.bank_ids = {"nope"};
  EXPECT_TRUE(pick(o).empty());
  store_remove(s, "banks", "bB");
  o.bank_ids = {"bB"};
  // The questions of the removed bank are still stored; without their bank they are not offered.
  EXPECT_TRUE(pick(o).empty());
  Store empty;
  EXPECT_TRUE(quiz_pick_questions(empty, QuizOptions{}, kToday).empty());
}

TEST(QuizCounts, DueAndWrongCountWhatThePickWouldGive) {
  Store s;
  put(s, "banks", "b", {{"name", "B"}});
  put(s, "banks", "bs", {{"name", "B::sub"}});
  put(s, "banks", "c", {{"name", "C"}});
  question(s, "y", "b", 1);
  question(s, "t", "bs", 2);
  question(s, "m", "b", 3);
  question(s, "other", "c", 4);
  qstate(s, "y", kToday - 1, true);
  qstate(s, "t", kToday, true);
  qstate(s, "m", kToday + 1, true);
  qstate(s, "other", kToday, false);
  // Counts y and t, the second through the inner bank B::sub; m is due only tomorrow. The empty id
  // on the next line widens this to all banks and adds "other".
  EXPECT_EQ(quiz_due_count(s, {"b"}, kToday), 2);
  EXPECT_EQ(quiz_due_count(s, {""}, kToday), 3);
  EXPECT_EQ(quiz_due_count(s, {}, kToday - 1), 1);

  // Wrong, then right: no longer a mistake.
  question(s, "w", "b", 5);
  // The third argument is the result: 0 records a wrong answer here, and the later call with 1
  // records a right one and clears the mistake.
  quiz_update_qstate(s, "w", 0, 0, kToday);
  EXPECT_EQ(quiz_wrong_count(s, {"b"}), 1);
  EXPECT_EQ(quiz_wrong_count(s, {}), 2);
  quiz_update_qstate(s, "w", 1, 0, kToday);
  EXPECT_EQ(quiz_wrong_count(s, {"b"}), 0);
}

// Ten due questions, their due days not in candidate order.
TEST(QuizPickCount, DueTakesTheMostOverdueFirst) {
  Store s;
  put(s, "banks", "b", {{"name", "B"}});
  // The due days run from kToday - 9 to kToday - 1, so each of the ten is due and only the degree
  // of lateness separates them.
  const int due[] = {5, 3, 9, 3, 1, 7, 3, 8, 2, 6};
  for (int i = 0; i < 10; ++i) {
    const std::string id = "q" + std::to_string(i);
    question(s, id, "b", i);
    qstate(s, id, kToday - 10 + due[i], false);
  }
  QuizOptions o;
  o.mode = "due";
  o.count = 3;
  EXPECT_EQ(quiz_pick_questions(s, o, kToday), (Ids{"q4", "q8", "q1"}));
  o.count = 4;
  // q1, q3 and q6 share the due value 3. The tie is settled by candidate order, so a fourth place
  // goes to q3 and q6 stays out.
  EXPECT_EQ(quiz_pick_questions(s, o, kToday), (Ids{"q4", "q8", "q1", "q3"}));
}

TEST(QuizPickCount, RandomSelectionIsReproducible) {
  Store s;
  put(s, "banks", "b", {{"name", "B"}});
  // Equal creation times leave the order to the ids, and starting at 100 keeps them equally long,
  // so text order matches number order.
  for (int i = 0; i < 30; ++i) question(s, "q" + std::to_string(100 + i), "b", 0);
  QuizOptions o;
  o.count = 10;
  o.seed = 1234;
  const Ids a = quiz_pick_questions(s, o, kToday);
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(quiz_pick_questions(s, o, kToday), a);
  // A set drops repeats, so ten entries mean no question was picked twice.
  EXPECT_EQ(std::set<std::string>(a.begin(), a.end()).size(), 10u);
  o.seed = 1235;
  EXPECT_NE(quiz_pick_questions(s, o, kToday), a);
}

// 40 candidates: 15 under "a" (as a or A::x), 15 tagged b, 5 of them both.
class QuizBlueprint : public ::testing::Test {
 protected:
  Store s;
  // Filled by the same index ranges as the tags, so the tests can check membership without relying
  // on the tag matching under test.
  std::set<std::string> a, b;

  void SetUp() override {
    put(s, "banks", "bank", {{"name", "Bank"}});
    for (int i = 0; i < 40; ++i) {
      const std::string id = "q" + std::to_string(100 + i);
      json tags = json::array();
      if (i < 15) tags.push_back(i % 2 ? "A::x" : "a");
      // Indexes 10 to 14 carry both tags, and 25 to 39 carry neither, which leaves questions to
      // fill up with.
      if (i >= 10 && i < 25) tags.push_back("b");
      if (i < 15) a.insert(id);
      if (i >= 10 && i < 25) b.insert(id);
      question(s, id, "bank", i, {{"tags", tags}});
    }
  }

  Ids pick(std::map<std::string, int32_t> blueprint, int count, uint32_t seed) {
    QuizOptions o;
    o.blueprint = std::move(blueprint);
    o.count = count;
    o.seed = seed;
    return quiz_pick_questions(s, o, kToday);
  }
};

TEST_F(QuizBlueprint, SharesFollowTheWeights) {
  struct Case {
    std::map<std::string, int32_t> blueprint;
    int count;
    size_t from_a, from_b, size;
  } cases[] = {
      {{{"a", 30}, {"b", 20}}, 10, 3, 2, 10},
      {{{"a", 150}, {"b", 50}}, 8, 6, 2, 8},
      {{{"a", 50}, {"b", 50}}, 3, 2, 2, 4},  // rounding may go past the count
  };
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      const Ids ids = pick(c.blueprint, c.count, seed);
      ASSERT_EQ(ids.size(), c.size) << c.count;
      // A question with both tags could serve either topic, so this checks that it is not used for
      // both.
      EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
      // The result lists topic by topic in key order, so the first places belong to "a" and the
      // following ones to "b". Places after those are not checked for their topic.
      for (size_t i = 0; i < c.from_a; ++i) EXPECT_TRUE(a.count(ids[i])) << ids[i];
      for (size_t i = c.from_a; i < c.from_a + c.from_b; ++i) EXPECT_TRUE(b.count(ids[i])) << ids[i];
      EXPECT_EQ(pick(c.blueprint, c.count, seed), ids);
    }
  }
}

TEST_F(QuizBlueprint, ShortTopicsAndZeroSharesFillFromTheRest) {
  // Share 20 of "a" finds 15 questions; the other 5 come from the rest.
  Ids ids = pick({{"a", 100}}, 20, 5);
  ASSERT_EQ(ids.size(), 20u);
  for (size_t i = 0; i < 15; ++i) EXPECT_TRUE(a.count(ids[i])) << i;
  // The 15 questions under "a" are used up by now, so the filling has to come from outside the
  // topic.
  for (size_t i = 15; i < 20; ++i) EXPECT_FALSE(a.count(ids[i])) << i;
  // Weights above 100 in all divide by their sum: "a" gets 1 x 12 / 101 -> 0, "b" 12.
  ids = pick({{"a", 1}, {"b", 100}}, 12, 5);
  ASSERT_EQ(ids.size(), 12u);
  for (const std::string& id : ids) EXPECT_TRUE(b.count(id)) << id;
  // A count above the candidates is cut to them.
  EXPECT_EQ(pick({{"b", 10}}, 100, 5).size(), 40u);
}

}  // namespace
