// The "Your signature" dialog and placing the signature on a page.
#include "pdf/screens/pdftools.h"

// Not built yet.
void pdftools_signature_page(App&, DocsScreenState& s) { s.sign_open_request = false; }
void pdftools_signature_place(App&, DocsScreenState& s, int32_t, float, float, float, float) { s.mark_tool = 0; }
