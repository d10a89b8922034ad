/*
 * Holds the logic behind a form that turns chosen material into an "audio" record and a queued
 * job. The setters keep the ListenState consistent, chiefly by dropping a title when the pages it
 * described change. A shared ListenLibraryCache saves reading the library from disk on each call:
 * listen_form_refresh_entries fills the list, and listen_form_prepare_document then needs that
 * list to settle the chosen document and its chapters. listen_form_make comes last and stores
 * nothing until the material has been gathered. Pages count from 0 in the state and from 1 as
 * typed.
 */
#include "sound/listen/listen_form_model.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/app.h"
#include "core/files.h"
#include "core/records.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "sound/listen/overview_material.h"
#include "ui/translate.h"

namespace {

constexpr double kEntriesSeconds = 3.0;
constexpr int32_t kMostPages = 60;

std::vector<LibraryEntry> read_entries_from_disk(const std::string& data_dir) {
  Library lib;
  library_open(lib, data_dir);
  return library_sorted_entries(lib);
}

bool load_document_from_disk(const std::string& data_dir, std::string_view id, Document& out) {
  Library lib;
  // The folder alone is set here; the list of entries isn't read for this.
  lib.folder = data_dir.empty() ? std::string() : file_join(data_dir, "reader");
  return library_load_document(lib, id, out);
}

// Marks the document as prepared even when loading fails, so a broken one isn't loaded again on
// each call. It then counts as one page without chapters. The text itself is dropped on return.
void prepare(ListenLibraryCache& c, const std::string& data_dir, const LibraryEntry& entry) {
  c.doc_id = entry.id;
  c.doc_opened_at = entry.opened_at;
  c.doc_prepared = true;
  Document doc;
  c.doc_loaded = c.load_document && c.load_document(data_dir, entry.id, doc) && !doc.pages.empty();
  c.page_count = c.doc_loaded ? static_cast<int32_t>(std::min<size_t>(doc.pages.size(), INT32_MAX)) : 1;
  c.chapters = c.doc_loaded ? listen_form_chapters(doc) : std::vector<ListenChapter>{};
}

}  // namespace

const char* listen_form_kind_key(int32_t kind) {
  switch (kind) {
    case 1: return "notes";
    case 2: return "subject";
    case 3: return "mistakes";
    default: return "doc";
  }
}

void listen_form_choose_kind(ListenState& ls, int32_t kind) {
  if (kind == ls.material_kind) return;
  MaterialSource fresh;
  fresh.type = listen_form_kind_key(kind);
  // Ids already placed in mistakes material survive the switch to that kind; every other switch
  // starts from empty material.
  if (kind == 3 && ls.form_material.type == "mistakes") fresh.ids = std::move(ls.form_material.ids);
  ls.form_material = std::move(fresh);
  ls.material_kind = kind;
}

std::vector<ListenChapter> listen_form_chapters(const Document& doc) {
  std::vector<ListenChapter> out;
  if (doc.toc.empty()) return out;
  // Chapters are the entries at the smallest level present, so a contents list that starts at
  // level 2 still gives chapters.
  int level = std::numeric_limits<int>::max();
  for (const TocEntry& e : doc.toc) level = std::min(level, e.level);
  for (const TocEntry& e : doc.toc)
    if (e.level == level) out.push_back({e.title, e.page, e.page});
  const int32_t last_page = std::max<int32_t>(static_cast<int32_t>(doc.pages.size()), 1) - 1;
  // Each chapter ends on the page before the next one starts. Starts at 0, 12 and 20 in 30 pages
  // give 0-11, 12-19 and 20-29. The max covers two chapters on one page, where the end would
  // otherwise fall before the start.
  for (size_t i = 0; i < out.size(); ++i)
    out[i].last = i + 1 < out.size() ? std::max(out[i].first, out[i + 1].first - 1) : last_page;
  return out;
}

void listen_form_clamp_pages(int32_t first_typed, int32_t last_typed, int32_t page_count, int32_t& from,
                             int32_t& to) {
  // At least 1, so that the clamps below never get an upper bound under the lower one.
  const int32_t count = std::max(page_count, 1);
  const int32_t first = std::clamp(first_typed, 1, count);
  // The range is at least one page and at most kMostPages. Typing 5 and 100 in a book of 200 gives
  // 5 to 64, stored as 4 and 63.
  const int32_t last = std::clamp(last_typed, first, std::min(first + (kMostPages - 1), count));
  from = first - 1;
  to = last - 1;
}

void listen_form_choose_document(ListenState& ls, const std::string& id) {
  ls.chosen_document = id;
  ls.page_from = ls.page_to = 0;
  ls.chosen_chapter = -1;
  // A chapter's title belongs to the document it was chosen in.
  ls.form_material.title.clear();
}

void listen_form_choose_chapter(ListenState& ls, int32_t index, const ListenChapter& chapter) {
  ls.chosen_chapter = index;
  ls.page_from = chapter.first;
  ls.page_to = chapter.last;
  ls.form_material.title = chapter.title;
}

// Pages set by hand no longer match a chapter, so both its mark and its title go.
void listen_form_pages_edited(ListenState& ls) {
  ls.chosen_chapter = -1;
  ls.form_material.title.clear();
}

