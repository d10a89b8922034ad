/*
 * Reads a chosen file into a CardImportFile and later turns the page's CardImportWork into one
 * importer call. The extension gives the first guess at the kind; the content settles it for a
 * ".json" that is a backup and for a ".txt" that holds cards. The read functions take no Store and
 * return their result by value, while cardimport_run writes to the Store it is given and puts the
 * deck it picked back into the work.
 */
#include "cards/screens/import_read.h"

#include <algorithm>
#include <array>

#include "cards/decks.h"
#include "cards/screens/cards_screen.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "docs/extract.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/backup_check.h"
#include "exchange/cards/deck_file.h"

namespace {

template <size_t N>
bool one_of(const std::string& ext, const std::array<const char*, N>& list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}


// A document's text, else the bytes decoded as text.
std::string text_for_ai(const std::string& bytes, const std::string& path) {
  std::string text = doc_read_text(bytes, path, true).text;
  if (text.empty()) text = text_decode_file_bytes(bytes);
  return text;
}

}  // namespace

// Goes by the name alone and opens nothing. "Deck.APKG" gives ".apkg" and so kImportFileAnki. A
// ".json" counts as cards here even when it is a backup; cardimport_read_path finds that out from
// the text.
int32_t cardimport_file_kind(std::string_view path) {
  static constexpr std::array<const char*, 5> kPictures = {".jpeg", ".webp", ".png", ".jpg", ".bmp"};
  static constexpr std::array<const char*, 5> kCards = {".md", ".csv", ".tsv", ".txt", ".json"};
  static constexpr std::array<const char*, 11> kDocuments = {".docx", ".pptx", ".pdf", ".odt",  ".odp", ".rtf",
                                                             ".epub", ".html", ".htm", ".doc", ".ppt"};
  const std::string ext = file_extension_lower(path);
  if (one_of(ext, kPictures)) return kImportFilePicture;
  if (ext == ".apkg" || ext == ".colpkg") return kImportFileAnki;
  if (one_of(ext, kCards)) return kImportFileCards;
  if (one_of(ext, kDocuments)) return kImportFileDocument;
  return kImportFileOther;
}

std::string cardimport_clean_path(std::string_view typed) {
  std::string_view path = text_trim_view(typed);
  // The size check keeps a lone quote from matching itself as both ends, where size() - 2 would
  // wrap round.
  if (path.size() >= 2 && path.front() == path.back() && (path.front() == '"' || path.front() == '\''))
    path = path.substr(1, path.size() - 2);
  if (path.substr(0, 7) == "file://") path.remove_prefix(7);
  return std::string(path);
}


CardImportFile cardimport_read_text(const std::string& path) {
  CardImportFile out;
  std::string bytes;
  if (!file_read_all(path, bytes)) return out;
  out.read = true;
  out.kind = kImportAi;
  out.text = text_for_ai(bytes, path);
  return out;
}

CardImportFile cardimport_read_path(const std::string& path, const TextCardOptions& options,
                                    bool as_text_if_backup) {
  CardImportFile out;
  if (!file_read_all(path, out.bytes)) return out;
  out.read = true;
  const std::string ext = file_extension_lower(path);
  const int32_t kind = cardimport_file_kind(path);
  if (kind == kImportFileAnki) {
    out.kind = kImportAnki;
    return out;
  }
  if (kind == kImportFileDocument) {
    out.kind = kImportAi;
    ExtractedText doc = doc_read_text(out.bytes, path, true);
    out.text = std::move(doc.text);
    if (out.text.empty()) out.error = doc.error.empty() ? "No text could be read from that file." : doc.error;
    return out;
  }
  // Whatever didn't return above lands here, so an unknown extension is decoded as text and ends
  // as kImportCsv.
  out.text = text_decode_file_bytes(out.bytes);
  if (ext == ".json" && cardimport_json_is_backup(out.text)) {
    // Moved out before the reset, because text_for_ai below still needs the bytes; the reset drops
    // the decoded backup text.
    const std::string bytes = std::move(out.bytes);
    out = CardImportFile{};
    out.read = true;
    out.backup = !as_text_if_backup;
    if (as_text_if_backup) {
      out.kind = kImportAi;
      out.text = text_for_ai(bytes, path);
    }
    return out;
  }
  out.kind = ext == ".md" ? kImportMarkdown : ext == ".json" ? kImportJson : kImportCsv;
  // One tab anywhere keeps a ".txt" a table; without tabs it turns into Markdown only if the text
  // yields at least one card.
  if (ext == ".txt" && out.text.find('\t') == std::string::npos && !cardimport_from_text(out.text, options).empty())
    out.kind = kImportMarkdown;
  return out;
}

namespace {

// The target deck when it is live, else a deck of the name (made when missing).
std::string deck_for(Store& s, const std::string& deck_id, const std::string& name) {
  if (!deck_id.empty() && store_get(s, "decks", deck_id)) return deck_id;
  return deck_find_or_create(s, name);
}

}  // namespace

DeckImportResult cardimport_run(Store& s, CardImportWork& work, int32_t today, const ImportProgress& progress) {
  // A note wins over the kind, which is then not looked at.
  if (!work.note_id.empty()) {
    work.deck_id = deck_for(s, work.deck_id, work.note_title);
    return cardimport_from_note(s, work.note_id, work.deck_id, today);
  }
  switch (work.kind) {
    case kImportJson: return deckfile_import(s, work.text, work.deck_id, today, work.if_present, progress);
    case kImportAnki: {
      AnkiImportOptions options;
      options.deck_id = work.deck_id;
      options.scheduling = work.progress_wanted;
      options.if_present = work.if_present;
      return anki_import_package(s, work.bytes, options, today, progress);
    }
    case kImportMarkdown:
      work.deck_id = deck_for(s, work.deck_id, work.name);
      // The importer takes the deck from its options and the caller reads it from work.deck_id, so
      // both are set.
      work.text_options.deck_id = work.deck_id;
      work.text_options.tags = work.tags;
      work.text_options.if_present = work.if_present;
      return cardimport_text_into_deck(s, work.text, work.text_options, today);
    // Any kind without a case above is imported as a table.
    default:
      work.deck_id = deck_for(s, work.deck_id, work.name);
      work.csv.deck_id = work.deck_id;
      work.csv.tags = work.tags;
      work.csv.if_present = work.if_present;
      return cardimport_csv_import(s, work.text, work.csv, today, progress);
  }
}
