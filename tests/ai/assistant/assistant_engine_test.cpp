// The assistant's engine: "chat.json" written and read back (and kept aside
// when it can't be read), the turns a request carries, the tutor's material,
// the agent's rules for the on-device model, look-up turns against a fake
// AI service, a second ask, New chat and a new load while a request runs,
// the AI test and the study-plan request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ai/assistant/agent.h"
#include "ai/assistant/engine.h"
#include "ai/fake_provider.h"
#include "ai/prompts.h"
#include "app/app.h"
#include "core/city_hash.h"
#include "core/files.h"
#include "core/json_util.h"
#include "support/test_support.h"

namespace {

AiMessage msg(std::string role, std::string content) { return AiMessage{std::move(role), std::move(content), {}}; }

// Reduces a chat to the order of its roles, so one comparison checks the whole course of a
// conversation.
std::vector<std::string> roles_of(const std::vector<AiMessage>& messages) {
  std::vector<std::string> out;
  for (const AiMessage& m : messages) out.push_back(m.role);
  return out;
}

// Matches from the start of the name, so the prefix "chat.json" counts the chat file itself along
// with its copies. The order of a directory listing isn't fixed, so the callers use the count or a
// sole entry.
std::vector<std::string> files_beside(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  return out;
}

// What the on-device handler was given for the newest request.
struct Seen {
  // Guards the system text, the messages and the token limit, which the handler writes on the
  // request's thread while the test goes on running.
  std::mutex mutex;
  std::string system;
  std::vector<AiMessage> messages;
  int max_tokens = 0;
  // Atomic so that a test can wait for a request to arrive without taking the lock.
  std::atomic<int> requests{0};
};

// Runs the engine against a handler that notes each request in seen_ and replies with answer_. A
// test loads a chat, calls assistant_ask and then settle(), whose polling brings the reply into
// the chat on the test's own thread. To catch a request halfway, it sets hold_ before asking and
// opens gate_ later.
class AssistantEngine : public ::testing::Test {
 protected:
  TempDir dir_;
  App app_;
  Gate gate_;
  std::atomic<bool> hold_{false};
  Seen seen_;
  // Read on the request's thread, so tests change it while no request is running.
  AiReply answer_{true, "  An answer.  ", ""};

  void SetUp() override {
    // Day 20000 is 2024-10-04, the date the study-plan texts below are built on.
    app_.today = 20000;
    app_.settings.ai_provider = 3;
    ai_set_local_handler([this](const std::string& system, const std::vector<AiMessage>& messages, int tokens, bool) {
      {
        // Held just for the inner block: if the lock were kept during the wait below, a test
        // reading seen_ would hang with it.
        std::lock_guard<std::mutex> lock(seen_.mutex);
        seen_.system = system;
        seen_.messages = messages;
        seen_.max_tokens = tokens;
        ++seen_.requests;
      }
      // Waits after noting the request, so a count of 1 means that the request has arrived and is
      // still unanswered.
      if (hold_) gate_.wait();
      return answer_;
    });
    // The job list isn't part of this fixture, so jobs left by earlier tests are cleared before a
    // test looks at it.
    ai_jobs_clear_finished();
  }
  // The gate opens first, so that a request still held can go on. The handler is then taken out
  // because it captured this fixture, which is about to be destroyed.
  void TearDown() override {
    gate_.release();
    ai_set_local_handler(nullptr);
  }
  AssistantState& st() { return assistant_state(app_); }
  std::string chat_file() const { return dir_.file("chat.json"); }
  void load() { assistant_load_chat(st(), chat_file()); }
  // Polls until no request is pending; false after 10 s.
  bool settle() {
    // Polling is part of the work, not just a check: assistant_poll takes the finished reply and,
    // after a look-up, sends the next request. The future becomes valid again in that case, so one
    // settle() covers a whole chain of look-up turns.
    return wait_until([&] {
      assistant_poll(app_);
      return !st().pending.valid() && !st().pending_test.valid();
    });
  }
  // Empties the list as it reads, so a later call sees new toasts alone.
  std::vector<std::string> take_toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app_.toasts.items.clear();
    return out;
  }
};

}  // namespace

