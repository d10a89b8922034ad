// Scaffolding: the "Ask the AI" screen (being built).
#include "ai/screens/assistant_screen.h"

#include "ai/assistant/engine.h"
#include "ui/widgets.h"

void AssistantScreen::draw(App& app) {
  ui_heading(title_);
  app_draw_not_available();
  (void)app;
}
void AssistantScreen::tick(App& app) { busy_ = assistant_state(app).pending.valid(); }
void AssistantScreen::on_open(App&) {}
void assistant_ask_and_show(AssistantScreen&, App& app, const std::string& text) {
  if (assistant_ask(app, text)) app_open_screen(app, "assistant");
}
void assistant_set_material_and_show(AssistantScreen&, App& app, const std::string& note_id) {
  assistant_state(app).note = note_id;
  app_open_screen(app, "assistant");
}
void assistant_run_action(App&, const json&, const std::string&) {}
void assistant_draw_header(App&, AssistantScreen&) {}
void assistant_draw_chat(App&, AssistantScreen&) {}
void assistant_draw_ideas(App&, AssistantScreen&) {}
void assistant_draw_actions(App&, size_t) {}
void assistant_draw_input(App&, AssistantScreen&) {}
