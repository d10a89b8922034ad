// The PDF tools of the reader: the one-at-a-time job runner and its menu,
// reading scanned pages with the AI, and the tool pages (organise pages,
// password, signature, form filling). Main thread only; the jobs run on
// detached threads of their own and hand their results back through futures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docs/screens/docs_state.h"
#include "pdf/edit.h"

struct App;

// ---- runner and menu (runner.cpp)
// Runs one job at a time; a second start while one runs shows "Another PDF
// tool is still working.". The job's origin is the open document.
void pdftools_run_job(App& app, DocsScreenState& s, const std::string& label, const std::string& suffix,
                      std::function<std::vector<PdfEditResult>()> job);
void pdftools_start_job(App& app, DocsScreenState& s, const std::string& label, const std::string& suffix,
                        std::function<PdfEditResult()> job);
// Every frame: takes finished tool, form-field and page-reading jobs.
void pdftools_poll_jobs(App& app, DocsScreenState& s);
// Writes a new PDF named after the origin with the suffix; its path, or empty
// when it couldn't be written anywhere.
std::string pdftools_write_output(App& app, const PdfToolOrigin& origin, const std::string& bytes,
                                  const std::string& suffix);
// Closes the documents the organise view opened and empties its lists.
void pdftools_close_documents(DocsScreenState& s);
// The "PDF tools" section of the reader's "More" menu.
void pdftools_menu(App& app, DocsScreenState& s);

// ---- reading scanned pages (ocr.cpp)
void pdftools_ocr_start(App& app, DocsScreenState& s, int32_t page, bool every);
// The "Read with the AI" window.
void pdftools_ocr_result_page(App& app, DocsScreenState& s);

// ---- tool pages
void pdftools_organise_open(App& app, DocsScreenState& s);
// Drawn in place of the pages while tool_page is 1.
void pdftools_organise_page(App& app, DocsScreenState& s);
void pdftools_password_page(App& app, DocsScreenState& s);
void pdftools_signature_page(App& app, DocsScreenState& s);
// The page view's press and release on a page (page fractions) while
// mark_tool is 4: places the signature there.
void pdftools_signature_place(App& app, DocsScreenState& s, int32_t page, float press_x, float press_y,
                              float release_x, float release_y);
// The "Fill in the form" side panel.
void pdftools_form_page(App& app, DocsScreenState& s);
