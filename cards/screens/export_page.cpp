/*
 * Turns the export page's choices into one file in the exports folder, and draws the page that
 * edits those choices. cardexport_page_ids settles which cards go out: a picked selection as it
 * stands, or a list for the deck that is kept in CardsScreenState and patched as cards change. The
 * page asks it whether there is anything to export, and cardexport_page_start copies the list and
 * the settings into an ExportJob, so the worker doesn't read the page's state. The job goes to
 * app_run_store_work; app.data_exporting is set before that and cleared by the finish callback,
 * which also shows the outcome.
 */
#include "cards/screens/export_page.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <exception>
#include <memory>
#include <utility>

#include "cards/decks.h"
#include "cards/screens/card_widgets.h"
#include "core/files.h"
#include "core/json_util.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/card_csv.h"
#include "exchange/cards/deck_file.h"
#include "exchange/cards/export_notes.h"
#include "exchange/cards/markdown_export.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// These values are the segment index the page stores, and also index kFormatLabels and the first
// four rows of kFileKinds, so the three orders must stay alike.
enum : int32_t { kAnki = 0, kTable = 1, kJson = 2, kMarkdown = 3 };

const char* const kFormatLabels[] = {"Anki (.apkg)", "CSV / TSV", "JSON", "Markdown"};

// What the worker needs, copied off the page.
struct ExportJob {
  std::vector<std::string> ids;
  int32_t format = kAnki;
  bool history = true;
  bool keep_html = false;
  bool tab = true;
  int32_t today = 0;
  std::string path;
  std::string media_type;
};

// The file's content by the job's writer; empty, with `error` set by the
// Anki writer, when it can't be made.
std::string export_content(Store& store, const ExportJob& job, std::string& error, std::atomic<float>& progress) {
  // Relaxed order is enough: the number stands alone and no other data is handed over through it.
  const auto report = [&progress](float f) { progress.store(f, std::memory_order_relaxed); };
  // A format outside the enum falls to Markdown here and in export_file_kind alike, so the content
  // and the extension still agree.
  switch (job.format) {
    case kAnki: return anki_export_package(store, job.ids, job.history, job.today, error, report);
    case kTable: return cardexport_csv(store, job.ids, job.tab ? '\t' : ',', job.keep_html);
    case kJson: return deckfile_export(store, job.ids, job.history);
    default: return cardexport_markdown(store, job.ids);
  }
}

// "Selected cards", the deck's own name, or for every deck the app's.
std::string export_base_name(Store& store, const CardsScreenState& st) {
  // The selection outranks the deck, as it does in cardexport_page_ids, so the name fits what is
  // written.
  if (!st.export_ids.empty()) return "Selected cards";
  if (st.export_deck_id.empty()) return "Vardel Dedur cards";
  const json* deck = store_get(store, "decks", st.export_deck_id);
  // A deck that no longer exists gives an empty name; the caller passes "deck" to file_safe_name
  // along with it.
  return deck ? text_path_leaf(json_get_string(*deck, "name")) : std::string();
}

// The extension and the type given to the save notice, by format (a comma
// separated table after the others).
struct ExportFileKind {
  const char* extension;
  const char* media_type;
};
// Rows 0 to 3 follow the format values; row 4, the comma table, is reached only through the test
// in export_file_kind.
constexpr ExportFileKind kFileKinds[] = {{".apkg", "application/octet-stream"},
                                         {".tsv", "text/tab-separated-values"},
                                         {".json", "application/json"},
                                         {".md", "text/markdown"},
                                         {".csv", "text/csv"}};

// For example, format 1 with export_tab off gives row 4 (.csv), with it on row 1 (.tsv), and a
// format of 7 gives row 3 (.md).
const ExportFileKind& export_file_kind(const CardsScreenState& st) {
  if (st.export_format == kTable && !st.export_tab) return kFileKinds[4];
  return kFileKinds[st.export_format >= kAnki && st.export_format <= kMarkdown ? st.export_format : kMarkdown];
}

