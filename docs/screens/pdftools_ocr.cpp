// Reading scanned pages with the AI and the "Read with the AI" window.
#include "docs/screens/pdftools.h"

// Not built yet.
void pdftools_ocr_start(App&, DocsScreenState&, int32_t, bool) {}
void pdftools_ocr_result_page(App&, DocsScreenState&) {}
