// The on-device runner on tiny random-weight models: its rules, JSON under the
// grammar, shortening a long note, stopping, a picture through the projector,
// thinking kept out of the reply, and a match with llama-completion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "ai/client.h"
#include "ai/local/local_ai.h"
#include "ai/local/runner.h"
#include "ai/local/runner_state.h"
#include "ai/local/runner_text.h"
#include "ai/local/tools/tiny_model.h"
#include "support/test_support.h"

namespace {

// Gives 0 for a file that can't be examined.
uint64_t size_of(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The installed hook reads this at each call, so a test picks its model by assigning an id before
// it asks.
std::string g_chosen;
TempDir* g_dir = nullptr;

class Runner : public ::testing::Test {
 protected:
  // Runs once for the suite. The models are written first because the catalogue records their real
  // sizes, and the environment is set before the first catalogue call, which is the size check
  // below. The folder and the hook follow, so all is in place for the first request.
  static void SetUpTestSuite() {
    g_dir = new TempDir;
    std::string error;
    TinyModelOptions turn;
    // The model files allow 8192 tokens, so the catalogue's 6144 and 2048 are the smaller limits.
    turn.context_length = 8192;
    TinyModelOptions plain = turn;
    // The second model differs in having no chat template, so the runner can't take the prompt
    // form from the file.
    plain.chat_template = TinyTemplate::None;
    ASSERT_TRUE(tiny_model_write(g_dir->file("turn.gguf"), turn, &error)) << error;
    ASSERT_TRUE(tiny_model_write(g_dir->file("plain.gguf"), plain, &error)) << error;
    ASSERT_TRUE(tiny_projector_write(g_dir->file("proj.gguf"), 7, &error)) << error;
    nlohmann::json cat = nlohmann::json::array();
    cat.push_back({{"id", "tiny-turn"}, {"name", "Tiny Turn"}, {"model_file", "turn.gguf"},
                   {"model_size", size_of(g_dir->file("turn.gguf"))}, {"projector_file", "proj.gguf"},
                   {"projector_size", size_of(g_dir->file("proj.gguf"))}, {"context_length", 6144}});
    cat.push_back({{"id", "tiny-plain"}, {"name", "Tiny Plain"}, {"model_file", "plain.gguf"},
                   {"model_size", size_of(g_dir->file("plain.gguf"))}, {"context_length", 2048}});
    // The file of this entry isn't written, which gives the tests a model that is known but not
    // downloaded.
    cat.push_back({{"id", "missing"}, {"name", "Missing One"}, {"model_file", "none.gguf"},
                   {"model_size", 10}, {"context_length", 2048}});
    write_file_raw(g_dir->file("catalogue.json"), cat.dump());
    setenv("VIZIVUDADER_MODEL_CATALOGUE", g_dir->file("catalogue.json").c_str(), 1);
    // Three entries show that the named file was read; the built-in list has one.
    ASSERT_EQ(localai_model_catalogue().size(), 3u);
    localai_init_models_dir(g_dir->path());
    localai_install_hooks([] { return g_chosen; });
  }
  void SetUp() override { g_chosen = "tiny-turn"; }
};

AiReply ask(const std::string& text, int max_tokens = 24, bool json = false) {
  return localai_chat("Be brief.", {AiMessage{"user", text, {}}}, max_tokens, json);
}

// A request whose greedy reply runs past 600 tokens (the random model may
// otherwise end its reply at any time), for the stop tests; greedy is left on.
std::string long_request() {
  // The text is searched for once and then reused. With greedy choice the same text gives the same
  // reply, so what ran long here does so again on the same model. After 40 failed tries it stays
  // empty, which the callers check.
  static std::string found;
  localai_runner_use_greedy(true);
  for (int i = 0; i < 40 && found.empty(); ++i) {
    const std::string text = "Write a long story, part " + std::to_string(i);
    const AiReply r = ask(text, 600);
    // The runner adds this note when the token budget ends the reply, so finding it proves that
    // all 600 tokens were used and the model didn't end by itself.
    if (r.ok && r.text.find("(The answer was cut short") != std::string::npos) found = text;
  }
  return found;
}

// Turns greedy choice off when the test's scope ends, also when a failed ASSERT returns early.
struct GreedyOff {
  ~GreedyOff() { localai_runner_use_greedy(false); }
};

TEST(RunnerRules, ThreadsBudgetAndInstructions) {
  // Pairs of processor count and expected threads. An unknown count, 0, gives 3. The rows from six
  // upwards are half the count, held at 8: 6 gives 3, 16 gives 8 and 32 still gives 8.
  const std::pair<int, int> threads[] = {{0, 3}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4},
                                         {6, 3}, {8, 4}, {16, 8}, {32, 8}};
  for (auto [cpus, t] : threads) EXPECT_EQ(localai_thread_count(cpus), t) << cpus;
  // The budget is kept between 16 and half the context: 5 is raised to 16, 100000 is cut to 6144 /
  // 2 = 3072, and 200 passes unchanged.
  EXPECT_EQ(localai_reply_budget(5, 6144), 16);
  EXPECT_EQ(localai_reply_budget(100000, 6144), 3072);
  EXPECT_EQ(localai_reply_budget(200, 6144), 200);

  const std::string tail = "\n\nDo exactly what the student's last message asks (translate, summarise, quiz, explain...).";
  // Puts the text last in a conversation of three messages, since the language is judged by the
  // student's last message.
  auto with = [](std::string last) { return std::vector<AiMessage>{{"user", "x", {}}, {"assistant", "y", {}}, {"user", last, {}}}; };
  EXPECT_EQ(localai_instructions("S", with("Hello"), false), "S" + tail);
  EXPECT_EQ(localai_instructions("S", with("مرحبا"), false), "S" + tail + " Reply in Arabic.");
  EXPECT_EQ(localai_instructions("S", with("Say it IN ARABIC"), false), "S" + tail + " Reply in Arabic.");
  // A JSON request gets the system text unchanged, even when its message asks for Arabic. So does
  // a request without messages.
  EXPECT_EQ(localai_instructions("S", with("in arabic"), true), "S");
  EXPECT_EQ(localai_instructions("S", {}, false), "S");
}

TEST(RunnerRules, GrammarTextAndPromptForms) {
  const std::string g = kLocalAiJsonGrammar;
  // The length and the line count pin the grammar text, so that an accidental edit shows up here.
  EXPECT_EQ(g.size(), 595u);
  EXPECT_EQ(std::count(g.begin(), g.end(), '\n'), 9);
  EXPECT_EQ(g.back(), '\n');
  // Each text is trimmed, the assistant's role is written as "model", and the prompt ends with an
  // open model turn for the reply to fill.
  EXPECT_EQ(localai_turn_prompt({{"system", " S "}, {"user", "Hi\n"}, {"assistant", "Yo"}}),
            "<|turn>system\nS<turn|>\n<|turn>user\nHi<turn|>\n<|turn>model\nYo<turn|>\n<|turn>model\n");
  EXPECT_EQ(localai_shorten("abcdefghij", 0.5), "abcde\n...");
  // 0.7 of three bytes is two, which would keep the first byte of a two-byte letter, so the cut
  // moves back to one byte.
  EXPECT_EQ(localai_shorten("a\xD8\xA8", 0.7), "a\n...");  // never half a character
}

TEST(RunnerRules, ThinkingAndMarkersStayOut) {
  LocalReplyWriter w;
  using K = LocalReplyWriter::Kind;
  EXPECT_TRUE(w.add(K::text, "Hi"));
  w.add(K::channel_open, {});
  EXPECT_TRUE(w.thinking());
  // The return value tells whether the piece went into the reply; between the two channel markers
  // it doesn't.
  EXPECT_FALSE(w.add(K::text, " secret plan"));
  w.add(K::channel_close, {});
  EXPECT_TRUE(w.add(K::text, " there"));
  EXPECT_EQ(w.text(), "Hi there");
  EXPECT_EQ(w.words(), 1);
  // A closed channel goes with all that is inside it, while a turn marker goes alone and the text
  // on both sides stays.
  EXPECT_EQ(localai_strip_markers("a<|channel>think<channel|>b<turn|>c<|turn>"), "abc");
  EXPECT_EQ(localai_strip_markers("a<|channel>never closed"), "a");
  // Removing the inner "<turn|>" joins "<|tu" and "rn>" into a new "<|turn>". A single pass would
  // leave that marker in the reply.
  EXPECT_EQ(localai_strip_markers("<|tu<turn|>rn>x"), "x");
}

TEST_F(Runner, AnswersOnBothTemplatesAndFallsBack) {
  for (const char* id : {"tiny-turn", "tiny-plain", "no-such-model"}) {
    g_chosen = id;
    // The random test model may end its answer at once: ask again then.
    AiReply r = ask("Hello world");
    // Only the empty answer is asked again, five times at most. Another error ends the loop and is
    // reported below.
    for (int attempt = 0; attempt < 5 && r.error == "The model sent back an empty answer - try again."; ++attempt)
      r = ask("Hello world");
    EXPECT_TRUE(r.ok) << id << ": " << r.error;
    if (!r.ok) continue;
    // An id that isn't in the catalogue falls back to "tiny-turn", the first entry.
    EXPECT_EQ(localai_runner().loaded_id, std::string(id) == "tiny-plain" ? "tiny-plain" : "tiny-turn");
    EXPECT_EQ(r.text.find("<|channel>"), std::string::npos);
    EXPECT_EQ(r.text.find("<turn|>"), std::string::npos);
  }
  EXPECT_FALSE(localai_busy());
  EXPECT_EQ(localai_status_text(), "");
}

TEST_F(Runner, ErrorsBeforeLoading) {
  g_chosen = "missing";
  // The message uses the entry's name, not its id.
  EXPECT_EQ(ask("Hi").error, "Missing One isn't downloaded yet - download it in Settings > AI.");
  g_chosen = "tiny-turn";
  const std::vector<AiMessage> pdf = {{"user", "Read", {{"application/pdf", "%PDF", "a.pdf"}}}};
  EXPECT_EQ(localai_chat("", pdf, 20, false).error,
            "The AI on this device can't read PDF files - open it in Documents and use \"Read this page with the AI\" "
            "on each page, or pick an online AI.");
  // This entry has no projector. The attachment holds a single letter, so the refusal comes from
  // the model's abilities and not from reading the picture.
  g_chosen = "tiny-plain";
  const std::vector<AiMessage> photo = {{"user", "Read", {{"image/png", "x", "a.png"}}}};
  EXPECT_EQ(localai_chat("", photo, 20, false).error,
            "Tiny Plain can't read pictures - download Gemma 4 4B in Settings > AI, or pick an online AI, for photos "
            "and scans.");
}

// Reads JSON by the grammar's rules (bytes of 0x80 and up allowed in
// strings, as the model writes them a token at a time). `ended` is set when
// the text runs out before the value is complete.
struct JsonCheck {
  // A view into the reply, which has to outlive the check; `i` is the next byte to read.
  std::string_view s;
  size_t i = 0;
  bool ended = false;
  // Tells a text that ran out from one that is wrong: only the first sets `ended`.
  bool more() {
    if (i < s.size()) return true;
    ended = true;
    return false;
  }
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t')) ++i;
  }
  // Moves past what it compares, the first wrong byte included. That does no harm because a
  // mismatch ends the whole check.
  bool lit(std::string_view w) {
    for (char c : w) {
      if (!more()) return false;
      if (s[i++] != c) return false;
    }
    return true;
  }
  bool string() {
    if (!lit("\"")) return false;
    while (more()) {
      const unsigned char c = static_cast<unsigned char>(s[i++]);
      if (c == '"') return true;
      if (c < 0x20 || c == 0x7F) return false;
      if (c == '\\' && (!more() || !std::strchr("\"\\/bfnrtu", s[i++]))) return false;
    }
    return false;
  }
  // Reads one value and calls itself for the nested ones. For {"a": [1]} it reads the key and the
  // colon, enters the array, takes the 1, returns at ] and then at }, with `i` just past the last
  // bracket.
  bool value() {
    ws();
    if (!more()) return false;
    const char c = s[i];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i;
      ws();
      if (!more()) return false;
      if (s[i] == close) return ++i, true;
      for (;;) {
        ws();
        // The key and its colon are read for objects only; in an array the first test is false and
        // the rest is skipped.
        if (c == '{' && (!string() || (ws(), !lit(":")))) return false;
        if (!value()) return false;
        ws();
        if (!more()) return false;
        if (s[i] == close) return ++i, true;
        if (s[i++] != ',') return false;
      }
    }
    if (c == '"') return string();
    if (c == 't') return lit("true");
    if (c == 'f') return lit("false");
    if (c == 'n') return lit("null");
    const size_t start = i;
    while (i < s.size() && std::strchr("+-.0123456789eE", s[i])) ++i;
    // A number at the very end might have had more digits, so it counts as unfinished: in {"a": 12
    // the reply may have stopped inside 123.
    if (i == s.size()) ended = true;
    return i > start;
  }
};

