// The results page and the review of one item: the answer texts, the
// summary sentence against the attempt before, points and topics, cards of
// the mistakes, the review's stepping, the hand-in stems, and both forms
// drawn headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ai/material/questions.h"
#include "core/timeid.h"
#include "docs/material_source.h"
#include "quiz/finish.h"
#include "quiz/screens/quiz_run.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/quiz_fixture.h"
#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/ui_fixture.h"

namespace {

// Checks what a student reads after a quiz in three ways: formatting functions fed from tables,
// functions that read a Store, and whole frames drawn headless. The Store and screen tests build a
// session by hand and pass it to quiz_finish, which has to run before texts are compared because
// it marks the items and fills the result. The screen tests keep their state in app_ and st_ from
// frame to frame, where review_index is -1 for the results page and otherwise the item under
// review. The last fixture also collects each drawn text in g_drawn, so letters, colours and
// neighbouring texts can be compared.
StoredAnswer given(std::vector<int32_t> choices = {}, std::vector<std::string> texts = {},
                   std::vector<int32_t> matches = {}, int32_t choice = -1) {
  StoredAnswer a;
  // Set even when nothing is passed, so given() is an answer left empty and reads "(none)" or
  // "(empty)", while a plain StoredAnswer{} reads "(not answered)".
  a.answered = true;
  a.choice = choice;
  a.choices = std::move(choices);
  a.texts = std::move(texts);
  a.matches = std::move(matches);
  return a;
}

// Fills the fields of several kinds at once, so a table case varies only the type and the answer.
// The sizes matter to the cases: with three options index 3 is the first out of range, and with
// two pairs a third match has nothing to belong to.
Question kind(const char* type) {
  Question q;
  q.type = type;
  q.options = {"Paris", "London", "Rome"};
  q.pairs = {{"a", "1"}, {"b", "2"}};
  q.items = {"x", "y", "z"};
  return q;
}

TEST(ResultsAnswerText, EachKindAsTheStudentSawIt) {
  QuizItem shuffled;
  // The position in option_order is the place shown and the value is the stored index; answers
  // hold stored indices. Stored option 0 sits at position 2 here, hence the letter C.
  shuffled.option_order = {1, 2, 0};  // Paris shown third
  QuizItem plain;
  plain.option_order = {0, 1, 2};
  struct Case {
    const char* name;
    Question q;
    QuizItem item;
    StoredAnswer a;
    const char* text;
    const char* compact;  // through quizui_strip_option_letters
  };
  // An option missing from the order still gives its text, under "?)", while an index outside the
  // options gives only "-". The compact form keeps "?)" because that is no letter, and keeps the
  // emq letters because a number stands before them.
  const Case cases[] = {
      {"mcq shuffled", kind("mcq"), shuffled, choice(0), "C) Paris", "Paris"},
      {"mcq order without it", kind("mcq"), QuizItem{}, choice(0), "?) Paris", "?) Paris"},
      {"mcq out of range", kind("mcq"), plain, choice(3), "-", "-"},
      {"multi in shown order", kind("multi"), shuffled, given({0, 1}), "A) London; C) Paris", "London; Paris"},
      {"multi none", kind("multi"), shuffled, given(), "(none)", "(none)"},
      {"emq numbered", kind("emq"), plain, given({1, 2}), "1. B) London; 2. C) Rome", "1. B) London; 2. C) Rome"},
      {"match cut to the pairs", kind("match"), plain, given({}, {}, {1, 0, 0}), "a -> 2; b -> 1", "a -> 2; b -> 1"},
      {"match out of range", kind("match"), plain, given({}, {}, {-1}), "a -> ?", "a -> ?"},
      {"order", kind("order"), plain, given({2, 0, 7}), "z  >  x  >  ?", "z  >  x  >  ?"},
      {"tf", kind("tf"), plain, choice(1), "False", "False"},
      {"tf other", kind("tf"), plain, choice(4), "-", "-"},
      {"tfr with reason", kind("tfr"), plain, given({}, {"it grows"}, {}, 0), "True - it grows", "True - it grows"},
      {"typed", kind("fill"), plain, given({}, {"mitral", "aortic"}), "mitral | aortic", "mitral | aortic"},
      {"typed empty", kind("numeric"), plain, given(), "(empty)", "(empty)"},
      {"not answered", kind("mcq"), plain, StoredAnswer{}, "(not answered)", "(not answered)"},
  };
  for (const Case& c : cases) {
    const std::string text = quizui_answer_text(c.q, c.item, c.a);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(quizui_strip_option_letters(text), c.compact) << c.name;
  }
}

// A label is one capital letter, a bracket and a space, at the start or right after "; ", with
// some text following. So "A) " alone stays whole, and in "x; B) y;C) z" only the B goes, since no
// space follows the second semicolon.
TEST(ResultsAnswerText, StripOnlyLetterLabels) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"A) Paris; C) Rome", "Paris; Rome"}, {"A) ", "A) "}, {"A) x", "x"}, {"a) x", "a) x"},
                        {"A)x", "A)x"}, {"AB) x", "AB) x"}, {"x; B) y;C) z", "x; y;C) z"}, {"", ""}})
    EXPECT_EQ(quizui_strip_option_letters(c.in), c.out) << c.in;
}

