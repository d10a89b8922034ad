// The Quizzes counts follow the Store change by change (or read it again on
// a worker); after every random operation they must equal the full rebuild.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/banks.h"
#include "quiz/counts.h"
#include "quiz/qstate.h"
#include "quiz/question.h"

namespace {

constexpr int kToday = 20000;

std::string text_of(const QuizCountsMap& m) {
  std::string out;
  for (const auto& [id, c] : m) {
    out += "[" + id + "] q" + std::to_string(c.questions) + " d" + std::to_string(c.due) + " w" +
           std::to_string(c.wrong) + " b" + std::to_string(c.best_pct) + "\n";
  }
  return out;
}

// Refreshes, and for a worker's read waits for it and takes it.
void settle(QuizCounts& c, const Store& s, int today) {
  quiz_counts_refresh(c, s, today);
  while (quiz_counts_pending(c)) {
    quiz_counts_wait(c, s);
    quiz_counts_refresh(c, s, today);
  }
}

json question(const std::string& bank, bool valid, bool flagged) {
  json q = {{"bank_id", bank}, {"type", "mcq"}, {"stem", valid ? "Which?" : ""}, {"options", {"a", "b", "c"}},
            {"answer", 1}};
  if (flagged) q["flagged"] = true;
  return q;
}

class QuizCountsFollow : public ::testing::Test {
 protected:
  Store s_;
  int today_ = kToday;
  std::mt19937 rng_{20261219};

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::string random_id(const char* collection) {
    const std::vector<json*> all = store_list(s_, collection);
    return all.empty() ? std::string() : json_get_string(*all[pick(static_cast<int>(all.size()))], "id");
  }
  std::string random_bank_path() {
    static const char* const kPaths[] = {"Med", "med::Cardio", "Med::Cardio::ECG", "Med::Renal", "Law",
                                         "Law::Contracts", "Med2", "X::Y"};
    return kPaths[pick(8)];
  }
  // A live bank, now and then an id that names no live bank.
  std::string random_home() {
    const std::string bank = random_id("banks");
    return bank.empty() || pick(8) == 0 ? "gone" : bank;
  }
  void add_attempt() {
    json a = {{"bank_id", random_home()}, {"at", pick(1000)}, {"day", today_ - pick(30)}};
    const int total = pick(5);  // 0: doesn't count
    a["total"] = total;
    a["score"] = total > 0 ? pick(total + 1) : 0;
    if (pick(2)) a["pct"] = pick(1000) / 10.0;
    if (pick(4) == 0) a["full"] = false;
    store_put(s_, "attempts", a);
  }
  void put_state() {
    const std::string q = random_id("questions");
    if (q.empty()) return;
    switch (pick(4)) {
      case 0: {
        json st = {{"id", q}, {"last_ok", pick(2) == 0}, {"seen", pick(2)}};  // no "due"
        if (pick(2)) st["due"] = today_ - 2 + pick(5) + 0.5;                  // a fraction
        store_put(s_, "qstate", st);
        break;
      }
      case 1: store_remove(s_, "qstate", q); break;
      default: quiz_update_qstate(s_, q, pick(3) / 2.0, pick(4), today_ - pick(5)); break;
    }
  }
};

TEST_F(QuizCountsFollow, RandomOperationsMatchTheFullRebuild) {
  QuizCounts at_once;      // full reads on this thread
  QuizCounts on_worker;    // every full read on a worker; bulk edits from 6 changes
  on_worker.inline_limit = 0;
  on_worker.bulk_limit = 6;
  // Refreshed once a step, like the badge once a frame: its snapshot is
  // taken two records a step while the steps change the store.
  QuizCounts sliced;
  sliced.inline_limit = 0;
  sliced.slice = 2;
  int sliced_compared = 0;
  for (int i = 0; i < 3; ++i) quiz_bank_find_or_create(s_, random_bank_path());
  for (int i = 0; i < 20; ++i) {
    json rec = question(random_home(), pick(5) != 0, pick(6) == 0);
    store_put(s_, "questions", rec);
  }

  for (int step = 0; step < 500; ++step) {
    const int op = pick(22);
    std::string what;
    const std::string q = random_id("questions");
    if (op < 3) {
      what = "add question";
      json rec = question(random_home(), pick(5) != 0, pick(6) == 0);
      store_put(s_, "questions", rec);
    } else if (op < 5 && !q.empty()) {
      what = "edit question";
      json* rec = store_get(s_, "questions", q);
      switch (pick(3)) {
        case 0: (*rec)["flagged"] = pick(2) == 0; break;
        case 1: (*rec)["stem"] = pick(2) ? "Which one?" : " "; break;
        default: (*rec)["bank_id"] = random_home(); break;
      }
      store_touch(s_, "questions", q);
    } else if (op == 5 && !q.empty()) {
      what = "delete question";
      if (pick(2)) question_delete(s_, q);
      else store_remove(s_, "questions", q);  // its "qstate" stays behind
    } else if (op < 10) {
      what = "question state";
      put_state();
    } else if (op == 10) {
      what = "add bank";
      quiz_bank_find_or_create(s_, random_bank_path());
    } else if (op == 11 && pick(2) == 0) {
      what = "move bank";
      const std::string b = random_id("banks");
      if (!b.empty()) quiz_bank_rename(s_, b, random_bank_path() + (pick(2) ? "::Sub" : ""));
    } else if (op == 12 && pick(3) == 0) {
      what = "delete bank";
      const std::string b = random_id("banks");
      if (!b.empty()) quiz_bank_delete(s_, b);
    } else if (op < 15) {
      what = "attempt";
      if (pick(3) == 0) {
        const std::string a = random_id("attempts");
        if (!a.empty()) store_remove(s_, "attempts", a);
      } else {
        add_attempt();
      }
    } else if (op == 15) {
      what = "a card";
      json card = {{"front", "f"}};
      store_put(s_, "cards", card);
    } else if (op == 16) {
      what = "next day";
      today_ += 1 + pick(2);
    } else if (op == 17 && pick(2) == 0) {
      what = "bulk move";
      std::vector<std::string> ids;
      for (const json* rec : store_list(s_, "questions")) ids.push_back(json_get_string(*rec, "id"));
      const std::string b = random_id("banks");
      if (!b.empty()) quiz_questions_move(s_, ids, b);
    } else if (op == 18 && pick(4) == 0) {
      what = "another content";
      Store copy = s_;
      s_ = copy;  // a new epoch: the journal can't be followed
    } else if (op == 19 && pick(4) == 0) {
      what = "tombstones purged";
      store_purge_tombstones(s_, INT64_MAX);
    } else {
      what = "nothing";
    }
    const std::string want = text_of(quiz_counts_rebuild(s_, today_));
    settle(at_once, s_, today_);
    ASSERT_EQ(text_of(at_once.banks), want) << "step " << step << ": " << what;
    settle(on_worker, s_, today_);
    ASSERT_EQ(text_of(on_worker.banks), want) << "step " << step << ": " << what;
    quiz_counts_refresh(sliced, s_, today_);
    if (!quiz_counts_pending(sliced)) {
      ASSERT_EQ(text_of(sliced.banks), want) << "step " << step << ": " << what;
      ++sliced_compared;
    }
  }
  EXPECT_GT(sliced_compared, 100);
  // Most steps were followed, not read again.
  EXPECT_LT(at_once.full_reads, 80u);
  EXPECT_GT(on_worker.full_reads, at_once.full_reads);  // the bulk moves
}

TEST(QuizBankCounts, OnlyTheChangedTreeIsCountedAgain) {
  Store s;
  const std::string med = quiz_bank_find_or_create(s, "Med");
  const std::string cardio = quiz_bank_find_or_create(s, "Med::Cardio");
  const std::string law = quiz_bank_find_or_create(s, "Law");
  for (const std::string& b : {med, cardio, law}) {
    json q = question(b, true, false);
    store_put(s, "questions", q);
  }
  QuizCounts c;
  quiz_counts_refresh(c, s, kToday);
  EXPECT_EQ(c.banks[med].questions, 2);
  // Marks on the kept counts show which are counted again.
  c.banks[med].best_pct = 77;
  c.banks[law].best_pct = 77;
  json card = {{"front", "f"}};
  store_put(s, "cards", card);
  quiz_counts_refresh(c, s, kToday);
  EXPECT_EQ(c.banks[med].best_pct, 77);  // a card counts nothing again
  EXPECT_EQ(c.banks[law].best_pct, 77);
  json q = question(cardio, true, false);
  store_put(s, "questions", q);
  quiz_counts_refresh(c, s, kToday);
  EXPECT_EQ(c.banks[med].best_pct, -1);  // its tree holds Cardio
  EXPECT_EQ(c.banks[med].questions, 3);
  EXPECT_EQ(c.banks[law].best_pct, 77);  // another tree
  EXPECT_EQ(c.full_reads, 1u);
}

TEST(QuizBankCounts, TheLastCountsStayWhileAWorkerReads) {
  Store s;
  const std::string bank = quiz_bank_find_or_create(s, "Med");
  json q = question(bank, true, false);
  store_put(s, "questions", q);
  QuizCounts c;
  c.inline_limit = 0;
  EXPECT_FALSE(quiz_counts_refresh(c, s, kToday) && c.banks.size() > 0);
  EXPECT_TRUE(quiz_counts_pending(c));
  EXPECT_TRUE(c.banks.empty());  // nothing counted yet
  settle(c, s, kToday);
  EXPECT_EQ(c.banks[bank].questions, 1);

  // Another content: read again on the worker, the old counts shown until it lands.
  Store other = s;
  json more = question(bank, true, false);
  store_put(other, "questions", more);
  quiz_counts_refresh(c, other, kToday);
  ASSERT_TRUE(quiz_counts_pending(c));
  EXPECT_EQ(c.banks[bank].questions, 1);
  // A change while it reads is taken once it lands.
  json third = question(bank, true, false);
  store_put(other, "questions", third);
  settle(c, other, kToday);
  EXPECT_EQ(c.banks[bank].questions, 3);
  EXPECT_EQ(text_of(c.banks), text_of(quiz_counts_rebuild(other, kToday)));
}

}  // namespace