// With a selection the page shows its size and a way to drop it; without one, the deck chooser.
// Dropping it takes effect in the same frame for the Export button, because cardexport_page asks
// for the ids after this.
void draw_what_to_export(App& app, CardsScreenState& st) {
  if (st.export_ids.empty()) {
    const char* label = ui_field_label("Cards", 16);
    ImGui::SetNextItemWidth(ui_fit_width(16, 6));
    cards_deck_chooser(app.store, label, st.export_deck_id, true, "Every deck");
    ui_muted_textf("%s", "A deck comes with its sub-decks.");
    return;
  }
  const std::string line =
      tr_count(static_cast<int>(st.export_ids.size()), "%d selected card", "%d selected cards");
  ImGui::AlignTextToFramePadding();
  ui_text(line.c_str());
  ImGui::SameLine();
  if (ui_ghost_button("Export a deck instead")) st.export_ids.clear();
}

// Shows the switches export_content reads for the chosen format; Markdown has none. A hidden
// switch keeps its value for when its format is chosen again.
void draw_format_options(CardsScreenState& st) {
  if (st.export_format == kAnki || st.export_format == kJson) {
    ui_checkbox("Include each card's progress and review history", &st.export_history);
  } else if (st.export_format == kTable) {
    ui_checkbox("Tab separated (.tsv; best for Anki and Excel)", &st.export_tab);
    ui_checkbox("Keep formatting (HTML)", &st.export_keep_html);
  }
}

}  // namespace

// The result refers to a list inside st, which later calls may change, so anything that outlives
// the frame needs a copy, as the job takes.
const std::vector<std::string>& cardexport_page_ids(App& app, CardsScreenState& st) {
  if (!st.export_ids.empty()) return st.export_ids;
  // Changed cards are put in or taken out one by one; a change of decks, many
  // changed cards or a journal that doesn't reach back lists them afresh.
  constexpr size_t kMostFollowed = 2000;
  bool rebuild = st.export_ids_deck != st.export_deck_id;
  std::vector<std::string_view> changed;
  // One change in "decks" is enough for a fresh list, since it can move a sub-deck in or out. Once
  // a rebuild is decided the later entries are passed over.
  const bool followed = store_follow(app.store, st.export_ids_cursor, [&](std::string_view collection,
                                                                          std::string_view id) {
    if (collection == "decks") rebuild = true;
    if (collection != "cards" || rebuild) return;
    // Counts changes, not distinct cards: a card changed twice is held twice, which is harmless
    // because the second pass finds it already in place. The 2001st entry asks for a rebuild.
    if (changed.size() < kMostFollowed) changed.push_back(id);
    else rebuild = true;
  });
  if (rebuild || !followed) {
    st.export_deck_ids = cardexport_card_ids(app.store, st.export_deck_id);
    st.export_ids_deck = st.export_deck_id;
    st.export_ids_decks = deck_with_subdecks(app.store, st.export_deck_id);
    // Sorted for the binary_search below, which decides whether a changed card belongs to the
    // chosen deck or a sub-deck.
    std::sort(st.export_ids_decks.begin(), st.export_ids_decks.end());
    return st.export_deck_ids;
  }
  std::vector<std::string>& ids = st.export_deck_ids;
  const std::vector<std::string>& decks = st.export_ids_decks;
  for (std::string_view id : changed) {
    const json* card = store_get(app.store, "cards", id);
    // A card that store_get no longer returns isn't wanted and leaves the list. With no deck
    // chosen, every card it does return is wanted.
    const bool wanted = card && (st.export_deck_id.empty() ||
                                 std::binary_search(decks.begin(), decks.end(), json_get_string(*card, "deck_id")));
    // Needs ids in ascending order, from cardexport_card_ids onwards; inserting at the lower bound
    // keeps it. With a, c listed and b wanted, the bound is at c and b goes in before it.
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    const bool listed = at != ids.end() && *at == id;
    if (wanted && !listed) ids.emplace(at, id);
    if (!wanted && listed) ids.erase(at);
  }
  return ids;
}

