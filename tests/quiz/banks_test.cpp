/*
 * Checks the tree of question banks, where a name such as "Bio::Cells" places one bank under
 * another and no parent id is stored. Because the tree lives in the names, creating a bank may add
 * its parents, renaming one rewrites the names below it, and deleting one takes its sub-banks with
 * it. Names are compared without regard to letter case, but keep the spelling they were given.
 * Questions, cases and attempts refer to banks by id, so the later tests follow what happens to
 * them when banks are deleted or questions move.
 */
#include "quiz/banks.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A missing bank gives a marker text, so a wrong id shows up as a failed comparison and not as a
// null pointer.
std::string name_of(Store& s, const std::string& id) {
  const json* b = store_get(s, "banks", id);
  return b ? json_get_string(*b, "name") : "<missing>";
}

Names names_of(Store& s, const std::vector<std::string>& ids) {
  Names out;
  for (const std::string& id : ids) out.push_back(name_of(s, id));
  return out;
}

Names listed(Store& s) {
  Names out;
  for (const json* b : quiz_bank_list(s)) out.push_back(json_get_string(*b, "name"));
  return out;
}

// Both halves are needed: an id that never existed can't be fetched either, but it has no record
// of a deletion.
bool tombstoned(Store& s, const std::string& coll, const std::string& id) {
  return !store_get(s, coll, id) && store_was_deleted(s, coll, id);
}

// Bio with two sub-banks, and two banks that merely begin like it.
void put_bio(Store& s) {
  // The ids deliberately don't follow the tree: the root is b5, and its sub-banks b2 and b4 were
  // put in before it. b4 spells the root "BIO", so finding it takes a comparison that ignores
  // case.
  put(s, "banks", "b1", {{"name", "Biology"}});
  put(s, "banks", "b2", {{"name", "Bio::Cells"}});
  put(s, "banks", "b3", {{"name", "Bio 2"}});
  put(s, "banks", "b4", {{"name", "BIO::Cells::Membrane"}});
  put(s, "banks", "b5", {{"name", "Bio"}});
}

}  // namespace

TEST(QuizBanks, FindOrCreateMakesEveryLevel) {
  Store s;
  put(s, "banks", "m1", {{"name", "Medicine"}});

  // Blanks and separators leave no level at all, and the bank then gets the fallback name "Quiz".
  // An empty path below leads to that same bank.
  const std::string quiz = quiz_bank_find_or_create(s, "  ::  ");
  EXPECT_EQ(name_of(s, quiz), "Quiz");
  EXPECT_EQ(json_get_string(*store_get(s, "banks", quiz), "description"), "");
  EXPECT_EQ(quiz_bank_find_or_create(s, ""), quiz);

  const std::string cardio = quiz_bank_find_or_create(s, "medicine::cardiology");
  EXPECT_EQ(name_of(s, cardio), "medicine::cardiology");
  // The parent was matched in another letter case and keeps its own spelling, while the new bank
  // keeps the path as typed.
  EXPECT_EQ(name_of(s, "m1"), "Medicine");
  EXPECT_EQ(quiz_bank_find_or_create(s, " MEDICINE :: Cardiology "), cardio);

  // The empty level between the separators is dropped, and the missing parent "A" is created along
  // with the bank.
  const std::string ab = quiz_bank_find_or_create(s, "A::::B");
  EXPECT_EQ(name_of(s, ab), "A::B");
  EXPECT_EQ(listed(s), (Names{"A", "A::B", "Medicine", "medicine::cardiology", "Quiz"}));
}

TEST(QuizBanks, FindOrCreateTakesTheLastOfEqualNames) {
  Store s;
  put(s, "banks", "x1", {{"name", "Chem"}});
  put(s, "banks", "x2", {{"name", "CHEM"}});
  EXPECT_EQ(quiz_bank_find_or_create(s, "chem"), "x2");
}

TEST(QuizBanks, TreesAndListOrder) {
  Store s;
  put_bio(s);
  put(s, "banks", "b0", {{"name", "Bio::Gone"}});
  store_remove(s, "banks", "b0");

  // "Biology" and "Bio 2" stay out: a shared beginning isn't enough, the next characters must be
  // the "::" separator.
  EXPECT_EQ(quiz_bank_tree_ids(s, "b5"), (std::vector<std::string>{"b2", "b4", "b5"}));
  EXPECT_EQ(quiz_bank_tree_ids(s, "b2"), (std::vector<std::string>{"b2", "b4"}));
  EXPECT_TRUE(quiz_bank_tree_ids(s, "b0").empty());
  EXPECT_TRUE(quiz_bank_tree_ids(s, "nope").empty());
  // The order goes level by level. Compared as plain text, "Bio 2" would come before "Bio::Cells",
  // since a blank sorts before a colon, and would split the tree.
  EXPECT_EQ(listed(s), (Names{"Bio", "Bio::Cells", "BIO::Cells::Membrane", "Bio 2", "Biology"}));
}

