// Opening files and addresses, saved-file notices, the exports folder and the
// file pickers.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "core/files.h"

extern char** environ;

void app_open_external(App& app, const std::string& text) {
  if (app.platform.open_external) {
    if (!app.platform.open_external(text)) app_show_toast(app.toasts, "Couldn't open " + text, true, app.app_time);
    return;
  }
  // Refused: nothing to open, something xdg-open would take for an option, or
  // a text that spans lines.
  if (text.empty() || text[0] == '-' || text.find_first_of("\r\n") != std::string::npos) {
    app_show_toast(app.toasts, "Couldn't open " + text, true, app.app_time);
    return;
  }
  // A script run only says what it would open, unless it is asked to open
  // for real (a test's stand-in opener first on PATH).
  const char* opens = std::getenv("VIZIVUDADER_SCRIPT_OPENS");
  if (std::getenv("VIZIVUDADER_SCRIPT") && !(opens && std::string(opens) == "1")) {
    app_show_toast(app.toasts, "Would open " + text, false, app.app_time);
    return;
  }
  // An argument vector, never a shell line.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    app_show_toast(app.toasts, "Couldn't open " + text, true, app.app_time);
    return;
  }
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

void app_notify_saved(App& app, const std::string& path, const std::string& media_type) {
  if (app.platform.file_saved) {
    app.platform.file_saved(path, media_type);
    return;
  }
  app_show_toast(app.toasts, "Saved " + path, false, app.app_time);
}

std::string app_exports_folder(App& app) {
  std::string folder = app.data_dir + "/exports";
  file_make_dir(folder);
  return folder;
}

// No system file dialog on this platform: callers fall back to a typed path.
bool app_file_dialog(bool, const std::string&, std::string&) { return false; }

bool app_choose_document(App&, std::string& path) {
  path.clear();
  return app_file_dialog(false, "Open a document", path);
}

bool app_choose_folder(App&, std::string& path) {
  path.clear();
  return app_file_dialog(true, "Choose a folder", path);
}
