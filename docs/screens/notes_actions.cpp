// What the Notes screen does with a note besides editing it: files read in
// as notes (on a worker), the hand-offs to other screens, card lines made
// into flashcards, the AI summary (on a thread of its own), copy and delete.
#include <imgui.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "ai/prompts.h"
#include "cards/decks.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "docs/screens/notes_screen.h"
#include "exchange/cards/text_cards.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kNotes = "notes";
constexpr const char* kImportPopup = "import_note";
constexpr const char* kMoreMenu = "note_more";
constexpr const char* kLinesPopup = "lines";
constexpr const char* kDeleteConfirm = "del_note";

void info(App& app, const std::string& text) { app_show_toast(app.toasts, text, false, app.app_time); }
void error(App& app, const std::string& text) { app_show_toast(app.toasts, text, true, app.app_time); }

// Asks without blocking, so it can be called every frame. valid() has to come first: waiting on a
// future without a shared state is undefined.
template <class T>
bool ready(const std::future<T>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// What the hand-offs are given: the title, a blank line and the body.
std::string handed_text(const NotesState& s) { return s.title + "\n\n" + s.body; }

// A note stored from a file or a reply; gives its id.
std::string put_note(App& app, const std::string& title, const std::string& body, const std::string& subject_id) {
  // The fields carry no id, so the store makes a new record, and the id is read from the record it
  // hands back.
  json fields = {{"title", title}, {"body", body}, {"subject_id", subject_id}};
  return json_get_string(store_put(app.store, kNotes, fields), "id");
}

// Called right after the Import button, under which it opens.
void import_popup(App& app, NotesState& s) {
  // Placed by the rectangle of the last item, so nothing may be drawn between the Import button
  // and this call. The position is set only on appearing.
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y), ImGuiCond_Appearing);
  if (!ImGui::BeginPopup(kImportPopup)) return;
  // notes_poll_import sets this once a note has been made, which may be many frames after the
  // click. It is used up here so that the popup closes once.
  if (s.import_made) {
    s.import_made = false;
    ImGui::CloseCurrentPopup();
  }
  ui_text("A text, Markdown, PDF, Word or PowerPoint file");
  ui_muted_textf("%s", "Tip: you can also drop it on the window.");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(ui_em(24));
  bool go = ui_input_string("##p", "Full path to the file", s.import_path, ImGuiInputTextFlags_EnterReturnsTrue);
  if (go) ImGui::SetKeyboardFocusHere(-1);  // Enter leaves the field ready for another path
  ImGui::SameLine();
  const bool reading = s.import_job != nullptr;
  // Only the button is disabled. Enter still reaches notes_import_file, which refuses a second
  // file with a notice.
  ImGui::BeginDisabled(reading);
  go = ui_primary_button("Import") || go;
  ImGui::EndDisabled();
  if (reading) ui_muted_textf("%s", "Reading the file...");
  if (go && !text_trim_view(s.import_path).empty()) {
    notes_import_file(app, s, notes_typed_path(s.import_path));
    s.import_path.clear();
  }
  ImGui::EndPopup();
}

