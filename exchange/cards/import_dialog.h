// The modal dialog "Import study material" for files that reach the program
// outside the import pages (dropped on the window, or picked with a
// pick-file button such as Settings' "Restore a backup..."): each file is
// first offered to the screens' hooks; what none takes becomes flashcards,
// quiz questions, a note, or a backup merged into the Store. One instance in
// the App (app.import_dialog.dialog). Main thread; files are read and
// backups checked off the UI thread.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/records.h"
#include "exchange/simple_lines.h"

// What the dialog's text becomes.
using ImportTarget = int32_t;
enum : int32_t { kImportToDeck = 0, kImportToBank = 1, kImportToNote = 2, kImportToBackup = 3 };

struct ImportDialogRead;  // a file being read (import_dialog.cpp)

struct ImportDialog {
  bool open = false;
  std::string path;         // as given
  std::string text;         // decoded or extracted
  std::string existing_id;  // the deck or bank chosen; empty: a new one
  std::string new_name;
  std::string error;
  ImportTarget target = kImportToDeck;
  std::vector<CardPair> card_pairs;
  std::vector<QuestionDraft> questions;
  // While the file is read (and a backup checked) on a worker, the dialog
  // says so and its buttons wait.
  std::shared_ptr<ImportDialogRead> reading;
};

// The App's one dialog, made on first use.
ImportDialog& cardimport_dialog_state(App& app);
// Dispatches the paths dropped since the last frame.
void cardimport_dialog_drop_files(App& app, const std::vector<std::string>& paths);
// Gives the file to the hooks, else opens it in the dialog.
void cardimport_dialog_open_file(App& app, const std::string& path);
// A button that lets the student pick a file for cardimport_dialog_open_file;
// without a system file picker, a popup (popup_id) asks for a typed path.
void cardimport_pick_file_button(App& app, const char* popup_id, const char* label);
// Draws the dialog; called every frame.
void cardimport_dialog(App& app);
// Carries out the import or the restore.
void cardimport_dialog_apply(App& app);
