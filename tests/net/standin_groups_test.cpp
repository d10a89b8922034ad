// Study groups, group chat and server-marked exams on the stand-in, over
// HTTP: what members see and share, the refusals of every call a member or a
// stranger may not make, exams handed out without answers and with shuffled
// columns, and hand-ins marked as the program marks a quiz.
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

#include "core/store.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "net/standin_accounts.h"
#include "quiz/banks.h"
#include "quiz/finish.h"
#include "quiz/marking.h"

namespace {

using Http = StandinHttp;
using GroupsOnStandin = StandinAccounts;

// Puts SECRET and the stem into the explanation, so a search of the exam's text for SECRET finds a
// leaked explanation and shows which question it came from.
Question make(const std::string& type, const std::string& stem) {
  Question q;
  q.type = type;
  q.stem = stem;
  q.explanation = "SECRET explanation of " + stem;
  return q;
}

// One question of every kind in the bank "Physio" (and a two-pair matching
// one); what only the answers hold says SECRET. Returns their ids in order.
std::vector<std::string> physio_bank(Store& s, std::string* bank_id = nullptr) {
  const std::string bank = quiz_bank_find_or_create(s, "Physio");
  if (bank_id) *bank_id = bank;
  // The first two questions hang on this one case. Its text is asserted word for word in
  // ExamItemsCarryNoAnswers, so change both together.
  json case_record = {{"bank_id", bank}, {"title", "Case"}, {"text", "A runner collapses at mile 20."}};
  const std::string case_id = json_get_string(store_put(s, "cases", case_record), "id");
  std::vector<Question> qs;
  Question q = make("mcq", "Main cation inside cells?");
  q.options = {"Sodium", "Calcium", "Potassium", "Chloride"};
  q.answer = 2;
  q.option_expl = {"SECRET no", "SECRET no", "SECRET yes", "SECRET no"};
  q.case_id = case_id;
  qs.push_back(q);
  q = make("mcq", "Pacemaker of the heart?");
  q.options = {"AV node", "SA node", "Bundle of His"};
  q.answer = 1;
  q.case_id = case_id;
  qs.push_back(q);
  q = make("multi", "Which are hormones of the pancreas?");
  q.options = {"Insulin", "Renin", "Glucagon", "Pepsin"};
  // Answers are zero-based positions in options, so {0, 2} means Insulin and Glucagon.
  q.answers = {0, 2};
  qs.push_back(q);
  q = make("tf", "Arteries carry blood away from the heart.");
  q.answer = 0;
  qs.push_back(q);
  q = make("tfr", "Veins have valves.");
  q.answer = 0;
  q.model = "SECRET they stop backflow";
  qs.push_back(q);
  q = make("fill", "ATP is made in the ___ from ___.");
  // The stem has two gaps and blanks has one entry for each, listing the texts accepted there.
  // These must not reach a taker, so one text in each entry is marked SECRET.
  q.blanks = {{"SECRETmito", "mitochondria"}, {"SECRETadp", "ADP"}};
  qs.push_back(q);
  q = make("short", "What do insulin and glucagon control?");
  q.model = "SECRET blood sugar";
  q.keywords = {"SECRETglucose|sugar", "blood"};
  qs.push_back(q);
  q = make("numeric", "Normal body temperature in Celsius?");
  q.value = 37;
  q.tolerance = 0.5;
  q.tolerance_pct = 1;
  q.unit = "C";
  qs.push_back(q);
  q = make("match", "Match the organ to its hormone.");
  // Both columns have to be shown to a taker, so nothing here can be marked SECRET. The answer
  // lies in the pairing: row k on the left belongs to row k on the right, and what hides it is the
  // shuffling of the right column.
  q.pairs = {{"Pancreas", "Insulin"}, {"Adrenal", "Adrenaline"}, {"Thyroid", "Thyroxine"}, {"Pineal", "Melatonin"}};
  qs.push_back(q);
  q = make("order", "Order the path of blood from the right atrium.");
  // The items are stored in their right order, so showing them unshuffled would give the answer
  // away.
  q.items = {"Right ventricle", "Lungs", "Left atrium", "Left ventricle"};
  qs.push_back(q);
  q = make("emq", "Choose the vitamin for each deficiency.");
  q.theme = "Vitamins";
  q.options = {"A", "B12", "C", "D", "K"};
  // The number in a stem is the zero-based option that answers it: Scurvy has 2, which is C,
  // Rickets 3, which is D, and Bleeding 4, which is K.
  q.stems = {{"Scurvy", 2}, {"Rickets", 3}, {"Bleeding", 4}};
  qs.push_back(q);
  q = make("match", "Match two.");
  q.pairs = {{"One", "1"}, {"Two", "2"}};
  qs.push_back(q);

  std::vector<std::string> ids;
  int64_t at = 1000;
  for (Question& each : qs) {
    each.bank_id = bank;
    // The record is held by reference, so the next line changes what question_save returned and
    // not a copy. The twelve questions get created_at 1000 to 1011, which leaves no ties between
    // them however fast they are saved; later tests compare exam item i with ids[i].
    json& rec = question_save(s, each);
    rec["created_at"] = at++;
    ids.push_back(json_get_string(rec, "id"));
  }
  return ids;
}

// Exports the questions as quiz file text and parses it back, because the calls take the package
// as a JSON object inside their body and not as a string.
json package_of(Store& s, const std::vector<std::string>& ids) { return json_parse_safe(quizfile_export_json(s, ids)); }

// The defaults describe an exam without limits on attempts or a closing day: max_attempts 0 lets
// one taker sit it dozens of times in ColumnsAndItemsAreShuffledBySeed, and closes 0 sets no end.
// Tests of the limits overwrite single fields of the returned body.
json exam_body(const json& package, const json& marking, const std::string& show = "after_submit") {
  return {{"title", "Physio final"}, {"minutes", 30},   {"max_attempts", 0}, {"show_answers", show}, {"closes", 0},
          {"marking", marking},      {"shuffle", true}, {"package", package}};
}

// Walks the JSON recursively and fails on a forbidden key at any depth. It looks at keys and not
// at the text of values, which the search for SECRET covers. The path in the failure message grows
// with each object key, while array elements keep the path of their array.
void expect_no_answer_keys(const json& v, const std::string& where) {
  static const std::set<std::string> forbidden = {"answer",      "answers",   "model",         "keywords",
                                                  "value",       "tolerance", "tolerance_pct", "explanation",
                                                  "option_expl", "tags",      "difficulty"};
  if (v.is_object()) {
    for (const auto& [k, e] : v.items()) {
      EXPECT_FALSE(forbidden.count(k)) << where << " holds \"" << k << "\"";
      expect_no_answer_keys(e, where + "." + k);
    }
  } else if (v.is_array()) {
    for (const json& e : v) expect_no_answer_keys(e, where);
  }
}

// The item's position j that shows the original text.
int32_t shown_at(const std::vector<std::string>& shown, const std::string& text) {
  for (size_t j = 0; j < shown.size(); ++j)
    if (shown[j] == text) return static_cast<int32_t>(j);
  return -1;
}

}  // namespace

