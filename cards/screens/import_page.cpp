// The card import page: taking files and texts, the frame's steps, and the
// press that hands the import to the Store's worker.
#include "cards/screens/import_page.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "ai/material/generator.h"
#include "cards/preload.h"
#include "cards/screens/card_widgets.h"
#include "cards/screens/import_read.h"
#include "cards/screens/make_cards_page.h"
#include "cards/tags.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/store_saver.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kGlyphPhoto = "\xEE\x94\xBD";  // U+E53D

// The segment index is stored as import_kind, so this table and kKindNotes must follow the order
// of the kImport constants.
const char* const kKindLabels[] = {"Table (CSV)", "Anki", "Markdown", "JSON", "AI"};
const char* const kKindNotes[] = {
    "A table with a column per field (front, back...), comma, tab or semicolon separated. Exported from Quizlet, "
    "Excel or Google Sheets.",
    "An Anki package (.apkg or .colpkg), with its decks, card types, media text and progress.",
    "Notes with cards written in them:  Q: ... / A: ...,  term :: definition,  term ::: definition (both ways), "
    "{{c1::gaps}} or ==highlights==. Headings become decks or tags.",
    "A deck exported from Vardel Dedur as JSON (with or without its progress).",
    "Paste notes or a textbook section, open a PDF / Word / PowerPoint file, or pick a note from Materials: the AI "
    "suggests cards, and you check them before they're added.",
};
const char* const kIfPresent[] = {"Skip notes I already have", "Update them", "Add them anyway"};
const char* const kHeader[] = {"Guess", "Yes", "No"};
// The stored value for each row of kHeader: picking "No", row 2, stores 0, while -1 leaves the
// question to the reader. draw_options maps the values back to rows.
constexpr int32_t kHeaderValues[] = {-1, 1, 0};
const char* const kSeparator[] = {"Detect", "Tab", "Comma", "Semicolon"};
// Parallel to kSeparator; 0 stands for "Detect".
constexpr char kSeparatorValues[] = {0, '\t', ',', ';'};
const char* const kHeadings[] = {"Decks (sub-decks of the chosen one)", "Tags", "Ignore them"};

