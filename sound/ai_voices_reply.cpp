// The voice services' requests and replies without a socket.
#include <algorithm>
#include <cmath>

#include "core/base64.h"
#include "core/text.h"
#include "sound/ai_voices.h"
#include "sound/wav.h"

namespace {

constexpr const char kNoSound[] = "The voice service sent no sound.";
// The cap keeps the next step, value * 10 plus a digit, at 10000009 or less, well inside an int
// however many digits a reply holds.
constexpr int kMostDigits = 1000000;  // a number read from a reply stops growing here

// The decimal number at the start of `text`, saturating; -1 without a digit.
int leading_number(std::string_view text) {
  // No sign or leading space is accepted: "-5" and " 5" both give -1.
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  int value = 0;
  for (const char c : text) {
    // Whatever follows the digits is ignored, so "12.5s" gives 12.
    if (c < '0' || c > '9') break;
    value = std::min(kMostDigits, value * 10 + (c - '0'));
  }
  return value;
}

// Appends `more` at `more_rate` to samples kept at `rate`, resampled when the
// rates differ; false (nothing added) when that would pass `limit` samples.
bool append_at_rate(std::vector<int16_t>& samples, int rate, std::vector<int16_t> more, int more_rate,
                    size_t limit) {
  if (more_rate != rate && more_rate > 0 && rate > 0) {
    // The length is estimated in floating point before any resampling, so a tiny rate can't force
    // a huge buffer: 1000 samples at rate 1 would grow to 24000000 at 24000.
    const double count = std::floor(static_cast<double>(more.size()) * rate / more_rate);
    // The comparison in double has to come first, since casting a value too large for size_t is
    // undefined.
    if (count > static_cast<double>(limit) || samples.size() + static_cast<size_t>(count) > limit) return false;
    more = pcm16_resample(more, more_rate, rate);
  }
  // Covers parts that needed no resampling, and checks the real length of those that did.
  if (samples.size() + more.size() > limit) return false;
  samples.insert(samples.end(), more.begin(), more.end());
  return true;
}

}  // namespace

json tts_gemini_body(const std::vector<TtsLine>& lines, const std::vector<TtsVoice>& voices,
                     const std::string& style, const std::string& model) {
  json parts = json::array();
  // Models named "gemini-2..." get one text prompt holding the instruction and every line as
  // "speaker: text". Any other name gets one part per line, with speaker and style as metadata
  // instead of spoken text.
  if (model.rfind("gemini-2", 0) == 0) {
    std::string prompt = "Read this " + (style.empty() ? std::string("conversation") : style) +
                         " exactly as written, each line by its speaker:\n\n";
    for (const TtsLine& line : lines) prompt += line.speaker + ": " + line.text + "\n";
    parts.push_back({{"text", prompt}});
  } else {
    for (const TtsLine& line : lines) {
      json part = {{"text", line.text}};
      json meta = json::object();
      // Uses the same threshold of two voices as the speech config below, so speakers are named
      // only when that config lists them.
      if (voices.size() >= 2) meta["speaker"] = line.speaker;
      if (!style.empty()) meta["style"] = style;
      if (!meta.empty()) part["speech_metadata"] = std::move(meta);
      parts.push_back(std::move(part));
    }
  }
  json speech;
  // One voice reads everything, "Kore" when none was given.
  if (voices.size() < 2) {
    const std::string name = voices.empty() ? std::string("Kore") : voices[0].voice;
    speech = {{"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", name}}}}}};
  } else {
    json configs = json::array();
    for (const TtsVoice& v : voices)
      configs.push_back({{"speaker", v.speaker}, {"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", v.voice}}}}}});
    speech = {{"multiSpeakerVoiceConfig", {{"speakerVoiceConfigs", std::move(configs)}}}};
  }
  return {{"contents", json::array({{{"role", "user"}, {"parts", std::move(parts)}}})},
          {"generationConfig", {{"responseModalities", json::array({"AUDIO"})}, {"speechConfig", std::move(speech)}}}};
}

int tts_retry_delay(std::string_view body) {
  // Searches the raw text, so it works on a body that isn't valid JSON. The 12 below is the length
  // of the key with its two quotes.
  const size_t key = body.find("\"retryDelay\"");
  if (key == std::string_view::npos) return -1;
  const size_t colon = body.find(':', key + 12);
  if (colon == std::string_view::npos) return -1;
  const size_t quote = body.find('"', colon + 1);
  if (quote == std::string_view::npos) return -1;
  // The value is a quoted string: "37s" gives 37, and "0.5s" gives 0, which
  // tts_gemini_wait_seconds treats like no delay.
  return leading_number(body.substr(quote + 1));
}

bool tts_gemini_daily_limit(int status, std::string_view body) {
  return status == 429 && (body.find("PerDay") != std::string_view::npos ||
                           body.find("per_day") != std::string_view::npos ||
                           body.find("requests per day") != std::string_view::npos);
}

