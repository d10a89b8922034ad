// The AI voices against fake services on 127.0.0.1 and the stand-in server:
// the exact requests of the three services, the Gemini retries and their
// waits (through a recording sleep, so nothing waits), the reading of the
// replies, the errors, and that the key never goes over plain HTTP to a
// public address.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "ai/fake_provider.h"
#include "app/settings.h"
#include "core/base64.h"
#include "net/server.h"
#include "net/standin/standin.h"
#include "sound/ai_voices.h"
#include "sound/wav.h"

namespace {

// The tests look for this key in the request headers, and for its absence in error texts that
// quote it.
constexpr const char kKey[] = "sk-voice-key-12345";
constexpr const char kNoSound[] = "The voice service sent no sound.";
constexpr const char kPlainHttp[] =
    "The voice service's address isn't encrypted (http://), so your key wasn't sent - use an https:// address "
    "(Settings > Advanced settings).";

// Ada speaks twice with Ben in between, so a test can tell voices chosen for each line from voices
// handed out in turn.
const std::vector<TtsLine> kLines = {{"Ada", "Hello there."}, {"Ben", "Hi, Ada."}, {"Ada", "Shall we begin?"}};
const std::vector<TtsVoice> kVoices = {{"Ada", "Kore"}, {"Ben", "Puck"}};

// The key and the token are wrapped in spaces, so each test that compares a header also checks
// that they are trimmed. The address goes into both base_url and server_url, so one helper serves
// the own server (provider 0) and the two outside services (1 and 2).
TtsConfig config_for(int32_t provider, const std::string& base) {
  TtsConfig c;
  c.provider = provider;
  c.key = std::string(" ") + kKey + " ";
  c.base_url = base;
  c.server_url = base;
  c.token = " tok-voice-67890 ";
  return c;
}

// Neighbouring samples all differ, so a sample that is lost, doubled or out of place shows up in a
// comparison: ramp(3, 100) is 100, 101, 102.
std::vector<int16_t> ramp(size_t n, int16_t start) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(start + static_cast<int16_t>(i));
  return out;
}

// Each sample is written low byte first, as 16-bit PCM in a WAV file is. The cast to unsigned
// keeps the shift well defined for negative samples: -50 is 0xFFCE and becomes CE, FF.
std::string raw_bytes(const std::vector<int16_t>& samples) {
  std::string out;
  for (const int16_t s : samples) {
    out.push_back(static_cast<char>(s & 0xff));
    out.push_back(static_cast<char>((static_cast<uint16_t>(s) >> 8) & 0xff));
  }
  return out;
}

// A generateContent reply of inline parts: (mime type, bytes).
std::string gemini_reply(const std::vector<std::pair<std::string, std::string>>& parts) {
  json sent = json::array();
  for (const auto& [mime, bytes] : parts)
    sent.push_back({{"inlineData", {{"mimeType", mime}, {"data", base64_encode(bytes)}}}});
  // The explicit json::array keeps "candidates" a list; nested braces alone could be read as an
  // object.
  return json_dump({{"candidates", json::array({{{"content", {{"parts", sent}}}}})}}, -1);
}

