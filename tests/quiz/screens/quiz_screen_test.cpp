// The Quizzes screen: its small texts, the counts cache and badge, the page
// switches and back targets, the bank tree's folding and filter, the bank
// dialogs' actions, the bank page's figures, and both pages drawn headless.
#include "quiz/screens/quiz_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "quiz/banks.h"
#include "quiz/pick.h"
#include "quiz/qstate.h"
#include "quiz/screens/bank_list.h"

#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/quiz_screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(QuizScreenTexts, TimeAndOptionLetter) {
  struct TimeCase {
    int32_t seconds;
    const char* text;
  };
  for (const TimeCase& c : {TimeCase{59, "0:59"}, {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"},
                            {3661, "1:01:01"}, {0, "0:00"}, {-5, "0:00"}, {36000, "10:00:00"}})
    EXPECT_EQ(quizui_time_text(c.seconds), c.text) << c.seconds;
  struct LetterCase {
    int32_t index;
    const char* letter;
  };
  for (const LetterCase& c : {LetterCase{0, "A"}, {1, "B"}, {25, "Z"}, {30, "Z"}, {-1, "A"}})
    EXPECT_EQ(quizui_option_letter(c.index), c.letter) << c.index;
}

TEST(QuizScreenTexts, NamesAndJoin) {
  EXPECT_EQ(quizui_leaf_name("Medicine::Cardiology::ECG"), "ECG");
  EXPECT_EQ(quizui_leaf_name("Medicine"), "Medicine");
  EXPECT_EQ(quizui_name_depth("Medicine::Cardiology::ECG"), 2);
  EXPECT_EQ(quizui_name_depth("Medicine"), 0);
  EXPECT_EQ(quizui_join({"a", "b", "c"}, "; "), "a; b; c");
  EXPECT_EQ(quizui_join({}, "; "), "");
}

TEST(QuizScreenEditor, KindDefaults) {
  Question tf;
  tf.type = "tf";
  tf.answer = 3;
  question_apply_kind_defaults(tf);
  EXPECT_EQ(tf.options, (Strings{"True", "False"}));
  EXPECT_EQ(tf.answer, 1);
  Question emq;
  emq.type = "emq";
  question_apply_kind_defaults(emq);
  EXPECT_EQ(emq.options.size(), 5u);
  EXPECT_EQ(emq.stems.size(), 2u);
  Question order;
  order.type = "order";
  order.items = {"one", "two", "three"};
  question_apply_kind_defaults(order);
  EXPECT_EQ(order.items.size(), 3u);  // enough already
}

