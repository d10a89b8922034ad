// The one state record of the "documents" screen (Books and PDFs): the
// library, the open document with its reader position and view, the reader's
// search and dialogs, the pictures of the text view and the background
// opening. Owned by the screen for the whole run; main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/material/chapters.h"
#include "app/texture.h"
#include "docs/all_index.h"
#include "docs/compare.h"
#include "docs/diff.h"
#include "docs/document.h"
#include "docs/folder_add.h"
#include "docs/library.h"
#include "docs/search.h"
#include "core/json_util.h"
#include "groups/marks.h"
#include "groups/marks_panel_model.h"
#include "groups/together.h"
#include "pdf/edit.h"
#include "pdf/engine.h"
#include "pdf/security.h"

struct App;

// What the background opening hands to the frame: the Document read from the
// file and, for a PDF, the engine document opened beside it.
struct DocsOpened {
  Document doc;
  std::string message;  // the read's error; the Document is then empty
  int32_t pdf_doc = 0;  // engine document opened on the thread; 0 none
  PdfPageSizes pdf_pages;
  bool pdf_needs_password = false;
};

// A password tried on a worker: the engine document it opened (0 when
// refused, with the engine's message); `read` is false when the file
// couldn't be read.
struct DocsPasswordTry {
  bool read = false;
  int32_t pdf_doc = 0;
  PdfPageSizes pdf_pages;
  std::string message;
};

// The screen's Library and the one lock that every use of it takes, from the
// UI thread and the workers alike. The lock is held while a read document is
// stored, never while a file is read or parsed. Workers keep it alive through
// a shared pointer.
struct DocsLibrary {
  std::mutex lock;
  Library lib;
  // Raised when a writing use ends: the home's sorted copy is then refreshed.
  std::atomic<uint64_t> generation{0};
};

// The library under its lock for as long as this lives (one expression, or a
// scope). A writing use raises the generation when it ends.
class LockedLibrary {
 public:
  LockedLibrary(DocsLibrary& library, bool writes) : guard_(library.lock), library_(library), writes_(writes) {}
  // Reading, only when the lock is free at once: look at owns() first.
  LockedLibrary(DocsLibrary& library, std::try_to_lock_t)
      : guard_(library.lock, std::try_to_lock), library_(library), writes_(false) {}
  ~LockedLibrary() {
    if (writes_) library_.generation.fetch_add(1, std::memory_order_relaxed);
  }
  LockedLibrary(const LockedLibrary&) = delete;
  LockedLibrary& operator=(const LockedLibrary&) = delete;
  bool owns() const { return guard_.owns_lock(); }
  Library& operator*() const { return library_.lib; }
  Library* operator->() const { return &library_.lib; }

 private:
  std::unique_lock<std::mutex> guard_;
  DocsLibrary& library_;
  bool writes_;
};

// One row of "About this document": a key and its value; `own` marks a text
// of the file's own (never translated).
struct AboutRow {
  std::string key;
  std::string value;
  bool own = false;
};

// The document a PDF tool or page-reading job started from: its new files are
// named after it and written beside it, and read text goes back to it.
struct PdfToolOrigin {
  std::string entry_id;
  std::string name;  // the document's name
  std::string path;  // its file
};

// One page of the organise view, in the order of the new PDF.
struct OrganisePage {
  int32_t source = 0;
  int32_t page = 0;
  int32_t turn = 0;  // quarter turns clockwise, 0..3
  bool picked = false;
};

struct PictureEntry {
  Texture texture;
  std::string error;
};

struct DocsScreenState {
  // Library and open document.
  std::shared_ptr<DocsLibrary> library;  // opened by docs_screen_library
  LibraryEntry entry;
  Document doc;
  bool doc_open = false;
  int32_t pdf_doc = 0;
  PdfPageSizes pdf_pages;  // of pdf_doc, read once at opening
  std::string pdf_path;
  bool pdf_as_text = false;
  std::unique_ptr<Drawing> drawing;
  WordIndex index;

