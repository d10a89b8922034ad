/*
 * Checks how quiz_start builds a session from stored questions, and how answers, marks and the
 * time left are kept in it. Each test starts with a new store holding bank "b", adds questions
 * through the helpers and starts the fixture's session with a chosen seed. An order is a list of
 * original indexes by shown position, so identity(n) means "not shuffled". A shuffle may by chance
 * change nothing, so tests that look for movement try twenty seeds and ask for one that moved,
 * while fixed rules are checked on each seed.
 */
#include "quiz/session.h"
#include "support/quiz_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;
using Order = std::vector<int32_t>;

constexpr int kToday = 20000;

// Questions are created in id order, so the pick gives them in id order.
void question(Store& s, const std::string& id, json fields) {
  fields["bank_id"] = "b";
  fields["stem"] = "Q " + id;
  // The id must be one character followed by digits: "q7" gives 1007. Without digits std::stoi
  // throws.
  fields["created_at"] = 1000 + std::stoi(id.substr(1));
  put(s, "questions", id, fields);
}

// Pairs as an array of two-text arrays (a brace list would make an object).
json pairs(int n) {
  json out = json::array();
  for (int i = 1; i <= n; ++i) out.push_back(json::array({"l" + std::to_string(i), "r" + std::to_string(i)}));
  return out;
}

// Option 0 is the right one, so choice(0) is marked correct. An empty case_id is left out of the
// record instead of being stored as an empty text.
json mcq(std::vector<std::string> options, std::string case_id = "") {
  json q = {{"type", "mcq"}, {"options", options}, {"answer", 0}};
  if (!case_id.empty()) q["case_id"] = case_id;
  return q;
}

Ids ids_of(const QuizSession& q) {
  Ids out;
  for (const QuizItem& item : q.items) out.push_back(item.question_id);
  return out;
}

Order identity(int n) {
  Order o(n);
  for (int i = 0; i < n; ++i) o[i] = i;
  return o;
}

// Sorts its own copy: {2, 0, 1} passes and {0, 0, 2} fails. An empty order passes too, so a
// question without pairs or items can go through the same check.
bool is_permutation_of_identity(Order o) {
  std::sort(o.begin(), o.end());
  return o == identity(static_cast<int>(o.size()));
}

class QuizSessionTest : public ::testing::Test {
 protected:
  Store s;
  QuizSession q;

  void SetUp() override { put(s, "banks", "b", {{"name", "B"}}); }

  // The two flags cover the questions and their options only. Pairs and ordering items are
  // shuffled even with both off.
  QuizOptions opts(uint32_t seed, bool shuffle = true, bool shuffle_options = true) {
    QuizOptions o;
    o.seed = seed;
    o.shuffle = shuffle;
    o.shuffle_options = shuffle_options;
    return o;
  }
};

TEST_F(QuizSessionTest, ASeedRepeatsTheWholeQuiz) {
  question(s, "q1", mcq({"a", "b", "c", "d", "e"}));
  question(s, "q2", {{"type", "match"}, {"pairs", pairs(4)}});
  question(s, "q3", {{"type", "order"}, {"items", {"i1", "i2", "i3", "i4"}}});
  question(s, "q4", mcq({"a", "b", "c"}));
  ASSERT_TRUE(quiz_start(q, s, opts(0), kToday));
  // Seed 0 makes quiz_start choose a seed and keep it in the session's options. Passing that value
  // back must rebuild the same quiz.
  const uint32_t seed = q.options.seed;
  EXPECT_NE(seed, 0u);
  EXPECT_FALSE(q.finished);
  EXPECT_GT(q.started_ms, 0);

  QuizSession again;
  ASSERT_TRUE(quiz_start(again, s, opts(seed), kToday));
  // Has to stop the test on failure, since the loop below uses one index for both sessions.
  ASSERT_EQ(ids_of(again), ids_of(q));
  for (size_t i = 0; i < q.items.size(); ++i) {
    EXPECT_EQ(again.items[i].option_order, q.items[i].option_order);
    EXPECT_EQ(again.items[i].pair_order, q.items[i].pair_order);
    EXPECT_EQ(again.items[i].item_order, q.items[i].item_order);
    EXPECT_TRUE(is_permutation_of_identity(q.items[i].option_order));
    EXPECT_TRUE(is_permutation_of_identity(q.items[i].pair_order));
    EXPECT_TRUE(is_permutation_of_identity(q.items[i].item_order));
  }
  const Ids ids = ids_of(q);
  ASSERT_EQ(ids.size(), 4u);
  // The questions are shuffled as well, so "q2" is looked up by id instead of taken at index 1.
  const QuizItem& match = q.items[std::find(ids.begin(), ids.end(), "q2") - ids.begin()];
  EXPECT_EQ(match.option_order, Order{});
  EXPECT_EQ(match.pair_order.size(), 4u);
}

