/*
 * Draws a setup wizard over the whole work area in three steps: subjects, then major, degree and
 * year, then exam dates. welcome_setup_wizard lays out the centred column, calls the step function
 * that matches wizard.step, and leaves moving between steps to setup_next and setup_back. The
 * steps write changes to the store or the settings as they are made, so leaving early keeps what
 * was entered. The exam step lists the subjects found in the store, which is why it comes after
 * the subjects step. Everything is redrawn each frame, so clicks are handled in the middle of
 * drawing.
 */
#include "net/screens/setup_wizard.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "core/store.h"
#include "net/setup.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// In calendar order, because month_text indexes it with month - 1.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// A suggested subject in the UI language ("History" the school subject, not
// a record's history).
std::string subject_word(std::string_view word) {
  // A context lookup that gives the word back unchanged is taken as having no entry, and the plain
  // translation is used instead.
  std::string shown = tr_in_context("subject", word);
  return shown == word ? tr_string(word) : shown;
}

// The translated month name, a blank and the year.
std::string month_text(int month, int year) {
  // The clamp keeps the index inside the table: month 0 reads as January and 13 as December, while
  // the year is left as given.
  return tr_string(kMonthNames[std::clamp(month, 1, 12) - 1]) + " " + std::to_string(year);
}

// ImGui adds its usual item spacing around the empty item, so the visible gap is a little larger
// than em.
void gap(float em) { ImGui::Dummy(ImVec2(0, ui_em(em))); }

// The text is printed as it is, so a percent sign needs no escaping. It wraps when the caller has
// pushed a wrap position, as the wizard window does.
void muted_text(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// The subject's colour tag and its name on the current line.
void subject_label(App& app, const std::string& id, const std::string& name, bool semibold) {
  // Stays in force to the end of the function, so it covers the short label in the tag as well as
  // the name.
  TrOwnText own;  // the student's names
  ImGui::AlignTextToFramePadding();
  ui_color_tag(ui_subject_short_label(app.store, id).c_str(), ui_subject_color(app.store, id), true);
  ImGui::SameLine();
  if (semibold) ui_push_font(1, 1.0f);
  ImGui::TextUnformatted(name.c_str());
  if (semibold) ui_pop_font();
}

// One outlined row of the subjects step; true when its "Remove" was clicked.
bool subject_row(App& app, const std::string& id, const std::string& name, bool removable, float width) {
  // The border is drawn first and the contents are placed on top by absolute position. Inner items
  // therefore don't decide the row's size; the Dummy at the end does.
  const float height = ui_em(2.6f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + width, p.y + height), ui_color_u32(ui_theme().border),
                                      ui_em(0.5f), 0, 1.0f);
  const float inner_y = p.y + (height - ImGui::GetFrameHeight()) / 2;
  ImGui::SetCursorScreenPos(ImVec2(p.x + ui_em(0.7f), inner_y));
  subject_label(app, id, name, false);
  bool remove = false;
  if (removable) {
    ImGui::SetCursorScreenPos(ImVec2(p.x + width - ui_em(0.4f) - ImGui::GetFrameHeight(), inner_y));
    remove = ui_tool_button(icon(Icon::close), "Remove");
  }
  // Back to the corner to claim the full rectangle, so the next row starts below the border and
  // not below the last inner item.
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(ImVec2(width, height));
  return remove;
}

// The next item of a row that wraps inside the column x .. x + width.
void place_in_row(float item_w, bool first, float x, float width, float& row_end) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  if (!first && row_end + spacing + item_w <= x + width) {
    ImGui::SameLine(0, spacing);
    row_end += spacing + item_w;
  } else {
    ImGui::SetCursorPosX(x);
    row_end = x + item_w;
  }
}

}  // namespace

