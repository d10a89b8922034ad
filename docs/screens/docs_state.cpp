#include "docs/screens/docs_state.h"

void docs_state_init(DocsScreenState& s) { s = DocsScreenState{}; }

void docs_state_destroy(DocsScreenState& s) {
  // Its worker reads the library: it stops first.
  s.all_index.reset();
  PdfEngine& engine = pdf_engine();
  if (s.folder_job.valid()) {
    // What was added so far is stored; the walk stops at its next file.
    if (s.folder_progress) s.folder_progress->stop.store(true);
    s.folder_job.wait();
    s.folder_job = {};
  }
  if (s.opening_job.valid()) {
    // The read's thread must not outlive the state; what it opened is ours to close.
    const DocsOpened& opened = s.opening_job.get();
    if (opened.pdf_doc != 0) pdf_close(engine, opened.pdf_doc);
    s.opening_job = {};
  }
  if (s.password_job.valid()) {
    const DocsPasswordTry& tried = s.password_job.get();
    if (tried.pdf_doc != 0) pdf_close(engine, tried.pdf_doc);
    s.password_job = {};
  }
  if (s.compare_job.valid()) {
    s.compare_job.wait();  // a read without an engine document: nothing to close
    s.compare_job = {};
  }
  if (s.pdf_doc != 0) pdf_close(engine, s.pdf_doc);
  s.pdf_doc = 0;
}
