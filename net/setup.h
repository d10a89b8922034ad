// The first-run setup: subjects, major, degree and year, and roughly when the
// exams are. Every answer goes straight into the Store or the Settings. Main
// thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

struct App;
struct Store;

struct SetupWizardState {
  bool asked_for = false;  // run again on request although setup_done is set
  int step = 0;            // 0..2
  std::string new_subject;
  std::vector<std::string> added;        // subject ids added in this run, in order
  std::map<std::string, int> exam_modes;  // subject id -> 0 exact, 1 about, 2 not yet
};

// The App's one wizard, made on first use.
SetupWizardState& setup_wizard_state(App& app);
// True while setup_done is not set, or when the wizard was asked for again.
bool setup_should_show(App& app);
// Adds a subject by its trimmed name unless it is empty or a live subject has
// that name (ASCII letters compared without case); the new id goes into
// `added` and every subject without a colour gets one.
void setup_add_subject(SetupWizardState& wizard, App& app, const std::string& text);
// Writes one subject's exam choice: mode 0 the exact day, 1 roughly
// (year, month 1..12, part 0 early / 1 mid / 2 late), 2 not known yet.
// Nothing for a missing subject.
void subject_set_exam(Store& store, const std::string& subject_id, int mode, int exam_day, int year, int month,
                      int part);

// The suggested subjects, in the order shown.
inline constexpr const char* kSetupSuggestionWords[8] = {"Physics", "Chemistry", "Biology", "Mathematics",
                                                        "English", "Arabic", "History", "Computer science"};
struct SetupSuggestion {
  const char* word;   // the English word
  std::string shown;  // its translation, the name a click adds
};
// How a suggested word is shown in the UI language.
using SetupTranslate = std::string (*)(std::string_view word);
// At most five suggestions: the words for which no live subject is named like
// the word or its translation (ASCII letters compared without case).
std::vector<SetupSuggestion> setup_suggestions(Store& store, SetupTranslate translate);

// The exam step's choice for a subject the first time it is met: 0 with an
// exam day, 1 with an estimate, else 2.
int setup_first_exam_mode(const json& subject);
// The subject's choice for this run, worked out on first use.
int& setup_exam_mode(SetupWizardState& wizard, const std::string& subject_id, const json& subject);

struct SetupEstimate {
  int year = 0;
  int month = 1;  // 1..12
  int part = 1;   // 0 early, 1 mid, 2 late
};
// The estimate in force: the subject's own "exam_estimate" fields over the
// default of the month after today's, mid-month.
SetupEstimate setup_estimate_in_force(const json& subject, int today);

struct SetupMonth {
  int year = 0;
  int month = 1;
};
// The 18 months from today's on, for the rough exam date.
std::vector<SetupMonth> setup_month_list(int today);

// The primary button: step 0 first adds the typed subject; steps 0 and 1 move
// on; step 2 finishes (setup_finish).
void setup_next(SetupWizardState& wizard, App& app);
// The borderless button: step 0 skips to step 1 adding nothing; steps 1 and 2
// go back one.
void setup_back(SetupWizardState& wizard);
// Sets and saves setup_done, ends the run and opens the dashboard.
void setup_finish(SetupWizardState& wizard, App& app);
