// The organise view: the pages of one or more PDFs as thumbnails to pick,
// turn, move and save as new PDFs.
#include "pdf/screens/pdftools.h"

// Not built yet.
void pdftools_organise_open(App&, DocsScreenState&) {}
void pdftools_organise_page(App&, DocsScreenState& s) { s.tool_page = 0; }
