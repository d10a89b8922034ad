// The "documents" screen (Books and PDFs): the library home while no
// document is open, the reader while one is; opening and closing documents.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/screen.h"
#include "docs/screens/docs_state.h"

class DocsScreen : public Screen {
 public:
  DocsScreen(const char* id, const char* title, bool listed);
  ~DocsScreen() override;
  const char* id() const override { return "documents"; }
  const char* title() const override { return "Books and PDFs"; }
  void draw(App& app) override;
  // Leaving the screen (and quitting) drops a read still running and stores
  // the page being read.
  void on_leave(App& app) override;
  DocsScreenState state;
};

// The screen's Library under its lock, opened on first use. The first is for
// uses that may change it (the home's copy is refreshed after), the second
// for reading only; the third is what a worker keeps.
LockedLibrary docs_screen_library(App& app, DocsScreenState& s);
LockedLibrary docs_screen_library_read(App& app, DocsScreenState& s);
// For reading when the lock is free at once (owns()), so that a frame never
// waits for a worker's storing; the home's copy is then made a frame later.
LockedLibrary docs_screen_library_try_read(App& app, DocsScreenState& s);
std::shared_ptr<DocsLibrary> docs_screen_shared_library(App& app, DocsScreenState& s);
// The library's folder alone: cached texts and kept versions are read from
// it without the lock.
Library docs_screen_cache_folder(App& app, DocsScreenState& s);
// library_check_cached with the lock held only for the look-up.
bool docs_screen_check_cached(App& app, DocsScreenState& s, const std::string& path, Document& out,
                              LibraryEntry& entry, std::string& absolute_path, uint64_t& size, int64_t& modified_ns,
                              std::string& message);
void docs_screen_draw(App& app, DocsScreenState& s);
void docs_screen_on_quit(App& app, DocsScreenState& s);
bool docs_drop_open_handler(App& app, DocsScreenState& s, const std::string& path);
// Adds every document under the folder (docs_add_folder); always true.
bool docs_drop_folder_handler(App& app, DocsScreenState& s, const std::string& path);

// ---- opening (docs_open.cpp)
// The document kind of a file the screen opens when dropped; 0 for ".md",
// ".json", ".csv", ".tsv", ".txt" and kinds no reader knows.
int docs_screen_file_kind(const std::string& path);
bool docs_screen_open_file(App& app, DocsScreenState& s, const std::string& path, int32_t page,
                           const std::string& find);
bool docs_open_entry(App& app, DocsScreenState& s, const LibraryEntry& entry, int32_t page,
                     const std::string& find);
void docs_apply_opened(App& app, DocsScreenState& s, DocsOpened&& opened, const LibraryEntry& entry, int32_t page,
                       const std::string& find);
void docs_close_document(App& app, DocsScreenState& s);
void docs_poll_opening(App& app, DocsScreenState& s);
// Reads the file at the absolute path on a worker (and, for `pdf`, opens it
// in the engine); an invalid future when no thread could be started.
std::shared_future<DocsOpened> docs_read_in_background(const std::string& absolute_path, uint64_t size, bool pdf);

// ---- library home and password prompt (docs_home.cpp)
void docs_library_home(App& app, DocsScreenState& s);
void docs_open_dialog(App& app, DocsScreenState& s);
// Starts adding every document under the folder on a worker; the home shows
// its progress and then the counts.
void docs_add_folder(DocsScreenState& s, App& app, const std::string& folder);
// Takes a finished folder add: its notice, and the index marked stale.
void docs_poll_add_folder(App& app, DocsScreenState& s);
void docs_entry_menu(const LibraryEntry& entry, DocsScreenState& s, App& app, std::string& remove_id);

// ---- search every document (docs_search_all.cpp)
void docs_search_all(App& app, DocsScreenState& s);
// True while the search's results stand in for the rest of the home: those
// of the text in the field, or earlier ones while a newer search runs.
bool docs_search_all_shows_results(const DocsScreenState& s);
void reader_password_prompt(App& app, DocsScreenState& s);
