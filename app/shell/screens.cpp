/*
 * Builds the App's list of screens and fills its callback slots, through which one feature opens
 * or drives another's screen. Registration puts each screen and its class tag into two parallel
 * lists. The callbacks find their target screen by class when they are called, not when they are
 * installed, and several of them open that screen before they change its state. The functions at
 * the end route a file path to the documents screen or to the card import.
 */
#include "app/shell/screens.h"

#include <imgui.h>

#include <memory>

#include "ai/prompts.h"
#include "cards/screens/import_page.h"
#include "docs/extract.h"
#include "exchange/cards/import_dialog.h"
#include "quiz/screens/quiz_run.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// screens and screen_tags are parallel: entry i of one describes entry i of the other, so both
// must grow together and in the same order.
template <class T>
void add_screen(App& app, const char* id, const char* title, bool listed = true) {
  app.screens.push_back(std::make_unique<T>(id, title, listed));
  app.screen_tags.push_back(screen_tag<T>());
}

}  // namespace

// Call it once per App: it appends without clearing, so a second call would register each screen
// twice.
void app_register_screens(App& app) {
  add_screen<TodayScreen>(app, "dashboard", "Today");
  add_screen<CardsScreen>(app, "flashcards", "Cards");
  add_screen<QuizzesScreen>(app, "quizzes", "Quizzes");
  add_screen<PlannerScreen>(app, "planner", "Planner");
  add_screen<CalendarScreen>(app, "calendar", "Calendar");
  add_screen<FocusScreen>(app, "focus", "Focus");
  add_screen<StatsScreen>(app, "stats", "Stats");
  add_screen<NotesScreen>(app, "materials", "Notes");
  add_screen<DocumentsScreen>(app, "documents", "Books and PDFs");
  add_screen<ListenScreen>(app, "listen", "Listen");
  add_screen<AssistantScreen>(app, "assistant", "Ask the AI");
  // SettingsScreen is built without id, title or listed flag, so it can't go through add_screen;
  // both lists are extended by hand.
  app.screens.push_back(std::make_unique<SettingsScreen>());
  app.screen_tags.push_back(screen_tag<SettingsScreen>());
  // Not listed, but registered all the same, so that it can be found by class or id.
  add_screen<AiActivityScreen>(app, "ai_activity", "AI activity", false);
  app.assistant_handoff.explain_card_prompt = [](std::string_view front, std::string_view back) {
    return ai_prompt_explain_card(front, back);
  };
  app.handoffs.start_review = [](App& a, std::string_view deck_id) {
    app_open_screen(a, "flashcards");
    cards_start_review(a, app_find_screen<CardsScreen>(a).state, deck_id);
  };
  app.handoffs.open_quiz = [](App& a, std::string_view bank_id) {
    app_open_screen(a, "quizzes");
    quizui_open_quiz(a, app_find_screen<QuizzesScreen>(a).state, bank_id, {});
  };
  // Unlike open_quiz, this doesn't switch screens here; it hands the result of the start back to
  // the caller.
  app.handoffs.start_quiz = [](App& a, std::string_view bank_id, std::string_view mode) {
    return quizui_start_quick(a, app_find_screen<QuizzesScreen>(a).state, bank_id, mode);
  };
  app.assistant_handoff.ask_and_show = [](App& a, const std::string& question) {
    assistant_ask_and_show(app_find_screen<AssistantScreen>(a), a, question);
  };
  app.handoffs.assistant_with_note = [](App& a, const std::string& note_id) {
    assistant_set_material_and_show(app_find_screen<AssistantScreen>(a), a, note_id);
  };
  app.handoffs.focus_running = [](App& a) { return app_find_screen<FocusScreen>(a).state.running; };
  app.handoffs.focus_start = [](App& a) { focus_start(a); };
  app.handoffs.focus_start_for_block = [](App& a, const std::string& subject_id, const std::string& task_id,
                                          const std::string& block_id, int minutes) {
    focus_start_for_block(a, subject_id, task_id, block_id, minutes);
  };
  // The note is looked up in the Store at the time of the call, so the caller needs only its id
  // and gets the record as it is then.
  app.handoffs.open_note = [](App& a, std::string_view note_id) {
    app_open_screen(a, "materials");
    NotesState& notes = app_find_screen<NotesScreen>(a).state;
    notes_open_note(a, notes, store_get(a.store, "notes", note_id));
  };
  app.handoffs.questions_from_text = [](App& a, const std::string& text, const std::string& title) {
    quizui_make_questions_from(a, app_find_screen<QuizzesScreen>(a).state, "", text, title);
  };
  app.handoffs.cards_from_text = [](App& a, std::string_view deck_id, const std::string& text,
                                    const std::string& name) {
    app_open_screen(a, "flashcards");
    cardimport_open_with_text(a, app_find_screen<CardsScreen>(a).state, deck_id, text, name);
  };
  app.handoffs.listen_new_overview = [](App& a, const MaterialSource& source) {
    listen_open_new_overview(app_find_screen<ListenScreen>(a).state, a, source);
  };
  app.handoffs.show_deck = [](App& a, std::string_view deck_id) {
    app_open_screen(a, "flashcards");
    cards_show_deck(app_find_screen<CardsScreen>(a).state, deck_id);
  };
  app.handoffs.show_bank = [](App& a, std::string_view bank_id) {
    app_open_screen(a, "quizzes");
    quizui_open_bank(app_find_screen<QuizzesScreen>(a).state, bank_id);
  };
  // A restore that starts says nothing here; a refused one shows its message as an error toast.
  app.handoffs.restore_backup = [](App& a, const std::string& path) {
    const BackupRestoreResult started = settings_start_restore(a, path);
    if (!started.ok) app_show_toast(a.toasts, started.message, true, a.app_time);
  };
  // This hook and the next receive only a path, so they hold a reference to the App. The App must
  // stay at its address for as long as they can be called.
  app.import_dialog.open_document_hook = [&app](const std::string& path) {
    return app_open_document_hook(app, path);
  };
  app.import_dialog.open_card_file_hook = [&app](const std::string& path) {
    return app_open_card_file_hook(app, path);
  };
  app.import_dialog.open_in_dialog = [](App& a, const std::string& path) { cardimport_dialog_load_file(a, path); };
  // Splits the one result of doc_read_text into the two channels the dialog expects. error is
  // assigned on success too, so an older message doesn't survive.
  cardimport_dialog_state(app).read_document = [](std::string_view bytes, const std::string& path,
                                                  std::string& error) {
    ExtractedText read = doc_read_text(bytes, path, true);
    error = std::move(read.error);
    return std::move(read.text);
  };
}

Screen& app_show_documents_screen(App& app) {
  Screen& screen = app_find_screen<DocumentsScreen>(app);
  app_open_screen(app, screen.id());
  return screen;
}

bool app_open_document_hook(App& app, const std::string& path) {
  // Kind 0 is turned down before anything changes, so a caller that gets false is still on the
  // screen it came from.
  if (docs_screen_file_kind(path) == 0) return false;
  app_show_documents_screen(app);
  return docs_screen_open_file(app, app_find_screen<DocumentsScreen>(app).state, path, -1, "");
}

// Reads into the Cards screen's state without switching to that screen.
bool app_open_card_file_hook(App& app, const std::string& path) {
  return cardimport_read_file(app, app_find_screen<CardsScreen>(app).state, path, true);
}
