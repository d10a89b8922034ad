// The requests of the three voice services.
#include "sound/ai_voices.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ai/client.h"
#include "ai/providers.h"
#include "app/settings.h"
#include "core/text.h"
#include "net/address.h"
#include "net/http.h"
#include "net/server.h"
#include "sound/wav.h"

namespace {

constexpr const char kJson[] = "application/json";
constexpr const char kNothingToSay[] = "Nothing to say.";
constexpr const char kSignIn[] = "Sign in to your Vardel Dedur server for the AI voices (or use the phone's voices).";
constexpr const char kServerTooOld[] =
    "Your Vardel Dedur server is too old for AI voices - update it, or use the phone's voices.";
constexpr const char kServerUnexpected[] = "Unexpected reply from your server.";
constexpr const char kNoGeminiKey[] = "Add a Gemini API key for the voices (Settings > Advanced settings).";
constexpr const char kDailyLimit[] =
    "Today's free allowance for the AI voices is used up. It renews every day at midnight US Pacific time.";
constexpr const char kNoSpeechAddress[] = "Add the voice service's address (Settings > Advanced settings).";
constexpr const char kNoWav[] = "The voice service didn't send a WAV file.";
constexpr const char kTooLong[] = "The voice service sent more sound than one recording can hold.";
constexpr const char kPlainHttp[] =
    "The voice service's address isn't encrypted (http://), so your key wasn't sent - use an https:// address "
    "(Settings > Advanced settings).";

bool is_2xx(int status) { return status >= 200 && status <= 299; }

// Builds a fresh result, so samples gathered before the failure are dropped and the rate is back
// at its default of 24000.
TtsResult failure(std::string message, bool daily_limit = false) {
  TtsResult r;
  r.error = std::move(message);
  r.daily_limit = daily_limit;
  return r;
}

// The AI client's sentence for a failed exchange, in which the key and the
// token never show (a service may quote what it refused).
TtsResult http_failure(const HttpResult& result, const TtsConfig& config) {
  return failure(ai_error_message_masked(result, config.key, config.token));
}

// Sends all lines, voices and the style in one request, with no retry; the server's reply is one
// WAV for the whole conversation.
TtsResult own_server(const TtsConfig& config, const std::vector<TtsLine>& lines,
                     const std::vector<TtsVoice>& voices, const std::string& style) {
  const std::string server = text_trim(config.server_url);
  const std::string token = text_trim(config.token);
  if (server.empty() || token.empty()) return failure(kSignIn);
  const std::string url = ai_base_url(server_normalize_url(server), "") + "/api/ai/tts";
  json sent_lines = json::array();
  for (const TtsLine& line : lines) sent_lines.push_back({{"who", line.speaker}, {"text", line.text}});
  json sent_voices = json::array();
  for (const TtsVoice& v : voices) sent_voices.push_back({{"speaker", v.speaker}, {"voice", v.voice}});
  const json body = {{"lines", std::move(sent_lines)}, {"voices", std::move(sent_voices)}, {"style", style}};
  const HttpResult r = http_post(url, server_auth_headers(token), json_dump(body, -1), kJson, 300);
  // Must come before the general status test, which would otherwise report a server that lacks
  // this path as an ordinary HTTP error.
  if (r.status == 404) return failure(kServerTooOld);
  if (!is_2xx(r.status)) return http_failure(r, config);
  TtsResult result;
  if (!tts_server_read_reply(r.body, result.samples, result.sample_rate)) return failure(kServerUnexpected);
  result.ok = true;
  return result;
}

TtsResult gemini(const TtsConfig& config, const std::vector<TtsLine>& lines, const std::vector<TtsVoice>& voices,
                 const std::string& style, const TtsSleep& sleep) {
  const std::string key = text_trim(config.key);
  if (key.empty()) return failure(kNoGeminiKey);
  std::string model = text_trim(config.model);
  if (model.empty()) model = kTtsGeminiModel;
  const std::string url = tts_base_address(config) + "/models/" + model + ":generateContent";
  // Tested before the first request, because the key travels in a header of every attempt.
  if (address_is_plain_http_abroad(url)) return failure(kPlainHttp);
  const std::vector<HttpHeader> headers = {HttpHeader{"x-goog-api-key", key, true}};
  const std::string body = json_dump(tts_gemini_body(lines, voices, style, model), -1);
  HttpResult r;
  // The loop has no bound of its own: it ends when tts_gemini_wait_seconds returns -1, which it
  // does at the latest once four retries are made, so at most five requests go out. Five 503
  // replies that name no delay mean waits of 20, 40, 60 and 80 seconds.
  for (int retries = 0;; ++retries) {
    r = http_post(url, headers, body, kJson, 240);
    // Asked before the wait, which is also -1 for a spent allowance; the loop would then end in a
    // plain HTTP failure without the daily_limit flag.
    if (tts_gemini_daily_limit(r.status, r.body)) return failure(kDailyLimit, true);
    const int wait = tts_gemini_wait_seconds(r.status, r.body, retries);
    // Reached by a success as well as by a refusal not worth retrying; the status test after the
    // loop tells them apart.
    if (wait < 0) break;
    // Calling an empty std::function throws, so the default argument has to take the other branch.
    if (sleep) {
      sleep(wait);
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(wait));
    }
  }
  if (!is_2xx(r.status)) return http_failure(r, config);
  TtsResult result;
  if (!tts_gemini_read_reply(r.body, result.samples, result.sample_rate, result.error))
    return failure(std::move(result.error));
  result.ok = true;
  return result;
}