// Puts the pieces end to end, which is how the expected sound of several parts or lines is written
// below.
std::vector<int16_t> joined(std::initializer_list<std::vector<int16_t>> pieces) {
  std::vector<int16_t> out;
  for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(TtsSettings, ConfigAndDefaultVoices) {
  Settings s;
  s.tts_key = " k ";
  s.tts_model = "m";
  s.tts_base_url = "https://b";
  s.server_url = "https://srv";
  s.token = "t";
  // A stored provider outside 0 to 2 is moved to the nearest valid one: -3 becomes 0 and 9 becomes
  // 2. The other settings are copied as they stand, the spaces around the key included, since
  // trimming happens later.
  for (const auto& [stored, provider] : std::vector<std::pair<int, int>>{{-3, 0}, {1, 1}, {2, 2}, {9, 2}}) {
    s.tts_provider = stored;
    const TtsConfig c = tts_config_from_settings(s);
    EXPECT_EQ(c.provider, provider);
    EXPECT_EQ(c.key, " k ");
    EXPECT_EQ(c.model, "m");
    EXPECT_EQ(c.base_url, "https://b");
    EXPECT_EQ(c.server_url, "https://srv");
    EXPECT_EQ(c.token, "t");
  }
  // Providers 0 and 1 share their default voice names; provider 2 has its own.
  for (int provider : {0, 1, 2}) {
    const std::vector<TtsVoice> v = tts_default_voices(provider, "Ada", "Ben");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].speaker, "Ada");
    EXPECT_EQ(v[1].speaker, "Ben");
    EXPECT_EQ(v[0].voice, provider == 2 ? "nova" : "Kore");
    EXPECT_EQ(v[1].voice, provider == 2 ? "onyx" : "Puck");
  }
  TtsConfig gemini;
  gemini.provider = 1;
  // An empty address means the built-in one for Gemini. A configured one loses the spaces around
  // it and all its trailing slashes, so that a path can be added with a single slash.
  EXPECT_EQ(tts_base_address(gemini), kTtsGeminiBase);
  gemini.base_url = " http://127.0.0.1:9/x/// ";
  EXPECT_EQ(tts_base_address(gemini), "http://127.0.0.1:9/x");
  gemini.provider = 2;
  gemini.base_url = " ";
  // Provider 2 has no built-in address, so a blank setting stays empty and tts_synthesize reports
  // it as missing.
  EXPECT_EQ(tts_base_address(gemini), "");
}

TEST(TtsSynthesize, NoLinesAndMissingSettings) {
  struct Row {
    int32_t provider;
    std::string key, base, server, token, error;
  };
  // Values made only of spaces or tabs count as missing. The own server needs both an address and
  // a token, and the first two rows leave out one each.
  const std::vector<Row> rows = {
      {0, "k", "", "", "tok", "Sign in to your Vardel Dedur server for the AI voices (or use the phone's voices)."},
      {0, "k", "", "https://srv", " ", "Sign in to your Vardel Dedur server for the AI voices (or use the phone's voices)."},
      {1, " \t", "", "", "", "Add a Gemini API key for the voices (Settings > Advanced settings)."},
      {2, "k", "  ", "", "", "Add the voice service's address (Settings > Advanced settings)."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.error);
    // The values are given by position, so this line depends on the order of the fields in
    // TtsConfig; the empty text in the middle is the model.
    TtsConfig c{r.provider, r.key, "", r.base, r.server, r.token};
    const TtsResult result = tts_synthesize(c, kLines, kVoices, "");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, r.error);
    EXPECT_TRUE(result.samples.empty());
    // A failed result keeps the rate of 24000, so a caller never finds a rate of 0.
    EXPECT_EQ(result.sample_rate, 24000);
    // The same incomplete settings now give a different message: whether there are lines is
    // checked before the settings.
    EXPECT_EQ(tts_synthesize(c, {}, kVoices, "").error, "Nothing to say.");
  }
}