TEST_F(GroupsOnStandin, MembersShareScoreCopyAndChat) {
  // The spaces around the name are deliberate: the list further down must show it trimmed.
  const json made = call("Ana", "groups/create", {{"name", "  Physio crew "}});
  const std::string group = json_get_string(made, "id"), code = json_get_string(made, "code");
  ASSERT_EQ(code.size(), 6u);
  std::string lower = code;
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A code typed in lower case with spaces around it must still find the group.
  call("Bo", "groups/join", {{"code", " " + lower + " "}});
  call("Bo", "groups/join", {{"code", code}});  // twice: still one membership

  json list = call("Bo", "groups/list")["groups"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Physio crew");
  EXPECT_EQ(list[0]["code"], code);
  // Compares the whole array, so a second entry for Bo from joining twice would fail here, as
  // would another order of the members.
  EXPECT_EQ(list[0]["members"], json({"Ana", "Bo"}));
  EXPECT_EQ(call("Cy", "groups/list")["groups"], json::array());

  Store ana;
  std::string bank;
  const std::vector<std::string> ids = physio_bank(ana, &bank);
  const json share = {{"group", group}, {"bank", bank}, {"title", "Physio"}, {"package", package_of(ana, ids)}};
  const json shared = call("Ana", "groups/share", share);
  EXPECT_EQ(shared["questions"], static_cast<int>(ids.size()));
  const std::string key = json_get_string(shared, "key");
  // The key contains the sharer's own bank id. That ties it to the bank and not to the title or
  // questions, which is why the changed package below must come back under the same key.
  EXPECT_NE(key.find(":" + bank), std::string::npos) << key;
  json again = share;
  again["title"] = "Physio v2";
  // Two questions in place of twelve, so the count in the list shows whether the second share
  // replaced the first or was ignored.
  again["package"] = package_of(ana, {ids[0], ids[1]});
  EXPECT_EQ(call("Ana", "groups/share", again)["key"], key);  // sharing again updates it
  list = call("Bo", "groups/list")["groups"];
  ASSERT_EQ(list[0]["banks"].size(), 1u);
  EXPECT_EQ(list[0]["banks"][0]["title"], "Physio v2");
  EXPECT_EQ(list[0]["banks"][0]["questions"], 2);
  EXPECT_EQ(list[0]["banks"][0]["owner"], "Ana");
  EXPECT_GT(json_get_int64(list[0]["banks"][0], "shared_at", 0), 0);

  // Bo copies it into his own banks.
  Store bo;
  // Reads the package into a second, empty store, as another member's program would. Two added
  // questions show that Bo gets the updated share and not the first one with twelve.
  const QuizImportResult copy = quizfile_read_shared(
      bo, call("Bo", "groups/bank", {{"group", group}, {"key", key}})["package"], "Physio v2 (Ana)");
  EXPECT_EQ(copy.error, "");
  EXPECT_EQ(copy.added, 2);

  // Scores: a quiz's board by best score, the group's by right answers.
  for (const auto& [who, k, pct, correct, questions] :
       std::vector<std::tuple<std::string, std::string, double, int, int>>{
           {"Ana", key, 50, 1, 2}, {"Bo", key, 100, 2, 2}, {"Ana", key, 100, 2, 2}, {"Ana", "", 25, 1, 4}}) {
    // An empty key records a score that belongs to no shared quiz: Ana's 25 percent must count on
    // the group's board and stay off the quiz's.
    call(who, "groups/score",
         {{"group", group}, {"key", k}, {"pct", pct}, {"correct", correct}, {"questions", questions}});
  }
  const json quiz_rows = call("Bo", "groups/leaderboard", {{"group", group}, {"key", key}})["rows"];
  // Ana has 50 and 100 on this quiz, so her best is 100 and her average 75. Bo ties with her on
  // best, and his average of 100 puts him first in the expected rows.
  EXPECT_EQ(quiz_rows, json::parse(R"([{"user": "Bo", "best": 100.0, "average": 100.0},
                                       {"user": "Ana", "best": 100.0, "average": 75.0}])"));
  const json group_rows = call("Bo", "groups/leaderboard", {{"group", group}, {"key", ""}})["rows"];
  // Ana's right answers add up to 1 + 2 + 1 = 4 out of 2 + 2 + 4 = 8. Her average is the mean of
  // the three percentages, (50 + 100 + 25) / 3 = 58.33, and not 4 / 8. Bo's average is higher, yet
  // Ana leads because the rows go by right answers.
  EXPECT_EQ(group_rows, json::parse(R"([{"user": "Ana", "correct": 4, "answered": 8, "average": 58.333333333333336},
                                        {"user": "Bo", "correct": 2, "answered": 2, "average": 100.0}])"));

  // Chat: new messages after "since"; the owner deletes anyone's.
  call("Ana", "groups/chat/send", {{"group", group}, {"text", " Read chapter 3 "}});
  call("Bo", "groups/chat/send", {{"group", group}, {"text", "Quiz on Friday?"}});
  json chat = call("Bo", "groups/chat/list", {{"group", group}, {"since", 0}});
  EXPECT_EQ(chat["owner"], "Ana");
  ASSERT_EQ(chat["messages"].size(), 2u);
  EXPECT_EQ(chat["messages"][0]["text"], "Read chapter 3");
  EXPECT_EQ(chat["messages"][1]["user"], "Bo");
  const int64_t first = chat["messages"][0]["n"].get<int64_t>(), second = chat["messages"][1]["n"].get<int64_t>();
  // The bound is exclusive: asking since the first message's own number returns just the second. A
  // client can therefore pass the last number it has seen.
  EXPECT_EQ(call("Ana", "groups/chat/list", {{"group", group}, {"since", first}})["messages"].size(), 1u);
  // The second message is Bo's, deleted by Ana as the group's owner; the first is her own.
  call("Ana", "groups/chat/delete", {{"group", group}, {"n", second}});
  call("Ana", "groups/chat/delete", {{"group", group}, {"n", first}});
  EXPECT_EQ(call("Bo", "groups/chat/list", {{"group", group}, {"since", 0}})["messages"], json::array());
  // Text is trimmed before it is judged, so a message of spaces counts as empty and gets a 400.
  EXPECT_EQ(post("Ana", "groups/chat/send", {{"group", group}, {"text", "   "}}).status, 400);

  // The owner takes back a quiz someone else shared, and removes a member.
  call("Cy", "groups/join", {{"code", code}});
  Store cy;
  const std::vector<std::string> cy_ids = physio_bank(cy);
  const std::string cy_key = json_get_string(
      call("Cy", "groups/share",
           {{"group", group}, {"bank", "cybank"}, {"title", "Cy's"}, {"package", package_of(cy, cy_ids)}}),
      "key");
  // Ana didn't share this quiz; she may take it back because she owns the group. It happens before
  // Cy is removed, while the quiz still belongs to a current member.
  call("Ana", "groups/unshare", {{"group", group}, {"key", cy_key}});
  call("Ana", "groups/remove", {{"group", group}, {"user", "Cy"}});
  EXPECT_EQ(call("Cy", "groups/list")["groups"], json::array());
  EXPECT_EQ(call("Ana", "groups/list")["groups"][0]["banks"].size(), 1u);

  // The owner leaves: the next member owns the group; the last one out ends it.
  call("Ana", "groups/leave", {{"group", group}});
  EXPECT_EQ(call("Bo", "groups/chat/list", {{"group", group}, {"since", 0}})["owner"], "Bo");
  call("Bo", "groups/leave", {{"group", group}});
  // The old code answers 404 once the last member has left, so a group can't be revived by joining
  // it again.
  EXPECT_EQ(post("Bo", "groups/join", {{"code", code}}).status, 404);
}

TEST_F(GroupsOnStandin, EveryRefusalIsA403WithItsError) {
  const json made = call("Ana", "groups/create", {{"name", "G"}});
  const std::string group = json_get_string(made, "id");
  // Sets up the three roles the table needs: Ana owns the group, the shared quiz, the message and
  // the exam, Bo is a plain member, and Cy is a stranger to the group.
  call("Bo", "groups/join", {{"code", made["code"]}});
  Store s;
  std::string bank;
  const std::vector<std::string> ids = physio_bank(s, &bank);
  const json package = package_of(s, ids);
  const std::string ana_key = json_get_string(
      call("Ana", "groups/share", {{"group", group}, {"bank", bank}, {"title", "A"}, {"package", package}}), "key");
  call("Ana", "groups/chat/send", {{"group", group}, {"text", "mine"}});
  const int64_t ana_n =
      call("Ana", "groups/chat/list", {{"group", group}, {"since", 0}})["messages"][0]["n"].get<int64_t>();
  const std::string exam = json_get_string(call("Ana", "exams/create", exam_body(package, json::object())), "code");

  const std::string not_in = "You're not in that group.";
  const json g = {{"group", group}};
  // One refused call: who makes it, where, with what body, and the exact error text expected back.
  struct Case {
    const char* who;
    const char* path;
    json body;
    std::string error;
  };
  // The bodies name things that exist, such as Ana's key and message number, so it is the caller's
  // standing that gets refused. The exception is the group id that doesn't exist: it gets the same
  // 403 and text as a group Bo isn't in, not a 404. The last row is refused because Bo never took
  // the exam.
  const std::vector<Case> cases = {
      {"Cy", "groups/share", {{"group", group}, {"bank", "x"}, {"title", "t"}, {"package", package}}, not_in},
      {"Cy", "groups/score", {{"group", group}, {"key", ""}, {"pct", 90}, {"correct", 1}, {"questions", 1}}, not_in},
      {"Cy", "groups/leaderboard", {{"group", group}, {"key", ""}}, not_in},
      {"Cy", "groups/bank", {{"group", group}, {"key", ana_key}}, not_in},
      {"Cy", "groups/unshare", {{"group", group}, {"key", ana_key}}, not_in},
      {"Cy", "groups/leave", g, not_in},
      {"Cy", "groups/chat/list", {{"group", group}, {"since", 0}}, not_in},
      {"Cy", "groups/chat/send", {{"group", group}, {"text", "hi"}}, not_in},
      {"Cy", "groups/chat/delete", {{"group", group}, {"n", ana_n}}, not_in},
      {"Cy", "groups/remove", {{"group", group}, {"user", "Bo"}}, not_in},
      {"Bo", "groups/chat/list", {{"group", "no-such-group"}, {"since", 0}}, not_in},
      {"Bo", "groups/remove", {{"group", group}, {"user", "Ana"}}, "Only the group's owner can remove members."},
      {"Bo",
       "groups/chat/delete",
       {{"group", group}, {"n", ana_n}},
       "Only its author or the group's owner can delete a message."},
      {"Bo",
       "groups/unshare",
       {{"group", group}, {"key", ana_key}},
       "Only the one who shared it or the group's owner can take it back."},
      {"Bo",
       "exams/close",
       {{"code", exam}, {"reopen", false}},
       "Only the one who set this exam can close, reopen or delete it."},
      {"Bo",
       "exams/close",
       {{"code", exam}, {"reopen", true}},
       "Only the one who set this exam can close, reopen or delete it."},
      {"Bo",
       "exams/close",
       {{"code", exam}, {"delete", true}},
       "Only the one who set this exam can close, reopen or delete it."},
      {"Bo", "exams/submit", {{"code", exam}, {"responses", json::array()}}, "Start the exam before handing it in."},
  };
  for (const Case& c : cases) {
    const Http r = post(c.who, c.path, c.body);
    EXPECT_EQ(r.status, 403) << c.who << " " << c.path << " " << c.body.dump();
    EXPECT_EQ(json_get_string(r.body, "error"), c.error) << c.who << " " << c.path;
  }
  // The client reads the refusal as the server's error text.
  EXPECT_EQ(server_group_call(standin.url, tokens["Cy"], "groups/leave", g, 5).error, not_in);

  // Nothing was changed by the refused calls.
  const json board = call("Bo", "groups/list")["groups"][0];
  EXPECT_EQ(board["members"], json({"Ana", "Bo"}));
  EXPECT_EQ(board["banks"].size(), 1u);
  EXPECT_EQ(call("Ana", "groups/chat/list", {{"group", group}, {"since", 0}})["messages"].size(), 1u);
  EXPECT_EQ(call("Bo", "groups/leaderboard", {{"group", group}, {"key", ""}})["rows"], json::array());
  EXPECT_EQ(call("Ana", "exams/mine")["exams"][0]["closed"], false);
  // Nobody but the setter sees the exam among their own.
  EXPECT_EQ(call("Bo", "exams/mine")["exams"], json::array());
}

TEST_F(GroupsOnStandin, ExamItemsCarryNoAnswers) {
  Store s;
  const std::vector<std::string> ids = physio_bank(s);
  const json created = call("Ana", "exams/create", exam_body(package_of(s, ids), json::object()));
  EXPECT_EQ(created["questions"], static_cast<int>(ids.size()));
  const json taken = call("Bo", "exams/take", {{"code", created["code"]}});
  EXPECT_EQ(taken["title"], "Physio final");
  EXPECT_EQ(taken["code"], created["code"]);
  // The exam gives 30 minutes. The lower bound leaves the test up to a minute between starting the
  // exam and reading the time.
  EXPECT_GT(json_get_int(taken, "seconds_left", 0), 29 * 60);
  EXPECT_LE(json_get_int(taken, "seconds_left", 0), 30 * 60);
  const json& items = taken["questions"];
  ASSERT_EQ(items.size(), ids.size());
  // The two leak checks complete each other. A true-false answer is a bare 0 that no text search
  // would notice, so forbidden keys are looked for; the search for SECRET then finds an answer's
  // text that slipped out under a permitted key.
  for (const json& item : items) expect_no_answer_keys(item, json_get_string(item, "stem"));
  EXPECT_EQ(json_dump(taken, -1).find("SECRET"), std::string::npos) << json_dump(taken, 1);

  // What the program reads back from each item: the question without its answers.
  std::set<std::string> item_ids;
  for (size_t i = 0; i < items.size(); ++i) {
    // Item i is compared with ids[i], so the exam must keep the order of the questions even with
    // shuffle on.
    const Question want = question_from_json(*store_get(s, "questions", ids[i]));
    const Question got = quizfile_question_from_item(items[i]);
    item_ids.insert(got.id);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.stem, want.stem);
    // The options of the other kinds must arrive in their original order, because an answer is
    // given as a position among them.
    if (want.type != "match" && want.type != "order") {
      EXPECT_EQ(got.options, want.options) << want.stem;
    }
    // Only the counts are compared for these. A taker needs to know how many gaps, rows or stems
    // there are, while the accepted texts, the pairing and the order are what the exam holds back.
    EXPECT_EQ(got.blanks.size(), want.blanks.size());
    EXPECT_EQ(got.pairs.size(), want.pairs.size());
    EXPECT_EQ(got.items.size(), want.items.size());
    EXPECT_EQ(got.stems.size(), want.stems.size());
    // The item brings the case's text where a stored question has the case's id, since a taker's
    // store has no such case to look up.
    EXPECT_EQ(got.case_id, want.case_id.empty() ? "" : "A runner collapses at mile 20.") << want.stem;
  }
  EXPECT_EQ(item_ids.size(), ids.size());  // every item has an id of its own
  EXPECT_EQ(quizfile_question_from_item(items[7]).unit, "C");
  EXPECT_EQ(quizfile_question_from_item(items[10]).theme, "Vitamins");
}