// valid() comes first because waiting on a future without a result behind it is undefined. The
// zero wait makes this a poll that doesn't hold up the frame.
bool ready(const std::future<CardImportFile>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// True when the Cards screen is the one open. The index is checked before use, and without a Cards
// screen the answer is false.
bool cards_current(App& app) {
  const CardsScreen* screen = app_screen_of<CardsScreen>(app);
  return screen && app.current_screen < app.screens.size() && app.screens[app.current_screen].get() == screen;
}

// st.page alone isn't enough: it keeps its value while another screen is open.
bool page_showing(App& app, const CardsScreenState& st) { return st.page == kCardsImport && cards_current(app); }

void show_page(App& app, CardsScreenState& st) {
  st.page = kCardsImport;
  if (CardsScreen* screen = app_screen_of<CardsScreen>(app)) app_open_screen(app, screen->id());
}

// To be called whenever import_text is replaced. The counts are set to -1 so that draw_options
// works them out again; the character count is otherwise redone only when the size changes, which
// misses a new text of equal length.
void text_changed(CardsScreenState& st) {
  st.import_preview_stale = true;
  st.import_found = -1;
  st.import_chars = -1;
}

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// The page the read will go back to, decided when the file is taken.
void take_return(const CardsScreenState& st, CardImportRead& read) {
  // A file taken on the import page itself keeps the page's own return page and deck: return_page
  // isn't set here, and apply_return passes over a negative one.
  if (st.page == kCardsImport) return;
  read.return_page = st.page;
  // Only a deck's own page suggests a deck to import into; from elsewhere the deck is left empty.
  read.deck_id = st.page == kCardsDeckPage ? st.deck_id : std::string();
}

void apply_return(CardsScreenState& st, const CardImportRead& read) {
  if (read.return_page < 0) return;
  st.import_return_page = read.return_page;
  st.import_deck_id = read.deck_id;
}

// Reads the file on a thread of its own and leaves the future in st.import_read, where
// cardimport_poll looks for it. A read already under way is simply replaced: its thread still
// finishes, but its result is not taken. as_text takes the file as plain text whatever its kind.
void start_read(App& app, CardsScreenState& st, const std::string& path, bool from_outside, bool typed,
                bool as_text) {
  auto read = std::make_shared<CardImportRead>();
  read->path = path;
  read->from_outside = from_outside;
  read->typed = typed;
  read->as_text = as_text;
  take_return(st, *read);
  // Holds copies of the path and the options, so later edits on the page don't reach the thread.
  // It is also kept for the fallback below.
  auto body = [path, as_text, typed, options = st.import_text_options] {
    return as_text ? cardimport_read_text(path) : cardimport_read_path(path, options, typed);
  };
  std::promise<CardImportFile> promise;
  // The future has to be taken before the promise moves into the thread.
  read->result = promise.get_future();
  try {
    // Touches neither the Store nor the page: abandoned when overtaken or at quit.
    std::thread([promise = std::move(promise), body]() mutable { promise.set_value(body()); }).detach();
  } catch (const std::system_error&) {
    // No thread could be started, and the first promise may already have been moved away, so a
    // fresh pair is made. The file is read right here, and the next poll finds the result ready.
    std::promise<CardImportFile> here;
    read->result = here.get_future();
    here.set_value(body());
  }
  // Anything but a ".json", which may turn out a backup, shows the page at once.
  if (!as_text && file_extension_lower(path) != ".json") {
    apply_return(st, *read);
    show_page(app, st);
  }
  st.import_read = std::move(read);
}

// The file read: the page takes it, or a backup goes to the import dialog.
void take_read(App& app, CardsScreenState& st, const CardImportRead& read, CardImportFile file) {
  // A text read was typed into the page, so its error is shown there; other reads may have been
  // started with the page out of sight and use a toast.
  if (!file.read) {
    if (read.as_text) {
      st.import_error = "Couldn't read that file.";
    } else {
      toast(app, "Couldn't read " + read.path, true);
    }
    return;
  }
  // A backup leaves what the page holds untouched; only its path is passed on.
  if (file.backup) {
    if (app.import_dialog.open_in_dialog) app.import_dialog.open_in_dialog(app, read.path);
    return;
  }
  st.import_path = read.path;
  st.import_name = file_stem(read.path);
  st.import_text = std::move(file.text);
  st.import_kind = file.kind;
  st.import_error = std::move(file.error);
  text_changed(st);
  // A text read was asked for on this page, so there is no page to open and no return to set.
  if (read.as_text) return;
  apply_return(st, read);
  st.import_bytes = std::move(file.bytes);
  st.import_result_shown = false;
  // The column roles were chosen for the previous table; emptied, they let the preview propose new
  // ones.
  st.import_csv.roles.clear();
  // Source 0 is "From a file", so the path is shown instead of the paste box.
  st.import_source = 0;
  show_page(app, st);
}

// Returns whether the file was taken, not whether it could be read. With the Cards screen open on
// Make cards or on this page, pictures are loaded here and go to cardimport_read_photo; card files
// and documents go to start_read.
bool read_file(App& app, CardsScreenState& st, const std::string& path, bool from_outside, bool typed) {
  const int32_t kind = cardimport_file_kind(path);
  const bool on_cards = cards_current(app);
  if (kind == kImportFilePicture && on_cards && (st.page == kCardsMakeCards || st.page == kCardsImport)) {
    std::string bytes;
    if (!file_read_all(path, bytes)) {
      toast(app, "Couldn't read " + path, true);
      // Still true: the file was meant for this page and the toast has said what happened, so the
      // caller needn't try it elsewhere.
      return true;
    }
    if (st.page == kCardsMakeCards) {
      // The photo's text will land on the import page, so Back must lead to Make cards and the
      // deck chosen there must come along.
      st.import_return_page = kCardsMakeCards;
      st.import_deck_id = st.make_deck_id;
    }
    cardimport_read_photo(app, st, path, std::move(bytes));
    return true;
  }
  const bool showing = on_cards && st.page == kCardsImport;
  const bool card = kind == kImportFileCards || kind == kImportFileAnki;
  const bool document = kind == kImportFileDocument;
  // A file from outside is taken anywhere if it is an Anki package, but a card file or document
  // only while this page shows. From inside the app card files are taken anywhere, documents again
  // only here. So a table from outside is refused on the deck list and accepted on this page.
  const bool taken = from_outside ? kind == kImportFileAnki || (showing && (card || document))
                                  : card || (document && showing);
  if (!taken) return false;
  start_read(app, st, path, from_outside, typed, false);
  return true;
}

void submit_path(App& app, CardsScreenState& st) {
  const std::string path = cardimport_clean_path(st.import_path_field);
  st.import_path_field.clear();
  if (path.empty()) return;
  // A path that read_file turns down is read as plain text instead, so a typed path always leads
  // to an attempt.
  if (!read_file(app, st, path, false, true)) start_read(app, st, path, false, true, true);
}

void muted(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

// A form field's label above it, the field sized for the options card.
const char* field(const char* label) {
  const char* id = ui_field_label(label, 16);
  ImGui::SetNextItemWidth(ui_fit_width(16, 10));
  return id;
}

// An index out of range shows the nearest end of the list but isn't changed until a row is picked.
// Picking the row already chosen doesn't count as a change.
bool choice(const char* label, const char* const* items, int count, int* index) {
  bool changed = false;
  if (ui_begin_combo(field(label), items[std::clamp(*index, 0, count - 1)])) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(items[i], i == *index) && i != *index) {
        *index = i;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

// The summary of what an import did, in the language's own plural forms:
// the phrases of cardimport_summary, each counted on its own.
std::string summary_line(const DeckImportResult& r) {
  std::string line;
  // Zero counts are left out, and the separator is added only between phrases. The clamp is there
  // because tr_count is given an int.
  auto add = [&line](int64_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!line.empty()) line += tr_string(", ");
    line += tr_count(static_cast<int>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)), one, many);
  };
  add(r.notes_added, "%d note added", "%d notes added");
  // Cards are put in brackets after the notes they came from: 3 notes and 5 cards read "3 notes
  // added (5 cards)". With no new notes the cards get a phrase of their own below, "5 cards
  // added".
  if (r.notes_added != 0 && r.cards_added != 0)
    line += " (" + tr_count(r.cards_added, "%d card", "%d cards") + ")";
  add(r.notes_updated, "%d updated", "%d updated");
  if (r.notes_added == 0) add(r.cards_added, "%d card added", "%d cards added");
  add(r.duplicates_skipped, "%d duplicate skipped", "%d duplicates skipped");
  add(r.entries_skipped, "%d entry skipped", "%d entries skipped");
  add(r.decks_made, "%d deck made", "%d decks made");
  add(r.card_types_added, "%d card type added", "%d card types added");
  return line.empty() ? tr_string("Nothing new to import.") : line + ".";
}