TEST_F(AssistantEngine, SavesCompactSortedAndKeepsTheLast200) {
  load();
  st().agent = false;
  st().note = "n1";
  // Added out of order on purpose; the file must list "1:2" before "9:0".
  st().actions["9:0"] = "skipped";
  st().actions["1:2"] = "done: Added 3 cards.";
  // Even numbers are the student's. Of the 250 entries the first 50 are dropped on saving, so the
  // file starts at m50, a user entry, and ends at m249.
  for (int i = 0; i < 250; ++i) st().messages.push_back(msg(i % 2 ? "assistant" : "user", "m" + std::to_string(i)));
  ASSERT_TRUE(assistant_save_chat(st()));
  // assistant_save_chat can return before the file is written, so the test waits before reading
  // it.
  assistant_wait_for_save(st());

  // Compared as raw text, because a parsed comparison would hide the order of the keys and any
  // added blanks.
  const std::string text = read_file_raw(chat_file());
  EXPECT_EQ(text.rfind(R"({"actions":{"1:2":"done: Added 3 cards.","9:0":"skipped"},"agent":false,"messages":[)"
                       R"({"content":"m50","role":"user"},{"content":"m51","role":"assistant"},)",
                       0),
            0u)
      << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with(R"({"content":"m249","role":"assistant"}],"note":"n1"})"));
  EXPECT_EQ(text.find('\n'), std::string::npos);

  AssistantState again;
  // Loaded into a second state, so what is checked comes from the file and not from memory.
  assistant_load_chat(again, chat_file());
  ASSERT_EQ(again.messages.size(), 200u);
  EXPECT_EQ(again.messages.front().content, "m50");
  EXPECT_EQ(again.messages.back().content, "m249");
  EXPECT_FALSE(again.agent);
  EXPECT_EQ(again.note, "n1");
  EXPECT_EQ(again.actions, st().actions);
  EXPECT_EQ(again.chat_path, chat_file());

  // Saves one after the other are written in turn: the file ends as the last.
  for (int i = 0; i < 20; ++i) {
    st().messages.push_back(msg("user", "more " + std::to_string(i)));
    // No wait between the saves: an older one finishing late would leave the wrong last entry in
    // the file.
    ASSERT_TRUE(assistant_save_chat(st()));
  }
  assistant_wait_for_save(st());
  EXPECT_TRUE(read_file_raw(chat_file()).ends_with(R"({"content":"more 19","role":"user"}],"note":"n1"})"));
}

