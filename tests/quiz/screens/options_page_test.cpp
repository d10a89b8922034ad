// The quiz options page: the blueprint's text form, the marking schemes, and
// the page drawn headless: loading once, writing the bank record in the frame
// of a change (and not without one), the fields' ranges, the way back, and
// every text in Arabic.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "quiz/banks.h"
#include "quiz/screens/options_page.h"
#include "ui/rtl_hooks.h"

#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(OptionsBlueprint, ParsedFromTheTypedText) {
  struct Case {
    const char* text;
    QuizBlueprint want;
  };
  const Case cases[] = {
      {"cardio 30, renal 20, pharm 50", {{"cardio", 30}, {"pharm", 50}, {"renal", 20}}},
      {"cardio 30%, renal 20", {{"cardio", 30}, {"renal", 20}}},
      {"cardio heart 40", {{"cardio heart", 40}}},
      {"cardio", {}},
      {"cardio -5", {}},
      {"cardio 0", {}},
      {"cardio 250", {{"cardio", 100}}},
      {"", {}},
      {" ,, , ", {}},
      {"cardio 30 %", {}},  // the last blank leaves only the percent sign
      {"cardio 10, renal 5, cardio 40", {{"cardio", 40}, {"renal", 5}}},
      {"  renal    20 ,pharm 7x", {{"pharm", 7}, {"renal", 20}}},
      {"قلب 30, Zeta 5", {{"Zeta", 5}, {"قلب", 30}}},
  };
  for (const Case& c : cases) EXPECT_EQ(quizui_blueprint_parse(c.text), c.want) << c.text;
  EXPECT_EQ(quizui_blueprint_sum(quizui_blueprint_parse("cardio 30%, renal 20")), 50);
  EXPECT_EQ(quizui_blueprint_sum({}), 0);
}

TEST(OptionsBlueprint, WrittenBackInByteOrder) {
  const QuizBlueprint map = {{"renal", 20}, {"cardio heart", 30}, {"Zeta", 50}};
  EXPECT_EQ(quizui_blueprint_text(map), "Zeta 50, cardio heart 30, renal 20");
  EXPECT_EQ(quizui_blueprint_parse(quizui_blueprint_text(map)), map);
  EXPECT_EQ(quizui_blueprint_text({}), "");
}

TEST(OptionsMarking, ChoosingASchemeAndThePenalty) {
  struct Case {
    bool cbm;
    double negative;
    int32_t chosen;
    bool want_cbm;
    double want_negative;
  };
  for (const Case& c : {Case{false, 0, kQuizSchemeNegative, false, 0.25}, {false, 0.5, kQuizSchemeNegative, false, 0.5},
                        {false, 0.1, kQuizSchemeNegative, false, 0.25}, {false, 0.5, kQuizSchemeNormal, false, 0},
                        {false, 0.5, kQuizSchemeCertainty, true, 0}, {true, 0, kQuizSchemeNormal, false, 0},
                        {true, 0, kQuizSchemeNegative, false, 0.25}}) {
    MarkingOptions m;
    m.partial = false;
    m.cbm = c.cbm;
    m.negative = c.negative;
    quizui_choose_marking_scheme(m, c.chosen);
    EXPECT_EQ(m.cbm, c.want_cbm) << c.negative << " -> " << c.chosen;
    EXPECT_EQ(m.negative, c.want_negative) << c.negative << " -> " << c.chosen;
    EXPECT_FALSE(m.partial);
    EXPECT_EQ(quizui_marking_scheme(m), c.chosen);
  }
  MarkingOptions m;
  m.negative = 0.125;
  EXPECT_EQ(quizui_penalty_percent(m), 13);  // halves away from zero
  m.negative = 1;
  EXPECT_EQ(quizui_penalty_percent(m), 100);
  for (auto [typed, stored] : {std::pair{0, 0.01}, {-20, 0.01}, {35, 0.35}, {250, 1.0}}) {
    quizui_set_penalty_percent(m, typed);
    EXPECT_DOUBLE_EQ(m.negative, stored) << typed;
  }
}

