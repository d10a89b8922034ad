// The card import page's work away from the window: the kind of a path, a
// typed path made plain, whether a JSON text is a backup, the read of a file
// (on a detached thread of its own) and the import itself (on the Store's
// worker, cardimport_run). The pure functions may run on any thread;
// cardimport_run on the thread that holds the Store.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "exchange/cards/card_csv.h"
#include "exchange/cards/text_cards.h"

// What a file's extension makes it for the import page.
enum : int32_t {
  kImportFileOther = 0,
  kImportFilePicture,
  kImportFileCards,     // a card file that isn't an Anki package
  kImportFileAnki,
  kImportFileDocument,
};
int32_t cardimport_file_kind(std::string_view path);

// The trimmed text without one pair of matching quotes around it and then
// without a leading "file://".
std::string cardimport_clean_path(std::string_view typed);

// The text parses (nesting limit 200) to an object with the key
// "collections": a backup of the whole data, not a deck. Walks the text
// without building it.


// A file as the page takes it.
struct CardImportFile {
  bool read = false;    // false: the file couldn't be read
  bool backup = false;  // a backup, left to the import dialog
  int32_t kind = 0;     // kImportCsv .. kImportAi
  std::string bytes;    // kept for the Anki kind
  std::string text;
  std::string error;    // the error line: a document without text
};

// Reads the file as the page takes a card file or a document. A ".json"
// backup comes back marked, without its text, unless `as_text_if_backup`:
// then it is read as cardimport_read_text does. `options` tell whether a
// ".txt" holds cards.
CardImportFile cardimport_read_path(const std::string& path, const TextCardOptions& options,
                                    bool as_text_if_backup);
// Reads any file as a text for the AI: the document's text, else the decoded
// bytes.
CardImportFile cardimport_read_text(const std::string& path);

// A read under way for the page; the newest replaces it, and an older one's
// result is never looked at.
struct CardImportRead {
  std::string path;
  bool from_outside = false;
  bool typed = false;       // the page's own path field
  bool as_text = false;     // a file the page reads itself, for the AI
  int32_t return_page = -1; // the page to go back to, with the target deck; -1 keeps both
  std::string deck_id;
  std::future<CardImportFile> result;
};

// What an import needs, copied or moved from the page when Import is pressed.
struct CardImportWork {
  int32_t kind = 0;         // kImportCsv .. kImportJson
  std::string note_id;      // set: the cards written in this note instead
  std::string note_title;
  std::string text;         // handed back to the page when done
  std::string bytes;
  std::string deck_id;      // the target deck; the deck used once done
  std::string name;         // for a new deck
  std::vector<std::string> tags;
  CsvImportOptions csv;
  TextCardOptions text_options;
  IfPresentPolicy if_present = kIfPresentSkip;
  bool progress_wanted = true;
};
// Runs the importer of the work's kind; deck_id becomes the deck the cards
// went into where the import picks one.
DeckImportResult cardimport_run(Store& s, CardImportWork& work, int32_t today, const ImportProgress& progress);
