// The Cards screen ("flashcards"): its one state record, the page dispatch
// and the moves between pages. Main thread, inside the screen's draw slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "cards/custom_study.h"
#include "cards/notes/notes.h"
#include "cards/card_browser.h"
#include "cards/review_card.h"
#include "cards/sched/fsrs_fit.h"
#include "cards/sched/presets.h"
#include "cards/sched/session.h"
#include "cards/sched/statistics.h"
#include "cards/search_corpus.h"
#include "core/latest_job.h"
#include "exchange/cards/card_csv.h"
#include "exchange/cards/duplicate_index.h"
#include "exchange/cards/import_sink.h"
#include "exchange/cards/text_cards.h"

// Pages of the Cards screen.
enum : int32_t {
  kCardsDeckList = 0,
  kCardsDeckPage = 1,
  kCardsReview = 2,
  kCardsNoteEditor = 3,
  kCardsBrowser = 4,
  kCardsDeckOptions = 5,
  kCardsImport = 6,
  kCardsExport = 7,
  kCardsCustomStudy = 8,
  kCardsStatistics = 9,
  kCardsTools = 10,
  kCardsMakeCards = 11,
};

// Kinds of the import page.
enum : int32_t { kImportCsv = 0, kImportAnki = 1, kImportMarkdown = 2, kImportJson = 3, kImportAi = 4 };

struct CardImportRead;  // import_read.h
struct CardImportWork;  // import_read.h

// The cells of one browser row, formatted when the row is first drawn.
// A cell's text as last fitted to its column: empty `text` when the whole
// cell fits, else its shortened form ending in "…".
struct CardBrowserFit {
  float width = -1;
  float font = 0;
  bool cut = false;
  std::string text;
};

struct CardBrowserRow {
  std::string question, answer, deck, status, interval, reps, added;  // deck: its full name
  int32_t lapses = 0;
  bool suspended = false;
  std::string note_id;
  CardBrowserFit fit[kBrowseColumns];  // by column id
};

// What a weight fitting runs: fsrs_fit_weights, or a stand-in of a test.
using CardsFitFunction = std::function<FsrsFitResult(const FsrsHistory&, const FsrsWeights&, int)>;

struct CardsScreenState {
  int32_t page = kCardsDeckList;
  bool popup_was_open = false;  // at the end of the last frame
  std::string deck_id;     // the deck whose page is shown, and of the last study

  // Due counts: the empty key is all decks. Rebuilt per Store generation or
  // after 30 s (cards_refresh_counts).
  std::map<std::string, DueCounts, std::less<>> deck_counts;
  std::map<std::string, int32_t, std::less<>> deck_card_totals;
  const Store* counts_store = nullptr;
  int64_t counts_generation = -1;
  int64_t counts_at_ms = 0;
  // The badge: cards waiting today over all decks, per Store generation and
  // day (cards_badge).
  const Store* badge_store = nullptr;
  int64_t badge_generation = -1;
  int32_t badge_day = -1;
  int32_t badge_count = 0;

  // Deck list and deck page, with their dialogs (deck_list.h).
  std::string deck_filter;      // "Find a deck"
  bool new_deck_open = false;
  std::string new_deck_name;
  std::string new_deck_parent;  // full name; empty: a top-level deck
  bool rename_open = false;
  std::string rename_deck_id;
  std::string rename_name;      // the full name typed
  std::string delete_deck_id;   // waits for the confirmation

  // What the deck pages set when they open the pages below.
  int32_t tools_tab = 0;        // card tools: 0 tags, 1 card types, 2 database check, 3 plug-ins
  std::string opt_preset_id;    // deck options (deck_options_page.h)
  bool opt_loaded = false;
  int32_t opt_return_page = kCardsDeckPage;
  // Card import (page 6, import_page.h). Lives for the whole run, so that a
  // half-made import survives leaving the page.
  int32_t import_kind = 0;      // kImportCsv .. kImportAi
  int32_t import_source = 0;    // 0 "From a file", 1 "Paste text"
  std::string import_text;      // pasted, or read from the file
  std::string import_bytes;     // the last file's raw bytes (the Anki kind imports these)
  std::string import_path;      // the last file read; empty when the text came from no file
  std::string import_name;      // for a new deck
  std::string import_error;
  CsvImportOptions import_csv;
  CsvTable import_preview;
  bool import_preview_stale = true;
  IfPresentPolicy import_if_present = kIfPresentSkip;
  bool import_progress = true;  // "Bring each card's progress and review history"
  TextCardOptions import_text_options;
  int32_t import_found = -1;    // Markdown cards in the text; -1 count again
  std::string import_deck_id;   // "Into deck" / "Put its decks"; empty: a new deck (or the top level)
  std::string import_tags;
  DeckImportResult import_result;
  bool import_result_shown = false;
  int32_t import_ai_count = 15;  // 3..40
  int32_t import_return_page = kCardsDeckList;
  // The photo reading (make_cards_page.h): its one JSON value, polled.
  std::future<json> import_photo_job;
  // A file being read off the UI thread; a newer file replaces it.
  std::shared_ptr<CardImportRead> import_read;
  std::string import_path_field;  // the text of the path field
  std::string import_note_id;     // "Or one of your notes"
  // Code points of import_text, counted again when -1 or when its size changed.
  int64_t import_chars = -1;
  size_t import_chars_size = 0;
  // Whether "notes" has a live note, per Store generation.
  const Store* import_notes_store = nullptr;
  int64_t import_notes_generation = -1;
  bool import_has_notes = false;
  // Import was pressed: the work starts at the end of the frame.
  std::shared_ptr<CardImportWork> import_work;

