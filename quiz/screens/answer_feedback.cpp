// The feedback under a checked answer, the self-mark of written answers (by
// the student or the AI), and the exam's "Mark your written answers" pass.
#include "quiz/screens/quiz_run.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <thread>

#include "ai/material/questions.h"
#include "core/text.h"
#include "quiz/finish.h"
#include "quiz/marking.h"
#include "quiz/qstate.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kThumbsUp = "\xEE\x86\x8A";    // U+E18A
constexpr const char* kThumbsDown = "\xEE\x86\x89";  // U+E189

// `self` is below 0 until the student or the AI decides: 1 for a match, 0 for none.
bool waits_for_self_mark(const QuizItem& item) { return item.mark.needs_self_mark && item.answer.self < 0; }

// The last typed text of the answer; empty when there is none.
const std::string& last_text(const StoredAnswer& a) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string kNone;
  return a.texts.empty() ? kNone : a.texts.back();
}

// The item whose feedback the student is looking at.
size_t shown_index(const QuizScreenState& st) {
  // Self-marking comes first, then an item open for review on the results page, then the run's own
  // place. quizui_poll_ai_mark uses this to tell whether a reply belongs to the item on screen.
  if (st.run_self_marking) return st.run_self_index;
  if (st.page == kQuizResults && st.review_index >= 0) return static_cast<size_t>(st.review_index);
  return st.run_index;
}

void start_ai_mark(App& app, QuizScreenState& st, const Question& q, const QuizItem& item) {
  // Everything the worker needs is gathered here, so the thread touches neither the app nor the
  // screen state.
  QuizAiMarkRequest request{ai_config_from_settings(app.settings), aigen_marking_prompt(q, last_text(item.answer))};
  std::promise<AiReply> promise;
  // The future has to be taken before the promise is moved into the thread. The serial and index
  // noted beside it tell quizui_poll_ai_mark which run and item the reply is for.
  st.run_marking_job = promise.get_future();
  st.run_marking_serial = st.run_serial;
  st.run_marking_index = st.run_index;
  std::thread([request = std::move(request), promise = std::move(promise)]() mutable {
    // An exception leaving a thread's function would end the program, so it travels through the
    // promise and comes out at get() in quizui_poll_ai_mark.
    try {
      promise.set_value(quizui_ai_mark_request(request));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }).detach();
}

// The model answer and Yes / No / the AI; gives the student's decision, -1 none yet.
int32_t self_mark_controls(App& app, QuizScreenState& st, const Question& q, const QuizItem& item) {
  ui_section_label("Model answer");
  quizui_wrapped_text(q.model.empty() ? std::string("(none written)") : q.model);
  ImGui::Spacing();
  ui_text("Did yours match it?");
  char label[96];
  int32_t decision = -1;
  std::snprintf(label, sizeof label, "%s  Yes", kThumbsUp);
  if (ui_secondary_button(label)) decision = 1;
  ImGui::SameLine();
  std::snprintf(label, sizeof label, "%s  No", kThumbsDown);
  if (ui_secondary_button(label)) decision = 0;
  ImGui::SameLine();
  // Valid from start_ai_mark until the poll calls get(), so one request runs at a time; the button
  // stays disabled on other questions meanwhile.
  const bool pending = st.run_marking_job.valid();
  if (pending) {
    ImGui::BeginDisabled();
    ui_ghost_button("Marking...");
    ImGui::EndDisabled();
  } else {
    std::snprintf(label, sizeof label, "%s  Let the AI mark it", icon(Icon::explain));
    if (ui_ghost_button(label)) start_ai_mark(app, st, q, item);
  }
  return decision;
}

void verdict(const QuizItem& item) {
  const AnswerMark& m = item.mark;
  const std::string text = quizui_verdict_text(m, item.answer.answered);
  // Tested from best to worst, so an unanswered item gets the muted line and not the one for a
  // wrong answer.
  if (m.correct) {
    ui_textf_colored(ui_success_color(), "%s  %s", icon(Icon::done), text.c_str());
  } else if (m.fraction > 0) {
    ui_textf_colored(ui_warning_color(), "%s  %s", icon(Icon::error), text.c_str());
  } else if (item.answer.answered) {
    ui_textf_colored(ui_danger_color(), "%s  %s", icon(Icon::wrong), text.c_str());
  } else {
    ui_textf_colored(ui_muted_color(), "%s  %s", icon(Icon::search_help), text.c_str());
  }
  if (!m.feedback.empty()) {
    ImGui::SameLine();
    ui_textf_colored(ui_muted_color(), "  %s", m.feedback.c_str());
  }
}

void option_explanations(const Question& q, const QuizItem& item) {
  if (q.type != "mcq" && q.type != "multi") return;
  // With no explanation written, not even the spacing is drawn.
  if (std::none_of(q.option_expl.begin(), q.option_expl.end(), [](const std::string& e) { return !e.empty(); })) {
    return;
  }
  ImGui::Spacing();
  // The letter follows the shown position p, the text the question's own index o. With
  // option_order {2, 0, 1} the first line has the first letter and explains option 2.
  for (size_t p = 0; p < item.option_order.size(); ++p) {
    const int32_t o = item.option_order[p];
    if (o < 0 || static_cast<size_t>(o) >= q.option_expl.size() || q.option_expl[o].empty()) continue;
    const bool right = q.type == "multi" ? std::find(q.answers.begin(), q.answers.end(), o) != q.answers.end()
                                         : o == q.answer;
    ui_textf_colored(right ? ui_success_color() : ui_muted_color(), "%s)",
                     quizui_option_letter(static_cast<int32_t>(p)).c_str());
    ImGui::SameLine();
    ui_text_wrapped_colored(ui_muted_color(), q.option_expl[o].c_str());
  }
}

void feedback_block(const QuizScreenState& st, const Question& q, const QuizItem& item) {
  if (!st.run_message.empty()) ui_text_wrapped_colored(ui_muted_color(), st.run_message.c_str());
  verdict(item);
  const std::string& t = q.type;
  // For "tf", "mcq" and "multi" the option rows already mark the right answer; "match" and "order"
  // show just the colours of their rows. The other types get the answer written out.
  if (!item.mark.correct && t != "tf" && t != "mcq" && t != "multi" && t != "match" && t != "order") {
    ui_textf_colored(ui_success_color(), "Answer:");
    ImGui::SameLine();
    quizui_wrapped_text(quiz_shown_right_answer(q, item));
  }
  option_explanations(q, item);
  if (!q.explanation.empty()) {
    ImGui::Spacing();
    ui_section_label("Why");
    quizui_wrapped_text(q.explanation);
  }
  if (!q.source.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
    ui_textf("Source: %s", text_one_line(q.source, 160).c_str());
    ImGui::PopStyleColor();
  }
}

}  // namespace

