/*
 * Speaks text into a WAV file on a detached thread. Beginning puts a new request in a single slot,
 * and the main thread polls that slot until done is set, then takes the request out with its
 * result. Request ownership is shared with the thread, so one replaced in the slot lives until its
 * worker ends.
 */
#include "sound/read_aloud.h"

#include <system_error>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "sound/system_voice.h"

namespace {

std::shared_ptr<ReadAloudRequest>& current_slot() {
  static std::shared_ptr<ReadAloudRequest> slot;
  return slot;
}

}  // namespace

bool read_aloud_is_arabic(std::string_view text) {
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    // In UTF-8 both are lead bytes and continuation bytes stop at 0xBF, so neither matches inside
    // another character.
    if (b == 0xD8 || b == 0xD9) return true;
  }
  return false;
}

std::string read_aloud_cut(std::string_view text) { return utf8_truncate(text, kReadAloudMaxBytes); }

std::shared_ptr<ReadAloudRequest> read_aloud_begin(const std::string& data_dir, std::string_view text,
                                                   ReadAloudVoice voice) {
  const std::string language = read_aloud_is_arabic(text) ? "ar" : "en";
  auto request = std::make_shared<ReadAloudRequest>();
  const std::string audio_dir = file_join(data_dir, "audio");
  request->wav_path = file_join(audio_dir, "read-aloud.wav");
  current_slot() = request;
  file_make_dir(audio_dir);
  if (!voice) voice = system_voice_to_wav;
  try {
    // Captures copies, because the thread can outlive this call and text is only a view.
    std::thread([request, voice = std::move(voice), spoken = read_aloud_cut(text), language] {
      request->ok = voice(spoken, 1, language, request->wav_path, request->error);
      request->done.exchange(true);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to speak on: the request ends at once with the voice's failure.
    request->error = "The computer's voice couldn't read that.";
    request->done.exchange(true);
  }
  return request;
}

std::shared_ptr<ReadAloudRequest> read_aloud_current() { return current_slot(); }

std::shared_ptr<ReadAloudRequest> read_aloud_take_finished() {
  std::shared_ptr<ReadAloudRequest>& slot = current_slot();
  if (!slot || !slot->done.load()) return nullptr;
  return std::exchange(slot, nullptr);
}
