// AI voices: spoken lines made into one stretch of 16-bit mono sound by the
// student's own server, the Gemini API or an "/audio/speech" service. Nothing
// here keeps state between calls or touches anything shared: tts_synthesize
// blocks for the network and belongs on a worker thread (several may run at
// once); the rest are pure functions any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

struct Settings;

// The voice settings a voicing job takes a copy of when it starts.
struct TtsConfig {
  int32_t provider = 0;  // 0 own server, 1 Gemini API, 2 an "/audio/speech" service
  std::string key;       // secret: the Gemini key, or the speech service's bearer key
  std::string model;     // may be empty
  std::string base_url;  // may be empty
  std::string server_url;
  std::string token;  // secret: sign-in token for the own server
};

// One spoken line, and which voice speaks for a speaker.
struct TtsLine {
  std::string speaker;
  std::string text;
};
struct TtsVoice {
  std::string speaker;
  std::string voice;
};

struct TtsResult {
  bool ok = false;
  std::vector<int16_t> samples;  // mono
  int32_t sample_rate = 24000;
  std::string error;         // one sentence for the student when not ok
  bool daily_limit = false;  // the Gemini API's allowance for the day is used up
};

// Waits between Gemini retries; the default sleeps the calling thread.
using TtsSleep = std::function<void(int seconds)>;

inline constexpr const char kTtsGeminiBase[] = "https://generativelanguage.googleapis.com/v1beta";
inline constexpr const char kTtsGeminiModel[] = "gemini-3.8-flash-tts";
inline constexpr const char kTtsSpeechModel[] = "tts-1";
// One voicing holds at most this many samples (more than a reply within the
// HTTP layer's size limit carries); sound past it is not added.
inline constexpr size_t kTtsMaxSamples = size_t{1} << 26;

// "tts_provider" (clamped to 0..2), "tts_key", "tts_model", "tts_base_url",
// and the own server's address and token.
TtsConfig tts_config_from_settings(const Settings& settings);
// The first names of the overviews' two hosts (a woman, then a man): the
// Arabic pair for "ar", the English pair for any other language.
struct TtsHostNames {
  std::string first, second;
};
TtsHostNames tts_default_host_names(std::string_view language);
// Provider 2: "nova" and "onyx"; the others: "Kore" and "Puck".
std::vector<TtsVoice> tts_default_voices(int32_t provider, const std::string& first_host,
                                         const std::string& second_host);

// Voices the lines in order. Every failure is a result with ok false, no
// samples and rate 24000; nothing throws. A key is never sent over plain
// http:// except to this machine or a private network.
TtsResult tts_synthesize(const TtsConfig& config, const std::vector<TtsLine>& lines,
                         const std::vector<TtsVoice>& voices, const std::string& style, const TtsSleep& sleep = {});

// The trimmed base address, or the provider's default (Gemini only), without
// any "/" at its end.
std::string tts_base_address(const TtsConfig& config);

// The Gemini request for all the lines at once, for that model.
json tts_gemini_body(const std::vector<TtsLine>& lines, const std::vector<TtsVoice>& voices,
                     const std::string& style, const std::string& model);
// A 429 that says the day's allowance is used up.
bool tts_gemini_daily_limit(int status, std::string_view body);
// Seconds of the "retryDelay" a refusal names; -1 when it names none.
int tts_retry_delay(std::string_view body);
// Seconds to wait before retry number `retries_made` + 1 of a Gemini reply
// of that status and body; -1 when it is not retried.
int tts_gemini_wait_seconds(int status, std::string_view body, int retries_made);

// The replies, read without a socket. On false the samples are empty.
// A Gemini generateContent reply: its inline sound parts, joined at the rate
// of the first, a part that would pass `max_samples` left out; the error is
// the student's sentence.
bool tts_gemini_read_reply(std::string_view body, std::vector<int16_t>& samples, int& sample_rate,
                           std::string& error, size_t max_samples = kTtsMaxSamples);
// The own server's {"audio": Base64 of a 16-bit WAV}.
bool tts_server_read_reply(std::string_view body, std::vector<int16_t>& samples, int& sample_rate);
