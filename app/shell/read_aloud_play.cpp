/*
 * Bridges a text selection to the device's voices and back: starting hands the text to a
 * background request, and the per-frame take turns a finished one into playback or a single error
 * toast.
 */
#include "app/shell/read_aloud_play.h"

#include <memory>

#include "app/toasts.h"
#include "sound/player.h"
#include "sound/read_aloud.h"
#include "sound/system_voice.h"

void read_aloud_start(App& app, const std::string& text) {
  if (!tts_system_voices_available()) {
    app_show_toast(app.toasts, "This device has no voices of its own.", true, app.app_time);
    return;
  }
  read_aloud_begin(app.data_dir, text);
  app_show_toast(app.toasts, "Reading it aloud...", false, app.app_time);
}

bool read_aloud_play_finished(App&, const std::string& wav_path, std::string& error) {
  if (!sound_play_file(wav_path, "Read aloud", &error)) return false;
  sound_resume();
  return true;
}

void app_take_read_aloud(App& app, const ReadAloudPlay& play) {
  const std::shared_ptr<ReadAloudRequest> request = read_aloud_take_finished();
  if (!request) return;
  std::string error;
  if (request->ok) {
    // The player fills error when it refuses, so a failed play falls through to the same toast as
    // a failed request.
    if (play(app, request->wav_path, error)) return;
  } else {
    error = request->error;
  }
  if (error.empty()) error = "The phone's voice couldn't read that.";
  app_show_toast(app.toasts, error, true, app.app_time);
}
