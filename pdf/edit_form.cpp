// Reading a PDF's form fields and filling them in.
#include "pdf/edit.h"

#include "pdf/edit_guards.h"

using namespace pdf_edit_detail;

// Not built yet: no fields are read and filling answers that this engine
// can't change PDFs.
std::vector<PdfFormField> pdf_read_form_fields(PdfEngine&, const PdfSource&, std::string*) { return {}; }

PdfEditResult pdf_fill_form(PdfEngine&, const PdfSource&, const std::vector<PdfFormField>&, bool) {
  return failure(kPdfCantChange);
}