TEST(TtsGemini, BodyForBothKindsOfModel) {
  // For this model the whole conversation goes out as one prompt, with the speaker's name in front
  // of each line.
  const json prompt = tts_gemini_body(kLines, kVoices, "", "gemini-2.5-flash-preview-tts");
  const json& parts = prompt["contents"][0]["parts"];
  EXPECT_EQ(prompt["contents"][0]["role"], "user");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0]["text"],
            "Read this conversation exactly as written, each line by its speaker:\n\n"
            "Ada: Hello there.\nBen: Hi, Ada.\nAda: Shall we begin?\n");
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // these words. The style takes the place of "conversation".
  EXPECT_EQ(tts_gemini_body(kLines, kVoices, "lively chat", "gemini-2")["contents"][0]["parts"][0]["text"]
                .get<std::string>()
                .rfind("Read this lively chat exactly", 0),
            0u);
  EXPECT_EQ(prompt["generationConfig"]["responseModalities"], json::array({"AUDIO"}));
  EXPECT_EQ(prompt["generationConfig"]["speechConfig"],
            json::parse(R"({"multiSpeakerVoiceConfig": {"speakerVoiceConfigs": [
              {"speaker": "Ada", "voiceConfig": {"prebuiltVoiceConfig": {"voiceName": "Kore"}}},
              {"speaker": "Ben", "voiceConfig": {"prebuiltVoiceConfig": {"voiceName": "Puck"}}}]}})"));

  // The default model gets one part per line instead, and speaker and style travel beside the
  // text, so neither can be read aloud.
  const json per_line = tts_gemini_body(kLines, kVoices, "warm", kTtsGeminiModel);
  EXPECT_EQ(per_line["contents"][0]["parts"], json::parse(R"([
      {"text": "Hello there.", "speech_metadata": {"speaker": "Ada", "style": "warm"}},
      {"text": "Hi, Ada.", "speech_metadata": {"speaker": "Ben", "style": "warm"}},
      {"text": "Shall we begin?", "speech_metadata": {"speaker": "Ada", "style": "warm"}}])"));

  // One voice: no speaker in the metadata, a single voice; none at all: "Kore".
  const json one = tts_gemini_body({{"Ada", "Hi."}}, {{"Ada", "Charon"}}, "", "other-tts");
  // With a single voice and no style there is nothing to put into the metadata, so the key is left
  // out altogether.
  EXPECT_EQ(one["contents"][0]["parts"], json::parse(R"([{"text": "Hi."}])"));
  EXPECT_EQ(one["generationConfig"]["speechConfig"],
            json::parse(R"({"voiceConfig": {"prebuiltVoiceConfig": {"voiceName": "Charon"}}})"));
  EXPECT_EQ(tts_gemini_body({{"Ada", "Hi."}}, {}, "calm", "x")["generationConfig"]["speechConfig"]["voiceConfig"]
                ["prebuiltVoiceConfig"]["voiceName"],
            "Kore");
  // The style alone is enough for the metadata to appear.
  EXPECT_EQ(tts_gemini_body({{"Ada", "Hi."}}, {}, "calm", "x")["contents"][0]["parts"][0]["speech_metadata"],
            json::parse(R"({"style": "calm"})"));
}

TEST(TtsGemini, RequestAndTwoWavPartsAtDifferentRates) {
  FakeProvider server;
  // Both parts last 20 ms: 480 samples at 24000 and 320 at 16000. The first part sets the rate of
  // the result, so the second is resampled to 480 samples as well.
  const std::vector<int16_t> first = ramp(480, 100), second = ramp(320, -50);
  server.answer(200, gemini_reply({{"audio/wav", tts_wav_bytes(first, 24000)},
                                   {"audio/wav", tts_wav_bytes(second, 16000)}}));
  // The trailing slashes must not turn up in the request's path.
  TtsConfig c = config_for(1, server.base() + "/v1beta//");
  // An empty model stands for kTtsGeminiModel, both in the path and in the form of the body.
  c.model = "";
  const TtsResult r = tts_synthesize(c, kLines, kVoices, "friendly");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sample_rate, 24000);
  EXPECT_EQ(r.samples, joined({first, pcm16_resample(second, 16000, 24000)}));
  EXPECT_EQ(r.samples.size(), 480u + 480u);

  const std::vector<FakeRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/v1beta/models/gemini-3.8-flash-tts:generateContent");
  EXPECT_EQ(sent[0].header("x-goog-api-key"), kKey);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].parsed(), tts_gemini_body(kLines, kVoices, "friendly", kTtsGeminiModel));

  // A configured model goes into the address, trimmed.
  c.model = " gemini-2.5-pro-tts ";
  // The result is ignored because only the path of this second request matters.
  tts_synthesize(c, kLines, kVoices, "");
  EXPECT_EQ(server.requests().back().path, "/v1beta/models/gemini-2.5-pro-tts:generateContent");
}