// A member of the wrong type falls back to its default, which for the agent switch is on, and the
// rest of the file still counts. An entry with an unknown role is skipped, and roles are compared
// with their case, so "User" is unknown. An entry with a known role but no readable content is
// kept with an empty one.
TEST_F(AssistantEngine, LoadSkipsWronglyTypedMembers) {
  struct Case {
    std::string file;
    bool agent;
    std::vector<std::string> contents;  // role/content
    std::map<std::string, std::string> actions;
    std::string note;
  };
  const std::vector<Case> cases = {
      {R"({"messages":[{"role":"user","content":"hi"}]})", true, {"user/hi"}, {}, ""},
      {R"({"agent":false})", false, {}, {}, ""},
      {R"({"agent":1,"note":5})", true, {}, {}, ""},
      {R"({"agent":"false","note":"abc"})", true, {}, {}, "abc"},
      {R"({"messages":[{"role":"system","content":"x"},"text",3,{"role":"lookup","content":"found"},)"
       R"({"role":"error"},{"role":"User","content":"y"},{"role":"assistant","content":7},)"
       R"({"role":"assistant","content":"ok"}]})",
       true,
       {"lookup/found", "error/", "assistant/", "assistant/ok"},
       {},
       ""},
      {R"({"actions":{"a:0":"skipped","b:1":2,"c:2":null,"d:3":"done: x"}})", true, {}, {{"a:0", "skipped"}, {"d:3", "done: x"}}, ""},
      {R"({"actions":["skipped"],"messages":{"role":"user"}})", true, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_file_raw(chat_file(), c.file);
    AssistantState s;
    // Starts from the opposite of the default and with a leftover action, so the checks fail if a
    // load merges into the old state instead of replacing it.
    s.agent = false;
    s.actions["old:0"] = "skipped";
    assistant_load_chat(s, chat_file());
    std::vector<std::string> got;
    for (const AiMessage& m : s.messages) got.push_back(m.role + "/" + m.content);
    EXPECT_EQ(got, c.contents);
    EXPECT_EQ(s.agent, c.agent);
    EXPECT_EQ(s.actions, c.actions);
    EXPECT_EQ(s.note, c.note);
  }
  // All these files are readable JSON objects, so none of them is set aside as broken.
  EXPECT_TRUE(files_beside(dir_.path(), "chat.json.broken-").empty());
}

TEST_F(AssistantEngine, AnUnreadableFileIsCopiedAsideBeforeTheEmptyChatIsSaved) {
  // Three ways to be unreadable: JSON cut off in the middle, valid JSON that isn't an object, and
  // an empty file.
  for (const std::string& bad : {std::string("{\"messages\":[{\"role\":\"user\",\"content\":\"my hist"), std::string("[1,2]"),
                                std::string()}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    const std::string path = dir.file("chat.json");
    write_file_raw(path, bad);
    AssistantState s;
    assistant_load_chat(s, path);
    EXPECT_TRUE(s.messages.empty());
    EXPECT_TRUE(s.agent);
    // Loading the same file again keeps no second copy.
    assistant_load_chat(s, path);
    const std::vector<std::string> copies = files_beside(dir.path(), "chat.json.broken-");
    // One copy after two loads. Asserted because the lines below use the first entry.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file_raw(dir.file(copies[0])), bad);
    s.messages.push_back(msg("user", "hello"));
    EXPECT_TRUE(assistant_save_chat(s));
    assistant_wait_for_save(s);
    // The save replaced chat.json, so the copy is now the one place where the old bytes remain.
    EXPECT_EQ(read_file_raw(dir.file(copies[0])), bad);
    EXPECT_EQ(json_parse_safe(read_file_raw(path))["messages"][0]["content"], "hello");
  }
  // A missing file is an empty chat; nothing is copied.
  {
    TempDir dir;
    AssistantState s;
    assistant_load_chat(s, dir.file("chat.json"));
    // The path is taken over even without a file, so the first save knows where to write.
    EXPECT_EQ(s.chat_path, dir.file("chat.json"));
    EXPECT_TRUE(files_beside(dir.path(), "chat.json").empty());
  }
  // A folder in its place can't be copied: nothing is saved over it.
  {
    TempDir dir;
    ASSERT_TRUE(file_make_dir(dir.file("chat.json")));
    AssistantState s;
    assistant_load_chat(s, dir.file("chat.json"));
    s.messages.push_back(msg("user", "hello"));
    // Saving is refused as long as the old content couldn't be copied aside, since the save would
    // destroy it.
    EXPECT_FALSE(assistant_save_chat(s));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("chat.json")));
  }
  // A read-only run reads the chat, copies nothing and never writes.
  {
    TempDir dir;
    write_file_raw(dir.file("chat.json"), R"({"messages":[{"role":"user","content":"kept"}]})");
    AssistantState s;
    // The last argument makes the run read-only: the messages still load, but later saves return
    // false.
    assistant_load_chat(s, dir.file("chat.json"), false);
    ASSERT_EQ(s.messages.size(), 1u);
    s.messages.push_back(msg("user", "more"));
    EXPECT_FALSE(assistant_save_chat(s));
    write_file_raw(dir.file("chat.json"), "{bad");
    assistant_load_chat(s, dir.file("chat.json"), false);
    // The one match is chat.json itself, so no copy was made of the bad file.
    EXPECT_EQ(files_beside(dir.path(), "chat.json").size(), 1u);
  }
}

