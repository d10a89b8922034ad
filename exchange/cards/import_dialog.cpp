// Scaffolding: the import dialog is being built.
#include "exchange/cards/import_dialog.h"

struct ImportDialogRead {};

ImportDialog& cardimport_dialog_state(App& app) {
  if (!app.import_dialog.dialog) app.import_dialog.dialog = std::make_shared<ImportDialog>();
  return *app.import_dialog.dialog;
}
void cardimport_dialog_drop_files(App& app, const std::vector<std::string>& paths) {
  cardimport_handle_drop(app.import_dialog, app, paths);
}
void cardimport_dialog_open_file(App&, const std::string&) {}
void cardimport_pick_file_button(App&, const char*, const char*) {}
void cardimport_dialog(App&) {}
void cardimport_dialog_apply(App&) {}
