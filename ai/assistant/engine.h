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
  std::shared_future<void> saving;  // the newest save's write; the writes run in turn
};

// The App's assistant record, made on first use.
AssistantState& assistant_state(App& app);

// Replaces the chat with the file's. A file that exists but can't be read or
// isn't a JSON object is copied aside (".broken-<ms>") before anything can
// be saved over it; when no copy can be kept, nothing is saved this run.
// Not writable (a read-only run): the chat is read, and never saved.
void assistant_load_chat(AssistantState& st, const std::string& path, bool writable = true);
// The saved form read into the chat; false when the text isn't a JSON object.
bool assistant_chat_from_text(AssistantState& st, std::string_view text);
// Builds the file's text here and writes it on a worker of its own, after
// the writes before it; false when nothing is saved (no path).
bool assistant_save_chat(AssistantState& st);
// Waits until the saves started so far are on disk.
void assistant_wait_for_save(AssistantState& st);
bool assistant_ask(App& app, const std::string& text);
void assistant_send(App& app);
// The turns a request carries: the last 30 entries without errors, look-ups
// as the student's, starting at the student's first.
std::vector<AiMessage> assistant_message_window(const std::vector<AiMessage>& messages);
void assistant_poll(App& app);
// A request in flight is let go: its reply never reaches the new chat.
void assistant_new_chat(AssistantState& st);
void ai_test_start(AssistantState& st, const Settings& settings);
void assistant_abandon_threads(AssistantState& st);
// A chat request or the AI test is running.
bool assistant_busy(const AssistantState& st);
// "<CityHash64 of the content>:<index>".
std::string assistant_join_key(const AiMessage& message, size_t index);
// The study-plan request of the tutor's ideas.
std::string study_plan_prompt(App& app);
