// The library home (header, the open dialog, the search of every document
// and the grid of document cards), adding a folder's documents on a worker,
// and the PDF password prompt.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ai/material/book_cards.h"
#include "ai/material/screens/material_screens.h"
#include "core/files.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/library_home.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// In em units, so the cards grow with the font. The height sets both the card and the row step
// given to the clipper; if those differed, scrolling would draw the wrong rows.
constexpr float kCardWidthEm = 16.5f;
constexpr float kCardHeightEm = 7.6f;
constexpr float kTileEm = 2.4f;
constexpr const char* kOpenDialog = "Open a document";

Icon kind_icon(LibraryKindIcon kind) {
  switch (kind) {
    case LibraryKindIcon::sheet: return Icon::sheet_document;
    case LibraryKindIcon::slides: return Icon::slides_document;
    case LibraryKindIcon::code: return Icon::code_document;
    case LibraryKindIcon::drawing: return Icon::drawing_document;
    case LibraryKindIcon::web: return Icon::web_document;
    case LibraryKindIcon::book: return Icon::books;
    case LibraryKindIcon::document: break;
  }
  // Reached by the plain document kind, and by a value outside the enum.
  return Icon::documents;
}

// "Open" (or "Add a folder"): the platform's picker, else the system's,
// else the typed path.
void choose(App& app, DocsScreenState& s, bool folder) {
  const std::function<void()>& pick = folder ? app.platform.pick_folder : app.platform.pick_document;
  // When the platform has its own picker, choose only starts it and takes no path here.
  if (pick) {
    pick();
    return;
  }
  std::string path;
  // False falls back to the typed-path dialog, which docs_open_dialog opens from the flag. True
  // with an empty path does nothing.
  if (!(folder ? app_choose_folder(app, path) : app_choose_document(app, path))) {
    s.open_dialog_requested = true;
  } else if (!path.empty() && folder) {
    docs_add_folder(s, app, path);
  } else if (!path.empty()) {
    docs_screen_open_file(app, s, path, -1, std::string());
  }
}

// The sorted copy is made again only when the library changed (and not while
// a worker stores a document: then a frame later), the list that passes the
// filter only when the copy or the filter changed.
void refresh_entries(App& app, DocsScreenState& s) {
  const std::shared_ptr<DocsLibrary>& shared = docs_screen_shared_library(app, s);
  if (shared->generation.load(std::memory_order_relaxed) != s.home_generation) {
    // The try doesn't wait for a worker that holds the library, so the frame isn't held up. The
    // generation is read again under the lock, because it may have moved since the check above and
    // must belong to the copy being made.
    LockedLibrary lib = docs_screen_library_try_read(app, s);
    if (lib.owns()) {
      s.home_generation = shared->generation.load(std::memory_order_relaxed);
      s.home_entries = library_sorted_entries(*lib);
      s.home_shown_stale = true;
    } else {
      // home_generation stays as it was, so the frame asked for here finds the difference again
      // and retries.
      app_frame_due(app, app.app_time);
    }
  }
  // home_shown holds positions in home_entries, so a new copy makes it invalid even when the
  // filter is the same; the stale flag covers that case.
  if (s.home_shown_stale || s.home_shown_filter != s.library_filter) {
    s.home_shown = library_home_filter(s.home_entries, s.library_filter);
    s.home_shown_filter = s.library_filter;
    s.home_shown_stale = false;
  }
}

void folder_progress_line(const DocsScreenState& s) {
  if (!s.folder_job.valid() || !s.folder_progress) return;
  char line[512];
  // The worker raises this count while the line is drawn. Relaxed order is enough, since no other
  // data is read on the strength of it.
  std::snprintf(line, sizeof line, "Adding the documents in %s (%d so far)...", s.folder_progress->folder_name.c_str(),
                static_cast<int>(s.folder_progress->added.load(std::memory_order_relaxed)));
  ui_text_wrapped_colored(ui_muted_color(), line);
}

