// The device's own voices (espeak-ng; any thread, calls serialised inside) and
// the speech-input slots a platform layer may fill (main thread).
#pragma once

#include <functional>
#include <string>

// Speaks the text into a mono 16-bit WAV file at wav_path. Speaker 2 speaks
// with a second variant of the language's voice, any other number with the
// plain one; language "ar" takes the Arabic voice, any other the English one.
// The text is written beside the WAV as "<wav_path>.txt" while it is spoken
// and removed after. Blocks for up to two minutes: worker threads only.
// False with the error text set when the text file can't be written, the
// synthesis doesn't end or the WAV can't be written.
bool system_voice_to_wav(const std::string& text, int speaker, const std::string& language,
                         const std::string& wav_path, std::string& error);

// Whether the voice library and its English voice load; the first call loads
// them, later calls answer at once.
bool tts_system_voices_available();

// Speech recognition of a platform layer; both slots empty by default.
struct SpeechInputHooks {
  std::function<void(const std::string& language)> start;
  // The recognised text, "\x01" when the platform can't listen, "\x02" when
  // nothing was heard, empty while there is nothing new.
  std::function<std::string()> take;
};

SpeechInputHooks& speech_input_hooks();
// The start slot is filled.
bool speech_input_available();
// Calls the start slot when it is filled.
void speech_input_start(const std::string& language);
// The take slot's answer when it is filled and not empty.
bool speech_input_poll(std::string& text);
