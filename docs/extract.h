// A document file's plain text, for the importers, the question maker and the
// AI: every kind doc_open reads, and a PDF optionally through the system's
// pdftotext first. Blocks for as long as the reading takes: call it from a
// worker for large files.
#pragma once

#include <string_view>

#include "docs/document.h"

// The text of the file's bytes; `path` (or just its name) tells the kind
// together with the bytes. Pages are joined by a blank line; a page of rows
// gives one line per row, cells joined by " | ". With allow_pdf_tool a PDF is
// read by pdftotext when that works, else by the built-in reader. Errors:
// "The file is empty.", "That file is too big to read here (over 512 MB).",
// "This file type isn't supported for reading text." and the readers' own
// (a damaged or locked file). A document with no text (a scan) gives an empty
// text and no error. Never throws.
ExtractedText doc_read_text(std::string_view bytes, std::string_view path, bool allow_pdf_tool);
