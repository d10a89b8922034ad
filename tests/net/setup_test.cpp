// The setup wizard's model: adding subjects by name, the subject suggestions,
// the exam choice written to a subject, the first mode and estimate of a
// subject, the month list, and moving through the steps.
#include "net/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "core/records.h"
#include "core/store.h"
#include "core/subjects.h"
#include "core/timeid.h"
#include "ui/translate.h"

namespace {

using Strings = std::vector<std::string>;

// As the wizard shows a suggested word: "History" the school subject.
std::string subject_word(std::string_view word) {
  // A word that comes back unchanged counts as having no entry in the "subject" context, and the
  // plain translation is used.
  std::string shown = tr_in_context("subject", word);
  return shown == word ? tr_string(word) : shown;
}

Strings names(Store& store) {
  Strings out;
  for (const json* s : store_list(store, "subjects")) out.push_back(json_get_string(*s, "name", ""));
  return out;
}

// Returns the English words and not the shown ones, so the expected lists read the same in each
// language.
Strings suggested(Store& store) {
  Strings out;
  for (const SetupSuggestion& s : setup_suggestions(store, subject_word)) out.push_back(s.word);
  return out;
}

class SetupModel : public ::testing::Test {
 protected:
  // The language outlives the fixture. Without this, a test that switched to Arabic would change
  // the words seen by the tests after it.
  void TearDown() override { tr_set_language("en"); }
  App app;
  // Taken from `app`, so it must be declared after it.
  SetupWizardState& wizard = setup_wizard_state(app);
};

TEST_F(SetupModel, ShownUntilDoneOrWhenAskedFor) {
  struct Case {
    bool done, asked, shown;
  };
  // The last case shows that asking for the wizard outweighs a finished setup.
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
    app.settings.setup_done = c.done;
    wizard.asked_for = c.asked;
    EXPECT_EQ(setup_should_show(app), c.shown) << c.done << c.asked;
  }
}

TEST_F(SetupModel, AddsATrimmedNewNameOnly) {
  records_add_subject(app.store, "Physics", -1);
  // Once trimmed, each text is either empty or "physics" in another case, so none may add a
  // subject.
  for (const char* text : {"physics", "Physics ", "  PHYSICS\t", "", "   "}) {
    setup_add_subject(wizard, app, text);
    EXPECT_EQ(names(app.store), Strings{"Physics"}) << '"' << text << '"';
  }
  // The list holds the ids of subjects the wizard added. "Physics" was written to the store
  // directly and isn't among them.
  EXPECT_TRUE(wizard.added.empty());

  setup_add_subject(wizard, app, "  Organic chemistry ");
  ASSERT_EQ(wizard.added.size(), 1u);
  const json* added = store_get(app.store, "subjects", wizard.added[0]);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(json_get_string(*added, "name", ""), "Organic chemistry");
  // The fallback is 0, so a subject saved without the field fails here as well. The value -1
  // stands for no exam day.
  EXPECT_EQ(json_get_int(*added, "exam_day", 0), -1);
  EXPECT_GE(subject_color_index(*added), 0);
  // The subject that was there gets its colour too.
  for (const json* s : store_list(app.store, "subjects")) EXPECT_GE(subject_color_index(*s), 0);

  // Only ASCII letters are compared without case.
  setup_add_subject(wizard, app, "\xC3\x89tudes");        // "Études"
  setup_add_subject(wizard, app, "\xC3\xA9tudes");        // "études": another name
  // "Organic chemistry" and the two spellings, which differ only in a letter outside ASCII.
  EXPECT_EQ(wizard.added.size(), 3u);
}

TEST_F(SetupModel, SuggestionsLeaveOutTakenWordsAndShowFive) {
  EXPECT_EQ(suggested(app.store), (Strings{"Physics", "Chemistry", "Biology", "Mathematics", "English"}));

  // Taken by the English word in another case; adding a shown one lets the
  // sixth word in.
  records_add_subject(app.store, "physics", -1);
  EXPECT_EQ(suggested(app.store), (Strings{"Chemistry", "Biology", "Mathematics", "English", "Arabic"}));
  // Adds the shown text, as a click on the suggestion would: "Chemistry" goes and "History" moves
  // up to fifth place.
  setup_add_subject(wizard, app, setup_suggestions(app.store, subject_word)[0].shown);
  EXPECT_EQ(suggested(app.store), (Strings{"Biology", "Mathematics", "English", "Arabic", "History"}));

  // A taken word in the middle of the list closes up in the same way, without changing the order
  // of the rest.
  records_add_subject(app.store, "ARABIC", -1);
  EXPECT_EQ(suggested(app.store), (Strings{"Biology", "Mathematics", "English", "History", "Computer science"}));
}

