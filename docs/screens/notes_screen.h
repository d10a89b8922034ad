// The "materials" screen (Notes): the list of notes, the open note's editor
// and read view, autosave merged with changes from other devices, and the
// note's actions: import, the hand-offs to cards, questions and the
// assistant, card lines, an AI summary, copy and delete. Main thread only;
// the file import and the summary run on threads of their own that touch
// neither the Store nor the screen.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "ai/client.h"
#include "app/app.h"
#include "app/screen.h"
#include "docs/notes.h"
#include "docs/notes_view.h"

using AiReplyFuture = std::future<AiReply>;

// A file being read as a note on its worker.
struct NotesImportJob {
  std::string path;
  std::future<NoteFileText> result;
};

struct NotesState {
  std::string id;  // the open note; empty when none
  std::string title;
  std::string body;
  std::string subject_id;
  std::string search;
  NoteFields base;               // the fields as loaded or last saved
  int64_t loaded_updated_at = 0;
  bool dirty = false;
  double last_edit = 0;
  std::string course_filter = kNotesEveryCourse;
  int sort = kNotesRecent;
  bool reading = false;
  std::string import_path;
  std::string deck_id;
  std::shared_ptr<AiReplyFuture> summary_job;
  std::string summary_title;
  std::string summary_subject_id;  // the summarised note's course, taken when the summary starts
  int summary_words = 400;

  NotesRows rows;
  std::shared_ptr<NotesImportJob> import_job;  // null when no file is being read
  bool import_made = false;   // the note of the popup's import was made: the popup closes
  bool open_lines = false;    // the "lines" popup opens once the menu has closed
  // The card lines of the body, counted again only when the body changed.
  std::string lines_body;
  int lines_count = -1;
};

class NotesScreen : public Screen {
 public:
  NotesScreen(const char*, const char*, bool) {}
  const char* id() const override { return "materials"; }
  const char* title() const override { return "Notes"; }
  void draw(App& app) override;
  void tick(App& app) override;
  bool busy(App& app) override;
  // Also at shutdown: the note being edited is saved.
  void on_leave(App& app) override;
  NotesState state;
};

// Saves the note being edited first; then opens the record (null: none).
void notes_open_note(App& app, NotesState& s, const json* record);
// Saves the open note when it holds unsaved edits, with the merge's notices.
void notes_save(App& app, NotesState& s);
// Takes over a change of the open note made elsewhere while there are no edits.
void notes_reload_if_changed(App& app, NotesState& s);
void notes_screen_draw(App& app, NotesState& s);
// Every frame: the autosave, a reload, the finished import and summary.
void notes_screen_tick(App& app, NotesState& s);
// Marks the editor changed now.
void notes_mark_edited(App& app, NotesState& s);
void notes_list_pane(App& app, NotesState& s);
void notes_note_pane(App& app, NotesState& s);
void notes_viewer(const std::string& body);
// Stores a new empty note (with the filter's course, when the filter names
// one and the open note has a course) and opens it in the editor.
void notes_new_note(App& app, NotesState& s);

// ---- actions (notes_actions.cpp)
// Starts reading the file on a worker; false when it can't start (another
// import runs). The note is made and opened by the tick once it is read.
bool notes_import_file(App& app, NotesState& s, const std::string& path);
// Takes a finished import: the note, or the error notice.
void notes_poll_import(App& app, NotesState& s);
bool notes_drop_handler(App& app, NotesState& s, const std::string& path);
// The Import button and its popup.
void notes_import_button(App& app, NotesState& s);
void notes_note_actions(App& app, NotesState& s);
// Starts the summary of the open note; false when there's too little text.
bool notes_start_summary(App& app, NotesState& s);
AiReply notes_summary_request(const AiConfig& config, const std::string& prompt);
void notes_poll_summary(App& app, NotesState& s);
// The card lines of the editor's body (counted again when it changed).
int notes_card_line_count(NotesState& s);
// "Add them" of the lines popup.
void notes_add_card_lines(App& app, NotesState& s);
void notes_delete_open_note(App& app, NotesState& s);
