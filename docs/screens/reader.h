// The reader of the "documents" screen: its frame and top bar, the side
// panels and the about dialog, the page view of PDF page pictures and
// drawings, and the text view. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docs/screens/docs_state.h"

struct App;

// ---- frame and top bar (reader.cpp, reader_state.cpp)
// The engine's page count (read at opening) when a PDF is open, else the
// Document's pages.
int32_t reader_page_count(const DocsScreenState& s);
bool reader_shows_page_pictures(const DocsScreenState& s);
// Clamps to the pages, sets page and the one-shot scroll; returns the page.
int32_t reader_go_to_page(DocsScreenState& s, int32_t target);
std::string reader_pages_text(const DocsScreenState& s, int32_t first, int32_t last);
PdfSource reader_document_ref(const DocsScreenState& s);
// Zoom as the Bigger and Smaller buttons do it.
void reader_zoom_in(DocsScreenState& s);
void reader_zoom_out(DocsScreenState& s);
// "Fit width", "Whole page" or "120%".
std::string reader_zoom_label(const DocsScreenState& s);
// Writes the reading position when it changed and more than 2 s passed
// since the last write.
void reader_remember_page(App& app, DocsScreenState& s);
void reader_draw(App& app, DocsScreenState& s);
void reader_top_bar(App& app, DocsScreenState& s);

// ---- search in the document (reader_search.cpp)
// Runs the query over the open document's index: hits, words to mark on
// page pictures, a suggestion when nothing matched; an empty query ends the
// search. Goes to the first hit.
void reader_search(DocsScreenState& s, std::string_view query);
void reader_select_hit(DocsScreenState& s, int32_t index);
// The "Search results" side panel (reader_panels.cpp); in the narrow layout
// it has its own search field, and a picked row closes it.
void reader_search_panel(DocsScreenState& s);
// A hit's row title: its page's label, or "Page N" past the page list.
std::string reader_hit_title(const DocsScreenState& s, int32_t page);
// The snippet without its match marks (the bytes 0x01 and 0x02).
std::string reader_hit_snippet(std::string_view snippet);

// ---- contents, pages and about (reader_panels.cpp, reader_about.cpp)
// The "Contents" panel: the chapters, or a code file's outline with its
// filter. A row moves the reader; in the narrow layout it closes the panel.
void reader_contents_panel(App& app, DocsScreenState& s);
// The "Pages" panel: thumbnails of page pictures, else labels and first lines.
void reader_pages_panel(DocsScreenState& s);
// Opens on about_requested (and clears it); drawn every frame while open.
void reader_about_dialog(DocsScreenState& s);

// ---- chosen pages and the whole book (pages_dialog.cpp, book_cards_dialog.cpp)
// "With these pages": opens on pick_pages_requested; drawn every frame.
void reader_pages_dialog(App& app, DocsScreenState& s);
// The request limits of the configured AI provider (larger for the own server).
ChapterRequestLimits book_cards_limits(const App& app);
// A new chapter plan of the open document, every chapter ticked.
void book_cards_detect(const App& app, DocsScreenState& s);
// "Cards from the whole book": opens on book_cards_requested; drawn every frame.
void book_cards_dialog(App& app, DocsScreenState& s);

// ---- kept versions and line compare (reader_compare.cpp)
// The "Compare with" dialog, opened by compare_requested; drawn every frame,
// it also takes a finished read of another document.
void reader_compare_dialog(App& app, DocsScreenState& s);
// Compares the open document with `other` (an error toast instead when it
// carries an error) and shows the compare view.
void reader_open_version(App& app, DocsScreenState& s, Document other, std::string label, bool other_is_older);
// Drawn in place of the pages while tool_page is 2.
void reader_compare_view(DocsScreenState& s);

// ---- page view (reader_page_view.cpp)
void reader_page_view(App& app, DocsScreenState& s);
void reader_apply_pinch(App& app, DocsScreenState& s, float effective_zoom);
void reader_drawing_view(App& app, DocsScreenState& s);

// ---- text view (reader_text_view.cpp)
void reader_text_view(App& app, DocsScreenState& s);
void reader_sheet_table(const DocPage& page);
void reader_code_view(App& app, DocsScreenState& s, const DocPage& page, int32_t page_index);
void reader_page_text(App& app, DocsScreenState& s, const DocPage& page, int32_t page_index);
void reader_picture(App& app, DocsScreenState& s, const std::string& name, std::string_view marker_line,
                    float width, bool big);
// Splits at "\n", drops a "\r" before it and one empty last piece.
std::vector<std::string> text_split_lines(std::string_view text);
