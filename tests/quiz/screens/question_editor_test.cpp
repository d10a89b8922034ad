// The question editor: the candidate read from its typed texts with empty
// rows dropped, the option removal that keeps the marks on their options,
// adding a series of questions (with a new case), saving, deleting and a
// question deleted elsewhere, Ctrl+Enter, the option rows' limits and the
// page's Arabic texts, drawn headless.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "quiz/screens/question_editor.h"
#include "ui/icons.h"
#include "ui/rtl_hooks.h"

#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int32_t>;

class QuestionEditor : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    ImGui::GetIO().DisplaySize = ImVec2(900, 2400);
    put(app_.store, "banks", "b", {{"name", "Cardiology"}});
    put(app_.store, "banks", "c", {{"name", "Neurology"}});
  }
  Question& q() { return st_.editor_question; }
  // A new question of the kind in bank "b".
  void open_new(const char* kind = "mcq") {
    quizui_open_editor(app_, st_, "", "b", kQuizBankPage);
    q().type = kind;
    question_apply_kind_defaults(q());
  }
  // A frame of the page in a window tall enough for every row.
  void draw() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(880, 2400));
    ImGui::Begin("w", nullptr, kFixed);
    quizui_draw(app_, st_);
    ImGui::End();
    ImGui::Render();
  }
  // Whether a text that is exactly `text` (besides an icon) is on show.
  bool shown(const std::string& text) {
    ImVec2 at;
    draw();  // a card takes its new height in the next frame
    rtl_find_text("=" + text);
    draw();
    return rtl_found_text(&at);
  }
  // Whether a text that holds `text` is on show.
  bool shown_part(const std::string& text) {
    ImVec2 at;
    draw();
    rtl_find_text(text);
    draw();
    return rtl_found_text(&at);
  }
  // Clicks the last text on show that is exactly `text` (that holds it
  // when not `exact`).
  void press(const std::string& text, bool exact = true) {
    ImVec2 at;
    draw();
    rtl_find_text(exact ? "=" + text : text);
    draw();
    ASSERT_TRUE(rtl_found_text(&at)) << text;
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    draw();
    io.AddMouseButtonEvent(0, true);
    draw();
    io.AddMouseButtonEvent(0, false);
    draw();
  }
  void ctrl_enter() {
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_Enter, true);
    draw();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    draw();
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app_.toasts.items.clear();
    return out;
  }
  std::vector<json*> live(const char* collection) { return store_list(app_.store, collection); }
};

// The typed texts of the numeric, short, fill and tag fields as saved.
TEST_F(QuestionEditor, TypedTextsAreRead) {
  open_new("numeric");
  q().stem = "Normal potassium, upper limit?";
  q().value = 7;
  struct Tolerance {
    const char* typed;
    double tolerance, pct;
  };
  for (const Tolerance& c : {Tolerance{"5%", 0, 5}, {" 2.5 % ", 0, 2.5}, {"-0.2", 0.2, 0}, {"abc", 0, 0},
                             {"", 0, 0}, {"0.1 mmol", 0.1, 0}}) {
    st_.editor_tolerance_text = c.typed;
    const Question cand = quizui_editor_candidate(st_);
    EXPECT_EQ(cand.tolerance, c.tolerance) << c.typed;
    EXPECT_EQ(cand.tolerance_pct, c.pct) << c.typed;
  }
  st_.editor_value_text = "x";  // not a number: the value it had
  EXPECT_EQ(quizui_editor_candidate(st_).value, 7);
  st_.editor_value_text = " 5,2 ";
  EXPECT_EQ(quizui_editor_candidate(st_).value, 5.2);
  EXPECT_EQ(quizui_editor_message(quizui_editor_candidate(st_)), "");

  q().type = "short";
  st_.editor_keywords_text = "a; b|c ;; d";
  st_.editor_tags_text = "cardio::valves, exam;  hard";
  Question cand = quizui_editor_candidate(st_);
  EXPECT_EQ(cand.keywords, (Strings{"a", "b|c", "d"}));
  EXPECT_EQ(cand.tags, (Strings{"cardio::valves", "exam", "hard"}));

  q().type = "fill";
  q().stem = "The ___ valve has two cusps; the ____ valve three.";
  st_.editor_blank_texts = {"mitral | bicuspid ", " | "};
  cand = quizui_editor_candidate(st_);
  EXPECT_EQ(cand.blanks, (std::vector<Strings>{{"mitral", "bicuspid"}, {}}));
  EXPECT_EQ(quizui_editor_message(cand), "A blank has no accepted answer.");
  // No blank yet: one is added at the end, with the first text's answers.
  q().stem = "Capital of France";
  st_.editor_blank_texts = {"Paris"};
  cand = quizui_editor_candidate(st_);
  EXPECT_EQ(cand.stem, "Capital of France ___");
  EXPECT_EQ(cand.blanks, (std::vector<Strings>{{"Paris"}}));
  EXPECT_EQ(q().stem, "Capital of France");  // the working copy stays as typed
  q().stem = "  ";
  EXPECT_EQ(quizui_editor_candidate(st_).stem, "  ");
}

