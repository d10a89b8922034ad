/*
 * Runs the flashcard screen from one state record. A frame refreshes the cached due counts,
 * corrects the page number, draws the page it names, then the deck dialogs, and starts a requested
 * database check or import at the very end. The helpers that open a page prepare its fields and
 * set st.page, so the page appears when the dispatch next runs. Counts are cached against the
 * Store's address and generation and rebuilt when either changes.
 */
#include "cards/screens/cards_screen.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "cards/deck_counts.h"
#include "cards/decks.h"
#include "cards/plugins_menu.h"
#include "cards/screens/deck_list.h"
#include "cards/screens/custom_study_page.h"
#include "cards/screens/db_check_page.h"
#include "cards/screens/deck_options_page.h"
#include "cards/screens/export_page.h"
#include "cards/screens/import_page.h"
#include "cards/screens/make_cards_page.h"
#include "cards/screens/browser.h"
#include "cards/screens/note_editor.h"
#include "cards/screens/review_screen.h"
#include "cards/screens/statistics_page.h"
#include "cards/sched/records.h"
#include "core/files.h"
#include "core/text.h"
#include "core/timeid.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Counts 29999 ms old are still used; at 30000 ms they are rebuilt.
constexpr int64_t kCountsMaxAgeMs = 29999;

bool deck_is_live(App& app, std::string_view deck_id) {
  return !deck_id.empty() && store_get(app.store, "decks", deck_id) != nullptr;
}

// Where the Back of a page that isn't built yet goes.
int32_t pending_return_page(App& app, const CardsScreenState& st) {
  switch (st.page) {
    case kCardsBrowser: return st.br_return_page;
    case kCardsDeckPage: return kCardsDeckList;
    case kCardsDeckOptions: return st.opt_return_page;
    case kCardsCustomStudy: return cards_deck_or_list(app, st.cs_deck_id);
    default: return cards_deck_or_list(app, st.deck_id);
  }
}

void draw_pending_page(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    const int32_t back = pending_return_page(app, st);
    // Back onto a deck page shows the deck the page was opened for.
    if (back == kCardsDeckPage && st.page == kCardsCustomStudy) st.deck_id = st.cs_deck_id;
    // A return page equal to the page itself would make Back do nothing, so the deck list takes
    // its place.
    st.page = back == st.page ? kCardsDeckList : back;
    return;
  }
  app_draw_not_available();
}

}  // namespace

void CardsScreen::draw(App& app) { cards_draw(app, state); }

void CardsScreen::tick(App& app) {
  plugin_tick(app);
  cardimport_poll(app, state);
}

bool CardsScreen::busy(App& app) { return plugin_runs_pending(app); }

int CardsScreen::badge(App& app) { return cards_badge(app, state); }

int cards_badge(App& app, CardsScreenState& st) {
  // Unlike the deck counts, the badge has no age limit: within a day it is counted again only when
  // the Store changes. With 5 new, 2 learning and 10 review cards it gives 17.
  if (st.badge_store == &app.store && st.badge_generation == app.store.generation && st.badge_day == app.today)
    return st.badge_count;
  st.badge_store = &app.store;
  st.badge_generation = app.store.generation;
  st.badge_day = app.today;
  const DueCounts c = queue_due_counts(app.store, "", sched_clock_now(), -1);
  st.badge_count = c.new_cards + c.learning + c.review;
  return st.badge_count;
}