// Begin, the indent and the wrap position are each undone at the end, so a return added in between
// would leave ImGui's stacks unbalanced.
void welcome_setup_wizard(App& app) {
  SetupWizardState& wizard = setup_wizard_state(app);
  // The step indexes the title and description tables below, so it is forced into 0 to 2 before
  // anything reads it.
  wizard.step = std::clamp(wizard.step, 0, 2);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(1.2f), ui_em(1.2f)));
  ImGui::Begin("##setup", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already taken the padding, so it is popped here and doesn't reach popups or child
  // windows opened by the steps.
  ImGui::PopStyleVar();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ThemeColors& theme = ui_theme();

  // The centred column.
  const float avail = ImGui::GetContentRegionAvail().x;
  // At most 24 em wide: with 40 em available the indent is 8 em, with 20 em the column takes all
  // of it and the indent is 0.
  const float w = std::min(ui_em(24), avail);
  const float indent = std::max((avail - w) / 2, 0.0f);
  // ImGui reads an indent of 0 as its default indent, so the call is skipped, and the Unindent at
  // the end has the same test.
  if (indent > 0) ImGui::Indent(indent);
  const float x = ImGui::GetCursorPosX();
  ImGui::PushTextWrapPos(x + w);

  gap(0.6f);
  const ImVec2 bars = ImGui::GetCursorScreenPos();
  // Three bars and two gaps of 0.4 em fill the column exactly. Bars up to and including the
  // current step get the accent colour.
  const float bar_w = (w - ui_em(0.8f)) / 3;
  const float bar_h = ui_em(0.25f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 3; ++i) {
    const float x0 = bars.x + static_cast<float>(i) * (bar_w + ui_em(0.4f));
    dl->AddRectFilled(ImVec2(x0, bars.y), ImVec2(x0 + bar_w, bars.y + bar_h),
                      ui_color_u32(i <= wizard.step ? theme.accent : theme.border), ui_em(0.125f));
  }
  // Draw-list shapes take no layout space, so this reserves the strip they cover.
  ImGui::Dummy(ImVec2(w, bar_h));

  static const char* const kTitles[3] = {"What are you studying?", "What's your major?", "When are your exams?"};
  static const char* const kDescriptions[3] = {
      "Add your subjects. Each one gets its own colour, used everywhere in the app.",
      "It helps the app suggest subjects and plan around your year.",
      "The plan works back from these. If you only know roughly, pick the month."};
  char step_line[32];
  std::snprintf(step_line, sizeof step_line, "Step %d of 3", wizard.step + 1);
  muted_text(step_line);
  ui_push_font(2, 1.85f);
  ImGui::TextUnformatted(kTitles[wizard.step]);
  ui_pop_font();
  muted_text(kDescriptions[wizard.step]);

  gap(0.8f);
  const int step = wizard.step;  // the body drawn is the one the frame began with
  if (step == 0) setup_subjects_step(app, w);
  if (step == 1) setup_major_step(app, w);
  if (step == 2) setup_exams_step(app, w);
  gap(1.2f);

  // The buttons at the foot of the window.
  const float bottom = ImGui::GetWindowHeight() - style.WindowPadding.y -
                       (ui_em(2.6f) + ui_em(2.2f) + 2 * style.ItemSpacing.y);
  // Only ever moves down: a short step gets its buttons at the foot, a long one gets them right
  // after its content instead of on top of it.
  if (ImGui::GetCursorPosY() < bottom) ImGui::SetCursorPosY(bottom);
  char done[64];
  const char* next = step == 0 ? "Next: your major" : step == 1 ? "Next: exam dates" : icon_text(done, Icon::check, "Done");
  if (ui_primary_button(next, ImVec2(w, ui_em(2.6f)))) setup_next(wizard, app);
  // "Back" alone reads as a card's back side in some languages.
  const char* back = step == 0 ? "Skip for now" : tr_is_active() ? "Go back" : "Back";
  // On the first step this is the skip button, and it goes through setup_back all the same.
  if (ui_ghost_button(back, ImVec2(w, ui_em(2.2f)))) setup_back(wizard);

  ImGui::PopTextWrapPos();
  if (indent > 0) ImGui::Unindent(indent);
  ImGui::End();
}