bool cardexport_page_start(App& app, CardsScreenState& st) {
  if (app.data_loading) return false;
  const std::vector<std::string>& ids = cardexport_page_ids(app, st);
  if (ids.empty()) return false;
  ExportJob job;
  // A copy, because the page's list may be patched while the worker is still writing.
  job.ids = ids;
  job.format = st.export_format;
  job.history = st.export_history;
  job.keep_html = st.export_keep_html;
  job.tab = st.export_tab;
  job.today = app.today;
  const ExportFileKind& kind = export_file_kind(st);
  job.path = app_exports_folder(app) + "/" + file_safe_name(export_base_name(app.store, st), "deck") + kind.extension;
  job.media_type = kind.media_type;
  app.data_exporting = true;
  // The Store is held by reference, so app.store has to stay in place until the work is done;
  // everything else the work needs is inside the job.
  auto work = [&store = app.store, job = std::move(job)](std::atomic<float>& progress) {
    auto done = std::make_unique<AppDataLoad>();
    std::string error;
    bool made = false;
    try {
      progress.store(0, std::memory_order_relaxed);
      const std::string content = export_content(store, job, error, progress);
      // Empty content counts as a failure, so no empty file is written. The flag also lets the
      // finish callback tell a failed write from content that couldn't be made.
      made = !content.empty();
      done->ok = made && file_write_atomic(job.path, content);
      progress.store(1, std::memory_order_relaxed);
    } catch (const std::exception&) {
      // Out of memory part way: nothing is written.
      error.clear();
    }
    // Carries its own count, path and type, since the job belongs to the work and the page may
    // have changed by the time this runs.
    done->finish = [made, error = std::move(error), count = static_cast<int>(job.ids.size()), path = job.path,
                    media_type = job.media_type](App& app, AppDataLoad& result) {
      app.data_exporting = false;
      if (result.ok) {
        app_notify_saved(app, path, media_type);
        const std::string one = "Exported %d card to " + path;
        const std::string many = "Exported %d cards to " + path;
        app_show_toast(app.toasts, tr_count(count, one.c_str(), many.c_str()), false, app.app_time);
      } else if (made) {
        app_show_toast(app.toasts, "Couldn't write " + path, true, app.app_time);
      } else {
        app_show_toast(app.toasts, error.empty() ? "Couldn't export those cards." : error, true, app.app_time);
      }
    };
    return done;
  };
  app_run_store_work(app, std::move(work));
  return true;
}

void cardexport_page(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    // A return page that is the export page itself would make Back lead nowhere, so the deck list
    // takes its place.
    cards_set_page(st, st.export_return_page == kCardsExport ? kCardsDeckList : st.export_return_page);
    return;
  }
  ui_page_header(icon(Icon::export_file), "Export cards", "For Anki, a spreadsheet, another Vardel Dedur or your notes");
  ui_card_begin("ex");
  int format = st.export_format;
  if (ui_segmented("fmt", kFormatLabels, 4, &format)) st.export_format = format;
  draw_what_to_export(app, st);
  draw_format_options(st);
  // Asked after the choices are drawn, so the button already follows a deck picked in this frame.
  const bool none = cardexport_page_ids(app, st).empty();
  ImGui::BeginDisabled(none);
  char label[48];
  // A width of -FLT_MIN is ImGui's way to stretch an item to the right edge.
  const ImVec2 size(ui_is_narrow() ? -FLT_MIN : ui_em(12), ui_em(2.4f));
  const bool pressed = ui_primary_button(icon_text(label, Icon::export_file, "Export"), size);
  ImGui::EndDisabled();
  if (none) ui_muted_textf("%s", "No cards to export.");
  ui_card_end();
  if (pressed) cardexport_page_start(app, st);
}

// The selection has to be cleared, as it would outrank the deck given here. The format and its
// switches stay as last used.
void cards_open_export(CardsScreenState& st, std::string_view deck_id, int32_t return_page) {
  st.export_deck_id = std::string(deck_id);
  st.export_ids.clear();
  st.export_return_page = return_page;
  st.page = kCardsExport;
}