TEST(ResultsTexts, PointsAndMinutes) {
  struct Points {
    double value;
    const char* text;
  };
  // At most two decimals, with trailing zeros cut after rounding: 13.999 becomes 14.00 and then
  // "14". A tiny negative such as -0.001 must read "0" and not "-0".
  for (const Points& c : {Points{150, "150"}, {13.4, "13.4"}, {13.333, "13.33"}, {0, "0"}, {2.5, "2.5"},
                          {-1.5, "-1.5"}, {13.999, "14"}, {-0.001, "0"}, {20.10, "20.1"}})
    EXPECT_EQ(quizui_points_text(c.value), c.text) << c.value;

  struct Line {
    double points;
    int32_t correct;
    double negative;
    bool cbm;
    const char* text;
  };
  // Without special marking the line appears only when the points differ from the number right.
  // Certainty-based marking shows it even at 13 points for 13 right, and its label wins when
  // negative marking is set as well.
  for (const Line& c : {Line{13.4, 13, 0, false, "13.4 of 150 points (part marks)"},
                        {13, 13, 0, false, ""},  // whole and equal to the number right: left out
                        {12.75, 13, 0.25, false, "12.75 of 150 points (negative marking)"},
                        {13, 13, 0.25, true, "13 of 150 points (certainty-based)"},
                        {30, 13, 0, true, "30 of 150 points (certainty-based)"}}) {
    QuizResult r;
    r.points = c.points;
    r.max = 150;
    r.correct = c.correct;
    MarkingOptions m;
    m.negative = c.negative;
    m.cbm = c.cbm;
    EXPECT_EQ(quizui_points_line(r, m), c.text) << c.text;
  }

  struct Minutes {
    int64_t ms;
    const char* text;
  };
  // Rounds to the nearest minute, so the limits lie at the half minutes: 89999 ms is still 1 and
  // 90000 ms is 2. A negative time reads like none at all.
  for (const Minutes& c : {Minutes{0, "Under a minute."}, {29999, "Under a minute."}, {30000, "1 minute."},
                           {89999, "1 minute."}, {90000, "2 minutes."}, {-5000, "Under a minute."}})
    EXPECT_EQ(quizui_minutes_text(c.ms), c.text) << c.ms;
}

TEST(ResultsTexts, TopicsWeakestFirstTiesByTag) {
  QuizResult r;
  // Each topic holds its points and its number of questions, so 1.0 over 2 averages 0.5. "b" goes
  // in before "a" with the same average, which leaves the tag to decide their order.
  r.topics["b"] = {1.0, 2};
  r.topics["a"] = {1.0, 2};
  r.topics["c"] = {0.2, 1};
  // No questions in the topic: the average must come out as 0 and not as a division by zero, which
  // puts it ahead of the 0.2 of "c".
  r.topics["z"] = {0, 0};
  std::vector<std::string> tags;
  for (const QuizTopicRow& row : quizui_topic_rows(r)) tags.push_back(row.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"z", "c", "a", "b"}));
  EXPECT_DOUBLE_EQ(quizui_topic_rows(r)[2].average, 0.5);
}