TEST_F(AssistantEngine, TheWindowHoldsThe30LatestTurnsFromTheStudentsFirst) {
  std::vector<AiMessage> long_chat;
  // Even entries are the student's, odd ones the assistant's.
  for (int i = 0; i < 40; ++i) long_chat.push_back(msg(i % 2 ? "assistant" : "user", std::to_string(i)));
  // Of the last 30 (10..39) the first is a user entry.
  std::vector<AiMessage> window = assistant_message_window(long_chat);
  ASSERT_EQ(window.size(), 30u);
  EXPECT_EQ(window.front().content, "10");
  EXPECT_EQ(window.back().content, "39");

  // Of the last 30 (1..30) the leading answer goes; so do errors anywhere.
  long_chat.resize(31);
  // After the resize the last 30 entries are 1 to 30. Entry 1 is an answer and entry 2 an error,
  // so both go and 30 - 2 = 28 remain, starting with entry 3.
  long_chat[1].role = "assistant";
  long_chat[2].role = "error";
  long_chat[3].role = "lookup";
  window = assistant_message_window(long_chat);
  ASSERT_FALSE(window.empty());
  // What a look-up found is sent as a user turn, so it may open the window.
  EXPECT_EQ(window.front().role, "user");
  EXPECT_EQ(window.front().content, "3");
  EXPECT_EQ(window.size(), 28u);
  for (const AiMessage& m : window) EXPECT_NE(m.content, "2");

  // Without a student's turn there is nothing to start from, and the window is empty.
  EXPECT_TRUE(assistant_message_window({msg("assistant", "a"), msg("error", "e")}).empty());
}

TEST_F(AssistantEngine, ErrorsAreNeverSentBackAndAFailureIsKeptAsAnError) {
  load();
  answer_ = AiReply{false, "", "The service is busy."};
  ASSERT_TRUE(assistant_ask(app_, "first"));
  ASSERT_TRUE(settle());
  // The failed request leaves its question in the chat, with the reason below it as an entry of
  // its own.
  EXPECT_EQ(roles_of(st().messages), (std::vector<std::string>{"user", "error"}));
  EXPECT_EQ(st().messages[1].content, "The service is busy.");

  answer_ = AiReply{true, "\n fine \n", ""};
  ASSERT_TRUE(assistant_ask(app_, "second"));
  ASSERT_TRUE(settle());
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    // With the error left out, two user turns stand next to each other, which is why they arrive
    // as one message with a blank line between them.
    ASSERT_EQ(seen_.messages.size(), 1u);  // both questions, merged by the client
    EXPECT_EQ(seen_.messages[0].content, "first\n\nsecond");
    // The agent is on after loading a missing file, so this is its budget; the tutor gets 1500.
    EXPECT_EQ(seen_.max_tokens, 6000);
  }
  EXPECT_EQ(st().messages.back().content, "fine");
  assistant_wait_for_save(st());
  AssistantState again;
  assistant_load_chat(again, chat_file());
  // Errors are kept from the model but not from the file, so the student still sees them after a
  // reload.
  EXPECT_EQ(roles_of(again.messages), (std::vector<std::string>{"user", "error", "user", "assistant"}));
}