TEST_F(QuizSessionTest, ACaseStudyStaysTogether) {
  // Case X holds q2, q4 and q7 among seven questions.
  for (int i = 1; i <= 7; ++i) {
    const bool in_case = i == 2 || i == 4 || i == 7;
    question(s, "q" + std::to_string(i), mcq({"a", "b"}, in_case ? "X" : ""));
  }
  const Ids picked{"q1", "q2", "q3", "q4", "q5", "q6", "q7"};
  bool moved = false;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ASSERT_TRUE(quiz_start(q, s, opts(seed), kToday));
    const Ids ids = ids_of(q);
    const size_t at = std::find(ids.begin(), ids.end(), "q2") - ids.begin();
    // If "q2" were missing, at would be 7 and 7 + 3 > 7 would stop here, before the iterators
    // below run past the end.
    ASSERT_LE(at + 3, ids.size());
    // The block moves as a whole and keeps id order inside, so it starts with "q2" wherever it
    // lands.
    EXPECT_EQ(Ids(ids.begin() + at, ids.begin() + at + 3), (Ids{"q2", "q4", "q7"})) << seed;
    moved = moved || ids != picked;
  }
  EXPECT_TRUE(moved);
  // Without question shuffling the case isn't gathered: q2, q4 and q7 stay where the pick put
  // them.
  ASSERT_TRUE(quiz_start(q, s, opts(3, false), kToday));
  EXPECT_EQ(ids_of(q), picked);
}

TEST_F(QuizSessionTest, OptionsShuffleAroundPinnedOnes) {
  question(s, "q1", mcq({"a", "b", "All of the above", "d"}));
  question(s, "q2", {{"type", "tf"}});
  question(s, "q3", {{"type", "tfr"}, {"model", "because"}});
  bool moved = false;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ASSERT_TRUE(quiz_start(q, s, opts(seed, false), kToday));
    const Order& o = q.items[0].option_order;
    // "All of the above" keeps position 2 while the other three may move around it, as in {3, 0,
    // 2, 1}.
    EXPECT_EQ(o[2], 2) << seed;
    moved = moved || o != identity(4);
    // The stored true/false questions list no options, yet each gets two, in their natural order.
    EXPECT_EQ(q.items[1].option_order, identity(2));
    EXPECT_EQ(q.items[2].option_order, identity(2));
  }
  EXPECT_TRUE(moved);
}

TEST_F(QuizSessionTest, PairsAndItemsShuffleWithoutOptionShuffling) {
  question(s, "q1", mcq({"a", "b", "c", "d"}));
  question(s, "q2", {{"type", "match"}, {"pairs", pairs(3)}});
  question(s, "q3", {{"type", "order"}, {"items", {"i1", "i2", "i3"}}});
  bool pairs_moved = false;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ASSERT_TRUE(quiz_start(q, s, opts(seed, false, false), kToday));
    EXPECT_EQ(q.items[0].option_order, identity(4));
    pairs_moved = pairs_moved || q.items[1].pair_order != identity(3);
    // An ordering shown in its right order would already be solved, so each of these seeds must
    // give another one. Pairs have no such rule, and one moved seed is enough.
    EXPECT_NE(q.items[2].item_order, identity(3)) << seed;
  }
  EXPECT_TRUE(pairs_moved);
}