void draw_result(App& app, CardsScreenState& st) {
  const DeckImportResult& r = st.import_result;
  const bool failed = !r.error.empty();
  ui_card_begin("result");
  char buf[128];
  ui_heading(icon_text(buf, failed ? Icon::error : Icon::done, failed ? "Nothing imported" : "Imported"));
  ImGui::PushTextWrapPos(0.0f);
  if (failed) {
    ui_text(r.error.c_str());
  } else {
    const std::string line = summary_line(r);
    TrOwnText translated;  // already in the language
    ui_text(line.c_str());
  }
  ImGui::PopTextWrapPos();
  const ImVec4 warning = ui_theme().warning;
  // Up to 20 messages are wrapped in the card itself. More go into a scrolling box, unwrapped,
  // because the clipper counts on lines of equal height.
  if (r.messages.size() <= 20) {
    for (const std::string& m : r.messages) ui_text_wrapped_colored(warning, m.c_str());
  } else if (ImGui::BeginChild("messages", ImVec2(0, ui_em(14)), ImGuiChildFlags_None)) {
    // Many rows' messages: one line each, only those in view.
    ImGui::PushStyleColor(ImGuiCol_Text, warning);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(r.messages.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        ImGui::TextUnformatted(r.messages[static_cast<size_t>(i)].c_str());
    }
    ImGui::PopStyleColor();
  }
  // ImGui wants EndChild after BeginChild even when that returned false, so this stands outside
  // the branch and repeats its condition.
  if (r.messages.size() > 20) ImGui::EndChild();
  // The deck may have been deleted while the result was on show, so it is looked up again before
  // the button is offered.
  if (!failed && !st.import_deck_id.empty() && store_get(app.store, "decks", st.import_deck_id)) {
    if (ui_primary_button("Open the deck")) {
      // Copied so that the id passed on doesn't live in the state the call is given to change. The
      // card is closed before leaving, to keep begin and end paired.
      const std::string id = st.import_deck_id;
      ui_card_end();
      cards_show_deck(st, id);
      return;
    }
    ImGui::SameLine();
  }
  // Drops the file just imported but keeps the kind, deck and options, ready for a similar one.
  if (ui_button("Import another file")) {
    st.import_result_shown = false;
    st.import_path.clear();
    st.import_text.clear();
    st.import_bytes.clear();
    text_changed(st);
  }
  ImGui::SameLine();
  if (ui_ghost_button("Back to decks")) st.page = kCardsDeckList;
  ui_card_end();
}

