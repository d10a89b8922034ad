// Files dropped on the window: offered to the screen's handlers and the file
// hooks in turn; the import dialog takes card files once it exists.
#include "app/app.h"

void cardimport_handle_drop(ImportDialogState& state, App& app, const std::vector<std::string>& paths) {
  bool taken = false;
  if (paths.size() == 1) {
    const std::string& path = paths.front();
    if (state.one_shot_drop_handler) {
      ImportDialogState::DropHandler handler = std::move(state.one_shot_drop_handler);
      state.one_shot_drop_handler = nullptr;
      taken = handler(app, path);
    }
    if (!taken && state.frame_drop_handler) taken = state.frame_drop_handler(app, path);
    if (!taken && state.screen_drop_handler) taken = state.screen_drop_handler(app, path);
  }
  if (!taken) {
    for (const std::string& path : paths) {
      if (state.open_card_file_hook && state.open_card_file_hook(path)) {
        taken = true;
      } else if (state.open_document_hook && state.open_document_hook(path)) {
        taken = true;
      }
    }
  }
  if (!taken) {
    app_show_toast(app.toasts,
                   "Drop a document (PDF, Word, slides...) to read it, an Anki package, or a .csv, .txt, .md or "
                   "backup .json file to import it.",
                   true, app.app_time);
  }
}