// A bank with a sub-bank and another bank; each question's answer is option 0.
class ResultsStore : public ::testing::Test {
 protected:
  Store s_;
  // Also called by hand in the middle of a test, to refill s_ after it was replaced by an empty
  // Store.
  void SetUp() override {
    put(s_, "banks", "med", {{"name", "Med"}});
    // The "::" in the name is what makes this a sub-bank of Med; the record holds no other link to
    // it.
    put(s_, "banks", "cardio", {{"name", "Med::Cardio"}});
    put(s_, "banks", "law", {{"name", "Law"}});
    for (const char* id : {"m1", "m2"}) question(id, "med");
    for (const char* id : {"c1", "c2"}) question(id, "cardio");
    question("l1", "law");
  }
  void question(const std::string& id, const std::string& bank, std::vector<std::string> tags = {}) {
    put(s_, "questions", id,
        {{"bank_id", bank}, {"type", "mcq"}, {"stem", "Stem " + id}, {"options", {"yes", "no"}}, {"answer", 0},
         {"tags", tags}});
  }
  // A positive ago_ms lies in the past; a negative one dates the attempt after the present moment.
  void earlier(const std::string& id, const std::string& bank, int64_t ago_ms, double pct) {
    put(s_, "attempts", id, {{"bank_id", bank}, {"at", time_now_ms() - ago_ms}, {"pct", pct}, {"total", 2}});
  }
  // A finished quiz of the questions, right on the ones in `right`, taking 14 minutes.
  QuizResult finish(QuizSession& session, std::vector<std::string> bank_ids, std::vector<std::string> ids,
                    std::vector<std::string> right) {
    // Callers reuse one session for several quizzes, so nothing of the last one may remain.
    session = QuizSession{};
    session.options.bank_ids = std::move(bank_ids);
    // Measured from the real clock. The minutes are rounded, so the texts still say 14 as long as
    // the finish follows within half a minute.
    session.started_ms = time_now_ms() - 14 * 60000;
    for (const std::string& id : ids) {
      QuizItem item;
      item.question_id = id;
      item.option_order = {0, 1};
      const bool ok = std::find(right.begin(), right.end(), id) != right.end();
      // Option 1 is wrong for every question of this fixture, so an id missing from `right` is
      // answered wrongly and not left blank.
      item.answer = choice(ok ? 0 : 1);
      session.items.push_back(item);
    }
    QuizResult r;
    // Marks the session's items, fills r and stores the attempt in s_, where a later finish() in
    // the same test can find it as an earlier attempt.
    quiz_finish(r, session, s_, 100);
    return r;
  }
};

TEST_F(ResultsStore, SummaryAgainstTheAttemptBefore) {
  QuizSession session;
  // First attempt: the percentage alone.
  QuizResult r = finish(session, {"med"}, {"m1", "m2"}, {"m1"});
  EXPECT_EQ(quizui_results_summary(s_, session, r), "50%. 14 minutes.");
  // -1 means there is nothing to compare with; 0 could be a real percentage.
  EXPECT_EQ(quizui_previous_attempt_pct(s_, session, r), -1);

  struct Case {
    double before;
    const char* text;
  };
  // Both percentages are compared as shown: 50.2 rounds to 50 and so counts as the same, not as a
  // fall.
  for (const Case& c : {Case{40, "50%, up from 40% last time. 14 minutes."},
                        {80, "50%, down from 80% last time. 14 minutes."},
                        {50.2, "50%, the same as 50% last time. 14 minutes."}}) {
    // Each round needs an empty Store. Otherwise the attempt stored by the round before would be
    // newer than "prior" and be taken in its place.
    s_ = Store{};
    SetUp();
    // Three of the four attempts must be passed over: "old" is not the newest, "other" is newer
    // but of another bank, and "later" is dated an hour ahead.
    earlier("old", "med", 86400000, 10);
    earlier("prior", "med", 3600000, c.before);  // the newest one before
    earlier("other", "law", 60000, 99);
    earlier("later", "med", -3600000, 1);  // after this one
    r = finish(session, {"med"}, {"m1", "m2"}, {"m1"});
    EXPECT_EQ(quizui_results_summary(s_, session, r), c.text);
  }
}