void draw_source(App& app, CardsScreenState& st) {
  ui_card_begin("source");
  int kind = std::clamp(st.import_kind, 0, 4);
  if (ui_segmented("kind", kKindLabels, 5, &kind)) {
    // The text stays when the kind changes, so the same text can be tried as a table and then as
    // Markdown.
    st.import_kind = kind;
    st.import_preview_stale = true;
  }
  muted(kKindNotes[kind]);
  // Anki packages and JSON decks come from a file only, so the paste switch is hidden and
  // import_source is ignored for them.
  const bool has_modes = kind == kImportCsv || kind == kImportMarkdown || kind == kImportAi;
  if (has_modes) {
    char from_file[64];
    const char* const modes[] = {icon_text(from_file, Icon::folder, "From a file"), "Paste text"};
    int source = st.import_source == 1 ? 1 : 0;
    if (ui_segmented("src", modes, 2, &source)) {
      st.import_source = source;
      st.import_preview_stale = true;
    }
  }
  if (has_modes && st.import_source == 1) {
    const float height = ui_em(kind == kImportAi ? 10 : 7);
    bool edited = ui_input_string_multiline("##paste", st.import_text, ImVec2(-FLT_MIN, height));
    // Must follow the text box directly, as GetItemID names the last item drawn. The |= makes the
    // menu run even when the box was just edited.
    edited |= ui_clipboard_menu(st.import_text, ImGui::GetItemID(), false);
    if (edited) {
      text_changed(st);
      // Edited text no longer matches the file it came from, so the path and the bytes go.
      st.import_path.clear();
      st.import_bytes.clear();
    }
  } else {
    ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(26));
    bool submit = ui_input_string("##path", "Full path to the file (or drop it on the window)", st.import_path_field,
                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    submit |= ui_button("Open");
    // The button appears only where the platform supplies a document picker; the path field works
    // without one.
    if (app.platform.pick_document) {
      ImGui::SameLine();
      char choose[64];
      if (ui_primary_button(icon_text(choose, Icon::folder, "Choose a file"))) app.platform.pick_document();
    }
    if (submit) submit_path(app, st);
    if (!st.import_path.empty()) ui_muted_textf("  %s", st.import_path.c_str());
  }
  if (!st.import_error.empty()) ui_text_wrapped_colored(ui_theme().danger, st.import_error.c_str());
  if (st.import_photo_job.valid()) ui_muted_textf("%s  %s", kGlyphPhoto, "Reading the photo with the AI...");
  if (st.import_read) ui_muted_textf("%s  %s", icon(Icon::import_file), "Reading the file...");
  ui_card_end();
}

// The answer is kept until the Store or its generation changes, so the notes aren't walked in each
// frame. Records are asked for through store_get because one it doesn't return mustn't count, and
// the walk stops at the first hit.
bool has_notes(App& app, CardsScreenState& st) {
  if (st.import_notes_store != &app.store || st.import_notes_generation != app.store.generation) {
    st.import_notes_store = &app.store;
    st.import_notes_generation = app.store.generation;
    st.import_has_notes = false;
    auto c = app.store.collections.find("notes");
    if (c != app.store.collections.end()) {
      for (const auto& [id, rec] : c->second) {
        if (store_get(app.store, "notes", id)) {
          st.import_has_notes = true;
          break;
        }
      }
    }
  }
  return st.import_has_notes;
}

// Only queues the work, for cardimport_start_import to pick up. A set note_id marks it as a note's
// import: the page's own text isn't moved into it, so nothing has to be handed back later.
void start_note_import(CardsScreenState& st, const json& note) {
  auto work = std::make_shared<CardImportWork>();
  work->note_id = json_get_string(note, "id");
  work->note_title = json_get_string(note, "title");
  work->deck_id = st.import_deck_id;
  st.import_work = std::move(work);
}

void draw_notes(App& app, CardsScreenState& st) {
  if (!has_notes(app, st)) return;
  ui_card_begin("from_note");
  ui_section_label("Or one of your notes");
  // The chosen note may have been deleted since; the combo then shows "Choose a note" and the
  // buttons below are hidden.
  const json* chosen = st.import_note_id.empty() ? nullptr : store_get(app.store, "notes", st.import_note_id);
  const std::string title = chosen ? json_get_string(*chosen, "title") : std::string();
  ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(20));
  if (ui_begin_combo("##note", chosen ? title.c_str() : "Choose a note", ImGuiComboFlags_HeightLarge)) {
    // Listed and sorted only while the combo is open. Sorting by id gives a steady order from
    // frame to frame.
    std::vector<json*> notes = store_list(app.store, "notes");
    std::sort(notes.begin(), notes.end(),
              [](const json* a, const json* b) { return json_get_string(*a, "id") < json_get_string(*b, "id"); });
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(notes.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const json& n = *notes[static_cast<size_t>(i)];
        const std::string id = json_get_string(n, "id");
        // Notes may share a title, so the id keeps their rows apart for ImGui.
        ImGui::PushID(id.c_str());
        if (ImGui::Selectable(json_get_string(n, "title").c_str(), id == st.import_note_id)) st.import_note_id = id;
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }
  if (chosen) {
    if (ui_button("Use its text for the AI")) {
      // The title leads the text, so the AI gets it too. Switching to the paste source shows the
      // text, where it can be edited before it is sent.
      st.import_text = title + "\n\n" + json_get_string(*chosen, "body");
      st.import_source = 1;
      st.import_name = title;
      text_changed(st);
    }
    ImGui::SameLine();
    if (ui_button("Add the cards written in it")) start_note_import(st, *chosen);
    muted("\"Cards written in it\" are lines like  term :: definition,  Q: / A:  or {{c1::gaps}} - no AI needed.");
  }
  ui_card_end();
}