TEST_F(SetupModel, ArabicSuggestionsMatchTranslatedNames) {
  tr_set_language("ar");
  const std::string arabic = subject_word("Arabic");
  // If the word had no translation, the checks below would compare English with English and prove
  // nothing.
  ASSERT_NE(arabic, "Arabic");
  EXPECT_EQ(subject_word("History"), "\xD8\xA7\xD9\x84\xD8\xAA\xD8\xA7\xD8\xB1\xD9\x8A\xD8\xAE");  // the subject
  for (const char* word : {"Physics", "Chemistry", "Biology", "Mathematics"}) {
    records_add_subject(app.store, subject_word(word), -1);
  }
  const std::vector<SetupSuggestion> left = setup_suggestions(app.store, subject_word);
  // Four of the eight words are taken, so fewer than five can be shown.
  ASSERT_EQ(left.size(), 4u);
  EXPECT_STREQ(left[1].word, "Arabic");
  // `word` stays the English key while `shown` is the translated text that becomes the subject's
  // name.
  EXPECT_EQ(left[1].shown, arabic);

  setup_add_subject(wizard, app, arabic);
  EXPECT_EQ(suggested(app.store), (Strings{"English", "History", "Computer science"}));
  // The English word in use takes a suggestion away in Arabic as well.
  records_add_subject(app.store, "history", -1);
  EXPECT_EQ(suggested(app.store), (Strings{"English", "Computer science"}));
}