TEST_F(GroupsOnStandin, ColumnsAndItemsAreShuffledBySeed) {
  Store s;
  const std::string bank = quiz_bank_find_or_create(s, "Order");
  std::vector<std::string> ids;
  // Makes a match and an order question for each size from 2 to 5. The stem doubles as data
  // further down: its first letter tells the kind and its last digit the size.
  for (int n = 2; n <= 5; ++n) {
    Question m = make("match", "match " + std::to_string(n));
    Question o = make("order", "order " + std::to_string(n));
    for (int k = 0; k < n; ++k) {
      m.pairs.emplace_back("L" + std::to_string(k), "R" + std::to_string(k));
      o.items.push_back("I" + std::to_string(k));
    }
    for (Question* q : {&m, &o}) {
      q->bank_id = bank;
      ids.push_back(json_get_string(question_save(s, *q), "id"));
    }
  }
  const std::string code =
      json_get_string(call("Ana", "exams/create", exam_body(package_of(s, ids), json::object())), "code");
  // The texts as each question shows them, per take.
  const auto take = [&](uint64_t seed) {
    standin_set_seed(standin, seed);
    const json items = call("Bo", "exams/take", {{"code", code}})["questions"];
    call("Bo", "exams/submit", {{"code", code}, {"responses", json::array()}});
    std::map<std::string, std::vector<std::string>> shown;
    for (const json& item : items) {
      const Question q = quizfile_question_from_item(item);
      std::vector<std::string>& texts = shown[q.stem];
      // Only the right-hand texts are collected, as the shuffle of that column is what gets
      // tested.
      for (const auto& [l, r] : q.pairs) texts.push_back(r);
      for (const std::string& t : q.items) texts.push_back(t);
    }
    return shown;
  };
  std::map<std::string, int> kept;  // takes that showed the right order
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    for (const auto& [stem, texts] : take(seed)) {
      std::vector<std::string> right;
      for (size_t k = 0; k < texts.size(); ++k) right.push_back((stem[0] == 'm' ? "R" : "I") + std::to_string(k));
      std::vector<std::string> sorted = texts;
      // Sorting the shown texts must give back R0, R1 and so on, which proves a permutation with
      // nothing lost or repeated. Sorting as text works because the numbers have one digit.
      std::sort(sorted.begin(), sorted.end());
      ASSERT_EQ(sorted, right) << stem;  // every text once
      kept[stem] += texts == right;
    }
  }
  for (const auto& [stem, n] : kept) {
    // With two entries both orders must turn up in 40 takes, since never showing the right one
    // would give the answer away. From three entries on, the right order must not appear at all. A
    // plain shuffle of three would show it about 40 / 6, or 7 times, so the shuffle has to rule it
    // out.
    if (stem.back() == '2') {
      EXPECT_GT(n, 0) << stem;  // two may come either way
      EXPECT_LT(n, 40) << stem;
    } else {
      EXPECT_EQ(n, 0) << stem;
    }
  }
  // These are separate attempts, so equal results come from the seed and not from an attempt being
  // continued.
  EXPECT_EQ(take(7), take(7));
  EXPECT_NE(take(7), take(8));
}