void cards_draw(App& app, CardsScreenState& st) {
  cards_refresh_counts(app, st);
  // Files dropped while the screen shows: card files, and documents and
  // pictures for the import and "Make cards" pages.
  app.import_dialog.frame_drop_handler = [&st](App& a, const std::string& path) {
    // The handler keeps a reference to st, so the state must outlive it; setting it each frame
    // binds it to the state being drawn.
    return cardimport_read_file(a, st, path, false);
  };
  // The deck may have gone since the last frame, so this is checked before a page draws.
  if (st.page == kCardsDeckPage && !deck_is_live(app, st.deck_id)) st.page = kCardsDeckList;
  if (st.page < kCardsDeckList || st.page > kCardsMakeCards) st.page = kCardsDeckList;
  ui_focus_page(st.page);
  switch (st.page) {
    case kCardsDeckList: cards_draw_deck_list(app, st); break;
    case kCardsDeckPage: cards_draw_deck_page(app, st); break;
    case kCardsReview: cards_draw_review(app, st); break;
    case kCardsCustomStudy: cards_draw_custom_study(app, st); break;
    case kCardsNoteEditor: cardimport_add_editor(app, st); break;
    case kCardsBrowser: cards_draw_browser(app, st); break;
    case kCardsTools:
      if (st.tools_tab == 2) {
        cards_draw_db_check(app, st);
      } else {
        draw_pending_page(app, st);
      }
      break;
    case kCardsStatistics: cards_draw_statistics(app, st); break;
    case kCardsDeckOptions: cards_draw_deck_options(app, st); break;
    case kCardsImport: cardimport_page(app, st); break;
    case kCardsExport: cardexport_page(app, st); break;
    case kCardsMakeCards: cardimport_make_page(app, st); break;
    default: draw_pending_page(app, st); break;
  }
  cards_deck_dialogs(app, st);
  // Taken after the page and the dialogs have drawn, for cards_keys_free in the next frame: an
  // Escape that closes a popup must not also leave the page.
  st.popup_was_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  // Last: from here on the check's worker holds the Store.
  if (st.check_requested) {
    st.check_requested = false;
    cards_start_db_check(app, st);
  }
  cardimport_start_import(app, st);
}

void cards_refresh_counts(App& app, CardsScreenState& st) {
  const int64_t now = time_now_ms();
  // The age counts besides the generation because cards fall due as time passes, without a Store
  // change. A clock set back makes now smaller than counts_at_ms, which forces a rebuild too.
  if (st.counts_store == &app.store && st.counts_generation == app.store.generation &&
      now - st.counts_at_ms <= kCountsMaxAgeMs && now >= st.counts_at_ms) {
    return;
  }
  st.counts_store = &app.store;
  st.counts_generation = app.store.generation;
  st.counts_at_ms = now;
  st.deck_counts.clear();
  st.deck_card_totals.clear();
  const SchedClock clock = sched_clock_now();
  st.deck_counts[""] = queue_due_counts(app.store, "", clock, -1);
  std::map<std::string, std::string, std::less<>> name_of;  // normalised name -> deck id
  for (json* deck : deck_list(app.store)) {
    const std::string id = json_get_string(*deck, "id");
    st.deck_counts[id] = queue_due_counts(app.store, id, clock, -1);
    // Set to zero first, so a deck without cards has an entry too.
    st.deck_card_totals[id] = 0;
    name_of[text_lower(deck_normalize_name(json_get_string(*deck, "name")))] = id;
  }
  const auto& per_deck = deck_card_tally(app.store);
  for (const auto& [id, n] : per_deck) {
    const json* deck = store_get(app.store, "decks", id);
    if (!deck) continue;
    // The deck and every ancestor by name path.
    std::string name = text_lower(deck_normalize_name(json_get_string(*deck, "name")));
    // Four cards in "bio::cells::plants" add 4 to that deck, to "bio::cells" and to "bio". A level
    // with no deck of its own is passed over and the walk goes on upwards.
    while (true) {
      if (auto it = name_of.find(name); it != name_of.end()) st.deck_card_totals[it->second] += n;
      const size_t cut = name.rfind("::");
      if (cut == std::string::npos) break;
      name.resize(cut);
    }
  }
}

void cards_set_page(CardsScreenState& st, int32_t page) { st.page = page; }

// The id isn't checked here; cards_draw turns a deck page whose deck isn't live into the deck
// list.
void cards_show_deck(CardsScreenState& st, std::string_view deck_id) {
  st.deck_id = std::string(deck_id);
  st.page = deck_id.empty() ? kCardsDeckList : kCardsDeckPage;
}

