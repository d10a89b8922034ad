// Rich Text Format files read by a small parser of our own: text with its
// code pages and \u escapes (the Unicode copy of a \upr pair), paragraphs,
// list items with their list text's label, tables as pipe-table lines,
// {\footnote} groups as "[1]" and "[1] text" at the end of the page, \page
// breaks, and outline-level paragraphs as contents. Groups nest at most 256
// deep. Pure: any thread.
#pragma once

#include <string_view>

#include "docs/document.h"

// Fill doc (name and kind already set) from the RTF bytes. Bytes that don't
// start with "{\rtf" give doc.error.
void rtf_read(Document& doc, std::string_view bytes);