void draw_if_present(CardsScreenState& st) {
  int policy = std::clamp(st.import_if_present, 0, 2);
  if (choice("Already have it", kIfPresent, 3, &policy)) {
    st.import_if_present = policy;
    st.import_preview_stale = true;
  }
}

void draw_card_type(App& app, CardsScreenState& st) {
  const NoteType current = notetype_by_id(app.store, st.import_csv.note_type);
  if (!ui_begin_combo(field("Card type"), current.name.c_str(), ImGuiComboFlags_HeightLarge)) return;
  for (const NoteType& t : notetype_list(app.store)) {
    // ImGui hides what follows "##" but uses it in the item's identity, so two types of the same
    // name remain separate rows.
    const std::string row = t.name + "##" + t.id;
    if (ImGui::Selectable(row.c_str(), t.id == st.import_csv.note_type) && t.id != st.import_csv.note_type) {
      st.import_csv.note_type = t.id;
      // The roles name fields of the old type and mean nothing for the new one.
      st.import_csv.roles.clear();
      st.import_preview_stale = true;
    }
  }
  ImGui::EndCombo();
}

// Shows the options for the chosen kind and marks what depends on them as out of date:
// import_preview_stale for the table, import_found for the Markdown count. The costly work is then
// done once per change instead of once per frame.
void draw_options(App& app, CardsScreenState& st) {
  ui_card_begin("options");
  ui_section_label("Options");
  const int32_t kind = st.import_kind;
  if (kind == kImportAi) {
    cards_deck_chooser(app.store, field("Into deck"), st.import_deck_id, true, "A new deck");
    st.import_ai_count = std::clamp(st.import_ai_count, 3, 40);
    ui_slider_int(field("About how many cards"), &st.import_ai_count, 3, 40, "%d");
    // Counting walks the whole text, so it is done again only after text_changed or when the size
    // differs.
    if (st.import_chars < 0 || st.import_chars_size != st.import_text.size()) {
      st.import_chars = static_cast<int64_t>(utf8_count_chars(st.import_text));
      st.import_chars_size = st.import_text.size();
    }
    muted(tr_count(static_cast<int>(std::min<int64_t>(st.import_chars, INT32_MAX)),
                   "%d character of text. Long texts are shortened to what the AI can read at once.",
                   "%d characters of text. Long texts are shortened to what the AI can read at once.")
              .c_str());
  } else if (kind == kImportCsv) {
    draw_card_type(app, st);
    cards_deck_chooser(app.store, field("Into deck"), st.import_deck_id, true, "A new deck (named after the file)");
    // The reverse of kHeaderValues: 1 shows row 1 (Yes), 0 shows row 2 (No), and other values show
    // row 0 (Guess).
    int header = st.import_csv.header == 1 ? 1 : st.import_csv.header == 0 ? 2 : 0;
    if (choice("First row is a header", kHeader, 3, &header)) {
      st.import_csv.header = kHeaderValues[header];
      st.import_csv.roles.clear();
      st.import_preview_stale = true;
    }
    int separator = 0;
    for (int i = 0; i < 4; ++i)
      if (st.import_csv.separator == kSeparatorValues[i]) separator = i;
    if (choice("Separated by", kSeparator, 4, &separator)) {
      st.import_csv.separator = kSeparatorValues[separator];
      // Another separator splits the rows into other columns, so roles picked for the old ones
      // can't be kept.
      st.import_csv.roles.clear();
      st.import_preview_stale = true;
    }
    draw_if_present(st);
  } else if (kind == kImportMarkdown) {
    cards_deck_chooser(app.store, field("Into deck"), st.import_deck_id, true, "A new deck (named after the file)");
    int headings = std::clamp(st.import_text_options.headings_mode, 0, 2);
    if (choice("Headings become", kHeadings, 3, &headings)) {
      st.import_text_options.headings_mode = headings;
      st.import_found = -1;
    }
    if (ui_checkbox("Indented bullets under a line are its answer", &st.import_text_options.indented_bullets))
      st.import_found = -1;
    draw_if_present(st);
    // Runs the real parser with the present options to count its cards, so the result is kept
    // until the text or an option changes.
    if (st.import_found < 0)
      st.import_found = static_cast<int32_t>(cardimport_from_text(st.import_text, st.import_text_options).size());
    const std::string found = tr_count(st.import_found, "%d card found.", "%d cards found.");
    ui_text_wrapped_colored(st.import_found > 0 ? ui_theme().success : ui_theme().warning, found.c_str());
  } else {
    cards_deck_chooser(app.store, field("Put its decks"), st.import_deck_id, true, "At the top level");
    if (kind == kImportAnki) ui_checkbox("Bring each card's progress and review history", &st.import_progress);
    draw_if_present(st);
  }
  if (kind == kImportCsv || kind == kImportMarkdown)
    ui_input_string(field("Tags to add"), "optional, e.g. imported exam", st.import_tags);
  ui_card_end();
}