// One card: the kind's tile, the name with the kind and pages beside it,
// the progress under it; a click opens where the student stopped.
void entry_card(App& app, DocsScreenState& s, const LibraryEntry& entry, float width, int64_t now_ms,
                std::string& remove_id) {
  const ThemeColors& theme = ui_theme();
  // Every card uses the same inner names ("doc", "open", "ctx"), so the entry's id has to keep
  // them apart.
  ImGui::PushID(entry.id.c_str());
  if (ui_card_begin("doc", ImVec2(width, ui_em(kCardHeightEm)),
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float content_right = origin.x + ImGui::GetContentRegionAvail().x;
    const float tile = ui_em(kTileEm);
    // Draw-list shapes don't move the layout cursor, which is why the text beside the tile and the
    // bar under it are placed by hand from origin.
    dl->AddRectFilled(origin, ImVec2(origin.x + tile, origin.y + tile), ui_color_u32(theme.accent_tint), ui_em(0.5f));
    const char* glyph = icon(kind_icon(library_home_kind_icon(entry.kind)));
    const ImVec2 glyph_size = ImGui::CalcTextSize(glyph);
    // Half the spare room goes on each side: a glyph 20 wide in a tile of 48 starts 14 from the
    // left.
    dl->AddText(ImVec2(origin.x + (tile - glyph_size.x) / 2, origin.y + (tile - glyph_size.y) / 2),
                ui_color_u32(theme.accent), glyph);

    const ImVec2 beside(origin.x + tile + ui_em(0.6f), origin.y);
    ImGui::SetCursorScreenPos(beside);
    // Cuts a long name at the card's content edge.
    ImGui::PushClipRect(beside, ImVec2(content_right, beside.y + ui_em(5)), true);
    ImGui::BeginGroup();
    ui_push_font(1);
    {
      const TrOwnText own;
      ui_text(entry.name.c_str());
    }
    ui_pop_font();
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    // The kind and the counted pages, each translated; drawn as they come.
    const std::string kind_line = tr_string(entry.kind) + " - " + tr_count(entry.pages, "%d page", "%d pages");
    {
      const TrOwnText own;
      ui_text(kind_line.c_str());
    }
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    ImGui::PopClipRect();

    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + tile + ui_em(0.6f)));
    ui_progress_bar(library_home_progress_fraction(entry), nullptr, ui_em(0.3f));
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_faint);
    ui_text(library_home_progress_text(entry).c_str());
    ImGui::SameLine(0, ImGui::CalcTextSize("   ").x);
    ui_text(library_home_time_ago(now_ms, entry.opened_at).c_str());
    ImGui::PopStyleColor();

    // The whole card opens it; the "More" button over it takes its own clicks.
    ImGui::SetCursorScreenPos(ImGui::GetWindowPos());
    ImGui::SetNextItemAllowOverlap();
    if (ImGui::InvisibleButton("open", ImGui::GetWindowSize())) docs_open_entry(app, s, entry, -1, std::string());
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // A context popup belongs to the item submitted last, here the invisible button, so no other
    // item may come between them.
    if (ImGui::BeginPopupContextItem("ctx")) {
      docs_entry_menu(entry, s, app, remove_id);
      ImGui::EndPopup();
    }
    char more[32];
    std::snprintf(more, sizeof more, "%s##docmore", icon(Icon::more_vertical));
    ImGui::SetCursorScreenPos(ImVec2(content_right - ui_em(2.2f), origin.y));
    // The same menu under a second popup name: "ctx" is opened by a right click on the card,
    // "ctx2" by this button.
    if (ui_tool_button(more, "More")) ImGui::OpenPopup("ctx2");
    if (ImGui::BeginPopup("ctx2")) {
      docs_entry_menu(entry, s, app, remove_id);
      ImGui::EndPopup();
    }
  }
  // Called whether or not ui_card_begin returned true, as Dear ImGui requires of a child window's
  // end.
  ui_card_end();
  ImGui::PopID();
}

// The cards of the entries that pass the filter, N to a row; only the rows
// in view are drawn.
void entry_grid(App& app, DocsScreenState& s, std::string& remove_id) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const LibraryHomeGrid grid = library_home_grid(ImGui::GetContentRegionAvail().x, ui_em(kCardWidthEm),
                                                 style.ItemSpacing.x, ui_is_narrow());
  const int32_t shown = static_cast<int32_t>(s.home_shown.size());
  // Rounds up so that a part-filled row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows,
  // and the break below ends the last one after a single card.
  const int32_t rows = (shown + grid.columns - 1) / grid.columns;
  // Read once for the whole grid, so all cards measure their "time ago" from the same moment;
  // app.clock replaces the system time when it is set.
  const int64_t now_ms = app.clock ? app.clock() : time_now_ms();
  ImGuiListClipper clipper;
  // Given a fixed row height, the clipper can work out the rows in view without measuring the
  // others, so each card must keep to that height.
  clipper.Begin(rows, ui_em(kCardHeightEm) + style.ItemSpacing.y);
  while (clipper.Step()) {
    for (int32_t row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      for (int32_t col = 0; col < grid.columns; ++col) {
        const int32_t at = row * grid.columns + col;
        if (at >= shown) break;
        if (col > 0) ImGui::SameLine();
        entry_card(app, s, s.home_entries[static_cast<size_t>(s.home_shown[static_cast<size_t>(at)])],
                   grid.card_width, now_ms, remove_id);
      }
    }
  }
}

}  // namespace

