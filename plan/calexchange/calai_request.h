// The AI request that reads a year calendar. Blocks until the AI has answered
// or failed (through ai_job_start): run it on a worker, never the UI thread.
#pragma once

#include <string>

#include "ai/client.h"

// The calendar's text in the prompt, no attachment.
AiReply calai_ai_request(const AiConfig& config, const std::string& text);
// The file itself attached to the prompt of an empty text.
AiReply calai_ai_request(const AiConfig& config, const std::string& name, const std::string& bytes,
                         const std::string& mime_type);