TEST(TtsGemini, RetriesAndTheirWaits) {
  const std::string delay7 =
      R"({"error": {"code": 429, "message": "Resource has been exhausted", "details": [
         {"@type": "type.googleapis.com/google.rpc.RetryInfo", "retryDelay": "7s"}]}})";
  const std::string delay200 = R"({"error": {"code": 429, "details": [{"retryDelay" : "200s"}]}})";
  // This reply names a delay too, but a wait of seconds can't bring back a day's allowance, so it
  // must end the call at once.
  const std::string per_day =
      R"({"error": {"code": 429, "message": "Quota exceeded for metric: generate_requests_per_model_per_day",
         "details": [{"violations": [{"quotaId": "GenerateRequestsPerDayPerProjectPerModel-FreeTier"}]},
                     {"retryDelay": "7s"}]}})";
  const std::string busy = R"({"error": {"code": 503, "message": "The model is overloaded."}})";
  // The raw samples 1 to 10 are what each row that succeeds in the end must return.
  const std::string ok = gemini_reply({{"audio/L16;codec=pcm;rate=24000", raw_bytes(ramp(10, 1))}});
  struct Row {
    const char* name;
    std::vector<std::pair<int, std::string>> replies;
    std::vector<int> waits;
    bool ok;
    std::string error;
    bool daily;
  };
  // A delay named in the reply is waited out with 2 seconds added (7 gives 9, 3 gives 5) and is
  // cut at 90. Without one, a 429 waits 30 seconds each time and a 500 or 503 waits 20 seconds
  // more at each try. There are at most five tries, so at most four waits. Other errors such as
  // 400 aren't retried.
  const std::vector<Row> rows = {
      {"delay of 7 s", {{429, delay7}, {200, ok}}, {9}, true, "", false},
      {"delay of 200 s", {{429, delay200}, {200, ok}}, {90}, true, "", false},
      {"429 without a delay", {{429, "{}"}, {429, "{}"}, {200, ok}}, {30, 30}, true, "", false},
      {"three 503s", {{503, busy}, {503, busy}, {503, busy}, {200, ok}}, {20, 40, 60}, true, "", false},
      {"500 then 503 with a delay", {{500, "{}"}, {503, R"({"retryDelay": "3s"})"}, {200, ok}}, {20, 5}, true, "",
       false},
      {"five failures",
       {{503, busy}, {503, busy}, {503, busy}, {503, busy}, {503, busy}},
       {20, 40, 60, 80},
       false,
       "The AI service is busy right now - try again in a minute. HTTP 503: The model is overloaded.",
       false},
      {"the day's allowance",
       {{429, per_day}, {200, ok}},
       {},
       false,
       "Today's free allowance for the AI voices is used up. It renews every day at midnight US Pacific time.",
       true},
      {"not retried", {{400, R"({"error": {"message": "Bad voice"}})"}, {200, ok}}, {}, false, "HTTP 400: Bad voice",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeProvider server;
    for (const auto& [status, body] : row.replies) server.answer(status, body);
    std::vector<int> waits;
    // The last argument takes the place of the real sleep and only notes the seconds asked for.
    const TtsResult r = tts_synthesize(config_for(1, server.base()), kLines, kVoices, "",
                                       [&waits](int seconds) { waits.push_back(seconds); });
    EXPECT_EQ(waits, row.waits);
    EXPECT_EQ(r.ok, row.ok);
    EXPECT_EQ(r.error, row.error);
    EXPECT_EQ(r.daily_limit, row.daily);
    // Each wait is followed by one more request and none comes without a wait, so a good reply
    // queued behind a final error is never fetched.
    EXPECT_EQ(server.requests().size(), row.waits.size() + 1);
    EXPECT_EQ(r.samples, row.ok ? ramp(10, 1) : std::vector<int16_t>());
  }
  // The delay is found only as a quoted key with a quoted number of seconds. No digits, a bare
  // number or an unquoted key gives -1, which is kept apart from a real delay.
  EXPECT_EQ(tts_retry_delay(R"({"retryDelay":"27s"})"), 27);
  EXPECT_EQ(tts_retry_delay(R"({"retryDelay": "s"})"), -1);
  EXPECT_EQ(tts_retry_delay(R"({"retryDelay": 5})"), -1);
  EXPECT_EQ(tts_retry_delay(R"(retryDelay: "5s")"), -1);
}

