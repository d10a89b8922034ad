// Scaffolding: the assistant's engine (being built).
#include "ai/assistant/engine.h"

#include <memory>

#include "app/app.h"

AssistantState& assistant_state(App& app) {
  if (!app.assistant) app.assistant = std::make_shared<AssistantState>();
  return *app.assistant;
}

void assistant_load_chat(AssistantState& st, const std::string& path) { st.chat_path = path; }
bool assistant_save_chat(AssistantState&) { return false; }
bool assistant_ask(App&, const std::string&) { return false; }
void assistant_send(App&) {}
void assistant_poll(App&) {}
void assistant_new_chat(AssistantState& st) {
  st.messages.clear();
  st.actions.clear();
  st.lookup_turns = 0;
}
void ai_test_start(AssistantState&, const Settings&) {}
void assistant_abandon_threads(AssistantState&) {}
std::string assistant_join_key(const AiMessage&, size_t index) { return std::to_string(index); }
std::string study_plan_prompt(App&) { return {}; }