void more_menu(App& app, NotesState& s) {
  if (!ImGui::BeginPopup(kMoreMenu)) return;
  char label[128];
  const int lines = notes_card_line_count(s);
  char lines_text[96];
  std::snprintf(lines_text, sizeof lines_text, "Flashcards from its card lines (%d)", lines);
  // Only asks for the lines popup. The menu is still open at this point, and lines_popup waits
  // until it has closed.
  if (ImGui::MenuItem(icon_text(label, Icon::cards, lines_text), nullptr, false, lines > 0)) s.open_lines = true;
  // The item is disabled when there are no card lines, and ImGui reports no hover on disabled
  // items without this flag. The hint is wanted in just that case.
  if (lines == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", "Lines like  term :: definition,  Q: ... / A: ...  or {{c1::gaps}} - no AI needed.");
  if (s.summary_job) {
    ImGui::MenuItem("Summarising...", nullptr, false, false);
  } else if (ImGui::MenuItem(icon_text(label, Icon::documents, "Summarise it (as a new note)"))) {
    notes_start_summary(app, s);
  }
  if (ImGui::MenuItem(icon_text(label, Icon::copy, "Copy the text"))) ImGui::SetClipboardText(s.body.c_str());
  ImGui::Separator();
  if (ImGui::MenuItem(icon_text(label, Icon::delete_item, "Delete"))) ui_confirm_request(kDeleteConfirm);
  ImGui::EndPopup();
}

void lines_popup(App& app, NotesState& s) {
  // OpenPopup is held back until the menu is gone, so the new popup is opened at the same level as
  // its BeginPopup below rather than inside the menu.
  if (s.open_lines && !ImGui::IsPopupOpen(kMoreMenu)) {
    s.open_lines = false;
    ImGui::OpenPopup(kLinesPopup);
  }
  if (!ImGui::BeginPopup(kLinesPopup)) return;
  ui_text("Add the cards written in this note to");
  ui_record_picker(app.store, "Deck", "decks", &s.deck_id, "A new deck", ui_em(14));
  if (ui_primary_button("Add them")) {
    notes_add_card_lines(app, s);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Starts reading one file on a worker and returns at once; false means another is still being
// read. No note exists yet on return: notes_poll_import makes it on the main thread when the
// result is ready.
bool notes_import_file(App& app, NotesState& s, const std::string& path) {
  if (s.import_job) {
    info(app, "Another file is still being read - try again when its note is made.");
    return false;
  }
  auto job = std::make_shared<NotesImportJob>();
  job->path = path;
  std::promise<NoteFileText> promise;
  job->result = promise.get_future();
  try {
    // Abandoned at quit: it touches neither the Store nor the screen.
    std::thread([promise = std::move(promise), path]() mutable {
      promise.set_value(notes_read_file(path));
    }).detach();
  } catch (const std::system_error&) {
    // The first promise was moved into the lambda before the thread failed to start, so a new
    // promise and future are needed. The file is read here instead, and the next poll finds the
    // result ready as usual.
    std::promise<NoteFileText> here;
    job->result = here.get_future();
    here.set_value(notes_read_file(path));
  }
  s.import_job = std::move(job);
  return true;
}

void notes_poll_import(App& app, NotesState& s) {
  if (!s.import_job || !ready(s.import_job->result)) return;
  // Taken out of the state before anything else, so that every return below, failed reads
  // included, leaves the screen free for the next import.
  const std::shared_ptr<NotesImportJob> job = std::move(s.import_job);
  s.import_job.reset();
  const NoteFileText read = job->result.get();
  // Two different failures: `read` false means the file couldn't be read and the path is named,
  // while `ok` false comes with a message of its own.
  if (!read.read) {
    error(app, "Couldn't read " + job->path);
    return;
  }
  if (!read.ok) {
    error(app, read.error);
    return;
  }
  const std::string id = put_note(app, file_stem(job->path), read.text, std::string());
  // Opening the new note first saves the one open now, so an import that ends while the user is
  // typing loses no text.
  notes_open_note(app, s, store_get(app.store, kNotes, id));
  info(app, "Imported as a note.");
  s.import_made = true;
}

bool notes_drop_handler(App& app, NotesState& s, const std::string& path) {
  if (!notes_drop_takes(path)) return false;
  notes_import_file(app, s, path);  // a second import meanwhile gets its notice
  return true;
}

void notes_import_button(App& app, NotesState& s) {
  char label[64];
  if (ui_button(icon_text(label, Icon::import_file, "Import"))) {
    std::string path;
    // Three ways to get a path, tried in order: the platform's own picker, then the desktop
    // dialog, then a popup for typing one. An empty path after the dialog means nothing was
    // chosen, and no popup follows.
    if (app.platform.pick_document) {
      app.platform.pick_document();
    } else if (app_choose_document(app, path)) {
      if (!path.empty()) notes_import_file(app, s, path);
    } else {
      s.import_made = false;
      ImGui::OpenPopup(kImportPopup);
    }
  }
  import_popup(app, s);
}

void notes_note_actions(App& app, NotesState& s) {
  const bool narrow = ui_is_narrow();
  char label[96];
  if (ui_secondary_button(icon_text(label, Icon::cards, narrow ? "Cards" : "Flashcards"))) {
    // Each hand-off saves first, so the stored note matches the text passed on. For the assistant
    // this is essential, as it is given only the note's id.
    notes_save(app, s);
    if (app.handoffs.cards_from_text)
      app.handoffs.cards_from_text(app, "", handed_text(s), s.title);
    else
      info(app, "This part of Vardel Dedur is not available yet.");
  }
  ImGui::SameLine();
  if (ui_secondary_button(icon_text(label, Icon::quizzes, narrow ? "Quiz" : "Quiz questions"))) {
    notes_save(app, s);
    if (app.handoffs.questions_from_text)
      app.handoffs.questions_from_text(app, handed_text(s), s.title);
    else
      info(app, "This part of Vardel Dedur is not available yet.");
  }
  ImGui::SameLine();
  if (ui_secondary_button(icon_text(label, Icon::assistant, narrow ? "Ask" : "Ask the AI"))) {
    notes_save(app, s);
    if (app.handoffs.assistant_with_note) app.handoffs.assistant_with_note(app, s.id);
  }
  ImGui::SameLine();
  char more[16];
  std::snprintf(more, sizeof more, "%s##more", icon(Icon::more));
  if (ui_tool_button(more, "More")) ImGui::OpenPopup(kMoreMenu);
  // The menu, the lines popup and the delete question are run every frame, not just after a click,
  // and in this order: the menu sets the requests that the other two then pick up.
  more_menu(app, s);
  lines_popup(app, s);
  if (ui_confirm_popup(kDeleteConfirm, "Delete this note? (also on your other devices)", "Delete"))
    notes_delete_open_note(app, s);
}

int notes_card_line_count(NotesState& s) {
  // Parsing the whole body each frame would be wasteful while the menu is open, so the count is
  // kept with the text it was made from. A count below zero means none has been made yet.
  if (s.lines_count < 0 || s.lines_body != s.body) {
    s.lines_body = s.body;
    s.lines_count = static_cast<int>(cardimport_from_text(s.body, TextCardOptions{}).size());
  }
  return s.lines_count;
}

void notes_add_card_lines(App& app, NotesState& s) {
  // The import reads the note from the store by its id, so unsaved lines would be missed. The save
  // can also change s.id, which is why the id is used only afterwards.
  notes_save(app, s);
  std::string deck = s.deck_id;
  // With no deck picked, or one deleted since, the cards go to a deck named after the note, found
  // or created. A blank title gives "From my notes".
  if (deck.empty() || !store_get(app.store, "decks", deck)) {
    const std::string title = text_trim(s.title);
    deck = deck_find_or_create(app.store, title.empty() ? std::string("From my notes") : title);
  }
  const DeckImportResult result = cardimport_from_note(app.store, s.id, deck, app.today);
  if (!result.error.empty())
    error(app, result.error);
  else
    info(app, cardimport_summary(result));
}

void notes_delete_open_note(App& app, NotesState& s) {
  store_remove(app.store, kNotes, s.id);
  // Must be cleared before notes_open_note, which saves a dirty note first. That save would find
  // the record gone and store the text again as a new note.
  s.dirty = false;
  notes_open_note(app, s, nullptr);
}

// Sends the saved note's text to the AI on a thread of its own; notes_poll_summary picks up the
// reply. The menu offers this only while no summary is under way, since a new start replaces the
// job held in the state.
bool notes_start_summary(App& app, NotesState& s) {
  notes_save(app, s);
  const std::string piece = notes_summary_piece(s.title, s.body);
  if (notes_summary_too_short(piece)) {
    error(app, "Write a bit more first - there's nothing to summarise.");
    return false;
  }
  AiConfig config = ai_config_from_settings(app.settings);
  config.title = "Summarising";
  std::string prompt = ai_prompt_revision_notes(piece, s.summary_words);
  // Kept with the job because the user may have opened another note by the time the reply arrives.
  s.summary_title = s.title;
  s.summary_subject_id = s.subject_id;
  std::promise<AiReply> promise;
  auto job = std::make_shared<AiReplyFuture>(promise.get_future());
  try {
    // Detached and abandoned at quit (the AI jobs are stopped then); it owns
    // copies of all it uses.
    std::thread([config = std::move(config), prompt = std::move(prompt), promise = std::move(promise)]() mutable {
      promise.set_value(notes_summary_request(config, prompt));
    }).detach();
  } catch (const std::system_error&) {
    // summary_job hasn't been set yet, so after this failure the menu offers the summary again.
    error(app, "AI request failed: no thread could be started.");
    return false;
  }
  s.summary_job = std::move(job);
  info(app, "Summarising... it appears as a new note.");
  return true;
}

// Runs on the summary's thread, so it works from its arguments alone and must not touch the App or
// the NotesState.
AiReply notes_summary_request(const AiConfig& config, const std::string& prompt) {
  return ai_job_start(config, "You write clear, accurate revision notes.", {AiMessage{"user", prompt, {}}}, 4000);
}

void notes_poll_summary(App& app, NotesState& s) {
  if (!s.summary_job || !ready(*s.summary_job)) return;
  const std::shared_ptr<AiReplyFuture> job = std::move(s.summary_job);
  s.summary_job.reset();
  const AiReply reply = job->get();
  if (!reply.ok) {
    error(app, "AI request failed: " + reply.error);
    return;
  }
  const std::string id = put_note(app, "Summary: " + s.summary_title, text_trim(reply.text), s.summary_subject_id);
  info(app, "Saved the summary as a new note.");
  // The tick can find the reply while another screen is showing. The note is then stored but not
  // opened, so the open note changes only when the user is here to see it.
  if (app_current_screen_is(app, "materials")) notes_open_note(app, s, store_get(app.store, kNotes, id));
}
