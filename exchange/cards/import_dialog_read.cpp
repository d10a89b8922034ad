// Reading a file for the import dialog, and the backup check: no window,
// any thread.
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/cards/import_dialog.h"

namespace {

constexpr int kMaxDepth = 200;

// Walks the JSON events without keeping any value: notes whether the outer
// value is an object with the key "collections", and refuses deep nesting.
struct BackupCheck {
  int depth = 0;
  bool first = true;
  bool outer_object = false;
  bool collections = false;

  bool value() {
    first = false;
    return true;
  }
  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool open() {
    first = false;
    return ++depth <= kMaxDepth;
  }
  bool start_object(size_t) {
    if (first) outer_object = true;
    return open();
  }
  bool start_array(size_t) { return open(); }
  bool key(json::string_t& k) {
    if (depth == 1 && outer_object && k == "collections") collections = true;
    return true;
  }
  bool end_object() {
    --depth;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

int64_t count_chars(std::string_view text) {
  int64_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool cardimport_json_is_backup(std::string_view text) {
  // The parser takes a NUL byte for the end of the input.
  if (text.find('\0') != std::string_view::npos) return false;
  BackupCheck check;
  const bool ok = json::sax_parse(text.begin(), text.end(), &check, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  return ok && check.outer_object && check.collections;
}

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
  file.text_chars = count_chars(file.text);
  if (ext == ".csv" || ext == ".tsv") {
    const size_t questions = file.questions.size();
    file.target = questions > 0 && 2 * questions > file.card_pairs.size() ? kImportToBank : kImportToDeck;
  } else {
    file.target = kImportToNote;
  }
  return file;
}
