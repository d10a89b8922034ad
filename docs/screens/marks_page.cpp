#include "docs/screens/marks_hooks.h"

// Scaffolding: drawn with the page tools.
void marks_draw_page(DocsScreenState&, App&, int32_t, float, float, float, float, bool) {}
void marks_finish_drag(DocsScreenState&, App&, int32_t, float, float, float, float) {}
void marks_redaction_toolbar(DocsScreenState&, App&) {}
