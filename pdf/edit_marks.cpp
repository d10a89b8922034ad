// The signature and the highlights and notes written into a copy.
#include "pdf/edit.h"

#include "pdf/edit_guards.h"

using namespace pdf_edit_detail;

// Not built yet: both answer that this engine can't change PDFs.
PdfEditResult pdf_place_signature(PdfEngine&, const PdfSource&, int32_t, const PageRect&,
                                  const std::vector<SignStroke>&, const std::string&) {
  return failure(kPdfCantChange);
}

PdfEditResult pdf_write_annotations(PdfEngine&, const PdfSource&, const std::vector<PdfAnnotation>&) {
  return failure(kPdfCantChange);
}
