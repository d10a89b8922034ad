// The AI voices' reply readers on any bytes: a Gemini generateContent reply
// and the own server's, the retry delay and the wait before a retry. A reader
// either gives sound at a rate of at least 1 or fails with no samples, rate
// 24000 and one of its sentences; a wait is -1 or 1 to 90 seconds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "sound/ai_voices.h"

namespace {

constexpr size_t kMaxSamples = size_t{1} << 20;  // keeps a resampled part cheap
constexpr int kStatuses[] = {200, 429, 500, 503, 400};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  std::vector<int16_t> samples = {1};
  int rate = 0;
  std::string error = "old";
  const bool ok = tts_gemini_read_reply(body, samples, rate, error, kMaxSamples);
  if (ok) {
    fuzz_check(!samples.empty() && samples.size() <= kMaxSamples && rate >= 1 && error.empty());
  } else {
    fuzz_check(samples.empty() && rate == 24000);
    fuzz_check(error == "The voice service sent no sound." ||
               (error.rfind("The voice service stopped (", 0) == 0 && error.back() == '.'));
  }

  samples = {1};
  rate = 0;
  if (tts_server_read_reply(body, samples, rate)) {
    fuzz_check(rate >= 1);
  } else {
    fuzz_check(samples.empty() && rate == 24000);
  }

  const int delay = tts_retry_delay(body);
  fuzz_check(delay >= -1 && delay <= 1000000);
  for (int retries = 0; retries <= 4; ++retries) {
    const int status = kStatuses[(size == 0 ? 0 : data[0] + retries) % std::size(kStatuses)];
    const int wait = tts_gemini_wait_seconds(status, body, retries);
    fuzz_check(wait == -1 || (wait >= 1 && wait <= 90));
    if (retries == 4 || status == 200 || status == 400 || tts_gemini_daily_limit(status, body)) fuzz_check(wait == -1);
  }
  return 0;
}
