/*
 * Hands an overview's sound to the platform's share hook, or copies it to the exports folder when
 * there is no hook. Both ways name the target after the title, and a toast or saved notice tells
 * the user what happened.
 */
#include "sound/listen/listen_share.h"

#include "app/app.h"
#include "core/files.h"
#include "sound/listen/overview_record.h"

std::string listen_share_name(std::string_view title) { return file_safe_name(title, "audio overview"); }

void listen_share_sound(ListenState&, App& app, const json& record) {
  const std::string sound = listen_audio_path(app.data_dir, json_get_string(record, "id"));
  const std::string title = json_get_string(record, "title");
  const std::string name = listen_share_name(title);
  if (app.platform.share_audio) {
    const std::string target = app_exports_folder(app) + "/" + name + ".m4a";
    app.platform.share_audio(sound, target, title);
    app_show_toast(app.toasts, "Getting the sound ready to share...", false, app.app_time);
    return;
  }
  const std::string target = app_exports_folder(app) + "/" + name + ".wav";
  // An empty path means the record's id names no file, so it fails before any copy is tried.
  if (sound.empty() || !file_copy_atomic(sound, target)) {
    app_show_toast(app.toasts, "Couldn't save the sound file.", true, app.app_time);
    return;
  }
  app_notify_saved(app, target, "audio/wav");
}
