// The answer widgets: instruction lines, letters by shown position, blank
// answers, when an answer counts as given, the keys, unticking, the
// ordering's own "my answer" button, revealed colours, answers reshaped to
// the question, and an Arabic entry for every label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quiz/screens/quiz_run.h"
#include "ui/rtl_hooks.h"

#include "support/rtl_hooks_reset.h"
#include "support/ui_fixture.h"

namespace {

using Ints = std::vector<int32_t>;
using Strings = std::vector<std::string>;

// Sets no right answer, which leaves the default, option 0. The test of revealed options relies on
// that.
Question mcq(int options) {
  Question q;
  q.type = "mcq";
  q.stem = "Pick one";
  for (int i = 0; i < options; ++i) q.options.push_back("Option " + std::to_string(i));
  return q;
}

// The list holds option indexes by shown position: {2, 0, 1} shows option 2 first, then 0, then 1.
QuizItem shown_in(Ints option_order) {
  QuizItem item;
  item.option_order = std::move(option_order);
  return item;
}

// A single-best-answer question needs no instruction, and a kind that isn't known gets an empty
// line as well.
TEST(AnswerWidgetTexts, InstructionLines) {
  const std::pair<const char*, const char*> rows[] = {
      {"tf", "True or false?"},
      {"tfr", "True or false - and why?"},
      {"fill", "Fill in the blanks"},
      {"multi", "Select all that apply"},
      {"match", "Match each item on the left to one on the right"},
      {"order", "Put these in the right order"},
      {"short", "Write a short answer"},
      {"numeric", "Give a number"},
      {"emq", "For each one, choose the best option"},
      {"mcq", ""},
      {"essay", ""},
  };
  for (const auto& [kind, line] : rows) EXPECT_EQ(question_kind_instruction(kind), line) << kind;
}

TEST(AnswerWidgetTexts, OptionLetterAtShownPosition) {
  const QuizItem item = shown_in({2, 0, 1});
  // The letter comes from the place in option_order, not from the option's own index: option 1
  // sits at position 2, so it is "C". An option that isn't in the order, or -1 for no choice,
  // gives "?".
  const std::pair<int32_t, const char*> rows[] = {{2, "A"}, {0, "B"}, {1, "C"}, {3, "?"}, {-1, "?"}};
  for (const auto& [option, letter] : rows) EXPECT_EQ(quizui_option_letter_at(item, option), letter) << option;
}

TEST(AnswerWidgetTexts, BlankAnswerByKind) {
  QuizItem item;
  item.item_order = {2, 0, 1};
  // One question carries the parts of several kinds at once, so only its type can decide the shape
  // of the blank answer. The parts differ in number where they can: three blanks, two pairs and
  // three stems.
  Question q;
  q.blanks = {{"a"}, {"b"}, {"c"}};
  q.pairs = {{"l1", "r1"}, {"l2", "r2"}};
  q.stems = {{"s1", 0}, {"s2", 1}, {"s3", 0}};
  q.items = {"x", "y", "z"};
  struct Row {
    const char* kind;
    size_t texts;
    Ints choices;
    Ints matches;
  };
  // In the lists -1 stands for "nothing chosen yet", one entry per stem or pair. An ordering has
  // no empty state: its choices start as the shown item_order, {2, 0, 1}, and only the answered
  // flag tells that the student hasn't confirmed it.
  const Row rows[] = {
      {"fill", 3, {}, {}},          {"numeric", 1, {}, {}},       {"short", 1, {}, {}},
      {"tfr", 1, {}, {}},           {"match", 0, {}, {-1, -1}},   {"emq", 0, {-1, -1, -1}, {}},
      {"order", 0, {2, 0, 1}, {}},  {"mcq", 0, {}, {}},           {"multi", 0, {}, {}},
      {"tf", 0, {}, {}},
  };
  for (const Row& r : rows) {
    q.type = r.kind;
    const StoredAnswer a = quizui_blank_answer(q, item);
    EXPECT_FALSE(a.answered) << r.kind;
    EXPECT_EQ(a.choice, -1) << r.kind;
    EXPECT_EQ(a.self, -1) << r.kind;
    EXPECT_EQ(a.conf, 0) << r.kind;
    // The parentheses make this a count: Strings(3) is three empty texts.
    EXPECT_EQ(a.texts, Strings(r.texts)) << r.kind;
    EXPECT_EQ(a.choices, r.choices) << r.kind;
    EXPECT_EQ(a.matches, r.matches) << r.kind;
  }
}

TEST(AnswerWidgetTexts, AnswerGivenByKind) {
  struct Row {
    const char* kind;
    StoredAnswer answer;
    bool given;
  };
  // Starts from a default answer and changes only what the row is about. The parameter is auto
  // because each lambda passed in has its own type.
  const auto with = [](auto set) {
    StoredAnswer a;
    set(a);
    return a;
  };
  // Index 0 is a real choice, so "nothing chosen" has to be told by -1. For "emq", "match" and
  // "fill" one filled entry is enough, and a text of nothing but spaces, tabs or line breaks
  // counts as empty.
  const Row rows[] = {
      {"mcq", with([](StoredAnswer& a) { a.choice = 0; }), true},
      {"tf", with([](StoredAnswer& a) { a.choice = 1; }), true},
      {"tfr", with([](StoredAnswer& a) { a.texts = {"because"}; }), false},  // the reason alone isn't an answer
      {"multi", with([](StoredAnswer& a) { a.choices = {2}; }), true},
      {"multi", StoredAnswer{}, false},
      {"emq", with([](StoredAnswer& a) { a.choices = {-1, 3}; }), true},
      {"emq", with([](StoredAnswer& a) { a.choices = {-1, -1}; }), false},
      {"match", with([](StoredAnswer& a) { a.matches = {-1, 0}; }), true},
      {"match", with([](StoredAnswer& a) { a.matches = {-1, -1}; }), false},
      {"order", with([](StoredAnswer& a) { a.choices = {1, 0}; }), false},  // moved or confirmed only
      {"order", with([](StoredAnswer& a) { a.answered = true; }), true},
      {"fill", with([](StoredAnswer& a) { a.texts = {" \t", "x"}; }), true},
      {"short", with([](StoredAnswer& a) { a.texts = {"  \n "}; }), false},
      {"numeric", with([](StoredAnswer& a) { a.texts = {"4.5"}; }), true},
  };
  for (const Row& r : rows) {
    Question q;
    q.type = r.kind;
    EXPECT_EQ(quizui_answer_given(q, r.answer), r.given) << r.kind << " " << answer_to_json(r.answer).dump();
  }
}

// Draws the answer area frame by frame against st_.run_answer, the working answer that
// quizui_answer_widgets both shows and changes. Tests set that answer, send keys or clicks, and
// read it back. enter_ holds what the widgets returned in the latest draw(); the lambdas given to
// click() don't update it.
class AnswerWidgets : public Gui {
 protected:
  QuizScreenState st_;
  ImVec2 last_min_, last_max_;
  bool enter_ = false;