class QuizScreenTest : public QuizScreenFixture {
 protected:
  void bank(const std::string& id, const std::string& name, json fields = json::object()) {
    fields["name"] = name;
    put(app_.store, "banks", id, fields);
  }
  void question(const std::string& id, const std::string& bank_id, bool valid = true) {
    json q = {{"bank_id", bank_id}, {"type", "mcq"}, {"stem", valid ? "Q " + id : ""}, {"options", {"a", "b", "c"}},
              {"answer", 0}};
    put(app_.store, "questions", id, q);
  }
  void attempt(const std::string& id, const std::string& bank_id, int64_t at, json fields) {
    fields["bank_id"] = bank_id;
    fields["at"] = at;
    put(app_.store, "attempts", id, fields);
  }
  Strings visible(const std::string& filter) {
    quizui_refresh_counts(app_, st_);
    Strings out;
    for (size_t i : quizui_visible_banks(st_.banks, st_.collapsed_banks, filter))
      out.push_back(json_get_string(*st_.banks[i], "name"));
    return out;
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  void draw() {
    frame([&] { quizui_draw(app_, st_); }, 880);
  }
};

TEST_F(QuizScreenTest, CountsCacheFollowsTheStore) {
  // No bank: the badge is the due count over all questions; only the all-banks entry.
  EXPECT_EQ(quizui_badge_count(app_, st_), 0);
  EXPECT_EQ(st_.counts.banks.size(), 1u);
  bank("b1", "Medicine");
  bank("b2", "Medicine::Cardiology");
  question("q1", "b1");
  question("q2", "b2");
  question("q3", "b2", false);  // no stem: never picked
  put(app_.store, "qstate", "q2", {{"due", app_.today - 1}, {"last_ok", false}, {"seen", 1}});
  quizui_refresh_counts(app_, st_);
  ASSERT_EQ(st_.counts.banks.size(), 3u);
  EXPECT_EQ(st_.counts.banks[""].questions, 3);  // every live question
  EXPECT_EQ(st_.counts.banks[""].best_pct, -1);
  EXPECT_EQ(st_.counts.banks["b1"].questions, 2);  // with its sub-bank, the invalid one left out
  EXPECT_EQ(st_.counts.banks["b2"].questions, 1);
  EXPECT_EQ(st_.counts.banks["b2"].due, 1);
  EXPECT_EQ(st_.counts.banks["b2"].wrong, 1);
  EXPECT_EQ(quizui_badge_count(app_, st_), 1);
  // Unchanged Store and day: nothing rebuilt.
  st_.counts.banks["b1"].questions = 99;
  quizui_refresh_counts(app_, st_);
  EXPECT_EQ(st_.counts.banks["b1"].questions, 99);
  // A new day rebuilds.
  ++app_.today;
  quizui_refresh_counts(app_, st_);
  EXPECT_EQ(st_.counts.banks["b1"].questions, 2);
  EXPECT_EQ(quizui_counts_of(st_, "gone").best_pct, -1);
}

// The counts come from one pick over every bank; each must still equal the
// bank's own pick, through nesting, names differing in case and stray banks.
TEST_F(QuizScreenTest, CountsEqualEachBanksOwnPick) {
  bank("a", "Anatomy");
  bank("al", "anatomy::Limbs");
  bank("alh", "Anatomy::limbs::Hand");
  bank("a2", "Anatomy2");
  bank("x", "X::Y");  // no bank X
  const char* homes[] = {"a", "al", "alh", "a2", "x", "gone"};
  for (int i = 0; i < 30; ++i) {
    const std::string id = "q" + std::to_string(i);
    question(id, homes[i % 6], i % 7 != 0);
    if (i % 3 == 0) put(app_.store, "qstate", id, {{"due", app_.today - 1 + i % 4}, {"last_ok", i % 2 == 0}, {"seen", 1}});
  }
  quizui_refresh_counts(app_, st_);
  for (const char* id : {"a", "al", "alh", "a2", "x"}) {
    QuizOptions practice;
    practice.bank_ids = {id};
    EXPECT_EQ(st_.counts.banks[id].questions, static_cast<int32_t>(quiz_pick_questions(app_.store, practice, app_.today).size()))
        << id;
    EXPECT_EQ(st_.counts.banks[id].due, quiz_due_count(app_.store, {id}, app_.today)) << id;
    EXPECT_EQ(st_.counts.banks[id].wrong, quiz_wrong_count(app_.store, {id})) << id;
  }
  EXPECT_EQ(st_.counts.banks["a"].questions, 12);  // three homes in the tree (not Anatomy2), three invalid questions there
  EXPECT_EQ(st_.counts.banks[""].due, quiz_due_count(app_.store, {}, app_.today));
}

TEST_F(QuizScreenTest, FoldingAndFilter) {
  bank("m", "Medicine");
  bank("mc", "Medicine::Cardiology");
  bank("mce", "Medicine::Cardiology::ECG");
  bank("m2", "Medicine2");
  bank("b", "Biology");
  EXPECT_EQ(visible(""), (Strings{"Biology", "Medicine", "Medicine::Cardiology", "Medicine::Cardiology::ECG",
                                  "Medicine2"}));
  st_.collapsed_banks = {"m"};
  EXPECT_EQ(visible(""), (Strings{"Biology", "Medicine", "Medicine2"}));
  EXPECT_EQ(visible("cardio"), Strings{});  // hidden by the folded parent
  st_.collapsed_banks.clear();
  EXPECT_EQ(visible("CARDIO"), (Strings{"Medicine::Cardiology", "Medicine::Cardiology::ECG"}));
  st_.collapsed_banks = {"mc"};
  EXPECT_EQ(visible(""), (Strings{"Biology", "Medicine", "Medicine::Cardiology", "Medicine2"}));
  quizui_refresh_counts(app_, st_);
  EXPECT_TRUE(quizui_bank_has_children(st_.banks, 1));   // Medicine
  EXPECT_FALSE(quizui_bank_has_children(st_.banks, 3));  // ECG
  EXPECT_FALSE(quizui_bank_has_children(st_.banks, 4));  // Medicine2, the last
}

TEST_F(QuizScreenTest, BankDialogs) {
  bank("top", "Top");
  // Create inside a parent, a typed path with blanks around it.
  st_.new_quiz_open = true;
  st_.new_quiz_parent = "Top";
  st_.new_quiz_name = "  A::B ";
  ASSERT_TRUE(quizui_create_bank(app_, st_));
  EXPECT_FALSE(st_.new_quiz_open);
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_EQ(quizui_bank_name(app_, st_.bank_id), "Top::A::B");
  EXPECT_EQ(visible(""), (Strings{"Top", "Top::A", "Top::A::B"}));
  // Blanks only: nothing made, the dialog stays.
  st_.new_quiz_open = true;
  st_.new_quiz_name = "   ";
  EXPECT_FALSE(quizui_create_bank(app_, st_));
  EXPECT_TRUE(st_.new_quiz_open);

  // Rename: blanks keep the dialog; a refused name says so; a good one moves.
  const std::string ab = st_.bank_id;
  st_.rename_open = true;
  st_.rename_bank_id = "top";
  st_.rename_name = "  ";
  EXPECT_FALSE(quizui_rename_bank(app_, st_));
  EXPECT_TRUE(st_.rename_open);
  st_.rename_name = "Top::A";  // inside itself
  EXPECT_TRUE(quizui_rename_bank(app_, st_));
  EXPECT_FALSE(st_.rename_open);
  EXPECT_EQ(toasts(), Strings{"error: Can't use that name."});
  st_.rename_bank_id = "top";
  st_.rename_name = " Medicine ";
  EXPECT_TRUE(quizui_rename_bank(app_, st_));
  EXPECT_EQ(quizui_bank_name(app_, ab), "Medicine::A::B");

  // Delete the shown bank's parent tree: the bank list.
  question("q1", ab);
  st_.delete_bank_id = "top";
  quizui_delete_bank(app_, st_);
  EXPECT_EQ(st_.page, kQuizBankPage);  // the shown bank was a sub-bank: the page falls back itself
  EXPECT_EQ(store_get(app_.store, "questions", "q1"), nullptr);
  draw();
  EXPECT_EQ(st_.page, kQuizBankList);
  st_.bank_id = "gone";
  st_.delete_bank_id = "gone";
  quizui_delete_bank(app_, st_);
  EXPECT_EQ(st_.page, kQuizBankList);
  EXPECT_EQ(toasts().back(), "Quiz deleted");
  EXPECT_EQ(quizui_bank_name(app_, ""), "All quizzes");
}

TEST_F(QuizScreenTest, PageSwitches) {
  bank("b", "Bank");
  quizui_open_bank(st_, "b");
  EXPECT_EQ(st_.page, kQuizBankPage);
  quizui_open_bank(st_, "");
  EXPECT_EQ(st_.page, kQuizBankList);

  st_.import_error = "old";
  st_.import_done = true;
  quizui_open_bank(st_, "b");
  quizui_open_import(st_, "b", kQuizBankPage);
  EXPECT_EQ(st_.page, kQuizImport);
  EXPECT_EQ(st_.import_error, "");
  EXPECT_FALSE(st_.import_done);

  quizui_open_make_questions(st_, "b", kQuizBankList);
  // Another screen sends a note while the page is shown: the back target stays.
  quizui_make_questions_from(app_, st_, "", "text", "title");
  EXPECT_EQ(st_.page, kQuizMakeQuestions);
  EXPECT_EQ(st_.make_return_page, kQuizBankList);
  EXPECT_EQ(st_.make_source_title, "title");
  EXPECT_EQ(st_.make_bank_id, "");

  // A new question of the bank; an unknown id is a new question too.
  quizui_open_editor(app_, st_, "", "b", kQuizBankPage);
  EXPECT_EQ(st_.page, kQuizEditor);
  EXPECT_EQ(st_.editor_question.bank_id, "b");
  EXPECT_EQ(st_.editor_question.options.size(), 4u);
  EXPECT_EQ(st_.editor_value_text, "");
  put(app_.store, "questions", "q", {{"bank_id", "b"}, {"type", "numeric"}, {"value", 2.5}, {"tolerance_pct", 5},
                                     {"tags", {"x", "y"}}});
  quizui_open_editor(app_, st_, "q", "", kQuizBankList);
  EXPECT_EQ(st_.editor_value_text, "2.5");
  EXPECT_EQ(st_.editor_tolerance_text, "5%");
  EXPECT_EQ(st_.editor_tags_text, "x y");
  EXPECT_EQ(st_.editor_return_page, kQuizBankList);

  // Back from a page not built yet goes to the page it was opened from.
  quizui_open_bank(st_, "b");
  quizui_open_import(st_, "b", kQuizBankPage);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  draw();
  EXPECT_EQ(st_.page, kQuizBankPage);

  st_.page = 42;
  draw();
  EXPECT_EQ(st_.page, kQuizBankList);
}

TEST_F(QuizScreenTest, BankPageFigures) {
  ExamSettings s;
  s.exam_questions = 30;
  EXPECT_EQ(quizui_exam_size(s, 12), 12);
  EXPECT_EQ(quizui_exam_size(s, 40), 30);
  s.exam_questions = 0;
  EXPECT_EQ(quizui_exam_size(s, 40), 40);
  EXPECT_STREQ(quizui_marking_words(s), "normal marking");
  s.marking.negative = 0.25;
  EXPECT_STREQ(quizui_marking_words(s), "negative marking");
  s.marking.cbm = true;
  EXPECT_STREQ(quizui_marking_words(s), "certainty-based marking");

  struct PctCase {
    json attempt;
    int32_t pct;
  };
  for (const PctCase& c : {PctCase{{{"pct", 79.5}}, 80}, {{{"pct", 79.4}, {"score", 10}, {"total", 10}}, 79},
                           {{{"score", 2}, {"total", 3}}, 67}, {{{"score", 1}, {"total", 0}}, 100}, {json::object(), 0}})
    EXPECT_EQ(quizui_attempt_pct(c.attempt), c.pct) << c.attempt.dump();

  bank("b", "Bank");
  bank("bs", "Bank::Sub");
  for (int i = 1; i <= 6; ++i) attempt("a" + std::to_string(i), "b", 1000 * i, {{"pct", 10 * i}});
  attempt("sub", "bs", 99999, {{"pct", 100}});
  Strings ids;
  for (const json* a : quizui_recent_attempts(app_.store, "b", 5)) ids.push_back(json_get_string(*a, "id"));
  EXPECT_EQ(ids, (Strings{"a6", "a5", "a4", "a3", "a2"}));
}

TEST_F(QuizScreenTest, BankPickerPreview) {
  bank("m", "Medicine");
  bank("mi", "Medicine::Intro");
  bank("pi", "Physics::Intro");
  struct Case {
    std::string selected;
    bool allow_none;
    const char* preview;
  };
  for (const Case& c : {Case{"mi", false, "Medicine::Intro"}, {"pi", true, "Physics::Intro"}, {"", true, "Every quiz"},
                        {"gone", true, "Every quiz"}, {"gone", false, "Choose a quiz"}}) {
    std::string selected = c.selected;
    std::string preview;
    frame([&] { preview = quizui_bank_picker(app_, "##b", selected, c.allow_none, "Every quiz"); });
    EXPECT_EQ(preview, c.preview) << c.selected;
    EXPECT_EQ(selected, c.selected);  // only a choice changes it
  }
}

TEST_F(QuizScreenTest, BothPagesDraw) {
  draw();  // no bank: the empty state
  for (int i = 0; i < 7; ++i) bank("b" + std::to_string(i), "Bank " + std::to_string(i));
  bank("b0s", "Bank 0::Sub");
  question("q", "b0s");
  attempt("a", "b0", 5, {{"pct", 50}, {"day", 20000}, {"mode", "practice"}});
  draw();
  EXPECT_EQ(st_.page, kQuizBankList);
  ui_set_narrow(true);
  draw();
  ui_set_narrow(false);
  quizui_open_bank(st_, "b0");
  draw();
  EXPECT_EQ(st_.page, kQuizBankPage);
  ui_set_narrow(true);
  draw();
  ui_set_narrow(false);
  // The bank deleted while its page shows: the list from the next frame.
  quiz_bank_delete(app_.store, "b0");
  draw();
  EXPECT_EQ(st_.page, kQuizBankList);
}

}  // namespace

// Escape that closes a popup leaves the page where it is; the next Escape
// goes back.
TEST_F(QuizScreenTest, EscapeClosingAPopupKeepsThePage) {
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // as the program runs
  bool open_popup = true;
  bool popup_shown = false;
  int backs = 0;
  auto body = [&] {
    if (quizui_back_button("Back")) ++backs;
    if (open_popup) {
      ImGui::OpenPopup("p");
      open_popup = false;
    }
    popup_shown = ImGui::BeginPopup("p");
    if (popup_shown) {
      ImGui::TextUnformatted("popup");
      ImGui::EndPopup();
    }
  };
  auto escape = [&] {
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    frame(body);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    frame(body);
  };
  frame(body);
  frame(body);
  ASSERT_TRUE(popup_shown);
  escape();
  EXPECT_FALSE(popup_shown);
  EXPECT_EQ(backs, 0);
  escape();
  EXPECT_EQ(backs, 1);
}
