// EPUB books: a page per spine item read with the HTML reader, pictures as
// marker lines, and the book's contents (EPUB 3 nav or EPUB 2 NCX). Pure:
// any thread.
#pragma once

#include <string_view>

#include "docs/document.h"

// Fill doc (name and kind already set): a page per spine item in reading
// order labelled "Page N"; each <img>/<image> becomes its own line
// "[Picture: <name>]" (the alt text, else the file name) and the picture's
// entry name is added to the page's pictures in marker order; the contents as
// the toc (nested entries one level deeper, page = the spine item pointed
// at); title and author from the package in info. References never leave the
// archive. A file that isn't an EPUB gives doc.error.
void epub_read(Document& doc, std::string_view bytes);
