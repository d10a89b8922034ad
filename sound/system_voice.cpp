#include "sound/system_voice.h"

#include <espeak-ng/speak_lib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/files.h"
#include "sound/wav.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = std::chrono::minutes(2);
// The variant speaker 2 adds to the language's voice.
constexpr const char* kSecondVariant = "+f3";

// The library keeps one voice, one callback and one output in globals: one
// synthesis at a time. Never freed, as a worker may still hold it at exit.
std::timed_mutex& voice_lock() {
  static std::timed_mutex* const m = new std::timed_mutex;
  return *m;
}

struct SynthRun {
  std::vector<int16_t> samples;
  Clock::time_point deadline;
  bool ended = false;    // the library handed over its last block
  bool aborted = false;  // stopped at the deadline
};
SynthRun* g_run = nullptr;  // the synthesis in progress; under voice_lock

// Called by the library on the synthesising thread with each block of
// samples, and with no samples once the text has been spoken.
int take_samples(short* wav, int count, espeak_EVENT*) {
  SynthRun& run = *g_run;
  if (!wav) {
    run.ended = true;
    return 0;
  }
  if (Clock::now() > run.deadline) {
    run.aborted = true;
    return 1;  // stop
  }
  if (count > 0) run.samples.insert(run.samples.end(), wav, wav + count);
  return 0;
}

// Loads the library once (thread-safe through the static): its sample rate,
// or 0 when it or its English voice didn't load.
int engine_rate() {
  static const int rate = [] {
    const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (r <= 0) return 0;
    espeak_SetSynthCallback(take_samples);
    if (espeak_SetVoiceByName("en") != EE_OK) return 0;
    return r;
  }();
  return rate;
}

bool choose_voice(int speaker, const std::string& language) {
  const std::string base = language == "ar" ? "ar" : "en";
  if (speaker == 2 && espeak_SetVoiceByName((base + kSecondVariant).c_str()) == EE_OK) return true;
  return espeak_SetVoiceByName(base.c_str()) == EE_OK;
}

// Speaks the text into samples; false when the library isn't there, the
// voice doesn't load or the synthesis doesn't end by the deadline.
bool synthesise(const std::string& text, int speaker, const std::string& language, Clock::time_point deadline,
                std::vector<int16_t>& samples, int& rate) {
  rate = engine_rate();
  if (rate <= 0) return false;
  std::unique_lock<std::timed_mutex> lock(voice_lock(), deadline);
  if (!lock.owns_lock()) return false;
  if (!choose_voice(speaker, language)) return false;
  espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
  SynthRun run;
  run.deadline = deadline;
  g_run = &run;
  const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, nullptr);
  g_run = nullptr;
  if (result != EE_OK || !run.ended || run.aborted) return false;
  samples = std::move(run.samples);
  return true;
}

}  // namespace

bool system_voice_to_wav(const std::string& text, int speaker, const std::string& language,
                         const std::string& wav_path, std::string& error) {
  const Clock::time_point deadline = Clock::now() + kTimeLimit;
  ::unlink(wav_path.c_str());
  std::string text_path = wav_path + ".txt";
  if (!file_write_atomic(text_path, text)) {
    error = "Couldn't write a temporary file.";
    return false;
  }
  std::vector<int16_t> samples;
  int rate = 0;
  const bool spoken = synthesise(text, speaker, language, deadline, samples, rate);
  file_remove(text_path);
  if (!spoken || !file_write_atomic(wav_path, tts_wav_bytes(samples, rate))) {
    error = "The computer's voice couldn't read that.";
    return false;
  }
  return true;
}

bool tts_system_voices_available() { return engine_rate() > 0; }

SpeechInputHooks& speech_input_hooks() {
  static SpeechInputHooks hooks;
  return hooks;
}

bool speech_input_available() { return static_cast<bool>(speech_input_hooks().start); }

void speech_input_start(const std::string& language) {
  if (speech_input_hooks().start) speech_input_hooks().start(language);
}

bool speech_input_poll(std::string& text) {
  if (!speech_input_hooks().take) return false;
  std::string answer = speech_input_hooks().take();
  if (answer.empty()) return false;
  text = std::move(answer);
  return true;
}
