// The AI providers' replies: the input as a key, a token, a transport error
// and a reply body (a byte 0x02 in the last two stands for the key, 0x03 for
// the token, as a service quoting them would), under a status taken from the
// first byte, read as the own server's, an Anthropic and an
// OpenAI-compatible reply. A reply is an answer or one sentence, never both;
// a key or token of 8 or more characters that looks like one never shows in
// the sentence; valid
// UTF-8 in gives valid UTF-8 out.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/client.h"
#include "ai/providers.h"
#include "core/text.h"
#include "fuzz/fuzz_util.h"

namespace {

constexpr int kStatuses[] = {0, 200, 201, 204, 299, 301, 400, 401, 403, 404, 413, 429, 500, 502, 503, 529};

std::string with_secrets(std::string_view text, const std::string& key, const std::string& token) {
  std::string out;
  for (const char c : text) {
    if (c == '\x02') {
      out += key;
    } else if (c == '\x03') {
      out += token;
    } else {
      out += c;
    }
  }
  return out;
}

// A secret that no sentence of ours could hold by itself: our sentences'
// runs without blanks of 8 or more characters are words, without digits, and
// a secret with "*" could be made anew of the "***" that masks another.
bool looks_like_secret(const std::string& s) {
  return s.size() >= 8 && s.find_first_of("0123456789_") != std::string::npos &&
         s.find_first_of(" *") == std::string::npos;
}

void check(const AiReply& r, const HttpResult& result, const AiConfig& config, bool valid) {
  if (r.ok != r.error.empty() || (!r.ok && !r.text.empty())) std::abort();
  const bool success = result.status >= 200 && result.status <= 299;
  if (r.ok && !success) std::abort();
  for (const std::string& secret : {text_trim(config.key), text_trim(config.token)}) {
    if (looks_like_secret(secret) && r.error.find(secret) != std::string::npos) std::abort();
  }
  if (valid && (!utf8_is_valid(r.error) || !utf8_is_valid(r.text))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int status = kStatuses[data[0] % std::size(kStatuses)];
  const std::vector<std::string_view> parts = fuzz_split(data + 1, size - 1, '\0', 4);
  AiConfig config;
  config.key = clean_setting_text(parts[0], 0);
  config.token = parts.size() > 1 ? text_trim(parts[1]) : std::string();
  HttpResult result;
  result.status = status;
  if (parts.size() > 2) result.error = with_secrets(parts[2], config.key, config.token);
  if (parts.size() > 3) result.body = with_secrets(parts[3], config.key, config.token);
  const bool valid = utf8_is_valid(config.key) && utf8_is_valid(config.token) && utf8_is_valid(result.error) &&
                     utf8_is_valid(result.body);

  const std::string message = ai_error_message(result);
  if (message.empty() || (valid && !utf8_is_valid(message))) std::abort();

  check(ai_read_own_server_reply(result, config), result, config, valid);

  const AiReply anthropic = ai_read_anthropic_reply(result, config);
  check(anthropic, result, config, valid);
  if (anthropic.ok && text_trim(anthropic.text).empty()) std::abort();

  const AiReply openai = ai_read_openai_compatible_reply(result, config);
  check(openai, result, config, valid);
  if (openai.ok && text_trim(openai.text).empty()) std::abort();
  return 0;
}
