// The on-device runner on tiny random-weight models: its rules, JSON under the
// grammar, shortening a long note, stopping, a picture through the projector,
// thinking kept out of the reply, and a match with llama-completion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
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

uint64_t size_of(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string g_chosen;
TempDir* g_dir = nullptr;

class Runner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new TempDir;
    std::string error;
    TinyModelOptions turn;
    turn.context_length = 8192;
    TinyModelOptions plain = turn;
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
    cat.push_back({{"id", "missing"}, {"name", "Missing One"}, {"model_file", "none.gguf"},
                   {"model_size", 10}, {"context_length", 2048}});
    write_file_raw(g_dir->file("catalogue.json"), cat.dump());
    setenv("VIZIVUDADER_MODEL_CATALOGUE", g_dir->file("catalogue.json").c_str(), 1);
    ASSERT_EQ(localai_model_catalogue().size(), 3u);
    localai_init_models_dir(g_dir->path());
    localai_install_runner([] { return g_chosen; });
  }
  void SetUp() override { g_chosen = "tiny-turn"; }
};

AiReply ask(const std::string& text, int max_tokens = 24, bool json = false) {
  return localai_chat("Be brief.", {AiMessage{"user", text, {}}}, max_tokens, json);
}

TEST(RunnerRules, ThreadsBudgetAndInstructions) {
  const std::pair<int, int> threads[] = {{0, 3}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4},
                                         {6, 3}, {8, 4}, {16, 8}, {32, 8}};
  for (auto [cpus, t] : threads) EXPECT_EQ(localai_thread_count(cpus), t) << cpus;
  EXPECT_EQ(localai_reply_budget(5, 6144), 16);
  EXPECT_EQ(localai_reply_budget(100000, 6144), 3072);
  EXPECT_EQ(localai_reply_budget(200, 6144), 200);

  const std::string tail = "\n\nDo exactly what the student's last message asks (translate, summarise, quiz, explain...).";
  auto with = [](std::string last) { return std::vector<AiMessage>{{"user", "x", {}}, {"assistant", "y", {}}, {"user", last, {}}}; };
  EXPECT_EQ(localai_instructions("S", with("Hello"), false), "S" + tail);
  EXPECT_EQ(localai_instructions("S", with("مرحبا"), false), "S" + tail + " Reply in Arabic.");
  EXPECT_EQ(localai_instructions("S", with("Say it IN ARABIC"), false), "S" + tail + " Reply in Arabic.");
  EXPECT_EQ(localai_instructions("S", with("in arabic"), true), "S");
  EXPECT_EQ(localai_instructions("S", {}, false), "S");
}

TEST(RunnerRules, GrammarTextAndPromptForms) {
  const std::string g = kLocalAiJsonGrammar;
  EXPECT_EQ(g.size(), 595u);
  EXPECT_EQ(std::count(g.begin(), g.end(), '\n'), 9);
  EXPECT_EQ(g.back(), '\n');
  EXPECT_EQ(localai_turn_prompt({{"system", " S "}, {"user", "Hi\n"}, {"assistant", "Yo"}}),
            "<|turn>system\nS<turn|>\n<|turn>user\nHi<turn|>\n<|turn>model\nYo<turn|>\n<|turn>model\n");
  EXPECT_EQ(localai_shorten("abcdefghij", 0.5), "abcde\n...");
  EXPECT_EQ(localai_shorten("a\xD8\xA8", 0.7), "a\n...");  // never half a character
}

TEST(RunnerRules, ThinkingAndMarkersStayOut) {
  LocalReplyWriter w;
  using K = LocalReplyWriter::Kind;
  EXPECT_TRUE(w.add(K::text, "Hi"));
  w.add(K::channel_open, {});
  EXPECT_TRUE(w.thinking());
  EXPECT_FALSE(w.add(K::text, " secret plan"));
  w.add(K::channel_close, {});
  EXPECT_TRUE(w.add(K::text, " there"));
  EXPECT_EQ(w.text(), "Hi there");
  EXPECT_EQ(w.words(), 1);
  EXPECT_EQ(localai_strip_markers("a<|channel>think<channel|>b<turn|>c<|turn>"), "abc");
  EXPECT_EQ(localai_strip_markers("a<|channel>never closed"), "a");
  EXPECT_EQ(localai_strip_markers("<|tu<turn|>rn>x"), "x");
}