TEST(TtsGemini, ReadingReplies) {
  const std::string pcm = raw_bytes(ramp(6, 7)) + "\x01";  // an odd byte at the end is dropped
  struct Row {
    const char* name;
    std::string body;
    bool ok;
    int rate;
    std::vector<int16_t> samples;
    std::string error;
  };
  // The first part that can be read sets the rate. A rate below 8000 is raised to 8000 and a
  // missing one is taken as 24000. The broken WAV in front doesn't set it, so 22050 comes from the
  // part after it. When no sound is found, the finish reason goes into the message, except STOP,
  // which is a normal end and gives the general text.
  const std::vector<Row> rows = {
      {"rate 24000", gemini_reply({{"audio/L16;codec=pcm;rate=24000", pcm}}), true, 24000, ramp(6, 7), ""},
      {"rate 4000 is 8000", gemini_reply({{"audio/L16;rate=4000", pcm}}), true, 8000, ramp(6, 7), ""},
      {"no rate", gemini_reply({{"audio/L16", pcm}}), true, 24000, ramp(6, 7), ""},
      {"a later raw part at another rate",
       gemini_reply({{"audio/L16;rate=16000", raw_bytes(ramp(4, 0))}, {"audio/L16;rate=32000", raw_bytes(ramp(8, 0))}}),
       true, 16000, joined({ramp(4, 0), pcm16_resample(ramp(8, 0), 32000, 16000)}), ""},
      {"an unreadable WAV adds nothing",
       gemini_reply({{"audio/wav", std::string("RIFF\x10\0\0\0WAVEjunkjunk", 20)}, {"audio/L16;rate=22050", pcm}}), true, 22050,
       ramp(6, 7), ""},
      {"bad Base64 and other parts are skipped",
       R"({"candidates": [{"content": {"parts": [{"text": "hi"}, {"inlineData": {"data": "!!"}}, 7,
          {"inlineData": {"data": "AQACAA=="}}]}}]})",
       true, 24000, {1, 2}, ""},
      {"finish reason", R"({"candidates": [{"finishReason": "SAFETY"}]})", false, 24000, {},
       "The voice service stopped (SAFETY)."},
      {"parts not a list", R"({"candidates": [{"content": {"parts": {}}, "finishReason": "OTHER"}]})", false, 24000,
       {}, "The voice service stopped (OTHER)."},
      {"no candidates", R"({"candidates": []})", false, 24000, {}, kNoSound},
      {"candidate not an object", R"({"candidates": [[]]})", false, 24000, {}, kNoSound},
      {"not JSON", "<html>", false, 24000, {}, kNoSound},
      {"only text", R"({"candidates": [{"content": {"parts": [{"text": "hi"}]}, "finishReason": "STOP"}]})", false,
       24000, {}, kNoSound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The three outputs start with leftovers, so the checks below also prove that each is
    // replaced, even when reading fails: no samples, a rate of 24000 and a new error, or an empty
    // one on success.
    std::vector<int16_t> samples = {9, 9};
    int rate = 1;
    std::string error = "old";
    EXPECT_EQ(tts_gemini_read_reply(row.body, samples, rate, error), row.ok);
    EXPECT_EQ(rate, row.rate);
    EXPECT_EQ(samples, row.samples);
    EXPECT_EQ(error, row.error);
  }
  // A part that would pass the limit (here once resampled) is left out.
  std::vector<int16_t> samples;
  int rate = 0;
  std::string error;
  // With a limit of 10 samples the first part takes 6. The second has only 3, but resampled from
  // 8000 to 16000 it would be about 6 and pass the limit. The last part's 4 fill it exactly and
  // are kept, so one part left out doesn't end the reading.
  const std::string two_rates =
      gemini_reply({{"audio/L16;rate=16000", raw_bytes(ramp(6, 0))}, {"audio/L16;rate=8000", raw_bytes(ramp(3, 0))},
                    {"audio/L16;rate=16000", raw_bytes(ramp(4, 9))}});
  EXPECT_TRUE(tts_gemini_read_reply(two_rates, samples, rate, error, 10));
  EXPECT_EQ(samples, joined({ramp(6, 0), ramp(4, 9)}));
}