// Brings the table preview up to date. It has to run after draw_options, so that changes made in
// this frame are in the columns drawn next and in the copy that press takes.
void refresh_preview(App& app, CardsScreenState& st) {
  // Set before the stale test on purpose: a newly chosen deck doesn't mark the preview stale, yet
  // press copies import_csv as it stands.
  st.import_csv.deck_id = st.import_deck_id;
  st.import_csv.if_present = st.import_if_present;
  if (!st.import_preview_stale) return;
  st.import_preview = cardimport_csv_preview(app.store, st.import_text, st.import_csv);
  // While no roles are picked, the preview may name another card type. That type is taken over and
  // the preview made once more, so that its roles and the type's fields belong together.
  if (st.import_csv.roles.empty() && !st.import_preview.note_type.empty() &&
      st.import_preview.note_type != st.import_csv.note_type) {
    st.import_csv.note_type = st.import_preview.note_type;
    st.import_preview = cardimport_csv_preview(app.store, st.import_text, st.import_csv);
  }
  st.import_preview_stale = false;
}

// May return a pointer into role itself, so the string has to live as long as the label is used.
const char* role_label(const std::string& role) {
  if (role == "tags") return "Tags";
  if (role == "deck") return "Deck";
  if (role.empty()) return "(ignore)";
  return role.c_str();
}

void draw_columns(App& app, CardsScreenState& st) {
  // A reference into st that stays good through the drawing: a picked role only marks the preview
  // stale, and refresh_preview replaces it in the next frame.
  const CsvTable& pv = st.import_preview;
  ui_card_begin("columns");
  ui_section_label("Columns");
  ui_muted_textf("%s", tr_count(static_cast<int>(std::min<uint64_t>(pv.row_count, INT32_MAX)),
                                "%d row. Say what each column is:", "%d rows. Say what each column is:")
                           .c_str());
  const int columns = static_cast<int>(pv.roles.size());
  // ImGui tables need at least one column, so an empty preview skips the table.
  if (columns > 0 &&
      ImGui::BeginTable("pv", columns,
                        ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX |
                            ImGuiTableFlags_SizingFixedFit)) {
    char id[16];
    for (int c = 0; c < columns; ++c) {
      std::snprintf(id, sizeof id, "##c%d", c);
      ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthFixed, ui_em(11));
    }
    const std::vector<std::string> fields = notetype_by_id(app.store, st.import_csv.note_type).fields;
    ImGui::TableNextRow();
    for (int c = 0; c < columns; ++c) {
      ImGui::TableSetColumnIndex(c);
      ImGui::PushID(c);
      const std::string& role = pv.roles[static_cast<size_t>(c)];
      ImGui::SetNextItemWidth(-FLT_MIN);
      if (ui_begin_combo("##m", role_label(role))) {
        const std::string* picked = nullptr;
        static const std::string kTags = "tags", kDeck = "deck", kIgnore;
        for (const std::string& f : fields)
          if (ImGui::Selectable(f.c_str(), f == role)) picked = &f;
        if (ImGui::Selectable("Tags", role == kTags)) picked = &kTags;
        if (ImGui::Selectable("Deck", role == kDeck)) picked = &kDeck;
        if (ImGui::Selectable("(ignore)", role.empty())) picked = &kIgnore;
        if (picked) {
          const std::string value = *picked;
          // The first pick fixes the proposed roles of the other columns too. With front, back and
          // (ignore) proposed, choosing Tags for the third stores front, back, tags.
          st.import_csv.roles = pv.roles;
          st.import_csv.roles[static_cast<size_t>(c)] = value;
          st.import_preview_stale = true;
        }
        ImGui::EndCombo();
      }
      if (static_cast<size_t>(c) < pv.header.size() && !pv.header[static_cast<size_t>(c)].empty())
        ui_textf_colored(ui_theme().text_faint, "%s", text_one_line(pv.header[static_cast<size_t>(c)], 20).c_str());
      ImGui::PopID();
    }
    for (const std::vector<std::string>& row : pv.rows) {
      ImGui::TableNextRow();
      // A row may be shorter than the list of roles; its missing cells stay blank.
      for (int c = 0; c < columns && static_cast<size_t>(c) < row.size(); ++c) {
        ImGui::TableSetColumnIndex(c);
        ui_text(text_one_line(text_trim_view(row[static_cast<size_t>(c)]), 40).c_str());
      }
    }
    ImGui::EndTable();
  }
  ui_card_end();
}