void listen_form_tick_note(ListenState& ls, const std::string& id, bool ticked) {
  if (ticked) {
    // Ticking order is kept, and the first note later names the overview in listen_form_title.
    ls.chosen_notes.push_back(id);
  } else {
    std::erase(ls.chosen_notes, id);
  }
}

ListenLibraryCache& listen_form_library_cache() {
  static ListenLibraryCache cache = [] {
    ListenLibraryCache c;
    c.read_entries = read_entries_from_disk;
    c.load_document = load_document_from_disk;
    return c;
  }();
  return cache;
}

void listen_form_library_cache_reset() {
  ListenLibraryCache& c = listen_form_library_cache();
  // Assigning to the same object keeps references to the cache valid. It also replaces the two
  // loaders, so they are put back below.
  c = ListenLibraryCache();
  c.read_entries = read_entries_from_disk;
  c.load_document = load_document_from_disk;
}

void listen_form_refresh_entries(ListenLibraryCache& c, const std::string& data_dir, double app_time) {
  // With a read at 10.0, calls up to 13.0 reuse the list unless the folder changed.
  if (app_time - c.read_at <= kEntriesSeconds && c.read_from == data_dir) return;
  c.read_at = app_time;
  c.read_from = data_dir;
  c.entries = c.read_entries ? c.read_entries(data_dir) : std::vector<LibraryEntry>{};
}

bool listen_form_prepare_document(ListenLibraryCache& c, ListenState& ls, const std::string& data_dir) {
  if (c.entries.empty()) return false;
  auto chosen = std::find_if(c.entries.begin(), c.entries.end(),
                             [&](const LibraryEntry& e) { return e.id == ls.chosen_document; });
  if (chosen == c.entries.end()) {
    // The chosen document is gone or was never set: take the first entry, which also resets pages
    // and chapter.
    listen_form_choose_document(ls, c.entries.front().id);
    chosen = c.entries.begin();
  }
  // Opened again in the reader since: its text may have been read now.
  if (!c.doc_prepared || c.doc_id != chosen->id || c.doc_opened_at != chosen->opened_at)
    prepare(c, data_dir, *chosen);
  return true;
}

std::string listen_form_title(Store& s, int32_t kind, const MaterialSource& working) {
  // A title already set, such as a chosen chapter's, wins over whatever the kind would give.
  if (!working.title.empty()) return working.title;
  switch (kind) {
    case 1: {
      if (working.ids.empty()) return working.label;
      const json* note = store_get(s, "notes", working.ids.front());
      // A ticked note may be missing from the store by now, so a general word stands in for its
      // title.
      std::string title = note ? json_get_string(*note, "title") : tr_string("Notes");
      if (working.ids.size() > 1) title += " " + tr_string("and more");
      return title;
    }
    case 2: return records_subject_name(s, working.id);
    case 3: return tr_string("Your mistakes");
    default: return working.label;
  }
}

bool listen_form_make(ListenState& ls, App& app) {
  const int32_t kind = std::clamp(ls.material_kind, 0, kListenKinds - 1);
  // Works on a copy, so a failed attempt leaves the form's own material as it was.
  MaterialSource working = ls.form_material;
  working.type = listen_form_kind_key(kind);
  if (kind == 2) working.id = ls.chosen_subject;
  if (kind == 1) working.ids = ls.chosen_notes;
  if (kind == 0) {
    working.id = ls.chosen_document;
    working.from = ls.page_from;
    working.to = ls.page_to;
  }
  std::string message;
  bool ok = false;
  if (kind == 2 && working.id.empty()) {
    message = "Pick a subject.";
  } else if (kind == 0 && working.id.empty()) {
    message = "Pick a book or PDF.";
  } else {
    ok = overview_gather_material(app.store, app.data_dir, working, &message);
  }
  if (!ok) {
    ls.form_error = tr_string(message);
    return false;
  }

  json source = {{"type", working.type}, {"id", working.id}, {"label", working.label}, {"from", working.from},
                 {"to", working.to}};
  if (!working.ids.empty()) source["ids"] = working.ids;
  // Reads working for the title and subject, so it must stay ahead of the move into the queue
  // below.
  json record = {{"title", listen_form_title(app.store, kind, working)},
                 {"subject_id", working.subject_id},
                 {"kind", ls.style},
                 {"length", ls.length},
                 {"language", ls.language},
                 {"focus", text_trim(ls.focus)},
                 {"source", std::move(source)},
                 {"status", "waiting"},
                 {"started_on", app.settings.device_id},
                 {"created_at", app.clock ? app.clock() : time_now_ms()},
                 {"lines", json::array()}};
  // The id is taken from the record that store_put returns, as none is set above.
  const std::string id = json_get_string(store_put(app.store, "audio", record), "id");

  // Queued before listen_start_next_job is called, so the new job is already waiting when that
  // runs.
  ls.waiting.push_back(QueuedOverview{id, std::move(working)});
  listen_start_next_job(ls, app);
  ls.focus.clear();
  ls.shown = id;
  ls.page = 2;
  return true;
}
