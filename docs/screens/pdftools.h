// The PDF tools of the reader: the one-at-a-time job runner and its menu,
// reading scanned pages with the AI, and the tool pages (organise pages,
// password, signature, form filling). Main thread only; the jobs run on
// detached threads of their own and hand their results back through futures.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ai/client.h"

#include "docs/screens/docs_state.h"
#include "pdf/edit.h"

struct App;

// ---- runner and menu (runner.cpp)
// The open document as a job's origin: its entry, name and file.
PdfToolOrigin pdftools_origin(const DocsScreenState& s);

// Runs work on a detached thread that fills the future (an exception it
// throws is kept in it); when no thread can be started, the future holds
// what fallback gives. Never joined: a job left at quit is abandoned.
template <class T, class Work, class Fallback>
std::future<T> pdftools_detach(Work work, Fallback fallback) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> out = promise->get_future();
  try {
    std::thread([promise, work = std::move(work)]() mutable {
      try {
        promise->set_value(work());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    }).detach();
  } catch (const std::system_error&) {
    promise->set_value(fallback());
  }
  return out;
}

// The future is there and its value is ready (a zero wait).
template <class T>
bool pdftools_future_ready(const std::future<T>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Runs one job at a time; a second start while one runs shows "Another PDF
// tool is still working." and returns false. The job's origin is the open
// document at the start.
bool pdftools_run_job(App& app, DocsScreenState& s, const std::string& label, const std::string& suffix,
                      std::function<std::vector<PdfEditResult>()> job);
bool pdftools_start_job(App& app, DocsScreenState& s, const std::string& label, const std::string& suffix,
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
// What a page-reading job copies at its start.
struct PdfOcrInput {
  AiConfig config;
  PdfSource source;
  std::vector<int32_t> pages;  // zero-based, at most 30
  bool picture = false;        // source.bytes is the picture itself
};
inline constexpr int32_t kOcrMaxPages = 30;
inline constexpr int32_t kOcrHasTextBytes = 19;  // trimmed text longer than this is a page's own
void pdftools_ocr_start(App& app, DocsScreenState& s, int32_t page, bool every);
// The pages to read: the given one, or with every on, up to 30 pages from the
// first whose trimmed text is at most 19 bytes (or that the text lacks).
std::vector<int32_t> pdftools_ocr_candidates(const Document& doc, int32_t page_count, int32_t page, bool every);
// The job (any thread but the main one): {"pages": {"<page>": text},
// "error"?: the message it stopped on}. One request per page, in order.
json pdftools_ocr_pages(const PdfOcrInput& input);
// Takes a finished page-reading job: the text goes to the document the job
// started from (the open one, or that entry's cached text in the library).
void pdftools_ocr_poll(App& app, DocsScreenState& s);
// The "Read with the AI" window.
void pdftools_ocr_result_page(App& app, DocsScreenState& s);

// ---- tool pages
void pdftools_organise_open(App& app, DocsScreenState& s);
// Drawn in place of the pages while tool_page is 1.
void pdftools_organise_page(App& app, DocsScreenState& s);
void pdftools_password_page(App& app, DocsScreenState& s);
void pdftools_signature_page(App& app, DocsScreenState& s);
// The page view's press and release on a page (page fractions) while
// marks.tool is 4: places the signature there.
void pdftools_signature_place(App& app, DocsScreenState& s, int32_t page, float press_x, float press_y,
                              float release_x, float release_y);
// The "Fill in the form" side panel.
void pdftools_form_page(App& app, DocsScreenState& s);