// The AI kind is sent off at once and leaves the text on the page. The other kinds are packed into
// a CardImportWork and wait in st.import_work for cardimport_start_import.
void press(App& app, CardsScreenState& st) {
  if (st.import_kind == kImportAi) {
    aigen_items(app, kAigenCards, st.import_deck_id, st.import_text, st.import_ai_count,
                st.import_name.empty() ? "Imported" : st.import_name);
    // Only a request that started: a refusal has said why in its own toast.
    if (aigen_busy(aigen_state(app))) toast(app, "Asking the AI - you'll check its cards before they're added.", false);
    return;
  }
  auto work = std::make_shared<CardImportWork>();
  work->kind = st.import_kind;
  work->deck_id = st.import_deck_id;
  work->name = st.import_name.empty() ? "Imported" : st.import_name;
  work->tags = tag_parse_list(st.import_tags);
  work->csv = st.import_csv;
  work->text_options = st.import_text_options;
  work->if_present = st.import_if_present;
  work->progress_wanted = st.import_progress;
  // Moved, not copied: the page gets them back when the work is done.
  work->text = std::move(st.import_text);
  work->bytes = std::move(st.import_bytes);
  // A moved-from string holds an unspecified value, so both are emptied explicitly; the page's
  // test for held content relies on that to hide the options and the button meanwhile.
  st.import_text.clear();
  st.import_bytes.clear();
  st.import_work = std::move(work);
}

// While the AI is busy the button is disabled, so a second request can't be pressed on top of the
// first. Other imports aren't held back by it.
void draw_button(App& app, CardsScreenState& st) {
  char label[64];
  const bool ai = st.import_kind == kImportAi;
  const ImVec2 size(ui_is_narrow() ? -FLT_MIN : ui_em(12), ui_em(2.4f));
  const bool working = ai && aigen_busy(aigen_state(app));
  ImGui::BeginDisabled(working);
  const char* text = working ? "Working..."
                             : icon_text(label, ai ? Icon::new_cards : Icon::import_file, ai ? "Make cards" : "Import");
  const bool pressed = ui_primary_button(text, size);
  ImGui::EndDisabled();
  if (pressed) press(app, st);
}

}  // namespace

// Collects a finished photo or file read without waiting for one still running. cardimport_page
// calls it first, so a result that has arrived is drawn in the same frame.
void cardimport_poll(App& app, CardsScreenState& st) {
  if (st.import_photo_job.valid() &&
      st.import_photo_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    json result = json::object();
    try {
      // get() rethrows what the job threw; the empty object made above then remains for the
      // lookups below.
      result = st.import_photo_job.get();
    } catch (const std::exception&) {
    }
    st.import_photo_job = {};
    st.import_error = json_get_string(result, "error");
    st.import_text = json_get_string(result, "text");
    // Text from a photo has no file to show, so it opens in the paste box, where it can be
    // corrected.
    if (!st.import_text.empty()) st.import_source = 1;
    text_changed(st);
  }
  if (st.import_read && ready(st.import_read->result)) {
    // Taken out of st first, since a future gives its result only once and take_read acts on the
    // page's state. The local pointer keeps the read alive until the call is over.
    const std::shared_ptr<CardImportRead> read = std::move(st.import_read);
    st.import_read.reset();
    take_read(app, st, *read, read->result.get());
  }
}

void cardimport_page(App& app, CardsScreenState& st) {
  cardimport_poll(app, st);
  if (cards_back_button(st, "Back")) {
    // Guards against a return page that is the import page itself, which would leave Back without
    // effect.
    st.page = st.import_return_page == kCardsImport ? kCardsDeckList : st.import_return_page;
    return;
  }
  ui_page_header(icon(Icon::import_file), "Import cards",
                 "Anki packages, CSV / TSV tables, Markdown, Vardel Dedur files, or let the AI write them");
  // The result panel replaces the whole form until one of its buttons is used.
  if (st.import_result_shown) return draw_result(app, st);
  draw_source(app, st);
  if (st.import_read) return;  // the file's text is on its way
  if (st.import_kind == kImportAi) draw_notes(app, st);
  // An Anki package is held as bytes, the other kinds as text. Text of nothing but white space
  // counts as none.
  const bool held = st.import_kind == kImportAnki ? !st.import_bytes.empty() : !text_trim_view(st.import_text).empty();
  if (!held) return;
  draw_options(app, st);
  if (st.import_kind == kImportCsv) {
    refresh_preview(app, st);
    draw_columns(app, st);
  }
  draw_button(app, st);
}

