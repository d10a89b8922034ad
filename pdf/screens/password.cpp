// The "Password" dialog: copies of the open PDF without its password or
// with a new one.
#include "pdf/screens/pdftools.h"

// Not built yet.
void pdftools_password_page(App&, DocsScreenState& s) { s.password_open_request = false; }
