// The "Fill in the form" side panel.
#include "pdf/screens/pdftools.h"

// Not built yet.
void pdftools_form_page(App&, DocsScreenState&) {}
