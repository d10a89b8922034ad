/*
 * Holds the first-run wizard's logic apart from its drawing: the wizard's state, its step order
 * and the subject and exam data it writes. The state is made on first use and kept in the App,
 * while subjects go straight into the store as they are added. Finishing therefore has no data
 * left to write; it only marks the setup as done, resets the wizard and opens the dashboard.
 */
#include "net/setup.h"

#include <memory>

#include "app/app.h"
#include "core/records.h"
#include "core/store.h"
#include "core/subjects.h"
#include "core/text.h"
#include "core/timeid.h"

SetupWizardState& setup_wizard_state(App& app) {
  if (!app.setup_wizard) app.setup_wizard = std::make_shared<SetupWizardState>();
  return *app.setup_wizard;
}

bool setup_should_show(App& app) { return !app.settings.setup_done || setup_wizard_state(app).asked_for; }

namespace {

bool subject_named(Store& store, std::string_view name) {
  for (const json* subject : store_list(store, "subjects")) {
    if (text_equal_nocase(json_get_string(*subject, "name", ""), name)) return true;
  }
  return false;
}

}  // namespace

// Blank names and names already in the store, compared without regard to case, are ignored. The
// new id is noted in wizard.added.
void setup_add_subject(SetupWizardState& wizard, App& app, const std::string& text) {
  const std::string name = text_trim(text);
  if (name.empty() || subject_named(app.store, name)) return;
  const json& added = records_add_subject(app.store, name, -1);
  wizard.added.push_back(json_get_string(added, "id", ""));
  subjects_fill_colors(app.store);
}

void subject_set_exam(Store& store, const std::string& subject_id, int mode, int exam_day, int year, int month,
                      int part) {
  const json* live = store_get(store, "subjects", subject_id);
  if (!live) return;
  // Edits a copy and puts it back through store_put, so the change goes through the store. Exact
  // day and estimate exclude each other: mode 0 keeps only the day, mode 1 only the estimate, any
  // other mode neither.
  json subject = *live;
  subject["exam_day"] = mode == 0 ? exam_day : -1;
  if (mode == 1) {
    subject["exam_estimate"] = {{"year", year}, {"month", month}, {"part", part}};
  } else {
    subject.erase("exam_estimate");
  }
  store_put(store, "subjects", subject);
}

std::vector<SetupSuggestion> setup_suggestions(Store& store, SetupTranslate translate) {
  std::vector<std::string> names;
  for (const json* subject : store_list(store, "subjects")) names.push_back(json_get_string(*subject, "name", ""));
  std::vector<SetupSuggestion> out;
  for (const char* word : kSetupSuggestionWords) {
    if (out.size() == 5) break;
    std::string shown = translate(word);
    bool taken = false;
    for (const std::string& name : names) {
      // Compared with both the original and the translated word, so a subject added before a
      // language switch isn't offered again.
      if (text_equal_nocase(name, word) || text_equal_nocase(name, shown)) {
        taken = true;
        break;
      }
    }
    if (!taken) out.push_back({word, std::move(shown)});
  }
  return out;
}

int setup_first_exam_mode(const json& subject) {
  if (json_get_int(subject, "exam_day", -1) >= 0) return 0;
  return records_has_exam_estimate(subject) ? 1 : 2;
}

int& setup_exam_mode(SetupWizardState& wizard, const std::string& subject_id, const json& subject) {
  auto it = wizard.exam_modes.find(subject_id);
  // The mode is derived from the record only the first time; afterwards the remembered choice
  // holds, even if the record doesn't yet have a date to match.
  if (it == wizard.exam_modes.end()) it = wizard.exam_modes.emplace(subject_id, setup_first_exam_mode(subject)).first;
  return it->second;
}

SetupEstimate setup_estimate_in_force(const json& subject, int today) {
  int year = 0, month = 1, day = 1;
  day_to_civil(today, year, month, day);
  SetupEstimate e;
  // Defaults to next month: in December 2025 that is January 2026. Stored fields replace these one
  // by one.
  e.year = month == 12 ? year + 1 : year;
  e.month = month == 12 ? 1 : month + 1;
  e.part = 1;
  if (records_has_exam_estimate(subject)) {
    const json& estimate = subject["exam_estimate"];
    e.year = json_get_int(estimate, "year", e.year);
    e.month = json_get_int(estimate, "month", e.month);
    e.part = json_get_int(estimate, "part", e.part);
  }
  return e;
}

std::vector<SetupMonth> setup_month_list(int today) {
  int year = 0, month = 1, day = 1;
  day_to_civil(today, year, month, day);
  std::vector<SetupMonth> out;
  // Eighteen months starting with the current one, rolling over after December.
  for (int i = 0; i < 18; ++i) {
    out.push_back({year, month});
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return out;
}

void setup_next(SetupWizardState& wizard, App& app) {
  if (wizard.step == 0) {
    // Text still in the input box is added too, so that a name typed without confirming it isn't
    // lost.
    setup_add_subject(wizard, app, wizard.new_subject);
    wizard.new_subject.clear();
  }
  if (wizard.step >= 2) {
    setup_finish(wizard, app);
  } else {
    ++wizard.step;
  }
}

void setup_back(SetupWizardState& wizard) {
  if (wizard.step == 0) {
    wizard.step = 1;
  } else {
    --wizard.step;
  }
}

void setup_finish(SetupWizardState& wizard, App& app) {
  app.settings.setup_done = true;
  app_save_settings(app);
  wizard.asked_for = false;
  wizard.step = 0;
  app_open_screen(app, "dashboard");
}
