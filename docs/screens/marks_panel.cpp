#include "docs/screens/marks_hooks.h"

#include "ui/theme.h"
#include "ui/widgets.h"

// Scaffolding: the panel, the note editor and the typed highlight.
void marks_panel(DocsScreenState&, App&) {
  ui_text_wrapped_colored(ui_muted_color(), "This part of Vardel Dedur is not available yet.");
}
void marks_note_popup(DocsScreenState&, App&) {}
void marks_highlight_typed_text(DocsScreenState&, App&) {}
