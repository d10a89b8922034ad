// Web pages (HTML and XHTML) read into plain text and a Document through
// libxml2's HTML parser: nothing fetched, no entity expansion, the tree walked
// without recursion. Pure: any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "docs/document.h"
#include "docs/markup.h"

// The text of the body: block elements on their own lines, paragraphs apart by
// a blank line, <br> a line feed, white space collapsed outside <pre>, list
// items "- item" ("1. item" in <ol>), tables as pipe-table lines; script, style
// and head left out. Headings h1..h6, the <title>, and a page break where an
// element's style has "page-break-before: always" or "break-before: page".
// Elements nested deeper than kDocXmlDepthCap are read flattened: their text
// in order, blocks apart by a blank. A page so deep that parsing it whole
// would take too long stops there with nesting_cut set. Also what an EPUB's
// XHTML files are read with.
MarkupText html_read_text(std::string_view bytes);

// Gives the name of a picture's marker line from its reference and its alt
// text; an empty name leaves the picture out.
using HtmlPictureName = std::function<std::string(std::string_view src, std::string_view alt)>;
// As above, but each <img src alt> and SVG <image href> outside a table cell
// becomes its own line "[Picture: <name>]", the name from `picture` (alt
// collapsed and trimmed).
MarkupText html_read_text(std::string_view bytes, const HtmlPictureName& picture);

// Pages, contents, title and text of the HTML bytes into doc.
void html_read(Document& doc, std::string_view bytes);

// The note of a MarkupText whose nesting_cut is set (once per Document).
void html_note_nesting_cut(Document& doc);
