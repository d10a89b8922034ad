// The search of every library document at the top of the home: the field,
// the hand-over to the index's worker, its progress, and the results grouped
// by document with a click opening the page found.
#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "docs/screens/docs_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Runs once a frame from docs_search_all: it takes what the worker has finished, draws the field,
// hands over a new search if one is due, then draws progress and results. Three texts steer this:
// search_all_input is what the field holds, search_all_asked what was last handed over, and
// search_all_query what the hits on show answer. Hits, names and rows belong together, since rows
// hold indexes into the hits. The index itself is made at the first search.
constexpr int kMaxHits = 400;

// The index's worker reads the library through its lock and the cached texts
// through a Library that holds only the folder (reading one needs no lock).
std::unique_ptr<AllIndex> make_all_index(App& app, DocsScreenState& s) {
  std::shared_ptr<DocsLibrary> shared = docs_screen_shared_library(app, s);
  std::string folder;
  {
    LockedLibrary lib(*shared, false);
    folder = lib->folder;
  }
  // Both callbacks own what they capture, the shared library and a copy of the folder, so they
  // touch neither the App nor the screen's state from the worker.
  auto list = [shared, folder] {
    std::vector<LibraryEntry> entries;
    {
      LockedLibrary lib(*shared, false);
      // The lock covers only this copy of the entries; the stamps are looked up after it is
      // released, so a long list doesn't keep others waiting.
      entries = library_sorted_entries(*lib);
    }
    Library cache;
    cache.folder = folder;
    std::vector<AllIndexSource> sources;
    sources.reserve(entries.size());
    for (LibraryEntry& e : entries)
      sources.push_back({std::move(e.id), std::move(e.name), std::string()});
    // Asks with src.id because the entry's own id was moved away in the loop above.
    for (AllIndexSource& src : sources) src.stamp = library_cached_stamp(cache, src.id);
    return sources;
  };
  auto load = [folder](const std::string& id, Document& out) {
    Library cache;
    cache.folder = folder;
    return library_load_document(cache, id, out);
  };
  return std::make_unique<AllIndex>(std::move(list), std::move(load));
}

void run_search(App& app, DocsScreenState& s) {
  if (!s.all_index) s.all_index = make_all_index(app, s);
  // The stale flag goes along with one search and is then cleared, until something such as
  // docs_apply_opened sets it again.
  s.all_index->search(s.search_all_input, s.all_index_stale, kMaxHits);
  s.all_index_stale = false;
  s.search_all_running = true;
  s.search_all_asked = s.search_all_input;
}

// Rows of the result list: a hit's index, or ~index for the heading before it.
std::vector<int32_t> result_rows(const std::vector<SearchHit>& hits) {
  std::vector<int32_t> rows;
  rows.reserve(hits.size() + 8);
  for (size_t i = 0; i < hits.size(); ++i) {
    // Hits of documents a, a, b give the rows -1, 0, 1, -3, 2: ~0 and ~2 are the headings. A plain
    // minus couldn't mark a heading for hit 0. Hits of one document must be adjacent, or its
    // heading would appear again.
    if (i == 0 || hits[i].doc_id != hits[i - 1].doc_id) rows.push_back(~static_cast<int32_t>(i));
    rows.push_back(static_cast<int32_t>(i));
  }
  return rows;
}

void take_result(DocsScreenState& s) {
  if (!s.all_index) return;
  AllIndexResult result;
  if (s.all_index->take(result)) {
    s.search_all_hits = std::move(result.hits);
    s.search_all_error = std::move(result.error);
    s.search_all_names = std::move(result.names);
    s.search_all_query = std::move(result.query);
    // Rebuilt along with the hits, because old rows could point past the end of a shorter list.
    s.search_all_rows = result_rows(s.search_all_hits);
  }
  if (s.search_all_running) s.search_all_running = s.all_index->progress().busy;
}

void progress_line(const DocsScreenState& s) {
  const AllIndexProgress p = s.all_index ? s.all_index->progress() : AllIndexProgress{};
  if (p.building && p.total > 0)
    ui_muted_textf("Indexing your documents (%d of %d)...", p.done, p.total);
  else
    ui_muted_textf("%s", "Searching...");
}

