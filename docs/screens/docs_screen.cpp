// The "documents" screen: its draw slot, the open-file and add-folder
// handlers it lends to the App each frame, its Library and what it stores
// when the program quits.
#include "docs/screens/docs_screen.h"

#include <imgui.h>

#include "docs/screens/marks_hooks.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"
#include "ui/theme.h"
#include "ui/widgets.h"

// Works on one DocsScreenState: each frame docs_screen_draw lends the handlers, polls the
// background jobs, then draws the reader or the home from what the polls left. The library is
// reached through docs_screen_shared_library, and the accessors around it differ in how they take
// its lock. Leaving the screen and closing a document both store the page through
// docs_screen_on_quit.
DocsScreen::DocsScreen(const char*, const char*, bool) { docs_state_init(state); }

DocsScreen::~DocsScreen() { docs_state_destroy(state); }

void DocsScreen::draw(App& app) { docs_screen_draw(app, state); }

void DocsScreen::on_leave(App& app) {
  // docs_poll_opening compares this count with the one noted when the read began; once they
  // differ, it closes and drops the result instead of bringing the screen back.
  ++state.view_generation;
  docs_screen_on_quit(app, state);
}

std::shared_ptr<DocsLibrary> docs_screen_shared_library(App& app, DocsScreenState& s) {
  if (!s.library) {
    // Shared ownership lets a worker keep the library beyond this state's life.
    auto library = std::make_shared<DocsLibrary>();
    library_open(library->lib, app.data_dir);
    s.library = std::move(library);
  }
  return s.library;
}

Library docs_screen_cache_folder(App& app, DocsScreenState& s) {
  Library folder;
  // The temporary lock ends with this statement, so the caller gets a copied folder and holds no
  // lock.
  folder.folder = docs_screen_library_read(app, s)->folder;
  return folder;
}

bool docs_screen_check_cached(App& app, DocsScreenState& s, const std::string& path, Document& out,
                              LibraryEntry& entry, std::string& absolute_path, uint64_t& size, int64_t& modified_ns,
                              std::string& message) {
  DocsLibrary& library = *docs_screen_shared_library(app, s);
  return library_check_cached_shared(library.lib, library.lock, path, out, entry, absolute_path, size, modified_ns,
                                     message);
}

LockedLibrary docs_screen_library(App& app, DocsScreenState& s) {
  return LockedLibrary(*docs_screen_shared_library(app, s), true);
}

LockedLibrary docs_screen_library_read(App& app, DocsScreenState& s) {
  return LockedLibrary(*docs_screen_shared_library(app, s), false);
}

LockedLibrary docs_screen_library_try_read(App& app, DocsScreenState& s) {
  return LockedLibrary(*docs_screen_shared_library(app, s), std::try_to_lock);
}

bool docs_drop_open_handler(App& app, DocsScreenState& s, const std::string& path) {
  // Returning false leaves the file to the import rules, as for "notes.csv". Page -1 below means
  // the entry's last page read.
  if (docs_screen_file_kind(path) == 0) return false;
  return docs_screen_open_file(app, s, path, -1, std::string());
}

bool docs_drop_folder_handler(App& app, DocsScreenState& s, const std::string& path) {
  docs_add_folder(s, app, path);
  return true;
}

void docs_screen_draw(App& app, DocsScreenState& s) {
  // The App empties its handler slots every frame; the first is offered a
  // dropped file before the import rules.
  app.import_dialog.frame_drop_handler = [&s](App& a, const std::string& path) {
    return docs_drop_open_handler(a, s, path);
  };
  app.import_dialog.frame_folder_handler = [&s](App& a, const std::string& path) {
    return docs_drop_folder_handler(a, s, path);
  };
  together_poll(s, app);
  pdftools_poll_jobs(app, s);
  // Runs before the drawing below, so a document that has just arrived shows in this same frame.
  docs_poll_opening(app, s);
  docs_poll_add_folder(app, s);
  if (s.opening_job.valid() && s.opening_generation == s.view_generation)
    ui_text_wrapped_colored(ui_muted_color(), ("Opening " + s.opening_name +
                                               " (can take a moment for a big file)...").c_str());
  if (s.doc_open) {
    reader_draw(app, s);
  } else {
    docs_library_home(app, s);
  }
  reader_password_prompt(app, s);
}

void docs_screen_on_quit(App& app, DocsScreenState& s) {
  // With saved_page 4 and page 9, 9 is stored; a second call then finds them equal and takes no
  // lock.
  if (!s.doc_open || s.entry.id.empty() || s.page == s.saved_page) return;
  library_set_last_page(*docs_screen_library(app, s), s.entry.id, s.page);
  s.saved_page = s.page;
}
