// The review of one item of an ended quiz, drawn by the results page in its
// place while review_index names an item.
#include <imgui.h>

#include <string>

#include "ai/material/questions.h"
#include "quiz/marking.h"
#include "quiz/mistakes.h"
#include "quiz/screens/quiz_run.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Draws the case, the stem, the item's answer beside the right one and the feedback, then acts on
// the buttons. The index must be below items.size(), because nothing here checks it.
void question_card(App& app, QuizScreenState& st, size_t index, const Question& q) {
  const ThemeColors& t = ui_theme();
  const QuizItem& item = st.run_session.items[index];
  // ui_card_end is due even when ui_card_begin returns false.
  if (!ui_card_begin("rq")) return ui_card_end();
  // A question without a case skips the lookup, and a case no longer in the store gives null, so
  // the card then starts at the stem.
  if (const json* c = q.case_id.empty() ? nullptr : store_get(app.store, "cases", q.case_id)) {
    ui_section_label("Case");
    quizui_wrapped_text(json_get_string(*c, "text"));
    ImGui::Spacing();
  }
  ui_push_font(1, 1.1f);
  quizui_wrapped_text(q.stem);
  ui_pop_font();
  ImGui::Spacing();

  // The answer widgets draw the run's working answer: lend them this item's.
  const size_t saved_index = st.run_index;
  // A copy, moved back after the feedback. Nothing up to that point may return early, or the run
  // would be left holding this item's answer and index.
  StoredAnswer saved_answer = st.run_answer;
  const bool saved_checked = st.run_checked;
  st.run_answer = item.answer;
  st.run_checked = true;
  st.run_index = index;
  quizui_answer_widgets(st, q, item, true);
  ImGui::Spacing();
  ui_textf_colored(t.text_muted, "%s", "You answered:");
  ImGui::SameLine();
  quizui_wrapped_text(quizui_answer_text(q, item, item.answer));
  ui_textf_colored(t.success, "%s", "Answer:");
  ImGui::SameLine();
  quizui_wrapped_text(quiz_shown_right_answer(q, item));
  ImGui::Spacing();
  // Still inside the loan: it is handed st, so the index, answer and checked state there must be
  // this item's.
  quizui_answer_feedback(app, st, app.store, q, item);
  st.run_index = saved_index;
  st.run_answer = std::move(saved_answer);
  st.run_checked = saved_checked;
  ImGui::Spacing();

  if (ui_button(icon_label(Icon::explain, "Explain with AI").c_str()))
    assistant_ask_and_show(app, aigen_explain_question_prompt(app.store, q, item, item.answer));
  ImGui::SameLine();
  if (ui_button(icon_label(Icon::cards, "Make a flashcard").c_str()) &&
      !quiz_mistakes_to_cards(app.store, item.question_id, app.today, "").empty())
    app_show_toast(app.toasts, "Added to the deck \"Quiz mistakes\".", false, app.app_time);
  ImGui::SameLine();
  // A question deleted since the quiz has nothing to edit.
  ImGui::BeginDisabled(q.id.empty());
  const bool edit = ui_button(icon_label(Icon::edit, "Edit").c_str());
  ImGui::EndDisabled();
  ui_card_end();
  // Kept until the card is closed, because opening the editor can change st.page, which the caller
  // tests next.
  if (edit) quizui_open_editor(app, st, q.id, q.bank_id, kQuizResults);
}

}  // namespace

void quizui_review_page(App& app, QuizScreenState& st, size_t index) {
  if (quizui_back_button("Results")) {
    st.review_index = -1;
    return;
  }
  const Question q = quiz_item_question(st.run_session, app.store, index);
  const std::string title = "Question " + std::to_string(index + 1);
  ui_page_header(icon(Icon::questions), title.c_str(), question_kind_label(q.type));
  question_card(app, st, index, q);
  // Edit may have left the results page. Stopping here leaves review_index on this item.
  if (st.page != kQuizResults) return;

  ImGui::BeginDisabled(index == 0);
  const bool previous = ui_ghost_button(icon_label(Icon::back_arrow, "Previous").c_str());
  ImGui::EndDisabled();
  ImGui::SameLine();
  // With 5 items, index 4 disables Next, as index 0 disables Previous, so review_index stays
  // within the items.
  ImGui::BeginDisabled(index + 1 >= st.run_session.items.size());
  // The back arrow is reused with its mirroring inverted, so it points forward in both reading
  // directions. It follows the word, so icon_label isn't used.
  const std::string next = std::string("Next  ") + icon_in(Icon::back_arrow, !rtl_is_mirroring());
  const bool forward = ui_ghost_button(next.c_str());
  ImGui::EndDisabled();
  if (previous) st.review_index = static_cast<int32_t>(index) - 1;
  if (forward) st.review_index = static_cast<int32_t>(index) + 1;
}