// Draws the page from the copied entries, so refresh_entries comes first. The order below matters:
// the dialog and progress line come before the early returns, and a removal waits until the grid
// is done.
void docs_library_home(App& app, DocsScreenState& s) {
  refresh_entries(app, s);
  ui_page_header(icon(Icon::documents), "Books and PDFs",
                 "Read your PDFs, slides, sheets and notes - search them all at once");
  char label[96];
  const bool beside = ui_header_actions_begin(ui_em(17));
  if (ui_primary_button(icon_text(label, Icon::folder, "Open"))) choose(app, s, false);
  ImGui::SameLine();
  if (ui_button(icon_text(label, Icon::add_folder, "Add a folder"))) choose(app, s, true);
  if (beside) ui_header_actions_end();
  bookcards_panel(bookcards_run(app), app);
  if (!beside) ImGui::Separator();
  // Placed ahead of the return for an empty library, so a first document can be added through the
  // dialog and a running folder job is visible.
  docs_open_dialog(app, s);
  folder_progress_line(s);
  const PdfEngine& engine = pdf_engine();
  if (!pdf_engine_available(engine)) {
    char line[256];
    std::snprintf(line, sizeof line, "%s  %s", icon(Icon::warning), pdf_engine_status(engine).c_str());
    ui_text_wrapped_colored(ui_warning_color(), line);
  }

  // Tests all the entries, not the filtered ones: a filter that matches nothing gives an empty
  // grid and keeps the field that can clear it.
  if (s.home_entries.empty()) {
    if (ui_empty_state(icon(Icon::books), "No documents yet",
                       "Open a lecture PDF, slides or a spreadsheet - or drop it on the window. Vardel Dedur "
                       "remembers where you stopped.",
                       icon_text(label, Icon::folder, "Open a document"))) {
      // The dialog's turn in this frame is over, so if choose falls back to the typed path, the
      // dialog opens in the next one.
      choose(app, s, false);
    }
    together_shared_docs_panel(s, app);
    return;
  }
  docs_search_all(app, s);
  // While the text in the search field is the query that was run, the results take the place of
  // the cards; once the two differ, or the field is empty, the grid is drawn.
  if (!s.search_all_input.empty() && s.search_all_input == s.search_all_query) return;
  together_shared_docs_panel(s, app);

  char hint[64];
  ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(16));
  ui_input_string("##filter", icon_text(hint, Icon::filter_names, "Filter by name"), s.library_filter);
  // The field was edited just above, after the first refresh; filtering again here lets the grid
  // follow in the same frame.
  if (s.home_shown_filter != s.library_filter) refresh_entries(app, s);
  ImGui::Separator();

  // The card menus only write an id here. The removal runs once, after the grid, so the library
  // isn't changed from inside a card.
  std::string remove_id;
  entry_grid(app, s, remove_id);
  if (!remove_id.empty()) {
    library_remove(*docs_screen_library(app, s), remove_id);
    s.all_index_stale = true;
    app_show_toast(app.toasts, "Removed from the list (the file itself stays).", false, app.app_time);
  }

  ImGui::Separator();
  char more_hint[256];
  if (ui_is_narrow()) {
    std::snprintf(more_hint, sizeof more_hint,
                  "Tap %s on a document for more. Files stay where they are; Vardel Dedur keeps their text to open "
                  "them quickly.",
                  icon(Icon::more_vertical));
  } else {
    std::snprintf(more_hint, sizeof more_hint,
                  "Right-click a document, or use %s, for more. Files stay where they are; Vardel Dedur keeps their "
                  "text to open them quickly.",
                  icon(Icon::more_vertical));
  }
  ui_text_wrapped_colored(ui_muted_color(), more_hint);
}

void docs_entry_menu(const LibraryEntry& entry, DocsScreenState& s, App& app, std::string& remove_id) {
  {
    const TrOwnText own;
    // The path goes in as an argument because it may contain percent signs, which a format string
    // would interpret.
    ui_textf_disabled("%s", entry.path.c_str());
  }
  char label[96];
  if (ImGui::MenuItem(icon_text(label, Icon::books, "Open"))) docs_open_entry(app, s, entry, -1, std::string());
  // Page 0 asks for the start, while the -1 above names no page and leaves the place to the entry.
  if (ImGui::MenuItem(icon_text(label, Icon::open_at_start, "Open at the start")))
    docs_open_entry(app, s, entry, 0, std::string());
  if (ImGui::MenuItem(icon_text(label, Icon::delete_item, "Remove from the list"))) remove_id = entry.id;
}

