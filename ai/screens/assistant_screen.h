// The "Ask the AI" screen: the mode, the attached note and the AI service in
// use; the chat as bubbles with the agent's proposals under its answers, to
// start, apply or decline one by one; ideas while the chat is empty; and the
// input box with quick prompts. Main thread; the chat itself is the engine's
// (ai/assistant/engine.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <cstdint>
#include <vector>

#include "ai/assistant/agent.h"
#include "app/app.h"
#include "core/json_util.h"

// What one message shows, kept while its role and content stay the same: the
// answer without its action block, the actions' keys and descriptions (per
// Store generation and day), and the measured text (per wrap width).
struct AssistantMessageView {
  std::string role;
  std::string content;
  AgentReply reply;               // "assistant" messages only
  std::vector<std::string> keys;  // one per action
  std::vector<AgentDescription> descriptions;
  std::vector<std::string> course_ids;  // the change's "course", found by name
  int64_t described_generation = -1;
  int32_t described_day = -1;
  float measured_wrap = -1, measured_font = 0;
  std::string measured_language;
  float text_width = 0;
};

class AssistantScreen : public Screen {
 public:
  AssistantScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  void draw(App& app) override;
  void tick(App& app) override;
  bool busy(App&) override { return busy_; }
  void on_open(App& app) override;
  bool listed() const override { return listed_; }

  bool focus_input = false;
  size_t seen_count = 0;
  int scroll_frames = 0;  // frames left to keep the chat scrolled to its end
  std::vector<AssistantMessageView> views;  // by message index

 private:
  const char* id_;
  const char* title_;
  bool listed_;
  bool busy_ = false;
};

// Asks the assistant and, when it takes the question, opens its screen.
void assistant_ask_and_show(AssistantScreen& screen, App& app, const std::string& text);
// Attaches a note as study material, saves the chat and opens the screen.
void assistant_set_material_and_show(AssistantScreen& screen, App& app, const std::string& note_id);
// Carries out one agent action and records the decision under its key.
void assistant_run_action(App& app, const json& action, const std::string& key);

void assistant_draw_header(App& app, AssistantScreen& screen);
void assistant_draw_chat(App& app, AssistantScreen& screen);
void assistant_draw_ideas(App& app, AssistantScreen& screen);
void assistant_draw_actions(App& app, size_t message_index);
void assistant_draw_input(App& app, AssistantScreen& screen);

// The view of message i, made anew when the message changed.
AssistantMessageView& assistant_message_view(App& app, std::vector<AssistantMessageView>& views, size_t i);
// The same with the descriptions brought up to the Store and day.
AssistantMessageView& assistant_described_view(App& app, std::vector<AssistantMessageView>& views, size_t i);
// The title "Save as note" gives the answer at message i.
std::string assistant_note_title(const AssistantState& st, size_t i);