void cards_start_review(App& app, CardsScreenState& st, std::string_view deck_id) {
  StudyRequest request;
  request.deck_id = std::string(deck_id);
  cards_start_study(app, st, request, deck_id, cards_deck_title(app, deck_id));
}

// Replaces whatever session was there. One clock reading serves both the queue and
// session_started_at, so the two agree on the start. The current card, the notice and the panel
// flags are reset because they belong to the former session.
void cards_start_study(App& app, CardsScreenState& st, const StudyRequest& request, std::string_view deck_id,
                       std::string title) {
  st.session = ReviewSession{};
  const SchedClock clock = sched_clock_now();
  queue_start_session(st.session, app.store, request, clock);
  st.deck_id = std::string(deck_id);
  st.review_title = std::move(title);
  st.current_card.clear();
  st.review_notice.clear();
  st.answer_shown = false;
  st.session_done = false;
  st.card_info_open = false;
  st.tags_open = false;
  st.session_started_at = clock.now_ms;
  st.answer_ms_total = 0;
  st.shown = ReviewCard{};
  st.page = kCardsReview;
}

void cards_browse(CardsScreenState& st, std::string_view search) {
  // A new search from within the browser keeps the earlier return page; otherwise Back would lead
  // to the browser itself.
  if (st.page != kCardsBrowser) st.br_return_page = st.page;
  st.br_query = std::string(search);
  // No typed text equals this, so the browser searches again even when the query is the one it
  // last ran.
  st.br_last_query = "\x01";
  st.br_selected.clear();
  st.br_open_id.clear();
  st.br_anchor = -1;
  st.page = kCardsBrowser;
}

void cards_edit_note(CardsScreenState& st, std::string_view note_id, int32_t return_page) {
  st.ne_note_id = std::string(note_id);
  // The empty type marks the note as not loaded yet; the fields are emptied with it so that no
  // text of another note stays.
  st.ne_type_id.clear();
  st.ne_fields.clear();
  st.ne_error.clear();
  st.ne_preview = 0;
  st.ne_focus_first = true;
  st.ne_return_page = return_page;
  st.page = kCardsNoteEditor;
}

void cards_open_add_note(App& app, CardsScreenState& st, std::string_view deck_id, int32_t return_page) {
  st.ne_note_id.clear();
  st.ne_deck_id = std::string(deck_id);
  if (!deck_is_live(app, deck_id)) {
    const std::vector<json*> decks = deck_list(app.store);
    // Without any deck the id is left empty, so the editor can open with no deck chosen.
    st.ne_deck_id = decks.empty() ? std::string() : json_get_string(*decks.front(), "id");
  }
  if (st.ne_type_id.empty() || !store_get(app.store, "notetypes", st.ne_type_id)) st.ne_type_id = "nt-basic";
  st.ne_fields.clear();
  st.ne_added = 0;
  st.ne_error.clear();
  st.ne_preview = 0;
  st.ne_focus_first = true;
  st.ne_return_page = return_page;
  st.page = kCardsNoteEditor;
}

std::string cards_deck_title(App& app, std::string_view deck_id) {
  const json* deck = deck_id.empty() ? nullptr : store_get(app.store, "decks", deck_id);
  return deck ? json_get_string(*deck, "name") : std::string("All decks");
}

bool cards_keys_free(const CardsScreenState& st) {
  return !st.popup_was_open && !ImGui::GetIO().WantTextInput && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
}

bool cards_back_button(const CardsScreenState& st, const char* label) {
  const bool clicked = ui_back_button(label);
  // The button is drawn before the keys are looked at, so it shows in either case. Key repeat is
  // off, so holding Escape doesn't step back through several pages.
  return clicked || (cards_keys_free(st) && ImGui::IsKeyPressed(ImGuiKey_Escape, false));
}

int32_t cards_deck_or_list(App& app, std::string_view deck_id) {
  return deck_is_live(app, deck_id) ? kCardsDeckPage : kCardsDeckList;
}
