// The AI request that reads a timetable file. Blocks until the AI has
// answered or failed (through ai_job_start, so it shows in the AI activity
// list): run it on a worker, never the UI thread.
#pragma once

#include <string>

#include "ai/client.h"

// Largest reply of a timetable or year-calendar read, in tokens.
inline constexpr int kTimetableAiReplyTokens = 8000;

// One "user" message holding the prompt and, when `file` is given, that file
// as its one attachment, sent with `system`.
AiReply timetable_ai_send(const AiConfig& config, const std::string& system, const std::string& prompt,
                          const AiAttachment* file);
// The timetable prompts with the file attached; the caller reads a good
// reply's text with timetable_parse_reply.
AiReply timetable_ai_request(const AiConfig& config, const std::string& name, const std::string& bytes,
                             const std::string& mime_type);