// The hit clicked, or -1.
int32_t results(DocsScreenState& s) {
  if (!s.search_all_error.empty()) {
    ui_textf_colored(ui_danger_color(), "%s", s.search_all_error.c_str());
    return -1;
  }
  if (s.search_all_hits.empty()) {
    ui_empty_state(icon(Icon::find_text), "Nothing found", "Try fewer words, prefix* or ~fuzzy.", nullptr);
    return -1;
  }
  const std::string found = tr_count(static_cast<int>(s.search_all_hits.size()), "%d page found", "%d pages found");
  ui_muted_textf("%s", found.c_str());
  // Hits put in place without their rows (the last row is always the last hit).
  if (s.search_all_rows.empty() || s.search_all_rows.back() != static_cast<int32_t>(s.search_all_hits.size() - 1))
    s.search_all_rows = result_rows(s.search_all_hits);
  int32_t clicked = -1;
  if (ImGui::BeginChild("allhits", ImVec2(0, 0))) {
    const float row_h = ImGui::GetTextLineHeightWithSpacing();
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
    char text[512];
    ImGuiListClipper clipper;
    // Only the rows in view are laid out, their places worked out from row_h, so a row of another
    // height would put the scrolling off.
    clipper.Begin(static_cast<int>(s.search_all_rows.size()), row_h);
    while (clipper.Step()) {
      for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
        const int32_t row = s.search_all_rows[static_cast<size_t>(r)];
        // ~ undoes itself: row -3 gives hit 2, the first of the document this heading names.
        const size_t i = static_cast<size_t>(row < 0 ? ~row : row);
        const SearchHit& hit = s.search_all_hits[i];
        if (row < 0) {
          // The separator sits in the gap above the heading, so every row keeps one height.
          const ImVec2 at = ImGui::GetCursorScreenPos();
          if (r > 0)
            ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y - gap * 0.5f),
                                                ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y - gap * 0.5f),
                                                line);
          const auto name = s.search_all_names.find(hit.doc_id);
          std::snprintf(text, sizeof text, "%s  %s", icon(Icon::documents),
                        name == s.search_all_names.end() ? "" : name->second.c_str());
          ui_push_font(1, 1.0f);
          {
            const TrOwnText own;
            ui_text(text);
          }
          ui_pop_font();
          continue;
        }
        // Pages count from 0 in a hit and from 1 on screen.
        int n = std::snprintf(text, sizeof text, "Page %d   ", hit.page + 1);
        for (const char c : hit.snippet) {
          // Stops at 511 characters, which leaves the last byte of the buffer for the terminator.
          if (n >= static_cast<int>(sizeof text) - 1) break;
          if (c != '\x01' && c != '\x02') text[n++] = c;
        }
        text[n] = '\0';
        // Two hits can have the same label, and ImGui would take them for one item without an ID
        // of their own.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(text)) clicked = static_cast<int32_t>(i);
        ImGui::PopID();
      }
    }
  }
  // ImGui needs this call even when BeginChild returned false.
  ImGui::EndChild();
  return clicked;
}

void open_hit(App& app, DocsScreenState& s, const SearchHit& hit) {
  LibraryEntry entry;
  {
    LockedLibrary lib = docs_screen_library_read(app, s);
    const LibraryEntry* found = library_find_entry(*lib, hit.doc_id);
    if (!found) return;  // removed since the search
    // Copied so that the lock can go before docs_open_entry, which takes the library's lock itself
    // and could otherwise wait on this thread for ever.
    entry = *found;
  }
  const std::string find = s.search_all_input;
  docs_open_entry(app, s, entry, hit.page, find);
}

}  // namespace

bool docs_search_all_shows_results(const DocsScreenState& s) {
  if (text_trim_view(s.search_all_input).empty()) return false;
  // Earlier results stay on show until the new ones land.
  return s.search_all_input == s.search_all_query || (s.search_all_running && !s.search_all_query.empty());
}

void docs_search_all(App& app, DocsScreenState& s) {
  // Comes first so that a result that has landed is drawn in this frame and its text isn't asked
  // for again below.
  take_result(s);
  if (s.focus_search) {
    // Focuses the next widget, so it has to come before the field; the flag is cleared so that
    // focus is taken just once.
    ImGui::SetKeyboardFocusHere();
    s.focus_search = false;
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  char hint[160];
  const bool enter =
      ui_input_string("##all",
                      icon_text(hint, Icon::find_text,
                                "Search every document:  words   \"a phrase\"   prefix*   ~typo   re:regex"),
                      s.search_all_input, ImGuiInputTextFlags_EnterReturnsTrue);
  // Refers to the last item drawn, so nothing may be drawn between the field and this line.
  const bool editing = ImGui::IsItemActive();
  if (text_trim_view(s.search_all_input).empty()) {
    // Forgetting the query makes the same text count as new when it is typed again.
    s.search_all_query.clear();
    ImGui::Separator();
    return;
  }
  // A search of this text already handed over is not asked again.
  const bool asked = s.search_all_running && s.search_all_asked == s.search_all_input;
  // Enter searches at once, even for text already answered. Otherwise a changed text waits until
  // the field is no longer active, so typing doesn't start a search per letter.
  if (enter || (s.search_all_input != s.search_all_query && !editing && !asked)) run_search(app, s);

  if (s.search_all_running) progress_line(s);
  if (docs_search_all_shows_results(s)) {
    const int32_t clicked = results(s);
    if (clicked >= 0) {
      // A copy, so the hit doesn't depend on the state's list while opening the document changes
      // that state.
      const SearchHit hit = s.search_all_hits[static_cast<size_t>(clicked)];
      open_hit(app, s, hit);
    }
  } else if (!s.search_all_running) {
    // Reached while the text differs from the last answered query and no search is running, as
    // when typing a new one.
    ui_muted_textf("%s", "Press Enter to search.");
  }
}