TEST_F(AssistantEngine, TutorMaterialIsCutAt40000BytesOnACharacterBoundary) {
  load();
  // With the agent off, the request uses the tutor prompt and the chosen note.
  st().agent = false;
  // The single leading byte shifts the two-byte characters, so they end at odd sizes. A cut at
  // exactly 40000 would split one, and 39999 bytes are sent instead.
  std::string body = "a";
  while (body.size() < 100000) body += "\xC3\xA9";  // é: byte 40000 is the middle of one
  json note = {{"id", "n1"}, {"title", "Cells"}, {"body", body}};
  store_put(app_.store, "notes", note);
  st().note = "n1";
  ASSERT_TRUE(assistant_ask(app_, "Explain"));
  ASSERT_TRUE(settle());
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_EQ(seen_.system, ai_prompt_tutor_system() + "\n\nThe student is studying this material (title: \"Cells\"):\n" +
                                body.substr(0, 39999));
    EXPECT_EQ(seen_.max_tokens, 1500);
  }
  // Without the note the tutor prompt goes alone, also on the on-device model.
  store_remove(app_.store, "notes", "n1");
  ASSERT_TRUE(assistant_ask(app_, "Again"));
  ASSERT_TRUE(settle());
  std::lock_guard<std::mutex> lock(seen_.mutex);
  EXPECT_EQ(seen_.system, ai_prompt_tutor_system());
}

TEST_F(AssistantEngine, TheAgentOnTheDeviceModelGetsTheJsonOnlyRules) {
  load();
  ASSERT_TRUE(assistant_ask(app_, "What should I study today?"));
  ASSERT_TRUE(settle());
  std::lock_guard<std::mutex> lock(seen_.mutex);
  // Compared as a whole, so the rules must follow the agent's context directly, with nothing
  // between or after.
  EXPECT_EQ(seen_.system, agent_context(app_.store, app_.today, "") + agent_json_reply_rules());
}

TEST_F(AssistantEngine, ThreeLookUpTurnsThenTheReplyStaysAsTheAnswer) {
  FakeProvider ai;
  const std::string lookup = R"({"say":"Looking it up","actions":[{"do":"search","query":"cells"}]})";
  // The reply text travels inside the service's own JSON object. The trailing blank must be gone
  // from the chat, which the comparison with the plain look-up text below shows.
  for (int i = 0; i < 4; ++i) ai.answer(200, json_dump(json{{"text", lookup + " "}}, -1));
  app_.settings.ai_provider = 0;
  app_.settings.server_url = ai.base();
  app_.settings.token = "t";
  load();
  ASSERT_TRUE(assistant_ask(app_, "Find my notes on cells"));
  ASSERT_TRUE(settle());
  const std::vector<FakeRequest> sent = ai.requests();
  // The question itself and one request after each of the three look-ups.
  ASSERT_EQ(sent.size(), 4u);
  // Each look-up reply stays as an assistant entry, followed by what was found. The fourth reply
  // asks for a look-up once more, but the limit is reached, so it closes the chain as it stands;
  // without the limit a model that keeps asking would never finish.
  EXPECT_EQ(roles_of(st().messages), (std::vector<std::string>{"user", "assistant", "lookup", "assistant", "lookup",
                                                                "assistant", "lookup", "assistant"}));
  EXPECT_EQ(st().messages.back().content, lookup);
  EXPECT_EQ(st().lookup_turns, 3);
  // Another provider gets no JSON-only rules; the answer budget is the agent's.
  const json first = sent[0].parsed();
  EXPECT_EQ(first["system"], agent_context(app_.store, app_.today, ""));
  EXPECT_EQ(first["max_tokens"], 6000);
  // The newest job comes first in the list, and its title carries the question.
  EXPECT_EQ(ai_jobs_snapshot().front().title, "Chat: Find my notes on cells");
  assistant_wait_for_save(st());
  EXPECT_EQ(json_parse_safe(read_file_raw(chat_file()))["messages"].size(), 8u);

  // The next question starts its own count.
  ASSERT_TRUE(assistant_ask(app_, "And on tissues?"));
  // Read before any poll, so no reply to the new question can have raised the count yet.
  EXPECT_EQ(st().lookup_turns, 0);
  ASSERT_TRUE(settle());
  // Four more requests: the second question was again allowed its three look-ups.
  EXPECT_EQ(ai.requests().size(), 8u);
}

