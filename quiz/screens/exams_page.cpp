// The set exams page (page 13 of the Quizzes screen): taking an exam by its
// code, the exams the student set, one exam's results, the "Set an exam"
// window and the confirmation that starts a taken exam. Main thread.

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "quiz/screens/exams_model.h"
#include "quiz/screens/quiz_run.h"
#include "quiz/screens/quiz_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// One constant for the window's title and popup id: IsPopupOpen, OpenPopup and the modal must all
// be given the same string to mean the same popup.
constexpr const char* kSetExam = "Set an exam";

// The number of questions "Set it" can send, per Store generation (unique
// across stores) and bank: counting them walks every question.
struct AvailableCache {
  int64_t generation = -1;
  // Differs from "" on purpose: an empty bank id is a real request (every live question), and an
  // empty start value would look like a bank already counted.
  std::string bank = "\x01";
  int32_t count = 0;
};

// Remembers one store and bank at a time, which suits a window that asks each frame about the same
// bank. The count comes from the same selection exams_set_it sends from, so the limit shown and
// the questions sent agree. The static cache has no lock: main thread only.
int32_t available_count(Store& store, const std::string& bank_id) {
  static AvailableCache cache;
  if (cache.generation != store.generation || cache.bank != bank_id) {
    cache.generation = store.generation;
    cache.bank = bank_id;
    cache.count = static_cast<int32_t>(quizfile_select_questions(store, bank_id).size());
  }
  return cache.count;
}

// The results card's rows, read again only when the results change.
struct ResultsCache {
  // A full copy of the JSON, compared by value, so a new reply with the same content doesn't
  // rebuild the rows.
  json source;
  ExamResultsView view;
};

// The reference points into the static cache and holds until a call with different results. It
// doesn't depend on `results` afterwards, so the card's "Close" button may clear the page state
// while the view is still in use.
const ExamResultsView& results_view(const json& results) {
  static ResultsCache cache;
  if (cache.source != results) {
    cache.source = results;
    cache.view = exams_results_view(results);
  }
  return cache.view;
}

// Text that is the student's or the server's own (titles, names, stems,
// answers): drawn as it is, wrapped at the content edge.
void own_wrapped(const std::string& text) {
  // A scope guard: it has to be alive while the text is drawn, so it must stay a named local ahead
  // of the call.
  TrOwnText own;
  quizui_wrapped_text(text);
}

// An integer field with its label, held to lo..hi by the caller's clamp.
void int_field(const char* label, int32_t& value, int step, int fast) {
  const char* shown = ui_field_label(label, 8);
  // InputInt needs an int*, so the value goes through a local and is written back only when
  // edited. `step` is what the +/- buttons add, `fast` what they add with Ctrl held.
  int v = value;
  if (ImGui::InputInt(shown, &v, step, fast)) value = v;
}