void docs_open_dialog(App& app, DocsScreenState& s) {
  // Dear ImGui ties a popup's ID to the ID stack, so OpenPopup has to run at the same level as the
  // modal's begin; choose therefore only raises the flag.
  if (s.open_dialog_requested) {
    ImGui::OpenPopup(kOpenDialog);
    s.open_dialog_requested = false;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(32), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(kOpenDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ui_text_wrapped_colored(ui_muted_color(),
                          "PDF, Word, Excel, PowerPoint, OpenDocument, RTF, web pages, text, Markdown, code, SVG and "
                          "DXF. You can also drop files on the window.");
  const float button = ui_em(5);
  // Leaves 5.5 em for the 5 em button and the gap, but keeps the field at least 6 em wide in a
  // narrow window.
  const float field = std::max(ImGui::GetContentRegionAvail().x - ui_em(5.5f), ui_em(6));
  ui_text("A file");
  ImGui::SetNextItemWidth(field);
  const bool open_enter = ui_input_string("##file", "/home/you/Documents/lecture.pdf", s.open_dialog_file,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if (ui_primary_button("Open", ImVec2(button, 0)) || open_enter) {
    const std::string path = library_home_typed_path(s.open_dialog_file);
    // The dialog closes only if the document opened; an empty or failing path stays in the field
    // to be corrected.
    if (!path.empty() && docs_screen_open_file(app, s, path, -1, std::string())) ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  ui_text("Or every document in a folder");
  ImGui::SetNextItemWidth(field);
  const bool add_enter = ui_input_string("##folder", "/home/you/Documents/Semester 3", s.open_dialog_folder,
                                         ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if (ui_button("Add", ImVec2(button, 0)) || add_enter) {
    // Closes whatever the outcome, because docs_add_folder reports a bad folder, a busy job or a
    // failed start in a toast.
    docs_add_folder(s, app, s.open_dialog_folder);
    ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  if (ui_button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void docs_add_folder(DocsScreenState& s, App& app, const std::string& folder) {
  // The job stays valid from its start until docs_poll_add_folder takes the result, which limits
  // the work to one folder at a time. folder_progress is set and cleared together with it, so it
  // can be read here without a null check.
  if (s.folder_job.valid()) {
    app_show_toast(app.toasts,
                   "Still adding the documents in " + s.folder_progress->folder_name + " - one folder at a time.", true,
                   app.app_time);
    return;
  }
  const std::string path = text_trim(folder);
  std::error_code ec;
  // The error_code form doesn't throw: a path that is missing or can't be examined simply counts
  // as no folder.
  if (path.empty() || !std::filesystem::is_directory(path, ec)) {
    app_show_toast(app.toasts, "That isn't a folder.", true, app.app_time);
    return;
  }
  // The progress and the library are shared pointers copied into the worker, so both live as long
  // as the detached thread needs them.
  auto progress = std::make_shared<FolderAddProgress>();
  progress->folder_name = folder_add_name(path);
  std::shared_ptr<DocsLibrary> library = docs_screen_shared_library(app, s);
  std::promise<FolderAddResult> promise;
  // The future has to be taken before the promise is moved into the thread.
  std::shared_future<FolderAddResult> job = promise.get_future().share();
  try {
    // Ready only once the thread has ended: waiting for it leaves none running.
    std::thread([promise = std::move(promise), path, progress, library]() mutable {
      const auto add = [&library](const std::string& file) {
        Document doc;
        LibraryEntry entry;
        const bool added = library_open_file_shared(library->lib, library->lock, file, doc, entry, nullptr);
        // Raised after each file, whether or not it was added, so refresh_entries copies the
        // library again and new cards appear while the walk is still going on.
        library->generation.fetch_add(1, std::memory_order_relaxed);
        return added;
      };
      promise.set_value_at_thread_exit(folder_add_walk(path, add, progress.get()));
    }).detach();
  } catch (const std::system_error&) {
    // The thread didn't start and nothing in s has been set yet, so folder_job stays invalid and
    // the student can try again.
    app_show_toast(app.toasts, "Couldn't add the documents in " + progress->folder_name + ".", true, app.app_time);
    return;
  }
  s.folder_progress = std::move(progress);
  s.folder_job = std::move(job);
}

void docs_poll_add_folder(App& app, DocsScreenState& s) {
  if (!s.folder_job.valid()) return;
  // A wait of zero seconds only asks whether the worker is done, so the frame isn't blocked.
  if (s.folder_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    app_frame_due(app, app.app_time + 0.25);  // the count moves on, and the end is shown soon
    return;
  }
  // The result is copied out before the job is reset, because get() on a shared future refers to
  // storage that the job keeps alive.
  const FolderAddResult result = s.folder_job.get();
  s.folder_job = {};
  s.folder_progress.reset();
  s.all_index_stale = true;
  app_show_toast(app.toasts, folder_add_notice(result), !result.is_folder, app.app_time);
}

namespace {

// Reads the file and opens it in the engine with the typed password, on a
// worker; the prompt takes the result.
void start_password_try(App& app, DocsScreenState& s) {
  std::promise<DocsPasswordTry> promise;
  std::shared_future<DocsPasswordTry> job = promise.get_future().share();
  try {
    // Ready only once the thread has ended (nothing outlives the state).
    std::thread([promise = std::move(promise), path = s.pdf_path, password = s.password_input]() mutable {
      // The worker fills only this local result, from its own copies of the path and password, and
      // doesn't touch the screen's state; take_password_try moves the result over on the prompt's
      // side.
      DocsPasswordTry out;
      std::string bytes;
      if (file_read_all(path, bytes)) {
        out.read = true;
        bool needs_password = false;
        out.pdf_doc = pdf_open(pdf_engine(), bytes, password, &needs_password, &out.message, &out.pdf_pages);
      }
      promise.set_value_at_thread_exit(std::move(out));
    }).detach();
  } catch (const std::system_error&) {
    app_show_toast(app.toasts, "The PDF couldn't be opened.", true, app.app_time);
    return;
  }
  // The field can be edited while the worker runs, so the password that was really tried is kept
  // apart for take_password_try to store.
  s.password_tried = s.password_input;
  s.password_job = std::move(job);
}

// The finished try: true when it opened the pages. A result nobody waits
// for any more (the prompt closed, the document changed) is closed.
bool take_password_try(DocsScreenState& s, bool still_wanted) {
  if (!s.password_job.valid() || s.password_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  // A shared future gives only const access, so the cast is what lets the result be moved. The job
  // is dropped on the next line, so the emptied value isn't read through it again.
  DocsPasswordTry tried = std::move(const_cast<DocsPasswordTry&>(s.password_job.get()));
  s.password_job = {};
  if (!still_wanted) {
    // A nonzero pdf_doc is an open engine handle owned by this result. It must be closed here or
    // passed to s below, or it would stay open.
    if (tried.pdf_doc != 0) pdf_close(pdf_engine(), tried.pdf_doc);
    return false;
  }
  if (tried.pdf_doc == 0) {
    if (tried.read) s.password_error = tried.message;
    return false;
  }
  s.pdf_doc = tried.pdf_doc;
  s.pdf_pages = std::move(tried.pdf_pages);
  s.pdf_password = s.password_tried;
  // Brings the page view to the page the student was on in the text.
  s.scroll_to_page = s.page;
  return true;
}

}  // namespace

void reader_password_prompt(App& app, DocsScreenState& s) {
  const char* const id = "This PDF has a password";
  // The document it was asked for is still the one shown as text.
  const bool same_document = s.doc_open && s.pdf_doc == 0 && s.entry.path == s.pdf_path;
  // Runs before the modal's early return, so a try that ends after the prompt was closed is still
  // collected and its handle closed.
  const bool opened = take_password_try(s, same_document && ImGui::IsPopupOpen(id));
  bool appearing = false;
  if (s.password_prompt) {
    s.password_prompt = false;
    ImGui::OpenPopup(id);
    appearing = true;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(24), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (opened || !same_document) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  ui_textf_wrapped("%s", "Type its password to see the pages as they look.");
  if (!s.password_error.empty()) ui_text_wrapped_colored(ui_danger_color(), s.password_error.c_str());
  // Only in the frame that opens the prompt; repeated each frame, it would keep pulling the focus
  // back to the field.
  if (appearing) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool enter = ui_input_string("##pw", "password", s.password_input,
                                     ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  const bool trying = s.password_job.valid();
  ImGui::BeginDisabled(trying);
  // Disabling the button doesn't stop Enter in the field, so Enter is checked against a running
  // try separately; otherwise a second worker could start and replace the first one's job.
  const bool open = ui_primary_button("Open") || (enter && !trying);
  ImGui::EndDisabled();
  ImGui::SameLine();
  // Closing is allowed during a try: the next call finds the popup closed and discards the result.
  // If both buttons count in one frame, closing wins and no try starts.
  if (ui_button("Show the text instead"))
    ImGui::CloseCurrentPopup();
  else if (open)
    start_password_try(app, s);
  ImGui::EndPopup();
}