int tts_gemini_wait_seconds(int status, std::string_view body, int retries_made) {
  // Only these three statuses are retried; a success therefore gives -1 too, which ends the
  // caller's loop.
  if ((status != 429 && status != 500 && status != 503) || retries_made >= 4) return -1;
  if (tts_gemini_daily_limit(status, body)) return -1;
  const int delay = tts_retry_delay(body);
  int wait = 0;
  if (delay >= 1) {
    // Two seconds are added to the named delay: 37 waits 39, while 120 makes 122 and is cut to 90
    // below.
    wait = delay + 2;
  } else {
    // Without a usable delay a 429 waits 30 seconds each time, and 500 or 503 wait 20, 40, 60,
    // then 80.
    wait = status == 429 ? 30 : 20 + 20 * retries_made;
  }
  return std::min(wait, 90);
}

bool tts_gemini_read_reply(std::string_view body, std::vector<int16_t>& samples, int& sample_rate,
                           std::string& error, size_t max_samples) {
  samples.clear();
  sample_rate = 24000;
  error.clear();
  const json reply = json_parse_safe(body, 200);
  // Resets the outputs on every failure, so a caller never sees samples from a reply that was
  // refused.
  const auto fail = [&](std::string message) {
    samples.clear();
    sample_rate = 24000;
    error = std::move(message);
    return false;
  };
  if (!reply.is_object() || !reply.contains("candidates")) return fail(kNoSound);
  const json& candidates = reply.at("candidates");
  // Only the first candidate is read; the empty test must precede at(0), which throws on an empty
  // array.
  if (!candidates.is_array() || candidates.empty() || !candidates.at(0).is_object()) return fail(kNoSound);
  const json& candidate = candidates.at(0);
  const auto content = candidate.find("content");
  if (content == candidate.end() || !content->is_object() || !content->contains("parts") ||
      !content->at("parts").is_array()) {
    // A candidate without parts may still say why: a finishReason of "SAFETY" gives "The voice
    // service stopped (SAFETY)."
    const std::string reason = text_one_line(json_get_string(candidate, "finishReason"), 100);
    return fail(reason.empty() ? std::string(kNoSound) : "The voice service stopped (" + reason + ").");
  }
  for (const json& part : content->at("parts")) {
    if (!part.is_object() || !part.contains("inlineData")) continue;
    const json& inline_data = part.at("inlineData");
    std::string bytes;
    // A part that can't be decoded is skipped rather than failing the reply; the others may still
    // hold sound.
    if (!base64_decode(json_get_string(inline_data, "data"), bytes)) continue;
    // The bytes decide the format, not the declared type: a RIFF header means a WAV with its own
    // rate, anything else is taken as raw 16-bit samples.
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0) {
      std::vector<int16_t> wav;
      int wav_rate = 0;
      if (!wav_read_pcm16(bytes, wav, wav_rate)) continue;
      // The test is on samples, not on the part's index, so a part that added nothing doesn't fix
      // the rate.
      if (samples.empty()) sample_rate = wav_rate;
      // The result is ignored on purpose: a part over the limit is left out and a shorter later
      // one may still fit.
      append_at_rate(samples, sample_rate, std::move(wav), wav_rate, max_samples);
      continue;
    }
    // A raw part that names no rate is taken to be at the current one, 24000 at the start.
    int part_rate = sample_rate;
    const std::string mime = json_get_string(inline_data, "mimeType");
    if (const size_t at = mime.find("rate="); at != std::string::npos) {
      const int rate = leading_number(std::string_view(mime).substr(at + 5));
      // "rate=0" is raised to 8000, which keeps zero out of the resampling; "rate=" without digits
      // leaves the current rate.
      if (rate >= 0) part_rate = std::max(rate, 8000);
    }
    // An odd last byte is dropped.
    std::vector<int16_t> raw(bytes.size() / 2);
    // Low byte first: 0x34 then 0x12 gives 0x1234, or 4660. Going through unsigned char keeps a
    // low byte of 0x80 or more from spreading its sign into the high byte.
    for (size_t i = 0; i < raw.size(); ++i)
      raw[i] = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    // A later part at another rate joins the first one's rate, as a WAV does.
    if (samples.empty()) sample_rate = part_rate;
    append_at_rate(samples, sample_rate, std::move(raw), part_rate, max_samples);
  }
  if (samples.empty()) return fail(kNoSound);
  return true;
}

bool tts_server_read_reply(std::string_view body, std::vector<int16_t>& samples, int& sample_rate) {
  samples.clear();
  const json reply = json_parse_safe(body, 200);
  std::string bytes;
  // The order of the tests matters: the type is checked before get, which throws on a value that
  // isn't a string.
  if (!reply.is_object() || !reply.contains("audio") || !reply.at("audio").is_string() ||
      !base64_decode(reply.at("audio").get<std::string>(), bytes) || !wav_read_pcm16(bytes, samples, sample_rate)) {
    // The WAV reader was handed the caller's own outputs, so they are reset in case it filled them
    // before failing.
    samples.clear();
    sample_rate = 24000;
    return false;
  }
  return true;
}
