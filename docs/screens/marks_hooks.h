// What the documents screen draws of highlights, notes and reading together.
// None is built yet: the hooks draw nothing and the document has no marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "docs/screens/docs_state.h"

struct App;

struct MarkColor {
  const char* name;
  uint32_t rgb;  // 0xRRGGBB
};

// Yellow, Green, Blue, Pink, Orange; a mark's "color" indexes it.
const std::vector<MarkColor>& marks_palette();
// The marks shown on the open document ("id", "page", "quote", "color").
std::vector<json> together_group_marks(DocsScreenState& s, App& app);
void marks_draw_page(DocsScreenState& s, App& app, int32_t page, float left, float top, float width, float height,
                     bool visible);
void marks_redaction_toolbar(DocsScreenState& s, App& app);
void marks_note_popup(DocsScreenState& s, App& app);
void marks_highlight_typed_text(DocsScreenState& s, App& app);
void together_poll(DocsScreenState& s, App& app);
void together_restore_links(DocsScreenState& s, App& app);
// The library home's "Documents shared in your groups".
void together_shared_docs_panel(DocsScreenState& s, App& app);
