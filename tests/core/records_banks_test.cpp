/*
 * Pins down how question drafts are judged, keyed and stored in banks, and how a bank's score
 * figures come out of its attempts. Drafts are built by hand or read from JSON, then go in batches
 * to records_add_questions, which leaves out invalid ones and those whose key the bank already
 * holds. The key tests therefore explain the counts in the batch tests. The figure tests write
 * attempt records straight into a fresh Store, so they can include odd values and compare the best
 * and recent percentages for the same data.
 */
#include <gtest/gtest.h>

#include "core/records.h"

namespace {

QuestionDraft draft(std::string stem, std::vector<std::string> options, int answer) {
  QuestionDraft d;
  d.stem = std::move(stem);
  d.options = std::move(options);
  d.answer = answer;
  return d;
}

// Takes the fields by value so the bank id can be stamped in before storing. No id is given, so
// each call makes a separate attempt, even with equal fields.
void attempt(Store& s, const std::string& bank, json fields) {
  fields["bank_id"] = bank;
  store_put(s, "attempts", fields);
}

}  // namespace

TEST(RecordsBanks, DraftValidity) {
  std::vector<std::string> eleven(11, "o");
  struct Case {
    QuestionDraft d;
    bool valid;
  };
  // The limits are 2 to 10 options, none of them blank, and an answer index from 0 to one less
  // than the option count. With ten options 9 is the last good answer; with two, 2 is already too
  // far.
  const Case cases[] = {
      {draft("Q", {"a", "b"}, 0), true},
      {draft("Q", std::vector<std::string>(10, "o"), 9), true},
      {draft("  ", {"a", "b"}, 0), false},
      {draft("Q", {"a"}, 0), false},
      {draft("Q", eleven, 0), false},
      {draft("Q", {"a", " \t"}, 0), false},
      {draft("Q", {"a", "b"}, -1), false},
      {draft("Q", {"a", "b"}, 2), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].d.is_valid(), cases[i].valid) << i;
}

