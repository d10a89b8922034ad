// The assistant's one conversation: the chat history kept in "chat.json",
// requests sent in the background in tutor or agent mode, look-up turns run
// by themselves, and the AI connection test. The record is touched on the
// main thread only; each request runs on a detached worker of its own and
// hands its reply through a promise that the frame loop polls without
// waiting.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"

struct App;
struct Settings;

inline constexpr size_t kChatKeptMessages = 200;
inline constexpr size_t kChatSentMessages = 30;
inline constexpr size_t kTutorMaterialBytes = 40000;
inline constexpr int kAgentLookupTurns = 3;

struct AssistantState {
  std::vector<AiMessage> messages;  // roles "user", "assistant", "lookup", "error"
  bool agent = true;
  std::map<std::string, std::string> actions;  // action key -> "done: ..." or "skipped"
  std::string input_text;
  std::string note;  // attached note id; "" none
  std::string test_status;
  std::future<AiReply> pending;       // valid while a chat request runs
  std::future<AiReply> pending_test;  // valid while the AI test runs
  int lookup_turns = 0;
  std::string chat_path;  // nothing is saved while empty
};

// The App's assistant record, made on first use.
AssistantState& assistant_state(App& app);

void assistant_load_chat(AssistantState& st, const std::string& path);
bool assistant_save_chat(AssistantState& st);
bool assistant_ask(App& app, const std::string& text);
void assistant_send(App& app);
void assistant_poll(App& app);
void assistant_new_chat(AssistantState& st);
void ai_test_start(AssistantState& st, const Settings& settings);
void assistant_abandon_threads(AssistantState& st);
// "<CityHash64 of the content>:<index>".
std::string assistant_join_key(const AiMessage& message, size_t index);
// The study-plan request of the tutor's ideas.
std::string study_plan_prompt(App& app);
