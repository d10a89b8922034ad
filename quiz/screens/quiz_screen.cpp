/*
 * Runs the Quizzes screen: each frame it does the background work, draws the page that st.page
 * names, then draws the dialogs that may appear over it. Everything shares one QuizScreenState, so
 * moving to another page means filling that page's fields and setting st.page; the switch in
 * quizui_draw acts on it at its next pass. The opening functions prepare those fields, and the
 * editor's opener also turns a stored question into editable text. Small helpers for names, times,
 * rounding, the bank picker and the back button finish the file.
 */
#include "quiz/screens/quiz_screen.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "quiz/banks.h"
#include "quiz/screens/bank_list.h"
#include "quiz/screens/export_page.h"
#include "quiz/screens/import_page.h"
#include "quiz/screens/make_questions.h"
#include "quiz/screens/quiz_run.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// True only while a result is still being worked on. A future that holds a finished result counts
// as not pending. The valid() test has to come first, because waiting on a future without shared
// state is undefined.
template <class Future>
bool pending(const Future& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

}  // namespace

void QuizzesScreen::draw(App& app) { quizui_draw(app, state); }

int QuizzesScreen::badge(App& app) { return quizui_badge_count(app, state); }

bool QuizzesScreen::busy(App&) { return quizui_is_busy(state); }

// The background steps run before the switch, so the page draws with this frame's counts and
// imported records. The handler set here keeps a reference to st, so st must outlive its use by
// the import dialog.
void quizui_draw(App& app, QuizScreenState& st) {
  // Question files, and documents on the import and make-questions pages.
  app.import_dialog.frame_drop_handler = [&st](App& a, const std::string& path) {
    return quizui_take_dropped_file(a, st, path);
  };
  quizui_import_tick(app, st);  // reads landing and an import's slice of storing, whatever the page
  quizui_refresh_counts(app, st);
  // A bank can disappear while its page is open. The switch to the list happens before focus and
  // drawing, so the bank page is never entered with a dead id.
  if (st.page == kQuizBankPage && !quizui_bank_is_live(app, st.bank_id)) st.page = kQuizBankList;
  ui_focus_page(st.page);
  // An export pressed before the student left its page still finishes.
  if (st.page != kQuizExport) quizui_export_step(app, st);
  switch (st.page) {
    case kQuizBankList: quizui_bank_list_page(app, st); break;
    case kQuizBankPage: quizui_bank_page(app, st); break;
    case kQuizStart: quizui_start_page(app, st); break;
    case kQuizRun: quizui_run_page(app, st); break;
    case kQuizResults: quizui_results_page(app, st); break;
    case kQuizEditor: quizui_question_editor(app, st); break;
    case kQuizBrowser: quizui_question_browser(app, st); break;
    case kQuizStatistics: quizui_statistics_page(app, st); break;
    case kQuizOptions: quizui_options_page(app, st); break;
    case kQuizImport: quizui_import_page(app, st); break;
    case kQuizExport: quizui_export_page(app, st); break;
    case kQuizMakeQuestions: quizui_make_questions_page(app, st); break;
    case kQuizGroups: groups_page(app, st); break;
    case kQuizExams: exams_page(app, st); break;
    // An unknown page number draws no page in this frame; the list appears in the next one.
    default: st.page = kQuizBankList; break;
  }
  quizui_check_new_questions(app, st);
  quizui_bank_dialogs(app, st);
  quizui_start_pending_confirm(app, st);
}

int quizui_badge_count(App& app, QuizScreenState& st) {
  quizui_refresh_counts(app, st);
  return quizui_counts_of(st, "").due;
}

// Two kinds of waiting count as busy: work still running, and for the marking job and the server
// request also a finished result that nobody has taken yet. Those two stay busy until their future
// is consumed, so a result that is ready still gets a frame to collect it.
bool quizui_is_busy(QuizScreenState& st) {
  if (pending(st.make_reply) || pending(st.run_marking_job) || pending(st.followup)) return true;
  if (quizui_make_busy(st)) return true;
  if (quiz_counts_pending(st.counts)) return true;  // frames come until the counts land
  if (quizui_export_busy(st)) return true;  // the export page takes records or waits for its file
  if (quizui_import_busy(st)) return true;
  if (st.run_marking_job.valid()) return true;  // a mark waits to be taken
  return st.request.valid();  // in flight, or a reply waits to be polled
}

// The bank list is rebuilt only when the counts refresh returns true, so st.banks can be older
// than the store between refreshes.
void quizui_refresh_counts(App& app, QuizScreenState& st) {
  if (quiz_counts_refresh(st.counts, app.store, app.today)) st.banks = quiz_bank_list(app.store);
}