TEST(RecordsBanks, DraftFromJson) {
  // The number 3 is dropped because it is not a string, while the answer is taken over unchanged,
  // so 1 selects "b" in the shortened list.
  QuestionDraft mcq = records_question_draft_from_json(
      {{"stem", "S"}, {"options", {"a", 3, "b"}}, {"answer", 1}, {"explanation", "E"}});
  EXPECT_EQ(mcq.stem, "S");
  EXPECT_EQ(mcq.options, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(mcq.answer, 1);
  EXPECT_EQ(mcq.explanation, "E");

  // Options that are not an array count as none, and a missing answer reads as 0.
  QuestionDraft tf = records_question_draft_from_json({{"type", "tfr"}, {"stem", "T"}, {"options", "x"}});
  EXPECT_TRUE(tf.options.empty());
  EXPECT_EQ(tf.answer, 0);

  // For this type the stem alone is taken over. The answer becomes -1 although the input says 0,
  // and with no options the key is the bare stem.
  QuestionDraft other = records_question_draft_from_json(
      {{"type", "short"}, {"stem", "x"}, {"options", {"a", "b"}}, {"answer", 0}, {"explanation", "E"}});
  EXPECT_EQ(other.stem, "x");
  EXPECT_TRUE(other.options.empty());
  EXPECT_EQ(other.answer, -1);
  EXPECT_EQ(other.explanation, "");
  EXPECT_EQ(records_question_key(other), "x");

  EXPECT_EQ(records_question_draft_from_json(json("text")).answer, 0);
}

TEST(RecordsBanks, DuplicateKeys) {
  // The key is the trimmed, lowercased stem followed by each option treated the same way, with
  // 0x1f before each option. The answer is not part of it, so answers 0 and 1 give one key here.
  const std::string key = records_question_key(draft(" What IS dna? ", {"Acid ", " b"}, 0));
  EXPECT_EQ(key, records_question_key(draft("what is DNA?", {"acid", "B"}, 1)));
  // The literal is split because a hex escape takes in all hex digits that follow: the "ac" of
  // "acid" and the "b" would otherwise become part of the escape.
  EXPECT_EQ(key, std::string("what is dna?\x1f" "acid\x1f" "b"));
  EXPECT_NE(key, records_question_key(draft("what is DNA?", {"b", "acid"}, 1)));
  // Only ASCII letters fold.
  EXPECT_NE(records_question_key(draft("\xC3\x89t\xC3\xA9", {"a", "b"}, 0)),
            records_question_key(draft("\xC3\xA9t\xC3\xA9", {"a", "b"}, 0)));
}

TEST(RecordsBanks, AddingQuestionsSkipsInvalidAndRepeated) {
  Store s;
  const std::vector<QuestionDraft> batch = {
      draft(" Capital of France? ", {" Paris", "Lyon "}, 0),
      draft("capital of FRANCE?", {"paris", "lyon"}, 1),  // same question
      draft("Capital of France?", {"Lyon", "Paris"}, 1),  // other order: another question
      draft("One option", {"a"}, 0),
      draft("Blank option", {"a", " "}, 0),
      draft("No answer", {"a", "b"}, -1),
      draft("Answer past the end", {"a", "b"}, 2),
  };
  int skipped = -1;
  std::string bank;
  // An empty bank id asks for a new bank, and a blank name falls back to "Imported". Of seven
  // drafts two go in; the repeat, the two with bad options and the two with bad answers make up
  // the 5 skipped.
  EXPECT_EQ(records_add_questions(s, "", batch, &skipped, "  ", &bank), 2);
  EXPECT_EQ(skipped, 5);
  const json* b = store_get(s, "banks", bank);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(json_get_string(*b, "name"), "Imported");
  EXPECT_EQ(json_get_string(*b, "description"), "");

  std::vector<json*> qs = store_list(s, "questions");
  ASSERT_EQ(qs.size(), 2u);
  bool found_trimmed = false;
  // Looks for the question by content, so the test does not depend on the order store_list
  // returns.
  for (const json* q : qs) {
    EXPECT_EQ(json_get_string(*q, "bank_id"), bank);
    EXPECT_FALSE(q->contains("type"));
    if (json_get_string(*q, "stem") == "Capital of France?" && (*q)["options"] == json::array({"Paris", "Lyon"})) {
      found_trimmed = json_get_int(*q, "answer", -1) == 0;
    }
  }
  EXPECT_TRUE(found_trimmed);

  // The same batch again adds nothing; a bank of another kind of question
  // never matches by its stem alone.
  json shortq = {{"bank_id", bank}, {"type", "short"}, {"stem", "Essay"}};
  store_put(s, "questions", shortq);
  // All seven are skipped now: the same five, plus the two already stored. The bank exists, so the
  // name passed in is not used.
  EXPECT_EQ(records_add_questions(s, bank, batch, &skipped, "ignored"), 0);
  EXPECT_EQ(skipped, 7);
  // The draft's key is "essay" followed by its two options, which differs from a bare "essay". The
  // skipped count may be null when the caller has no use for it.
  EXPECT_EQ(records_add_questions(s, bank, {draft("Essay", {"a", "b"}, 0)}, nullptr, ""), 1);
  EXPECT_EQ(store_count(s, "banks"), 1);
}

TEST(RecordsBanks, DeletedBankMakesANewOne) {
  Store s;
  const std::string old = json_get_string(records_add_bank(s, "Old", "d"), "id");
  store_remove(s, "banks", old);
  std::string used;
  // The id of a deleted bank does not revive it. The questions go to a new bank under the trimmed
  // name, and the last argument tells the caller which id was used.
  EXPECT_EQ(records_add_questions(s, old, {draft("Q", {"a", "b"}, 0)}, nullptr, " Chem ", &used), 1);
  EXPECT_NE(used, old);
  EXPECT_EQ(json_get_string(*store_get(s, "banks", used), "name"), "Chem");
}

TEST(RecordsBanks, BankFigures) {
  Store s;
  attempt(s, "b", {{"score", 7}, {"total", 10}});
  attempt(s, "b", {{"score", 9}, {"total", 10}});
  // A stored pct wins over score and total: this counts as 95.9, not 10. The next attempts must
  // not raise the best figure: a perfect one marked as not full, one with a total of 0, and one
  // scoring 11 of 10.
  attempt(s, "b", {{"pct", 95.9}, {"score", 1}, {"total", 10}});
  attempt(s, "b", {{"score", 10}, {"total", 10}, {"full", false}});
  attempt(s, "b", {{"score", 0}, {"total", 0}});
  attempt(s, "b", {{"score", 11}, {"total", 10}});
  attempt(s, "c", {{"score", 2}, {"total", 3}});
  // A value this large must be limited to 100 before it is turned into an int, since converting an
  // out-of-range double is undefined in C++.
  attempt(s, "huge", {{"pct", 1e300}, {"score", 1}, {"total", 2}});
  attempt(s, "neg", {{"pct", -20.5}, {"score", 1}, {"total", 2}});
  // A pct that is present but not a number gives 0; it does not fall back to 1 of 2, which would
  // be 50.
  attempt(s, "text", {{"pct", "90"}, {"score", 1}, {"total", 2}});
  for (int i = 0; i < 3; ++i) {
    json q = {{"bank_id", "b"}, {"stem", "q"}};
    store_put(s, "questions", q);
  }
  json gone = {{"id", "gone"}, {"bank_id", "b"}};
  store_put(s, "questions", gone);
  store_remove(s, "questions", "gone");

  EXPECT_EQ(records_bank_best_pct(s, "b"), 95);
  EXPECT_EQ(records_bank_best_pct(s, "c"), 66);
  EXPECT_EQ(records_bank_best_pct(s, "huge"), 100);
  EXPECT_EQ(records_bank_best_pct(s, "neg"), 0);
  EXPECT_EQ(records_bank_best_pct(s, "text"), 0);
  // -1 means no attempts, which keeps it apart from a real best of 0.
  EXPECT_EQ(records_bank_best_pct(s, "none"), -1);
  EXPECT_EQ(records_bank_question_count(s, "b"), 3);
  EXPECT_EQ(records_bank_question_count(s, "none"), 0);

  json q = {{"bank_id", "b"}};
  store_put(s, "questions", q);
  // The count was already read once above, so an outdated figure would show up here as 3.
  EXPECT_EQ(records_bank_question_count(s, "b"), 4);
}

TEST(RecordsBanks, RecentAttempts) {
  Store s;
  attempt(s, "b", {{"at", 100}, {"score", 1}, {"total", 4}});
  attempt(s, "b", {{"at", 300}, {"score", 2}, {"total", 3}});
  attempt(s, "b", {{"at", 200}, {"pct", 49.5}, {"total", 1}});
  attempt(s, "b", {{"at", 400}, {"score", 5}, {"total", 0}});
  attempt(s, "b", {{"at", 500}, {"pct", 1e300}, {"total", 1}});
  attempt(s, "x", {{"at", 999}, {"score", 1}, {"total", 1}});

  // Newest first by "at": 1e300 is limited to 100, the attempt with total 0 is left out, 2 of 3
  // rounds to 67 and 49.5 rounds to 50. The limit of 3 cuts off the oldest, 25.
  EXPECT_EQ(records_recent_attempt_pcts(s, "b", 3), (std::vector<int>{100, 67, 50}));
  EXPECT_EQ(records_recent_attempt_pcts(s, "b", 10), (std::vector<int>{100, 67, 50, 25}));
  EXPECT_TRUE(records_recent_attempt_pcts(s, "b", 0).empty());
  EXPECT_TRUE(records_recent_attempt_pcts(s, "b", -1).empty());
  EXPECT_TRUE(records_recent_attempt_pcts(s, "none", 3).empty());
  // The best percentage of 2 of 3 drops the fraction.
  Store t;
  attempt(t, "b", {{"score", 2}, {"total", 3}});
  EXPECT_EQ(records_bank_best_pct(t, "b"), 66);
  // Recent figures round 66.67 up where the best figure cuts it down, so the two cannot share one
  // conversion.
  EXPECT_EQ(records_recent_attempt_pcts(t, "b", 1), (std::vector<int>{67}));
}