// Each sentence of the page translates whole: no English word is left.
TEST_F(ResultsStore, ArabicSentencesTranslateWhole) {
  tr_set_language("ar");
  QuizSession session;
  earlier("prior", "med", 3600000, 80);
  QuizResult r = finish(session, {"med"}, {"m1", "m2"}, {"m1"});
  // One question is right, so 1.5 points differ from the number right and the points line is not
  // left empty.
  r.points = 1.5;
  r.max = 2;
  MarkingOptions m;
  // The points line, the cards line and the changed answers go through tr_string here; the other
  // three texts are checked just as their functions return them.
  const std::vector<std::string> texts = {
      quizui_results_summary(s_, session, r), quizui_minutes_text(0), tr_string(quizui_points_line(r, m)),
      tr_string(quizui_cards_of_mistakes(s_, {"m2"}, 100)), quizui_result_rows(s_, session).mistakes.at(0).line,
      tr_string("Changed answers: 1 wrong to right, 2 right to wrong, 0 wrong to wrong.")};
  // The language outlives the test, so it is put back before the checks.
  tr_set_language("en");
  for (const std::string& t : texts) {
    std::string letters = t;
    // The deck's name and the option texts are data and stay as stored. Only the first place of
    // each is erased, so a second English "no" in a sentence would still be counted.
    for (const char* keep : {"Quiz mistakes", "no", "yes"})
      if (size_t at = letters.find(keep); at != std::string::npos) letters.erase(at, std::strlen(keep));
    // The cast is needed because the bytes of Arabic UTF-8 text can be negative as char, which
    // isalpha does not accept.
    const auto latin = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    EXPECT_EQ(std::count_if(letters.begin(), letters.end(), latin), 0) << t;
  }
}

TEST_F(ResultsStore, SummaryComparesTheStoredBankOnly) {
  QuizSession session;
  // Drawn from the parent but every question of the sub-bank: the sub-bank's attempts count.
  earlier("sub", "cardio", 7200000, 100);
  // Newer than the sub-bank's attempt and far lower, so comparing with the chosen bank would give
  // "up from 10%" instead.
  earlier("parent", "med", 3600000, 10);
  QuizResult r = finish(session, {"med"}, {"c1", "c2"}, {"c1", "c2"});
  EXPECT_EQ(quizui_results_summary(s_, session, r), "100%, the same as 100% last time. 14 minutes.");

  // Two banks chosen: never compared, even when the questions share a bank.
  r = finish(session, {"med", "law"}, {"m1", "m2"}, {});
  // The Store already holds an attempt of med from an hour ago, so the -1 comes from the two
  // chosen banks and not from a lack of earlier attempts.
  EXPECT_EQ(quizui_previous_attempt_pct(s_, session, r), -1);
  EXPECT_EQ(quizui_results_summary(s_, session, r), "0%. 14 minutes.");

  // Not stored: nothing to compare.
  r = finish(session, {"med"}, {"m1"}, {"m1"});
  // An empty attempt_id marks a result that was not stored. Earlier attempts of med are still
  // there, so only the missing id can give -1.
  r.attempt_id.clear();
  EXPECT_EQ(quizui_previous_attempt_pct(s_, session, r), -1);
}

TEST_F(ResultsStore, CardsOfMistakesAndShare) {
  EXPECT_EQ(quizui_cards_of_mistakes(s_, {"m1"}, 100), "1 flashcards in the deck \"Quiz mistakes\".");
  // Carded before counts again; a deleted question does not.
  store_remove(s_, "questions", "l1");
  EXPECT_EQ(quizui_cards_of_mistakes(s_, {"m1", "m2", "l1"}, 100), "2 flashcards in the deck \"Quiz mistakes\".");
  // m1 went through both calls; a second note for it would make three.
  EXPECT_EQ(store_count(s_, "cardnotes"), 2);

  QuizSession session;
  QuizResult r = finish(session, {"med", "law"}, {"m1", "l1", "m2"}, {"m1"});
  // l1 was deleted above, so only two of the three items count: 1 right of 2 is 50.0. The bank is
  // empty because two were chosen, and is named once a single one is left.
  EXPECT_EQ(quizui_share_payload(session, r), (json{{"bank", ""}, {"correct", 1}, {"pct", 50.0}, {"questions", 2}}));
  session.options.bank_ids = {"med"};
  EXPECT_EQ(json_get_string(quizui_share_payload(session, r), "bank"), "med");
}

