// Opening and closing documents on the "documents" screen: a file whose
// cached text is current opens at once, any other file is read (and a PDF
// opened in the engine) on one background thread, stored in the library and
// shown. Closing resets the reader. Main thread, apart from the read itself.
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files.h"
#include "docs/drawing.h"
#include "docs/open.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"

namespace {

std::string last_component(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool opens_in_engine(const std::string& path) {
  return file_extension_lower(path) == ".pdf" && pdf_engine_available(pdf_engine());
}

// The PDF at the path opened in the engine with no password: its id and page
// sizes, or whether it asked for a password. Any thread.
void open_pdf_file(const std::string& path, DocsOpened& out) {
  std::string bytes;
  if (!file_read_all(path, bytes)) return;
  bool needs_password = false;
  std::string message;
  out.pdf_doc = pdf_open(pdf_engine(), bytes, std::string(), &needs_password, &message, &out.pdf_pages);
  out.pdf_needs_password = out.pdf_doc == 0 && needs_password;
}

// The background read: the Document and, for a PDF with the engine there,
// the engine document beside it.
DocsOpened read_document(const std::string& path, uint64_t size, bool pdf) {
  DocsOpened out;
  try {
    out.doc = doc_read_file(path, size, &out.message);
    if (pdf && out.message.empty() && out.doc.error.empty()) open_pdf_file(path, out);
  } catch (const std::exception&) {
    // Out of memory: an error, with what the engine opened to be closed.
    DocsOpened failed;
    failed.pdf_doc = out.pdf_doc;
    failed.message = "Couldn't read that file.";
    return failed;
  }
  return out;
}

void clear_opening(DocsScreenState& s) {
  s.opening_name.clear();
  s.opening_path.clear();
  s.opening_size = 0;
  s.opening_modified = 0;
  s.opening_page = -1;
  s.opening_find.clear();
  s.opening_job = {};
}

// 0 for a negative page, else the page held to the count (0 under 2 pages).
int32_t start_page(int32_t asked, const LibraryEntry& entry, int32_t count) {
  const int32_t wanted = asked < 0 ? entry.last_page : asked;
  if (wanted < 0 || count < 2) return 0;
  return std::min(wanted, count - 1);
}

void rebuild_index(DocsScreenState& s) {
  s.index = WordIndex{};
  search_index_add_document(s.index, s.entry.id, s.doc);
}

// Closes what was open and puts the document in its place with a fresh word
// index; the caller sets the start page and what else its way of opening asks.
void show_document(App& app, DocsScreenState& s, const LibraryEntry& entry, Document&& doc) {
  docs_close_document(app, s);
  s.entry = entry;
  s.doc = std::move(doc);
  s.doc_open = true;
  s.marks.doc_key = marks_doc_key(entry.path, entry.size);
  s.pdf_password.clear();
  together_restore_links(s, app);
  rebuild_index(s);
}

// The search a document was opened with; the field shows it, so that Enter
// there goes on to the next hit.
void search_opened(DocsScreenState& s, const std::string& find) {
  if (find.empty()) return;
  s.search_input = find;
  reader_search(s, find);
}

void read_drawing(DocsScreenState& s, const std::string& path) {
  const std::string ext = file_extension_lower(path);
  if (ext != ".svg" && ext != ".dxf") return;
  std::string bytes;
  if (!file_read_all(path, bytes)) return;
  Drawing drawing = ext == ".svg" ? svg_read(bytes) : dxf_read(bytes);
  if (!drawing.polylines.empty()) s.drawing = std::make_unique<Drawing>(std::move(drawing));
}

}  // namespace

int docs_screen_file_kind(const std::string& path) {
  const std::string ext = file_extension_lower(path);
  if (ext == ".md" || ext == ".json" || ext == ".csv" || ext == ".tsv" || ext == ".txt") return 0;
  return doc_kind_from_extension(path);
}

bool docs_screen_open_file(App& app, DocsScreenState& s, const std::string& path, int32_t page,
                           const std::string& find) {
  if (s.opening_job.valid()) {
    app_show_toast(app.toasts, "Still opening " + s.opening_name + " - one at a time.", true, app.app_time);
    return true;
  }
  DocsOpened opened;
  LibraryEntry entry;
  std::string absolute, message;
  uint64_t size = 0;
  int64_t modified = 0;
  if (docs_screen_check_cached(app, s, path, opened.doc, entry, absolute, size, modified,
                           message)) {
    if (opens_in_engine(entry.path)) open_pdf_file(entry.path, opened);
    docs_apply_opened(app, s, std::move(opened), entry, page, find);
    return true;
  }
  if (!message.empty()) {
    app_show_toast(app.toasts, message, true, app.app_time);
    return false;
  }

  std::shared_future<DocsOpened> job = docs_read_in_background(absolute, size, opens_in_engine(absolute));
  if (!job.valid()) {
    app_show_toast(app.toasts, "Couldn't open " + last_component(absolute), true, app.app_time);
    return false;
  }
  s.opening_name = last_component(absolute);
  s.opening_path = absolute;
  s.opening_size = size;
  s.opening_modified = modified;
  s.opening_page = page;
  s.opening_find = find;
  s.opening_job = std::move(job);
  s.opening_generation = s.view_generation;
  app_show_toast(app.toasts, "Opening " + s.opening_name + "...", false, app.app_time);
  return true;
}

std::shared_future<DocsOpened> docs_read_in_background(const std::string& absolute, uint64_t size, bool pdf) {
  std::promise<DocsOpened> promise;
  std::shared_future<DocsOpened> job = promise.get_future().share();
  try {
    // Ready only once the thread has ended, so that waiting for it at
    // shutdown leaves no thread running.
    std::thread([promise = std::move(promise), absolute, size, pdf]() mutable {
      promise.set_value_at_thread_exit(read_document(absolute, size, pdf));
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  return job;
}

void docs_poll_opening(App& app, DocsScreenState& s) {
  if (!s.opening_job.valid()) return;
  if (s.opening_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  std::shared_future<DocsOpened> job = std::move(s.opening_job);
  // The one holder of the result: it is moved out rather than copied.
  DocsOpened opened = std::move(const_cast<DocsOpened&>(job.get()));
  job = {};
  PdfEngine& engine = pdf_engine();

  // Another document was opened, the reader closed or the screen left meanwhile.
  if (s.opening_generation != s.view_generation) {
    if (opened.pdf_doc != 0) pdf_close(engine, opened.pdf_doc);
    clear_opening(s);
    return;
  }
  if (!opened.message.empty()) {
    app_show_toast(app.toasts, opened.message, true, app.app_time);
    if (opened.pdf_doc != 0) pdf_close(engine, opened.pdf_doc);
    clear_opening(s);
    return;
  }
  LibraryEntry entry;
  std::string message;
  const bool stored = library_keep_version(*docs_screen_library(app, s), s.opening_path, s.opening_size,
                                           s.opening_modified, opened.doc, entry, message);
  const int32_t page = s.opening_page;
  const std::string find = s.opening_find;
  const std::string name = s.opening_name;
  clear_opening(s);
  if (stored) {
    docs_apply_opened(app, s, std::move(opened), entry, page, find);
    return;
  }
  if (opened.pdf_doc != 0) pdf_close(engine, opened.pdf_doc);
  app_show_toast(app.toasts, message.empty() ? "Couldn't open " + name : message, true, app.app_time);
}

void docs_apply_opened(App& app, DocsScreenState& s, DocsOpened&& opened, const LibraryEntry& entry_in,
                       int32_t page, const std::string& find_in) {
  // Either may be a field that closing clears.
  const LibraryEntry entry = entry_in;
  const std::string find = find_in;
  show_document(app, s, entry, std::move(opened.doc));
  s.all_index_stale = true;

  s.pdf_doc = opened.pdf_doc;
  s.pdf_pages = std::move(opened.pdf_pages);
  if (opened.pdf_needs_password) {
    s.password_prompt = true;
    s.pdf_path = entry.path;
    s.password_input.clear();
    s.password_error.clear();
  }
  read_drawing(s, entry.path);

  s.pdf_as_text = false;
  s.page = start_page(page, entry, reader_page_count(s));
  s.scroll_to_page = s.page;
  s.saved_page = s.page;
  s.scroll_to_fraction = 0;
  s.panel = 0;
  search_opened(s, find);
  app_open_screen(app, "documents");
}

bool docs_open_entry(App& app, DocsScreenState& s, const LibraryEntry& entry_in, int32_t page,
                     const std::string& find_in) {
  const LibraryEntry entry = entry_in;
  const std::string find = find_in;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(entry.path, error);
  if (!error && std::filesystem::exists(status)) return docs_screen_open_file(app, s, entry.path, page, find);

  Document doc;
  if (!library_load_document(docs_screen_cache_folder(app, s), entry.id, doc)) {
    app_show_toast(app.toasts, "The file isn't there any more (" + entry.path + ").", true, app.app_time);
    return false;
  }
  show_document(app, s, entry, std::move(doc));
  s.page = start_page(page, entry, static_cast<int32_t>(s.doc.pages.size()));
  s.scroll_to_page = s.page;
  s.saved_page = s.page;
  search_opened(s, find);
  app_show_toast(app.toasts, "The file has moved - showing the text kept from when it was opened.", false,
                 app.app_time);
  app_open_screen(app, "documents");
  return true;
}

void docs_close_document(App& app, DocsScreenState& s) {
  // A read still running belongs to what was on screen: it is dropped.
  ++s.view_generation;
  docs_screen_on_quit(app, s);  // stores the page being read
  if (s.pdf_doc != 0) pdf_close(pdf_engine(), s.pdf_doc);
  s.pdf_doc = 0;
  s.pdf_pages = PdfPageSizes{};
  s.drawing.reset();
  s.doc_open = false;
  s.doc = Document{};

  s.search_hits.clear();
  s.search_current = -1;
  s.search_input.clear();
  s.search_query.clear();
  s.search_words.clear();
  s.search_suggestion.clear();
  s.search_error.clear();

  s.password_prompt = false;
  s.about_requested = false;
  s.about_rows.clear();
  s.outline_filter.clear();
  s.flash_line = 0;
  s.flash_until = 0;
  s.pick_pages_requested = false;
  pdftools_close_documents(s);
  s.tool_page = 0;
  s.compare_requested = false;
  s.compare_rows.clear();
  s.compare_shown.clear();
  s.compare_lines = DiffLines{};
  s.compare_doc = Document{};
  s.marks.tool = 0;
  s.marks.dragging = false;
  s.marks.note_mark_id.clear();
  s.marks.redaction_boxes.clear();
  s.form_fields.clear();
  s.form_loaded = false;

  for (auto& [name, picture] : s.pictures) app_texture_release(picture.texture);
  s.pictures.clear();
  s.book_file.clear();
}