TEST_F(Runner, JsonRequestsParse) {
  int complete = 0;
  for (int i = 0; i < 6; ++i) {
    const AiReply r = ask("Give me a list", 300, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text.find("cut short"), std::string::npos);  // never added to JSON
    JsonCheck j{r.text};
    j.ws();
    // The grammar's outermost value is an object or an array.
    ASSERT_TRUE(j.more() && (r.text[j.i] == '{' || r.text[j.i] == '['));
    const bool ok = j.value();
    if (j.ended) continue;  // the budget ran out inside the value
    ASSERT_TRUE(ok) << r.text;
    j.ws();
    EXPECT_EQ(j.i, r.text.size()) << r.text;
    ++complete;
  }
  // The count is printed and not checked, since a random model may use up its budget in each of
  // the six.
  std::printf("%d of 6 JSON replies complete within the budget\n", complete);
}

TEST_F(Runner, LongMaterialIsShortenedAndAnswered) {
  std::string note;
  while (note.size() < 40000) note += "the study cards hello world ";
  note.resize(40000);
  // With this set the runner writes its token count to stderr, which is captured around the one
  // call.
  setenv("VIZIVUDADER_AI_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  const AiReply r = localai_chat("Summarise.", {AiMessage{"user", note, {}}}, 200, false);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VIZIVUDADER_AI_DEBUG");
  EXPECT_TRUE(r.ok) << r.error;
  const size_t at = err.find("---- reply (");
  ASSERT_NE(at, std::string::npos);
  // "---- reply (" is 12 characters long, so the number starts right after it, and atoi stops at
  // the first character that isn't a digit.
  const int used = std::atoi(err.c_str() + at + 12);
  EXPECT_NE(err.find(" tokens of context):\n", at), std::string::npos);
  EXPECT_GT(used, 3000);  // most of the note was read ...
  EXPECT_LE(used, 6144);  // ... cut to fit the context
}

