// Word (.docx) and OpenDocument text (.odt) files read through the zip package
// and pugixml: paragraphs, headings as contents, lists with their labels,
// tables as pipe-table lines, foot- and endnotes, and pages at the file's page
// breaks. Pure: any thread.
#pragma once

#include <string_view>

#include "docs/document.h"

// Fill doc (name and kind already set): "Page N" at the file's explicit page
// breaks, else pages of about kDocTextPageBytes cut at paragraph ends;
// headings (Word's heading styles or outline levels, ODT's text:h; not a
// Title paragraph) as the toc, level 1 at the top; tables as pipe-table
// lines; notes as "[1]" where they are referred to and "[1] text" at the end
// of that page; the core properties' title and author in info. A file that isn't such a package
// gives doc.error; damaged or capped parts give notes.
void docx_read(Document& doc, std::string_view bytes);
void odt_read(Document& doc, std::string_view bytes);
