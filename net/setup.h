// The first-run setup: subjects, major, degree and year, and roughly when the
// exams are. Every answer goes straight into the Store or the Settings.
#pragma once

#include <map>
#include <string>
#include <vector>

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
bool setup_should_show(App& app);
void setup_add_subject(SetupWizardState& wizard, App& app, const std::string& text);
void subject_set_exam(Store& store, const std::string& subject_id, int mode, int exam_day, int year, int month,
                      int part);