  // Undoes what the Arabic test switches on, before the base class tears down. It runs after each
  // test, also those that never installed the hooks.
  void TearDown() override {
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
  // One frame of the answer area; the last item's rectangle is kept.
  void draw(const Question& q, const QuizItem& item, bool locked = false) {
    frame([&] {
      enter_ = quizui_answer_widgets(st_, q, item, locked);
      // ImGui keeps the rectangle of the latest item only, so it is read inside the frame,
      // straight after the widgets.
      last_min_ = ImGui::GetItemRectMin();
      last_max_ = ImGui::GetItemRectMax();
    });
    // Marks the answer as loaded once a frame has been drawn, so later frames aren't taken for the
    // first one of a question.
    st_.run_loaded = true;
  }
  // Presses and releases a key over two frames.
  void press(ImGuiKey key, const Question& q, const QuizItem& item, bool locked = false) {
    // Press and release get a frame each. The widgets see the key go down in the first, and the
    // second leaves it up, so that the next call counts as a new press.
    ImGui::GetIO().AddKeyEvent(key, true);
    draw(q, item, locked);
    ImGui::GetIO().AddKeyEvent(key, false);
    draw(q, item, locked);
  }
};

TEST_F(AnswerWidgets, NumberKeysPickTheFirstNineShownOptions) {
  const Question q = mcq(12);
  // Reversed, so a shown position can't be mistaken for an option index: position p shows option
  // 11 - p. Key 3 is position 2 and picks option 9; key 9 is position 8 and picks option 3.
  const QuizItem item = shown_in({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  st_.run_answer = quizui_blank_answer(q, item);
  draw(q, item);
  EXPECT_FALSE(st_.run_answer.answered);
  press(ImGuiKey_3, q, item);
  EXPECT_EQ(st_.run_answer.choice, 9);  // shown third
  EXPECT_TRUE(st_.run_answer.answered);
  press(ImGuiKey_9, q, item);
  EXPECT_EQ(st_.run_answer.choice, 3);
  press(ImGuiKey_0, q, item);  // positions 10 to 12 need a click
  EXPECT_EQ(st_.run_answer.choice, 3);
  // Locked, the keys do nothing.
  press(ImGuiKey_1, q, item, true);
  EXPECT_EQ(st_.run_answer.choice, 3);
  // A click on the tenth row.
  draw(q, item);
  ImVec2 tenth;
  // Draws the same rows alone to learn where the tenth one lies. The point fits the real widgets
  // only while they put their rows at the same place, which works for "mcq" since it has no
  // instruction line.
  frame([&] {
    for (int p = 0; p < 12; ++p) {
      const std::string id = "##o" + std::to_string(p);
      quizui_option_row(id.c_str(), q.options[item.option_order[p]], quizui_option_letter(p), false, 0, false);
      if (p == 9) tenth = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2, ImGui::GetItemRectMin().y + 5);
    }
  });
  click(tenth, [&] { quizui_answer_widgets(st_, q, item, false); });
  // The tenth row is position 9, and 11 - 9 = 2.
  EXPECT_EQ(st_.run_answer.choice, 2);
}

TEST_F(AnswerWidgets, MultiTogglesOncePerPressAndUntickingEmptiesTheAnswer) {
  Question q = mcq(4);
  q.type = "multi";
  q.answers = {0, 2};
  // Key 1 stands for option 3 and key 2 for option 2.
  const QuizItem item = shown_in({3, 2, 1, 0});
  st_.run_answer = quizui_blank_answer(q, item);
  // Held over three frames: one tick.
  ImGui::GetIO().AddKeyEvent(ImGuiKey_2, true);
  draw(q, item);
  draw(q, item);
  draw(q, item);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_2, false);
  draw(q, item);
  EXPECT_EQ(st_.run_answer.choices, Ints{2});
  press(ImGuiKey_1, q, item);
  // The choices are sorted by option index. By shown position they would be {3, 2}.
  EXPECT_EQ(st_.run_answer.choices, (Ints{2, 3}));  // ascending
  // A second press of each key unticks it. With the list empty again, answered goes back to false
  // and isn't left over from the earlier ticks.
  press(ImGuiKey_2, q, item);
  press(ImGuiKey_1, q, item);
  EXPECT_EQ(st_.run_answer.choices, Ints{});
  EXPECT_FALSE(st_.run_answer.answered);
}

TEST_F(AnswerWidgets, TrueFalseKeys) {
  Question q;
  q.type = "tf";
  q.options = {"True", "False"};
  const QuizItem item = shown_in({0, 1});
  st_.run_answer = quizui_blank_answer(q, item);
  press(ImGuiKey_F, q, item);
  EXPECT_EQ(st_.run_answer.choice, 1);
  press(ImGuiKey_T, q, item);
  EXPECT_EQ(st_.run_answer.choice, 0);
  EXPECT_TRUE(st_.run_answer.answered);
  // "tfr" gets its reason box; the reason is kept in texts[0].
  q.type = "tfr";
  // Emptied first, so the one entry found afterwards can only come from the draw, which makes room
  // for the reason.
  st_.run_answer.texts.clear();
  draw(q, item);
  EXPECT_EQ(st_.run_answer.texts.size(), 1u);
}

TEST_F(AnswerWidgets, OrderIsGivenByItsOwnButtonAndRevealedByPlace) {
  Question q;
  q.type = "order";
  q.items = {"first", "second", "third"};
  QuizItem item;
  item.item_order = {1, 0, 2};
  st_.run_answer = quizui_blank_answer(q, item);
  // Drawing alone must not count as an answer, although choices already holds a full order.
  draw(q, item);
  EXPECT_FALSE(st_.run_answer.answered);
  // The button is the last item the widgets draw, so the rectangle kept by draw() is its own.
  const ImVec2 button((last_min_.x + last_max_.x) / 2, (last_min_.y + last_max_.y) / 2);
  click(button, [&] { quizui_answer_widgets(st_, q, item, false); });
  EXPECT_TRUE(st_.run_answer.answered);
  // Confirming keeps the order as shown; the student may agree with it without moving a row.
  EXPECT_EQ(st_.run_answer.choices, (Ints{1, 0, 2}));

  // Checked: two rows out of place in red, the third in place in green.
  st_.run_checked = true;
  // Each place is compared with the item index in it: in {1, 0, 2} places 0 and 1 hold the wrong
  // items and place 2 the right one.
  draw(q, item, true);
  EXPECT_GT(extent_of(u32(ui_success_color())).count, 0);
  EXPECT_GT(extent_of(u32(ui_danger_color())).count, 0);
  st_.run_answer.choices = {0, 1, 2};
  draw(q, item, true);
  EXPECT_EQ(extent_of(u32(ui_danger_color())).count, 0);
}

TEST_F(AnswerWidgets, RevealedOptionsShowTheRightOneAndAWrongPick) {
  const Question q = mcq(3);  // option 0 is right
  const QuizItem item = shown_in({2, 1, 0});
  st_.run_answer = quizui_blank_answer(q, item);
  // A wrong pick, so that both colours have to appear once the answer is revealed.
  st_.run_answer.choice = 1;
  draw(q, item);  // not locked: nothing marked
  EXPECT_EQ(extent_of(u32(ui_success_color())).count, 0);
  EXPECT_EQ(extent_of(u32(ui_danger_color())).count, 0);
  st_.run_checked = true;
  draw(q, item, true);
  const Extent right = extent_of(u32(ui_success_color()));
  const Extent wrong = extent_of(u32(ui_danger_color()));
  ASSERT_GT(right.count, 0);
  ASSERT_GT(wrong.count, 0);
  // Screen y grows downwards, so the right option's colour must begin below the end of the wrong
  // pick's.
  EXPECT_GT(right.y0, wrong.y1);  // option 0 is shown last, the picked 1 in the middle
  // Locked but not checked (an exam's kept answer): no colours.
  st_.run_checked = false;
  draw(q, item, true);
  EXPECT_EQ(extent_of(u32(ui_success_color())).count, 0);
}

TEST_F(AnswerWidgets, StoredAnswersAreReshapedToTheQuestion) {
  Question fill;
  fill.type = "fill";
  fill.blanks = {{"a"}, {"b"}, {"c"}};
  QuizItem item;
  // One text for three blanks: the draw keeps it and adds empty ones. The test never sets
  // answered; the draw works it out from the texts.
  st_.run_answer.texts = {"a"};
  draw(fill, item);
  EXPECT_EQ(st_.run_answer.texts, (Strings{"a", "", ""}));
  EXPECT_TRUE(st_.run_answer.answered);

  Question match;
  match.type = "match";
  match.pairs = {{"l1", "r1"}, {"l2", "r2"}, {"l3", "r3"}};
  item.pair_order = {2, 0, 1};
  st_.run_answer = StoredAnswer{};
  // One entry for three pairs. Unlike the texts above, this list isn't padded: its 0 is dropped
  // and all rows start unmatched.
  st_.run_answer.matches = {0};
  draw(match, item);
  EXPECT_EQ(st_.run_answer.matches, (Ints{-1, -1, -1}));
  EXPECT_FALSE(st_.run_answer.answered);
  // The length is right this time, so the match is kept, and one matched row makes the answer
  // count as given.
  st_.run_answer.matches = {-1, 1, -1};  // one row matched
  draw(match, item);
  EXPECT_TRUE(st_.run_answer.answered);

  Question emq = mcq(4);
  emq.type = "emq";
  emq.stems = {{"s1", 0}, {"s2", 3}};
  item.option_order = {1, 0, 2};  // option 3 not shown
  st_.run_answer = StoredAnswer{};
  // Three choices for two stems, each naming an option that isn't shown. None is kept, and the
  // list gets one -1 per stem.
  st_.run_answer.choices = {3, 3, 3};
  draw(emq, item);
  EXPECT_EQ(st_.run_answer.choices, (Ints{-1, -1}));
  EXPECT_EQ(quizui_option_letter_at(item, 3), "?");
}

TEST_F(AnswerWidgets, EnterInAOneLineFieldIsReported) {
  Question q;
  q.type = "numeric";
  q.unit = "mmHg";
  QuizItem item;
  st_.run_answer = quizui_blank_answer(q, item);
  // The field asks for the keyboard only in the first frame of an answer not yet loaded, and
  // draw() sets the flag back to true. Two frames are drawn before typing, so that the field is
  // active when the characters arrive.
  st_.run_loaded = false;
  draw(q, item);  // the field takes the keyboard
  draw(q, item);
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("120");
  draw(q, item);
  EXPECT_EQ(st_.run_answer.texts, Strings{"120"});
  EXPECT_TRUE(st_.run_answer.answered);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  draw(q, item);
  // The widgets report Enter through their return value, in the frame that sees the key go down.
  EXPECT_TRUE(enter_);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  draw(q, item);
}

// Every label, hint and tooltip is in the Arabic list; what stays is the
// question's own text, the option letters and the UI library's hidden
// fallback window.
TEST_F(AnswerWidgets, EveryLabelHasAnArabicEntry) {
  // All three come before the first draw, because misses are collected while the labels are being
  // drawn.
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  std::vector<Question> questions;
  Question q;
  q.stem = "Stem";
  // The order of this list matters: the lines after the loop pick "fill" as index 4 and "numeric"
  // as index 6.
  for (const char* kind : {"tf", "tfr", "mcq", "multi", "fill", "short", "numeric", "match", "emq", "order"}) {
    q.type = kind;
    q.options = {"opt"};
    q.blanks = {{"b"}, {"c"}};
    q.unit = "kg";
    q.pairs = {{"left", "right"}};
    q.stems = {{"stem", 0}};
    q.items = {"item", "item"};
    if (q.type == "tf" || q.type == "tfr") q.options = {"True", "False"};
    questions.push_back(q);
  }
  questions[6].unit.clear();  // "A number" alone
  // A copy of the "fill" question with a single blank, since one blank has a hint of its own.
  questions.push_back(questions[4]);
  questions.back().blanks = {{"one"}};  // "Your answer"
  // One item serves all the kinds, so its orders fit the parts given above: one option, one pair
  // and two ordering items.
  QuizItem item = shown_in({0});
  item.pair_order = {0};
  item.item_order = {0, 1};
  for (const Question& each : questions) {
    st_.run_answer = quizui_blank_answer(each, item);
    st_.run_checked = false;
    draw(each, item);
    draw(each, item);
    // Drawn again as a checked, locked answer, because the revealed form can show texts that the
    // open one doesn't.
    st_.run_checked = true;
    draw(each, item, true);
  }
  Strings left;
  for (const std::string& m : tr_take_misses()) {
    // Leaves out the question's own words, texts of one or two bytes such as the option letters,
    // and texts containing ". " or ")  ". What remains is a label without an Arabic entry.
    if (m != "Debug" && m != "opt" && m != "left" && m != "right" && m != "stem" && m != "item" && m != "kg" && m.size() > 2 &&
        m.find(". ") == std::string::npos && m.find(")  ") == std::string::npos)
      left.push_back(m);
  }
  // Comparing with an empty list makes a failure print the texts that still need an entry.
  EXPECT_EQ(left, Strings{});
}

}  // namespace