TEST(TtsSpeech, OneRequestPerLineWithAPauseAfterEach) {
  FakeProvider server;
  // The pieces differ in length and in values, so a swap or a missing piece can't go unnoticed.
  const std::vector<std::vector<int16_t>> pieces = {ramp(100, 10), ramp(50, -300), ramp(7, 2000)};
  for (const auto& p : pieces) server.answer(200, tts_wav_bytes(p, 24000));
  // No voices are given, so every line falls back to "alloy", and the empty model becomes "tts-1".
  const TtsResult r = tts_synthesize(config_for(2, " " + server.base() + "/// "), kLines, {}, "ignored");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sample_rate, 24000);
  // A pause lasts a quarter of a second, 6000 samples at 24000, and also follows the last line.
  const std::vector<int16_t> pause(6000, 0);
  EXPECT_EQ(r.samples, joined({pieces[0], pause, pieces[1], pause, pieces[2], pause}));

  const std::vector<FakeRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].path, "/audio/speech");
    EXPECT_EQ(sent[i].header("Authorization"), std::string("Bearer ") + kKey);
    // The whole body is compared, so this also shows that the style isn't sent to this service.
    EXPECT_EQ(sent[i].parsed(),
              json({{"model", "tts-1"}, {"input", kLines[i].text}, {"voice", "alloy"}, {"response_format", "wav"}}));
  }
}

TEST(TtsSpeech, VoicesRatesAndFailures) {
  // The last choice of the line's speaker, else the first choice.
  const std::vector<TtsVoice> voices = {{"Ada", "nova"}, {"Ben", "onyx"}, {"Ada", "shimmer"}};
  // Ada has two voices and the later one, "shimmer", wins. Ben gets "onyx". Cy has none, so the
  // first voice in the list, "nova", is used.
  const std::vector<TtsLine> lines = {{"Ada", "one"}, {"Ben", "two"}, {"Cy", "three"}};
  {
    FakeProvider server;
    // The first line's reply sets the rate of 16000. The second comes at 32000 and is resampled,
    // from 16 samples to about 8, before it is added.
    server.answer(200, tts_wav_bytes(ramp(8, 0), 16000));
    server.answer(200, tts_wav_bytes(ramp(16, 0), 32000));
    server.answer(200, tts_wav_bytes(ramp(8, 5), 16000));
    TtsConfig c = config_for(2, server.base());
    // A key of spaces counts as no key, and this service may be used without one.
    c.key = " ";
    c.model = " my-tts ";
    const TtsResult r = tts_synthesize(c, lines, voices, "");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sample_rate, 16000);
    // The pause follows the rate of the result: a quarter of a second is 4000 samples at 16000.
    const std::vector<int16_t> pause(4000, 0);
    EXPECT_EQ(r.samples, joined({ramp(8, 0), pause, pcm16_resample(ramp(16, 0), 32000, 16000), pause, ramp(8, 5), pause}));
    const std::vector<FakeRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    const char* expected[] = {"shimmer", "onyx", "nova"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sent[i].parsed()["voice"], expected[i]);
      EXPECT_EQ(sent[i].parsed()["model"], "my-tts");
      EXPECT_EQ(sent[i].header("Authorization"), "(none)");  // no key, no header
    }
  }
  struct Row {
    const char* name;
    int status;
    std::string body;
    std::string error;
  };
  // Byte 34 of a plain WAV header holds the low byte of the bits per sample, so the second row is
  // a well-formed file of a kind that isn't accepted. In the last row the service repeats the key
  // in its message, and the text shown to the user must have *** there.
  const std::vector<Row> rows = {
      {"not a WAV", 200, "ID3 mp3 bytes", "The voice service didn't send a WAV file."},
      {"8-bit WAV", 200, [] {
         std::string w = tts_wav_bytes(ramp(4, 0), 8000);
         w[34] = 8;
         return w;
       }(), "The voice service didn't send a WAV file."},
      {"refused key quoted", 401, std::string(R"({"error": {"message": "Bad key )") + kKey + "\"}}",
       "The API key or token isn't accepted. HTTP 401: Bad key ***"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeProvider server;
    // The first line succeeds, the second gets the row's reply, and the third reply is there to be
    // left unused.
    server.answer(200, tts_wav_bytes(ramp(8, 0), 24000));
    server.answer(row.status, row.body);
    server.answer(200, tts_wav_bytes(ramp(8, 0), 24000));
    const TtsResult r = tts_synthesize(config_for(2, server.base()), lines, voices, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, row.error);
    EXPECT_TRUE(r.samples.empty());  // the first line is dropped too
    EXPECT_EQ(r.sample_rate, 24000);
    EXPECT_EQ(server.requests().size(), 2u);  // nothing after the failing line
  }
}