TEST_F(QuizSessionTest, TwoOrderingItemsAreReshuffledUpToFiveTimes) {
  // One ordering question, nothing else shuffled: each shuffle of two items
  // is one draw, which swaps them when its low bit is 1.
  question(s, "q1", {{"type", "order"}, {"items", {"first", "second"}}});
  // Counts the even draws before the first odd one, stopping at 6: even, even, odd gives 2. Each
  // even draw is a shuffle that left the two items in their right order.
  auto even_run = [](uint32_t seed) {
    std::mt19937 rng(seed);
    int n = 0;
    while (n < 6 && (rng() & 1u) == 0) ++n;
    return n;
  };
  uint32_t five = 0, six = 0;
  for (uint32_t seed = 1; (five == 0 || six == 0) && seed < 100000; ++seed) {
    const int n = even_run(seed);
    // A run of exactly 5 means the sixth draw is odd and would swap the items. Getting {0, 1} for
    // this seed shows that no sixth shuffle is made.
    if (n == 5 && five == 0) five = seed;
    if (n == 6 && six == 0) six = seed;
  }
  ASSERT_NE(five, 0u);
  ASSERT_NE(six, 0u);
  for (uint32_t seed : {five, six}) {
    ASSERT_TRUE(quiz_start(q, s, opts(seed, false, false), kToday));
    EXPECT_EQ(q.items[0].item_order, (Order{0, 1})) << seed;
  }
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    // With at most four even draws, an odd one comes within the five shuffles, and the items end
    // up swapped.
    if (even_run(seed) >= 5) continue;
    ASSERT_TRUE(quiz_start(q, s, opts(seed, false, false), kToday));
    EXPECT_EQ(q.items[0].item_order, (Order{1, 0})) << seed;
  }
}

TEST_F(QuizSessionTest, NothingToPickStartsNothing) {
  question(s, "q1", mcq({"a"}));  // invalid
  // Leftover items, to show that a failed start empties the session too.
  q.items.resize(2);
  EXPECT_FALSE(quiz_start(q, s, opts(5), kToday));
  EXPECT_TRUE(q.items.empty());
}

TEST_F(QuizSessionTest, SecondsLeft) {
  q.started_ms = 1'000'000;
  // Without a time limit the result is -1, however long the run has lasted.
  EXPECT_EQ(quiz_seconds_left(q, q.started_ms + 61'500), -1);
  q.options.time_limit = 600;
  // Only whole seconds count as used: 61'500 ms is 61, and 600 - 61 = 539. In the same way 999 ms
  // uses none. Past the limit the result goes below zero: 600 - 700 = -100.
  EXPECT_EQ(quiz_seconds_left(q, q.started_ms + 61'500), 539);
  EXPECT_EQ(quiz_seconds_left(q, q.started_ms + 999), 600);
  EXPECT_EQ(quiz_seconds_left(q, q.started_ms + 700'000), -100);
}

TEST_F(QuizSessionTest, AnswersRememberTheFirstAndChanges) {
  question(s, "q1", mcq({"a", "b", "c"}));
  ASSERT_TRUE(quiz_start(q, s, opts(1), kToday));
  QuizItem& item = q.items[0];

  quiz_set_answer(q, 0, choice(0));
  quiz_mark_item(q, s, 0);
  EXPECT_TRUE(item.marked);
  EXPECT_TRUE(item.mark.correct);
  // Giving the same answer again isn't a change, but it still drops the mark, so the item has to
  // be marked again.
  quiz_set_answer(q, 0, choice(0));
  EXPECT_FALSE(item.changed);
  EXPECT_FALSE(item.marked);
  quiz_set_answer(q, 0, choice(1));
  EXPECT_TRUE(item.changed);
  quiz_set_answer(q, 0, choice(0));  // back to the first: still changed
  EXPECT_TRUE(item.changed);
  EXPECT_EQ(item.first_answer.choice, 0);

  // A cleared answer followed by a new one makes that the first answer.
  quiz_set_answer(q, 0, StoredAnswer{});
  quiz_set_answer(q, 0, choice(2));
  EXPECT_EQ(item.first_answer.choice, 2);
  EXPECT_EQ(item.answer.choice, 2);
}

TEST_F(QuizSessionTest, AGoneQuestionReadsAsADefaultOne) {
  question(s, "q1", mcq({"a", "b"}));
  ASSERT_TRUE(quiz_start(q, s, opts(1), kToday));
  EXPECT_EQ(quiz_item_question(q, s, 0).stem, "Q q1");
  store_remove(s, "questions", "q1");
  // The session finds the question in the store by its id at each call. Once it is deleted the
  // caller gets an "mcq" with no options, so option indexes kept in the item no longer point at
  // anything.
  const Question gone = quiz_item_question(q, s, 0);
  EXPECT_EQ(gone.type, "mcq");
  EXPECT_TRUE(gone.stem.empty());
  EXPECT_TRUE(gone.options.empty());
}

}  // namespace