TEST_F(Runner, TextThatCanNeverFitIsRefused) {
  // Only the messages are shortened: a system text larger than the context stays too much.
  std::string system;
  while (system.size() < 80000) system += "the study cards hello world ";
  EXPECT_EQ(localai_chat(system, {AiMessage{"user", "Summarise this for me please", {}}}, 200, false).error,
            "That's too much text for the AI on this device - try a shorter note.");
}

TEST_F(Runner, StatusTextsAsTheRequestGoes) {
  GreedyOff off;
  const std::string text = long_request();
  ASSERT_FALSE(text.empty());
  // long_request() has just used "tiny-turn", so this choice forces a load and its status text.
  g_chosen = "tiny-plain";  // a model to load
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  // Only changes are recorded. The list belongs to this thread until join(), after which the test
  // reads it without a lock.
  std::thread poll([&] {
    while (!done) {
      std::string s = localai_status_text();
      if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
  });
  ask(text, 400);
  done = true;
  poll.join();
  bool writing = false;
  for (const std::string& s : seen) {
    // The calls to rfind with position 0 test how the text begins, and compare tests how it ends;
    // the number in between is left free.
    const bool known = s.empty() || s == "Loading Tiny Plain..." || s == "Reading..." || s == "Thinking..." ||
                       (s.rfind("Reading (", 0) == 0 && s.size() > 12 && s.compare(s.size() - 5, 5, "%)...") == 0) ||
                       (s.rfind("Writing (", 0) == 0 && s.compare(s.size() - 10, 10, " words)...") == 0);
    EXPECT_TRUE(known) << s;
    writing = writing || s.rfind("Writing (", 0) == 0;
  }
  // The other states may pass between two polls, so writing is the only one that has to be seen.
  EXPECT_TRUE(writing);
  EXPECT_EQ(localai_status_text(), "");
}

TEST_F(Runner, StopDuringWritingIsQuick) {
  GreedyOff off;
  const std::string text = long_request();  // also loads the model before the clock starts
  ASSERT_FALSE(text.empty());
  // The random model may end its reply before writing anything; such a
  // request is asked again.
  std::atomic<bool> done{false};
  std::future<AiReply> f;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Reset before the request starts; afterwards the request thread is the one that sets it.
    done = false;
    f = std::async(std::launch::async, [&] {
      AiReply r = ask(text, 3000);
      done = true;
      return r;
    });
    while (localai_status_text().rfind("Writing", 0) != 0 && !done)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done) break;
    // Collects the finished attempt before its variables are used for the next.
    f.get();
  }
  ASSERT_FALSE(done) << "finished before it could be stopped, five times";
  const auto t0 = std::chrono::steady_clock::now();
  // The clock starts just before the flag is set and ends when the reply is back, so the 200 ms
  // cover the whole way out of the request.
  localai_runner().stop = true;
  const AiReply r = f.get();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 200);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Stopped.");
}