  // Reader position and view.
  int32_t page = 0;
  int32_t scroll_to_page = -1;
  float scroll_to_fraction = 0;
  int32_t zoom_mode = 0;  // 0 fit width, 1 whole page, 2 the factor in zoom
  float zoom = 1.0f;
  float shown_page_width = 0;
  float pinch_base_zoom = 0;
  int32_t saved_page = -1;
  int32_t panel = 0;  // 0 none, 1 contents, 2 pages, 3 search results, 4 highlights and notes, 5 forms
  double last_page_write = 0;  // UI time of the last write of the reading position

  // Contents panel and panel requests.
  std::string outline_filter;
  bool pages_panel_scrolled = false;  // the pages panel has scrolled to the page since it was shown
  int32_t flash_line = 0;
  double flash_until = 0;
  bool about_requested = false;
  std::vector<AboutRow> about_rows;  // made when the dialog opens
  bool pick_pages_requested = false;
  int32_t pick_pages_mode = 0;  // 0 cards, 1 quiz, 2 summary, 3 ask, 4 save, 5 the whole document

  // "With these pages": the range, its text and the choice's inputs.
  int32_t pick_from = 0;
  int32_t pick_to = 0;
  int32_t pick_count = 10;   // cards or questions, 3..40
  std::string pick_target;   // deck (cards) or bank (quiz); empty: a new one
  std::string pick_question;
  int32_t pick_range_from = -1;  // the range pick_text was built for
  int32_t pick_range_to = -1;
  int32_t pick_words = -1;   // of pick_text; -1 still to count
  std::string pick_text;
  std::string whole_question;
  bool whole_focus = false;  // the question field takes the focus once

  // "Cards from the whole book".
  bool book_cards_requested = false;
  int32_t book_source = 0;  // 0 Auto, 1 Outline, 2 Contents, 3 Headings, 4 Pages
  int32_t book_pages_per_part = 20;
  int32_t book_detected_source = -1;  // of book_plan; -1 none
  int32_t book_detected_pages_per_part = 0;
  int64_t book_detected_chunk = 0;
  ChapterList book_plan;
  std::vector<uint8_t> book_ticked;
  std::vector<int32_t> book_estimates;
  std::vector<int32_t> book_word_hits;  // -1 not counted
  std::string book_subject;
  std::string book_parent_deck;  // deck id; empty: a new deck at the top
  int32_t book_density = 1;      // 0 Fewer, 1 Recommended, 2 Maximum
  bool book_qa = true;
  bool book_cloze = true;
  bool book_check = true;

  // PDF password prompt.
  bool password_prompt = false;
  std::string password_input;
  std::string password_error;
  std::shared_future<DocsPasswordTry> password_job;  // the try running, if any
  std::string password_tried;                         // what it tries

  // Search in the document.
  std::string search_input;
  std::string search_query;
  std::vector<SearchHit> search_hits;
  int32_t search_current = -1;
  std::vector<std::string> search_words;
  std::string search_suggestion;
  std::string search_error;
  bool focus_search = false;

  std::string pdf_password;

  // Highlights and notes: the document's key, the page tools, the note
  // editor and the redaction boxes.
  MarksUiState marks;
  MarksPanelCache marks_rows;  // the "Highlights and notes" list

  // Signature.
  std::vector<SignStroke> sign_strokes;
  bool sign_open_request = false;
  bool sign_drawing = false;
  std::string sign_caption;
  float sign_aspect = 3.0f;

  // Password tool.
  bool password_open_request = false;
  std::string password_new;
  std::string password_again;
  std::string password_owner;
  PdfPermissions password_permissions;

  // Form filling.
  std::vector<PdfFormField> form_fields;
  bool form_loading = false;
  bool form_loaded = false;
  bool form_flatten = false;
  std::future<std::vector<PdfFormField>> form_job;
  std::string form_job_entry;  // the entry whose fields the job reads

  // PDF tools runner. Jobs run on detached threads that fill a promise;
  // the frame polls the future with a zero wait.
  std::string tool_job_label;
  std::string tool_job_suffix;
  std::future<std::vector<PdfEditResult>> tool_job;
  PdfToolOrigin tool_job_origin;
  int32_t tool_page = 0;  // 0 the document, 1 organise pages, 2 the compare view