// Makes one request per line and joins the sounds in order. A failure on any line fails the whole
// voicing, including the lines already received.
TtsResult speech_service(const TtsConfig& config, const std::vector<TtsLine>& lines,
                         const std::vector<TtsVoice>& voices) {
  const std::string base = tts_base_address(config);
  if (base.empty()) return failure(kNoSpeechAddress);
  const std::string url = base + "/audio/speech";
  const std::string key = text_trim(config.key);
  // A service without a key may be reached over plain http, as there is no secret to expose; the
  // Gemini path always has a key and so always tests.
  if (!key.empty() && address_is_plain_http_abroad(url)) return failure(kPlainHttp);
  std::vector<HttpHeader> headers;
  if (!key.empty()) headers.push_back(HttpHeader{"Authorization", "Bearer " + key, true});
  std::string model = text_trim(config.model);
  if (model.empty()) model = kTtsSpeechModel;

  TtsResult result;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TtsLine& line = lines[i];
    // A speaker without a voice gets the first voice of the list, or "alloy" when the list is
    // empty. If a speaker is listed twice, the last entry wins.
    std::string voice = voices.empty() ? std::string("alloy") : voices.front().voice;
    for (const TtsVoice& v : voices)
      if (v.speaker == line.speaker) voice = v.voice;
    const json body = {{"model", model}, {"input", line.text}, {"voice", voice}, {"response_format", "wav"}};
    const HttpResult r = http_post(url, headers, json_dump(body, -1), kJson, 240);
    if (!is_2xx(r.status)) return http_failure(r, config);
    std::vector<int16_t> samples;
    int rate = 0;
    if (!wav_read_pcm16(r.body, samples, rate)) return failure(kNoWav);
    // The first line fixes the rate of the whole result; later lines are converted to it.
    if (i == 0) {
      result.sample_rate = rate;
    } else if (rate != result.sample_rate) {
      // A service whose rates differ wildly could make a line of any length.
      const double count = static_cast<double>(samples.size()) * result.sample_rate / rate;
      // The length is worked out before resampling, so an oversized buffer is never built: 1000
      // samples at 8000 would become 3000 at 24000.
      if (count > static_cast<double>(kTtsMaxSamples)) return failure(kTooLong);
      samples = pcm16_resample(samples, rate, result.sample_rate);
    }
    // A quarter of a second of silence follows each line, the last one included: 6000 zeros at
    // 24000. It counts towards the limit below.
    const size_t pause = static_cast<size_t>(result.sample_rate / 4);
    // Too much sound fails the voicing here, whereas tts_gemini_read_reply leaves out the part
    // that doesn't fit.
    if (result.samples.size() + samples.size() + pause > kTtsMaxSamples) return failure(kTooLong);
    result.samples.insert(result.samples.end(), samples.begin(), samples.end());
    result.samples.insert(result.samples.end(), pause, 0);
  }
  result.ok = true;
  return result;
}

}  // namespace

TtsConfig tts_config_from_settings(const Settings& settings) {
  TtsConfig c;
  // A stored 7 becomes 2 and a stored -1 becomes 0.
  c.provider = std::clamp(settings.tts_provider, 0, 2);
  c.key = settings.tts_key;
  c.model = settings.tts_model;
  c.base_url = settings.tts_base_url;
  c.server_url = settings.server_url;
  c.token = settings.token;
  return c;
}

TtsHostNames tts_default_host_names(std::string_view language) {
  // Only the exact code matches; a longer tag such as "ar-EG" gets the English pair.
  if (language == "ar") return {"ليلى", "كريم"};
  return {"Maya", "Sam"};
}

std::vector<TtsVoice> tts_default_voices(int32_t provider, const std::string& first_host,
                                         const std::string& second_host) {
  // The order matters: speech_service falls back to the front entry for a speaker it can't find.
  if (provider == 2) return {{first_host, "nova"}, {second_host, "onyx"}};
  return {{first_host, "Kore"}, {second_host, "Puck"}};
}

std::string tts_base_address(const TtsConfig& config) {
  // speech_service relies on the empty default here to notice that provider 2 has no address.
  return ai_base_url(config.base_url, config.provider == 1 ? kTtsGeminiBase : "");
}

TtsResult tts_synthesize(const TtsConfig& config, const std::vector<TtsLine>& lines,
                         const std::vector<TtsVoice>& voices, const std::string& style, const TtsSleep& sleep) {
  // Without this, speech_service would skip its loop and report success with no samples.
  if (lines.empty()) return failure(kNothingToSay);
  if (config.provider == 1) return gemini(config, lines, voices, style, sleep);
  if (config.provider == 2) return speech_service(config, lines, voices);
  // Provider 0 and any number other than 1 or 2 end here, for a config that wasn't clamped by
  // tts_config_from_settings.
  return own_server(config, lines, voices, style);
}
