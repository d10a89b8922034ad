// Highlights, notes and reading together in the documents screen: the marks
// over page pictures and the page tools (marks_page.cpp), the "Highlights
// and notes" panel, the note editor and the typed highlight (marks_panel.cpp),
// and the reading-together requests, replies and panels (together_screen.cpp).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "docs/screens/docs_state.h"
#include "groups/marks.h"
#include "groups/together.h"

struct App;

// ---- marks on the page (marks_page.cpp)
// Draws one page's marks over its picture and runs the page tools on it;
// a page that isn't visible draws nothing and takes no input.
void marks_draw_page(DocsScreenState& s, App& app, int32_t page, float left, float top, float width, float height,
                     bool visible);
// After the pages of a frame: a drag whose page wasn't drawn (scrolled out
// of view) ends where it last was once the button is up.
void marks_end_unseen_drag(DocsScreenState& s, App& app);
// The end of a tool drag, from its start to its end point in page fractions.
void marks_finish_drag(DocsScreenState& s, App& app, int32_t page, float x0, float y0, float x1, float y1);
// The tool bar above the page view; shows only while a tool is on or some
// page has redaction boxes.
void marks_redaction_toolbar(DocsScreenState& s, App& app);

// ---- panel, note editor, typed highlight (marks_panel.cpp)
// The "Highlights and notes" side panel.
void marks_panel(DocsScreenState& s, App& app);
// The "Note" editor of the selected mark; opens on marks.note_open.
void marks_note_popup(DocsScreenState& s, App& app);
// "Highlight a passage"; opens on marks.typed_open.
void marks_highlight_typed_text(DocsScreenState& s, App& app);

// ---- reading together (together_screen.cpp)
// The marks shown on the open document: its own, then the group's that
// answer nothing; kept until "docmarks" or the group marks change.
const std::vector<json>& together_group_marks(DocsScreenState& s, App& app);
// Adds a mark with the current colour: in "docmarks" (and its editor opens
// when the note is empty), or, on a shared document without "Just for me",
// posted to the group with a pending copy.
void marks_add_and_share(DocsScreenState& s, App& app, int32_t page, const std::vector<MarkRect>& rects,
                         const std::string& quote, const std::string& note);
// Starts the one reading-together request; shows why when it can't.
bool together_request(DocsScreenState& s, App& app, const std::string& kind, const std::string& path,
                      const json& body, const json& context);
// Every frame: the automatic requests and a finished reply.
void together_poll(DocsScreenState& s, App& app);
// After a document became the open one: its link from "reader/groups.json".
void together_restore_links(DocsScreenState& s, App& app);
// Writes the open document's link to "reader/groups.json".
void together_save_links(DocsScreenState& s, App& app);
// Asks for a shared document ({id, name} of the group, {doc, name} of the
// entry; version 0 or less is the newest).
void together_open_shared(DocsScreenState& s, App& app, const json& group, const json& doc, int32_t version);
// "Read together", at the foot of the marks panel.
void together_panel(DocsScreenState& s, App& app);
// The library home's "Shared in your groups".
void together_shared_docs_panel(DocsScreenState& s, App& app);
