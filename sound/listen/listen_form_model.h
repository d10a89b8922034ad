// The new-overview form without drawing: the material kinds and the kind
// change, the page range's clamp, a document's chapters, the material card's
// process-wide library caches, and "Make it". Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "docs/document.h"
#include "docs/library.h"
#include "sound/listen/listen_state.h"

struct App;
struct Store;

inline constexpr int32_t kListenKinds = 4;
// The material key of a kind: "doc", "notes", "subject", "mistakes" (kinds
// outside 0..3 count as 0).
const char* listen_form_kind_key(int32_t kind);

// A tile click: a new kind empties the form material (its type the new key);
// the mistakes' ids stay only from mistakes to mistakes.
void listen_form_choose_kind(ListenState& ls, int32_t kind);

struct ListenChapter {
  std::string title;
  int32_t first = 0, last = 0;  // zero-based, both included
};
// The contents' entries of the smallest level, each up to the next one's
// first page less one (not before its own), the last to the last page.
std::vector<ListenChapter> listen_form_chapters(const Document& doc);

// One-based typed pages to the kept zero-based range: the first held to
// 1..count, the last to first..min(first + 59, count).
void listen_form_clamp_pages(int32_t first_typed, int32_t last_typed, int32_t page_count, int32_t& from,
                             int32_t& to);
// Another document: pages 0 to 0, no chapter, no chapter title.
void listen_form_choose_document(ListenState& ls, const std::string& id);
// A chapter: its pages and its title.
void listen_form_choose_chapter(ListenState& ls, int32_t index, const ListenChapter& chapter);
// A page typed: no chapter and no chapter title.
void listen_form_pages_edited(ListenState& ls);
// Ticks (adds) or unticks (removes every copy of) a note.
void listen_form_tick_note(ListenState& ls, const std::string& id, bool ticked);

// What the material card keeps for the whole process: the library's entries
// (re-read at most every 3 s of app time) and the chosen document's page
// count and chapters (read again only for another document, or when its
// entry in the library was opened again since).
struct ListenLibraryCache {
  std::vector<LibraryEntry> entries;  // most recently opened first
  double read_at = -100;              // app time of the snapshot
  std::string read_from;              // its data folder

  std::string doc_id;  // the document the rest is of
  int64_t doc_opened_at = 0;
  bool doc_prepared = false;
  bool doc_loaded = false;
  int32_t page_count = 1;
  std::vector<ListenChapter> chapters;

  // The two reads, replaceable so that tests can count them.
  std::function<std::vector<LibraryEntry>(const std::string& data_dir)> read_entries;
  std::function<bool(const std::string& data_dir, std::string_view id, Document& out)> load_document;
};
ListenLibraryCache& listen_form_library_cache();
// Empty again, with the library's own reads.
void listen_form_library_cache_reset();
// Re-reads the entries when more than 3 s passed since the snapshot (or the
// data folder is another).
void listen_form_refresh_entries(ListenLibraryCache& c, const std::string& data_dir, double app_time);
// Keeps the chosen document among the entries (the first one, pages 0 to 0,
// when it isn't) and prepares its page count and chapters; false when there
// are no entries.
bool listen_form_prepare_document(ListenLibraryCache& c, ListenState& ls, const std::string& data_dir);

// The overview's title for the working material of a kind.
std::string listen_form_title(Store& s, int32_t kind, const MaterialSource& working);
// "Make it": gathers the material, writes the "waiting" record, queues it and
// shows the progress page. False with the form error set (nothing written).
bool listen_form_make(ListenState& ls, App& app);