TEST_F(AssistantEngine, ASecondAskWhileOneRunsGivesTheNoticeAndAddsNothing) {
  load();
  // A blank question is turned down silently, without the notice that a busy assistant gives.
  EXPECT_FALSE(assistant_ask(app_, " \n\t "));
  EXPECT_TRUE(take_toasts().empty());
  hold_ = true;
  ASSERT_TRUE(assistant_ask(app_, "one"));
  EXPECT_TRUE(assistant_busy(st()));
  EXPECT_FALSE(assistant_ask(app_, "two"));
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: The AI is still answering - ask again in a moment."});
  // The refused question isn't added, so the chat can't end up with a question that was never
  // sent.
  EXPECT_EQ(st().messages.size(), 1u);
  gate_.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(roles_of(st().messages), (std::vector<std::string>{"user", "assistant"}));
}

TEST_F(AssistantEngine, AReplyAfterNewChatOrANewLoadIsDropped) {
  load();
  st().actions["1:0"] = "skipped";
  hold_ = true;
  ASSERT_TRUE(assistant_ask(app_, "one"));
  // Both conditions matter: the job is active and the handler has noted the request, so New chat
  // really comes in the middle of it.
  ASSERT_TRUE(wait_until([&] { return ai_jobs_count_active() == 1 && seen_.requests == 1; }));
  assistant_new_chat(st());
  // No longer busy although the job is still running: New chat lets go of the request, so a new
  // question needn't wait for it.
  EXPECT_FALSE(assistant_busy(st()));
  EXPECT_TRUE(st().messages.empty());
  EXPECT_TRUE(st().actions.empty());
  EXPECT_TRUE(st().agent);
  gate_.release();
  // The polls below prove something once the late reply exists, so the test first waits for the
  // job to end.
  ASSERT_TRUE(wait_until([] { return ai_jobs_count_active() == 0; }));
  for (int i = 0; i < 5; ++i) assistant_poll(app_);
  EXPECT_TRUE(st().messages.empty());
  assistant_wait_for_save(st());
  // New chat saves by itself, so the old conversation is gone from the file as well as from
  // memory.
  EXPECT_EQ(read_file_raw(chat_file()), R"({"actions":{},"agent":true,"messages":[],"note":""})");

  // A load while a request runs: the reply belongs to the chat it replaced.
  Gate second;
  // A gate of its own, because gate_ is already open. The handler refers to this local one, so the
  // test waits for the job to end before it returns.
  ai_set_local_handler([&](const std::string&, const std::vector<AiMessage>&, int, bool) {
    second.wait();
    return AiReply{true, "late", ""};
  });
  ASSERT_TRUE(assistant_ask(app_, "two"));
  write_file_raw(dir_.file("other.json"), R"({"messages":[{"role":"user","content":"elsewhere"}]})");
  // Replaces the chat while "two" is still unanswered; its late reply must not be added to the
  // other conversation.
  assistant_load_chat(st(), dir_.file("other.json"));
  second.release();
  ASSERT_TRUE(wait_until([] { return ai_jobs_count_active() == 0; }));
  for (int i = 0; i < 5; ++i) assistant_poll(app_);
  ASSERT_EQ(st().messages.size(), 1u);
  EXPECT_EQ(st().messages[0].content, "elsewhere");
}

TEST_F(AssistantEngine, TheAiTestReportsItsOutcome) {
  // The blanks and the tab check that the reply is put on one line before it is shown.
  answer_ = AiReply{true, "  Ready\tto help " + std::string(100, 'x') + "  ", ""};
  hold_ = true;
  ai_test_start(st(), app_.settings);
  EXPECT_EQ(st().test_status, "Testing...");
  // Waits for the request to arrive, so the second press comes while the first test is still
  // running.
  ASSERT_TRUE(wait_until([&] { return seen_.requests == 1; }));
  // A second press while it runs changes nothing.
  ai_test_start(st(), app_.settings);
  gate_.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(seen_.requests, 1);
  // The reply is cut to 80 bytes before the dots: "Ready to help " takes 14 of them, which leaves
  // 66 for the x's.
  EXPECT_EQ(st().test_status, "Working! The AI said: Ready to help " + std::string(80 - 14, 'x') + "...");
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    // The test sends its one fixed message without a system prompt, so it depends neither on the
    // chat nor on the student's records.
    EXPECT_EQ(seen_.system, "");
    ASSERT_EQ(seen_.messages.size(), 1u);
    EXPECT_EQ(seen_.messages[0].content, "Reply with just: Ready to help you study!");
    EXPECT_EQ(seen_.max_tokens, 1024);
  }
  EXPECT_EQ(ai_jobs_snapshot().front().title, "Testing the AI");

  answer_ = AiReply{false, "", "It broke."};
  ai_test_start(st(), app_.settings);
  ASSERT_TRUE(settle());
  EXPECT_EQ(st().test_status, "Not working: It broke.");
  // The outcome goes to test_status alone; neither success nor failure adds a chat entry.
  EXPECT_TRUE(st().messages.empty());
}

