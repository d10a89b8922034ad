// Markdown (CommonMark with tables) read into plain text and a Document. Pure:
// any thread.
#pragma once

#include <string_view>

#include "docs/document.h"
#include "docs/markup.h"

// Headings as their text on their own line, paragraphs apart by a blank line,
// list items "- item" ("1. item" when numbered), code blocks line by line,
// links and images as their text, tables as pipe-table lines; raw HTML is left
// out.
MarkupText markdown_read_text(std::string_view bytes);

// Pages, contents and text of the Markdown bytes into doc.
void markdown_read(Document& doc, std::string_view bytes);