TEST_F(Runner, PictureThroughTheProjector) {
  std::string ppm = "P6\n40 24\n255\n";
  // Three bytes for each of the 960 pixels, 2880 in all, which is the amount the header promises.
  for (int i = 0; i < 40 * 24; i++) ppm += {char(i % 256), char((i * 7) % 256), char(200)};
  // The random model may end its reply at once, or write a piece the JSON
  // grammar can't decode (the turn then fails instead of throwing); that one
  // request is asked again.
  const auto ask_picture = [&](const char* text, int tokens, bool wants_json) {
    AiReply r;
    for (int attempt = 0; attempt < 5; ++attempt) {
      // The bytes are a PPM although the attachment is labelled as a PNG, so the picture has to be
      // recognised by its content.
      r = localai_chat("", {{"user", text, {{"image/png", ppm, "a.ppm"}}}}, tokens, wants_json);
      if (r.ok || (r.error != "The model sent back an empty answer - try again." &&
                   r.error != "The AI on this device stopped unexpectedly - try again."))
        break;
    }
    return r;
  };
  const AiReply r = ask_picture("What is this?", 20, false);
  EXPECT_TRUE(r.ok) << r.error;
  const AiReply junk = localai_chat("", {{"user", "What?", {{"image/png", "not a picture", "b.png"}}}}, 20, false);
  EXPECT_EQ(junk.error, "That picture couldn't be read (try a JPG or PNG).");
  const AiReply json = ask_picture("As JSON", 40, true);
  EXPECT_TRUE(json.ok) << json.error;
}

}  // namespace

