// PDF files read through poppler: each page's text in physical layout
// (poppler-cpp), page labels, the document's facts, and the outline with the
// pages it points to (poppler-glib). Pure apart from poppler's own state: any
// thread.
#pragma once

#include <string_view>

#include "docs/document.h"

// Fills doc (name and kind already set) from the PDF bytes:
// - a page per PDF page, labelled by the file's page label when it has one,
//   else "Page N"; text with lines separated by "\n" (empty for a scanned page);
// - info: "pages", "title", "author", "subject", "creator", "producer" when
//   set, and "bookmarks" (the number of outline entries) when it has an outline;
// - toc from the outline: level 1 at the top, page zero-based and clamped.
// Bytes poppler can't open give doc.error; a PDF that needs a password gives
// no pages, no error, info "encrypted": true and a note saying it is locked;
// a damaged file whose pages partly read keeps those with a note.
void pdf_read(Document& doc, std::string_view bytes);