// Empty options are dropped and every index follows its option; empty
// stems, items and half pairs are dropped.
TEST_F(QuestionEditor, EmptyRowsAreDroppedAndIndicesFollow) {
  open_new("mcq");
  q().stem = "Which?";
  q().options = {"a", " ", " c ", "d"};
  q().option_expl = {"why a", "why blank", "why c"};
  struct Case {
    int32_t answer;
    int32_t saved;
    const char* message;
  };
  for (const Case& c : {Case{2, 1, ""}, {0, 0, ""}, {1, -1, "The answer isn't one of the options."},
                        {9, -1, "The answer isn't one of the options."}}) {
    q().answer = c.answer;
    const Question cand = quizui_editor_candidate(st_);
    EXPECT_EQ(cand.options, (Strings{"a", "c", "d"}));
    EXPECT_EQ(cand.answer, c.saved) << c.answer;
    EXPECT_EQ(quizui_editor_message(cand), c.message) << c.answer;
  }
  EXPECT_EQ(quizui_editor_candidate(st_).option_expl, Strings{});  // not ticked
  st_.editor_explain_options = true;
  EXPECT_EQ(quizui_editor_candidate(st_).option_expl, (Strings{"why a", "why c"}));

  q().type = "multi";
  q().answers = {0, 1, 3, 7};
  EXPECT_EQ(quizui_editor_candidate(st_).answers, (Ints{0, 2}));

  // Explanations typed before the kind changed to "emq" are not saved.
  q().type = "emq";
  q().stems = {{"first", 2}, {" ", 0}, {"third", 1}, {"fourth", -3}};
  Question cand = quizui_editor_candidate(st_);
  EXPECT_EQ(cand.option_expl, Strings{});
  ASSERT_EQ(cand.stems.size(), 3u);
  EXPECT_EQ(cand.stems[0].answer, 1);
  EXPECT_EQ(cand.stems[1].answer, -1);
  EXPECT_EQ(cand.stems[2].answer, -1);
  EXPECT_EQ(quizui_editor_message(cand), "A stem has no text or no valid answer.");

  q().type = "order";
  q().items = {" x ", "", "  ", "y"};
  EXPECT_EQ(quizui_editor_candidate(st_).items, (Strings{" x ", "y"}));
  q().type = "match";
  q().pairs = {{"a", "1"}, {"b", " "}, {"", "3"}, {"d", "4"}};
  cand = quizui_editor_candidate(st_);
  EXPECT_EQ(cand.pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"d", "4"}}));

  // The message: the stem first, and no quiz above everything.
  q().stem = " \n";
  EXPECT_EQ(quizui_editor_message(quizui_editor_candidate(st_)), "Write the question first.");
  q().bank_id.clear();
  EXPECT_EQ(quizui_editor_message(quizui_editor_candidate(st_)), "Choose a quiz (or make one on the Quizzes page).");
}

