// The provider requests against fake services on 127.0.0.1: the exact
// bodies and headers of the three HTTP providers, how their replies are
// read, the busy retry and its stop, the on-device slot, and that no key or
// token reaches an error text or the error output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ai/client.h"
#include "ai/providers.h"
#include "core/base64.h"
#include "fake_provider.h"

namespace {

using Clock = std::chrono::steady_clock;

const AiAttachment kPdf{"application/pdf", "%PDF-1.4 made up", "notes.pdf"};
const AiAttachment kPng{"image/png", std::string("\x89PNG\r\n\x1a\n", 8), "shot.png"};

AiConfig config_for(int32_t provider, const std::string& base) {
  AiConfig c;
  c.provider = provider;
  c.key = " sk-made-up-key-123 ";
  c.model = "";
  c.base_url = base;
  c.server_url = base;
  c.token = " tok-made-up-456 ";
  return c;
}

std::string thinking_message() {
  return "The AI used all its room thinking and wrote no answer - try again, or choose a model that thinks less "
         "(e.g. a \"flash-lite\" or \"mini\" model).";
}

// One reply of a fake service and what the provider makes of it.
struct ReplyRow {
  int status;
  std::string body;
  bool ok;
  std::string text_or_error;
};

void check_replies(int32_t provider, const std::vector<ReplyRow>& rows) {
  for (const ReplyRow& r : rows) {
    SCOPED_TRACE(r.body);
    FakeProvider server;
    server.answer(r.status, r.body);
    const AiReply reply = ai_send_request(config_for(provider, server.base()), "", {user_says("hi")}, 100);
    EXPECT_EQ(reply.ok, r.ok);
    EXPECT_EQ(r.ok ? reply.text : reply.error, r.text_or_error);
    EXPECT_EQ(r.ok ? reply.error : reply.text, "");
  }
}

}  // namespace

TEST(AiProviders, BaseUrlAndModel) {
  EXPECT_EQ(ai_base_url("  http://h.example/v1/// ", "https://d.example"), "http://h.example/v1");
  EXPECT_EQ(ai_base_url(" \t", "https://d.example/"), "https://d.example");
  EXPECT_EQ(ai_base_url("", ""), "");
  AiConfig c;
  c.model = "  ";
  EXPECT_EQ(ai_model_or_default(c), "claude-sonnet-5-5");
  c.model = " my-model ";
  EXPECT_EQ(ai_model_or_default(c), "my-model");
}

TEST(AiProviders, OwnServerRequest) {
  FakeProvider server;
  server.answer(200, R"({"text": "Hello back"})");
  AiConfig c = config_for(0, server.base() + "///");
  const std::vector<AiMessage> messages = {{"user", " Look ", {kPng}}, {"assistant", "Seen.", {}}};
  const AiReply reply = ai_send_request(c, "", messages, 321);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.text, "Hello back");
  const std::vector<FakeRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/ai/chat");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-made-up-456");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  const json want = {
      {"system", ""},
      {"messages",
       {{{"role", "user"},
         {"content", " Look "},
         {"attachments", {{{"media_type", "image/png"}, {"data", base64_encode(kPng.data)}, {"name", "shot.png"}}}}},
        {{"role", "assistant"}, {"content", "Seen."}}}},
      {"max_tokens", 321},
  };
  EXPECT_EQ(seen[0].parsed(), want);

  // A blank token or address: no request.
  for (const auto& [url, token] : {std::pair<std::string, std::string>{server.base(), "  "}, {" ", "tok"}}) {
    c.server_url = url;
    c.token = token;
    EXPECT_EQ(ai_send_request(c, "", messages, 10).error,
              "Set your server address and token in Settings (or pick another AI provider).");
  }
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(AiProviders, OwnServerReplies) {
  check_replies(0, {
                       {200, R"({"text": ""})", true, ""},
                       {200, R"({"answer": "x"})", false, "Unexpected reply from your server."},
                       {200, R"({"text": 5})", false, "Unexpected reply from your server."},
                       {200, "Hello", false, "Unexpected reply from your server."},
                       {401, R"({"error": "Sign in again."})", false, "The API key or token isn't accepted. Sign in again."},
                   });
}

