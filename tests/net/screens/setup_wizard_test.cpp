// The setup wizard drawn headless: the subjects step (Enter keeps the field,
// "Skip for now" against "Next", "Remove" only for this run's subjects, the
// suggestions), the major step's chips and year buttons, the exams step's
// three modes and month list, "Done", and the Arabic texts.
#include "net/screens/setup_wizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "core/records.h"
#include "core/store.h"
#include "core/timeid.h"
#include "net/setup.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/icons.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

namespace {

using Strings = std::vector<std::string>;

// The least a Screen needs to be found by its id. It keeps the pointer it is given, so pass string
// literals.
class StubScreen : public Screen {
 public:
  explicit StubScreen(const char* id) : id_(id) {}
  const char* id() const override { return id_; }
  const char* title() const override { return id_; }
  void draw(App&) override {}

 private:
  const char* id_;
};

class SetupWizardScreen : public ScreenFixture<int> {
 protected:
  // Today is fixed at 15 December 2026, so that default dates and the month list cross into a new
  // year whenever the test runs.
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    app_.today = kDecember;
    // Saving settings is part of what is checked.
    app_.read_only = false;
    app_.settings_path = dir_.file("settings.json");
  }

  // One whole frame. The text capture starts before the wizard draws, so the frame's own texts are
  // in it.
  void show() {
    ImGui::NewFrame();
    rtl_capture_frame_begin();
    welcome_setup_wizard(app_);
    ImGui::Render();
  }
  void press(const std::string& text) { click_drawn_text(text, [this] { show(); }); }
  // Presses the item of that id path inside the wizard's window.
  void activate(std::initializer_list<const char*> path) {
    // The window has to have been drawn once, or FindWindowByName returns null.
    show();
    ImGuiID id = ImGui::FindWindowByName("##setup")->ID;
    // Each part is hashed with the id before it as seed, as ImGui's id stack does: {subject, icon}
    // becomes hash(icon, hash(subject, window id)).
    for (const char* part : path) id = ImHashStr(part, 0, id);
    // This only asks for the activation, which the next frame carries out; the second show() draws
    // what came of it.
    ImGui::ActivateItemByID(id);
    show();
    show();
  }
  SetupWizardState& wizard() { return setup_wizard_state(app_); }
  std::string add(const char* name, int exam_day = -1) {
    return json_get_string(records_add_subject(app_.store, name, exam_day), "id", "");
  }
  // Looks the subject up afresh at each call. An unknown id gives a null json, on which contains()
  // is false, so no null pointer is followed.
  const json& subject(const std::string& id) {
    static const json none;
    const json* s = store_get(app_.store, "subjects", id);
    return s ? *s : none;
  }
  Strings names() {
    Strings out;
    for (const json* s : store_list(app_.store, "subjects")) out.push_back(json_get_string(*s, "name", ""));
    std::sort(out.begin(), out.end());  // the listing is in id order
    return out;
  }
  // Read back from disk, so a check on it shows that the setting was written and not just changed
  // in memory.
  json saved() {
    std::string text;
    return file_read_all(app_.settings_path, text) ? json_parse_safe(text, 200) : json();
  }

  static inline const int kDecember = day_from_civil(2026, 12, 15);
  TempDir dir_;
};

TEST_F(SetupWizardScreen, EnterAddsAndKeepsTheFieldForTheNext) {
  show();
  const ImGuiID field = ImHashStr("##newsub", 0, ImGui::FindWindowByName("##setup")->ID);
  ImGui::ActivateItemByID(field);
  // Set after ActivateItemByID, which resets these flags; it makes the activation open the field
  // for typing.
  GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
  show();
  ImGuiIO& io = ImGui::GetIO();
  for (const char* name : {"Anatomy", "Botany"}) {
    io.AddInputCharactersUTF8(name);
    show();
    // Key down and key up get frames of their own. Without the release, the second name's Enter
    // would not be a new press.
    io.AddKeyEvent(ImGuiKey_Enter, true);
    show();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    show();
    show();
    EXPECT_TRUE(wizard().new_subject.empty());
    // The field is activated once, before the loop, so "Botany" can only arrive if the field is
    // active again after the first Enter.
    EXPECT_EQ(ImGui::GetActiveID(), field) << name;
  }
  EXPECT_EQ(names(), (Strings{"Anatomy", "Botany"}));
  EXPECT_EQ(wizard().added.size(), 2u);
  EXPECT_TRUE(shown("Anatomy"));
  EXPECT_EQ(wizard().step, 0);
}

