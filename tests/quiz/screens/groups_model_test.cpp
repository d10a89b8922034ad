/*
 * Checks the functions that turn group data into request bodies, texts and view rows, and a shared
 * quiz back into a bank. No screen or server takes part: replies are JSON literals, and the stores
 * are built inside the tests. The main path runs from one student's bank through the share body
 * and its package to a copy action, which makes a bank in another store that carries the group's
 * id and the quiz's key. That link is what the score key is looked up by later. Many cases feed in
 * missing or wrongly typed fields, which must give zeros, empty lists or an error text. One test
 * changes the process's time zone and has to put it back.
 */
#include "quiz/screens/groups_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/store.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "quiz/question.h"

namespace {

// The body is written only when the function returns true, and the text is trimmed first, so a
// name of spaces and tabs counts as blank.
TEST(GroupsModel, BlankNameOrCodeSendsNothing) {
  json body = "untouched";
  EXPECT_FALSE(groups_create_body("   \t", body));
  EXPECT_FALSE(groups_join_body("", body));
  EXPECT_EQ(body, "untouched");
  ASSERT_TRUE(groups_create_body("  Cell biology ", body));
  EXPECT_EQ(body, json({{"name", "Cell biology"}}));
  ASSERT_TRUE(groups_join_body(" K7Q2 ", body));
  EXPECT_EQ(body, json({{"code", "K7Q2"}}));
}

TEST(GroupsModel, Toasts) {
  EXPECT_EQ(groups_create_toast({{"code", "K7Q2"}}), "Made it. Its code is K7Q2 - give it to the people you want in.");
  EXPECT_EQ(groups_join_toast(), "You're in.");
  EXPECT_EQ(groups_share_toast({{"questions", 12}}), "Shared 12 questions. Sharing it again later updates it.");
  EXPECT_EQ(groups_share_toast(json::object()), "Shared 0 questions. Sharing it again later updates it.");
  EXPECT_EQ(groups_score_toast(), "Shared. See where you stand on the leaderboard.");
}

TEST(GroupsModel, LeaderboardRows) {
  // The presence of "best" picks the wording, not its type: "x" still gives the percent form, with
  // 0. Without it the row shows right answers out of those answered. Percents are rounded, 99.5 to
  // 100 and 74.4 to 74, and 1e300 is held to 1000000000. A row that isn't an object reads as one
  // with no fields.
  const struct {
    const char* row;
    const char* text;
  } cases[] = {
      {R"({"user": "Bo", "best": 99.5, "average": 74.4})", "best 100%, average 74%"},
      {R"({"user": "Bo", "best": 50})", "best 50%, average 0%"},
      {R"({"user": "Ana", "correct": 7, "answered": 9, "average": 77.7})", "7 right of 9, average 78%"},
      {R"({"user": "Ana"})", "0 right of 0, average 0%"},
      {R"({"user": "Ana", "best": "x", "average": 1e300})", "best 0%, average 1000000000%"},
      {R"(7)", "0 right of 0, average 0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(groups_board_result(json::parse(c.row)), c.text) << c.row;

  // Rows keep the reply's order and are numbered from it, not sorted: D has the highest "best"
  // here and still comes fourth. The first three places are marked top.
  const std::vector<GroupsBoardRow> rows = groups_board_rows(
      json::parse(R"([{"user": "A", "best": 1}, {"user": "B"}, {"user": "C"}, {"user": "D", "best": 2}])"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].position, "1.");
  EXPECT_EQ(rows[3].position, "4.");
  EXPECT_TRUE(rows[2].top);
  EXPECT_FALSE(rows[3].top);
  EXPECT_EQ(rows[1].user, "B");

  // "No scores yet." for each of these.
  for (const json& none : {json(), json::object(), json::array()}) {
    EXPECT_TRUE(groups_is_empty(none));
    EXPECT_TRUE(groups_board_rows(none).empty());
  }
  // Whatever the reply lacks or gets wrong, the caller gets an array, so it can loop over the
  // result without checking its type.
  EXPECT_EQ(groups_board_from_reply(json::object()), json::array());
  EXPECT_EQ(groups_board_from_reply({{"rows", "junk"}}), json::array());
  EXPECT_EQ(groups_from_list_reply(json()), json::array());
}

TEST(GroupsModel, SharedLineAndMembers) {
  // A time of 0 and a missing time both show as "-", not as a day in 1970.
  EXPECT_EQ(groups_shared_line({{"questions", 12}, {"owner", "Ana"}, {"shared_at", 0}}), "12 questions, by Ana, -");
  EXPECT_EQ(groups_shared_line({{"owner", "Ana"}}), "0 questions, by Ana, -");
  // The student's local day: 23:30 local on 2026-03-14, wherever the test runs.
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 126 and 2 stand for March 2026.
  tm.tm_year = 126;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 23;
  tm.tm_min = 30;
  // Lets mktime work out whether summer time applies. A wrong fixed value could move 23:30 by an
  // hour, past midnight into the next day.
  tm.tm_isdst = -1;
  // mktime gives seconds, while shared_at is in milliseconds.
  const int64_t at = static_cast<int64_t>(std::mktime(&tm)) * 1000;
  EXPECT_EQ(groups_shared_line({{"questions", 3}, {"owner", "Bo"}, {"shared_at", at}}),
            "3 questions, by Bo, 2026-03-14");

  // Thirteen hours east of UTC, 12:30 UTC is already the next day.
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string old_tz = saved ? saved : "";
  // The sign in a POSIX TZ string is reversed: "UTC-13" is thirteen hours ahead of UTC.
  setenv("TZ", "UTC-13", 1);
  tzset();
  // 45000000 ms is 12.5 hours, so this is 12:30 UTC on the 14th, which is 01:30 on the 15th in the
  // zone set above.
  const int64_t noon_utc = static_cast<int64_t>(day_from_civil(2026, 3, 14)) * 86400000 + 45000000;
  EXPECT_EQ(groups_shared_line({{"questions", 3}, {"owner", "Bo"}, {"shared_at", noon_utc}}),
            "3 questions, by Bo, 2026-03-15");
  // A variable that was unset is unset again, not left empty. The tzset after it makes the C
  // library reread the zone, or later tests in this process would keep the shifted one.
  if (saved) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
  tzset();

  // Members that aren't strings are left out, and a list that isn't an array counts as empty; the
  // code is still shown.
  EXPECT_EQ(groups_code_line(json::parse(R"({"code": "K7", "members": ["Ana", 3, null, "Bo"]})")),
            "Code K7 - share it so friends can join.  Members: Ana, Bo");
  EXPECT_EQ(groups_code_line(json::parse(R"({"code": "K7", "members": "Ana"})")),
            "Code K7 - share it so friends can join.  Members: ");
}

// The second argument decides: null asks about sharing the named quiz, a score object about
// sharing the score, rounded from 66.6 to 67.
TEST(GroupsModel, PendingLine) {
  EXPECT_EQ(groups_pending_line("Physio", json()), "Share \"Physio\" with which group?");
  EXPECT_EQ(groups_pending_line("", {{"pct", 66.6}}), "Share your score (67%) with which group?");
}

TEST(GroupsModel, ScoreKey) {
  Store s;
  const std::string linked = quiz_bank_find_or_create(s, "Linked");
  const std::string plain = quiz_bank_find_or_create(s, "Plain");
  (*store_get(s, "banks", linked))["group"] = json{{"id", "g1"}, {"key", "Ana:other"}};
  const json group = {{"id", "g1"},
                      {"banks", json::array({json{{"key", "Ana:" + plain + ":1"}},
                                             json{{"key", "Bo:x"}},
                                             json{{"key", "Bo:" + plain}}})}};
  const json other = {{"id", "g2"}, {"banks", json::array({json{{"key", "Cy:" + linked}}})}};
  const struct {
    std::string bank;
    json group;
    std::string key;
  } cases[] = {
      {linked, group, "Ana:other"},        // the bank's own link
      {linked, other, "Cy:" + linked},     // linked to another group: its shared quizzes
      {plain, group, "Bo:" + plain},       // the later of two matches
      {"nobank", group, ""},               // no link, no match
      {"", json{{"id", "g1"}, {"banks", json::array({json{{"key", "a:"}}})}}, ""},  // empty bank id matches nothing
      {plain, json{{"id", "g1"}}, ""},     // no shared quizzes
  };
  for (const auto& c : cases) EXPECT_EQ(groups_score_key(s, {{"bank", c.bank}}, c.group), c.key) << c.bank;

  const json body = groups_score_body(s, {{"bank", plain}, {"pct", 62.5}, {"correct", 5}, {"questions", 8}}, group);
  EXPECT_EQ(body, json({{"group", "g1"}, {"key", "Bo:" + plain}, {"pct", 62.5}, {"correct", 5}, {"questions", 8}}));
  // The score is sent as it is, 62.5, and only rounded in the texts shown to the student.
  EXPECT_TRUE(body["pct"].is_number_float());
}

// Makes the bank first, because the question stores the bank's id. Returns that id.
std::string one_question_bank(Store& s, const std::string& name) {
  const std::string bank = quiz_bank_find_or_create(s, name);
  Question q;
  q.type = "mcq";
  q.stem = "Powerhouse of the cell?";
  q.options = {"Nucleus", "Mitochondrion"};
  q.answer = 1;
  q.bank_id = bank;
  json rec = question_to_json(q);
  store_put(s, "questions", rec);
  return bank;
}

TEST(GroupsModel, CopyMakesLinkedBankFromTheSentAction) {
  Store ana;
  const std::string bank = one_question_bank(ana, "Cells");
  const json share = groups_share_body(ana, "g1", bank, "Cells");
  EXPECT_EQ(share["group"], "g1");
  EXPECT_EQ(share["bank"], bank);
  ASSERT_TRUE(share["package"].is_object());

  Store bo;
  // The action keeps the title for the new bank, made of the quiz's title and its owner. Only the
  // group and key are sent, so groups_copy_apply needs the same action again next to the reply.
  const json action = groups_copy_action("g1", {{"key", "Ana:" + bank}, {"title", "Cells"}, {"owner", "Ana"}});
  EXPECT_EQ(action, json({{"group", "g1"}, {"key", "Ana:" + bank}, {"title", "Cells (Ana)"}}));
  EXPECT_EQ(groups_copy_body(action), json({{"group", "g1"}, {"key", "Ana:" + bank}}));
  const GroupsToast toast = groups_copy_apply(bo, action, {{"package", share["package"]}});
  EXPECT_FALSE(toast.error) << toast.text;
  EXPECT_FALSE(toast.text.empty());
  int made = 0;
  store_for_each_live(bo, "banks", [&](const json& b) {
    if (json_get_string(b, "name") != "Cells (Ana)") return;
    ++made;
    EXPECT_EQ(b["group"], json({{"id", "g1"}, {"key", "Ana:" + bank}}));
  });
  EXPECT_EQ(made, 1);
}

TEST(GroupsModel, CopyWithoutActionOrPackageLinksNothing) {
  Store ana;
  const json package = groups_share_package(ana, one_question_bank(ana, "Cells"));
  Store bo;
  // The package is good in each round, so it is the incomplete action alone that stops the copy,
  // with no text at all. A group and key without a title aren't enough either.
  for (const json& action : {json(), json::object(), json({{"group", "g1"}}), json({{"group", "g1"}, {"key", "k"}})}) {
    const GroupsToast t = groups_copy_apply(bo, action, {{"package", package}});
    EXPECT_TRUE(t.text.empty()) << action;
  }
  EXPECT_EQ(store_count(bo, "banks"), 0);

  const json action = {{"group", "g1"}, {"key", "k"}, {"title", "T (A)"}};
  // Here the action is complete and the package is missing or not an object, which does give an
  // error text. The count below shows that no half-made bank stays behind.
  for (const json& reply : {json::object(), json({{"package", 5}}), json({{"package", nullptr}}), json()}) {
    const GroupsToast bad = groups_copy_apply(bo, action, reply);
    EXPECT_TRUE(bad.error) << reply;
    EXPECT_EQ(bad.text, "The shared quiz couldn't be read.");
  }
  EXPECT_EQ(store_count(bo, "banks"), 0);
}

// Each card and shared quiz keeps its position in the original JSON, so it can be found there
// again: the text entry between the two groups is dropped, and the second card has index 2, not 1.
TEST(GroupsModel, ViewKeepsIndexesAndLeavesOutNonObjects) {
  const json groups = json::parse(R"([
    {"id": "g1", "name": "Cell biology", "code": "K7", "members": ["ana", 4, "bo"],
     "banks": [{"key": "u:b1", "title": "Mitosis", "questions": 12, "owner": "ana", "shared_at": 0}, 7,
               {"key": "u:b2", "title": "Meiosis", "owner": "bo"}]},
    "not a group",
    {"id": "g2", "name": "Empty", "banks": "nope"}
  ])");
  GroupsView view;
  view.cards.resize(5);  // left over from an earlier list
  groups_view_build(view, groups);
  EXPECT_TRUE(view.valid);
  ASSERT_EQ(view.cards.size(), 2u);
  const GroupsCard& a = view.cards[0];
  EXPECT_EQ(a.index, 0u);
  EXPECT_EQ(a.name, "Cell biology");
  EXPECT_EQ(a.code_line, "Code K7 - share it so friends can join.  Members: ana, bo");
  ASSERT_EQ(a.shared.size(), 2u);
  EXPECT_EQ(a.shared[0].line, "12 questions, by ana, -");
  EXPECT_EQ(a.shared[1].index, 2u);  // the index in "banks", past the entry left out
  EXPECT_EQ(a.shared[1].key, "u:b2");
  EXPECT_EQ(view.cards[1].index, 2u);
  EXPECT_EQ(view.cards[1].id, "g2");
  EXPECT_TRUE(view.cards[1].shared.empty());

  // A null list still gives a valid view with no cards: valid says that the view was built, not
  // that there are groups in it.
  groups_view_build(view, nullptr);  // before the first list
  EXPECT_TRUE(view.valid);
  EXPECT_TRUE(view.cards.empty());
}

}  // namespace
