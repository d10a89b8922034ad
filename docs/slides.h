// PowerPoint (.pptx) and OpenDocument presentations (.odp): a page per slide.
// Pure: any thread.
#pragma once

#include <string_view>

#include "docs/document.h"

// Fill doc (name and kind already set): a page "Slide N" per slide in show
// order, its text the slide's text boxes top to bottom (tables as pipe-table
// lines), then the speaker notes after a blank line; the slide titles as the
// toc (level 1). A file that isn't such a package gives doc.error.
void pptx_read(Document& doc, std::string_view bytes);
void odp_read(Document& doc, std::string_view bytes);