// The typed name outlasts both "Skip for now" and "Back": nothing sets it again, yet "Next" then
// adds it and empties the field.
TEST_F(SetupWizardScreen, SkipLeavesTheTypedSubjectNextAddsIt) {
  wizard().new_subject = "Anatomy";
  press("Skip for now");
  EXPECT_EQ(wizard().step, 1);
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(shown("What's your major?"));
  EXPECT_TRUE(shown("Step 2 of 3"));
  press("Back");
  EXPECT_EQ(wizard().step, 0);
  press("Next: your major");
  EXPECT_EQ(wizard().step, 1);
  EXPECT_EQ(names(), Strings{"Anatomy"});
  EXPECT_TRUE(wizard().new_subject.empty());
  press("Next: exam dates");
  EXPECT_EQ(wizard().step, 2);
  EXPECT_TRUE(shown("When are your exams?"));
}

TEST_F(SetupWizardScreen, OnlyThisRunsSubjectsCanBeRemoved) {
  // add() writes straight to the store, so this id is not in wizard().added; setup_add_subject
  // puts Anatomy's there, and that list decides what can be removed.
  const std::string physics = add("Physics");  // from an earlier run
  setup_add_subject(wizard(), app_, "Anatomy");
  const std::string anatomy = wizard().added[0];
  show();
  show();
  EXPECT_TRUE(shown("Physics"));
  EXPECT_TRUE(shown("Anatomy"));

  activate({physics.c_str(), icon(Icon::close)});  // it has no such button
  EXPECT_EQ(names(), (Strings{"Anatomy", "Physics"}));
  activate({anatomy.c_str(), icon(Icon::close)});
  EXPECT_EQ(names(), Strings{"Physics"});
  EXPECT_TRUE(wizard().added.empty());
  // The store also remembers the removal as a deletion; the subject isn't merely absent.
  EXPECT_TRUE(store_was_deleted(app_.store, "subjects", anatomy));
}

TEST_F(SetupWizardScreen, ASuggestionAddsItsWordAndMakesRoomForTheNext) {
  show();
  show();
  EXPECT_TRUE(shown("+ English"));
  // Only some of the suggestions show at a time: Arabic has no place until Chemistry is taken.
  EXPECT_FALSE(shown("+ Arabic"));
  press("+ Chemistry");
  EXPECT_EQ(names(), Strings{"Chemistry"});
  EXPECT_EQ(wizard().added.size(), 1u);
  EXPECT_FALSE(shown("+ Chemistry"));
  EXPECT_TRUE(shown("+ Arabic"));
}

TEST_F(SetupWizardScreen, MajorChipsDegreeAndYearToggle) {
  wizard().step = 1;
  press("Engineering");
  EXPECT_EQ(app_.settings.major, "Engineering");
  EXPECT_EQ(json_get_string(saved(), "major", ""), "Engineering");
  press("Engineering");
  EXPECT_EQ(app_.settings.major, "");
  // The default "?" tells an empty major in the file from a missing one, which would come back as
  // "?".
  EXPECT_EQ(json_get_string(saved(), "major", "?"), "");

  // Typed by hand, a chip's label shows that chip chosen: a click clears it.
  app_.settings.major = "Pharmacy";
  press("Pharmacy");
  EXPECT_EQ(app_.settings.major, "");
  // Not exactly a chip's label, so no chip counts as chosen and the click replaces the text
  // instead of clearing it.
  app_.settings.major = "Pharmacy studies";
  press("Pharmacy");
  EXPECT_EQ(app_.settings.major, "Pharmacy");

  press("Master's");
  EXPECT_EQ(app_.settings.degree, 3);
  press("Master's");
  // No degree is -1 but no study year is 0; the year buttons store the number they show.
  EXPECT_EQ(app_.settings.degree, -1);
  press("PhD");
  EXPECT_EQ(app_.settings.degree, 4);

  press("3");
  EXPECT_EQ(app_.settings.study_year, 3);
  press("3");
  EXPECT_EQ(app_.settings.study_year, 0);
  press("6");
  EXPECT_EQ(app_.settings.study_year, 6);

  const json file = saved();
  EXPECT_EQ(json_get_string(file, "major", ""), "Pharmacy");
  EXPECT_EQ(json_get_int(file, "degree", 0), 4);
  EXPECT_EQ(json_get_int(file, "study_year", 0), 6);
}