TEST_F(ResultsStore, RowsSplitMistakesFromRightOnes) {
  QuizSession session;
  // Called for the marks it leaves on the session's items; the returned result is not needed.
  finish(session, {"med"}, {"m1", "m2", "c1"}, {"m2"});
  session.items[2].answer = StoredAnswer{};  // never answered
  // finish() marked this item as wrong, so the mark has to go along with the answer, or the row
  // would not count as unanswered.
  session.items[2].mark = {};
  const QuizResultRows rows = quizui_result_rows(s_, session);
  ASSERT_EQ(rows.mistakes.size(), 2u);
  ASSERT_EQ(rows.right.size(), 1u);
  EXPECT_EQ(rows.mistakes[0].line, "You: no. Answer: yes");
  // State 2 is a wrong answer and state 0 no answer; both kinds are listed among the mistakes.
  EXPECT_EQ(rows.mistakes[0].state, 2);
  EXPECT_EQ(rows.mistakes[1].line, "You: no answer. Answer: yes");
  EXPECT_EQ(rows.mistakes[1].state, 0);
  // A row keeps the item's position in the session, not its place in the list: m2 is the second
  // item though it is the first right one.
  EXPECT_EQ(rows.right[0].item, 1u);
  EXPECT_EQ(rows.right[0].stem, "Stem m2");
}

TEST_F(ResultsStore, HandedInStemsComeFromTheExamsQuestions) {
  // Kept apart from s_, which does hold m1, so finding a stem for m1 would mean the wrong Store
  // was read. An empty stem and a missing record give the same fallback.
  Store exam;
  put(exam, "questions", "e1", {{"stem", "Exam stem"}});
  put(exam, "questions", "e2", {{"stem", ""}});
  EXPECT_EQ(quizui_handed_in_stem(exam, "e1"), "Exam stem");
  EXPECT_EQ(quizui_handed_in_stem(exam, "e2"), "Question");
  EXPECT_EQ(quizui_handed_in_stem(exam, "m1"), "Question");  // only in the App's Store
}

// Opens the results page on a finished quiz of four questions in one bank. q0 and q1 are right, q2
// and q3 wrong, and the tags alternate, so there are two mistakes and two topics with one right
// answer each.
class ResultsPageTest : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    put(app_.store, "banks", "b", {{"name", "Bio"}});
    for (int i = 0; i < 4; ++i) {
      put(app_.store, "questions", "q" + std::to_string(i),
          {{"bank_id", "b"}, {"type", "mcq"}, {"stem", "Stem " + std::to_string(i)}, {"options", {"yes", "no"}},
           {"answer", 0}, {"tags", {i % 2 ? "cells" : "genes"}}});
    }
    // The run page is skipped here, so the state the results page reads is written by hand.
    st_.page = kQuizResults;
    st_.bank_id = "b";
    st_.run_title = "Bio";
    st_.run_session.options.bank_ids = {"b"};
    st_.run_session.started_ms = time_now_ms() - 60000;
    for (int i = 0; i < 4; ++i) {
      QuizItem item;
      item.question_id = "q" + std::to_string(i);
      // The options are shown in reverse, while the answers below still hold stored indices.
      item.option_order = {1, 0};
      item.answer = choice(i < 2 ? 0 : 1);
      st_.run_session.items.push_back(item);
    }
    // Comes after the items are in place, since it marks them and collects the mistakes and topics
    // that the page draws.
    quiz_finish(st_.run_result, st_.run_session, app_.store, app_.today);
  }
  void draw() {
    frame([&] { quizui_results_page(app_, st_); }, 880);
  }
  // ImGui names a child window after its parent, a slash, its id and an underscore with a hash,
  // hence the search for "/id_". WasActive takes over the value of Active when the next frame
  // begins, so callers draw two frames before they ask.
  bool child_drawn(const char* id) {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->WasActive && std::string(w->Name).find(std::string("/") + id + "_") != std::string::npos) return true;
    return false;
  }
  ImRect next_;  // where "Next" was drawn
  // Draws the review of item i; gives whether "Next" (its last button) was disabled.
  bool review_next_disabled(size_t i) {
    bool disabled = false;
    st_.review_index = static_cast<int32_t>(i);
    frame([&] {
      quizui_results_page(app_, st_);
      // Must be read inside the frame and straight after the page, while "Next" is still the last
      // item submitted. An item added after that button would make both the flag and next_
      // describe the wrong thing.
      disabled = (GImGui->LastItemData.ItemFlags & ImGuiItemFlags_Disabled) != 0;
      next_ = GImGui->LastItemData.Rect;
    }, 880);
    return disabled;
  }
};

