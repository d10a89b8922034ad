// New questions on a quiz's mistakes: the results page's button, the request
// on its own thread, and the poll that hands the reply to the check dialog.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "ai/material/questions.h"
#include "quiz/screens/make_questions.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kSystem = "You write accurate exam questions. Reply with JSON only.";
constexpr int kTokens = 6000;

std::vector<AiMessage> followup_messages(std::string prompt) { return {AiMessage{"user", std::move(prompt), {}}}; }

}  // namespace

// Returns without waiting for the reply; the prompt is moved along, so the caller's strings may go
// away meanwhile.
std::shared_future<AiReply> quizui_followup_start(AiConfig config, std::string prompt) {
  return ai_job_start_detached(std::move(config), kSystem, followup_messages(std::move(prompt)), kTokens).share();
}

// Returns the reply itself instead of a future, with the same system text, message form and token
// limit, so both ways ask alike.
AiReply quizui_followup_request(const AiConfig& config, const std::string& prompt) {
  return ai_job_start(config, kSystem, followup_messages(prompt), kTokens);
}

// One question per mistake, up to 10: 3 mistakes give 3, and 25 give 10. The cap comes before the
// cast, so the value fits.
int32_t quizui_followup_count(size_t mistakes) { return static_cast<int32_t>(std::min<size_t>(mistakes, 10)); }

void quizui_followup_button(App& app, QuizScreenState& st, float width) {
  // A valid future is the only sign that a request is under way; it keeps a second press from
  // replacing the first.
  const bool asking = st.followup.valid();
  ImGui::BeginDisabled(asking);
  const std::string label =
      asking ? std::string("Writing questions...") : icon_label(Icon::assistant, "New questions on what I missed");
  const bool pressed = ui_button(label.c_str(), ImVec2(width, 0));
  ImGui::EndDisabled();
  if (!pressed || asking) return;
  const std::vector<std::string>& mistakes = st.run_result.mistakes;
  // The Store is read here, before the request starts, so the request is given only finished text.
  std::string prompt = aigen_followup_prompt(app.store, mistakes, quizui_followup_count(mistakes.size()));
  st.followup = std::shared_future<AiReply>();
  st.followup = quizui_followup_start(ai_config_from_settings(app.settings), std::move(prompt));
}

void quizui_followup_poll(App& app, QuizScreenState& st) {
  QuestionBatch batch;
  if (!quizui_take_questions_reply(app, st.followup, "The AI didn't return any questions.", batch)) return;
  const std::vector<std::string>& mistakes = st.run_result.mistakes;
  const json* first = mistakes.empty() ? nullptr : store_get(app.store, "questions", mistakes.front());
  // The new questions are aimed at the bank of the first mistake. If there is no mistake or that
  // question is gone, the screen's own bank is used.
  st.make_bank_id = first ? json_get_string(*first, "bank_id") : st.bank_id;
  quizui_show_new_questions(st, std::move(batch));
}