  // Organise pages.
  std::vector<OrganisePage> organise_pages;
  std::vector<PdfSource> organise_sources;
  std::vector<int32_t> organise_doc_ids;
  std::vector<std::string> organise_names;
  std::string organise_add_path;
  int32_t organise_split_every = 1;
  // Page sizes and /P bits of each source, read when it was opened (empty
  // where its engine document couldn't be opened).
  std::vector<PdfPageSizes> organise_sizes;

  // Reading scanned pages with the AI.
  std::future<json> ocr_job;
  PdfToolOrigin ocr_origin;
  int32_t ocr_page_count = 0;
  std::string ocr_text;
  std::string ocr_error;
  bool ocr_show_result = false;

  // Kept versions and line compare.
  bool compare_requested = false;
  DiffLines compare_lines;
  std::string compare_label;
  Document compare_doc;
  bool compare_only_changes = true;
  bool compare_other_is_older = true;
  std::vector<CompareRow> compare_rows;
  // The rows on show (kCompareGap between runs) and the switch they were made for.
  std::vector<int32_t> compare_shown;
  bool compare_shown_only_changes = true;
  // What the dialog lists, taken when it opens.
  std::vector<KeptVersion> compare_versions;
  std::vector<LibraryEntry> compare_entries;
  // "Another document" read on the opening's worker: the entry it is for.
  std::string compare_opening_name;
  std::string compare_opening_id;
  std::string compare_opening_path;
  uint64_t compare_opening_size = 0;
  int64_t compare_opening_modified = 0;  // ns since 1970, as the library gives it
  std::shared_future<DocsOpened> compare_job;
  uint64_t compare_generation = 0;

  // Reading together: the open document's group link, the group's marks and
  // the one server request.
  TogetherState together;
  std::string together_opening;  // a downloaded shared file on its way to being the open one

  // Pictures of the text view.
  std::string book_file;
  std::map<std::string, PictureEntry> pictures;

  // Opening.
  std::string opening_name;
  std::string opening_path;
  uint64_t opening_size = 0;
  int64_t opening_modified = 0;  // ns since 1970, as the library gives it
  int32_t opening_page = -1;
  std::string opening_find;
  std::shared_future<DocsOpened> opening_job;
  // Raised by every open, close and leaving of the screen: a background read
  // started under an older value is dropped when it finishes.
  uint64_t view_generation = 0;
  uint64_t opening_generation = 0;

  // Library home.
  std::string open_dialog_file;
  std::string open_dialog_folder;
  std::string library_filter;
  bool open_dialog_requested = false;
  // The sorted copy the home draws, and the library generation it was made at.
  std::vector<LibraryEntry> home_entries;
  uint64_t home_generation = UINT64_MAX;
  // Indexes into home_entries that pass the filter, and the filter they are for.
  std::vector<int32_t> home_shown;
  std::string home_shown_filter;
  bool home_shown_stale = true;  // home_entries changed since
  // Adding a folder on a worker.
  std::shared_ptr<FolderAddProgress> folder_progress;
  std::shared_future<FolderAddResult> folder_job;

  // Search every document: the index and its searches live on a worker.
  std::string search_all_input;
  std::string search_all_query;
  std::string search_all_error;
  std::vector<SearchHit> search_all_hits;
  std::map<std::string, std::string> search_all_names;
  std::unique_ptr<AllIndex> all_index;
  bool all_index_stale = true;
  bool search_all_running = false;  // a search was handed over and its result not taken yet
  std::string search_all_asked;        // the text of the newest search handed over
  std::vector<int32_t> search_all_rows;  // of the list drawn: a hit's index, or ~index for its heading
};

void docs_state_init(DocsScreenState& s);
// Waits for a background read still running, then frees what it opened; a
// folder being added stops at its next file (what was added stays stored).
void docs_state_destroy(DocsScreenState& s);