  // Card export (page 7, export_page.h).
  int32_t export_format = 0;  // Anki, CSV / TSV, JSON, Markdown
  bool export_history = true;
  bool export_keep_html = false;
  bool export_tab = true;
  std::vector<std::string> export_ids;  // the selection; empty: a deck is exported
  std::string export_deck_id;           // empty: every deck
  int32_t export_return_page = kCardsDeckList;
  // The deck's card ids (cardexport_page_ids), in id order: of
  // export_ids_deck and its sub-decks export_ids_decks (sorted), as the
  // Store stood at export_ids_cursor.
  std::vector<std::string> export_deck_ids;
  std::string export_ids_deck;
  std::vector<std::string> export_ids_decks;
  StoreCursor export_ids_cursor;

  // "Make cards" (page 11, make_cards_page.h).
  std::string make_deck_id;  // empty: a new deck
  int32_t make_return_page = kCardsDeckList;
  // Statistics (statistics_page.h): the deck (empty for all decks) and period
  // shown, and the figures cached for them.
  StatsQuery stats_query;
  DeckStats stats;
  int64_t stats_generation = 0;
  int64_t stats_computed_ms = 0;
  bool stats_valid = false;
  int32_t stats_period = 1;  // 7 days, 30 days, 90 days, a year, all time
  std::shared_ptr<StatsWork> stats_work;  // a computation under way, a slice per frame

  // Database check (card tools, tab 2; db_check_page.h).
  bool check_requested = false;  // started at the end of the frame that asked
  std::vector<std::string> check_report;  // the last check's lines; empty: none yet

  // Deck options (page 5): the working copy of the preset, saved on every change.
  Preset opt_preset = sched_preset_init();
  std::string opt_learn_text;
  std::string opt_relearn_text;
  std::string opt_name_text;  // typed in the New preset and Rename popups
  // A weight fitting running on its own thread, or its result waiting to be
  // taken; it belongs to the preset of opt_fit_preset_id.
  std::future<FsrsFitResult> opt_fit_future;
  std::string opt_fit_preset_id;
  // Before its thread starts, the history is read a slice per frame.
  bool opt_fit_collecting = false;
  FsrsHistoryCollector opt_fit_collector;
  std::shared_ptr<std::promise<FsrsFitResult>> opt_fit_promise;
  FsrsWeights opt_fit_start{};
  CardsFitFunction opt_fit_function;
  FsrsFitResult opt_fit_result;
  std::string opt_fit_message;
  bool opt_fit_ok = false;
  bool opt_fit_shown = false;

  // Card browser (page 4, cards/screens/browser.cpp).
  int32_t br_return_page = kCardsDeckList;
  std::string br_query;
  std::string br_last_query = "\x01";  // equals no typed text: the first draw searches
  int64_t br_last_generation = 0;     // the Store's at the last search asked for
  std::vector<std::string> br_ids;  // the listed cards, in the order shown
  std::string br_error;
  CardIdSet br_selected;
  std::string br_open_id;
  int32_t br_anchor = -1;
  int32_t br_sort_column = -1;  // -1 none yet (the table starts sorted by Due)
  bool br_sort_desc = false;
  // The search runs on a worker over a snapshot of the corpus; the list
  // shown stays, marked "Searching…", until the newest ask's result lands.
  CardSearchCorpus br_corpus;
  LatestJob<CardBrowserFound> br_job;
  std::shared_ptr<CardBrowserKeyCache> br_keys = std::make_shared<CardBrowserKeyCache>();
  uint64_t br_asks = 0;        // serial of the newest search asked for
  uint64_t br_shown_ask = 0;   // serial of the list shown
  bool br_waiting = false;     // the newest search waits for the corpus to be copied
  int32_t br_asked_column = -2;
  bool br_asked_desc = false;
  std::string br_shown_query = "\x01";  // the search text of the list shown
  int32_t bulk_due_days = 0;
  std::string bulk_move_deck;
  std::string bulk_tags;
  std::string br_menu_id;  // the row whose menu was asked for this frame
  // Cells of the rows drawn so far, kept until the Store, the day or the
  // language changes.
  std::unordered_map<std::string, CardBrowserRow> br_rows;
  CardDeckNames br_deck_names;
  int64_t br_rows_generation = -1;
  int32_t br_rows_today = 0;
  std::string br_rows_language;
  // The table's measured texts (per text size, language and day), the
  // columns the student keeps on (read from the table each frame) and the
  // fixed widths last given to it.
  CardBrowserMeasures br_measures;
  float br_measures_font = 0;
  std::string br_measures_language;
  int32_t br_measures_today = 0;
  bool br_shown[kBrowseColumns] = {true, true, true, true, true, true, true, false};
  float br_widths_given[kBrowseColumns] = {};