TEST_F(SetupWizardScreen, ExamModesWriteTheSubject) {
  wizard().step = 2;
  show();
  EXPECT_TRUE(shown("No subjects yet - go back a step to add them, or add exams later in the planner."));

  const std::string id = add("Physics");
  press("Exact date");
  // With no earlier date to go by, the exact date starts 30 days from today: 15 December 2026
  // gives 14 January 2027.
  EXPECT_EQ(json_get_int(subject(id), "exam_day", 0), kDecember + 30);
  EXPECT_FALSE(subject(id).contains("exam_estimate"));

  // In December the default estimate is January of the next year, mid-month.
  press("About");
  // A day and an estimate exclude each other: choosing one mode clears what the other wrote, with
  // -1 for no day.
  EXPECT_EQ(json_get_int(subject(id), "exam_day", 0), -1);
  EXPECT_EQ(subject(id)["exam_estimate"], (json{{"year", 2027}, {"month", 1}, {"part", 1}}));

  // The month list starts with this month.
  press("January 2027");
  EXPECT_TRUE(shown("December 2026"));
  EXPECT_TRUE(shown("February 2027"));
  EXPECT_FALSE(shown("November 2026"));
  // Picking a month keeps the part of the month, and picking "Late" changes only the part, from 1
  // to 2.
  press("March 2027");
  EXPECT_EQ(subject(id)["exam_estimate"], (json{{"year", 2027}, {"month", 3}, {"part", 1}}));
  press("Late");
  EXPECT_EQ(subject(id)["exam_estimate"], (json{{"year", 2027}, {"month", 3}, {"part", 2}}));

  press("Not yet");
  EXPECT_EQ(json_get_int(subject(id), "exam_day", 0), -1);
  EXPECT_FALSE(subject(id).contains("exam_estimate"));
  // Modes are 0 for an exact date, 1 for about a month and 2 for not yet.
  EXPECT_EQ(wizard().exam_modes[id], 2);
}

TEST_F(SetupWizardScreen, AboutKeepsAnEstimateTheSubjectHad) {
  wizard().step = 2;
  // The subject is given both a day and an estimate, to see which one sets the mode at the first
  // drawing.
  const std::string id = add("Physics", kDecember + 100);
  json& s = *store_get(app_.store, "subjects", id);
  s["exam_estimate"] = {{"year", 2027}, {"month", 6}, {"part", 0}};
  store_touch(app_.store, "subjects", id);
  show();
  EXPECT_EQ(wizard().exam_modes[id], 0);  // the exam day comes first
  // The June estimate already there is used, not the January default that a subject without one
  // gets.
  press("About");
  EXPECT_EQ(json_get_int(subject(id), "exam_day", 0), -1);
  EXPECT_EQ(subject(id)["exam_estimate"], (json{{"year", 2027}, {"month", 6}, {"part", 0}}));
  EXPECT_TRUE(shown("June 2027"));
  // Exact again: the exam day was cleared, so a month from today.
  press("Exact date");
  EXPECT_EQ(json_get_int(subject(id), "exam_day", 0), kDecember + 30);
}

TEST_F(SetupWizardScreen, DoneSavesAndOpensTheDashboard) {
  // The dashboard comes second on purpose: index 1 shows it was found by its id and not taken as
  // the first screen.
  app_.screens.push_back(std::make_unique<StubScreen>("today"));
  app_.screens.push_back(std::make_unique<StubScreen>("dashboard"));
  wizard().asked_for = true;
  wizard().step = 2;
  // Set in memory only, so finding these in the file afterwards shows that "Done" saved them.
  app_.settings.major = "Medicine";
  app_.settings.degree = 2;
  app_.settings.study_year = 4;
  press("Done");
  EXPECT_TRUE(app_.settings.setup_done);
  EXPECT_FALSE(wizard().asked_for);
  EXPECT_EQ(wizard().step, 0);
  EXPECT_EQ(app_.current_screen, 1u);
  const json file = saved();
  EXPECT_TRUE(json_get_bool(file, "setup_done", false));
  EXPECT_EQ(json_get_string(file, "major", ""), "Medicine");
  EXPECT_EQ(json_get_int(file, "degree", 0), 2);
  EXPECT_EQ(json_get_int(file, "study_year", 0), 4);
  EXPECT_FALSE(setup_should_show(app_));
}

TEST_F(SetupWizardScreen, ArabicTexts) {
  tr_set_language("ar");
  // Turned on before the first drawing, so that texts from every step visited are checked for a
  // translation.
  tr_watch_misses(true);
  show();
  show();
  const std::string physics = tr_string("Physics");
  press("+ " + physics);
  EXPECT_EQ(names(), Strings{physics});

  press("Next: your major");
  const std::string engineering = tr_string("Engineering");
  // If the word had no translation, the check on the saved major below would pass on the English
  // text and prove nothing.
  ASSERT_NE(engineering, "Engineering");
  press("Engineering");
  EXPECT_EQ(app_.settings.major, engineering);
  press("Engineering");
  EXPECT_EQ(app_.settings.major, "");

  // One subject about a month, one on a day.
  wizard().exam_modes[json_get_string(*store_list(app_.store, "subjects")[0], "id", "")] = 1;
  add("Botany", kDecember + 3);
  press("Next: exam dates");
  // Physics was put in mode 1 by hand and has no estimate stored, so the month shown is the
  // default one.
  EXPECT_TRUE(shown(tr_string("January") + " 2027"));
  EXPECT_TRUE(shown("Botany"));
  press("Go back");
  EXPECT_EQ(wizard().step, 1);
  press("Go back");
  EXPECT_EQ(wizard().step, 0);
  // Botany is a name given by the test, not one of the app's texts, so it is among the exceptions.
  EXPECT_EQ(arabic_misses_except("Debug(##Default)?|Botany|BO"), Strings{});
}

}  // namespace
