// "Check the new questions": takes a finished make-questions reply and shows
// the waiting batch, to untick and add to a quiz. Every frame after the page.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ai/material/questions.h"
#include "core/text.h"
#include "core/timeid.h"
#include "quiz/banks.h"
#include "quiz/marking.h"
#include "quiz/screens/make_questions.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Also the popup's ID: the open test, OpenPopup and the modal's begin must all use this same
// string.
constexpr const char* kTitle = "Check the new questions";

void take_reply(App& app, QuizScreenState& st) {
  // A local batch, since the parser writes to it even when it finds no questions; the one on show
  // in st is replaced only after success.
  QuestionBatch batch;
  if (!quizui_take_questions_reply(app, st.make_reply, "The AI didn't return any usable questions.", batch)) return;
  // Questions that name no source of their own get the title of the material they were made from.
  for (Question& q : batch.questions)
    if (q.source.empty()) q.source = st.make_source_title;
  quizui_show_new_questions(st, std::move(batch));
}

// The AI's own words, wrapped, never looked up.
void own_text(const std::string& text, const ImVec4& color) {
  TrOwnText own;
  // An empty text is drawn as a space, so it still takes up its line.
  ui_text_wrapped_colored(color, text.empty() ? " " : text.c_str());
}

void draw_options(const Question& q) {
  const ThemeColors& t = ui_theme();
  const std::string mark = std::string("  ") + icon(Icon::check);
  char line[64];
  for (size_t k = 0; k < q.options.size(); ++k) {
    const int32_t index = static_cast<int32_t>(k);
    // An extended-matching question's keys are its stems', listed below.
    const bool right = q.type == "mcq" ? index == q.answer
                       : q.type == "multi"
                           ? std::find(q.answers.begin(), q.answers.end(), index) != q.answers.end()
                           : false;
    // Only the short letter prefix goes through the fixed buffer; the option's text, of any
    // length, is joined on as a string.
    std::snprintf(line, sizeof line, "%s) ", quizui_option_letter(index).c_str());
    own_text(line + q.options[k] + (right ? mark : std::string()), right ? t.success : t.text);
  }
  // For "emq" the options above carry no tick; each stem is listed with the letter of its answer
  // instead.
  if (q.type != "emq") return;
  for (size_t i = 0; i < q.stems.size(); ++i) {
    const QuestionStem& s = q.stems[i];
    std::snprintf(line, sizeof line, "%d) ", static_cast<int>(std::min<size_t>(i + 1, 999999)));
    own_text(line + s.text + ": " + quizui_option_letter(s.answer), t.success);
  }
}

void draw_question(const Question& q) {
  const ThemeColors& t = ui_theme();
  ui_textf_colored(t.text_muted, "%s", question_kind_label(q.type));
  own_text(q.stem, t.text);
  // These three kinds have options to list; any other kind shows its answer as one line of text.
  if (q.type == "mcq" || q.type == "multi" || q.type == "emq") {
    draw_options(q);
  } else {
    const std::string answer = question_answer_text(q);
    ImGui::PushStyleColor(ImGuiCol_Text, t.success);
    ui_textf_wrapped("Answer: %s", answer.c_str());
    ImGui::PopStyleColor();
  }
  if (!q.explanation.empty()) own_text(text_one_line(q.explanation, 300), t.text_muted);
  for (const std::string& tip : aigen_question_tips(q)) ui_text_wrapped_colored(t.warning, tip.c_str());
}

// The ticked questions into the target quiz; gives the quiz's id.
std::string add_ticked(App& app, QuizScreenState& st) {
  // Copied whole and then emptied of questions, so that what else the batch carries still reaches
  // aigen_save_questions with the ticked ones.
  QuestionBatch batch = question_batch_copy(st.check_batch);
  batch.questions.clear();
  for (size_t i = 0; i < st.check_batch.questions.size(); ++i)
    if (i < st.check_ticks.size() && st.check_ticks[i] == 1) batch.questions.push_back(st.check_batch.questions[i]);
  std::string target = st.make_bank_id;
  // The chosen quiz may have been deleted while the batch waited. The name then comes from the
  // source title, or from today's date without one, and a quiz that already has that name is
  // reused.
  if (target.empty() || !quizui_bank_is_live(app, target)) {
    const std::string name =
        st.make_source_title.empty() ? "AI questions " + day_to_text(app.today) : st.make_source_title;
    target = quiz_bank_find_or_create(app.store, name);
  }
  int32_t skipped = 0;
  // Near duplicates are left out and counted apart: 6 added and 2 skipped read "Added 6 questions
  // (2 were too like ones you have)".
  const int32_t added = aigen_save_questions(app.store, target, batch, &skipped);
  std::string toast = "Added " + std::to_string(added) + " questions";
  if (skipped > 0) toast += " (" + std::to_string(skipped) + " were too like ones you have)";
  app_show_toast(app.toasts, toast, false, app.app_time);
  return target;
}

