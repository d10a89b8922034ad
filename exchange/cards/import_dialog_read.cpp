// Reading a file for the import dialog: no window, any thread.
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/cards/backup_check.h"
#include "exchange/cards/import_dialog.h"


ImportDialogFile cardimport_dialog_read_file(const std::string& path, const ImportDocumentReader& read_document) {
  ImportDialogFile file;
  std::string bytes;
  if (!file_read_all(path, bytes)) {
    file.error = "Couldn't read that file.";
    return file;
  }
  file.new_name = file_stem(path);
  const std::string ext = file_extension_lower(path);
  if (ext == ".json") {
    file.target = kImportToBackup;
    // A backup is UTF-8 (the parser skips a byte-order mark); other bytes
    // are decoded first, as for any text.
    file.backup = utf8_is_valid(bytes) ? cardimport_json_is_backup(bytes)
                                       : cardimport_json_is_backup(text_decode_file_bytes(bytes));
    return file;
  }
  if (ext == ".csv" || ext == ".tsv" || ext == ".txt" || ext == ".md" || ext == ".markdown") {
    file.text = text_decode_file_bytes(bytes);
  } else {
    std::string error;
    if (read_document) file.text = read_document(bytes, path, error);
    if (file.text.empty()) file.error = error.empty() ? "No text could be read from that file." : error;
  }
  bytes = std::string();
  // Both readings now, so that switching the target never reads the text
  // again on the window's thread.
  file.card_pairs = cardimport_csv_simple(file.text, nullptr);
  file.questions = quizfile_import_csv_simple(file.text, nullptr);
  file.text_chars = static_cast<int64_t>(utf8_count_chars(file.text));
  if (ext == ".csv" || ext == ".tsv") {
    const size_t questions = file.questions.size();
    file.target = questions > 0 && 2 * questions > file.card_pairs.size() ? kImportToBank : kImportToDeck;
  } else {
    file.target = kImportToNote;
  }
  return file;
}