class OptionsPage : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
  }
  void bank(const std::string& id, const std::string& name, json options = json::object()) {
    put(app_.store, "banks", id, {{"name", name}, {"options", options}});
  }
  void open(const std::string& id) {
    st_.bank_id = id;
    st_.options_loaded = false;
    quizui_set_page(st_, kQuizOptions);
  }
  void draw(float width = 880) {
    frame([&] { quizui_draw(app_, st_); }, width);
  }
  const json& record() { return *store_get(app_.store, "banks", st_.bank_id); }
  const json& options() { return record().at("options"); }

  // A card of the page by its id (a child window of "w").
  static ImGuiWindow* card(const char* id) {
    const std::string part = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::strstr(w->Name, part.c_str())) return w;
    return nullptr;
  }
  // Activates an item of a card (or of a window by name) as the keyboard
  // would: a text field takes the keyboard with its text selected.
  void activate(ImGuiWindow* w, ImGuiID id) {
    ASSERT_NE(w, nullptr);
    ImGui::ActivateItemByID(id);
    GImGui->NavNextActivateFlags |= ImGuiActivateFlags_PreferInput;
    draw();
    draw();
  }
  void activate(const char* card_id, const char* label) { activate(card(card_id), ImHashStr(label, 0, card(card_id)->ID)); }
  // The step button ("+" or "-") of an integer field.
  void step(const char* card_id, const char* label, const char* button) {
    ImGuiWindow* w = card(card_id);
    ASSERT_NE(w, nullptr);
    activate(w, ImHashStr(button, 0, ImHashStr(label, 0, w->ID)));
  }
  void key(ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    draw();
    ImGui::GetIO().AddKeyEvent(k, false);
    draw();
  }
  // Types into a field (its text replaced) and leaves it with Enter.
  void type_into(const char* card_id, const char* label, const char* text) {
    activate(card_id, label);
    if (*text) ImGui::GetIO().AddInputCharactersUTF8(text);
    else ImGui::GetIO().AddKeyEvent(ImGuiKey_Backspace, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Backspace, false);
    key(ImGuiKey_Enter);
  }
  // Picks an entry of a combo of the marking card (a form field's id is "##"
  // and its label, the label being drawn above it); `scope` is the entry's
  // pushed id, if any.
  void choose(const char* combo, const char* entry, const char* scope = nullptr) {
    activate("marking", combo);
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active) << combo;
    const ImGuiID seed = scope ? ImHashStr(scope, 0, popup->ID) : popup->ID;
    activate(popup, ImHashStr(entry, 0, seed));
  }
  bool shows(const char* text) {
    rtl_find_text(text);
    draw();
    return rtl_found_text(nullptr);
  }
};

// The settings are read once on opening; drawing, and leaving the blueprint
// field unchanged, write nothing; a record changed elsewhere meanwhile is not
// read again.
TEST_F(OptionsPage, LoadsOnceAndWritesOnlyOnAChange) {
  bank("b", "Medicine::Cardiology",
       {{"pass_mark", 70}, {"blueprint", {{"renal", 20}, {"cardio", 30}}}, {"old", 1}, {"marking", {{"negative", 0.5}}}});
  open("b");
  draw();
  ASSERT_TRUE(st_.options_loaded);
  EXPECT_EQ(st_.blueprint_text, "cardio 30, renal 20");
  EXPECT_EQ(st_.options_settings.pass_mark, 70);
  EXPECT_EQ(st_.options_settings.marking.negative, 0.5);
  EXPECT_TRUE(shows("=Options: Cardiology"));
  EXPECT_TRUE(shows("Marks off a wrong answer %"));
  const int64_t generation = app_.store.generation;
  activate("exam", "##bp");
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);
  key(ImGuiKey_Enter);
  EXPECT_FALSE(ImGui::GetIO().WantTextInput);
  EXPECT_EQ(app_.store.generation, generation);
  EXPECT_TRUE(options().contains("old"));

  put(app_.store, "banks", "b", {{"name", "Medicine::Cardiology"}, {"options", {{"pass_mark", 90}}}});
  draw();
  EXPECT_EQ(st_.options_settings.pass_mark, 70);  // the working copy stays
  open("b");
  draw();
  EXPECT_EQ(st_.options_settings.pass_mark, 90);
  EXPECT_EQ(st_.blueprint_text, "");
}