// A hand-in marked by the stand-in scores what quiz_finish gives the same
// answers on the original questions, under each marking scheme.
TEST_F(GroupsOnStandin, HandInScoresAsQuizFinish) {
  Store s;
  const std::vector<std::string> ids = physio_bank(s);
  // Answers in the original questions' order, by stem.
  const auto answer = [](const Question& q) {
    StoredAnswer a;
    a.answered = true;
    a.conf = 3;
    const std::string& t = q.type;
    if (q.stem == "Main cation inside cells?") a.choice = 2;
    if (q.stem == "Pacemaker of the heart?") a.choice = 0;  // wrong, and sure of it
    if (t == "multi") a.choices = {0, 3}, a.conf = 2;
    if (t == "tf") a.choice = 0;
    if (t == "tfr") a.choice = 0, a.texts = {"they stop backflow"}, a.conf = 1;
    if (t == "fill") a.texts = {"mitochondria", "NADH"};
    if (t == "short") a.texts = {"it keeps sugar steady"};
    // 37.3 lies within the tolerance of 0.5 around 37, and the unit is typed along with the number
    // as a taker might.
    if (t == "numeric") a.texts = {"37.3 C"};
    if (t == "match" && q.pairs.size() == 4) a.matches = {0, 2, 1, 3};
    if (t == "match" && q.pairs.size() == 2) a.answered = false;
    if (t == "order") a.choices = {0, 1, 2, 3};
    if (t == "emq") a.choices = {2, 3, 0};
    return a;
  };
  const json package = package_of(s, ids);
  struct Scheme {
    const char* name;
    MarkingOptions m;
  };
  // The three values are part marks on or off, the share taken off for a wrong answer, and
  // certainty marking on or off.
  const std::vector<Scheme> schemes = {{"partial", {true, 0, false}},
                                       {"all or nothing", {false, 0, false}},
                                       {"negative", {true, 0.25, false}},
                                       {"certainty", {true, 0, true}},
                                       {"certainty, no part marks", {false, 0, true}}};
  for (const Scheme& scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    const std::string code =
        json_get_string(call("Ana", "exams/create", exam_body(package, marking_to_json(scheme.m))), "code");
    const json taken = call("Bo", "exams/take", {{"code", code}});
    EXPECT_EQ(marking_from_json(taken["marking"]).negative, scheme.m.negative);

    // The same answers go into a local session over the original questions. Its result is the
    // expected value for the hand-in, so no score is written into the test by hand.
    QuizSession local;
    local.options.marking = scheme.m;
    local.started_ms = time_now_ms();
    json responses = json::array();
    ASSERT_EQ(taken["questions"].size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      const Question original = question_from_json(*store_get(s, "questions", ids[i]));
      const Question shown = quizfile_question_from_item(taken["questions"][i]);
      ASSERT_EQ(shown.stem, original.stem);
      const StoredAnswer a = answer(original);
      QuizItem item;
      item.question_id = ids[i];
      item.answer = a;
      local.items.push_back(item);
      // The same answer as the taker gives it: by the positions shown.
      StoredAnswer given = a;
      std::vector<std::string> now_rights;
      for (const auto& [l, r] : shown.pairs) now_rights.push_back(r);
      // Goes from the original position to its text and on to the position shown. If the right
      // column is shown as Melatonin, Thyroxine, Insulin, Adrenaline, the answer {0, 2, 1, 3} is
      // sent as {2, 1, 3, 0}. The blank match has no entries, so nothing is translated.
      for (int32_t& m : given.matches) m = shown_at(now_rights, original.pairs[m].second);
      if (original.type == "order")
        for (int32_t& c : given.choices) c = shown_at(shown.items, original.items[c]);
      json r = answer_to_json(given);
      if (original.type == "tfr") r["self"] = 1;  // the taker can't mark their own reason right
      responses.push_back({{"q", shown.id}, {"r", r}});
    }
    const json handed = call("Bo", "exams/submit", {{"code", code}, {"responses", responses}});
    QuizResult want;
    // Also fills in the mark of each item in the local session, which the loop at the end compares
    // with the items handed back.
    quiz_finish(want, local, s, 20000);
    // The fallbacks of -1, and of true for late, make a missing field fail the test instead of
    // passing as a zero or a false.
    EXPECT_NEAR(json_get_double(handed, "pct", -1), want.pct, 1e-9);
    EXPECT_NEAR(json_get_double(handed, "points", -1), want.points, 1e-9);
    EXPECT_NEAR(json_get_double(handed, "max", -1), want.max, 1e-9);
    EXPECT_EQ(json_get_int(handed, "correct", -1), want.correct);
    EXPECT_EQ(json_get_int(handed, "total", -1), static_cast<int>(ids.size()));
    EXPECT_FALSE(json_get_bool(handed, "late", true));
    ASSERT_EQ(handed["items"].size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(handed["items"][i]["correct"], local.items[i].mark.correct) << i;
      // The exam shows answers after the hand-in, so the items come back with them. The answer's
      // text must be the one the original question gives, whatever order the taker saw.
      EXPECT_EQ(handed["items"][i]["answer"],
                question_answer_text(question_from_json(*store_get(s, "questions", ids[i]))));
    }
  }
}