TEST_F(ResultsPageTest, OrdinaryFormDrawsAndTopicCardNeedsTwoTopics) {
  for (int i = 0; i < 2; ++i) draw();
  EXPECT_TRUE(child_drawn("score"));
  EXPECT_TRUE(child_drawn("topics"));
  EXPECT_TRUE(child_drawn("qs"));
  // Leaves "genes" as the only topic.
  st_.run_result.topics.erase("cells");
  // Two frames again, or the topics window would still count as active from the draws before.
  for (int i = 0; i < 2; ++i) draw();
  EXPECT_FALSE(child_drawn("topics"));
  EXPECT_EQ(st_.page, kQuizResults);
  EXPECT_EQ(st_.review_index, -1);
}

TEST_F(ResultsPageTest, ReviewStepsThroughEveryItem) {
  EXPECT_FALSE(review_next_disabled(0));
  // Besides the check, this leaves the review on the last item and next_ at the button's current
  // place, which the click below relies on.
  EXPECT_TRUE(review_next_disabled(3));
  // "Previous" sits left of "Next": clicking it steps back unless on the first item.
  click(ImVec2(next_.Min.x - 30, next_.GetCenter().y), [&] { quizui_results_page(app_, st_); }, 880);
  EXPECT_EQ(st_.review_index, 2);
  EXPECT_FALSE(review_next_disabled(0));
  click(ImVec2(next_.Min.x - 30, next_.GetCenter().y), [&] { quizui_results_page(app_, st_); }, 880);
  // "Previous" does nothing on the first item; the index must not fall to -1, which would close
  // the review.
  EXPECT_EQ(st_.review_index, 0);
  click(next_.GetCenter(), [&] { quizui_results_page(app_, st_); }, 880);
  EXPECT_EQ(st_.review_index, 1);

  // With a single item left, the first is also the last.
  st_.run_session.items.resize(1);
  EXPECT_TRUE(review_next_disabled(0));
  // The review hands back the run page's working answer untouched.
  EXPECT_FALSE(st_.run_checked);
  EXPECT_EQ(st_.run_index, 0u);
}

TEST_F(ResultsPageTest, ReviewKeepsTheRunAnswerAndHandInFormDraws) {
  st_.review_index = 2;
  st_.run_answer = choice(1);
  draw();
  EXPECT_EQ(st_.run_answer.choice, 1);
  EXPECT_EQ(st_.review_index, 2);

  st_.run_server_exam = true;
  // The items are uneven on purpose: the first has no explanation, and the second has neither a
  // mark nor an answer and an id that run_store does not hold. The page has to draw them all the
  // same.
  st_.exam_reply = {{"pct", 66.5}, {"correct", 2}, {"total", 3}, {"late", true},
                    {"items", json::array({{{"q", "x1"}, {"correct", true}, {"answer", "B"}},
                                           {{"q", "zz"}, {"explanation", "E"}}})}};
  put(st_.run_store, "questions", "x1", {{"stem", "Exam stem"}});
  for (int i = 0; i < 2; ++i) draw();
  // A reply with nothing but the percentage must draw too, without counts or items.
  st_.exam_reply = {{"pct", 10}};
  draw();
  EXPECT_EQ(st_.page, kQuizResults);
}

TEST_F(ResultsPageTest, ListenToMyMistakesOpensTheListenForm) {
  rtl_install_hooks();
  // Stops the test here if the list is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(st_.run_result.mistakes.empty());
  const std::string first = st_.run_result.mistakes.front();
  json q = *store_get(app_.store, "questions", first);
  // Only the first mistake's question gets a subject, and the source handed over must carry that
  // one.
  q["subject_id"] = "bio";
  store_put(app_.store, "questions", q);
  // Filled by the handler below, which takes the place of opening the listen form and records what
  // it was given.
  MaterialSource handed;
  int calls = 0;
  app_.handoffs.listen_new_overview = [&](App&, const MaterialSource& m) {
    handed = m;
    ++calls;
  };
  // A window tall enough for the buttons under the question list.
  auto tall = [&] {
    // Set before NewFrame, which reads the display size. The window of 1450 fits inside the 1500,
    // so the buttons are not clipped.
    ImGui::GetIO().DisplaySize = ImVec2(900, 1500);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(880, 1450));
    ImGui::Begin("w", nullptr, kFixed);
    quizui_results_page(app_, st_);
    ImGui::End();
    ImGui::Render();
  };
  click_drawn_text("Listen to my mistakes", tall, 0, false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(handed.type, "mistakes");
  EXPECT_EQ(handed.ids, st_.run_result.mistakes);
  EXPECT_EQ(handed.subject_id, "bio");
  // Success is silent: any toast here would mean the page had something to report instead of
  // opening the form.
  EXPECT_EQ(take_toasts(), std::vector<std::string>{});
}