// Adding, listing and suggesting run in that order, so a subject entered this frame is in the
// store before the list and the suggestions are read.
void setup_subjects_step(App& app, float width) {
  SetupWizardState& wizard = setup_wizard_state(app);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float x = ImGui::GetCursorPosX();

  ImGui::SetNextItemWidth(width - ui_em(4.5f) - style.ItemSpacing.x);
  const bool entered =
      ui_input_string("##newsub", "Add a subject", wizard.new_subject, ImGuiInputTextFlags_EnterReturnsTrue);
  if (entered) ImGui::SetKeyboardFocusHere(-1);  // ready for the next subject
  ImGui::SameLine();
  char add[48];
  const bool clicked = ui_secondary_button(icon_text(add, Icon::add, "Add"), ImVec2(ui_em(4.5f), 0));
  // Enter and the button lead to the same add, and the field is emptied only after its text has
  // been passed on.
  if (entered || clicked) {
    setup_add_subject(wizard, app, wizard.new_subject);
    wizard.new_subject.clear();
  }

  gap(0.3f);
  // The loop walks pointers to store records, so a click only notes the id and the removal waits
  // until the walk is over.
  std::string removed;
  for (const json* subject : store_list(app.store, "subjects")) {
    const std::string id = json_get_string(*subject, "id", "");
    // Only subjects added through this wizard can be removed here; those that were in the store
    // before have no button.
    const bool ours = std::find(wizard.added.begin(), wizard.added.end(), id) != wizard.added.end();
    ImGui::PushID(id.c_str());
    if (subject_row(app, id, json_get_string(*subject, "name", ""), ours, width)) removed = id;
    ImGui::PopID();
  }
  if (!removed.empty()) {
    store_remove(app.store, "subjects", removed);
    // The id leaves the wizard's list together with the record, so the list doesn't keep ids of
    // subjects that are gone.
    wizard.added.erase(std::remove(wizard.added.begin(), wizard.added.end(), removed), wizard.added.end());
  }

  const std::vector<SetupSuggestion> suggestions = setup_suggestions(app.store, subject_word);
  if (suggestions.empty()) return;
  gap(0.3f);
  muted_text("Suggestions:");
  TrOwnText own;  // translated already
  ImGui::PushID("suggest");
  float row_end = x;
  for (size_t i = 0; i < suggestions.size(); ++i) {
    const std::string label = "+ " + suggestions[i].shown;
    place_in_row(ImGui::CalcTextSize(label.c_str()).x + 2 * style.FramePadding.x, i == 0, x, width, row_end);
    // The list is a local copy, so adding in the middle of the loop doesn't disturb it. The name
    // passed on is the translated one the student sees.
    if (ui_small_button(label.c_str())) setup_add_subject(wizard, app, suggestions[i].shown);
  }
  ImGui::PopID();
}

// The text field and the chips edit the same settings.major, so either one shows what the other
// set. Each change is saved at once.
void setup_major_step(App& app, float width) {
  Settings& settings = app.settings;
  const float x = ImGui::GetCursorPosX();

  ImGui::TextUnformatted("Major");
  ImGui::SetNextItemWidth(width);
  if (ui_input_string("##major", "Medicine, Engineering...", settings.major)) app_save_settings(app);
  static const char* const kMajors[5] = {"Medicine", "Engineering", "Pharmacy", "Computer science", "Business"};
  // The chip is found from the text, not stored: typing "Pharmacy" in an English UI lights index
  // 2. Free text, or a name saved in another UI language, matches none and leaves -1.
  int major = -1;
  for (int i = 0; i < 5 && major < 0; ++i) {
    if (tr_string(kMajors[i]) == settings.major) major = i;
  }
  if (setup_choice_chips("majors", kMajors, &major, x, width)) {
    // Clicking the lit chip gives -1, which clears the major.
    settings.major = major >= 0 ? tr_string(kMajors[major]) : std::string();
    app_save_settings(app);
  }

  gap(0.8f);
  ImGui::TextUnformatted("Degree");
  // settings.degree keeps the position in this table, so reordering the entries would change the
  // meaning of saved settings.
  static const char* const kDegrees[5] = {"Secondary school", "Diploma", "Bachelor's", "Master's", "PhD"};
  int degree = settings.degree;
  if (setup_choice_chips("degree", kDegrees, &degree, x, width)) {
    settings.degree = degree;
    app_save_settings(app);
  }

  gap(0.8f);
  ImGui::TextUnformatted("Which year are you in?");
  const ImGuiStyle& style = ImGui::GetStyle();
  // Six buttons and five gaps: a width of 280 with spacing 8 gives 40 each.
  const float button_w = (width - 5 * style.ItemSpacing.x) / 6;
  ImGui::PushID("year");
  for (int year = 1; year <= 6; ++year) {
    if (year > 1) ImGui::SameLine(0, style.ItemSpacing.x);
    // A single character and its terminator, enough for one-digit years only.
    const char label[2] = {static_cast<char>('0' + year), 0};
    const bool chosen = settings.study_year == year;
    if (chosen ? ui_primary_button(label, ImVec2(button_w, 0)) : ui_secondary_button(label, ImVec2(button_w, 0))) {
      // Clicking the chosen year again stores 0, which lights no button.
      settings.study_year = chosen ? 0 : year;
      app_save_settings(app);
    }
  }
  ImGui::PopID();
}