// A typed blueprint is parsed when the field is left and written at once as
// "options" of exactly five members; the sum warning follows the parsed
// shares, and the typed text stays as typed.
TEST_F(OptionsPage, TypedBlueprintIsWrittenWithItsWarning) {
  bank("b", "Bank", {{"old", 1}, {"exam_minutes", 45}});
  put(app_.store, "questions", "q1", {{"bank_id", "b"}, {"type", "tf"}, {"tags", {"renal", "cardio"}}});
  open("b");
  draw();
  EXPECT_FALSE(shows("They add up to"));
  EXPECT_TRUE(shows("=Topics in this quiz: cardio, renal"));
  type_into("exam", "##bp", "cardio 30%, renal 20");
  EXPECT_EQ(st_.blueprint_text, "cardio 30%, renal 20");
  const json& o = options();
  Strings keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  EXPECT_EQ(keys, (Strings{"blueprint", "exam_minutes", "exam_questions", "marking", "pass_mark"}));
  EXPECT_EQ(o["blueprint"], json({{"cardio", 30}, {"renal", 20}}));
  EXPECT_EQ(o["exam_minutes"], 45);
  EXPECT_EQ(o["marking"], json({{"cbm", false}, {"negative", 0.0}, {"partial", true}}));
  EXPECT_EQ(record().at("subject_id"), "");
  EXPECT_TRUE(shows("=They add up to 50% - shares are scaled to fit."));

  type_into("exam", "##bp", "cardio 30, renal 20, pharm 50");
  EXPECT_EQ(options()["blueprint"].size(), 3u);
  EXPECT_FALSE(shows("They add up to"));
  type_into("exam", "##bp", "cardio 30 %");
  EXPECT_EQ(options()["blueprint"], json::object());
  type_into("exam", "##bp", "");
  EXPECT_EQ(options()["blueprint"], json::object());
  EXPECT_EQ(st_.blueprint_text, "");
  EXPECT_FALSE(shows("They add up to"));
}

// The three numbers are held to their ranges as they are typed, and each
// change is written in its frame.
TEST_F(OptionsPage, NumbersAreHeldToTheirRanges) {
  bank("b", "Bank");
  open("b");
  draw();
  struct Case {
    const char* label;
    const char* typed;
    const char* key;
    int want;
  };
  for (const Case& c : {Case{"Pass mark %", "0", "pass_mark", 1}, {"Pass mark %", "250", "pass_mark", 100},
                        {"Pass mark %", "65", "pass_mark", 65}, {"Questions (0 = all)", "20000", "exam_questions", 10000},
                        {"Minutes (0 = untimed)", "-5", "exam_minutes", 0},
                        {"Minutes (0 = untimed)", "2000", "exam_minutes", 1440}}) {
    type_into("exam", ("##" + std::string(c.label)).c_str(), c.typed);
    EXPECT_EQ(options().value(c.key, -1), c.want) << c.label << " " << c.typed;
  }
  step("exam", "##Minutes (0 = untimed)", "-");
  EXPECT_EQ(options()["exam_minutes"], 1435);
  step("exam", "##Pass mark %", "+");
  EXPECT_EQ(options()["pass_mark"], 70);
}

