/*
 * Turns a conversation into a request to the chosen provider and its reply into an AiReply that
 * holds either the answer or an error sentence. ai_send_request picks the path from
 * config.provider. The three HTTP paths build the address, headers and JSON body, post them, and
 * pass the result to a separate reading function, which needs no network. The two public APIs are
 * posted with retries while the service is busy, the own server once. Problems come back as failed
 * replies, so the JSON is checked for its shape before values are taken from it.
 */
#include "ai/providers.h"

#include <chrono>
#include <thread>

#include "core/base64.h"
#include "core/json_util.h"
#include "core/text.h"

namespace {

// Added to the end of an answer that hit the token limit; such an answer still counts as a
// success.
constexpr const char kCutShortNote[] = "\n\n(The answer was cut short - ask me to continue.)";
constexpr const char kEmptyAnswer[] = "The AI sent back an empty answer - try again.";
constexpr const char kUnexpectedApiReply[] = "Unexpected reply from the API.";

// The fields are filled by position: the success flag, the answer, the error. One of the two texts
// is left empty.
AiReply failure(std::string message) { return AiReply{false, std::string(), std::move(message)}; }
AiReply success(std::string text) { return AiReply{true, std::move(text), std::string()}; }

// A service may quote the key it refused; the student's secrets never reach
// an error text.
AiReply http_failure(const HttpResult& result, const AiConfig& config) {
  return failure(ai_error_message_masked(result, config.key, config.token));
}

bool is_2xx(int status) { return status >= 200 && status <= 299; }

// A PNG picture becomes "data:image/png;base64," followed by its encoded bytes.
std::string data_address(const AiAttachment& a) { return "data:" + a.mime_type + ";base64," + base64_encode(a.data); }

// Removes a thinking section that opens the text.
std::string strip_thinking(const std::string& text) {
  // The tag counts only when nothing but white space stands before it, so an answer that mentions
  // "<think>" further on is left whole.
  const size_t open = text.find("<think>");
  if (open == std::string::npos || !text_trim(std::string_view(text).substr(0, open)).empty()) return text;
  // 7 and 8 are the lengths of the two tags. In "<think>abc</think>\n42" the closing tag is found
  // at 10, the search for text starts at 18, skips the line break, and "42" is returned.
  const size_t close = text.find("</think>", open + 7);
  // Without a closing tag the whole text is thinking. The empty result lets the caller report that
  // no answer was written.
  if (close == std::string::npos) return std::string();
  const size_t start = text.find_first_not_of(" \t\r\n", close + 8);
  return start == std::string::npos ? std::string() : text.substr(start);
}

AiReply request_own_server(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages,
                           int max_tokens) {
  const std::string token = text_trim(config.token);
  if (text_trim(config.server_url).empty() || token.empty())
    return failure("Set your server address and token in Settings (or pick another AI provider).");
  // The address was checked above, so the empty default is never used here.
  const std::string url = ai_base_url(config.server_url, "") + "/api/ai/chat";
  const std::vector<HttpHeader> headers = {HttpHeader{"Authorization", "Bearer " + token}};
  json sent = json::array();
  for (const AiMessage& m : messages) {
    json one = {{"role", m.role}, {"content", m.content}};
    // The field is left out of messages that carry no files.
    if (!m.attachments.empty()) {
      json files = json::array();
      for (const AiAttachment& a : m.attachments)
        files.push_back({{"media_type", a.mime_type}, {"data", base64_encode(a.data)}, {"name", a.name}});
      one["attachments"] = std::move(files);
    }
    sent.push_back(std::move(one));
  }
  const json body = {{"system", system}, {"messages", std::move(sent)}, {"max_tokens", max_tokens}};
  return ai_read_own_server_reply(http_post(url, headers, json_dump(body, -1), "application/json", 330), config);
}

}  // namespace

AiReply ai_read_own_server_reply(const HttpResult& result, const AiConfig& config) {
  if (!is_2xx(result.status)) return http_failure(result, config);
  const json reply = json_parse_safe(result.body, 200);
  if (reply.is_object() && reply.contains("text") && reply.at("text").is_string())
    return success(reply.at("text").get<std::string>());
  return failure("Unexpected reply from your server.");
}