void draw_modal(App& app, QuizScreenState& st) {
  // The flag is the wish and the popup follows it: set anywhere, it opens the popup on the next
  // draw. The size applies to the next window begun, so it must be set right before the modal; a
  // work area of 1280 x 800 that isn't narrow gives at most 1049.6 x 656.
  if (st.check_open && !ImGui::IsPopupOpen(kTitle)) {
    ImGui::OpenPopup(kTitle);
    const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
    const float f = ui_is_narrow() ? 0.96f : 0.82f;
    ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(52), f * work.x), f * work.y));
  }
  if (!ui_begin_modal(kTitle, &st.check_open)) return;
  // The flag can be cleared while the popup is still open. The modal has begun by now, so EndPopup
  // is needed on this path too.
  if (!st.check_open) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const ThemeColors& t = ui_theme();
  std::vector<Question>& questions = st.check_batch.questions;
  // Makes one tick per question, new ones ticked and existing ones kept, so the loop below can
  // index the ticks without a check.
  st.check_ticks.resize(questions.size(), 1);
  // Counted before the checkboxes are drawn, so a click changes the number on the Add button one
  // frame later.
  const int n = static_cast<int>(std::count(st.check_ticks.begin(), st.check_ticks.end(), uint8_t{1}));
  // A quiz gone meanwhile: Add makes a new one.
  const std::string target = quizui_bank_is_live(app, st.make_bank_id) ? quizui_bank_name(app, st.make_bank_id)
                                                                        : tr_string("a new quiz");
  ui_muted_textf("Untick anything wrong or unclear. Questions much like ones you have are skipped. Adding to: %s",
                 target.c_str());
  for (const std::string& m : st.check_batch.messages) ui_text_wrapped_colored(t.warning, m.c_str());
  ImGui::Separator();
  // Leaves 1.6 rows for the buttons: 600 free with rows of 30 gives 552. The lower bound used
  // below matters in a tiny window, as ImGui reads a zero or negative child size as "fill what is
  // left".
  const float height = ImGui::GetContentRegionAvail().y - 1.6f * ImGui::GetFrameHeightWithSpacing();
  if (ImGui::BeginChild("items", ImVec2(-FLT_MIN, std::max(height, ImGui::GetFrameHeight())),
                        ImGuiChildFlags_NavFlattened)) {
    for (size_t i = 0; i < questions.size(); ++i) {
      // The checkboxes share the label "##k"; the index is what tells them apart.
      ImGui::PushID(static_cast<int>(i));
      bool tick = st.check_ticks[i] == 1;
      if (ui_checkbox("##k", &tick)) st.check_ticks[i] = tick ? 1 : 0;
      ImGui::SameLine();
      // Uses the value after the click, so an unticked question dims in the same frame. The
      // checkbox stays outside the block, or it couldn't be ticked again.
      ImGui::BeginDisabled(!tick);
      ImGui::BeginGroup();
      draw_question(questions[i]);
      ImGui::EndGroup();
      ImGui::EndDisabled();
      ImGui::Separator();
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  char label[64];
  std::snprintf(label, sizeof label, "Add %d questions", n);
  ImGui::BeginDisabled(n == 0);
  const bool add = ui_primary_button(label);
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ui_secondary_button("Cancel");
  // The questions are saved first, as that gives the id to open, which may be a quiz made just
  // now.
  if (add) quizui_open_bank(st, add_ticked(app, st));
  if (add || cancel) {
    st.check_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

bool quizui_take_questions_reply(App& app, std::shared_future<AiReply>& reply_future, const char* no_questions,
                                 QuestionBatch& batch) {
  // A wait of zero seconds only asks whether the reply is there, so the frame never blocks on the
  // AI.
  if (!reply_future.valid() || reply_future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  // Copied out before the future is reset, because get() on a shared future gives a reference into
  // the state the reset may free. The reset makes valid() false, so one reply is taken once.
  const AiReply reply = reply_future.get();
  reply_future = std::shared_future<AiReply>();
  // A failed or empty reply leaves the batch on show (a follow-up's, say) as it is.
  if (!reply.ok) {
    app_show_toast(app.toasts, "AI request failed: " + reply.error, true, app.app_time);
    return false;
  }
  std::string message;
  batch = aigen_questions_parse(reply.text, &message);
  if (batch.questions.empty()) {
    // The parser's own message is preferred; the caller's text stands in when it gave none.
    app_show_toast(app.toasts, message.empty() ? no_questions : message, true, app.app_time);
    return false;
  }
  return true;
}

void quizui_show_new_questions(QuizScreenState& st, QuestionBatch batch) {
  st.check_batch = std::move(batch);
  // Sized from the stored batch, not from the parameter, which has been moved from by now.
  st.check_ticks.assign(st.check_batch.questions.size(), 1);
  st.check_open = true;
}

void quizui_check_new_questions(App& app, QuizScreenState& st) {
  quizui_make_poll(app, st);
  // Taken before the modal is drawn, so a batch that has just arrived opens in this same frame.
  take_reply(app, st);
  draw_modal(app, st);
}