  // Custom study (custom_study_page.h).
  std::string cs_deck_id;  // empty: all decks
  std::string cs_query;
  int32_t cs_limit = 100;  // 1..9999
  int32_t cs_order = 1;    // cards_order_index
  bool cs_reschedule = true;
  std::string cs_filter_name;  // typed in the save popup
  int32_t cs_match_count = 0;  // -1: the trimmed search is empty
  std::string cs_counted_query;
  int64_t cs_counted_generation = -1;  // none yet: the first draw counts
  // The built ideas and the saved searches, rebuilt when the deck or the
  // Store's generation changes.
  std::vector<std::string> cs_idea_queries;
  std::vector<CustomStudyFilter> cs_filters;
  std::string cs_deck_title;  // empty for all decks
  std::string cs_listed_deck_id;
  int64_t cs_listed_generation = -1;

  // Note editor (page 3, note_editor.h).
  std::string ne_note_id;              // empty: adding new notes
  std::string ne_type_id = "nt-basic";  // empty: the edited note isn't loaded yet
  std::string ne_deck_id;
  FieldMap ne_fields;                  // as typed; fields the type lacks stay, neither shown nor stored
  std::string ne_tags_text;
  int32_t ne_return_page = kCardsDeckList;
  int32_t ne_added = 0;                // cards added since the editor was opened
  int32_t ne_preview = 0;              // the card the preview shows
  bool ne_focus_first = false;         // the first field takes the keyboard next frame
  std::string ne_error;                // the last refusal, until an add or save succeeds
  // The last duplicate check (the typed note's key, the Store's generation,
  // the note found) and the index it looks in.
  std::string ne_dup_key;
  int64_t ne_dup_generation = -1;      // none yet
  std::string ne_dup_note;
  DuplicateIndex ne_dup_index;

  // Review.
  ReviewSession session;
  std::string review_title;
  std::string current_card;
  bool answer_shown = false;
  std::string typed_answer;
  int32_t confidence = 0;
  bool confidence_chosen = false;
  int64_t card_shown_at = 0;
  int64_t session_started_at = 0;
  int64_t answer_ms_total = 0;
  std::string review_notice;
  bool session_done = false;
  bool card_info_open = false;
  bool focus_typed = false;
  bool card_shown_sent = false;
  bool tags_open = false;
  std::string tags_text;

  // What the review page draws, rebuilt when the card or the Store changes.
  ReviewCard shown;
  int64_t shown_generation = -1;
  bool ask_confidence = false;
  json shown_payload;              // the card as plug-ins see it
  std::string shown_subject;       // subject id of the shown card's deck (or the studied deck's)
  std::string shown_subject_name;
  std::string shown_subject_short;
  std::string shown_deck_line;     // the leaf name of the card's deck
  DueCounts left;                  // queue_remaining_counts, refreshed per generation
  int32_t left_answered = -1;
  int64_t left_generation = -1;
  std::string counts_language;
  std::string counts_line;         // "Left: 2 new, 1 due"
  std::array<std::string, 4> grade_labels;
  int64_t labels_generation = -1;
  int64_t labels_minute = -1;
};

class CardsScreen : public Screen {
 public:
  CardsScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  void tick(App& app) override;
  bool busy(App& app) override;
  int badge(App& app) override;
  CardsScreenState state;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

void cards_draw(App& app, CardsScreenState& st);
void cards_refresh_counts(App& app, CardsScreenState& st);
// New, learning and review cards of today's queue over all decks.
int cards_badge(App& app, CardsScreenState& st);
void cards_set_page(CardsScreenState& st, int32_t page);
void cards_show_deck(CardsScreenState& st, std::string_view deck_id);
// Starts a study of the deck and its sub-decks (empty: all decks) on the
// review page.
void cards_start_review(App& app, CardsScreenState& st, std::string_view deck_id);
// Starts the session of the request on the review page under the title;
// deck_id becomes the deck.
void cards_start_study(App& app, CardsScreenState& st, const StudyRequest& request, std::string_view deck_id,
                       std::string title);
void cards_browse(CardsScreenState& st, std::string_view search);
// The note editor on an existing note: loaded on its first frame.
void cards_edit_note(CardsScreenState& st, std::string_view note_id, int32_t return_page);
// The note editor adding notes to the deck (a deck that isn't live: the first
// deck), with the note type kept while it is stored and the tags kept.
void cards_open_add_note(App& app, CardsScreenState& st, std::string_view deck_id, int32_t return_page);
// The deck's full name, or "All decks".
std::string cards_deck_title(App& app, std::string_view deck_id);
// The borderless back button; Escape too while the keys are free.
bool cards_back_button(const CardsScreenState& st, const char* label);
// No popup open (nor closed by this frame's Escape) and no text field
// active: the page's own keys count.
bool cards_keys_free(const CardsScreenState& st);
// Page 1 when the deck is live, else the deck list.
int32_t cards_deck_or_list(App& app, std::string_view deck_id);
