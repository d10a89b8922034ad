// Reading selected text aloud in the background. The current-request slot is
// main thread only; a request's fields are written by its worker and read by
// the main thread once done is set.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct ReadAloudRequest {
  std::atomic<bool> done{false};  // set last, by the worker
  bool ok = false;
  std::string wav_path;  // <data folder>/audio/read-aloud.wav
  std::string error;
};

// How a worker speaks: system_voice_to_wav's form (text, speaker, language,
// WAV path, error out).
using ReadAloudVoice =
    std::function<bool(const std::string&, int, const std::string&, const std::string&, std::string&)>;

// The longest text spoken, in bytes.
inline constexpr size_t kReadAloudMaxBytes = 4000;

// Any byte 0xD8 or 0xD9: a letter of U+0600..U+067F.
bool read_aloud_is_arabic(std::string_view text);
// The first kReadAloudMaxBytes bytes at most, ending on a whole character.
std::string read_aloud_cut(std::string_view text);

// Puts a new request into the slot (a worker busy with the old one finishes
// unseen), makes the audio folder and speaks the cut text with speaker 1 on a
// detached worker, in "ar" when the text is Arabic and "en" otherwise.
std::shared_ptr<ReadAloudRequest> read_aloud_begin(const std::string& data_dir, std::string_view text,
                                                   ReadAloudVoice voice = {});

// The slot's request, or null.
std::shared_ptr<ReadAloudRequest> read_aloud_current();
// The slot's request once it is done, emptying the slot; null otherwise.
std::shared_ptr<ReadAloudRequest> read_aloud_take_finished();
