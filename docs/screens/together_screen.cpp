#include "docs/screens/marks_hooks.h"

#include "app/app.h"

// Scaffolding: reading together's requests, replies and panels.
const std::vector<json>& together_group_marks(DocsScreenState& s, App& app) {
  return together_combined(s.together, s.marks.own, app.store, s.marks.doc_key);
}
void marks_add_and_share(DocsScreenState&, App&, int32_t, const std::vector<MarkRect>&, const std::string&,
                         const std::string&) {}
bool together_request(DocsScreenState&, App&, const std::string&, const std::string&, const json&, const json&) {
  return false;
}
void together_poll(DocsScreenState&, App&) {}
void together_restore_links(DocsScreenState&, App&) {}
void together_save_links(DocsScreenState&, App&) {}
void together_open_shared(DocsScreenState&, App&, const json&, const json&, int32_t) {}
void together_panel(DocsScreenState&, App&) {}
void together_shared_docs_panel(DocsScreenState&, App&) {}
