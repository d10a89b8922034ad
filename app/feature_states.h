// State records of background features that the App owns and the frame loop
// polls. Each grows with its feature; here they hold what the shell reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct App;

struct SyncStatus {
  std::string status = "Not synced yet";
  bool running = false;           // a sync or account request is under way
  bool last_failed = false;       // the last sync run failed
  int64_t last_success_ms = 0;    // time of the last successful run, 0 for none
  double next_auto_sync = 2.0;    // frame time of the next automatic sync
  double next_server_check = 30.0;
};

struct GoogleSignInState {};
struct AssistantState {};
struct AiGeneratorState {};
struct BookCardsState {};
struct ImportDialogState {
  using DropHandler = std::function<bool(App&, const std::string&)>;
  DropHandler frame_drop_handler;   // installed by the screen being drawn, emptied every frame
  DropHandler screen_drop_handler;  // likewise
  DropHandler one_shot_drop_handler;
  std::function<bool(const std::string&)> open_document_hook;
  std::function<bool(const std::string&)> open_card_file_hook;
};
struct WelcomeState {
  bool asked = false;
};
struct SetupWizardState {
  bool reopen = false;
  int step = 0;
};

// Moves the next automatic sync to now + delay when that is earlier.
void sync_schedule_soon(SyncStatus& sync, double now, double delay);

// Offers dropped files to the import dialog. Importing arrives with the card
// import feature; until then dropped files are not taken.
void cardimport_handle_drop(ImportDialogState& state, App& app, const std::vector<std::string>& paths);