// Takes the queued work, if there is some, and hands it to app_run_store_work. The worker runs the
// import and prepares the follow-up data; the finish callback adopts that data, gives the page its
// text back and shows the result.
void cardimport_start_import(App& app, CardsScreenState& st) {
  std::shared_ptr<CardImportWork> work = std::move(st.import_work);
  st.import_work.reset();
  if (!work) return;
  // The Store is busy, so the import isn't started. press had moved the text and bytes out of the
  // page, so they go back; a note's import took nothing from it.
  if (app.data_loading) {
    if (work->note_id.empty()) {
      st.import_text = std::move(work->text);
      st.import_bytes = std::move(work->bytes);
    }
    return;
  }
  app.data_importing = true;
  // The work is shared by this lambda and the finish callback, which reads back from it what the
  // page needs. The Store is held by reference and must stay in place until the run is over.
  auto run = [&store = app.store, work, today = app.today](std::atomic<float>& progress) {
    auto done = std::make_unique<AppDataLoad>();
    DeckImportResult result;
    try {
      result = cardimport_run(store, *work, today, [&progress](float f) { progress.store(f, std::memory_order_relaxed); });
      // The saver's start and the Cards screen's indexes, built here so that
      // the window's thread never walks the grown store.
      done->saver_snapshot = store_saver_snapshot(store);
      // Behind a shared_ptr so that the lambda holding it can be copied. Its content is moved out
      // on adoption, so it serves one call.
      auto preload = std::make_shared<CardsPreload>(cards_preload(store, sched_clock_now()));
      done->adopt_caches = [preload](Store& s) { cards_preload_adopt(s, std::move(*preload)); };
      done->ok = true;
    } catch (const std::exception&) {
      // Counts from a run that broke off would mislead, so the result starts anew with only the
      // error. The snapshot and the caches aren't adopted either, as ok is set last.
      result = DeckImportResult{};
      result.error = "The import couldn't finish - there wasn't enough memory.";
    }
    done->finish = [work, result](App& app, AppDataLoad& loaded) {
      app.data_importing = false;
      if (loaded.ok) {
        store_saver_adopt(app.saver, std::move(loaded.saver_snapshot), app.store);
        if (loaded.adopt_caches) loaded.adopt_caches(app.store);
      }
      // The state is looked up again instead of captured, because the screen may be gone by now;
      // the import then still counts and is saved, with no page to update.
      if (CardsScreen* screen = app_screen_of<CardsScreen>(app)) {
        CardsScreenState& st = screen->state;
        if (work->note_id.empty()) {
          st.import_text = std::move(work->text);
          st.import_bytes = std::move(work->bytes);
          // The run may have settled on another card type, so the page takes it back to match the
          // text it gets back.
          if (work->kind == kImportCsv) st.import_csv.note_type = work->csv.note_type;
        }
        // Read back from the work, not from the page, so the result's "Open the deck" follows the
        // deck the work holds after the run.
        st.import_deck_id = work->deck_id;
        st.import_result = result;
        st.import_result_shown = true;
      }
      // Saved only when the result carries no error, even if the run itself came to its end.
      if (result.error.empty()) app_save_data(app);
    };
    return done;
  };
  app_run_store_work(app, std::move(run));
}

// For paths that weren't typed into the page. False means the file isn't one to take at this
// point, and nothing was started.
bool cardimport_read_file(App& app, CardsScreenState& st, const std::string& path, bool from_outside) {
  return read_file(app, st, path, from_outside, false);
}

void cardimport_open_with_text(App& app, CardsScreenState& st, std::string_view deck_id, const std::string& text,
                               const std::string& name) {
  // If the page is already showing, its return page stays; taking st.page would make Back lead to
  // the import page itself.
  if (!page_showing(app, st)) st.import_return_page = st.page;
  st.import_deck_id = std::string(deck_id);
  st.import_kind = kImportAi;
  st.import_source = 1;
  st.import_text = text;
  st.import_name = name;
  st.import_path.clear();
  st.import_bytes.clear();
  st.import_error.clear();
  st.import_result_shown = false;
  // Gives up a file read still under way, which would otherwise replace this text when it
  // finished.
  st.import_read.reset();
  text_changed(st);
  show_page(app, st);
}

// Empties the page for a new import into the given deck; a negative kind keeps the one last used.
// It sets the page only and doesn't bring the Cards screen to the front, as show_page does.
void cards_open_import(CardsScreenState& st, std::string_view deck_id, int32_t return_page, int32_t kind) {
  st.import_deck_id = std::string(deck_id);
  st.import_return_page = return_page;
  if (kind >= 0) st.import_kind = kind;
  st.import_path.clear();
  st.import_text.clear();
  st.import_bytes.clear();
  st.import_name.clear();
  st.import_error.clear();
  st.import_result_shown = false;
  st.import_csv.roles.clear();
  st.import_read.reset();
  text_changed(st);
  st.page = kCardsImport;
}