namespace {

// An id of 0 means that no job has this title. The titles carry the attempt's number, so a
// finished job of an earlier attempt isn't found instead.
AiJobInfo job_titled(const std::string& title) {
  for (const AiJobInfo& j : ai_jobs_snapshot())
    if (j.title == title) return j;
  return {};
}

// Makes up to `ms` checks with a millisecond between them, then a last one that decides the
// result.
template <class F>
bool wait_for(F done, int ms = 5000) {
  for (int i = 0; i < ms && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST_F(Runner, JobsWaitTheirTurnAndStop) {
  GreedyOff off;
  const std::string text = long_request();
  ASSERT_FALSE(text.empty());
  // The random model may end its reply at any token, so a first job that
  // finished before it was stopped is tried again under a new title.
  bool stopped_running = false;
  for (int attempt = 0; attempt < 5 && !stopped_running; ++attempt) {
    const std::string first_title = "first " + std::to_string(attempt);
    const std::string second_title = "second " + std::to_string(attempt);
    AiConfig config;
    config.provider = 3;
    config.title = first_title;
    auto first = ai_job_start_detached(config, "Be brief.", {{"user", text, {}}}, 3000);
    // A finished job also ends the wait, since a reply that was over quickly would otherwise run
    // into the time-out.
    ASSERT_TRUE(wait_for([&] {
      const AiJobInfo j = job_titled(first_title);
      return j.detail.rfind("Writing (", 0) == 0 || j.state == AiJobState::done;
    }));
    config.title = second_title;
    auto second = ai_job_start_detached(config, "", {{"user", "Hi", {}}}, 20);
    ASSERT_TRUE(wait_for([&] { return job_titled(second_title).id != 0; }));
    AiJobInfo waiting = job_titled(second_title);
    // Checked after the second job's state was copied. If the first is still unfinished now, it
    // was unfinished then too, so the copied state has to be "waiting".
    if (first.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
      second.get();
      continue;
    }
    EXPECT_TRUE(localai_busy());
    EXPECT_EQ(waiting.state, AiJobState::waiting);
    EXPECT_EQ(waiting.detail, "Waiting for the AI to finish another request");

    // Stopped while waiting: at once, and the first goes on.
    auto t0 = std::chrono::steady_clock::now();
    ai_job_stop(waiting.id);
    EXPECT_EQ(second.get().error, "Stopped.");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    const AiJobInfo running = job_titled(first_title);
    // The first job may have ended by itself in the meantime; the attempt is then dropped, not
    // failed.
    if (running.state != AiJobState::running) {
      first.get();
      continue;
    }

    // The running one's own stop flag ends it within 200 ms as well.
    t0 = std::chrono::steady_clock::now();
    ai_job_stop(running.id);
    const AiReply reply = first.get();
    if (reply.ok) continue;  // it had just finished
    EXPECT_EQ(reply.error, "Stopped.");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_EQ(job_titled(first_title).state, AiJobState::stopped);
    stopped_running = true;
  }
  EXPECT_TRUE(stopped_running) << "the first job finished before it could be stopped, every time";
  // The runner may still be finishing for a moment after the reply arrives, so this is polled.
  EXPECT_TRUE(wait_for([] { return !localai_busy(); }));
  EXPECT_EQ(localai_status_text(), "");
}

// Gives what the command wrote to its standard output, or an empty string when it couldn't be
// started.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Greedy on both sides, the same prompt text, context, batch and threads:
// the runner's reply is what llama-completion writes.
TEST_F(Runner, MatchesLlamaCompletion) {
  const std::string tool = std::string(VD_LLAMA_TOOLS_DIR) + "/llama-completion";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << tool;
  const std::vector<AiMessage> msgs = {{"user", "Hello world, the study cards", {}}};
  // The tool gets the finished prompt as plain text, so it is built with the same two functions
  // the runner's rules are tested on, instructions included.
  const std::string prompt =
      localai_turn_prompt({{"system", localai_instructions("Be brief.", msgs, false)}, {"user", msgs[0].content}});
  std::string quoted;  // for the shell, in single quotes (-f would drop the last line feed)
  // Inside single quotes the shell needs '\'' for a quote: it closes the string, adds an escaped
  // quote and opens it again. The added instructions contain "student's", so this is used on each
  // run.
  for (char c : prompt) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const int n = 40;
  localai_runner_use_greedy(true);
  const AiReply ours = localai_chat("Be brief.", msgs, n, false);
  // Switched off before the ASSERT, which would otherwise leave greedy choice on for later tests
  // when it returns.
  localai_runner_use_greedy(false);
  ASSERT_TRUE(ours.ok) << ours.error;
  const std::string threads = std::to_string(localai_thread_count(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))));
  const std::string theirs =
      run("'" + tool + "' -m '" + g_dir->file("turn.gguf") + "' -p '" + quoted + "' -n " +
          std::to_string(n) + " -c 6144 -b 512 -ub 512 -t " + threads + " -tb " + threads +
          " -ngl 0 --top-k 1 --temp 0 --repeat-penalty 1 --seed 1 -no-cnv --no-display-prompt --simple-io "
          "--no-warmup 2>/dev/null");
  // The runner adds this note when the 40 tokens run out. The tool doesn't, so it is taken off
  // before the comparison.
  const std::string note = "\n\n(The answer was cut short - ask me to continue.)";
  std::string text = ours.text;
  if (text.size() >= note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0)
    text.resize(text.size() - note.size());
  // An empty text would match any output of the tool, since only the first text.size() bytes are
  // compared.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(theirs.substr(0, text.size()), text);
}

}  // namespace