QuizBankCounts quizui_counts_of(const QuizScreenState& st, const std::string& bank_id) {
  return quiz_counts_of(st.counts, bank_id);
}

void quizui_set_page(QuizScreenState& st, int32_t page) { st.page = page; }

// The id isn't checked here; quizui_draw sends the screen back to the list if the bank isn't live.
void quizui_open_bank(QuizScreenState& st, std::string_view bank_id) {
  st.bank_id = std::string(bank_id);
  quizui_set_page(st, bank_id.empty() ? kQuizBankList : kQuizBankPage);
}

// Clears what an earlier import left behind, so its text, error or finished state can't show up
// for the new bank.
void quizui_open_import(QuizScreenState& st, std::string_view bank_id, int32_t return_page) {
  st.import_bank_id = std::string(bank_id);
  st.import_return_page = return_page;
  st.import_path.clear();
  st.import_content.clear();
  st.import_paste_text.clear();
  st.import_error.clear();
  st.import_done = false;
  quizui_set_page(st, kQuizImport);
}

void quizui_open_export(QuizScreenState& st, std::string_view bank_id, const std::vector<std::string>& question_ids,
                        int32_t return_page) {
  st.export_bank_id = std::string(bank_id);
  st.export_question_ids = question_ids;
  st.export_return_page = return_page;
  quizui_set_page(st, kQuizExport);
}

void quizui_open_make_questions(QuizScreenState& st, std::string_view bank_id, int32_t return_page) {
  st.make_bank_id = std::string(bank_id);
  st.make_return_page = return_page;
  quizui_set_page(st, kQuizMakeQuestions);
}

void quizui_open_statistics(QuizScreenState& st, std::string_view bank_id) {
  st.stats_bank_id = std::string(bank_id);
  st.stats_valid = false;
  quizui_set_page(st, kQuizStatistics);
}

// Gives a question the fewest rows its kind can be edited with. Lists that are long enough stay as
// they are: an "mcq" with 3 options keeps 3, while one with 1 option grows to 4 and keeps its
// first.
void question_apply_kind_defaults(Question& q) {
  auto at_least = [](auto& list, size_t fewest, size_t n) {
    if (list.size() < fewest) list.resize(n);
  };
  if (q.type == "multi" || q.type == "mcq") at_least(q.options, 2, 4);
  if (q.type == "emq") at_least(q.options, 2, 5);
  if (q.type == "tf" || q.type == "tfr") {
    // The two options are always rewritten in this order, so answer 0 means True and 1 means
    // False; any positive answer becomes 1, any other 0.
    q.options = {"True", "False"};
    q.answer = q.answer > 0 ? 1 : 0;
  }
  if (q.type == "match") at_least(q.pairs, 2, 3);
  if (q.type == "order") at_least(q.items, 2, 4);
  if (q.type == "emq" && q.stems.empty()) q.stems.resize(2);
}

// An id that the store doesn't have is treated like an empty one and opens a new question. That
// question takes the given bank, or else the first in the list, or none when there are no banks.
// Edits go to a copy in st, so the stored record stays unchanged here.
void quizui_open_editor(App& app, QuizScreenState& st, std::string_view question_id, std::string_view bank_id,
                        int32_t return_page) {
  st.editor_question = Question{};
  const json* record = question_id.empty() ? nullptr : store_get(app.store, "questions", question_id);
  const bool is_new = record == nullptr;
  if (record) {
    st.editor_question = question_from_json(*record);
  } else if (!bank_id.empty()) {
    st.editor_question.bank_id = std::string(bank_id);
  } else {
    const std::vector<json*> banks = quiz_bank_list(app.store);
    if (!banks.empty()) st.editor_question.bank_id = json_get_string(*banks.front(), "id");
  }
  Question& q = st.editor_question;
  question_apply_kind_defaults(q);

  char buf[64];
  st.editor_tags_text = quizui_join(q.tags, " ");
  st.editor_keywords_text = quizui_join(q.keywords, "; ");
  st.editor_value_text.clear();
  // A new question starts with an empty value field, but an existing one whose value is 0 shows
  // "0".
  if (!(is_new && q.value == 0)) {
    std::snprintf(buf, sizeof buf, "%g", q.value);
    st.editor_value_text = buf;
  }
  st.editor_tolerance_text.clear();
  // The percentage wins when both tolerances are set: 5 percent shows as "5%", an absolute 0.5 as
  // "0.5".
  if (q.tolerance_pct > 0) {
    std::snprintf(buf, sizeof buf, "%g%%", q.tolerance_pct);
    st.editor_tolerance_text = buf;
  } else if (q.tolerance > 0) {
    std::snprintf(buf, sizeof buf, "%g", q.tolerance);
    st.editor_tolerance_text = buf;
  }
  st.editor_blank_texts.clear();
  for (const std::vector<std::string>& accepted : q.blanks) st.editor_blank_texts.push_back(quizui_join(accepted, " | "));
  st.editor_case_text.clear();
  st.editor_case_mode = q.case_id.empty() ? 0 : 2;
  st.editor_explain_options = !q.option_expl.empty();
  st.editor_return_page = return_page;
  st.editor_just_opened = true;
  quizui_set_page(st, kQuizEditor);
}

