// The modal dialog "Import study material" for files that reach the program
// outside the import pages (dropped on the window, or picked with a
// pick-file button such as Settings' "Restore a backup..."): each file is
// first offered to the screens' hooks; what none takes becomes flashcards,
// quiz questions, a note, or a backup merged into the Store. One instance in
// the App (app.import_dialog.dialog). Main thread; files are read and
// backups checked off the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "core/records.h"
#include "exchange/cards/backup_check.h"
#include "exchange/simple_lines.h"

// What the dialog's text becomes.
using ImportTarget = int32_t;
enum : int32_t { kImportToDeck = 0, kImportToBank = 1, kImportToNote = 2, kImportToBackup = 3 };

struct ImportDialogRead;  // a file being read (import_dialog.cpp)

// A document's text from its bytes (path tells the kind); error gets the
// reader's message when there is no text. Called on a worker thread.
using ImportDocumentReader =
    std::function<std::string(std::string_view bytes, const std::string& path, std::string& error)>;

// What reading a file for the dialog gives.
struct ImportDialogFile {
  std::string error;
  std::string text;      // empty for a ".json" file: a backup is read again by the restore
  std::string new_name;  // the file's name without folder and extension
  ImportTarget target = kImportToDeck;
  std::vector<CardPair> card_pairs;
  std::vector<QuestionDraft> questions;
  bool backup = false;     // a ".json" file that is a backup
  int64_t text_chars = 0;  // characters (code points) of text
};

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
  bool backup = false;     // target 3: the file is a backup
  int64_t text_chars = 0;  // characters of text
  // Kept when a file is opened: the typed path of the pick-file popups
  // (one text for every such button, kept until used) and the reader of
  // documents, installed by the shell.
  std::string typed_path;
  ImportDocumentReader read_document;
};

// The App's one dialog, made on first use.
ImportDialog& cardimport_dialog_state(App& app);
// Dispatches the paths dropped since the last frame.
void cardimport_dialog_drop_files(App& app, const std::vector<std::string>& paths);
// Gives the file to the hooks, else opens it in the dialog.
void cardimport_dialog_open_file(App& app, const std::string& path);
// Opens the file in the dialog without offering it to the hooks; it is read
// on a worker, and a newer file drops the older read.
void cardimport_dialog_load_file(App& app, const std::string& path);
// A button that lets the student pick a file for cardimport_dialog_open_file;
// without a system file picker, a popup (popup_id) asks for a typed path.
void cardimport_pick_file_button(App& app, const char* popup_id, const char* label);
// Draws the dialog; called every frame.
void cardimport_dialog(App& app);
// Carries out the import or the restore.
void cardimport_dialog_apply(App& app);

// Reads the file as the dialog shows it: the text, the card pairs and
// questions of its lines, the target it opens on, or a backup check for a
// ".json" file. Any thread.
ImportDialogFile cardimport_dialog_read_file(const std::string& path, const ImportDocumentReader& read_document);
// The text is well-formed JSON (nested at most 200 deep) whose value is an
// object with the key "collections". Reads it once without building it.