TEST(AiProviders, AnthropicRequest) {
  FakeProvider server;
  server.answer(200, R"({"content": [{"type": "text", "text": "ok"}]})");
  const AiConfig c = config_for(1, server.base() + "/");
  const std::vector<AiMessage> messages = {
      {"user", "Compare these ", {kPdf, kPng}},
      {"assistant", "Sure.", {}},
      {"user", " \n", {kPdf, kPng}},
  };
  ASSERT_TRUE(ai_send_request(c, "Be brief.", messages, 900).ok);
  ASSERT_TRUE(ai_send_request(c, "", {user_says("plain")}, 5).ok);
  const std::vector<FakeRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/v1/messages");
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-made-up-key-123");
  EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen[0].header("Authorization"), "(none)");
  const json pdf = {{"type", "document"},
                    {"source", {{"type", "base64"}, {"media_type", "application/pdf"}, {"data", base64_encode(kPdf.data)}}}};
  const json png = {{"type", "image"},
                    {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", base64_encode(kPng.data)}}}};
  const json want = {
      {"model", "claude-sonnet-5-5"},
      {"max_tokens", 900},
      {"system", "Be brief."},
      {"messages",
       {{{"role", "user"}, {"content", {pdf, png, {{"type", "text"}, {"text", "Compare these "}}}}},
        {{"role", "assistant"}, {"content", "Sure."}},
        {{"role", "user"}, {"content", {pdf, png}}}}},
  };
  EXPECT_EQ(seen[0].parsed(), want);
  EXPECT_FALSE(seen[1].parsed().contains("system"));

  AiConfig blank = c;
  blank.key = " \t ";
  EXPECT_EQ(ai_send_request(blank, "", {user_says("hi")}, 5).error, "Add your Anthropic API key in Settings.");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(AiProviders, AnthropicReplies) {
  const std::string note = "\n\n(The answer was cut short - ask me to continue.)";
  check_replies(
      1, {
             {200, R"({"content": [{"type": "text", "text": "Hel"}, {"type": "tool_use", "text": "no"},)"
                   R"( {"type": "text", "text": "lo "}], "stop_reason": "end_turn"})",
              true, "Hello "},
             {200, R"({"content": [{"type": "text", "text": "Part"}], "stop_reason": "max_tokens"})", true, "Part" + note},
             {200, R"({"content": "Hello"})", false, "Unexpected reply from the API."},
             {200, "<html>", false, "Unexpected reply from the API."},
             {200, R"({"content": [{"type": "text", "text": " \n"}]})", false,
              "The AI sent back an empty answer - try again."},
             {400, R"({"type": "error", "error": {"type": "invalid_request_error", "message": "Bad model."}})", false,
              "HTTP 400: Bad model."},
         });
}

TEST(AiProviders, OpenAiCompatibleRequest) {
  FakeProvider server;
  server.answer(200, R"({"choices": [{"message": {"content": "ok"}, "finish_reason": "stop"}]})");
  AiConfig c = config_for(2, server.base() + "/v1/");
  c.key = "";
  c.model = "local-model";
  const AiAttachment unnamed_pdf{"application/pdf", kPdf.data, ""};
  const std::vector<AiMessage> messages = {
      {"user", "Compare these ", {unnamed_pdf, kPng}},
      {"assistant", "Sure.", {}},
      {"user", "  ", {kPdf}},
  };
  ASSERT_TRUE(ai_send_request(c, "Be brief.", messages, 700).ok);
  const std::vector<FakeRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/chat/completions");
  EXPECT_EQ(seen[0].header("Authorization"), "(none)");
  const std::string pdf_address = "data:application/pdf;base64," + base64_encode(kPdf.data);
  const json want = {
      {"model", "local-model"},
      {"max_tokens", 700},
      {"messages",
       {{{"role", "system"}, {"content", "Be brief."}},
        {{"role", "user"},
         {"content",
          {{{"type", "text"}, {"text", "Compare these "}},
           {{"type", "file"}, {"file", {{"filename", "file.pdf"}, {"file_data", pdf_address}}}},
           {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64," + base64_encode(kPng.data)}}}}}}},
        {{"role", "assistant"}, {"content", "Sure."}},
        {{"role", "user"},
         {"content", {{{"type", "file"}, {"file", {{"filename", "notes.pdf"}, {"file_data", pdf_address}}}}}}}}},
  };
  EXPECT_EQ(seen[0].parsed(), want);
}

// The key header, and the token-limit and reasoning rules by the base
// address (plain substring searches, so a path can carry the host names).
TEST(AiProviders, OpenAiCompatibleKeyAndHostRules) {
  FakeProvider server;
  server.answer(200, R"({"choices": [{"message": {"content": "ok"}}]})");
  struct Row {
    std::string path;
    const char* limit_key;
    bool reasoning;
  };
  const Row rows[] = {
      {"/v1", "max_tokens", false},
      {"/api.openai.com/v1", "max_completion_tokens", false},
      {"/openrouter.ai/api/v1", "max_tokens", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    AiConfig c = config_for(2, server.base() + r.path);
    ASSERT_TRUE(ai_send_request(c, "", {user_says("hi")}, 42).ok);
    const FakeRequest got = server.requests().back();
    EXPECT_EQ(got.path, r.path + "/chat/completions");
    EXPECT_EQ(got.header("Authorization"), "Bearer sk-made-up-key-123");
    const json body = got.parsed();
    EXPECT_EQ(body.value(r.limit_key, 0), 42);
    EXPECT_EQ(body.size(), r.reasoning ? 4u : 3u);  // model, messages, the limit
    if (r.reasoning) {
      EXPECT_EQ(body["reasoning"], json({{"effort", "low"}}));
    }
    EXPECT_EQ(body["messages"], json::parse(R"([{"role": "user", "content": "hi"}])"));
  }
}

TEST(AiProviders, OpenAiCompatibleReplies) {
  const std::string note = "\n\n(The answer was cut short - ask me to continue.)";
  auto choice = [](const std::string& content, const std::string& finish) {
    return R"({"choices": [{"message": {"content": )" + content + R"(}, "finish_reason": ")" + finish + R"("}]})";
  };
  const std::string empty = "The AI sent back an empty answer - try again.";
  const std::string unexpected = "Unexpected reply from the API.";
  check_replies(2, {
                       {200, choice(R"("<think>plan it</think>\n\nThe answer.")", "stop"), true, "The answer."},
                       {200, choice(R"("  <think>planning forever")", "stop"), false, empty},
                       {200, choice(R"("  <think>planning forever")", "length"), false, thinking_message()},
                       {200, choice(R"("")", "max_tokens"), false, thinking_message()},
                       {200, choice(R"("Intro <think>x</think> rest")", "stop"), true, "Intro <think>x</think> rest"},
                       {200, choice(R"("Half")", "max_tokens"), true, "Half"},
                       {200, choice(R"("Half")", "length"), true, "Half" + note},
                       {200, choice(R"([{"type": "text", "text": "A"}, {"x": 1}, {"text": 2}, {"text": "B"}])", "stop"),
                        true, "AB"},
                       {200, choice("42", "stop"), false, empty},
                       {200, R"({"choices": [{"finish_reason": "stop"}]})", false, empty},
                       {200, R"({"choices": []})", false, unexpected},
                       {200, R"({"choices": [1]})", false, unexpected},
                       {200, R"({"choices": {}})", false, unexpected},
                       {500, "Server fell over", false, "HTTP 500: Server fell over"},
                   });
}

// One attempt for statuses that are not "busy".
TEST(AiProviders, NoRetryUnlessBusy) {
  for (const int status : {429, 500}) {
    FakeProvider server;
    server.answer(status, "{}");
    ai_send_request(config_for(1, server.base()), "", {user_says("hi")}, 10);
    EXPECT_EQ(server.requests().size(), 1u) << status;
  }
}

// The waits run inside a job: an on-device handler stands in for the job's
// thread and calls the provider itself.
TEST(AiProviders, BusyRetryWaitsAndShowsProgress) {
  FakeProvider server;
  server.answer(503, R"({"error": {"message": "busy"}})");
  server.answer(503, R"({"error": {"message": "busy"}})");
  server.answer(200, R"({"content": [{"type": "text", "text": "At last"}]})");
  std::string detail_after = "(unset)";
  ai_set_local_handler([&](const std::string& system, const std::vector<AiMessage>& messages, int tokens, bool) {
    AiReply r = ai_request_anthropic(config_for(1, server.base()), system, messages, tokens);
    detail_after = find_job(ai_current_job_id()).detail;
    return r;
  });
  AiConfig device;
  device.provider = 3;
  const auto started = Clock::now();
  auto reply = std::async(std::launch::async, [device] { return ai_job_start(device, "", {user_says("hi")}, 10); });
  std::vector<std::string> details;
  while (reply.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    for (const AiJobInfo& j : ai_jobs_snapshot())
      if (j.state == AiJobState::running || j.state == AiJobState::waiting)
        if (!j.detail.empty() && (details.empty() || details.back() != j.detail)) details.push_back(j.detail);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const AiReply r = reply.get();
  ai_set_local_handler(nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "At last");
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(details, (std::vector<std::string>{"The AI service is busy - trying again in 2 s...",
                                               "The AI service is busy - trying again in 5 s..."}));
  EXPECT_EQ(detail_after, "");
  EXPECT_GE(seconds, 6.9);
}

TEST(AiProviders, StopDuringBusyWaitEndsIt) {
  FakeProvider server;
  server.answer(503, R"({"error": "busy"})");
  std::atomic<int> status{-1};
  Clock::time_point returned;
  ai_set_local_handler([&](const std::string&, const std::vector<AiMessage>&, int, bool) {
    const HttpResult result = ai_post_with_busy_retry(server.base() + "/v1/messages", {}, "{}");
    returned = Clock::now();
    status = result.status;
    return AiReply{true, "unused", ""};
  });
  AiConfig device;
  device.provider = 3;
  auto reply = std::async(std::launch::async, [device] { return ai_job_start(device, "", {user_says("hi")}, 10); });
  int32_t id = 0;
  ASSERT_TRUE(wait_until([&] {
    for (const AiJobInfo& j : ai_jobs_snapshot())
      if (j.detail == "The AI service is busy - trying again in 5 s...") id = j.id;
    return id != 0;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const auto stopped_at = Clock::now();
  ai_job_stop(id);
  const AiReply r = reply.get();
  ai_set_local_handler(nullptr);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped_at).count(), 150);
  EXPECT_EQ(status.load(), 503);
  EXPECT_EQ(server.requests().size(), 2u);  // no third attempt
  EXPECT_EQ(r.error, "Stopped.");
  EXPECT_EQ(find_job(id).state, AiJobState::stopped);
}

TEST(AiProviders, OnDeviceSlot) {
  AiConfig device;
  device.provider = 3;
  ai_set_local_handler(nullptr);
  EXPECT_EQ(ai_send_request(device, "", {user_says("hi")}, 10).error,
            "This version of Vardel Dedur can't run a model on the device.");
  bool wanted_json = false;
  int tokens_seen = 0;
  ai_set_local_handler([&](const std::string&, const std::vector<AiMessage>&, int tokens, bool json_only) {
    wanted_json = json_only;
    tokens_seen = tokens;
    return AiReply{true, "local", ""};
  });
  const AiReply r = ai_send_request(device, "Reply with Json Only.", {user_says("hi")}, 77);
  ai_set_local_handler(nullptr);
  EXPECT_EQ(r.text, "local");
  EXPECT_TRUE(wanted_json);
  EXPECT_EQ(tokens_seen, 77);
}

// A service that quotes the refused key back: the key and the token never
// reach an error text or the error output.
TEST(AiProviders, SecretsStayOutOfErrors) {
  const std::string key = "sk-made-up-key-123";
  const std::string token = "tok-made-up-456";
  for (const int32_t provider : {0, 1, 2}) {
    SCOPED_TRACE(provider);
    FakeProvider server;
    server.answer(401, R"({"error": {"message": "Incorrect API key provided: )" + key + " " + token + R"("}})");
    testing::internal::CaptureStderr();
    const AiReply r = ai_send_request(config_for(provider, server.base()), "", {user_says("hi")}, 10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("The API key or token isn't accepted. HTTP 401: Incorrect API key provided: ", 0), 0u)
        << r.error;
    for (const std::string& secret : {key, token}) {
      EXPECT_EQ(r.error.find(secret), std::string::npos) << r.error;
      EXPECT_EQ(err.find(secret), std::string::npos);
    }
  }
}

// A secret quoted inside a longer run ("key=sk-..."), or cut by the length
// limit of a reply quoted whole, shows no part of itself either.
TEST(AiProviders, SecretsStayOutOfErrorsWhereverQuoted) {
  AiConfig config = config_for(1, "http://127.0.0.1:1");
  const std::string key = "sk-made-up-key-123";
  const struct {
    int status;
    std::string body;
    std::string want;
  } rows[] = {
      {400, R"({"error": {"message": "Bad api_key=)" + key + R"(x"}})", "HTTP 400: Bad api_key=***x"},
      {502, std::string(190, '.') + key, "HTTP 502: " + std::string(190, '.') + "***"},
      {0, "", "Couldn't reach /keys/***"},
  };
  for (const auto& r : rows) {
    HttpResult result;
    result.status = r.status;
    result.body = r.body;
    if (r.status == 0) result.error = "Couldn't reach /keys/" + key;
    for (const auto read : {ai_read_own_server_reply, ai_read_anthropic_reply, ai_read_openai_compatible_reply}) {
      const AiReply reply = read(result, config);
      EXPECT_EQ(reply.error, r.want);
      EXPECT_EQ(reply.error.find("sk-made"), std::string::npos);
    }
  }
}

namespace {

// A service that redirects to another address: the key and the token stay
// here, the request is a failure that says so; on the same service the
// request goes on with its key.
TEST(AiProviders, RedirectsKeepTheKeyHome) {
  for (const int32_t provider : {0, 1, 2}) {
    SCOPED_TRACE(provider);
    FakeProvider service, elsewhere;
    service.answer(307, "{}", elsewhere.base() + "/v1/messages");
    const AiReply r = ai_send_request(config_for(provider, service.base()), "", {user_says("hi")}, 10);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "The server sent the request somewhere else; nothing was sent there.");
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(service.requests().size(), 1u);
  }
  FakeProvider service;
  service.answer(308, "{}", "/v1/messages/again");
  service.answer(200, R"({"content": [{"type": "text", "text": "Moved"}]})");
  const AiReply r = ai_send_request(config_for(1, service.base()), "", {user_says("hi")}, 10);
  EXPECT_EQ(r.text, "Moved") << r.error;
  const std::vector<FakeRequest> seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/v1/messages/again");
  EXPECT_EQ(seen[1].header("x-api-key"), "sk-made-up-key-123");
  EXPECT_EQ(seen[1].body, seen[0].body);
}

// A key or token too short to be told from ordinary text leaves the error
// as the service wrote it.
TEST(AiProviders, ShortSecretsLeaveErrorsIntact) {
  FakeProvider server;
  server.answer(429, R"({"error": {"message": "Slow down - the limit is 5 a minute."}})");
  AiConfig config = config_for(1, server.base());
  config.key = "-";
  config.token = "5";
  const AiReply r = ai_send_request(config, "", {user_says("hi")}, 10);
  EXPECT_EQ(r.error,
            "Too many requests or a usage limit reached - wait a bit and try again. HTTP 429: Slow down - the limit is 5 "
            "a minute.");
}

}  // namespace