void quizui_make_questions_from(App& app, QuizScreenState& st, std::string_view bank_id, std::string source_text,
                                std::string source_title) {
  // Read before the page changes. If the make-questions page is already showing, its earlier
  // return page is kept; otherwise going back would lead to the page itself.
  const int32_t back = st.page == kQuizMakeQuestions ? st.make_return_page : st.page;
  quizui_open_make_questions(st, bank_id, back);
  st.make_source_kind = 0;
  st.make_source_text = std::move(source_text);
  st.make_source_title = std::move(source_title);
  app_open_screen(app, "quizzes");
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities give 0, and the
// clamp keeps the result within int32_t.
int32_t quizui_round_whole(double x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(x, -1e9, 1e9)));
}

bool quizui_back_button(const char* label) {
  const bool clicked = ui_back_button(label);
  // The Escape that closes a popup closes it before this frame's pages draw,
  // so a popup open in the frame before also keeps the page.
  static int popup_frame = -2;
  const int frame = ImGui::GetFrameCount();
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) popup_frame = frame;
  const bool popup_just_closed = frame >= popup_frame && frame - popup_frame <= 1;  // a new context counts again
  // While a text field has the keyboard, Escape belongs to that field and must not leave the page.
  const bool keys_free = !ImGui::GetIO().WantTextInput && !popup_just_closed;
  return clicked || (keys_free && ImGui::IsKeyPressed(ImGuiKey_Escape, false));
}

bool quizui_bank_is_live(App& app, std::string_view bank_id) {
  return !bank_id.empty() && store_get(app.store, "banks", bank_id) != nullptr;
}

// An id missing from the store gives the same name as an empty id.
std::string quizui_bank_name(App& app, std::string_view bank_id) {
  const json* bank = bank_id.empty() ? nullptr : store_get(app.store, "banks", bank_id);
  return bank ? json_get_string(*bank, "name") : std::string("All quizzes");
}

// The returned text is settled before the list is drawn, so a pick changes selected at once but
// the text only on the next call. An id that isn't in the list shows the fallback text and stays
// in selected.
std::string quizui_bank_picker(App& app, const char* label, std::string& selected, bool allow_none,
                               const char* none_label) {
  const std::vector<json*> banks = quiz_bank_list(app.store);
  std::string preview;
  bool found = false;
  for (const json* bank : banks) {
    if (json_get_string(*bank, "id") == selected) {
      preview = json_get_string(*bank, "name");
      found = true;
      break;
    }
  }
  if (!found) preview = allow_none ? std::string(none_label) : std::string("Choose a quiz");
  if (ui_begin_combo(label, preview.c_str(), ImGuiComboFlags_HeightLarge)) {
    if (allow_none && ImGui::Selectable(none_label, selected.empty())) selected.clear();
    for (const json* bank : banks) {
      const std::string id = json_get_string(*bank, "id");
      const std::string name = json_get_string(*bank, "name");
      // Nested names are indented by depth: "A::B::C" has depth 2, so it shows as 6 spaces and
      // "C". The id after "##" is hidden by ImGui and keeps banks with equal leaf names apart.
      std::string item(static_cast<size_t>(3 * quizui_name_depth(name)), ' ');
      item += quizui_leaf_name(name) + "##" + id;
      if (ImGui::Selectable(item.c_str(), id == selected)) selected = id;
    }
    ImGui::EndCombo();
  }
  return preview;
}

std::string quizui_leaf_name(std::string_view name) {
  const size_t cut = name.rfind("::");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 2));
}

// Counts separators without overlap, since each search resumes after the two colons just found.
int32_t quizui_name_depth(std::string_view name) {
  int32_t n = 0;
  for (size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::", at + 2)) ++n;
  return n;
}

// 75 gives "1:15" and 3725 gives "1:02:05"; negative times show as "0:00".
std::string quizui_time_text(int32_t seconds) {
  const int32_t s = std::max(0, seconds);
  char buf[32];
  if (s < 3600) std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string quizui_option_letter(int32_t index) { return quiz_shown_position_letter(index); }

void quizui_wrapped_text(const std::string& text) { ui_text_ex(text.empty() ? " " : text.c_str(), nullptr, true); }

std::string quizui_join(const std::vector<std::string>& list, std::string_view separator) {
  return quiz_join(list, separator);
}
