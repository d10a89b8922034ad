// The assistant's conversation: asking, the request on its worker, the
// frame's poll with the agent's look-up turns, "chat.json", the AI test.
#include "ai/assistant/engine.h"

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "ai/assistant/agent.h"
#include "ai/prompts.h"
#include "app/app.h"
#include "app/settings.h"
#include "app/toasts.h"
#include "core/city_hash.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"

namespace {

constexpr const char* kBusyNotice = "The AI is still answering - ask again in a moment.";
constexpr const char* kBrokenSuffix = ".broken-";
constexpr int kAgentTokens = 6000;
constexpr int kTutorTokens = 1500;
constexpr int kTestTokens = 1024;

// With no note chosen, or an id no longer in the Store, the tutor gets the general prompt alone.
std::string tutor_prompt(App& app, const std::string& note_id) {
  std::string prompt = ai_prompt_tutor_system();
  const json* note = note_id.empty() ? nullptr : store_get(app.store, "notes", note_id);
  if (!note) return prompt;
  const std::string material = utf8_truncate(utf8_sanitize(json_get_string(*note, "body")), kTutorMaterialBytes);
  prompt += "\n\nThe student is studying this material (title: \"";
  prompt += json_get_string(*note, "title");
  prompt += "\"):\n";
  prompt += material;
  return prompt;
}

// Look-up results have their own role and are passed over, so the job's title stays the student's
// question during look-up turns.
std::string newest_user_text(const std::vector<AiMessage>& messages) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->role == "user") return it->content;
  return std::string();
}

// Messages in "chat.json" with another role are dropped on loading. A new role has to be added
// here, or it will vanish at the next start.
bool stored_role(const std::string& role) {
  return role == "user" || role == "error" || role == "lookup" || role == "assistant";
}

// A copy of the file as it is now, once: a copy kept earlier of the same
// state (size and modification time) stands.
bool keep_broken_copy(const std::string& path) {
  if (file_find_copy(path, path + kBrokenSuffix)) return true;
  // The time in the name keeps copies of different broken states apart.
  return file_copy_aside(path, path + kBrokenSuffix + std::to_string(time_now_ms()));
}

// The worker's own copy of the chat. It shares nothing with AssistantState, so the main thread can
// go on changing the chat while this is written.
struct SavedChat {
  std::vector<AiMessage> messages;
  std::map<std::string, std::string> actions;
  bool agent = true;
  std::string note;
};

// The file's form: compact, members in key order.
std::string chat_text(const SavedChat& chat) {
  json messages = json::array();
  for (const AiMessage& m : chat.messages) {
    json one = json::object();
    one["content"] = m.content;
    one["role"] = m.role;
    messages.push_back(std::move(one));
  }
  json actions = json::object();
  for (const auto& [key, value] : chat.actions) actions[key] = value;
  json doc = json::object();
  doc["actions"] = std::move(actions);
  doc["agent"] = chat.agent;
  doc["messages"] = std::move(messages);
  doc["note"] = chat.note;
  return json_dump(doc, -1);
}

}  // namespace

AssistantState& assistant_state(App& app) {
  // Created on first use, so callers needn't set it up before.
  if (!app.assistant) app.assistant = std::make_shared<AssistantState>();
  return *app.assistant;
}

// Adds to st without emptying it, so the caller clears it first, as assistant_load_chat does.
// False means the text is no JSON object, and st is then untouched; bad members inside an object
// are skipped or get their default.
bool assistant_chat_from_text(AssistantState& st, std::string_view text) {
  const json doc = json_parse_safe(text, 200);
  if (!doc.is_object()) return false;
  st.note = json_get_string(doc, "note");
  const json* agent = json_find_member(doc, "agent");
  st.agent = agent && agent->is_boolean() ? agent->get<bool>() : true;
  if (const json* actions = json_find_member(doc, "actions"); actions && actions->is_object()) {
    for (const auto& [key, value] : actions->items())
      if (value.is_string()) st.actions[key] = value.get<std::string>();
  }
  if (const json* messages = json_find_member(doc, "messages"); messages && messages->is_array()) {
    for (const json& m : *messages) {
      if (!m.is_object()) continue;
      std::string role = json_get_string(m, "role");
      if (!stored_role(role)) continue;
      st.messages.push_back(AiMessage{std::move(role), json_get_string(m, "content"), {}});
    }
  }
  return true;
}

void assistant_load_chat(AssistantState& st, const std::string& path, bool writable) {
  // A save still under way may be writing this very file, so it has to finish before the read.
  assistant_wait_for_save(st);
  st.pending = {};  // a reply on its way belongs to the chat being replaced
  // An empty path is what makes assistant_save_chat do nothing, so a chat opened read-only is
  // never written back.
  st.chat_path = writable ? path : std::string();
  st.messages.clear();
  st.actions.clear();
  st.note.clear();
  st.agent = true;
  st.lookup_turns = 0;
  std::string text;
  const FileRead read = file_read(path, text);
  // A missing file is simply a new chat: the path stays set and the first save creates it.
  if (read == FileRead::missing) return;
  if (read == FileRead::ok && assistant_chat_from_text(st, text)) return;
  // The student's history is kept before the empty chat can replace it.
  if (writable && !keep_broken_copy(path)) st.chat_path.clear();
}

