/*
 * Checks what is sent to the AI for a timetable file and that its answer can be read back as
 * classes. The fixed prompts are pinned first; then each sample file goes through
 * timetable_ai_request to a local fake server, and the reply text goes on to
 * timetable_parse_reply. The fake keeps every request it gets, so the body can be inspected after
 * the call.
 */
#include "plan/timetable/ai/request.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/fake_provider.h"
#include "core/base64.h"
#include "plan/timetable/prompts.h"
#include "plan/timetable/reply.h"

namespace {

TEST(TimetableAi, PromptsAreTheFixedTexts) {
  EXPECT_EQ(timetable_system_prompt(),
            "You read class timetables (photos, scans, PDFs, text) and copy them out exactly as structured data. You "
            "never invent classes, times or rooms that aren't shown. You answer with JSON only.");
  const std::string& user = timetable_user_prompt();
  // The exact size together with the start, middle and end pieces catches an edit anywhere that
  // changes the length, without repeating the whole text here.
  EXPECT_EQ(user.size(), 1239u);
  EXPECT_TRUE(user.starts_with("Read this weekly class timetable and return every class as JSON in exactly this "
                               "shape:\n{\"classes\": [{\"course\": \"<the course>\""));
  EXPECT_NE(user.find("...one per class],\n \"warnings\": [\"anything you couldn't read clearly\"]}\n"),
            std::string::npos);
  EXPECT_NE(user.find("from it.)\n\nRules:\n- One entry"), std::string::npos);
  EXPECT_TRUE(user.ends_with("Don't guess.\n- Reply with the JSON only, no other text."));
}

TEST(TimetableAi, SendsThePromptsAndTheFileOnce) {
  FakeProvider ai;
  // The model's answer is JSON held as a string inside the server's JSON, hence the escaped
  // quotes. It is parsed twice: once for "text", once for the classes.
  ai.answer(200, R"({"text": "{\"classes\": [{\"course\": \"Anatomy\", \"day\": \"Tuesday\", \"start\": \"09:00\", \"end\": \"11:00\"}]}"})");
  AiConfig config;
  config.provider = 0;
  config.server_url = ai.base();
  config.token = "made-up-token-42";
  // The bytes are built with explicit lengths because they contain a zero byte, where a plain C
  // string would end.
  const struct {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"week 3.pdf", std::string("%PDF-1.4\0\xff\x01 scanned timetable", 30), "application/pdf"},
      {"photo.jfif", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10), "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = ai.requests().size();
    const AiReply reply = timetable_ai_request(config, c.name, c.bytes, ai_attachment_mime_type(c.name));
    ASSERT_TRUE(reply.ok) << reply.error;
    const TimetableReadResult read = timetable_parse_reply(reply.text);
    ASSERT_EQ(read.classes.size(), 1u);
    // Weekdays count from Monday as 0, so Tuesday is 1.
    EXPECT_EQ(read.classes[0].weekday, 1);

    const std::vector<FakeRequest> sent = ai.requests();
    // Exactly one more request than before: the file isn't sent twice, and the earlier case's
    // request isn't counted.
    ASSERT_EQ(sent.size(), before + 1);
    const json body = sent.back().parsed();
    EXPECT_EQ(body["system"], timetable_system_prompt());
    EXPECT_EQ(body["max_tokens"], 8000);
    ASSERT_EQ(body["messages"].size(), 1u);
    const json& message = body["messages"][0];
    EXPECT_EQ(message["role"], "user");
    EXPECT_EQ(message["content"], timetable_user_prompt());
    ASSERT_EQ(message["attachments"].size(), 1u);
    const json& file = message["attachments"][0];
    EXPECT_EQ(file["media_type"], c.type);
    EXPECT_EQ(file["name"], c.name);
    std::string data;
    ASSERT_TRUE(base64_decode(file["data"].get<std::string>(), data));
    EXPECT_EQ(data, c.bytes);
  }
}

}  // namespace
