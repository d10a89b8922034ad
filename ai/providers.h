// The requests to the four AI providers: the own server, the Anthropic
// messages API, an OpenAI-compatible chat-completions service and the
// on-device handler. Blocking; called on a job's thread by ai_job_start only.
// Nothing here throws, keeps state between calls or touches the Store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "net/http.h"

// Public base addresses of the two APIs, and the host names the
// OpenAI-compatible request looks for in its base address.
inline constexpr const char kAiAnthropicBase[] = "https://api.anthropic.com";
inline constexpr const char kAiOpenAiBase[] = "https://api.openai.com/v1";
inline constexpr const char kAiOpenAiHost[] = "api.openai.com";
inline constexpr const char kAiRouterHost[] = "openrouter.ai";

AiReply ai_send_request(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages,
                        int max_tokens);
AiReply ai_request_anthropic(const AiConfig& config, const std::string& system,
                             const std::vector<AiMessage>& messages, int max_tokens);
AiReply ai_request_openai_compatible(const AiConfig& config, const std::string& system,
                                     const std::vector<AiMessage>& messages, int max_tokens);
// The reading of a provider's HTTP reply, without a socket: the answer's text,
// or one sentence for the student in which the configuration's key and token
// (when 8 or more characters) never appear.
AiReply ai_read_own_server_reply(const HttpResult& result, const AiConfig& config);
// A text block's words; a note at the end when "stop_reason" says the room ran out.
AiReply ai_read_anthropic_reply(const HttpResult& result, const AiConfig& config);
// The first choice's message, without a thinking section that opens it.
AiReply ai_read_openai_compatible_reply(const HttpResult& result, const AiConfig& config);
// The trimmed setting, or the default when that is empty, without any "/" at its end.
std::string ai_base_url(std::string_view setting, std::string_view fallback);
std::string ai_model_or_default(const AiConfig& config);
// Posts up to three times while the service answers 502, 503, 504 or 529,
// waiting 2 s and then 5 s; a stop of the calling thread's job ends a wait.
HttpResult ai_post_with_busy_retry(const std::string& url, const std::vector<HttpHeader>& headers,
                                   const std::string& body);
