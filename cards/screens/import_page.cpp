// Scaffolding: the import page is being built.
#include "cards/screens/import_page.h"

struct CardImportRead {};

void cardimport_page(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) st.page = st.import_return_page == kCardsImport ? kCardsDeckList : st.import_return_page;
  (void)app;
  app_draw_not_available();
}

bool cardimport_read_file(App&, CardsScreenState&, const std::string&, bool) { return false; }

void cardimport_open_with_text(App&, CardsScreenState&, std::string_view, const std::string&, const std::string&) {}

void cards_open_import(CardsScreenState& st, std::string_view deck_id, int32_t return_page, int32_t kind) {
  st.import_deck_id = std::string(deck_id);
  st.import_return_page = return_page;
  st.import_kind = kind;
  st.page = kCardsImport;
}
