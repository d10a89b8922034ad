// The AI client's configuration and shared helpers: cleaning typed settings,
// the message list that is sent, the sentences for failed exchanges, MIME
// types, "JSON only" requests and chat titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/client.h"
#include "app/settings.h"
#include "net/http.h"

TEST(AiClient, CleanSettingText) {
  struct Row {
    const char* text;
    int mode;
    const char* want;
  };
  const Row rows[] = {
      {"sk-ant-made\r\nup-key ", 0, "sk-ant-madeup-key"},  // a key pasted over two lines
      {" my model\t", 1, "mymodel"},
      {"my server is https://ai.example/v1/ thanks", 2, "https://ai.example/v1"},
      {"see http://h.example// now", 2, "http://h.example/"},  // one "/" only
      {"https://", 2, "https://"},                             // shorter than 9 bytes
      {"http://h/", 2, "http://h"},
      {"\tlocal\x01 box\x7f ", 2, "local  box"},  // no address: inner blanks stay
      {"  ", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(clean_setting_text(r.text, r.mode), r.want);
  }
}

TEST(AiClient, ConfigFromSettings) {
  Settings s;
  s.ai_provider = 2;
  s.ai_key = " sk-made up ";
  s.ai_model = " gpt x ";
  s.ai_base_url = "use http://127.0.0.1:8080/v1/ please";
  s.ai_local_model = " gemma 4 ";
  s.server_url = " https://own.example/ ";
  s.token = " tok ";
  AiConfig c = ai_config_from_settings(s);
  EXPECT_EQ(c.provider, 2);
  EXPECT_EQ(c.key, "sk-madeup");
  EXPECT_EQ(c.model, "gptx");
  EXPECT_EQ(c.base_url, "http://127.0.0.1:8080/v1");
  EXPECT_EQ(c.server_url, " https://own.example/ ");  // as stored
  EXPECT_EQ(c.token, " tok ");
  EXPECT_EQ(c.title, "");

  s.ai_provider = 9;
  c = ai_config_from_settings(s);
  EXPECT_EQ(c.provider, 3);
  EXPECT_EQ(c.model, " gemma 4 ");  // the on-device id, not cleaned
  s.ai_provider = -1;
  EXPECT_EQ(ai_config_from_settings(s).provider, 0);
  EXPECT_EQ(AiConfig{}.model, "claude-sonnet-5-5");
}

TEST(AiClient, NormaliseMessages) {
  const AiAttachment png{"image/png", "PNGDATA", "p.png"};
  const AiAttachment empty_data{"image/png", "", "e.png"};
  const AiAttachment no_type{"", "BYTES", "x"};
  const std::vector<AiMessage> in = {
      {"assistant", "before any question", {}},  // dropped: the list starts with the user
      {"system", "rules", {}},                   // other roles are dropped
      {"user", "first", {empty_data, no_type}},  // attachments without type or data dropped
      {"user", " second ", {}},                  // joined, as given
      {"user", "  ", {png}},                     // blank, but its picture joins
      {"user", " \n", {}},                       // blank and nothing attached: dropped
      {"assistant", "answer", {png}},            // the assistant keeps no attachment
      {"assistant", "\t", {}},
      {"user", "", {png}},
  };
  const std::vector<AiMessage> out = ai_messages_normalise(in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].role, "user");
  EXPECT_EQ(out[0].content, "first\n\n second ");
  ASSERT_EQ(out[0].attachments.size(), 1u);
  EXPECT_EQ(out[0].attachments[0].name, "p.png");
  EXPECT_EQ(out[1].role, "assistant");
  EXPECT_EQ(out[1].content, "answer");
  EXPECT_TRUE(out[1].attachments.empty());
  EXPECT_EQ(out[2].role, "user");
  EXPECT_EQ(out[2].content, "");
  EXPECT_EQ(out[2].attachments.size(), 1u);

  // A picture-only turn followed by text: no separator before the text.
  const std::vector<AiMessage> joined = ai_messages_normalise({{"user", "", {png}}, {"user", "what is it?", {}}});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].content, "what is it?");
  EXPECT_TRUE(ai_messages_normalise({{"system", "x", {}}, {"user", "  ", {}}}).empty());
}

TEST(AiClient, ErrorMessage) {
  struct Row {
    int status;
    std::string body;
    std::string error;
    std::string want;
  };
  const std::string long_body(300, 'x');
  const Row rows[] = {
      {401, R"({"error": {"message": "invalid x-api-key"}})", "",
       "The API key or token isn't accepted. HTTP 401: invalid x-api-key"},
      {500, "Internal\nerror", "", "HTTP 500: Internal error"},
      {429, "<html><body>slow down</body></html>", "",
       "Too many requests or a usage limit reached - wait a bit and try again. (HTTP 429)"},
      {0, "", "", "Couldn't reach the AI service (no internet?)."},
      {0, "", "Couldn't connect to the server.", "Couldn't connect to the server."},
      {400, R"({"error": "Bad input."})", "", "Bad input."},
      {413, R"({"error": "Too big."})", "", "That's too much text for one request - try a shorter note. Too big."},
      {529, R"({"error": {"type": "overloaded"}})", "",
       "The AI service is busy right now - try again in a minute. (HTTP 529)"},
      {403, R"({"error": {"message": 5}})", "", "The API key or token isn't accepted. (HTTP 403)"},
      {502, long_body, "", "HTTP 502: " + std::string(200, 'x') + "..."},
      {400, R"({"error": " "})", "", R"(HTTP 400: {"error": " "})"},
      {503, R"({"error": ""})", "", "The AI service is busy right now - try again in a minute. (HTTP 503)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    HttpResult result;
    result.status = r.status;
    result.body = r.body;
    result.error = r.error;
    EXPECT_EQ(ai_error_message(result), r.want);
  }
}

TEST(AiClient, AttachmentMimeType) {
  const std::pair<const char*, const char*> rows[] = {
      {"a/photo.PNG", "image/png"}, {"b.JPG", "image/jpeg"},       {"c.jpeg", "image/jpeg"},
      {"d.jfif", "image/jpeg"},     {"e.gif", "image/gif"},        {"f.WebP", "image/webp"},
      {"g.Pdf", "application/pdf"}, {"notes.txt", ""},             {"README", ""},
  };
  for (const auto& [path, want] : rows) EXPECT_EQ(ai_attachment_mime_type(path), want) << path;
}

TEST(AiClient, WantsJson) {
  const AiMessage plain{"user", "Summarise this.", {}};
  const AiMessage asks{"user", "Reply with only a JSON array.", {}};
  EXPECT_TRUE(ai_wants_json("Reply with JSON ONLY.", {plain}));
  EXPECT_FALSE(ai_wants_json("Reply in JSON.", {plain}));
  EXPECT_TRUE(ai_wants_json("", {plain, asks}));
  EXPECT_FALSE(ai_wants_json("", {asks, plain}));  // only the last message counts
  EXPECT_FALSE(ai_wants_json("", {}));
}

TEST(AiClient, ChatTitle) {
  EXPECT_EQ(ai_chat_title("  what is\tosmosis?\n"), "Chat: what is osmosis?");
  EXPECT_EQ(ai_chat_title(std::string(60, 'a')), "Chat: " + std::string(50, 'a') + "...");
  // Cut on a character boundary: the two-byte letter at bytes 49-50 goes.
  EXPECT_EQ(ai_chat_title(std::string(49, 'a') + "\xc3\xa9" + std::string(10, 'b')),
            "Chat: " + std::string(49, 'a') + "...");
  EXPECT_EQ(ai_chat_title(" \n "), "Chat");
}
