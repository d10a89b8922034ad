/*
 * Turns the stored settings into a request configuration, tidies a conversation into alternating
 * turns, and puts failed exchanges into a sentence for the student. Pasted settings pass through
 * clean_setting_text on their way into an AiConfig; ai_job_start runs messages through
 * ai_messages_normalise before it adds a job. The one piece of shared state is the on-device
 * handler, kept behind its own mutex; the other functions work only on their arguments.
 */
#include "ai/client.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "app/settings.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "net/http.h"

// Compared as string_view so that the characters are checked, not the addresses of two arrays.
static_assert(std::string_view(kAiDefaultModel) == kDefaultAiModel, "one default model for settings and requests");

AiConfig ai_config_from_settings(const Settings& settings) {
  AiConfig config;
  config.provider = std::clamp(settings.ai_provider, 0, 3);
  config.key = clean_setting_text(settings.ai_key, 0);
  // The on-device id is passed on untouched because localai_find_model matches it byte for byte.
  config.model = config.provider == 3 ? settings.ai_local_model : clean_setting_text(settings.ai_model, 1);
  config.base_url = clean_setting_text(settings.ai_base_url, 2);
  config.server_url = settings.server_url;
  config.token = settings.token;
  return config;
}

std::string clean_setting_text(std::string_view text, int mode) {
  std::string s(text);
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as negative and be
  // blanked.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) c = ' ';
  s = text_trim(s);
  if (mode == 2) {
    // Words pasted around an address are dropped: it runs from the scheme to the next space. An
    // https address wins even when an http one stands before it, and text with no scheme comes
    // back trimmed only.
    size_t at = s.find("https://");
    if (at == std::string::npos) at = s.find("http://");
    if (at == std::string::npos) return s;
    const size_t end = s.find(' ', at);
    std::string url = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (url.size() >= 9 && url.back() == '/') url.pop_back();
    return url;
  }
  // Line breaks are spaces by now, so a key pasted over two lines as "ab", "cd" is joined again to
  // "abcd".
  if (mode == 0 || mode == 1) std::erase(s, ' ');
  return s;
}

std::string ai_chat_title(std::string_view text) {
  const std::string trimmed = text_trim(text);
  if (trimmed.empty()) return "Chat";
  return "Chat: " + text_one_line(trimmed, 50);
}

std::vector<AiMessage> ai_messages_normalise(const std::vector<AiMessage>& messages) {
  std::vector<AiMessage> out;
  for (const AiMessage& m : messages) {
    const bool user = m.role == "user";
    if (!user && m.role != "assistant") continue;
    std::vector<AiAttachment> kept;
    if (user) {
      for (const AiAttachment& a : m.attachments)
        if (!a.mime_type.empty() && !a.data.empty()) kept.push_back(a);
    }
    const bool blank = text_trim(m.content).empty();
    if (blank && kept.empty()) continue;
    // Comes after the blank check, so an empty user turn can't open the conversation for an
    // assistant turn behind it.
    if (out.empty() && !user) continue;
    // Skipped entries leave no gap: user "a", error, user "b" becomes one user turn "a\n\nb".
    if (!out.empty() && out.back().role == m.role) {
      AiMessage& last = out.back();
      if (!blank) {
        if (!last.content.empty()) last.content += "\n\n";
        last.content += m.content;
      }
      last.attachments.insert(last.attachments.end(), kept.begin(), kept.end());
      continue;
    }
    out.push_back(AiMessage{m.role, m.content, std::move(kept)});
  }
  return out;
}

namespace {
bool asks_json_only(std::string_view text) {
  const std::string lower = text_lower(text);
  return lower.find("json only") != std::string::npos || lower.find("only json") != std::string::npos ||
         lower.find("only a json") != std::string::npos;
}
}  // namespace

bool ai_wants_json(std::string_view system, const std::vector<AiMessage>& messages) {
  if (asks_json_only(system)) return true;
  // Only the newest message counts, so an earlier JSON request doesn't bind later turns.
  return !messages.empty() && asks_json_only(messages.back().content);
}

std::string ai_error_message(const HttpResult& result) {
  // Status 0 means that no HTTP answer came, so there is no body to look into.
  if (result.status == 0)
    return result.error.empty() ? "Couldn't reach the AI service (no internet?)." : result.error;
  std::string hint;
  switch (result.status) {
    case 401:
    case 403: hint = "The API key or token isn't accepted. "; break;
    case 413: hint = "That's too much text for one request - try a shorter note. "; break;
    case 429: hint = "Too many requests or a usage limit reached - wait a bit and try again. "; break;
    case 503:
    case 529: hint = "The AI service is busy right now - try again in a minute. "; break;
    default: break;
  }
  const std::string status = std::to_string(result.status);
  const json body = json_parse_safe(result.body, 200);
  // Two shapes are understood: an "error" object with a "message", and a plain "error" string. A
  // 429 with the message "slow down" gives the usage-limit hint followed by "HTTP 429: slow down".
  if (body.is_object() && body.contains("error")) {
    const json& error = body.at("error");
    if (error.is_object() && error.contains("message") && error.at("message").is_string())
      return hint + "HTTP " + status + ": " + error.at("message").get<std::string>();
    // An empty error text says nothing: the status speaks instead.
    if (error.is_string() && !text_trim(error.get<std::string>()).empty()) return hint + error.get<std::string>();
  }
  if (!hint.empty()) return hint + "(HTTP " + status + ")";
  return "HTTP " + status + ": " + text_one_line(result.body, 200);
}

std::string ai_attachment_mime_type(std::string_view path) {
  const std::string ext = file_extension_lower(path);
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jfif") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".pdf") return "application/pdf";
  return std::string();
}

namespace {
// Lives for the whole process: a request may still read it at exit.
struct LocalHandlerSlot {
  std::mutex mutex;
  AiLocalHandler handler;
};
LocalHandlerSlot& local_handler_slot() {
  static LocalHandlerSlot* slot = new LocalHandlerSlot;
  return *slot;
}
}  // namespace

void ai_set_local_handler(AiLocalHandler handler) {
  LocalHandlerSlot& slot = local_handler_slot();
  // Declared before the lock's block so that it outlives the lock: a handler whose destructor came
  // back to this slot would otherwise deadlock.
  AiLocalHandler old;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    old = std::exchange(slot.handler, std::move(handler));
  }
  // `old` is destroyed here, outside the lock.
}

AiLocalHandler ai_local_handler() {
  LocalHandlerSlot& slot = local_handler_slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  // The copy lets the caller run the handler without the lock, and keeps it alive if another one
  // is installed meanwhile.
  return slot.handler;
}

std::string ai_error_message_masked(const HttpResult& result, const std::string& key, const std::string& token) {
  const auto mask = [&](std::string text) {
    return http_mask_secret(http_mask_secret(std::move(text), text_trim(key)), text_trim(token));
  };
  // Only the three fields that ai_error_message reads are filled in.
  HttpResult masked;
  masked.status = result.status;
  masked.body = mask(result.body);
  masked.error = mask(result.error);
  return mask(ai_error_message(masked));
}