TEST_F(GroupsOnStandin, ExamRulesAttemptsTimeAndWhoSeesWhat) {
  Store s;
  const std::vector<std::string> ids = physio_bank(s);
  const json package = package_of(s, {ids[0], ids[1]});
  // Answers the first question with choice 2, Potassium, and leaves out the second, so this
  // hand-in scores 1 of 2.
  const auto first_right = [&](const json& taken) {
    return json::array({{{"q", taken["questions"][0]["id"]}, {"r", {{"answered", true}, {"choice", 2}}}}});
  };
  // One attempt each, answers once the exam closes.
  json body = exam_body(package, json::object(), "after_close");
  body["max_attempts"] = 1;
  body["minutes"] = 1;
  const std::string code = json_get_string(call("Ana", "exams/create", body), "code");
  json taken = call("Bo", "exams/take", {{"code", code}});
  EXPECT_EQ(call("Bo", "exams/take", {{"code", code}})["questions"], taken["questions"]);  // the same attempt goes on
  json handed = call("Bo", "exams/submit", {{"code", code}, {"responses", first_right(taken)}});
  EXPECT_EQ(handed["correct"], 1);
  EXPECT_FALSE(handed.contains("items"));
  const Http again = post("Bo", "exams/take", {{"code", code}});
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(json_get_string(again.body, "error"), "You have no attempts left at this exam.");
  // Handing in ended Bo's attempt, so a second hand-in has no open attempt to go to.
  EXPECT_EQ(post("Bo", "exams/submit", {{"code", code}, {"responses", json::array()}}).status, 403);

  // Cy hands in after the minute: late.
  taken = call("Cy", "exams/take", {{"code", code}});
  standin_shift_clock(standin, 2 * 60 * 1000);
  // An attempt out of time can still be opened and reports 1 second left, not 0 or a negative
  // number. The hand-in after it is accepted and marked as late.
  EXPECT_EQ(json_get_int(call("Cy", "exams/take", {{"code", code}}), "seconds_left", 0), 1);
  handed = call("Cy", "exams/submit", {{"code", code}, {"responses", json::array()}});
  EXPECT_TRUE(json_get_bool(handed, "late", false));
  EXPECT_GE(json_get_int64(handed, "ms", 0), 2 * 60 * 1000);

  // A taker sees their own attempts only; the setter sees all and the questions.
  json mine = call("Bo", "exams/results", {{"code", code}});
  ASSERT_EQ(mine["attempts"].size(), 1u);
  EXPECT_EQ(mine["attempts"][0]["user"], "Bo");
  EXPECT_FALSE(mine["attempts"][0].contains("items"));  // not before the exam closes
  EXPECT_FALSE(mine.contains("questions"));
  EXPECT_EQ(call("Cy", "exams/results", {{"code", code}})["attempts"][0]["user"], "Cy");
  json all = call("Ana", "exams/results", {{"code", code}});
  ASSERT_EQ(all["attempts"].size(), 2u);
  // Bo has 50 percent and Cy 0, so the average is 25; the late attempt counts like the other.
  EXPECT_DOUBLE_EQ(json_get_double(all, "average", -1), 25);
  ASSERT_EQ(all["questions"].size(), 2u);
  // One of two takers got the first question right, so p is 0.5. Discrimination is 1 because the
  // better taker got it and the weaker one didn't.
  EXPECT_DOUBLE_EQ(json_get_double(all["questions"][0], "p", -1), 0.5);
  EXPECT_DOUBLE_EQ(json_get_double(all["questions"][0], "discrimination", -1), 1);
  EXPECT_DOUBLE_EQ(json_get_double(all["questions"][1], "p", -1), 0);
  EXPECT_FALSE(all["questions"][1].contains("discrimination"));  // nobody got it: it tells nothing
  EXPECT_EQ(call("Ana", "exams/mine")["exams"][0],
            json({{"code", code}, {"title", "Physio final"}, {"attempts", 2}, {"closed", false}}));

  // Closed: nobody starts it, and the takers now see the answers.
  call("Ana", "exams/close", {{"code", code}, {"reopen", false}});
  // Closing holds for the setter too: Ana can't start her own exam until she reopens it.
  EXPECT_EQ(json_get_string(post("Ana", "exams/take", {{"code", code}}).body, "error"), "This exam is closed.");
  mine = call("Bo", "exams/results", {{"code", code}});
  ASSERT_EQ(mine["attempts"][0]["items"].size(), 2u);
  // Choice 2 is written as the third letter, with the option's text after it.
  EXPECT_EQ(mine["attempts"][0]["items"][0]["answer"], "C) Potassium");
  EXPECT_TRUE(json_get_bool(mine["attempts"][0]["items"][0], "correct", false));
  EXPECT_EQ(call("Ana", "exams/close", {{"code", code}, {"reopen", true}})["closed"], false);
  EXPECT_EQ(call("Ana", "exams/take", {{"code", code}})["code"], code);

  // A closing day that has passed closes it; "never" keeps the answers back for good.
  body = exam_body(package, json::object(), "never");
  body["closes"] = time_now_ms() + 4 * 86400000LL;  // the shifted clock is two minutes ahead
  const std::string dated = json_get_string(call("Ana", "exams/create", body), "code");
  taken = call("Bo", "exams/take", {{"code", dated}});
  standin_shift_clock(standin, 5 * 86400000LL);
  EXPECT_EQ(post("Cy", "exams/take", {{"code", dated}}).status, 403);
  handed = call("Bo", "exams/submit", {{"code", dated}, {"responses", first_right(taken)}});
  EXPECT_TRUE(json_get_bool(handed, "late", false));
  EXPECT_FALSE(handed.contains("items"));
  EXPECT_FALSE(call("Bo", "exams/results", {{"code", dated}})["attempts"][0].contains("items"));

  // Deleted: gone for everyone.
  call("Ana", "exams/close", {{"code", code}, {"delete", true}});
  EXPECT_EQ(post("Bo", "exams/results", {{"code", code}}).status, 404);
  // The exam left over is the dated one: an exam past its closing day stays in the setter's list,
  // a deleted one doesn't.
  EXPECT_EQ(call("Ana", "exams/mine")["exams"].size(), 1u);
}