TEST_F(QuestionEditor, RemovingAnOptionKeepsTheMarksOnTheirOptions) {
  struct Case {
    size_t removed;
    int32_t answer;
    Ints answers;
    Ints stem_answers;
  };
  // A, B, C; "mcq" B right, "multi" A and C ticked, stems on B, C and A.
  for (const Case& c : {Case{1, 0, {0, 1}, {0, 1, 0}}, {0, 0, {1}, {0, 1, 0}}, {2, 1, {0}, {1, 1, 0}}}) {
    Question x;
    x.options = {"A", "B", "C"};
    x.option_expl = {"a", "b"};
    x.answer = 1;
    x.answers = {0, 2};
    x.stems = {{"s1", 1}, {"s2", 2}, {"s3", 0}};
    quizui_editor_remove_option(x, c.removed);
    EXPECT_EQ(x.options.size(), 2u);
    EXPECT_EQ(x.option_expl.size(), c.removed < 2 ? 1u : 2u) << c.removed;
    EXPECT_EQ(x.answer, c.answer) << c.removed;
    EXPECT_EQ(x.answers, c.answers) << c.removed;
    EXPECT_EQ((Ints{x.stems[0].answer, x.stems[1].answer, x.stems[2].answer}), c.stem_answers) << c.removed;
  }
}

// Adding keeps the kind, quiz, case and tags for the next question; a new
// case is written by the save and the next question is attached to it.
TEST_F(QuestionEditor, AddingLeavesAFreshQuestionOfTheSameKindCaseAndTags) {
  open_new("tf");
  draw();
  EXPECT_TRUE(shown("Done"));
  EXPECT_TRUE(shown("Add"));
  EXPECT_FALSE(shown("Back"));
  EXPECT_FALSE(shown("Delete question"));
  // Nothing typed: the message, and Add does nothing.
  EXPECT_TRUE(shown("Write the question first."));
  press("Add");
  EXPECT_EQ(live("questions").size(), 0u);

  q().stem = "A new case with no text makes none.";
  st_.editor_case_mode = 1;
  st_.editor_tags_text = "cardio exam";
  press("Add");
  ASSERT_EQ(live("questions").size(), 1u);
  EXPECT_EQ(live("cases").size(), 0u);
  EXPECT_EQ(toasts(), Strings{"Question added"});
  EXPECT_EQ(st_.page, kQuizEditor);
  EXPECT_EQ(st_.editor_case_mode, 0);

  q().stem = "The murmur is systolic.";
  q().answer = 1;
  st_.editor_case_mode = 1;
  st_.editor_case_text = "  A 60-year-old man\nwith a murmur.  ";
  press("Add");
  const std::vector<json*> cases = live("cases");
  ASSERT_EQ(cases.size(), 1u);
  const std::string case_id = json_get_string(*cases[0], "id");
  EXPECT_EQ(json_get_string(*cases[0], "bank_id"), "b");
  EXPECT_EQ(json_get_string(*cases[0], "text"), "A 60-year-old man\nwith a murmur.");
  EXPECT_EQ(json_get_string(*cases[0], "title"), "A 60-year-old man with a murmur.");
  ASSERT_EQ(live("questions").size(), 2u);
  const json* saved = nullptr;
  for (const json* r : live("questions"))
    if (json_get_string(*r, "stem") == "The murmur is systolic.") saved = r;
  ASSERT_NE(saved, nullptr);
  const Question back = question_from_json(*saved);
  EXPECT_EQ(back.case_id, case_id);
  EXPECT_EQ(back.answer, 1);
  EXPECT_EQ(back.tags, (Strings{"cardio", "exam"}));
  EXPECT_EQ(back.bank_id, "b");

  // The fresh question: same kind, quiz, case (now an existing one) and tags.
  EXPECT_EQ(q().id, "");
  EXPECT_EQ(q().type, "tf");
  EXPECT_EQ(q().stem, "");
  EXPECT_EQ(q().answer, 0);
  EXPECT_EQ(q().options, (Strings{"True", "False"}));
  EXPECT_EQ(q().bank_id, "b");
  EXPECT_EQ(q().case_id, case_id);
  EXPECT_EQ(st_.editor_case_mode, 2);
  EXPECT_EQ(st_.editor_tags_text, "cardio exam");
  EXPECT_EQ(st_.editor_case_text, "");
  // The Case combo shows the case's text (cut with "…" before its chevron);
  // in another quiz only "Case".
  EXPECT_TRUE(shown_part("A 60-year-old man"));
  q().bank_id = "c";
  EXPECT_FALSE(shown_part("A 60-year-old man"));
  EXPECT_TRUE(shown("Case"));
  EXPECT_EQ(q().case_id, case_id);

  // Done goes back without saving.
  q().stem = "Dropped";
  press("Done");
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_EQ(live("questions").size(), 2u);
}

