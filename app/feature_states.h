// State records of background features that the App owns and the frame loop
// polls. Each grows with its feature; here they hold what the shell reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct App;
struct SyncState;  // the sync and account actions' state (net/sync.h)
struct MaterialSource;  // a hand-over of study material (docs/material_source.h)
struct PluginRegistry;  // the Cards screen's plug-in listeners (cards/plugins.h)

struct GoogleSignInState;  // the Google sign-in flow (net/google.h)
struct AccountStatus;      // the account's status and learner profile (net/account_status.h)
struct WelcomeState;       // the welcome screen (net/welcome.h)
struct SetupWizardState;   // the first-run setup wizard (net/setup.h)
struct AssistantState;  // the assistant's chat (ai/assistant/engine.h)
struct AigenState;      // the AI item generator (ai/material/generator.h)
struct BookCardsRun;    // cards from a whole book (ai/material/book_cards.h)
struct AssistantHandoff {
  // A question handed over while the assistant can't take it, for it to ask
  // when its screen opens.
  std::string pending_question;
  // Asks the assistant and shows its screen when it takes the question;
  // installed by the screen registry.
  std::function<void(App&, const std::string& question)> ask_and_show;
  // Builds the question that asks for a flashcard's explanation from its
  // two sides; installed by the shell (the prompt texts live with the AI).
  std::function<std::string(std::string_view front, std::string_view back)> explain_card_prompt;
};
// Pages of other features a screen hands over to, installed by the screen
// registry; empty while that feature's screen isn't built.
struct ScreenHandoffs {
  // Shows the Cards screen on a review of the deck ("" for every card due).
  std::function<void(App&, std::string_view deck_id)> start_review;
  // Shows the Quizzes screen on a quiz of the whole bank.
  std::function<void(App&, std::string_view bank_id)> open_quiz;
  // Starts a quick quiz of the bank ("" every bank) in a mode ("practice",
  // "mistakes", "review") on the Quizzes screen; false when it has no
  // questions for that.
  std::function<bool(App&, std::string_view bank_id, std::string_view mode)> start_quiz;
  // The focus timer: whether it runs, start or resume it, and start a planned
  // block of `minutes` for a course, task and study block (ids may be empty).
  // None of them switches screens.
  std::function<bool(App&)> focus_running;
  std::function<void(App&)> focus_start;
  std::function<void(App&, const std::string& subject_id, const std::string& task_id, const std::string& block_id,
                     int minutes)>
      focus_start_for_block;
  // Shows the Notes screen on the note.
  std::function<void(App&, std::string_view note_id)> open_note;
  // The card import page (into a deck, "" for none) and the question maker
  // on a text, and the assistant with a note attached; each shows its screen.
  std::function<void(App&, std::string_view deck_id, const std::string& text, const std::string& name)>
      cards_from_text;
  std::function<void(App&, const std::string& text, const std::string& title)> questions_from_text;
  std::function<void(App&, const std::string& note_id)> assistant_with_note;
  // The Cards screen on a deck's page, the Quizzes screen on a bank's page.
  std::function<void(App&, std::string_view deck_id)> show_deck;
  std::function<void(App&, std::string_view bank_id)> show_bank;
  // The Listen screen's new-overview form preset from the material.
  std::function<void(App&, const MaterialSource&)> listen_new_overview;
  // Merges a backup file into the Store on the Store worker, through the
  // restore of the Settings screen (its refusals and its notice).
  std::function<void(App&, const std::string& path)> restore_backup;
};
struct ImportDialog;  // the import dialog (exchange/cards/import_dialog.h)
struct ImportDialogState {
  using DropHandler = std::function<bool(App&, const std::string&)>;
  DropHandler frame_drop_handler;   // installed by the screen being drawn, emptied every frame
  DropHandler frame_folder_handler; // adds a folder's documents; likewise
  DropHandler screen_drop_handler;  // likewise
  DropHandler one_shot_drop_handler;
  std::function<bool(const std::string&)> open_document_hook;
  std::function<bool(const std::string&)> open_card_file_hook;
  std::shared_ptr<ImportDialog> dialog;  // made on first use
  // Opens a file in the import dialog without offering it to the hooks
  // (a backup that reached the card import page); installed by the registry.
  std::function<void(App&, const std::string& path)> open_in_dialog;
};
