/*
 * Sends a prompt to the AI as a single user message; the file variant wraps raw bytes as an
 * attachment and goes through the general sender.
 */
#include "plan/timetable/ai/request.h"

#include <vector>

#include "plan/timetable/prompts.h"

AiReply timetable_ai_send(const AiConfig& config, const std::string& system, const std::string& prompt,
                          const AiAttachment* file) {
  AiMessage message{"user", prompt, {}};
  // Copied into the message, so the caller's attachment need not outlive this call.
  if (file) message.attachments.push_back(*file);
  return ai_job_start(config, system, std::vector<AiMessage>{std::move(message)}, kTimetableAiReplyTokens);
}

AiReply timetable_ai_request(const AiConfig& config, const std::string& name, const std::string& bytes,
                             const std::string& mime_type) {
  const AiAttachment file{mime_type, bytes, name};
  return timetable_ai_send(config, timetable_system_prompt(), timetable_user_prompt(), &file);
}