// An existing question: Back and Save, saving returns; the delete asks
// first, removes the schedule too and keeps the case; Ctrl+Enter saves, but
// not while the confirmation is open.
TEST_F(QuestionEditor, ExistingQuestionSavesAndDeletes) {
  put(app_.store, "cases", "k1", {{"bank_id", "b"}, {"text", "Shared case"}});
  put(app_.store, "questions", "q1",
      {{"bank_id", "b"}, {"type", "multi"}, {"stem", "Which?"}, {"options", {"a", "b", "c"}}, {"answers", {0, 2}},
       {"case_id", "k1"}, {"option_expl", {"x", "y", "z"}}, {"bloom", "apply"}});
  put(app_.store, "qstate", "q1", {{"due", 5}});
  quizui_open_editor(app_, st_, "q1", "", kQuizBrowser);
  EXPECT_TRUE(st_.editor_explain_options);
  EXPECT_EQ(st_.editor_case_mode, 2);
  draw();
  EXPECT_TRUE(shown("Back"));
  EXPECT_TRUE(shown("Save"));
  EXPECT_FALSE(shown("Done"));
  EXPECT_TRUE(shown("Shared case"));

  q().stem = "Which ones?";
  ctrl_enter();
  EXPECT_EQ(toasts(), Strings{"Saved"});
  EXPECT_EQ(st_.page, kQuizBrowser);
  const json* saved = store_get(app_.store, "questions", "q1");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(json_get_string(*saved, "stem"), "Which ones?");
  EXPECT_EQ(json_get_string(*saved, "bloom"), "apply");
  EXPECT_EQ(question_from_json(*saved).option_expl, (Strings{"x", "y", "z"}));

  quizui_open_editor(app_, st_, "q1", "", kQuizBrowser);
  q().stem = "Not saved";
  press("Delete question");
  const ImGuiWindow* popup = ImGui::FindWindowByName("del_q");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Active);
  ctrl_enter();
  EXPECT_EQ(json_get_string(*store_get(app_.store, "questions", "q1"), "stem"), "Which ones?");
  EXPECT_EQ(st_.page, kQuizEditor);
  press("Delete");
  EXPECT_EQ(store_get(app_.store, "questions", "q1"), nullptr);
  EXPECT_EQ(store_get(app_.store, "qstate", "q1"), nullptr);
  EXPECT_NE(store_get(app_.store, "cases", "k1"), nullptr);
  EXPECT_EQ(st_.page, kQuizBrowser);
  EXPECT_EQ(toasts(), Strings{});
}

