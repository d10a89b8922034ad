// Files to Documents: the kind of a file by its extension, and reading a file
// into a Document. Pure apart from the one file read: any thread.
//
// The kind comes from the bytes when they show one (PDF, RTF, the zip
// packages, the old binary Office files, which are refused) and else from
// the extension; every reader fills the Document or sets its error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "docs/document.h"

enum : int {
  kDocUnknown = 0,
  kDocPdf,
  kDocDocx,
  kDocPptx,
  kDocXlsx,
  kDocOdt,
  kDocOdp,
  kDocRtf,
  kDocEpub,
  kDocHtml,
  kDocMarkdown,
  kDocText,
  kDocCode,
  kDocSvg,
  kDocDxf,
  kDocDwg,  // known, but refused by the reader
  kDocPicture,
  kDocTable,  // CSV and TSV
  kDocOds,
};

// Files larger than this are not read.
inline constexpr uint64_t kDocReadCap = uint64_t{512} << 20;
// Characters across of a drawing's preview when the library reads a file.
inline constexpr int kDocPreviewWidth = 72;
// Plain text without form feeds is cut into pages of about this many bytes.
inline constexpr size_t kDocTextPageBytes = 3000;

// Where a page of plain text that starts at `at` ends: after the last blank
// line within kDocTextPageBytes, else after the first one within twice that,
// else at a line end, else at a character boundary.
size_t doc_text_page_end(std::string_view text, size_t at);

// The kind from the lower-cased extension of the path; kDocUnknown (0) when
// no kind has it.
int doc_kind_from_extension(std::string_view path);

// The bytes of a file named `name` (its last path component) as a Document of
// the kind its bytes or its name tell. Text files are decoded (BOM, UTF-8,
// UTF-16, Windows-1256 or -1252); their pages break at form feeds ("Page N"),
// else at paragraph ends about every kDocTextPageBytes. Errors: "The file is
// empty.", "That file is too big to read here (over 512 MB).", "This kind of
// file can't be read here." and the readers' own; a Document with an error
// has no pages. The preview width (characters) is for drawings.
Document doc_open(std::string_view bytes, std::string_view name, int preview_width);

// Reads the file at the path (`size` is its size as last seen) into a
// Document. A size over kDocReadCap gives "That file is too big to read here
// (over 512 MB).", a file that can't be read "Couldn't read that file.":
// either way a Document with nothing but that error. The Document's error,
// when it has one, is also put in *message (when not null).
Document doc_read_file(const std::string& path, uint64_t size, std::string* message);