void draw_set_exam_window(App& app, QuizScreenState& st) {
  // `exam_form_open` decides, and the popup follows it: setting the flag anywhere is enough to
  // bring the window up on the next draw.
  if (st.exam_form_open && !ImGui::IsPopupOpen(kSetExam)) ImGui::OpenPopup(kSetExam);
  const float width = std::min(ui_em(30), ImGui::GetMainViewport()->WorkSize.x - ui_em(1));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  // Returning here without EndPopup is right: ImGui wants EndPopup only after a begin that
  // returned true.
  if (!ui_begin_modal(kSetExam, &st.exam_form_open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ui_textf_wrapped("%s", "Others on your server take it with a code. The answers stay on the server, which marks it.");
  const int32_t available = available_count(app.store, st.bank_id);

  ui_input_string(ui_field_label("Title", 16), nullptr, st.exam_title);
  int_field("Questions", st.exam_count, 5, 20);
  int_field("Minutes (0 = none)", st.exam_minutes, 5, 15);
  int_field("Attempts each (0 = any)", st.exam_attempts, 1, 1);
  const char* show = ui_field_label("Show answers", 14);
  if (ui_begin_combo(show, exams_show_label(st.exam_show_answers))) {
    // The bound is the number of rows in the model's kShow table. A higher index would be clamped
    // and show the last label twice.
    for (int32_t i = 0; i < 3; ++i)
      if (ImGui::Selectable(exams_show_label(i), i == st.exam_show_answers)) st.exam_show_answers = i;
    ImGui::EndCombo();
  }
  int_field("Close after days (0 = by hand)", st.exam_close_days, 1, 7);
  // Comes after every field and before the button, so a number typed in this frame is corrected
  // before it can be sent. With 12 questions available, a typed 50 becomes 12; with none it
  // becomes 1, and the button below is disabled.
  exams_clamp_fields(st, available);

  ImGui::Spacing();
  ImGui::BeginDisabled(available == 0 || exams_request_running(st));
  // The window closes only once the request started: the exam isn't lost.
  if (ui_primary_button("Set it") && exams_set_it(app, st, st.bank_id)) st.exam_form_open = false;
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui_secondary_button("Cancel")) st.exam_form_open = false;
  // Both buttons only clear the flag. The popup is closed here, before EndPopup, because
  // CloseCurrentPopup acts on the popup being drawn.
  if (!st.exam_form_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_take_card(App& app, QuizScreenState& st) {
  if (ui_card_begin("take")) {
    ui_section_label("Take an exam");
    // In a narrow layout the field takes the full width (-FLT_MIN reaches the right edge) and the
    // buttons go below it; otherwise it is at most 12 em, with the buttons beside it.
    ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : std::min(ui_em(12), ImGui::GetContentRegionAvail().x));
    const bool enter = ui_input_string("##code", "The exam's code", st.exam_code, ImGuiInputTextFlags_EnterReturnsTrue);
    if (!ui_is_narrow()) ImGui::SameLine();
    // The button comes first in the condition so that it is drawn in every frame. With `enter`
    // first, the short circuit would skip it in the frame Enter is pressed.
    if (ui_primary_button("Start") || enter) exams_ask(app, st, st.exam_code, true);
    ImGui::SameLine();
    if (ui_ghost_button("My result")) exams_ask(app, st, st.exam_code, false);
  }
  // Called whether or not the card's begin returned true; the other two cards do the same.
  ui_card_end();
}

void draw_mine_card(App& app, QuizScreenState& st) {
  if (ui_card_begin("mine")) {
    ui_section_label("Exams I've set");
    char buf[96];
    if (ui_ghost_button(icon_text(buf, Icon::syncing, "Refresh")))
      quizui_server_request(app, st, "mine", "exams/mine", json::object());
    // The state is null until a "mine" reply arrives, so a list not loaded yet and an empty one
    // show the same hint.
    if (exams_mine_empty(st.exams_mine) || !st.exams_mine.is_array()) {
      ui_textf_disabled_wrapped("%s", "None yet - set one from a quiz's menu (\"Set it as an exam for others\").");
    } else {
      // A row each, wrapped in a narrow card (the exams one student sets are
      // few, so every row is drawn).
      for (size_t i = 0; i < st.exams_mine.size(); ++i) {
        const json& row = st.exams_mine[i];
        const std::string code = json_get_string(row, "code");
        ImGui::PushID(code.c_str());
        ImGui::PushID(static_cast<int>(i));  // two rows of one code stay apart
        // A click asks for this exam's results by the row's own code, leaving the code field
        // alone. The card below changes when the reply is applied.
        if (ui_wrapped_row(exams_mine_line(row).c_str(), false)) exams_ask(app, st, code, false);
        ImGui::PopID();
        ImGui::PopID();
      }
    }
  }
  ui_card_end();
}

void draw_attempts_table(const ExamResultsView& v) {
  const ThemeColors& t = ui_theme();
  // EndTable may be called only when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("att", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame)) return;
  // Builds only the rows in view, however many attempts there are. The clipper works out positions
  // from one row height, so a cell that wraps onto more lines would upset the scrolling.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(v.attempts.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ExamAttemptRow& r = v.attempts[static_cast<size_t>(i)];
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      {
        // The inner scope ends the guard after the user's name, so the remaining cells are drawn
        // without it.
        TrOwnText own;
        ImGui::TextUnformatted(r.user.c_str());
      }
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(r.pct.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(r.detail.c_str());
      ImGui::TableNextColumn();
      ImGui::PushStyleColor(ImGuiCol_Text, r.late ? t.warning : t.text_muted);
      ImGui::TextUnformatted(r.day.c_str());
      ImGui::PopStyleColor();
    }
  }
  ImGui::EndTable();
}

// Drawn for the owner only, which is why the closing and deleting buttons live here: someone who
// took the exam doesn't get them.
void draw_stats(App& app, QuizScreenState& st, const ExamResultsView& v) {
  const ThemeColors& t = ui_theme();
  ImGui::Spacing();
  ui_section_label("Questions, hardest first");
  for (size_t i = 0; i < v.stats.size(); ++i) {
    const ExamStatRow& r = v.stats[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::PushStyleColor(ImGuiCol_Text, r.hard ? t.danger : t.text_muted);
    ImGui::TextUnformatted(r.pct.c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (r.low_discrimination) {
      quizui_wrapped_text(r.stem + "   (low discrimination - check it)");
    } else {
      own_wrapped(r.stem);
    }
    ImGui::PopID();
  }
  ImGui::Spacing();
  if (ui_secondary_button(v.closed ? "Reopen it" : "Close it now")) exams_toggle_closed(app, st);
  ImGui::SameLine();
  // Only asks for the confirmation. exams_page_connected draws it under the same "del_exam" key
  // and sends the request once it is accepted.
  if (ui_danger_button("Delete it")) ui_confirm_request("del_exam");
}

void draw_items(const ExamResultsView& v) {
  const ThemeColors& t = ui_theme();
  for (size_t i = 0; i < v.items.size(); ++i) {
    const ExamItemRow& r = v.items[i];
    ImGui::PushStyleColor(ImGuiCol_Text, r.correct ? t.success : t.danger);
    ImGui::TextUnformatted(icon(r.correct ? Icon::check : Icon::close));
    ImGui::PopStyleColor();
    ImGui::SameLine();
    own_wrapped(r.text);
  }
}

// The card exists as long as `exam_results` is an object; "Close" and an OK "delete" reply both
// set it to null. Owner and taker share the heading, average and attempts table and differ in what
// follows.
void draw_results_card(App& app, QuizScreenState& st) {
  if (!st.exam_results.is_object()) return;
  const ExamResultsView& v = results_view(st.exam_results);
  ImGui::Spacing();
  if (ui_card_begin("res")) {
    {
      TrOwnText own;
      ui_push_font(1, 1.18f);
      ui_text_ex(v.heading.c_str(), nullptr, true);
      ui_pop_font();
    }
    if (!v.average.empty()) ImGui::TextUnformatted(v.average.c_str());
    if (v.has_attempts) draw_attempts_table(v);
    if (v.owner) {
      draw_stats(app, st, v);
    } else {
      draw_items(v);
    }
    // After the buttons above: a click there changes nothing that is drawn.
    if (ui_ghost_button("Close")) st.exam_results = json();
  }
  ui_card_end();
}

// Everything below the header once the student is connected.
void exams_page_connected(App& app, QuizScreenState& st) {
  // Replies are taken before anything is drawn, so the cards below already show the new state in
  // this frame. Only an applied "take" reply returns true, and by then `exam_taken` holds what the
  // start confirmation reads.
  for (const char* tag : kExamsTags) {
    ServerReply reply;
    if (quizui_server_poll(app, st, tag, reply) && exams_apply_reply(app, st, tag, reply))
      ui_confirm_request("start_exam");
  }
  if (exams_request_running(st)) ui_muted_textf("%s", "Talking to your server...");

  draw_set_exam_window(app, st);
  ui_columns_begin("ex", 0.5f);
  draw_take_card(app, st);
  ui_columns_next();
  draw_mine_card(app, st);
  ui_columns_end();
  draw_results_card(app, st);

  // The confirmations come after the cards that can ask for them. Deleting reads the code from the
  // results still shown, so it sends nothing if they have gone.
  if (ui_confirm_popup("del_exam", "Delete the exam and its results?", "Delete")) exams_delete(app, st);
  exams_start_confirmation(app, st);
}

}  // namespace

void exams_page(App& app, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    // Leaves at once, so nothing more of this page is drawn after the switch. The bank's own page
    // is the target only while that bank is live; otherwise the list of banks is.
    return quizui_set_page(st, quizui_bank_is_live(app, st.bank_id) ? kQuizBankPage : kQuizBankList);
  }
  ui_page_header(icon(Icon::set_exam), "Exams", "Take an exam someone set, or set one from your quiz - the server marks it");
  if (groups_connect_first(app)) exams_page_connected(app, st);
}


// The message is built from `exam_taken` each frame, also while that is still null, which
// exams_start_message accepts. The result of exams_start can be dropped because it shows its own
// toast when it fails.
void exams_start_confirmation(App& app, QuizScreenState& st) {
  const std::string message = exams_start_message(st.exam_taken);
  if (ui_confirm_popup("start_exam", message.c_str(), "Start")) exams_start(app, st);
}