// The scheme combo, the penalty field, "All or nothing" and the planner
// course, each written in its frame.
TEST_F(OptionsPage, MarkingAndCourse) {
  bank("b", "Bank");
  put(app_.store, "subjects", "s2", {{"name", "Physiology"}});
  put(app_.store, "subjects", "s1", {{"name", "Anatomy"}});
  open("b");
  draw();
  EXPECT_FALSE(shows("Marks off a wrong answer %"));
  choose("##Scheme", "Negative marking");
  EXPECT_EQ(options()["marking"]["negative"], 0.25);
  EXPECT_TRUE(shows("Marks off a wrong answer %"));
  type_into("marking", "##Marks off a wrong answer %", "50");
  EXPECT_EQ(options()["marking"]["negative"], 0.5);
  choose("##Scheme", "Negative marking");
  EXPECT_EQ(options()["marking"]["negative"], 0.5);  // kept when above 25 %
  type_into("marking", "##Marks off a wrong answer %", "0");
  EXPECT_EQ(options()["marking"]["negative"], 0.01);

  choose("##Scheme", "Certainty-based");
  EXPECT_EQ(options()["marking"], json({{"cbm", true}, {"negative", 0.0}, {"partial", true}}));
  EXPECT_TRUE(shows("Say how sure you are"));
  EXPECT_FALSE(shows("Marks off a wrong answer %"));
  activate("marking", "All or nothing (no part marks for multi-part questions)");
  EXPECT_EQ(options()["marking"]["partial"], false);
  choose("##Scheme", "Normal: 1 mark each");
  EXPECT_EQ(options()["marking"], json({{"cbm", false}, {"negative", 0.0}, {"partial", false}}));

  EXPECT_TRUE(shows("=None"));
  choose("##Planner course", "Physiology", "s2");
  EXPECT_EQ(record()["subject_id"], "s2");
  EXPECT_TRUE(shows("=Physiology"));
  choose("##Planner course", "None");
  EXPECT_EQ(record()["subject_id"], "");
}

// Back (and Escape) goes to the bank's page; a bank deleted while the page
// is open sends it to the list.
TEST_F(OptionsPage, BackAndABankGone) {
  bank("b", "Bank");
  open("b");
  draw();
  key(ImGuiKey_Escape);
  EXPECT_EQ(st_.page, kQuizBankPage);
  EXPECT_EQ(st_.bank_id, "b");
  open("b");
  draw();
  quiz_bank_delete(app_.store, "b");
  draw();
  EXPECT_EQ(st_.page, kQuizBankList);
  open("");
  draw();
  EXPECT_EQ(st_.page, kQuizBankList);
}

// A heavy student's bank: the topics come from a cache, so a frame stays
// cheap.
TEST_F(OptionsPage, FrameIsCheapWithManyQuestions) {
  bank("b", "Bank");
  for (int i = 0; i < 20000; ++i)
    put(app_.store, "questions", "q" + std::to_string(i),
        {{"bank_id", "b"}, {"type", "tf"}, {"tags", {"t" + std::to_string(i % 40)}}});
  open("b");
  draw();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) draw();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10;
  EXPECT_LT(ms, 3.0 * kTimeScale);
}

// Every text the page draws has its Arabic entry, in each scheme, with the
// warning and the topics, wide and narrow, with the course combo open.
TEST_F(OptionsPage, EveryTextHasAnArabicEntry) {
  bank("b", "Bank", {{"blueprint", {{"cardio", 30}}}});
  put(app_.store, "questions", "q1", {{"bank_id", "b"}, {"type", "tf"}, {"tags", {"cardio"}}});
  put(app_.store, "subjects", "s1", {{"name", "Anatomy"}});
  tr_set_language("ar");
  tr_watch_misses(true);
  open("b");
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    for (int32_t scheme : {kQuizSchemeNormal, kQuizSchemeNegative, kQuizSchemeCertainty}) {
      quizui_choose_marking_scheme(st_.options_settings.marking, scheme);
      draw();
      draw();
    }
  }
  ui_set_narrow(false);
  draw();
  choose("##Scheme", "Certainty-based");
  activate("marking", "##Planner course");
  // The student's own names and tags, and the UI library's hidden window.
  Strings misses;
  for (const std::string& m : tr_take_misses())
    if (!std::regex_match(m, std::regex("Bank|cardio|Anatomy|Debug.*"))) misses.push_back(m);
  EXPECT_EQ(misses, Strings{});
}

}  // namespace
