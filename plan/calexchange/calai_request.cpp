/*
 * Sends the fixed calendar prompts through timetable_ai_send, either with the calendar's text
 * inside the user prompt and no attachment, or with the file attached and an empty text.
 */
#include "plan/calexchange/calai_request.h"

#include "plan/calexchange/calai.h"
#include "plan/timetable/ai/request.h"

AiReply calai_ai_request(const AiConfig& config, const std::string& text) {
  return timetable_ai_send(config, calai_system_prompt(), calai_user_prompt(text), nullptr);
}

AiReply calai_ai_request(const AiConfig& config, const std::string& name, const std::string& bytes,
                         const std::string& mime_type) {
  const AiAttachment file{mime_type, bytes, name};
  return timetable_ai_send(config, calai_system_prompt(), calai_user_prompt(""), &file);
}