// True means that a write was handed over, not that it succeeded; the result of the write isn't
// passed back.
bool assistant_save_chat(AssistantState& st) {
  if (st.chat_path.empty()) return false;
  // A copy of what is kept; the text is built and written (a flush to disk)
  // on a worker, so a long chat never holds up a frame. Each write waits for
  // the one before it.
  auto saved = std::make_shared<SavedChat>();
  // Only the newest messages are saved: with three more than the limit, from is 3 and the oldest
  // three are left out. The chat in memory keeps them.
  const size_t from = st.messages.size() > kChatKeptMessages ? st.messages.size() - kChatKeptMessages : 0;
  saved->messages.reserve(st.messages.size() - from);
  for (size_t i = from; i < st.messages.size(); ++i)
    saved->messages.push_back(AiMessage{st.messages[i].role, st.messages[i].content, {}});
  saved->actions = st.actions;
  saved->agent = st.agent;
  saved->note = st.note;
  auto done = std::make_shared<std::promise<void>>();
  // The earlier future must be taken before st.saving is replaced. Otherwise the worker would wait
  // for its own promise and never finish.
  const std::shared_future<void> before = st.saving;
  st.saving = done->get_future().share();
  const auto write = [path = st.chat_path, saved, before, done] {
    if (before.valid()) before.wait();
    file_write_atomic(path, chat_text(*saved));
    // Releases the next save and assistant_wait_for_save, whether or not the file could be
    // written.
    done->set_value();
  };
  try {
    std::thread(write).detach();
  } catch (const std::system_error&) {
    // When no thread can be started, the write runs here. It holds up this call, but the chat is
    // still saved and the promise still kept.
    write();
  }
  return true;
}

void assistant_wait_for_save(AssistantState& st) {
  // Waiting for the newest save is enough, since that one waited for those before it.
  if (st.saving.valid()) st.saving.wait();
}

// One question at a time: while a reply is pending, the text isn't added to the chat and the
// student sees a notice. False tells the caller that nothing was sent.
bool assistant_ask(App& app, const std::string& text) {
  AssistantState& st = assistant_state(app);
  if (text_trim_view(text).empty()) return false;
  if (st.pending.valid()) {
    app_show_toast(app.toasts, kBusyNotice, true, app.app_time);
    return false;
  }
  st.messages.push_back(AiMessage{"user", text, {}});
  // Saved before sending, so the question is kept even if the reply never arrives.
  assistant_save_chat(st);
  st.lookup_turns = 0;
  assistant_send(app);
  return true;
}

// What the model gets of the chat: errors are left out, and look-up results go as user messages
// because "lookup" is a role of this program only.
std::vector<AiMessage> assistant_message_window(const std::vector<AiMessage>& messages) {
  const size_t from = messages.size() > kChatSentMessages ? messages.size() - kChatSentMessages : 0;
  std::vector<AiMessage> window;
  for (size_t i = from; i < messages.size(); ++i) {
    const AiMessage& m = messages[i];
    if (m.role == "user" || m.role == "assistant") {
      window.push_back(AiMessage{m.role, m.content, {}});
    } else if (m.role == "lookup") {
      window.push_back(AiMessage{"user", m.content, {}});
    }
  }
  // The cut can fall in the middle of an exchange. Messages ahead of the first user one are
  // dropped, so assistant, user, assistant becomes user, assistant. With no user message the
  // window is empty.
  size_t first_user = 0;
  while (first_user < window.size() && window[first_user].role != "user") ++first_user;
  window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(first_user));
  return window;
}

void assistant_send(App& app) {
  AssistantState& st = assistant_state(app);
  // The prompt is built anew for each request, so it follows the current mode, the chosen note
  // and, in agent mode, the Store as it is now.
  std::string system = st.agent ? agent_context(app.store, app.today, st.note) : tutor_prompt(app, st.note);
  std::vector<AiMessage> window = assistant_message_window(st.messages);
  AiConfig config = ai_config_from_settings(app.settings);
  // The title comes from the whole chat and not the window, so the newest question is found even
  // if it has left the window.
  config.title = ai_chat_title(newest_user_text(st.messages));
  if (st.agent && config.provider == 3) system += agent_json_reply_rules();
  const int tokens = st.agent ? kAgentTokens : kTutorTokens;
  st.pending = ai_job_start_detached(std::move(config), std::move(system), std::move(window), tokens);
}