// " host/ai// " becomes "host/ai", so a path starting with "/" can be appended without doubling
// the slash. The default is stripped in the same way.
std::string ai_base_url(std::string_view setting, std::string_view fallback) {
  std::string url = text_trim(setting);
  if (url.empty()) url = std::string(fallback);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string ai_model_or_default(const AiConfig& config) {
  std::string model = text_trim(config.model);
  return model.empty() ? std::string(kAiDefaultModel) : model;
}

// Returns the last result whatever its status; the reading functions turn a status outside 200 to
// 299 into an error.
HttpResult ai_post_with_busy_retry(const std::string& url, const std::vector<HttpHeader>& headers,
                                   const std::string& body) {
  constexpr int kWaits[] = {2, 5};  // seconds before the first and the second retry
  HttpResult result;
  int retries = 0;
  for (;;) {
    result = http_post(url, headers, body, "application/json", 300);
    const int s = result.status;
    // Any other status, 429 and 500 included, ends the loop at once.
    const bool busy = s == 502 || s == 503 || s == 504 || s == 529;
    if (!busy || retries >= 2) break;
    // retries is 0 before the first wait and 1 before the second, which gives 2 s and 5 s. At 2
    // the test above has already left the loop, so the index stays inside kWaits.
    const int seconds = kWaits[retries++];
    ai_job_progress("The AI service is busy - trying again in " + std::to_string(seconds) + " s...");
    // The wait is cut into slices of 100 ms, 50 of them for 5 s, so that a stop is noticed
    // quickly. A job id of 0 means there is no job to ask about, and the wait runs its full
    // length.
    for (int slice = 0; slice < seconds * 10; ++slice) {
      const int32_t job = ai_current_job_id();
      if (job != 0 && ai_job_stop_requested(job)) return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Takes the "busy" message away again, but leaves the job's progress alone when no retry had set
  // one.
  if (retries > 0) ai_job_progress(std::string());
  return result;
}

AiReply ai_request_anthropic(const AiConfig& config, const std::string& system,
                             const std::vector<AiMessage>& messages, int max_tokens) {
  // Trimmed because a blank or line break copied along with the key would otherwise end up in the
  // header.
  const std::string key = text_trim(config.key);
  if (key.empty()) return failure("Add your Anthropic API key in Settings.");
  const std::string url = ai_base_url(config.base_url, kAiAnthropicBase) + "/v1/messages";
  const std::vector<HttpHeader> headers = {HttpHeader{"x-api-key", key},
                                           http_header_pair("anthropic-version", "2023-06-01")};
  json sent = json::array();
  for (const AiMessage& m : messages) {
    if (m.attachments.empty()) {
      sent.push_back({{"role", m.role}, {"content", m.content}});
      continue;
    }
    json blocks = json::array();
    for (const AiAttachment& a : m.attachments) {
      // Whatever isn't a PDF is sent as an image, so the attachments must be one or the other.
      const char* type = a.mime_type == "application/pdf" ? "document" : "image";
      blocks.push_back({{"type", type},
                        {"source", {{"type", "base64"}, {"media_type", a.mime_type}, {"data", base64_encode(a.data)}}}});
    }
    // The files come before the question about them. A blank text is left out, because the API
    // refuses empty text blocks.
    if (!text_trim(m.content).empty()) blocks.push_back({{"type", "text"}, {"text", m.content}});
    sent.push_back({{"role", m.role}, {"content", std::move(blocks)}});
  }
  json body = {{"model", ai_model_or_default(config)}, {"max_tokens", max_tokens}, {"messages", std::move(sent)}};
  // The system text is a field of its own in this API, not a message as in
  // ai_request_openai_compatible.
  if (!system.empty()) body["system"] = system;

  return ai_read_anthropic_reply(ai_post_with_busy_retry(url, headers, json_dump(body, -1)), config);
}

AiReply ai_read_anthropic_reply(const HttpResult& result, const AiConfig& config) {
  if (!is_2xx(result.status)) return http_failure(result, config);
  const json reply = json_parse_safe(result.body, 200);
  if (!reply.is_object() || !reply.contains("content") || !reply.at("content").is_array())
    return failure(kUnexpectedApiReply);
  std::string text;
  // Blocks of other types are skipped, and several text blocks are joined with nothing between
  // them.
  for (const json& block : reply.at("content"))
    if (block.is_object() && json_get_string(block, "type") == "text") text += json_get_string(block, "text");
  // Must come before the note is added, or an empty answer that was cut short would pass as text.
  if (text_trim(text).empty()) return failure(kEmptyAnswer);
  if (json_get_string(reply, "stop_reason") == "max_tokens") text += kCutShortNote;
  return success(std::move(text));
}

AiReply ai_request_openai_compatible(const AiConfig& config, const std::string& system,
                                     const std::vector<AiMessage>& messages, int max_tokens) {
  const std::string base = ai_base_url(config.base_url, kAiOpenAiBase);
  const std::string url = base + "/chat/completions";
  const std::string key = text_trim(config.key);
  std::vector<HttpHeader> headers;
  // A missing key is no error here: compatible services run on one's own computer often need none,
  // and then no header is sent.
  if (!key.empty()) headers.push_back(HttpHeader{"Authorization", "Bearer " + key});

  json sent = json::array();
  if (!system.empty()) sent.push_back({{"role", "system"}, {"content", system}});
  for (const AiMessage& m : messages) {
    if (m.attachments.empty()) {
      sent.push_back({{"role", m.role}, {"content", m.content}});
      continue;
    }
    json parts = json::array();
    if (!text_trim(m.content).empty()) parts.push_back({{"type", "text"}, {"text", m.content}});
    for (const AiAttachment& a : m.attachments) {
      // A PDF goes as a "file" part with a file name, for which a default stands in when the
      // attachment has none. Everything else goes as an image address that holds the data itself.
      if (a.mime_type == "application/pdf") {
        const std::string name = a.name.empty() ? "file.pdf" : a.name;
        parts.push_back({{"type", "file"}, {"file", {{"filename", name}, {"file_data", data_address(a)}}}});
      } else {
        parts.push_back({{"type", "image_url"}, {"image_url", {{"url", data_address(a)}}}});
      }
    }
    sent.push_back({{"role", m.role}, {"content", std::move(parts)}});
  }
  json body = {{"model", ai_model_or_default(config)}, {"messages", std::move(sent)}};
  // OpenAI's newer models refuse "max_tokens", while many compatible services know only that name,
  // so the host in the address decides.
  const bool openai = base.find(kAiOpenAiHost) != std::string::npos;
  body[openai ? "max_completion_tokens" : "max_tokens"] = max_tokens;
  // Thinking counts against the token limit, so a low effort leaves more of it for the answer.
  if (base.find(kAiRouterHost) != std::string::npos) body["reasoning"] = {{"effort", "low"}};

  return ai_read_openai_compatible_reply(ai_post_with_busy_retry(url, headers, json_dump(body, -1)), config);
}

AiReply ai_read_openai_compatible_reply(const HttpResult& result, const AiConfig& config) {
  if (!is_2xx(result.status)) return http_failure(result, config);
  const json reply = json_parse_safe(result.body, 200);
  // The order matters: at() throws on a missing key or index, so each test makes sure of what the
  // next one reads.
  if (!reply.is_object() || !reply.contains("choices") || !reply.at("choices").is_array() ||
      reply.at("choices").empty() || !reply.at("choices").at(0).is_object())
    return failure(kUnexpectedApiReply);
  const json& choice = reply.at("choices").at(0);
  const std::string finish = json_get_string(choice, "finish_reason");
  std::string text;
  // The content may be a string or a list of parts. Anything else, such as null, leaves the text
  // empty and is reported below.
  if (choice.contains("message") && choice.at("message").is_object() && choice.at("message").contains("content")) {
    const json& content = choice.at("message").at("content");
    if (content.is_string()) {
      text = content.get<std::string>();
    } else if (content.is_array()) {
      for (const json& part : content)
        if (part.is_object() && part.contains("text") && part.at("text").is_string())
          text += part.at("text").get<std::string>();
    }
  }
  // Done before the test for an empty answer, so that a reply made of thinking alone counts as
  // empty.
  text = strip_thinking(text);
  if (text_trim(text).empty()) {
    if (finish == "length" || finish == "max_tokens")
      return failure(
          "The AI used all its room thinking and wrote no answer - try again, or choose a model that thinks less "
          "(e.g. a \"flash-lite\" or \"mini\" model).");
    return failure(kEmptyAnswer);
  }
  if (finish == "length") text += kCutShortNote;
  return success(std::move(text));
}

// Provider 3 is answered on the device, 2 by an OpenAI-compatible service and 1 by Anthropic; any
// other value goes to the own server.
AiReply ai_send_request(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages,
                        int max_tokens) {
  if (config.provider == 3) {
    const AiLocalHandler handler = ai_local_handler();
    // No handler is registered when the program can't run a model itself.
    if (!handler) return failure("This version of Vardel Dedur can't run a model on the device.");
    return handler(system, messages, max_tokens, ai_wants_json(system, messages));
  }
  if (config.provider == 2) return ai_request_openai_compatible(config, system, messages, max_tokens);
  if (config.provider == 1) return ai_request_anthropic(config, system, messages, max_tokens);
  return request_own_server(config, system, messages, max_tokens);
}
