// Word (.docx) and OpenDocument text (.odt) files read through the zip package
// and pugixml: paragraphs, headings as contents, tables as pipe-table lines,
// and pages at the file's page breaks. Pure: any thread.
#pragma once

#include <string_view>

#include "docs/document.h"

// Fill doc (name and kind already set): "Page N" at the file's explicit page
// breaks, else pages of about kDocTextPageBytes cut at paragraph ends;
// headings (Word's heading and title styles or outline levels, ODT's
// text:h) as the toc, level 1 at the top; tables as pipe-table lines; the
// core properties' title and author in info. A file that isn't such a package
// gives doc.error; damaged or capped parts give notes.
void docx_read(Document& doc, std::string_view bytes);
void odt_read(Document& doc, std::string_view bytes);