// Meant to be called each frame: a reply is taken only once it is ready, so this doesn't wait for
// the network.
void assistant_poll(App& app) {
  AssistantState& st = assistant_state(app);
  if (ai_reply_ready(st.pending)) {
    // get() empties the future. That ends the busy state and leaves st.pending free for the
    // follow-up request below.
    const AiReply reply = st.pending.get();
    if (reply.ok) {
      st.messages.push_back(AiMessage{"assistant", text_trim(reply.text), {}});
      if (st.agent) {
        const AgentReply parsed = agent_parse_actions(reply.text);
        // Each question has a limited number of look-up turns, so a model that keeps asking can't
        // loop forever. Past the limit, its reply stands as the last message and the look-ups
        // aren't run.
        if (agent_actions_need_lookup(parsed) && st.lookup_turns < kAgentLookupTurns) {
          ++st.lookup_turns;
          // The results go in after the reply that asked for them and before sending, because
          // assistant_send builds its window from st.messages.
          st.messages.push_back(AiMessage{"lookup", agent_run_lookups(app.store, parsed.actions), {}});
          assistant_send(app);
        }
      }
    } else {
      st.messages.push_back(AiMessage{"error", reply.error, {}});
    }
    // One save covers the reply, or the error, together with the look-up results added after it.
    assistant_save_chat(st);
  }
  if (ai_reply_ready(st.pending_test)) {
    const AiReply reply = st.pending_test.get();
    st.test_status = reply.ok ? "Working! The AI said: " + text_one_line(text_trim(reply.text), 80)
                              : "Not working: " + reply.error;
  }
}

// Letting go of the pending reply keeps an answer to the old chat out of the new one. The note and
// the agent mode stay, and the save replaces the old chat in the file.
void assistant_new_chat(AssistantState& st) {
  st.pending = {};
  st.messages.clear();
  st.actions.clear();
  st.lookup_turns = 0;
  assistant_save_chat(st);
}

void ai_test_start(AssistantState& st, const Settings& settings) {
  // A second start while a test is running is ignored. The test has its own future, so it can run
  // beside a chat request.
  if (st.pending_test.valid()) return;
  st.test_status = "Testing...";
  AiConfig config = ai_config_from_settings(settings);
  config.title = "Testing the AI";
  st.pending_test = ai_job_start_detached(std::move(config), std::string(),
                                  {AiMessage{"user", "Reply with just: Ready to help you study!", {}}}, kTestTokens);
}

void assistant_abandon_threads(AssistantState& st) {
  // Futures of a promise don't wait when let go; the workers end with the
  // process (the shell stops their AI jobs first).
  st.pending = {};
  st.pending_test = {};
}

bool assistant_busy(const AssistantState& st) { return st.pending.valid() || st.pending_test.valid(); }

// The index keeps equal messages apart: "yes" at positions 3 and 7 has the same hash, but the keys
// end in ":3" and ":7".
std::string assistant_join_key(const AiMessage& message, size_t index) {
  return std::to_string(city_hash64(message.content)) + ":" + std::to_string(index);
}

// Writes a question in the student's own voice; it only builds the text and sends nothing.
std::string study_plan_prompt(App& app) {
  const int today = app.today;
  std::string out = "Make me a realistic study plan starting today (" + day_to_text(today) + ", " +
                    day_weekday_name(today) + "). I can study about " + std::to_string(app.settings.daily_goal) +
                    " minutes a day.\n";
  const std::vector<json*> subjects = store_list(app.store, "subjects");
  if (!subjects.empty()) {
    out += "My subjects:\n";
    for (const json* s : subjects) {
      out += "- " + json_get_string(*s, "name");
      const int exam = json_get_int(*s, "exam_day", -1);
      // A missing exam day reads as -1 and, like a past exam, isn't mentioned. The subject itself
      // is still listed.
      if (exam >= today) out += " (exam on " + day_to_text(exam) + ")";
      out += "\n";
    }
  }
  const std::vector<json*> tasks =
      store_list(app.store, "tasks", [](const json& t) { return !json_get_bool(t, "done", false); });
  if (!tasks.empty()) {
    out += "Open tasks:\n";
    // Only the first 30 open tasks go in, which limits the length of the prompt.
    for (size_t i = 0; i < tasks.size() && i < 30; ++i) {
      out += "- " + json_get_string(*tasks[i], "title");
      const int due = json_get_int(*tasks[i], "due_day", -1);
      if (due >= 0) out += " (due " + day_to_text(due) + ")";
      out += "\n";
    }
  }
  // With neither subjects nor tasks there is nothing to plan from, so the model is told to ask
  // first.
  if (subjects.empty() && tasks.empty()) out += "Ask me what I'm studying and when my exams are first.\n";
  out += "Give a day-by-day plan for the next week, prioritising the nearest exams, and mix in review days.";
  return out;
}