TEST_F(Runner, AnswersOnBothTemplatesAndFallsBack) {
  for (const char* id : {"tiny-turn", "tiny-plain", "no-such-model"}) {
    g_chosen = id;
    const AiReply r = ask("Hello world");
    EXPECT_TRUE(r.ok) << id << ": " << r.error;
    if (!r.ok) continue;
    EXPECT_EQ(localai_runner().loaded_id, std::string(id) == "tiny-plain" ? "tiny-plain" : "tiny-turn");
    EXPECT_EQ(r.text.find("<|channel>"), std::string::npos);
    EXPECT_EQ(r.text.find("<turn|>"), std::string::npos);
  }
  EXPECT_FALSE(localai_busy());
  EXPECT_EQ(localai_status_text(), "");
}

TEST_F(Runner, ErrorsBeforeLoading) {
  g_chosen = "missing";
  EXPECT_EQ(ask("Hi").error, "Missing One isn't downloaded yet - download it in Settings > AI.");
  g_chosen = "tiny-turn";
  const std::vector<AiMessage> pdf = {{"user", "Read", {{"application/pdf", "%PDF", "a.pdf"}}}};
  EXPECT_EQ(localai_chat("", pdf, 20, false).error,
            "The AI on this device can't read PDF files - open it in Documents and use \"Read this page with the AI\" "
            "on each page, or pick an online AI.");
  g_chosen = "tiny-plain";
  const std::vector<AiMessage> photo = {{"user", "Read", {{"image/png", "x", "a.png"}}}};
  EXPECT_EQ(localai_chat("", photo, 20, false).error,
            "Tiny Plain can't read pictures - download Gemma 4 4B in Settings > AI, or pick an online AI, for photos "
            "and scans.");
}

TEST_F(Runner, JsonRequestsParse) {
  for (int i = 0; i < 3; ++i) {
    const AiReply r = ask("Give me a list", 64, true);
    ASSERT_TRUE(r.ok) << r.error;
    // Cut short it may be; what was written is a JSON prefix starting with { or [.
    ASSERT_FALSE(r.text.empty());
    const size_t start = r.text.find_first_not_of(" \n\t");
    ASSERT_NE(start, std::string::npos);
    EXPECT_TRUE(r.text[start] == '{' || r.text[start] == '[') << r.text;
    EXPECT_EQ(r.text.find("cut short"), std::string::npos);
  }
}

TEST_F(Runner, LongMaterialIsShortenedAndAnswered) {
  std::string note;
  while (note.size() < 40000) note += "the study cards hello world ";
  note.resize(40000);
  setenv("VIZIVUDADER_AI_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  const AiReply r = localai_chat("Summarise.", {AiMessage{"user", note, {}}}, 200, false);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VIZIVUDADER_AI_DEBUG");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_NE(err.find("---- reply ("), std::string::npos);
  EXPECT_NE(err.find(" tokens of context):\n"), std::string::npos);
}

TEST_F(Runner, StopDuringWritingIsQuick) {
  ask("warm up");  // loaded before the clock starts
  std::atomic<bool> done{false};
  auto f = std::async(std::launch::async, [&] {
    AiReply r = ask("Write a long story", 3000);
    done = true;
    return r;
  });
  while (localai_status_text().rfind("Writing", 0) != 0 && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(done) << "finished before it could be stopped";
  const auto t0 = std::chrono::steady_clock::now();
  localai_runner().stop = true;
  const AiReply r = f.get();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 200);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Stopped.");
}

TEST_F(Runner, PictureThroughTheProjector) {
  std::string ppm = "P6\n40 24\n255\n";
  for (int i = 0; i < 40 * 24; i++) ppm += {char(i % 256), char((i * 7) % 256), char(200)};
  const AiReply r = localai_chat("", {{"user", "What is this?", {{"image/png", ppm, "a.ppm"}}}}, 20, false);
  EXPECT_TRUE(r.ok) << r.error;
  const AiReply junk = localai_chat("", {{"user", "What?", {{"image/png", "not a picture", "b.png"}}}}, 20, false);
  EXPECT_EQ(junk.error, "That picture couldn't be read (try a JPG or PNG).");
  const AiReply json = localai_chat("", {{"user", "As JSON", {{"image/png", ppm, "a.ppm"}}}}, 40, true);
  EXPECT_TRUE(json.ok) << json.error;
}

}  // namespace