TEST(QuizBanks, RenameMovesTheTreeAndMakesParents) {
  Store s;
  put_bio(s);
  EXPECT_TRUE(quiz_bank_rename(s, "b5", " Life :: Bio "));
  EXPECT_EQ(names_of(s, {"b5", "b2", "b4", "b1", "b3"}),
            (Names{"Life::Bio", "Life::Bio::Cells", "Life::Bio::Cells::Membrane", "Biology", "Bio 2"}));
  const std::string life = quiz_bank_find_or_create(s, "life");
  // The capital L proves that the rename made the parent: had the lookup above created it, its
  // name would be "life".
  EXPECT_EQ(name_of(s, life), "Life");
  // The five banks of put_bio and the new parent.
  EXPECT_EQ(store_count(s, "banks"), 6);

  // Letter case alone, and a sub-bank moved out to the top.
  EXPECT_TRUE(quiz_bank_rename(s, "b5", "LIFE::bio"));
  EXPECT_EQ(names_of(s, {"b5", "b2"}), (Names{"LIFE::bio", "LIFE::bio::Cells"}));
  EXPECT_TRUE(quiz_bank_rename(s, "b2", "Cells"));
  // b4 follows b2 out of the old tree, since its name is rebuilt from the new path of the bank
  // above it.
  EXPECT_EQ(names_of(s, {"b2", "b4"}), (Names{"Cells", "Cells::Membrane"}));
}

TEST(QuizBanks, RefusedRenamesChangeNothing) {
  struct Case {
    const char* bank;
    const char* path;
  };
  const Case cases[] = {
      {"b5", "Bio::Old"},          // into itself
      {"b5", "bio::cells::x"},     // into its own sub-bank
      {"b5", "   ::  "},           // blank
      {"gone", "Anything"},        // no such bank
      {"b5", "biology"},           // another bank's name, other case
      {"b1", "Bio"},               // would take in Bio's tree
      {"b2", "bio"},               // a sub-bank onto its parent's name
      {"y1", "Bio"},               // onto another tree's root
      {"b3", "Y"},                 // an existing 'Y::Cells' lies inside the new path
      {"b5", "Y"},                 // a sub-bank 'Y::Cells' would land on an existing name
  };
  // Every case gets a store of its own, so a rename that wrongly goes through can't disturb the
  // cases after it. In the last one "Y" itself is free, but "Bio::Cells" would become "Y::Cells",
  // which y1 already has.
  for (const Case& c : cases) {
    Store s;
    put_bio(s);
    put(s, "banks", "y1", {{"name", "Y::Cells"}});
    const int64_t generation = s.generation;
    EXPECT_FALSE(quiz_bank_rename(s, c.bank, c.path)) << c.bank << " -> " << c.path;
    // Comparing the generation covers the whole store: a refused rename mustn't leave even a new
    // parent bank behind.
    EXPECT_EQ(s.generation, generation) << c.bank << " -> " << c.path;
  }
}

TEST(QuizBanks, DeleteTombstonesTheTreeAndWhatBelongsToIt) {
  Store s;
  put_bio(s);
  put(s, "questions", "q1", {{"bank_id", "b5"}});
  put(s, "questions", "q2", {{"bank_id", "b4"}});
  put(s, "questions", "q3", {{"bank_id", "b1"}});
  // The state of a question is stored under the question's own id, which is how it can be removed
  // together with it.
  put(s, "qstate", "q1", {{"seen", 1}});
  put(s, "qstate", "q3", {{"seen", 1}});
  put(s, "attempts", "a1", {{"bank_id", "b2"}});
  // A mixed attempt has no single bank. It survives the deletion, since it also covers b1, which
  // stays.
  put(s, "attempts", "a2", {{"bank_id", ""}, {"banks", {"b5", "b1"}}});
  put(s, "cases", "c1", {{"bank_id", "b5"}});
  put(s, "cases", "c2", {{"bank_id", "b3"}});

  quiz_bank_delete(s, "b5");
  for (const auto& [coll, id] : std::vector<std::pair<std::string, std::string>>{
           {"banks", "b5"}, {"banks", "b2"}, {"banks", "b4"}, {"questions", "q1"}, {"questions", "q2"},
           {"qstate", "q1"}, {"attempts", "a1"}, {"cases", "c1"}}) {
    EXPECT_TRUE(tombstoned(s, coll, id)) << coll << "/" << id;
  }
  for (const auto& [coll, id] : std::vector<std::pair<std::string, std::string>>{
           {"banks", "b1"}, {"banks", "b3"}, {"questions", "q3"}, {"qstate", "q3"}, {"attempts", "a2"},
           {"cases", "c2"}}) {
    EXPECT_NE(store_get(s, coll, id), nullptr) << coll << "/" << id;
  }

  // Deleting a bank that is already gone must not touch the store.
  const int64_t generation = s.generation;
  quiz_bank_delete(s, "b5");
  EXPECT_EQ(s.generation, generation);
}

