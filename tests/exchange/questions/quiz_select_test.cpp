// Choosing the questions of a bank tree: the tree, every live bank for an
// empty id, what is left out, and the order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/questions/quiz_file.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(QuizFileSelect, BankTreeOrAllLiveBanksOldestFirst) {
  Store s;
  put(s, "banks", "c", {{"name", "Cardio"}});
  put(s, "banks", "v", {{"name", "Cardio::Valves"}});
  put(s, "banks", "cl", {{"name", "Cardiology"}});  // a name that starts alike is not inside
  put(s, "banks", "gone", {{"name", "Gone"}});
  store_remove(s, "banks", "gone");
  const auto q = [&](const char* id, const char* bank, int64_t at) {
    put(s, "questions", id, {{"bank_id", bank}, {"stem", id}, {"created_at", at}});
  };
  q("a", "c", 5);
  q("B", "v", 5);  // ties go by id in byte order: "B" before "a"
  q("old", "v", 1);
  q("other", "cl", 2);
  q("orphan", "gone", 0);
  q("lost", "nowhere", 0);
  q("dead", "c", 0);
  store_remove(s, "questions", "dead");

  struct Case {
    const char* bank;
    Strings ids;
  };
  for (const Case& c : {Case{"c", {"old", "B", "a"}},
                        {"v", {"old", "B"}},
                        {"", {"old", "other", "B", "a"}},
                        {"gone", {}},
                        {"nowhere", {}}})
    EXPECT_EQ(quizfile_select_questions(s, c.bank), c.ids) << c.bank;
}

}  // namespace