// Deleted from elsewhere while open: a notice and back.
TEST_F(QuestionEditor, AQuestionDeletedElsewhereLeavesThePage) {
  put(app_.store, "questions", "q1", {{"bank_id", "b"}, {"type", "short"}, {"stem", "Why?"}, {"model", "So"}});
  quizui_open_editor(app_, st_, "q1", "", 10);
  draw();
  EXPECT_EQ(st_.page, kQuizEditor);
  store_remove(app_.store, "questions", "q1");
  draw();
  EXPECT_EQ(st_.page, 10);
  EXPECT_EQ(toasts(), Strings{"That question was deleted."});
}

// Remove is refused with two options left; "Add an option" stops at 26.
TEST_F(QuestionEditor, OptionRowLimits) {
  open_new("mcq");
  q().options = {"a", "b", "c"};
  q().answer = 2;
  const std::string remove = icon(Icon::close);
  press(remove, false);  // the last row's
  EXPECT_EQ(q().options, (Strings{"a", "b"}));
  EXPECT_EQ(q().answer, 1);
  press(remove, false);
  EXPECT_EQ(q().options, (Strings{"a", "b"}));
  press("Add an option");
  EXPECT_EQ(q().options, (Strings{"a", "b", ""}));
  q().options.resize(25);
  EXPECT_TRUE(shown("Add an option"));
  q().options.resize(26);
  EXPECT_FALSE(shown("Add an option"));
  EXPECT_TRUE(shown("Explain each option"));
}

// Every text of the page has its Arabic entry: each kind with its rows, a
// new case, a report, the tips, the message and the delete confirmation.
TEST_F(QuestionEditor, EveryTextHasAnArabicEntry) {
  put(app_.store, "cases", "k1", {{"bank_id", "b"}, {"text", "Shared case"}});
  put(app_.store, "questions", "q1",
      {{"bank_id", "b"}, {"type", "mcq"}, {"stem", "Which one, always?"}, {"options", {"a", "a", "All of the above"}},
       {"report", "Two right options"}});
  tr_set_language("ar");
  tr_watch_misses(true);
  // Each kind's rows, then with a stem: its own message or tips.
  for (const std::string& kind : question_kind_ids()) {
    open_new(kind.c_str());
    st_.editor_case_mode = 1;
    st_.editor_explain_options = true;
    draw();
    draw();
    q().stem = "Why?";
    draw();
  }
  open_new("mcq");
  q().stem = "Why?";
  q().options.assign(11, "x");
  draw();
  q().options = {"x", "y"};
  q().answer = 5;
  draw();
  q().type = "multi";
  draw();
  q().type = "emq";
  q().options = {"x", "y", "z"};
  q().stems.clear();
  draw();
  quizui_open_editor(app_, st_, "q1", "", kQuizBankPage);
  draw();
  press("Delete question");
  draw();
  open_new("mcq");
  q().stem = "Not?";
  q().options = {"a", "b"};
  draw();
  q().bank_id.clear();
  draw();
  Strings misses;
  for (const std::string& m : tr_take_misses())
    if (!std::regex_match(m, std::regex("Cardiology|Neurology|Shared case|Two right options|Debug|[A-Z?]"))) misses.push_back(m);
  EXPECT_EQ(misses, Strings{});
}

// A heavy student's bank: 2,000 questions and 2,000 cases cost a frame no
// scan while the Case list is closed.
TEST_F(QuestionEditor, FrameIsCheapWithAHeavyBank) {
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    put(app_.store, "cases", "k" + n, {{"bank_id", "b"}, {"text", "Case " + n}});
    put(app_.store, "questions", "q" + n,
        {{"bank_id", "b"}, {"type", "mcq"}, {"stem", "Q" + n}, {"options", {"a", "b"}}, {"case_id", "k" + n}});
  }
  quizui_open_editor(app_, st_, "q1999", "", kQuizBankPage);
  draw();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) draw();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10;
  EXPECT_LT(ms, 4.0 * kTimeScale);
}

}  // namespace