TEST_F(GroupsOnStandin, BadExamsAndQuizzesAreRefused) {
  Store s;
  const std::vector<std::string> ids = physio_bank(s);
  const json package = package_of(s, ids);
  json not_quiz = package;
  not_quiz["format"] = "something-else";
  json empty = package;
  empty["questions"] = json::array();
  json bad_show = exam_body(package, json::object());
  bad_show["show_answers"] = "always";
  // Each body starts from a valid exam and spoils one thing: the format name, the list of
  // questions, the package's type, or the choice of when answers are shown. A 400 can then be
  // traced to that one change.
  const std::vector<std::pair<json, int>> cases = {
      {exam_body(not_quiz, json::object()), 400},
      {exam_body(empty, json::object()), 400},
      {exam_body(json("text"), json::object()), 400},
      {bad_show, 400},
  };
  for (const auto& [body, status] : cases) EXPECT_EQ(post("Ana", "exams/create", body).status, status) << body.dump();
  // An unknown exam code gets a 404, unlike an unknown group id, which is answered as a group one
  // isn't in.
  EXPECT_EQ(post("Ana", "exams/take", {{"code", "NOSUCH"}}).status, 404);
  const json made = call("Ana", "groups/create", {{"name", "G"}});
  EXPECT_EQ(
      post("Ana", "groups/share", {{"group", made["id"]}, {"bank", "b"}, {"title", "t"}, {"package", not_quiz}}).status,
      400);
  EXPECT_EQ(post("Ana", "groups/create", {{"name", "  "}}).status, 400);
  // Other calls still echo.
  EXPECT_EQ(call("Ana", "groups/no-such-call", {{"doc", "d"}})["path"], "groups/no-such-call");
}
