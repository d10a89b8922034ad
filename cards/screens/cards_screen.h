// The Cards screen ("flashcards"): its one state record, the page dispatch
// and the moves between pages. Main thread, inside the screen's draw slot.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "cards/card_browser.h"
#include "cards/review_card.h"
#include "cards/sched/session.h"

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

// One row of the deck list: the deck with its due counts, built with them.
struct CardsDeckRow {
  std::string id;     // empty: all decks
  std::string label;  // indented leaf name, "##" and the id
  std::string study_id;  // "Study##" and the id
  DueCounts counts;
  std::string new_text, learning_text, due_text;  // "3 new", translated
};

// Live cards per deck id, followed change by change through the Store's
// journal (a full walk only when the journal can't be followed).
struct CardsDeckTally {
  StoreCursor cursor;
  std::unordered_map<std::string, std::string> deck_of;  // live card id -> its deck id
  std::unordered_map<std::string, int32_t> per_deck;
};

// The cells of one browser row, formatted when the row is first drawn.
struct CardBrowserRow {
  std::string question, answer, deck, status, interval, reps, added;
  int32_t lapses = 0;
  bool suspended = false;
  std::string note_id;
};

struct CardsScreenState {
  int32_t page = kCardsDeckList;
  bool popup_was_open = false;  // at the end of the last frame
  std::string deck_id;     // the deck whose page is shown, and of the last study
  std::string cs_deck_id;  // custom study's deck

  // Due counts: the empty key is all decks. Rebuilt per Store generation or
  // after 30 s (cards_refresh_counts).
  std::map<std::string, DueCounts, std::less<>> deck_counts;
  std::map<std::string, int32_t, std::less<>> deck_card_totals;
  CardsDeckTally tally;
  std::vector<CardsDeckRow> deck_rows;  // all decks first, then each live deck in deck order
  const Store* counts_store = nullptr;
  int64_t counts_generation = -1;
  int64_t counts_at_ms = 0;
  std::string counts_rows_language;

  // Card browser (page 4, cards/screens/browser.cpp).
  int32_t br_return_page = kCardsDeckList;
  std::string br_query;
  std::string br_last_query = "\x01";  // equals no typed text: the first draw searches
  int64_t br_last_generation = 0;
  std::vector<std::string> br_ids;  // the listed cards, in the order shown
  std::vector<const json*> br_records;  // their records while the Store is at br_last_generation
  std::string br_error;
  CardIdSet br_selected;
  std::string br_open_id;
  int32_t br_anchor = -1;
  int32_t br_sort_column = -1;  // -1 none; -2 sort again
  bool br_sort_desc = false;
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

  // Export page (7), set by the pages that open it.
  std::vector<std::string> export_ids;  // empty: a deck is exported
  std::string export_deck_id;
  int32_t export_return_page = kCardsDeckList;

  // Note editor.
  std::string ne_note_id;  // empty: a new note
  std::string ne_deck_id;
  std::string ne_type_id = "nt-basic";
  int32_t ne_return_page = kCardsDeckList;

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
  CardsScreenState state;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

void cards_draw(App& app, CardsScreenState& st);
void cards_refresh_counts(App& app, CardsScreenState& st);
void cards_tally_update(Store& store, CardsDeckTally& tally);
void cards_set_page(CardsScreenState& st, int32_t page);
void cards_show_deck(CardsScreenState& st, std::string_view deck_id);
// Starts a study of the deck and its sub-decks (empty: all decks) on the
// review page.
void cards_start_review(App& app, CardsScreenState& st, std::string_view deck_id);
void cards_browse(CardsScreenState& st, std::string_view search);
void cards_edit_note(CardsScreenState& st, std::string_view note_id, int32_t return_page);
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
