// The PDF tools' job runner, its poll and the reader menu's "PDF tools".
#include "docs/screens/pdftools.h"

// Not built yet: no job starts and the menu shows nothing.
void pdftools_run_job(App&, DocsScreenState&, const std::string&, const std::string&,
                      std::function<std::vector<PdfEditResult>()>) {}
void pdftools_start_job(App&, DocsScreenState&, const std::string&, const std::string&, std::function<PdfEditResult()>) {}
void pdftools_poll_jobs(App&, DocsScreenState&) {}
std::string pdftools_write_output(App&, const PdfToolOrigin&, const std::string&, const std::string&) { return {}; }
void pdftools_close_documents(DocsScreenState& s) {
  if (s.tool_page == 1) s.tool_page = 0;
}
void pdftools_menu(App&, DocsScreenState&) {}