// Each text the review draws, in order: the colour of its own first vertex
// and of the shape drawn just before it (an option's letter sits on its
// row's circle).
struct DrawnText {
  std::string text;
  // Not owned. The vertices belong to ImGui and are dropped when the window is drawn anew, so
  // own() is only good until the next frame.
  ImDrawList* list = nullptr;
  // The size of the vertex buffer before the text was added, which is the index its first vertex
  // will get.
  int first = 0;
  ImU32 under = 0;
  // Read late because the text's vertices do not exist yet when it is noted. A text that added
  // none at the end of the list gives 0 instead of reading past the buffer.
  ImU32 own() const { return first < list->VtxBuffer.Size ? list->VtxBuffer[first].col : 0; }
};
// At namespace scope because the hook is a plain function and can't capture the fixture. It grows
// with each frame until a test clears it.
std::vector<DrawnText> g_drawn;
// Runs before the text's own vertices are added, so the last vertex in the buffer still belongs to
// the shape beneath. The text is copied by its two ends, since ImGui does not promise a closing
// null.
void note_drawn(ImDrawList* dl, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  const int n = dl->VtxBuffer.Size;
  g_drawn.push_back({std::string(begin, end), dl, n, n > 0 ? dl->VtxBuffer[n - 1].col : 0});
}

// A quiz whose options were shuffled: the review, its feedback, the results
// line and the explanation prompt name the right answer by the letter its
// green row showed.
class ShuffledReview : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    put(app_.store, "banks", "b", {{"name", "Geo"}});
    st_.page = kQuizResults;
    st_.bank_id = "b";
  }
  // Draws the review of the one item after a finished quiz.
  void review(const json& question, std::vector<int32_t> order, const StoredAnswer& answer) {
    json rec = question;
    rec["bank_id"] = "b";
    // The id is the same each time, so every review replaces the question of the one before.
    put(app_.store, "questions", "q", rec);
    st_.run_session = QuizSession{};
    st_.run_session.options.bank_ids = {"b"};
    QuizItem item;
    item.question_id = "q";
    item.option_order = std::move(order);
    item.answer = answer;
    st_.run_session.items.push_back(item);
    quiz_finish(st_.run_result, st_.run_session, app_.store, app_.today);
    st_.review_index = 0;
    for (int i = 0; i < 2; ++i) {
      // Cleared before each of the two frames, so only the second, drawn once the layout has
      // settled, is left to compare.
      g_drawn.clear();
      frame([&] { quizui_results_page(app_, st_); }, 880);
    }
  }
  // The letters drawn on a circle of the colour, in the order drawn.
  static std::string letters_on(ImVec4 colour) {
    std::string out;
    for (const DrawnText& d : g_drawn)
      if (d.text.size() == 1 && d.text[0] >= 'A' && d.text[0] <= 'Z' && d.under == ImGui::GetColorU32(colour))
        out += d.text;
    return out;
  }
  // The text drawn right after the label.
  static std::string after(const char* label) {
    // Stopping one short of the end means a label drawn last counts as not found, and there is no
    // read past the list.
    for (size_t i = 0; i + 1 < g_drawn.size(); ++i)
      if (g_drawn[i].text == label) return g_drawn[i + 1].text;
    // Names the label, so a failed comparison shows at once which text was not drawn.
    return "(no " + std::string(label) + ")";
  }
};

