/*
 * Hands out the five highlight colours as one list of names and 0xRRGGBB values, built on the
 * first call and returned by reference afterwards. The other hooks here draw nothing and leave the
 * screen's state unchanged.
 */
#include "docs/screens/marks_hooks.h"

const std::vector<MarkColor>& marks_palette() {
  static const std::vector<MarkColor> palette = {
      {"Yellow", 0xFFD54F}, {"Green", 0x81C784}, {"Blue", 0x64B5F6}, {"Pink", 0xF48FB1}, {"Orange", 0xFFB74D}};
  return palette;
}

std::vector<json> together_group_marks(DocsScreenState&, App&) { return {}; }
void marks_draw_page(DocsScreenState&, App&, int32_t, float, float, float, float, bool) {}
void marks_redaction_toolbar(DocsScreenState&, App&) {}
void marks_note_popup(DocsScreenState&, App&) {}
void marks_highlight_typed_text(DocsScreenState&, App&) {}
void together_poll(DocsScreenState&, App&) {}
void together_restore_links(DocsScreenState&, App&) {}
void together_shared_docs_panel(DocsScreenState&, App&) {}