// Every request to a public address goes to the proxy, which is the fake
// service: a refused request leaves it untouched.
TEST(TtsSynthesize, KeyNeverGoesOverPlainHttpToAPublicAddress) {
  // Through the proxy a request to a public host ends at the fake service, where it can be
  // counted, and never leaves the machine.
  FakeProvider proxy;
  proxy.answer(200, tts_wav_bytes(ramp(4, 0), 24000));
  ScopedEnv env;
  // Both spellings are set, so the test doesn't depend on which of them the HTTP client reads.
  env.set("HTTP_PROXY", proxy.base());
  env.set("http_proxy", proxy.base());
  for (int32_t provider : {1, 2}) {
    SCOPED_TRACE(provider);
    // A host name, an upper-case scheme with a port and a bare number address: the refusal must
    // not depend on how the address is written.
    for (const char* base : {"http://voices.example.com/v1", "HTTP://203.0.113.7:8080", "http://8.8.8.8/v1beta"}) {
      const TtsResult r = tts_synthesize(config_for(provider, base), kLines, kVoices, "");
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, kPlainHttp);
    }
  }
  // The error text alone wouldn't prove that nothing was sent; the empty request list does.
  EXPECT_TRUE(proxy.requests().empty());

  // Without a key the speech service is asked, through the proxy; so is one
  // on a private network with the key.
  TtsConfig c = config_for(2, "http://voices.example.com/v1");
  // Plain HTTP is refused for the sake of the key, so a request that carries none may go out.
  c.key = "";
  const TtsResult r = tts_synthesize(c, {{"Ada", "Hi."}}, kVoices, "");
  EXPECT_TRUE(r.ok) << r.error;
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].header("Authorization"), "(none)");
  // On a private network the key may go over plain HTTP. Only one answer was queued above, so this
  // call relies on the FakeProvider giving it again.
  const TtsResult home = tts_synthesize(config_for(2, "http://192.168.1.50:8000/v1"), {{"Ada", "Hi."}}, kVoices, "");
  EXPECT_TRUE(home.ok) << home.error;
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].header("Authorization"), std::string("Bearer ") + kKey);
}