TEST_F(ShuffledReview, RightAnswerReadsUnderTheGreenLetter) {
  struct Case {
    const char* name;
    json question;
    std::vector<int32_t> order;
    StoredAnswer answer;
    const char* green;     // letters on green circles
    const char* right;     // after "Answer:"
    const char* mine;      // after "You answered:"
    const char* results;   // the results page's line
  };
  const json capitals = {{"type", "mcq"}, {"stem", "Capital of France?"},
                         {"options", {"Paris", "London", "Rome", "Berlin"}}, {"answer", 0},
                         {"option_expl", {"Its capital since 987.", "", "", ""}}};
  const json carriers = {{"type", "multi"}, {"stem", "Which carry oxygen?"},
                         {"options", {"Haemoglobin", "Albumin", "Myoglobin", "Insulin"}}, {"answers", {0, 2}}};
  // The orders are chosen so that shown letters and stored indices disagree. Paris is stored first
  // but shown as B; the right answers of "multi" are stored at 0 and 2, which would read A and C,
  // but are shown as D and B.
  const Case cases[] = {
      // Shown: A) Rome, B) Paris, C) Berlin, D) London.
      {"mcq", capitals, {2, 0, 3, 1}, choice(1), "B", "B) Paris", "D) London", "You: London. Answer: Paris"},
      // Shown: A) Insulin, B) Myoglobin, C) Albumin, D) Haemoglobin.
      {"multi", carriers, {3, 2, 1, 0}, given({0, 1}), "BD", "B) Myoglobin; D) Haemoglobin",
       "C) Albumin; D) Haemoglobin", "You: Albumin; Haemoglobin. Answer: Myoglobin; Haemoglobin"},
  };
  for (const Case& c : cases) {
    review(c.question, c.order, c.answer);
    EXPECT_EQ(letters_on(ui_success_color()), c.green) << c.name;
    EXPECT_EQ(after("Answer:"), c.right) << c.name;
    EXPECT_EQ(after("You answered:"), c.mine) << c.name;
    const QuizResultRows rows = quizui_result_rows(app_.store, st_.run_session);
    ASSERT_EQ(rows.mistakes.size(), 1u) << c.name;
    // This line gives the same options as the review but without letters.
    EXPECT_EQ(rows.mistakes[0].line, c.results) << c.name;

    const QuizItem& item = st_.run_session.items[0];
    const std::string prompt =
        aigen_explain_question_prompt(app_.store, quiz_item_question(st_.run_session, app_.store, 0), item, item.answer);
    // The prompt names the student's options by their shown letters only.
    std::string letters;
    // Collects each letter that stands before a bracket at the start or after a space, so "C)
    // Albumin; D) Haemoglobin" gives "C, D". Testing both characters first ends the loop before it
    // reads past the null.
    for (size_t i = 0; c.mine[i] && c.mine[i + 1]; ++i)
      if (c.mine[i + 1] == ')' && (i == 0 || c.mine[i - 1] == ' '))
        letters += (letters.empty() ? "" : ", ") + std::string(1, c.mine[i]);
    EXPECT_NE(prompt.find("\nMy answer: " + letters + "\n"), std::string::npos) << c.name << ": " << prompt;
    for (char letter : std::string(c.green)) {
      // The text drawn after a row's letter is the option itself, so the prompt is compared with
      // what was on screen and not with the stored order.
      const std::string option = after(std::string(1, letter).c_str());
      EXPECT_NE(prompt.find("\n" + std::string(1, letter) + ") " + option + "\n"), std::string::npos)
          << c.name << ": " << letter << ") " << option << " in " << prompt;
    }
  }
  // The score reads as one text, translated whole.
  st_.review_index = -1;
  for (const char* language : {"en", "ar"}) {
    tr_set_language(language);
    g_drawn.clear();
    frame([&] { quizui_results_page(app_, st_); }, 880);
    const char* score = *language == 'e' ? "0 of 1" : "0 \xD9\x85\xD9\x86 1";  // "0 من 1"
    // Matches one whole entry of g_drawn, so a score drawn in pieces, a number and then a word,
    // would fail.
    EXPECT_TRUE(std::any_of(g_drawn.begin(), g_drawn.end(), [&](const DrawnText& d) { return d.text == score; }))
        << language;
  }
  tr_set_language("en");

  // The feedback's option explanations: the right option's letter, in green.
  review(capitals, {2, 0, 3, 1}, choice(1));
  // With its bracket this is the label in the explanations; the letter on a row's circle is drawn
  // without one.
  const auto expl = std::find_if(g_drawn.begin(), g_drawn.end(), [](const DrawnText& d) { return d.text == "B)"; });
  ASSERT_NE(expl, g_drawn.end());
  // Uses the text's own colour, as no circle lies under this label. It works because no frame has
  // been drawn since review().
  EXPECT_EQ(expl->own(), ImGui::GetColorU32(ui_success_color()));
  EXPECT_EQ(std::next(expl)->text, "Its capital since 987.");
}

}  // namespace
