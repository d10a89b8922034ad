/*
 * The tests fill a Store with banks, questions and attempts through a Fixture and compare the
 * figures quiz_bank_statistics gives with values worked out by hand. Ids tie the records together:
 * questions and attempts name a bank and an attempt's items name questions, so banks and questions
 * are stored before the attempts that use them. The day is passed in as an argument, so ages,
 * periods and streaks don't hang on the clock. The last test sends the same kind of data through
 * QuizStatsWorker and requires the same figures as the direct call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/stats.h"

namespace {

constexpr int kToday = 20000;

// One used item: question, fraction, ms and the answer's extra keys.
struct Item {
  std::string q;
  double f = 1;
  int64_t ms = 1000;
  // An empty object here makes an item that was shown but not answered. A "conf" key of 1 to 3 is
  // tallied in by_confidence at index conf - 1.
  json r = json{{"answered", true}};
  // Null keeps the "first" key out of the stored item, so the record tells of no earlier answer.
  json first = nullptr;
};

// Each Fixture has its own Store, so a test that needs a clean start for each row makes a new one
// inside its loop.
struct Fixture {
  Store s;
  std::string bank;

  Fixture() { bank = add_bank("Bio"); }

  // With null options the key is left out altogether, which is how a bank falls back to the
  // default settings such as a pass mark of 50.
  std::string add_bank(const std::string& name, json options = nullptr) {
    json b = {{"name", name}, {"description", ""}};
    if (!options.is_null()) b["options"] = options;
    return json_get_string(store_put(s, "banks", b), "id");
  }
  // The right answer is index 1 for every type, and the tests on changed answers rely on that: a
  // first choice of 1 was right, 0 was wrong. An empty bank_id means the Fixture's own bank.
  std::string add_question(const std::vector<std::string>& tags, const std::string& type = "mcq",
                           const std::string& bank_id = "") {
    json q = {{"bank_id", bank_id.empty() ? bank : bank_id},
              {"type", type},
              {"stem", "Which?"},
              {"options", {"a", "b", "c"}},
              {"answer", 1},
              {"tags", tags}};
    return json_get_string(store_put(s, "questions", q), "id");
  }
  // An "at" of 0 is replaced by the start of the day in milliseconds. The day is widened to 64
  // bits before the product, because 20000 * 86400000 is about 1.7e12 and doesn't fit in 32 bits.
  // Tests that put several attempts on one day pass small distinct values instead.
  void add_attempt(int day, const std::vector<Item>& items, double pct = 50, int64_t at = 0,
                   const std::string& bank_id = "", json banks = nullptr) {
    json list = json::array();
    for (const Item& i : items) {
      json e = {{"q", i.q}, {"r", i.r}, {"f", i.f}, {"ms", i.ms}};
      if (!i.first.is_null()) e["first"] = i.first;
      list.push_back(e);
    }
    json a = {{"bank_id", bank_id.empty() ? bank : bank_id},
              {"day", day},
              {"at", at ? at : int64_t{day} * 86400000},
              {"pct", pct},
              {"items", list}};
    if (!banks.is_null()) a["banks"] = banks;
    store_put(s, "attempts", a);
  }
  // Zero days means all time. An empty id means the Fixture's bank here, so a test that wants all
  // banks together must call quiz_bank_statistics itself with "".
  QuizBankStats stats(int days = 0, const std::string& id = "") {
    return quiz_bank_statistics(s, id.empty() ? bank : id, kToday, days);
  }
};

// The tag is compared exactly, case included. The pointer goes into st.topics, so it holds only
// while that object lives and isn't assigned again; null means there is no row for the tag.
const TopicMastery* topic(const QuizBankStats& st, const std::string& tag) {
  for (const TopicMastery& t : st.topics) {
    if (t.tag == tag) return &t;
  }
  return nullptr;
}

TEST(QuizStats, NoAttemptsPredictsFromThePriorAlone) {
  Fixture fx;
  QuizBankStats st = fx.stats();
  EXPECT_TRUE(st.scores.empty());
  EXPECT_EQ(st.answers, 0);
  EXPECT_EQ(st.coverage, 0);
  EXPECT_FALSE(st.enough_data);
  // With no answers the accuracy is (0 + 1) / (0 + 2) = 0.5, and a coverage of 0 leaves the factor
  // 0.85, so 100 * 0.5 * 0.85 = 42.5.
  EXPECT_DOUBLE_EQ(st.predicted, 42.5);
  EXPECT_NEAR(st.pass_chance, 0.445, 0.001);
  EXPECT_EQ(st.pass_mark, 50);
  EXPECT_EQ(st.exam_day, -1);

  // Coverage stays 0, so only the length of the exam changes. The prediction of 42.5 lies below
  // the pass mark of 50, and less noise then makes a pass less likely.
  for (int i = 0; i < 40; ++i) fx.add_question({});
  EXPECT_NEAR(fx.stats().pass_chance, 0.377, 0.001);  // a 40-question exam is less noisy
}

TEST(QuizStats, AgeFactorHalvesEveryFourteenDays) {
  // One question answered right once: coverage 100, so predicted = 100 b,
  // with b = (w + 1) / (w + 2).
  struct Row {
    int age;
    double w;
  };
  // The weight is 2^(-age / 14): at 14 days it is 0.5, so b = 1.5 / 2.5 and the prediction is 60.
  // An attempt dated five days ahead weighs 1, the same as one of today, not more.
  for (const Row& row : {Row{0, 1.0}, Row{14, 0.5}, Row{20, std::exp2(-20.0 / 14)}, Row{-5, 1.0}}) {
    Fixture fx;
    const std::string q = fx.add_question({});
    fx.add_attempt(kToday - row.age, {{q, 1.0}});
    EXPECT_NEAR(fx.stats().predicted, 100 * (row.w + 1) / (row.w + 2), 1e-9) << "age " << row.age;
  }
}

TEST(QuizStats, AttemptBeforeThePeriodCountsOnlyForTopicsCoverageAndStreaks) {
  Fixture fx;
  const std::string q = fx.add_question({"cardio"});
  // The item touches every figure at once: 5 seconds, confidence 3, a wrong final answer and a
  // first choice that was right.
  Item item{q, 0.0, 5000, json{{"answered", true}, {"conf", 3}}, json{{"answered", true}, {"choice", 1}}};
  fx.add_attempt(100, {item}, 0, 0);
  // Day 100 lies well outside the 30 days up to day 200. The direct call is needed because stats()
  // always passes kToday.
  QuizBankStats st = quiz_bank_statistics(fx.s, fx.bank, 200, 30);
  EXPECT_TRUE(st.scores.empty());
  EXPECT_EQ(st.answers, 0);
  EXPECT_TRUE(st.per_day.empty());
  EXPECT_TRUE(st.kind_seconds.empty());
  EXPECT_EQ(st.by_confidence[2].answers, 0);
  EXPECT_EQ(st.right_to_wrong, 0);
  EXPECT_TRUE(st.hardest.empty());
  EXPECT_EQ(st.longest_streak, 1);
  EXPECT_EQ(st.coverage, 100);
  ASSERT_NE(topic(st, "cardio"), nullptr);
  EXPECT_EQ(topic(st, "cardio")->answers, 1);
  // The old wrong answer still counts for b, at its age's small weight.
  const double w = std::exp2(-100.0 / 14);
  // The weight is about 0.007, so the prediction is close to 100 / 2.007, or 49.8: an old wrong
  // answer barely moves the prior's 50. Coverage is 100, so nothing is taken off.
  EXPECT_NEAR(st.predicted, 100 * (0 + 1) / (w + 2), 1e-9);

  // The same attempt inside an all-time period is counted everywhere.
  st = quiz_bank_statistics(fx.s, fx.bank, 200, 0);
  EXPECT_EQ(st.scores, std::vector<double>{0});
  EXPECT_EQ(st.answers, 1);
  EXPECT_EQ(st.per_day.at(100), 1);
  EXPECT_DOUBLE_EQ(st.kind_seconds.at("mcq"), 5.0);
  EXPECT_EQ(st.by_confidence[2].answers, 1);
  EXPECT_EQ(st.by_confidence[2].right, 0);
  EXPECT_EQ(st.right_to_wrong, 1);  // first answer (choice 1) was right
  ASSERT_EQ(st.hardest.size(), 1u);
  EXPECT_EQ(st.hardest[0].answers, 1);
}

TEST(QuizStats, Streaks) {
  struct Row {
    std::vector<int> days;
    int streak;
    int longest;
  };
  // A streak still runs when its last day was yesterday, so a day without a quiz so far doesn't
  // end it; with the last day two days back it is 0. The longest streak looks at all days: 10, 11
  // and 12 give 3 although 20 and 21 came later.
  const std::vector<Row> rows = {
      {{kToday - 1, kToday - 2}, 2, 2},
      {{kToday, kToday - 1, kToday - 3}, 2, 2},
      {{kToday - 2, kToday - 3}, 0, 2},
      {{10, 11, 12, 20, 21}, 0, 3},
      {{}, 0, 0},
  };
  for (const Row& row : rows) {
    Fixture fx;
    // The attempts have no items, since the day alone counts for a streak.
    for (int d : row.days) fx.add_attempt(d, {});
    QuizBankStats st = fx.stats();
    EXPECT_EQ(st.streak, row.streak) << row.days.size();
    EXPECT_EQ(st.longest_streak, row.longest) << row.days.size();
  }
}

TEST(QuizStats, BlueprintTopicsTakeInTheirSubTopics) {
  Fixture fx;
  // The blueprint says "cardio" while the question's tag is "Cardio::Valves", so the match has to
  // ignore case and take in what follows "::".
  const std::string bank = fx.add_bank("Med", json{{"blueprint", {{"cardio", 40}, {"renal", 20}}}});
  const std::string valves = fx.add_question({"Cardio::Valves"}, "mcq", bank);
  const std::string other = fx.add_question({"pharm"}, "mcq", bank);
  fx.add_attempt(kToday, {{valves, 1.0}, {valves, 1.0}, {other, 0.0}}, 66, 0, bank);
  QuizBankStats st = fx.stats(0, bank);

  // Two right answers out of three, all of today and so of weight 1, give 3 / 5 = 0.6.
  const double b = (2.0 + 1) / (3.0 + 2);  // overall accuracy before the blueprint
  const TopicMastery* cardio = topic(st, "cardio");
  ASSERT_NE(cardio, nullptr);
  EXPECT_EQ(cardio->answers, 2);
  EXPECT_EQ(cardio->weight, 40);
  // A topic starts from two imagined answers at the overall accuracy: (2 + 2 * 0.6) / 4 makes a
  // mastery of 80.
  EXPECT_NEAR(cardio->mastery, 100 * (2 + 2 * b) / (2 + 2), 1e-9);
  ASSERT_NE(topic(st, "Cardio::Valves"), nullptr);
  EXPECT_EQ(topic(st, "Cardio::Valves")->answers, 2);
  // The sub-topic keeps its own row, but the weight belongs to the blueprint's entry and isn't
  // passed down.
  EXPECT_EQ(topic(st, "Cardio::Valves")->weight, 0);

  // A blueprint topic nobody answered sits at the overall accuracy.
  const TopicMastery* renal = topic(st, "renal");
  ASSERT_NE(renal, nullptr);
  EXPECT_EQ(renal->answers, 0);
  EXPECT_NEAR(renal->mastery, 100 * b, 1e-9);
  // The stake is the weight times what is still missing: 20 * 0.4 = 8.
  EXPECT_NEAR(renal->at_stake, 20 * (1 - b), 1e-9);

  // Most at stake first.
  for (size_t i = 1; i < st.topics.size(); ++i) EXPECT_GE(st.topics[i - 1].at_stake, st.topics[i].at_stake);

  // With a blueprint the prediction is the weighted mastery of its topics.
  const double weighted = (40 * cardio->mastery / 100 + 20 * renal->mastery / 100) / 60;
  // The weighted mastery is (40 * 0.8 + 20 * 0.6) / 60, about 0.733. Both questions were answered,
  // so coverage is 100 and its factor is 1, which leaves about 73.3.
  EXPECT_NEAR(st.predicted, 100 * weighted * (0.85 + 0.15 * 100 / 100), 1e-9);
}

TEST(QuizStats, DiscriminationNeedsFiveSpreadSamples) {
  Fixture fx;
  const std::string q4 = fx.add_question({});
  const std::string flat = fx.add_question({});
  const std::string spread = fx.add_question({});
  for (int i = 0; i < 5; ++i) {
    // The three series use the "at" ranges 1 to 4, 10 to 14 and 20 to 24, so no two attempts of
    // the same day share a time.
    if (i < 4) fx.add_attempt(kToday, {{q4, 1.0}}, 50, i + 1);
    // The fractions run 0, 1, 0, 1, 0, a mean of 0.4, while the score is 70 each time; without any
    // spread in the scores there is nothing to relate the answers to.
    fx.add_attempt(kToday, {{flat, i % 2 ? 1.0 : 0.0}}, 70, i + 10);
    // The fraction rises with the attempt's score: a perfect index of 1.
    fx.add_attempt(kToday, {{spread, i / 4.0}}, 20.0 * i, i + 20);
  }
  QuizBankStats st = fx.stats();
  ASSERT_EQ(st.hardest.size(), 3u);
  for (const QuestionItemStats& row : st.hardest) {
    if (row.question_id == q4) {
      EXPECT_EQ(row.answers, 4);
      EXPECT_FALSE(row.has_discrimination);
    } else if (row.question_id == flat) {
      EXPECT_FALSE(row.has_discrimination);  // every attempt scored the same
    } else {
      EXPECT_TRUE(row.has_discrimination);
      EXPECT_NEAR(row.discrimination, 1.0, 1e-9);
      EXPECT_DOUBLE_EQ(row.mean, 0.5);
    }
  }
  EXPECT_EQ(st.hardest[0].question_id, flat);  // mean 0.4 is the lowest
  EXPECT_EQ(st.hardest[2].question_id, q4);
}

TEST(QuizStats, WhichAttemptsAndItemsCount) {
  Fixture fx;
  // The name alone makes this a sub-bank of "Bio", and its questions count towards Bio's coverage.
  const std::string sub = fx.add_bank("Bio::Cells");
  const std::string outside = fx.add_bank("Chem");
  const std::string a = fx.add_question({}, "mcq");
  const std::string b = fx.add_question({}, "mcq", sub);
  // This question is never answered. It makes Bio's total three, so that coverage can be partial.
  fx.add_question({});
  const std::string chem_q = fx.add_question({}, "mcq", outside);

  // Drawn from Chem and Bio::Cells together: counted, but only Bio's items used.
  fx.add_attempt(kToday, {{b, 1.0}, {chem_q, 1.0}}, 100, 1, outside, json::array({outside, sub}));
  // An unanswered item is not used, not even as seen.
  fx.add_attempt(kToday, {{a, 0.0, 1000, json::object()}}, 0, 2);
  // A Chem-only attempt is not counted.
  fx.add_attempt(kToday, {{chem_q, 1.0}}, 100, 3, outside);

  QuizBankStats st = fx.stats();
  // The mixed attempt gives its whole percent of 100 although only one of its items is used, and
  // the attempt without an answered item still adds its 0.
  EXPECT_EQ(st.scores, (std::vector<double>{100, 0}));
  EXPECT_EQ(st.answers, 1);
  // One of three questions is 33, and two of three below is 66, not 67: the percentage is cut to a
  // whole number, not rounded.
  EXPECT_EQ(st.coverage, 33);

  fx.add_attempt(kToday, {{a, 1.0}}, 100, 4);
  EXPECT_EQ(fx.stats().coverage, 66);

  // A bank that is gone describes nothing and uses the default settings.
  QuizBankStats none = quiz_bank_statistics(fx.s, "0123456789abcdef0123456789abcdef", kToday, 0);
  EXPECT_TRUE(none.scores.empty());
  EXPECT_EQ(none.coverage, 0);
  EXPECT_DOUBLE_EQ(none.predicted, 42.5);

  // All banks together.
  QuizBankStats all = quiz_bank_statistics(fx.s, "", kToday, 0);
  EXPECT_EQ(all.scores.size(), 4u);
  // The two answers of the mixed attempt, the Chem one and the later one to a; the unanswered item
  // stays out here too.
  EXPECT_EQ(all.answers, 4);
}

TEST(QuizStats, TimingConfidenceChangesAndPercents) {
  Fixture fx;
  const std::string mcq = fx.add_question({});
  const std::string tf = fx.add_question({}, "tf");
  const json right_first = {{"answered", true}, {"choice", 1}};
  const json wrong_first = {{"answered", true}, {"choice", 0}};
  fx.add_attempt(kToday - 1,
                 {{mcq, 1.0, 2000, json{{"answered", true}, {"conf", 3}}, wrong_first},
                  {tf, 0.0, 4000, json{{"answered", true}, {"conf", 3}}, right_first}},
                 50, 1);
  // No "pct": the percent comes from score and total.
  json attempt = {{"bank_id", fx.bank},
                  {"day", kToday},
                  {"at", 2},
                  {"score", 1},
                  {"total", 4},
                  {"items", json::array({json{{"q", mcq}, {"r", {{"answered", true}, {"conf", 1}}}, {"f", 0.0},
                                              {"ms", 6000}, {"first", wrong_first}}})}};
  // The record is stored directly because add_attempt always writes a "pct".
  store_put(fx.s, "attempts", attempt);

  QuizBankStats st = fx.stats();
  // The second score is 100 * 1 / 4 = 25, and the earlier attempt comes first.
  EXPECT_EQ(st.scores, (std::vector<double>{50, 25}));
  EXPECT_EQ(st.answers, 3);
  // The times are 2, 4 and 6 seconds. All three averages come to 4: 12 / 3 overall, (2 + 6) / 2
  // for mcq and 4 / 1 for tf.
  EXPECT_DOUBLE_EQ(st.avg_seconds, 4.0);
  EXPECT_DOUBLE_EQ(st.kind_seconds.at("mcq"), 4.0);
  EXPECT_DOUBLE_EQ(st.kind_seconds.at("tf"), 4.0);
  EXPECT_EQ(st.per_day.at(kToday - 1), 2);
  EXPECT_EQ(st.per_day.at(kToday), 1);
  EXPECT_EQ(st.by_confidence[2].answers, 2);
  EXPECT_EQ(st.by_confidence[2].right, 1);
  EXPECT_EQ(st.by_confidence[0].answers, 1);
  EXPECT_EQ(st.wrong_to_right, 1);
  EXPECT_EQ(st.right_to_wrong, 1);
  EXPECT_EQ(st.wrong_to_wrong, 1);
  EXPECT_EQ(st.streak, 2);
}

TEST(QuizStats, ExamDayAndPassMarkComeFromTheBank) {
  Fixture fx;
  // The exam day is kept on the subject and reaches the bank through subject_id, while the pass
  // mark is the bank's own option.
  json subject = {{"name", "Anatomy"}, {"exam_day", kToday + 30}};
  const std::string subject_id = json_get_string(store_put(fx.s, "subjects", subject), "id");
  json bank = {{"name", "Anat"}, {"subject_id", subject_id}, {"options", {{"pass_mark", 70}}}};
  const std::string id = json_get_string(store_put(fx.s, "banks", bank), "id");
  QuizBankStats st = fx.stats(0, id);
  EXPECT_EQ(st.exam_day, kToday + 30);
  EXPECT_EQ(st.pass_mark, 70);
  // The bank has no attempts, so the prediction is still the prior's, and the higher mark must
  // pull the chance below the 0.445 found for a mark of 50.
  EXPECT_LT(st.pass_chance, 0.445);
  // All banks together take the default mark, even though a bank with 70 is in the Store.
  EXPECT_EQ(quiz_bank_statistics(fx.s, "", kToday, 0).pass_mark, 50);
}

// Every figure, doubles to the last bit, as one comparable text.
std::string every_figure(const QuizBankStats& st) {
  // Only what is listed here is compared, so a new figure in QuizBankStats has to be added to this
  // text as well. The lists go in as they stand, so a different order counts as a difference; an
  // empty list leaves its key out.
  json j = {{"scores", st.scores},         {"answers", st.answers},         {"avg", st.avg_seconds},
            {"kinds", st.kind_seconds},    {"r2w", st.right_to_wrong},      {"w2r", st.wrong_to_right},
            {"w2w", st.wrong_to_wrong},    {"predicted", st.predicted},     {"pass", st.pass_chance},
            {"mark", st.pass_mark},        {"exam", st.exam_day},           {"coverage", st.coverage},
            {"enough", st.enough_data},    {"streak", st.streak},           {"longest", st.longest_streak}};
  for (const TopicMastery& t : st.topics) j["topics"].push_back({t.tag, t.answers, t.mastery, t.weight, t.at_stake});
  for (const QuestionItemStats& h : st.hardest) {
    j["hardest"].push_back({h.question_id, h.answers, h.mean, h.discrimination, h.has_discrimination});
  }
  for (const ConfidenceTally& c : st.by_confidence) j["conf"].push_back({c.answers, c.right});
  for (const auto& [day, n] : st.per_day) j["days"].push_back({day, n});
  return json_dump(j, -1);
}

// What the page's worker gives: what the statistics give over the Store,
// also when the Store changes while the snapshot is taken.
TEST(QuizStats, TheWorkerGivesWhatTheStoreGives) {
  Fixture fx;
  json subject = {{"name", "Anatomy"}, {"exam_day", kToday + 30}};
  const std::string subject_id = json_get_string(store_put(fx.s, "subjects", subject), "id");
  json bank = {{"name", "Bio"}, {"subject_id", subject_id}, {"options", {{"blueprint", {{"cardio", 60}}}}}};
  // With the Fixture bank's id on it, the record is stored as that bank, which so gains the
  // subject and the blueprint.
  bank["id"] = fx.bank;
  store_put(fx.s, "banks", bank);
  const std::string sub = fx.add_bank("Bio::Cells");
  const char* kinds[] = {"mcq", "tf", "short", "multi"};
  std::vector<std::string> qs;
  for (int i = 0; i < 12; ++i) {
    // Tags, kinds and banks change at different steps (3, 4 and 2), so the twelve questions mix
    // them: four are "renal", three are of each kind and six lie in the sub-bank.
    qs.push_back(fx.add_question({i % 3 ? "cardio::valves" : "renal"}, kinds[i % 4], i % 2 ? sub : ""));
  }
  for (int a = 0; a < 9; ++a) {
    std::vector<Item> items;
    for (int i = 0; i < 6; ++i) {
      // The remainder is taken before the division, so the fraction is 0, 0.5 or 1. The index
      // wraps: a = 8 and i = 5 give 13, which is question 1.
      Item it{qs[(a + i) % qs.size()], (a * i) % 3 / 2.0, 1000 + 250 * i};
      it.r["conf"] = (a + i) % 4;
      if ((a + i) % 4 == 0) it.first = json{{"answered", true}, {"choice", 0}};
      items.push_back(it);
    }
    // The attempts lie 0 to 40 days back, so the 30-day period below leaves out at least the last
    // two, at 35 and 40 days.
    fx.add_attempt(kToday - 5 * a, items, 30 + 7 * a);
  }

  QuizStatsWorker w;
  // A limit of 0 keeps the worker from answering at once, which the first update below relies on
  // when it expects false. A slice of 4 is smaller than the twelve questions, so the snapshot
  // needs several steps.
  w.inline_limit = 0;
  w.slice = 4;
  for (const std::string& id : {std::string(), fx.bank}) {
    for (int days : {0, 30}) {
      QuizBankStats out;
      EXPECT_FALSE(quiz_stats_update(w, fx.s, id, kToday, days, out));
      EXPECT_TRUE(quiz_stats_pending(w));
      quiz_stats_wait(w, fx.s);
      // This is an ASSERT because out holds no figures to compare until an update returns true.
      ASSERT_TRUE(quiz_stats_update(w, fx.s, id, kToday, days, out));
      EXPECT_FALSE(quiz_stats_pending(w));
      EXPECT_EQ(every_figure(out), every_figure(quiz_bank_statistics(fx.s, id, kToday, days))) << id << " " << days;
    }
  }

  // A change while the snapshot is taken a slice at a time starts it over.
  QuizBankStats out;
  // A period of 90 days wasn't asked for above, so no finished result can answer it.
  EXPECT_FALSE(quiz_stats_update(w, fx.s, fx.bank, kToday, 90, out));
  fx.add_attempt(kToday, {Item{qs[0], 0.0}, Item{qs[1], 1.0}}, 50);
  EXPECT_FALSE(quiz_stats_update(w, fx.s, fx.bank, kToday, 90, out));
  quiz_stats_wait(w, fx.s);
  ASSERT_TRUE(quiz_stats_update(w, fx.s, fx.bank, kToday, 90, out));
  EXPECT_EQ(every_figure(out), every_figure(quiz_bank_statistics(fx.s, fx.bank, kToday, 90)));
  // All nine attempts lie within 90 days, so the count is 54 + 2; the two show that the attempt
  // added during the snapshot is in the result.
  EXPECT_EQ(out.answers, 9 * 6 + 2);
}

}  // namespace