// The key is built from the message's content rather than its place in the list, so a saved
// outcome still finds its action after old entries are cut off or the chat is loaded again. Two
// messages with the same text share their keys.
TEST_F(AssistantEngine, ActionKeysAreTheContentsHashAndTheIndex) {
  const AiMessage m = msg("assistant", "Here you go.");
  EXPECT_EQ(assistant_join_key(m, 2), std::to_string(city_hash64("Here you go.")) + ":2");
  EXPECT_NE(assistant_join_key(m, 0), assistant_join_key(msg("assistant", "Here you go!"), 0));
}

TEST_F(AssistantEngine, TheStudyPlanRequest) {
  app_.settings.daily_goal = 60;
  // With no subjects stored, the prompt has the model ask for them and for the exam dates first.
  EXPECT_EQ(study_plan_prompt(app_),
            "Make me a realistic study plan starting today (2024-10-04, Fri). I can study about 60 minutes a day.\n"
            "Ask me what I'm studying and when my exams are first.\n"
            "Give a day-by-day plan for the next week, prioritising the nearest exams, and mix in review days.");

  // Day 20010 is ten days ahead and gives 2024-10-14. The exam on day 19990 is past, so History is
  // listed without a date, while Maths, whose exam is today, keeps its own.
  std::vector<json> records = {
      {{"id", "s1"}, {"name", "Biology"}, {"exam_day", 20010}},
      {{"id", "s2"}, {"name", "History"}, {"exam_day", 19990}},
      {{"id", "s3"}, {"name", "Maths"}, {"exam_day", 20000}},
  };
  for (json& r : records) store_put(app_.store, "subjects", r);
  // A finished task with the first id of all: it must be left out and must not use up one of the
  // 30 places.
  json done = {{"id", "t0"}, {"title", "Finished"}, {"done", true}};
  store_put(app_.store, "tasks", done);
  for (int i = 1; i <= 31; ++i) {
    char id[8];
    // The leading zero makes the order of the ids match the numbers, t02 before t10, which the
    // expected list relies on.
    std::snprintf(id, sizeof id, "t%02d", i);
    // A due day of -1 means none. Task 1 alone is due, two days on, so it is the one line with a
    // date.
    json t = {{"id", id}, {"title", "Task " + std::to_string(i)}, {"due_day", i == 1 ? 20002 : -1}};
    store_put(app_.store, "tasks", t);
  }
  std::string tasks;
  // Stops at 30 although 31 tasks are open: the prompt lists no more than 30, so Task 31 is
  // missing from it.
  for (int i = 2; i <= 30; ++i) tasks += "- Task " + std::to_string(i) + "\n";
  EXPECT_EQ(study_plan_prompt(app_),
            "Make me a realistic study plan starting today (2024-10-04, Fri). I can study about 60 minutes a day.\n"
            "My subjects:\n- Biology (exam on 2024-10-14)\n- History\n- Maths (exam on 2024-10-04)\n"
            "Open tasks:\n- Task 1 (due 2024-10-06)\n" +
                tasks +
                "Give a day-by-day plan for the next week, prioritising the nearest exams, and mix in review days.");
}
