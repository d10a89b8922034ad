// The question and attempt views follow the Store change by change: after
// every kind of change, picking and the statistics give what they give over
// a copy of the store, which is read from scratch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/banks.h"
#include "quiz/pick.h"
#include "quiz/stats.h"

namespace {

constexpr int kToday = 20000;

std::string put(Store& s, const char* coll, json record) { return json_get_string(store_put(s, coll, record), "id"); }

json question(const std::string& bank, int answer, json tags, int64_t created) {
  return {{"bank_id", bank},     {"type", "mcq"}, {"stem", "Which?"}, {"options", {"a", "b", "c"}},
          {"answer", answer},    {"tags", tags},  {"created_at", created}};
}

json attempt(const std::string& bank, int day, const std::vector<std::string>& qs, int64_t at) {
  json items = json::array();
  for (size_t i = 0; i < qs.size(); ++i) {
    json item = {{"q", qs[i]}, {"r", {{"answered", true}, {"choice", 1}, {"conf", 1 + static_cast<int>(i % 3)}}},
                 {"f", i % 2 ? 0.0 : 1.0}, {"ms", 1000 * (i + 1)}};
    if (i % 3 == 0) item["first"] = {{"answered", true}, {"choice", 2}};
    items.push_back(item);
  }
  return {{"bank_id", bank}, {"day", day}, {"at", at}, {"pct", 10.0 * qs.size()}, {"items", items}};
}

// Everything the statistics give, as one comparable text.
std::string summary(const QuizBankStats& st) {
  json j = {{"scores", st.scores},           {"answers", st.answers},       {"avg", st.avg_seconds},
            {"r2w", st.right_to_wrong},      {"w2r", st.wrong_to_right},    {"w2w", st.wrong_to_wrong},
            {"predicted", st.predicted},     {"coverage", st.coverage},     {"streak", st.longest_streak}};
  for (const TopicMastery& t : st.topics) j["topics"].push_back({t.tag, t.answers, t.mastery});
  for (const QuestionItemStats& h : st.hardest) j["hardest"][h.question_id] = {h.answers, h.mean};
  for (const auto& [kind, secs] : st.kind_seconds) j["kinds"][kind] = secs;
  for (const ConfidenceTally& c : st.by_confidence) j["conf"].push_back({c.answers, c.right});
  return json_dump(j, -1);
}

std::string picked(Store& s, const std::string& bank) {
  QuizOptions o;
  o.bank_ids = {bank};
  o.count = 3;
  o.seed = 7;
  o.tags = {"cardio"};
  std::string out;
  for (const std::string& id : quiz_pick_questions(s, o, kToday)) out += id + " ";
  return out;
}

TEST(QuizIndex, FollowsEveryChangeLikeAFreshRead) {
  Store s;
  const std::string bank = quiz_bank_find_or_create(s, "Med");
  const std::string other = quiz_bank_find_or_create(s, "Law");
  std::vector<std::string> qs;
  for (int i = 0; i < 6; ++i) qs.push_back(put(s, "questions", question(bank, 1, {i % 2 ? "cardio" : "renal"}, i)));
  put(s, "attempts", attempt(bank, kToday - 3, {qs[0], qs[1], qs[2]}, 1));

  std::vector<std::function<void()>> steps = {
      [&] {},
      // A new attempt.
      [&] { put(s, "attempts", attempt(bank, kToday, {qs[3], qs[4], qs[0]}, 2)); },
      // An edit that changes the right answer, the tags and so the marks of
      // first answers and the topics.
      [&] {
        json* q = store_get(s, "questions", qs[0]);
        (*q)["answer"] = 2;
        (*q)["tags"] = {"cardio::valves"};
        store_touch(s, "questions", qs[0]);
      },
      // A question deleted, then one added, then the deleted id stored again.
      [&] { store_remove(s, "questions", qs[1]); },
      [&] { qs.push_back(put(s, "questions", question(bank, 0, {"cardio"}, 10))); },
      [&] {
        json again = question(bank, 1, {"cardio"}, 1);
        again["id"] = qs[1];
        store_put(s, "questions", again);
      },
      // A question moved to another bank, an attempt deleted.
      [&] {
        json* q = store_get(s, "questions", qs[3]);
        (*q)["bank_id"] = other;
        store_touch(s, "questions", qs[3]);
      },
      [&] {
        const std::vector<json*> all = store_list(s, "attempts");
        store_remove(s, "attempts", json_get_string(*all.front(), "id"));
      },
  };

  std::vector<std::string> followed_stats, followed_picks;
  std::vector<Store> copies;
  for (auto& step : steps) {
    step();
    followed_stats.push_back(summary(quiz_bank_statistics(s, bank, kToday, 0)));
    followed_picks.push_back(picked(s, bank));
    copies.push_back(s);
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    // Each copy is another store, so the views are read again from scratch.
    EXPECT_EQ(summary(quiz_bank_statistics(copies[i], bank, kToday, 0)), followed_stats[i]) << "step " << i;
    EXPECT_EQ(picked(copies[i], bank), followed_picks[i]) << "step " << i;
  }
  // The steps did change what is seen.
  EXPECT_NE(followed_stats[1], followed_stats[0]);
  EXPECT_NE(followed_stats[2], followed_stats[1]);
  EXPECT_NE(followed_stats[3], followed_stats[2]);
  EXPECT_NE(followed_stats[6], followed_stats[5]);
}

}  // namespace