TEST(QuizBanks, TagsOfATreeOrOfEveryQuestion) {
  Store s;
  put_bio(s);
  put(s, "questions", "q1", {{"bank_id", "b5"}, {"tags", {"renal", "Zeta", 7, "alpha"}}});
  put(s, "questions", "q2", {{"bank_id", "b4"}, {"tags", {"alpha", " cardio "}}});
  put(s, "questions", "q3", {{"bank_id", "b1"}, {"tags", {"other"}}});
  put(s, "questions", "q4", {{"bank_id", "gone"}, {"tags", {"orphan"}}});
  put(s, "questions", "q5", {{"bank_id", "b5"}, {"tags", {"dead"}}});
  store_remove(s, "questions", "q5");

  // The result holds each tag once, unchanged and in byte order: the one with a leading blank
  // first, then capitals, then small letters. "alpha" is on two questions, and the 7 isn't text,
  // so it is left out.
  EXPECT_EQ(quiz_bank_tags(s, "b5"), (Names{" cardio ", "Zeta", "alpha", "renal"}));
  EXPECT_EQ(quiz_bank_tags(s, "b2"), (Names{" cardio ", "alpha"}));
  // An empty id means every question that isn't deleted, even q4, whose bank doesn't exist. Asking
  // for that missing bank by its id gives nothing.
  EXPECT_EQ(quiz_bank_tags(s, ""), (Names{" cardio ", "Zeta", "alpha", "orphan", "other", "renal"}));
  EXPECT_TRUE(quiz_bank_tags(s, "gone").empty());
}

TEST(QuizBanks, MovedQuestionsKeepTheirCaseText) {
  Store s;
  put(s, "banks", "from", {{"name", "From"}});
  put(s, "banks", "to", {{"name", "To"}});
  // c1 is read only by questions that move; c2 also by q4, which stays.
  put(s, "cases", "c1", {{"bank_id", "from"}, {"title", "One"}, {"text", "Case one"}});
  put(s, "cases", "c2", {{"bank_id", "from"}, {"title", "Two"}, {"text", "Case two"}});
  put(s, "questions", "q1", {{"bank_id", "from"}, {"case_id", "c1"}});
  put(s, "questions", "q2", {{"bank_id", "from"}, {"case_id", "c2"}});
  put(s, "questions", "q3", {{"bank_id", "from"}, {"case_id", "c2"}});
  put(s, "questions", "q4", {{"bank_id", "from"}, {"case_id", "c2"}});
  put(s, "questions", "q5", {{"bank_id", "to"}});
  put(s, "questions", "q6", {{"bank_id", "from"}});

  // q1, q2, q3 and q6 count. The repeated q3 counts once, q5 is already in the target, and "nope"
  // doesn't exist.
  EXPECT_EQ(quiz_questions_move(s, {"q1", "q2", "q3", "q3", "q5", "q6", "nope"}, "to"), 4);
  for (const char* id : {"q1", "q2", "q3", "q5", "q6"}) {
    EXPECT_EQ(json_get_string(*store_get(s, "questions", id), "bank_id"), "to") << id;
  }
  EXPECT_EQ(json_get_string(*store_get(s, "cases", "c1"), "bank_id"), "to");
  EXPECT_EQ(json_get_string(*store_get(s, "questions", "q1"), "case_id"), "c1");

  // q4 still needs c2 in the old bank, so the moved questions get a copy. q2 and q3 must share a
  // single one, or their common case would be split in two.
  const std::string copy = json_get_string(*store_get(s, "questions", "q2"), "case_id");
  ASSERT_NE(copy, "c2");
  EXPECT_EQ(json_get_string(*store_get(s, "questions", "q3"), "case_id"), copy);
  const json* c = store_get(s, "cases", copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(json_get_string(*c, "bank_id"), "to");
  EXPECT_EQ(json_get_string(*c, "title"), "Two");
  EXPECT_EQ(json_get_string(*c, "text"), "Case two");
  EXPECT_EQ(json_get_string(*store_get(s, "questions", "q4"), "case_id"), "c2");
  // c1 moved as it was, c2 stayed, and one copy was added.
  EXPECT_EQ(store_count(s, "cases"), 3);

  // This is what the copy is for: a bank's cases are deleted with it, so q2 would lose its case
  // text if it still pointed to c2.
  quiz_bank_delete(s, "from");
  EXPECT_TRUE(tombstoned(s, "cases", "c2"));
  EXPECT_NE(store_get(s, "cases", "c1"), nullptr);
  EXPECT_NE(store_get(s, "cases", copy), nullptr);
  EXPECT_NE(store_get(s, "questions", "q2"), nullptr);

  // The target bank is now deleted, so nothing moves and q1 stays where it is.
  EXPECT_EQ(quiz_questions_move(s, {"q1"}, "from"), 0);
  EXPECT_EQ(json_get_string(*store_get(s, "questions", "q1"), "bank_id"), "to");
}