TEST(TtsOwnServer, RequestAndReplies) {
  FakeProvider server;
  // The own server sends its sound as a Base64 WAV inside JSON, and the rate of the result is the
  // one in the WAV's header.
  server.answer(200, json_dump({{"audio", base64_encode(tts_wav_bytes(ramp(30, 3), 22050))}}, -1));
  const TtsResult r = tts_synthesize(config_for(0, " " + server.base() + "/// "), kLines, kVoices, "calm");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sample_rate, 22050);
  EXPECT_EQ(r.samples, ramp(30, 3));
  const std::vector<FakeRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/ai/tts");
  // The own server gets the trimmed token, not the key of the outside services, although the
  // config holds both.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-voice-67890");
  EXPECT_EQ(sent[0].parsed(), json::parse(R"({
      "lines": [{"who": "Ada", "text": "Hello there."}, {"who": "Ben", "text": "Hi, Ada."},
                {"who": "Ada", "text": "Shall we begin?"}],
      "voices": [{"speaker": "Ada", "voice": "Kore"}, {"speaker": "Ben", "voice": "Puck"}],
      "style": "calm"})"));

  const std::string unexpected = "Unexpected reply from your server.";
  std::string eight_bit = tts_wav_bytes(ramp(4, 0), 8000);
  eight_bit[34] = 8;
  // A 404 means the server doesn't know this path, so the message asks for an update. An "error"
  // text from the server is shown as it stands. A status of 200 without sound that can be read, be
  // it no JSON, no "audio", bad Base64, a number or an 8-bit WAV, always gives the same general
  // message.
  const std::vector<std::tuple<int, std::string, std::string>> rows = {
      {404, "Not found", "Your Vardel Dedur server is too old for AI voices - update it, or use the phone's voices."},
      {500, R"({"error": "Voices are switched off."})", "Voices are switched off."},
      {200, "not json", unexpected},
      {200, R"({"text": "hi"})", unexpected},
      {200, R"({"audio": "$$"})", unexpected},
      {200, R"({"audio": 5})", unexpected},
      {200, json_dump({{"audio", base64_encode(eight_bit)}}, -1), unexpected},
  };
  for (const auto& [status, body, error] : rows) {
    SCOPED_TRACE(body);
    FakeProvider failing;
    failing.answer(status, body);
    const TtsResult f = tts_synthesize(config_for(0, failing.base()), kLines, kVoices, "");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, error);
    EXPECT_TRUE(f.samples.empty());
    EXPECT_EQ(f.sample_rate, 24000);
  }
}

TEST(TtsOwnServer, AgainstTheStandIn) {
  ScopedEnv env;
  Standin standin;
  ASSERT_TRUE(standin_start(standin));
  const AuthReply account = server_register(standin.url, "ada", "", "secret ada", true, "device-1");
  ASSERT_TRUE(account.ok) << account.error;

  TtsConfig c;
  c.server_url = standin.url;
  c.token = account.token;
  // The voices are listed in the opposite order to the speakers' first lines, so a voice picked by
  // position instead of by name would give the wrong samples.
  const TtsResult r = tts_synthesize(c, kLines, {{"Ben", "Puck"}, {"Ada", "Kore"}}, "calm");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sample_rate, 22050);
  // Each line comes back as 2205 samples, a tenth of a second at 22050, and one more sample at the
  // end answers for the style. A line's samples are 1000 times the place of its voice in the list.
  ASSERT_EQ(r.samples.size(), 3u * 2205 + 1);
  EXPECT_EQ(r.samples[0], 2000);         // Ada is the second voice
  EXPECT_EQ(r.samples[2205], 1000);      // Ben the first
  EXPECT_EQ(r.samples[2 * 2205], 2000);
  EXPECT_EQ(r.samples.back(), 4);        // the style came along

  c.token = "not-a-token-of-this-server";
  const TtsResult refused = tts_synthesize(c, kLines, kVoices, "");
  EXPECT_FALSE(refused.ok);
  // The message joins the general sentence for a refused token with the server's own words.
  EXPECT_EQ(refused.error, "The API key or token isn't accepted. Unknown or expired token.");
}