// Two thirds right gives lround(66.7), so "Partly right (67%)". Only a fraction of 0 tells
// answered from unanswered.
std::string quizui_verdict_text(const AnswerMark& mark, bool answered) {
  if (mark.correct) return "Correct!";
  if (mark.fraction > 0) {
    char text[48];
    std::snprintf(text, sizeof text, "Partly right (%ld%%)", std::lround(mark.fraction * 100));
    return text;
  }
  return answered ? "Not quite" : "Not answered";
}

// start_ai_mark calls this on its worker thread, so it must work from the request alone.
AiReply quizui_ai_mark_request(const QuizAiMarkRequest& request) {
  return ai_job_start(request.config, "You mark students' answers fairly. Reply with JSON only.",
                      {AiMessage{"user", request.prompt, {}}}, 2000);
}

void quizui_poll_ai_mark(App& app, QuizScreenState& st) {
  if (!st.run_marking_job.valid()) return;
  // A wait of zero only asks whether the reply is there, so the frame isn't held up.
  if (st.run_marking_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  AiReply reply;
  try {
    // get() also empties the future, which brings the AI button back. A worker's exception is
    // turned into a failed reply and takes the same path as a refused request.
    reply = st.run_marking_job.get();
  } catch (const std::exception& e) {
    reply = AiReply{false, "", e.what()};
  }
  const size_t index = st.run_marking_index;
  // A reply for another run, or for an item that no longer exists, is dropped without a message.
  if (st.run_marking_serial != st.run_serial || index >= st.run_session.items.size()) return;
  if (!reply.ok) {
    app_show_toast(app.toasts, "AI request failed: " + reply.error, true, app.app_time);
    return;
  }
  double score = 0;
  std::string feedback;
  if (!aigen_marking_reply(reply.text, score, feedback)) {
    app_show_toast(app.toasts, "The AI's mark couldn't be read.", true, app.app_time);
    return;
  }
  // The line is shown just for the item on screen, but the mark below is applied either way. A
  // score of 0.7 gives "AI: 70%" and a self-mark of 1; 0.4 gives 0.
  if (index == shown_index(st)) {
    st.run_message = "AI: " + std::to_string(std::lround(score * 100)) + "% - " + feedback;
  }
  quizui_apply_self_mark(app, st, quizui_run_store(app, st), index, score >= 0.5 ? 1 : 0);
}

void quizui_apply_self_mark(App& app, QuizScreenState& st, Store& store, size_t index, int32_t self) {
  QuizSession& session = st.run_session;
  if (index >= session.items.size()) return;
  QuizItem& item = session.items[index];
  const bool finished = session.finished;
  // Once the attempt is stored, a question gone since has nothing to mark against.
  if (finished && !store_get(store, "questions", item.question_id)) return;

  // Worked on as a copy, so the item's answer itself changes through quiz_set_answer.
  StoredAnswer answer = item.answer;
  answer.self = self;
  // A self-mark marks the answer; it is not a change of answer.
  const bool was_changed = item.changed;
  quiz_set_answer(session, index, answer);
  // An item not changed before stays so, and its first answer takes the self-mark too, so that it
  // still equals the current one.
  if (!was_changed) {
    item.changed = false;
    item.first_answer = answer;
  }
  // Has to follow quiz_set_answer, as the mark is worked out from the answer held in the session.
  quiz_mark_item(session, store, index);
  // The run page keeps its working answer into the item when it moves on.
  if (index == st.run_index) st.run_answer.self = self;
  // Before the finish there is no stored attempt to correct. Afterwards the totals, the attempt's
  // item and, for an answered question, its schedule must follow the new mark and be saved.
  if (!finished) return;

  quiz_result_count(st.run_result, session, store);
  quiz_attempt_update_item(store, st.run_result, item);
  if (item.answer.answered) {
    quiz_update_qstate(store, item.question_id, item.mark.fraction, item.answer.conf, app.today);
  }
  app_save_data(app);
}

void quizui_answer_feedback(App& app, QuizScreenState& st, Store& store, const Question& q, const QuizItem& item) {
  // Polled first, so a mark that has just come in is applied before the item is tested.
  quizui_poll_ai_mark(app, st);
  if (!waits_for_self_mark(item)) {
    feedback_block(st, q, item);
    return;
  }
  const int32_t decision = self_mark_controls(app, st, q, item);
  // The decision and any AI request go to st.run_index, so `item` must be the one at that place.
  if (decision >= 0) quizui_apply_self_mark(app, st, store, st.run_index, decision);
}

void quizui_self_marking_page(App& app, QuizScreenState& st) {
  quizui_poll_ai_mark(app, st);
  Store& store = app.store;
  std::vector<QuizItem>& items = st.run_session.items;
  const size_t before = st.run_self_index;
  // Passes items that are unanswered or already decided and stops at the next one waiting. The
  // index is kept between frames, so a decision made below moves the page on in the next frame.
  while (st.run_self_index < items.size()) {
    const QuizItem& item = items[st.run_self_index];
    if (item.answer.answered) {
      quiz_mark_item(st.run_session, store, st.run_self_index);
      if (waits_for_self_mark(item)) break;
    }
    ++st.run_self_index;
  }
  // The AI's mark line belongs to the item it was given for.
  if (st.run_self_index != before) st.run_message.clear();

  // Nothing is left to mark, so the attempt is finished and saved before the results page opens.
  // review_index goes to -1 so that no item counts as under review.
  if (st.run_self_index >= items.size()) {
    st.run_self_marking = false;
    quiz_finish(st.run_result, st.run_session, store, app.today);
    st.review_index = -1;
    app_save_data(app);
    quizui_set_page(st, kQuizResults);
    return;
  }

  const size_t index = st.run_self_index;
  const QuizItem& item = items[index];
  const Question q = quiz_item_question(st.run_session, store, index);
  char subtitle[48];
  std::snprintf(subtitle, sizeof subtitle, "Question %zu", index + 1);
  ui_page_header(icon(Icon::edit), "Mark your written answers", subtitle);
  int32_t decision = -1;
  if (ui_card_begin("sm")) {
    ui_push_font(1, 1.1f);
    quizui_wrapped_text(q.stem);
    ui_pop_font();
    ImGui::Spacing();
    ui_section_label("You wrote");
    quizui_wrapped_text(last_text(item.answer));
    ImGui::Spacing();
    // start_ai_mark notes st.run_index as the item to mark, so it points at this item while the
    // controls are drawn and is put back after.
    const size_t shown = st.run_index;
    st.run_index = index;
    decision = self_mark_controls(app, st, q, item);
    st.run_index = shown;
  }
  ui_card_end();
  // Applied once the card is closed, so the item doesn't change while it is being drawn.
  if (decision >= 0) quizui_apply_self_mark(app, st, store, index, decision);
}