TEST_F(SetupModel, ExamChoiceWrittenByMode) {
  struct Case {
    int mode, day;
    int exam_day;
    bool estimate;
  };
  const std::string id = json_get_string(records_add_subject(app.store, "Physics", 20000), "id", "");
  // The cases run in order on one subject, so each starts from what the one before left. Mode 0
  // writes the day and drops the estimate, mode 1 writes the estimate and sets the day to -1, and
  // mode 2 clears both. The day passed with modes 1 and 2 is ignored.
  for (const Case& c : {Case{0, 20500, 20500, false}, Case{1, 20500, -1, true}, Case{2, 20500, -1, false},
                        Case{1, -1, -1, true}, Case{0, 20600, 20600, false}}) {
    subject_set_exam(app.store, id, c.mode, c.day, 2027, 3, 2);
    const json* s = store_get(app.store, "subjects", id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(json_get_int(*s, "exam_day", 0), c.exam_day) << c.mode;
    EXPECT_EQ(s->contains("exam_estimate"), c.estimate) << c.mode;
    if (c.estimate) {
      EXPECT_EQ((*s)["exam_estimate"], (json{{"year", 2027}, {"month", 3}, {"part", 2}}));
    }
    EXPECT_EQ(json_get_string(*s, "name", ""), "Physics");
  }
  EXPECT_TRUE(app.store.dirty.count(store_record_key("subjects", id)));

  // A missing or removed subject is left alone.
  const int64_t generation = app.store.generation;
  subject_set_exam(app.store, "nope", 0, 1, 2027, 3, 1);
  store_remove(app.store, "subjects", id);
  // Removing a subject moves the generation itself, so it is read again here. The write that
  // follows must neither move it nor bring the record back.
  const int64_t removed = app.store.generation;
  subject_set_exam(app.store, id, 0, 1, 2027, 3, 1);
  EXPECT_NE(generation, removed);
  EXPECT_EQ(app.store.generation, removed);
  EXPECT_EQ(store_get(app.store, "subjects", id), nullptr);
}

TEST_F(SetupModel, FirstModeAndEstimateInForce) {
  // With no estimate stored, the month after today is used with part 1. From 15 December 2026 that
  // crosses into January 2027, and from 30 June it is July.
  const int december = day_from_civil(2026, 12, 15);
  const int june = day_from_civil(2026, 6, 30);
  struct Case {
    const char* name;
    json subject;
    int mode;
    SetupEstimate december, june;
  };
  // A day of 0 is a real exam day, and only -1 or a missing field means none. An exam day decides
  // the mode even beside an estimate, whose year is still used: 2028 with no month takes the month
  // from today's default. A missing part becomes 1, but without a year the whole estimate is
  // ignored, month 9 included.
  const Case cases[] = {
      {"nothing", json::object(), 2, {2027, 1, 1}, {2026, 7, 1}},
      {"no exam day", {{"exam_day", -1}}, 2, {2027, 1, 1}, {2026, 7, 1}},
      {"exam day", {{"exam_day", 0}}, 0, {2027, 1, 1}, {2026, 7, 1}},
      {"exam day and estimate", {{"exam_day", 20500}, {"exam_estimate", {{"year", 2028}}}}, 0, {2028, 1, 1},
       {2028, 7, 1}},
      {"whole estimate", {{"exam_day", -1}, {"exam_estimate", {{"year", 2027}, {"month", 5}, {"part", 2}}}}, 1,
       {2027, 5, 2}, {2027, 5, 2}},
      {"estimate without part", {{"exam_estimate", {{"year", 2027}, {"month", 9}}}}, 1, {2027, 9, 1}, {2027, 9, 1}},
      {"estimate without a year", {{"exam_estimate", {{"month", 9}, {"part", 0}}}}, 2, {2027, 1, 1}, {2026, 7, 1}},
      {"estimate not an object", {{"exam_estimate", 3}}, 2, {2027, 1, 1}, {2026, 7, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setup_first_exam_mode(c.subject), c.mode) << c.name;
    for (auto [today, want] : {std::pair{december, c.december}, {june, c.june}}) {
      const SetupEstimate e = setup_estimate_in_force(c.subject, today);
      EXPECT_EQ(e.year, want.year) << c.name;
      EXPECT_EQ(e.month, want.month) << c.name;
      EXPECT_EQ(e.part, want.part) << c.name;
    }
  }

  // The mode is worked out once per run; what the student chose then stays.
  const json subject = {{"exam_day", 5}};
  // Returns a reference to the mode kept for that id, so the assignment below stores the choice.
  // The subject still has an exam day, yet the third call gives 2.
  EXPECT_EQ(setup_exam_mode(wizard, "s1", subject), 0);
  setup_exam_mode(wizard, "s1", subject) = 2;
  EXPECT_EQ(setup_exam_mode(wizard, "s1", subject), 2);
}

TEST_F(SetupModel, MonthListCrossesTheYear) {
  // The list begins with the current month. Starting on the 31st shows that it steps by months and
  // not by days: index 1 is January 2027, 13 is January 2028, and 17, the last, is May 2028.
  const std::vector<SetupMonth> months = setup_month_list(day_from_civil(2026, 12, 31));
  ASSERT_EQ(months.size(), 18u);
  const std::pair<int, int> wanted[] = {{2026, 12}, {2027, 1}, {2027, 2}, {2027, 12}, {2028, 1}, {2028, 5}};
  const size_t at[] = {0, 1, 2, 12, 13, 17};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(months[at[i]].year, wanted[i].first) << at[i];
    EXPECT_EQ(months[at[i]].month, wanted[i].second) << at[i];
  }
}

TEST_F(SetupModel, StepsForwardAndBack) {
  wizard.new_subject = "Anatomy";
  // On the first step this moves on without adding the typed name. The text is kept, which is why
  // the later step forward can add "Anatomy".
  setup_back(wizard);  // "Skip for now"
  EXPECT_EQ(wizard.step, 1);
  EXPECT_TRUE(names(app.store).empty());
  setup_back(wizard);
  EXPECT_EQ(wizard.step, 0);
  setup_next(wizard, app);
  EXPECT_EQ(wizard.step, 1);
  EXPECT_EQ(names(app.store), Strings{"Anatomy"});
  EXPECT_TRUE(wizard.new_subject.empty());
  wizard.new_subject = "Botany";  // typed on the first step, left there
  // Only leaving the first step adds a name, so "Botany" stays out of the store here.
  setup_next(wizard, app);
  EXPECT_EQ(wizard.step, 2);
  EXPECT_EQ(names(app.store), Strings{"Anatomy"});
  setup_back(wizard);
  EXPECT_EQ(wizard.step, 1);
}

}  // namespace