// Draws five chips of which at most one is lit, and returns true when a click changed *index. Any
// value outside 0 to 4 lights none. The caller does the saving, and its id keeps equal labels in
// two groups apart.
bool setup_choice_chips(const char* id, const char* const labels[5], int* index, float x, float width) {
  ImGui::PushID(id);
  const ImGuiStyle& style = ImGui::GetStyle();
  bool clicked = false;
  float row_end = x;
  for (int i = 0; i < 5; ++i) {
    // Measured on the translated text, since that can be longer or shorter than the English label
    // handed to the button.
    const float chip_w = ImGui::CalcTextSize(tr_string(labels[i]).c_str()).x + 2 * style.FramePadding.x + ui_em(0.6f);
    place_in_row(chip_w, i == 0, x, width, row_end);
    const bool chosen = *index == i;
    if (chosen ? ui_primary_button(labels[i], ImVec2(chip_w, 0)) : ui_secondary_button(labels[i], ImVec2(chip_w, 0))) {
      *index = chosen ? -1 : i;
      clicked = true;
    }
  }
  ImGui::PopID();
  return clicked;
}

// Each subject gets a mode switch and, below it, the control for that mode: month and part for
// "About", a day picker for "Exact date", nothing for "Not yet". Each change is written to the
// store at once.
void setup_exams_step(App& app, float width) {
  SetupWizardState& wizard = setup_wizard_state(app);
  std::vector<std::string> ids;
  // Ids are copied out first, because the writes below would otherwise happen while walking the
  // store's own list.
  for (const json* subject : store_list(app.store, "subjects")) ids.push_back(json_get_string(*subject, "id", ""));
  if (ids.empty()) {
    muted_text("No subjects yet - go back a step to add them, or add exams later in the planner.");
    return;
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  static const char* const kModes[3] = {"Exact date", "About", "Not yet"};
  static const char* const kParts[3] = {"Early", "Mid", "Late"};
  for (const std::string& id : ids) {
    // Copies: a write below may move the record.
    const json* record = store_get(app.store, "subjects", id);
    // Tested before PushID, so skipping a subject leaves the ID stack balanced.
    if (!record) continue;
    const json subject = *record;
    ImGui::PushID(id.c_str());
    int exam_day = json_get_int(subject, "exam_day", -1);
    // A reference, so the switch below writes the new mode through it, and the control for that
    // mode is drawn in the same frame.
    int& mode = setup_exam_mode(wizard, id, subject);
    SetupEstimate estimate = setup_estimate_in_force(subject, app.today);

    subject_label(app, id, json_get_string(subject, "name", ""), true);
    if (ui_segmented("##mode", kModes, 3, &mode, (width - 6) / 3)) {
      // With no day stored (-1), switching to an exact date starts 30 days ahead: today 20000
      // gives 20030. A day set earlier is kept, and the picker below shows the result straight
      // away.
      if (mode == 0 && exam_day < 0) exam_day = app.today + 30;
      subject_set_exam(app.store, id, mode, exam_day, estimate.year, estimate.month, estimate.part);
    }

    if (mode == 1) {
      const float combo_w = (width - spacing) / 2;
      ImGui::SetNextItemWidth(combo_w);
      {
        const std::string preview = month_text(estimate.month, estimate.year);
        if (ui_begin_combo("##month", preview.c_str())) {
          for (const SetupMonth& m : setup_month_list(app.today)) {
            const bool marked = m.year == estimate.year && m.month == estimate.month;
            if (ImGui::Selectable(month_text(m.month, m.year).c_str(), marked)) {
              // The local estimate is updated too, so the part switch drawn after the list doesn't
              // write the old month back.
              estimate.year = m.year;
              estimate.month = m.month;
              subject_set_exam(app.store, id, 1, exam_day, m.year, m.month, estimate.part);
            }
            // Makes the list open at the current month.
            if (marked) ImGui::SetItemDefaultFocus();
          }
          ImGui::EndCombo();
        }
      }
      ImGui::SameLine(0, spacing);
      // The part indexes kParts, so a stored value out of range shows as the nearest end; it is
      // written back only when the student picks one.
      int part = std::clamp(estimate.part, 0, 2);
      if (ui_segmented("##part", kParts, 3, &part, (combo_w - 6) / 3)) {
        subject_set_exam(app.store, id, 1, exam_day, estimate.year, estimate.month, part);
      }
    } else if (mode == 0) {
      if (ui_due_date_picker("##day", &exam_day, app.today, width, false)) {
        subject_set_exam(app.store, id, 0, exam_day, estimate.year, estimate.month, estimate.part);
      }
    }
    gap(0.7f);
    ImGui::PopID();
  }
}
